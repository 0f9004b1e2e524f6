/*
 * Builds the record of one bookmarks collection by joining a fixed row of traits for its browser
 * with paths worked out at run time. initWithBrowservName picks the row, settles paths and
 * identifier by the storage medium and then copies the traits; the naming and path methods answer
 * from those fields. Some of them also consult the open documents through one pointer shared by
 * all records, which setDocuments installs; until then they answer as if nothing were open. The
 * remaining code compares two collections for tag and folder conversion, builds legends and folder
 * lists, and reads menu words from Opera's language file.
 */
#include "app/stores/Browfile.h"

#include "app/stores/BrowfileDocuments.h"
#include "app/stores/CollectionRoots.h"
#include "app/stores/CollectionServices.h"
#include "app/stores/FirefoxProfiles.h"
#include "framework/KxLocalizedString.h"
#include "framework/KxLog.h"
#include "framework/KxTextFileDecoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace {

// One row of the browser table.
struct BrowserRow {
    // The rows below are filled by position, so a new field needs its value at the same place in
    // each row. Neighbouring bools would swap without a compile error. The name is matched whole
    // and with case by rowForName.
    const char *name;
    const char *folder;          // under the home; null: none (profile folder or service)
    const char *file;            // filePath and filenameDefault; null: none of its own
    const char *bundleIdentifier;
    const char *codeBundle;
    bool hasNastyBrowser;
    bool isPublic;
    bool silentlyRemovesDuplicates;
    bool catchesChangesDuringSave;
    bool canGeneratePersistentIdentifiers;
    bool repairable;
    bool hasBar;
    bool hasMenu;
    bool hasShared;
    bool canHaveMultipleProfiles;
    unsigned maximumNodeTypeAllowedAtRoot;
    bool supportsFeedURL;
    int fileType;
    int minIndexForInsertionIntoRoot;
    bool dateRef1970Not2001;
    bool firefoxFileFormat;
    bool isHierarchical;
    bool isAnInstallableApp;
    bool allowsSeparators;
    float minBrowserVersion;
    float minAppKitVersion;
};

// The largest 32-bit int, so an index into a root stays below it.
constexpr int kNoInsertion = 2147483647;

// clang-format off
const BrowserRow kBrowserTable[] = {
    // name         folder                                      file               bundle identifier           code     nasty  public dupes  catch  ids    repair bar    menu   shared multi  maxRoot  feed   type ins  1970   ffox   hier   inst   seps   minVer minKit
    {"Safari",    "/Library/Safari",                         "Bookmarks.plist", "com.apple.Safari",         nullptr,  false, false, false, false, true,  true,  true,  true,  false, false, 0x1000, false, 0, 2,           false, false, true,  true,  true,  0.0f, 0.0f},
    {"Camino",    "/Library/Application Support/Camino",     "bookmarks.plist", "org.mozilla.camino",       nullptr,  true,  false, false, false, true,  true,  true,  true,  false, false, 0x100,  false, 0, 2,           false, false, true,  true,  true,  0.0f, 0.0f},
    {"Shiira",    "/Library/Application Support/Shiira",     "Shiira.sql",      "jp.hmdt.shiira",           "Korvel", true,  false, false, false, false, false, true,  false, false, false, 0x1000, false, 4, 1,           false, false, true,  true,  false, 2.0f, 800.0f},
    {"Firefox",   nullptr,                                   "bookmarks.html",  "org.mozilla.firefox",      nullptr,  true,  false, false, false, true,  true,  true,  false, false, true,  0x4000, true,  1, 1,           true,  true,  true,  true,  true,  1.5f, 0.0f},
    {"Navigator", nullptr,                                   "bookmarks.html",  "com.netscape.navigator",   nullptr,  true,  false, false, false, true,  true,  true,  false, false, true,  0x4000, true,  1, 1,           true,  true,  true,  true,  true,  0.0f, 0.0f},
    {"OmniWeb",   "/Library/Application Support/OmniWeb 5",  nullptr,           "com.omnigroup.OmniWeb5",   nullptr,  true,  false, false, false, true,  true,  true,  true,  true,  false, 0xFF,   true,  1, kNoInsertion, false, false, true,  true,  true,  5.0f, 800.0f},
    {"Opera",     "/Library/Preferences/Opera Preferences",  "Bookmarks",       "com.operasoftware.Opera",  nullptr,  true,  false, false, false, true,  false, false, false, false, false, 0x4000, false, 2, 0,           true,  false, true,  true,  true,  0.0f, 0.0f},
    {"Google",    nullptr,                                   nullptr,           nullptr,                    nullptr,  false, false, true,  false, false, false, false, false, false, false, 0x1000, false, 3, 0,           false, false, false, false, false, 0.0f, 0.0f},
    {"Delicious", nullptr,                                   nullptr,           nullptr,                    "Korvel", false, true,  true,  true,  false, false, false, false, false, false, 0x1000, false, 3, 0,           false, false, false, false, false, 0.0f, 0.0f},
};
// clang-format on

