/*
 * Fills the framework's globals at launch, then serves the help book, menu titles and default
 * settings. The order in KxAppInitialize matters: the recorded version has to be in
 * gPreviousVersion before KxAppComputeAndSetUpgradeState compares it and, with a user interface,
 * replaces the record. The help functions share gHelpBookFolder, which is empty until
 * KxAppInitializeAppleHelp finds the folder, and lookups give nothing while it is. The main bundle
 * is asked for through its hook at each use, so a null answer has to be handled each time.
 */
#include "framework/KxAppInitialize.h"

#include "framework/KxAppController.h"
#include "framework/KxAppHooks.h"
#include "framework/KxLog.h"
#include "platform/Bundle.h"
#include "platform/FileIO.h"
#include "platform/PropertyList.h"
#include "platform/StandardPaths.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <QFileInfo>

#include <algorithm>
#include <climits>

#include <syslog.h>

namespace {

const QString kVersionStringKey = QStringLiteral("versionString");
const QString kLegacyVersionStringKey = QStringLiteral("keyVersionString");

QString gHelpBookFolder;

// The leading decimal number of a piece after optional white space and sign; 0 when there is
// none, clamped to the range of int.
int leadingInteger(const QString &piece)
{
    qsizetype i = 0;
    const qsizetype n = piece.size();
    while (i < n && piece.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < n && (piece.at(i) == QLatin1Char('-') || piece.at(i) == QLatin1Char('+'))) {
        negative = piece.at(i) == QLatin1Char('-');
        ++i;
    }
    long long value = 0;
    for (; i < n && piece.at(i) >= QLatin1Char('0') && piece.at(i) <= QLatin1Char('9'); ++i) {
        value = value * 10 + (piece.at(i).unicode() - '0');
        // The cap is 2147483648, one above INT_MAX, and is applied after each digit, so a long run
        // of digits cannot overflow. It leaves room for "-2147483648" to come out exactly;
        // "99999999999" stays at the cap and the clamp at the end makes it 2147483647.
        if (value > INT_MAX + 1LL)
            value = INT_MAX + 1LL;
    }
    if (negative)
        value = -value;
    return int(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

const platform::Bundle *mainBundle()
{
    return KxAppHooks::mainBundle ? KxAppHooks::mainBundle() : nullptr;
}

}  // namespace

KxVersion KxSeparateVersionString(const QString &text)
{
    KxVersion version;
    if (text.isNull())
        return version;
    const QStringList pieces = text.split(QLatin1Char('.'));
    // Splitting gives at least one piece even for an empty text, so at(0) and last() are in range.
    // For "Version 4.2" the first piece is "Version 4" and its last word "4". With "4 .2" the last
    // word is empty and major becomes 0.
    version.major = leadingInteger(pieces.at(0).split(QLatin1Char(' ')).last());
    if (pieces.size() >= 2)
        version.minor = leadingInteger(pieces.at(1));
    if (pieces.size() >= 3)
        version.patch = leadingInteger(pieces.at(2));
    return version;
}

int KxUpgradeState(const KxVersion &previous, const KxVersion &current)
{
    if (previous.major == 0 && previous.minor == 0)
        return 5;
    if (previous.major < current.major)
        return 3;
    // Reached also when the previous major number is the higher one: 5.1.0 followed by 4.2.0 gives
    // 2 here, because 1 is below 2.
    if (previous.minor < current.minor)
        return 2;
    if (previous.patch < current.patch)
        return 1;
    return 0;
}

bool KxAppInitialize()
{
    KxLog(5, "KxAppInitialize");
    oYES = platform::Value(true);
    oNO = platform::Value(false);
    oMIXED = platform::Value(-1);
    oNIL = platform::Value(2147483647);

    // The result is kept, not acted on, so the steps below run after a failed read too.
    const bool ok = KxAppReadGlobalsFromInfoPlist();
    if (gGotGUI) {
        KxAppCreateGlobalColorObjects();
        KxAppCreateGlobalFontObjects();
        KxAppInitializeAppleHelp();
    }
    // Needs gPreviousVersion, which the read above sets before either of its failing returns, so
    // the comparison uses the recorded version even when ok is false.
    KxAppComputeAndSetUpgradeState();
    KxLog(5, "Determined upgradeState = %i", gUpgradeState);
    return ok;
}

bool KxAppReadGlobalsFromInfoPlist()
{
    platform::UserDefaults &defaults = platform::UserDefaults::standard();

    // Early releases recorded their version under another key and put a scheduled job into
    // the user's crontab; the application's delegate knows how to take that job out.
    const platform::Value legacy = defaults.objectForKey(kLegacyVersionStringKey);
    // A text without a leading number, such as "beta", gives major 0 and leaves both the key and
    // the job alone.
    if (legacy.isString() && KxSeparateVersionString(legacy.toString()).major > 0) {
        if (KxAppController *delegate = KxAppController::applicationDelegate())
            delegate->removeLegacyCronJob();
        // Taking the key away makes the clean-up a one-time step.
        defaults.removeObject(kLegacyVersionStringKey);
    }

    const platform::Value previous = defaults.objectForKey(kVersionStringKey);
    // A missing record, or one that is no string, becomes a null text and so 0.0.0, which
    // KxUpgradeState takes for a first run.
    gPreviousVersion = KxSeparateVersionString(previous.isString() ? previous.toString() : QString());

    KxLog(5, "getting mainBundle.");
    const platform::Bundle *bundle = mainBundle();
    // Both failing returns leave gCFBundleVersion and gLanguageCode as they were; gPreviousVersion
    // is already set by then.
    if (!bundle) {
        KxLog(0, "Could not read mainBundle");
        return false;
    }
    const platform::Value bundleVersion = bundle->objectForInfoDictionaryKey(QStringLiteral("CFBundleVersion"));
    if (!bundleVersion.isString()) {
        KxLog(0, "Could not read CFBundleVersion");
        return false;
    }
    gCFBundleVersion = bundleVersion.toString();
    gLanguageCode = bundle->localizedString(QStringLiteral("000_language"));
    if (KxLogWants(5)) {
        KxLog(5, "Running version \"%@\"", gCFBundleVersion);
        KxLog(5, "Running language = %@", gLanguageCode);
    }
    return true;
}

void KxAppComputeAndSetUpgradeState()
{
    const platform::Bundle *bundle = mainBundle();
    const platform::Value shortVersion =
        bundle ? bundle->objectForInfoDictionaryKey(QStringLiteral("CFBundleShortVersionString")) : platform::Value();
    // Without a version string the current version counts as 0.0.0. Against a recorded 4.2.1 no
    // number has risen and the state is 0; with nothing recorded it is still 5.
    const KxVersion current = KxSeparateVersionString(shortVersion.isString() ? shortVersion.toString() : QString());
    gUpgradeState = KxUpgradeState(gPreviousVersion, current);

    // Only the application with a user interface moves the recorded version: the watcher
    // runs beside it and must not make it miss its upgrade.
    if (gGotGUI && shortVersion.isString()) {
        platform::UserDefaults &defaults = platform::UserDefaults::standard();
        // gPreviousVersion is not touched, so the rest of this launch can still see which version
        // ran before. After 4.2.1 is recorded, the next launch of 4.2.1 gets state 0.
        defaults.setObject(shortVersion, kVersionStringKey);
        // A failed write is only logged. This launch keeps its state, but the next one may find
        // the old record and report the same upgrade again.
        if (!defaults.synchronize())
            KxLog(0, "Could not write the settings after recording version %@", shortVersion);
    }
    KxLog(5, "In KxAppComputeAndSetUpgradeState, gUpgradeState = %i", gUpgradeState);
}

void KxAppCreateGlobalFontObjects()
{
    if (KxAppHooks::createGlobalFontObjects)
        KxAppHooks::createGlobalFontObjects();
}

void KxAppCreateGlobalColorObjects()
{
    if (KxAppHooks::createGlobalColorObjects)
        KxAppHooks::createGlobalColorObjects();
}

void KxAppInitializeAppleHelp()
{
    // Cleared first, so a call that ends early does not leave the folder of an earlier call
    // registered.
    gHelpBookFolder.clear();
    const platform::Bundle *bundle = mainBundle();
    if (!bundle) {
        KxLog(0, "CFBundleGetMainBundle failed to produce, so no Apple Help");
        return;
    }
    const platform::Value name = bundle->objectForInfoDictionaryKey(QStringLiteral("CFBundleHelpBookName"));
    // A missing name does not stop the registration; only the folder decides that. The name is
    // used here just for the log line of a page not found.
    if (name.isString()) {
        gCFHelpBookName = name.toString();
    } else {
        gCFHelpBookName = QString();
        KxLog(0, "Could not get Help Book name.");
    }
    // The book is the folder of HTML pages help/ among the bundle's resources.
    const QString resources = bundle->resourcePath();
    // The test for an empty path keeps "/help" at the root of the file system from being taken for
    // the book.
    const QString folder = resources.isEmpty() ? QString() : resources + QStringLiteral("/help");
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        KxLog(3, "Could not find Help Book");
        return;
    }
    gHelpBookFolder = folder;
    KxLog(5, "Register Help Book succeeded");
}

QString KxAppHelpBookFolder()
{
    return gHelpBookFolder;
}

QString KxAppHelpBookPage(const QString &pageName)
{
    const platform::Bundle *bundle = mainBundle();
    if (gHelpBookFolder.isEmpty() || !bundle || pageName.isEmpty())
        return {};
    const bool hasSuffix = pageName.endsWith(QLatin1String(".html")) || pageName.endsWith(QLatin1String(".htm"));
    return bundle->pathForResource(hasSuffix ? pageName : pageName + QStringLiteral(".html"), QString(),
                                   QStringLiteral("help"));
}

QUrl KxAppHelpBookPlace(const QString &name)
{
    if (const QString page = KxAppHelpBookPage(name); !page.isEmpty())
        return QUrl::fromLocalFile(page);
    if (name.isEmpty() || gHelpBookFolder.isEmpty())
        return {};
    // Escaping the name makes "a.b" match only itself and not "axb". The word boundary accepts id=
    // after a space but not the end of "grid=". Case is ignored, so "top" finds ID="Top", while
    // the fragment keeps the spelling that was asked for.
    const QRegularExpression named(QStringLiteral("\\b(?:id|name)\\s*=\\s*[\"']%1[\"']")
                                       .arg(QRegularExpression::escape(name)),
                                   QRegularExpression::CaseInsensitiveOption);
    QStringList pages;
    QDirIterator it(gHelpBookFolder, {QStringLiteral("*.html"), QStringLiteral("*.htm")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        pages << it.next();
    // QDirIterator promises no order, so without the sort an anchor present in two pages could
    // lead to a different one on another machine. Full paths are compared, subfolders included.
    pages.sort();
    for (const QString &page : std::as_const(pages)) {
        QFile file(page);
        // A page that cannot be opened is passed over and the search goes on with the next.
        if (file.open(QIODevice::ReadOnly) && QString::fromUtf8(file.readAll()).contains(named)) {
            QUrl url = QUrl::fromLocalFile(page);
            url.setFragment(name);
            return url;
        }
    }
    return {};
}

namespace {

bool openHelpPlace(const QString &name)
{
    const QUrl url = KxAppHelpBookPlace(name);
    if (url.isEmpty()) {
        KxLog(3, "Could not find the help page %@ of %@", name, gCFHelpBookName);
        return false;
    }
    // An empty openURL hook counts as a failure to open, not as an error of its own.
    return KxAppHooks::openURL && KxAppHooks::openURL(url);
}

}  // namespace

bool KxAppOpenHelpPage(const QString &name)
{
    // "Basics" gives one part and is opened directly; "install|Basics" gives two, so Basics opens
    // now and install later; "a|b|c" gives three and opens nothing.
    const QStringList parts = name.split(QLatin1Char('|'));
    if (parts.size() == 1)
        return openHelpPlace(name);
    if (parts.size() != 2) {
        KxLog(3, "Help: %@ names more than two places", name);
        return false;
    }
    // The neighbour first, then the place itself once the browser has the first one.
    const bool opened = openHelpPlace(parts.at(1));
    syslog(LOG_NOTICE, "Attempting to work around Apple Bug 4212853.  Supposedly this bug was fixed in Leopard.");
    const QString anchor = parts.at(0);
    // The anchor is captured by value because this call has returned by the time the timer fires.
    // The timer needs a running event loop, and its result is dropped, so the value returned below
    // speaks for the first place only.
    QTimer::singleShot(2000, [anchor] { openHelpPlace(anchor); });
    return opened;
}

QString KxAppLocalizedMenuTitle(const QString &title)
{
    const platform::Bundle *bundle = mainBundle();
    // Without a bundle the key itself serves as the text.
    auto localized = [bundle](const QString &key) { return bundle ? bundle->localizedString(key) : key; };
    static const QString suffix = QStringLiteral("ThisApp");
    if (title.endsWith(suffix)) {
        const QString key = title.chopped(suffix.size()) + QStringLiteral("App%@");
        const platform::Value executable =
            bundle ? bundle->objectForInfoDictionaryKey(QStringLiteral("CFBundleExecutable")) : platform::Value();
        // The localised text is itself the format. The temporary byte array lives until the end of
        // the whole expression, so the pointer into it stays valid during the call.
        return kxlog::format(localized(key).toUtf8().constData(), {kxlog::Arg(executable)});
    }
    return localized(title);
}

void KxLogAppPrefs()
{
    const platform::Bundle *bundle = mainBundle();
    if (!bundle || bundle->bundleIdentifier().isEmpty())
        return;
    const platform::Value prefs = platform::UserDefaults::persistentDomainForName(bundle->bundleIdentifier());
    KxLog(0, "Preferences File:\n%@\n", prefs.debugDescription());
}

void KxLogOsaxenInstalled()
{
    const QString folders[] = {
        platform::StandardPaths::homeDirectory() + QStringLiteral("/Library/ScriptingAdditions"),
        QStringLiteral("/Library/ScriptingAdditions"),
        QStringLiteral("/System/Library/ScriptingAdditions"),
    };
    for (const QString &folder : folders) {
        const QDir dir(folder);
        if (!dir.exists() || !dir.isReadable())
            continue;
        // Hidden entries are listed as well, and sorting by name keeps logs comparable.
        const QStringList entries = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
        KxLog(0, ">>> Osaxen in %@:\n%@", folder, entries);
    }
}

std::optional<platform::Dict> KxDefaultDefaultsForBundle(const platform::Bundle *bundle)
{
    // Every failure gives nullopt, not an empty dictionary, so a caller can tell a bundle without
    // usable defaults from one whose file sets nothing.
    if (!bundle)
        return std::nullopt;
    const QString path = bundle->pathForResource(QStringLiteral("DefaultDefaults"), QStringLiteral("plist"));
    if (path.isEmpty())
        return std::nullopt;
    QByteArray data;
    if (!platform::FileIO::readAll(path, &data))
        return std::nullopt;
    const platform::Value plist = platform::PropertyList::read(data);
    if (!plist.isDict())
        return std::nullopt;
    return plist.dict();
}