const BrowserRow *rowForName(const QString &name)
{
    for (const BrowserRow &row : kBrowserTable)
        if (name == QLatin1String(row.name))
            return &row;
    // Null makes initWithBrowservName give up before it creates a record.
    return nullptr;
}

QString str(const char *text)
{
    // A null entry becomes a null string, which longDescription prints as <nil>, unlike an empty
    // one.
    return text ? QString::fromUtf8(text) : QString();
}

// These two have no folder in the table: their files lie in a profile folder that has to be looked
// up.
bool isFirefoxFamily(const QString &browser)
{
    return browser == QLatin1String("Firefox") || browser == QLatin1String("Navigator");
}

// Opera's own folder in this user's home on this system, and its hotlist file there.
bool nativeOperaFiles(QString *folder, QString *file)
{
    const QString dir = CollectionRoots::current().home + QStringLiteral("/.opera");
    // bookmarks.adr is tried first and wins when both exist. The out parameters are written only
    // on success, so the caller can fall back to the table's folder.
    for (const char *name : {"bookmarks.adr", "Bookmarks"}) {
        const QString path = dir + QLatin1Char('/') + QLatin1String(name);
        if (QFileInfo(path).isFile()) {
            *folder = dir;
            *file = path;
            return true;
        }
    }
    return false;
}

// The path without its last component; empty for a bare name (such as "PathNotFound").
QString parentFolder(const QString &path)
{
    QString p = path;
    // Trailing slashes go first, so "/a/b/" gives "/a" and not "/a/b". The size test keeps "/"
    // itself from being emptied.
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QString(QLatin1String(""));
    return slash == 0 ? QStringLiteral("/") : p.left(slash);
}

QString lastPathComponent(const QString &path)
{
    // QFileInfo::fileName is empty for a path ending in a slash, hence the same trimming as in
    // parentFolder.
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return QFileInfo(p).fileName();
}

}  // namespace

// Returns null for a browser without a row, and for a Firefox or Navigator collection in a home
// when its profile folder is not found. Otherwise a record comes back even if its files do not
// exist. Paths must be settled before the identifier and the OmniWeb file choice, since both are
// derived from them.
BrowfilePtr Browfile::initWithBrowservName(const QString &browservName, const QString &profileName, int storeMedia,
                                           const QString &homePath, const QString &standaloneIdentifier,
                                           const QString &standalonePath)
{
    const BrowserRow *row = rowForName(browservName);
    if (!row)
        return nullptr;
    // An empty homePath means the current user. The flag is kept apart from the path because only
    // this user's home is searched for Opera's own folder, and because the profile lookup gets an
    // empty home in that case.
    const bool thisUsersHome = homePath.isEmpty();
    const QString home = thisUsersHome ? CollectionRoots::current().home : homePath;

    BrowfilePtr b(new Browfile);
    b->browservName_ = browservName;
    b->profileName_ = profileName;
    b->storeMedia_ = storeMedia;

    // The media constants are compared by order, here and further down, so renumbering them would
    // change which collections get a standalone identifier and which get paths under a home.
    if (storeMedia > kStoreMediaServer) {
        if (!standalonePath.isEmpty()) {
            // An OmniWeb collection is a folder of several files, so filePath_ stays null and the
            // folder defines it. If a file inside was given, its parent folder is taken.
            if (browservName == QLatin1String("OmniWeb")) {
                b->filePath_ = QString();
                b->filePathParent_ = QFileInfo(standalonePath).isDir() ? standalonePath : parentFolder(standalonePath);
            } else {
                b->filePathParent_ = parentFolder(standalonePath);
                b->filePath_ = standalonePath;
            }
        }
        int64_t index = 0;
        // A given identifier is kept as it is, and its number is reported as seen. Text that is
        // not a number is reported as 0.
        if (!standaloneIdentifier.isEmpty()) {
            noteStandaloneIndexSeen(standaloneIdentifier.toLongLong());
            b->standaloneIdentifier_ = standaloneIdentifier;
        } else {
            // Reads definingFilePath, so the paths above must be set already. An index accepted
            // from the file's comments is preferred; 0 or less means there is none, and the next
            // number is drawn.
            index = acceptedStandaloneIndexFromCommentsForPath(b->definingFilePath());
            if (index <= 0)
                index = nextStandaloneIndex();
            b->standaloneIdentifier_ = standaloneIdentifierWithIndex(index);
        }
    }

    if (storeMedia <= kStoreMediaOtherHome) {
        const QString name = browservName;
        if (isFirefoxFamily(name)) {
            // The fallback name serves the lookup only. profileName_ stays empty, so displayName
            // adds no profile to the title.
            const QString profile = profileName.isEmpty() ? QStringLiteral("default") : profileName;
            const QString folder = QuendleFirefoxProfilePath(name, profile, thisUsersHome ? QString() : home);
            // The half-filled record is dropped here, since without the folder neither path could
            // be set.
            if (folder.isEmpty()) {
                KxLog(0, "No record for %@: its profile %@ was not found", name, profile);
                return nullptr;
            }
            b->filePathParent_ = folder;
            b->filePath_ = folder + QStringLiteral("/bookmarks.html");
        } else if (name == QLatin1String("OmniWeb")) {
            b->filePathParent_ = home + str(row->folder);
        } else if (row->folder) {
            QString folder;
            QString file;
            // Opera's own folder is preferred for this user. Another home always gets the table's
            // folder, as do the other browsers: home "/home/u" gives Camino
            // "/home/u/Library/Application Support/Camino/bookmarks.plist".
            if (name == QLatin1String("Opera") && thisUsersHome && nativeOperaFiles(&folder, &file)) {
                b->filePathParent_ = folder;
                b->filePath_ = file;
            } else {
                b->filePathParent_ = home + str(row->folder);
                b->filePath_ = b->filePathParent_ + QLatin1Char('/') + str(row->file);
            }
        } else if (name == QLatin1String("Google") || name == QLatin1String("Delicious")) {
            // A web service has no file, so filePath_ carries its https address, which
            // browservPathOrDomain returns. In another user's home no address is set.
            if (storeMedia == kStoreMediaThisHome) {
                b->filePath_ = name == QLatin1String("Google")
                                   ? QStringLiteral("https://") + QLatin1String(kGoogleServiceHost) +
                                         QStringLiteral("/bookmarks")
                                   : QStringLiteral("https://") + QLatin1String(kDeliciousAPIHost) + QStringLiteral("/v1/");
            } else {
                KxLog(0, "Arghh! Can't have builtout bookmarks for %@", name);
            }
        }
    } else if (browservName == QLatin1String("Google") || browservName == QLatin1String("Delicious")) {
        KxLog(0, "Arghh! Can't have builtout bookmarks for %@", browservName);
    }

    // Done for every medium, once filePathParent_ has its final value, because the three paths are
    // built on it.
    if (browservName == QLatin1String("OmniWeb"))
        b->refreshOmniWebFilePaths();

    b->browserBundleIdentifier_ = str(row->bundleIdentifier);
    b->nameOfBundleContainingCode_ = str(row->codeBundle);
    // The table has no file name for OmniWeb, so a localized folder title stands in. The web
    // services keep filenameDefault_ null.
    if (browservName == QLatin1String("OmniWeb"))
        b->filenameDefault_ = KxLocalizedString(QStringLiteral("%0 %1"), "@@", QStringLiteral("OmniWeb"),
                                                KxLocalizedStringForKey(QStringLiteral("000_Safari_folder")));
    else if (browservName != QLatin1String("Google") && browservName != QLatin1String("Delicious"))
        b->filenameDefault_ = str(row->file);
    // The traits are copied one at a time; a field added to the table has no effect on the record
    // until it is copied here.
    b->hasNastyBrowser_ = row->hasNastyBrowser;
    b->isPublic_ = row->isPublic;
    b->silentlyRemovesDuplicates_ = row->silentlyRemovesDuplicates;
    b->catchesChangesDuringSave_ = row->catchesChangesDuringSave;
    b->quendleCanGeneratePersistentIdentifiers_ = row->canGeneratePersistentIdentifiers;
    b->repairable_ = row->repairable;
    b->hasBar_ = row->hasBar;
    b->hasMenu_ = row->hasMenu;
    b->hasShared_ = row->hasShared;
    b->browserCanHaveMultipleProfiles_ = row->canHaveMultipleProfiles;
    b->maximumNodeTypeAllowedAtRoot_ = row->maximumNodeTypeAllowedAtRoot;
    b->browserSupportsFeedURL_ = row->supportsFeedURL;
    b->fileType_ = row->fileType;
    b->minIndexForInsertionIntoRoot_ = row->minIndexForInsertionIntoRoot;
    b->dateRef1970Not2001_ = row->dateRef1970Not2001;
    b->firefoxFileFormat_ = row->firefoxFileFormat;
    b->isHierarchical_ = row->isHierarchical;
    b->isAnInstallableApp_ = row->isAnInstallableApp;
    b->allowsSeparators_ = row->allowsSeparators;
    b->minBrowserVersion_ = row->minBrowserVersion;
    b->minAppKitVersionForMinBrowserVersion_ = row->minAppKitVersion;
    return b;
}

Browfile::~Browfile() = default;

namespace {
// Not owned. Whoever installs the object must keep it alive, or set null before destroying it,
// because all records read this pointer.
const BrowfileDocuments *openDocuments = nullptr;
}  // namespace

void Browfile::setDocuments(const BrowfileDocuments *documents)
{
    openDocuments = documents;
}

const BrowfileDocuments *Browfile::documents()
{
    return openDocuments;
}

std::shared_ptr<BmDoc> Browfile::alreadyOpenActualBmDoc() const
{
    return openDocuments ? openDocuments->openDocumentFor(*this) : std::shared_ptr<BmDoc>();
}

QString Browfile::browservDisplayName() const
{
    return displayNameForBrowservName(browservName_);
}

QString Browfile::browservPathOrDomain() const
{
    // The answer has two forms: where the application is installed for a browser, or the service
    // address held in filePath_ for the others.
    if (isAnInstallableApp_)
        return CollectionServices::applicationPathForBundleIdentifier(browserBundleIdentifier_);
    return filePath_;
}

QString Browfile::displayName() const
{
    if (storeMedia_ < kStoreMediaStandalone) {
        QString name = otherHomeColon() + browservDisplayName();
        // The profile is added for web services, where it tells accounts apart, and for Firefox or
        // Navigator only if several profiles exist. So one gets "Firefox (work)" beside other
        // profiles but plain "Firefox" with a single one.
        if (!profileName_.isEmpty() &&
            (!isAnInstallableApp_ ||
             (isFirefoxFamily(browservName_) && QuendleHasMultipleFirefoxProfiles(browservName_))))
            name += QStringLiteral(" (%1)").arg(profileName_);
        return name;
    }
    // The first source that exists names the collection: the file, then the folder, then the open
    // document's title.
    QString last;
    if (!filePath_.isEmpty())
        last = lastPathComponent(filePath_);
    else if (!filePathParent_.isEmpty())
        last = lastPathComponent(filePathParent_);
    else if (const auto doc = bmDoc(); doc && openDocuments)
        last = openDocuments->displayName(*doc);
    // The identifier tells apart files of the same name in different folders. Both texts go into
    // one arg call, so a file name that itself contains "%2" is not substituted.
    return QStringLiteral("%1 (%2)").arg(last, identifier());
}

QUrl Browfile::fileURL() const
{
    const auto doc = bmDoc();
    return doc && openDocuments ? openDocuments->fileURL(*doc) : QUrl();
}

QString Browfile::representedFilename() const
{
    const QString path = !filePath_.isEmpty() ? filePath_ : filePathParent_;
    // Empty unless something exists at the path, so a service address, which is no local path,
    // gives an empty result.
    return !path.isEmpty() && QFileInfo::exists(path) ? path : QString(QLatin1String(""));
}

QString Browfile::fileName() const
{
    // Collections in this home go by their title; the others give their path, or nothing if it
    // does not exist.
    return storeMedia_ == kStoreMediaThisHome ? displayName() : representedFilename();
}

QString Browfile::definingFilePath() const
{
    return !filePath_.isEmpty() ? filePath_ : filePathParent_;
}

platform::Dict Browfile::localizedStrings()
{
    if (!localizedStringsLoaded_) {
        // Set before loading, so a failed attempt is remembered too and the file is not searched
        // for again on each call. For browsers other than Opera the dictionary stays empty.
        localizedStringsLoaded_ = true;
        if (browservName_ == QLatin1String("Opera"))
            localizedStrings_ = loadLocalizedStringsForOpera();
    }
    return localizedStrings_;
}

QString Browfile::omniWebFilePathForName(const QString &name) const
{
    const QString plain = filePathParent_ + QLatin1Char('/') + name;
    const QString server = filePathParent_ + QStringLiteral("/ServerBookmarks/") + name;
    const QFileInfo plainInfo(plain);
    const QFileInfo serverInfo(server);
    // The ServerBookmarks copy is chosen only if it exists and the plain file is missing or
    // strictly older. With equal times, or with neither file present, the plain path is returned,
    // so there is always a path to write to.
    if (serverInfo.exists() && (!plainInfo.exists() || serverInfo.lastModified() > plainInfo.lastModified()))
        return server;
    return plain;
}

// The choice rests on file times at the moment of the call, so it must be repeated to notice that
// the other copy has become the newer one.
void Browfile::refreshOmniWebFilePaths()
{
    filePathBar_ = omniWebFilePathForName(QStringLiteral("Favorites.html"));
    filePathMenu_ = omniWebFilePathForName(QStringLiteral("Bookmarks.html"));
    filePathShared_ = omniWebFilePathForName(QStringLiteral("Published.html"));
}

QString Browfile::description() const
{
    return QStringLiteral("Browfile identifier=") + identifier();
}

QString Browfile::longDescription() const
{
    const auto doc = bmDoc();
    const QString docDescription = doc && openDocuments ? openDocuments->displayName(*doc) : QString();
    // The account signature identifies the account's data; like passwords it stays out of logs.
    const std::pair<const char *, QString> lines[] = {
        {"browservName", browservName_},
        {"browservPathOrDomain", browservPathOrDomain()},
        {"profileName", profileName_},
        {"identifier", identifier()},
        {"browserBundleIdentifier", browserBundleIdentifier_},
        {"filePathParent", filePathParent_},
        {"filePath", filePath_},
        {"filePathBar", filePathBar_},
        {"filePathMenu", filePathMenu_},
        {"filePathShared", filePathShared_},
        {"definingFilePath", definingFilePath()},
        {"filenameDefault", filenameDefault_},
        {"displayName", displayName()},
        {"representedFilename", representedFilename()},
        {"fileName", fileName()},
        {"bmDoc", doc ? (docDescription.isEmpty() ? QStringLiteral("BmDoc") : docDescription) : QString()},
    };
    QString text;
    for (const auto &[key, value] : lines) {
        // Labels are padded to 24 characters so that the values line up. The longest,
        // browserBundleIdentifier with its colon, fills the column exactly; a longer label would
        // not be cut but would push its value right.
        text += QLatin1Char('\n') + (QLatin1String(key) + QLatin1Char(':')).leftJustified(24, QLatin1Char(' '));
        // Null and empty are shown differently, which tells a field that was never set from one
        // set to nothing.
        text += value.isNull() ? QStringLiteral("<nil>") : value;
    }
    return text;
}

platform::Dict Browfile::loadLocalizedStringsForOpera() const
{
    const QString app = CollectionServices::applicationPathForBundleIdentifier(QStringLiteral("com.operasoftware.Opera"));
    if (app.isEmpty())
        return {};
    // Opera keeps its language files in "share/opera/locale/<language>/<language>.lng" beside
    // the folder of its executable.
    const QString language = QLocale().name().section(QLatin1Char('_'), 0, 0);
    // For the locale "de_DE" the language is "de", and an executable at "/usr/bin/opera" leads to
    // "/usr/bin/../share/opera/locale/de/de.lng". One arg call fills both places.
    const QString path = QFileInfo(app).absoluteDir().absoluteFilePath(
        QStringLiteral("../share/opera/locale/%1/%1.lng").arg(language));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text;
    QString lineEnd;
    // The file's own line ending is asked for because the lookup uses it to find the start of a
    // line. A decoding failure gives an empty dictionary.
    if (KxDecodeTextFileData(file.readAll(), &text, nullptr, nullptr, &lineEnd) != 0)
        return {};
    KxLog(5, "Read and then decoded %i chars from %@.", text.size(), path);
    // The left side is the key callers use, the right side the key of the line in the language
    // file.
    const std::pair<const char *, const char *> keys[] = {
        {"Bookmarks", "-773844987"},         {"ManageBookmarks", "-1506826399"}, {"View", "1474179529"},
        {"SortByMyOrder", "-2002888889"},    {"ShowOnPersonalBar", "-1907854262"}, {"ShowInPanel", "1585107057"},
    };
    platform::Dict strings;
    // A word that is not found still gets an entry, holding the localized "unknown". After a
    // successful decode all six keys are therefore present.
    for (const auto &[key, id] : keys)
        strings.insert(QLatin1String(key), valueForOperaLanguageStringKey(QLatin1String(id), text, lineEnd));
    return strings;
}

QString Browfile::valueForOperaLanguageStringKey(const QString &key, const QString &text, const QString &lineEnd)
{
    const QString unknown = KxLocalizedStringForKey(QStringLiteral("unknown"));
    // Without a line ending the pattern could match in the middle of a line, so this counts as not
    // found.
    if (key.isEmpty() || text.isEmpty() || lineEnd.isEmpty())
        return unknown;
    // The leading line end and the trailing equals sign and quote force a match on the whole key,
    // so "12" does not match a line for "312" or "123".
    const QString pattern = lineEnd + key + QStringLiteral("=\"");
    const qsizetype start = text.indexOf(pattern);
    if (start < 0)
        return unknown;
    const qsizetype from = start + pattern.size();
    // The value ends at the next quote. With a one-character line end followed by 12="Show", the
    // pattern is 5 characters long; if it starts at 0, the value runs from 5 up to the quote at 9
    // and gives Show.
    const qsizetype end = text.indexOf(QLatin1Char('"'), from);
    if (end < 0)
        return unknown;
    return text.mid(from, end - from);
}

namespace {

QString fillTitle(const QString &key, const QString &a, const QString &b, const QString &c)
{
    return KxLocalizedString(key, "@@@", a, b, c);
}

// Services have their own word for tags. When no flat collection is known, the word for Delicious
// is used.
QString tagsWord(const Browfile *flat)
{
    return KxLocalizedStringForKey(QStringLiteral("070_tags_") +
                                         (flat ? flat->browservName() : QStringLiteral("Delicious")));
}

QString displayNameOr(const Browfile *b, const char *fallbackKey)
{
    const QString name = b ? b->displayName() : QString();
    // A missing collection is named by a localized placeholder for the source or destination, so
    // titles can be built before both sides are chosen.
    return name.isNull() ? KxLocalizedStringForKey(QLatin1String(fallbackKey)) : name;
}

}  // namespace

// Answers whether one side has folders whose names could become tags on a flat other side. Safari
// to Delicious is true; Delicious to Safari is true only if bilateral; Safari to Camino is false.
// The title is filled in whatever the answer.
bool Browfile::canAddParentNamesAsTagsBrowfile1(const Browfile *b1, const Browfile *b2, bool bilateral,
                                                QString *localizedTitle)
{
    // A side not chosen yet gets the kind that suits this operation, so it does not rule the
    // operation out: two null collections give true.
    const bool h1 = b1 ? b1->isHierarchical() : true;
    const bool h2 = b2 ? b2->isHierarchical() : false;
    const bool forward = h1 && !h2;
    const bool backward = bilateral && h2 && !h1;
    if (localizedTitle) {
        QString hierarchical;
        const Browfile *flat = nullptr;
        if (backward) {
            hierarchical = displayNameOr(b2, "movePlaceDestin");
            flat = b1;
        } else if (forward) {
            hierarchical = displayNameOr(b1, "movePlaceSource");
            flat = b2;
        } else {
            // No direction is possible, but the title still needs both names. flat stays null, so
            // b1 fills the flat side's place and the tag word is the default one.
            hierarchical = displayNameOr(b2, "movePlaceDestin");
        }
        const Browfile *flatSide = flat ? flat : b1;
        *localizedTitle = fillTitle(QStringLiteral("migrateAddParentNamesFrom%0As%1In%2"), hierarchical,
                                    tagsWord(flat), displayNameOr(flatSide, "movePlaceDestin"));
    }
    return forward || backward;
}

// The reverse of canAddParentNamesAsTagsBrowfile1: tags of a flat side become folders on a
// hierarchical one. Delicious to Safari is true, and Safari to Delicious only if bilateral.
bool Browfile::canCreateFoldersFromTagsBrowfile1(const Browfile *b1, const Browfile *b2, bool bilateral,
                                                 QString *localizedTitle)
{
    // The defaults are swapped against the method above: a missing source counts as flat and a
    // missing destination as hierarchical.
    const bool h1 = b1 ? b1->isHierarchical() : false;
    const bool h2 = b2 ? b2->isHierarchical() : true;
    const bool forward = h2 && !h1;
    const bool backward = bilateral && h1 && !h2;
    if (localizedTitle) {
        QString hierarchical;
        const Browfile *flat = nullptr;
        if (backward) {
            hierarchical = displayNameOr(b1, "movePlaceSource");
            flat = b2;
        } else if (forward) {
            hierarchical = displayNameOr(b2, "movePlaceDestin");
            flat = b1;
        } else {
            // As above, the title is completed without a flat side; here b2 takes that place.
            hierarchical = displayNameOr(b1, "movePlaceSource");
        }
        const Browfile *flatSide = flat ? flat : b2;
        *localizedTitle = fillTitle(QStringLiteral("migrateCreateFoldersIn%0From%1In%2"), hierarchical,
                                    tagsWord(flat), displayNameOr(flatSide, "movePlaceSource"));
    }
    return forward || backward;
}

QString Browfile::legendForKey(const QString &key, const QStringList &browservNames)
{
    QStringList lines;
    // One line for each browser, in the order given. The key "tags" with Delicious looks up
    // "070_tags_Delicious", the same form of key that tagsWord builds.
    for (const QString &name : browservNames)
        lines.append(QStringLiteral("\"%1\" (%2)").arg(
            KxLocalizedStringForKey(QStringLiteral("070_") + key + QLatin1Char('_') + name),
            displayNameForBrowservName(name)));
    return lines.join(QLatin1Char('\n'));
}

QStringList Browfile::foldersLookedInThisHome()
{
    QStringList folders;
    // Keeps the order of first mention and drops repeats, as different browsers may share a
    // folder.
    const auto add = [&folders](const QString &folder) {
        if (!folders.contains(folder))
            folders.append(folder);
    };
    for (const QString &browser : supportedBrowsers()) {
        if (isFirefoxFamily(browser)) {
            add(QStringLiteral("~/.mozilla/") + browser.toLower());
            add(QStringLiteral("~/Library/Application Support/") + browser);
        } else if (browser == QLatin1String("Opera")) {
            add(QStringLiteral("~/.opera"));
        }
        // Opera gets its table folder in addition to "~/.opera", matching the two places
        // initWithBrowservName tries. Firefox, Navigator and the web services have a null folder
        // and add nothing here. The tilde stays unexpanded, so these are texts to show and not
        // paths to open.
        if (const BrowserRow *row = rowForName(browser); row && row->folder)
            add(QLatin1Char('~') + str(row->folder));
    }
    return folders;
}
