/*
 * Finds a binary's information dictionary and resource folder, and looks up files and localised
 * strings in them. registerInfo just stores data in a process-wide registry; mainBundle,
 * bundleNamed and bundleForExecutable build Bundle objects on first request, keep them there and
 * hand out plain pointers. One mutex guards the registry; it is not recursive, so the other two
 * lookups call mainBundle before they lock it. Strings tables are cached per bundle under a mutex
 * of their own, while resource paths are searched afresh on each call.
 */
#include "platform/Bundle.h"

#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/StringsTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace platform {

namespace {

// Bundles live for the whole process: the pointers handed out stay valid. A bundle whose
// information is registered after it was first looked up is replaced in the table; the old
// object is kept so that earlier pointers do not dangle.
struct Registry {
    std::mutex mutex;
    bool hasMainInfo = false;
    QString mainName;
    Dict mainInfo;
    // Kept apart from `named` because registration comes before any Bundle is built: bundleNamed
    // reads it on the first lookup.
    std::map<QString, Dict> registeredInfo;  // bundles other than the main one
    std::unique_ptr<Bundle> main;
    // Holds two kinds of key: plain names from bundleNamed, and "exe:" followed by an absolute
    // path from bundleForExecutable. The second kind contains a slash, which bundleNamed refuses
    // in a name, so the two cannot meet.
    std::map<QString, std::unique_ptr<Bundle>> named;
    std::vector<std::unique_ptr<Bundle>> retired;
};

Registry &registry()
{
    // Made on first use, so registerInfo can be called from static initialisers of other sources,
    // whatever order they run in.
    static Registry *r = new Registry;  // never destroyed: usable until the process ends
    return *r;
}

QString runningExecutablePath()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

// Old folder names of the .lproj folders, by language code.
const char *const kOldLanguageNames[][2] = {
    {"en", "English"}, {"fr", "French"},   {"de", "German"}, {"it", "Italian"},
    {"es", "Spanish"}, {"ja", "Japanese"}, {"nl", "Dutch"},
};

// A name of a resource, a type or a subfolder may not lead out of the bundle's folder.
bool isSafeRelative(const QString &part)
{
    if (part.startsWith(QLatin1Char('/')))
        return false;
    // Whole components are compared: "notes..txt" passes, "../x" and "a/.." do not. An empty
    // string passes as well, which lets callers hand in an absent type or subfolder unchecked.
    const QStringList components = part.split(QLatin1Char('/'));
    return !components.contains(QStringLiteral(".."));
}

QString fileName(const QString &name, const QString &type)
{
    if (type.isEmpty())
        return name;
    // The dot may come with the type: ("Icon", "png") and ("Icon", ".png") both give "Icon.png".
    return type.startsWith(QLatin1Char('.')) ? name + type : name + QLatin1Char('.') + type;
}

Dict readInfoPlist(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives an empty dictionary without a log line, since having no
    // Info.plist is an ordinary case; one that opens but holds no dictionary is logged.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    PlistError error;
    const Value info = PropertyList::read(file.readAll(), nullptr, &error);
    if (!info.isDict()) {
        platform::logMessage(0, "Could not read bundle information %@: %@", path, error.message);
        return {};
    }
    return info.dict();
}

// The binary of a bundle other than the main one, looked for where the layout puts it.
QString findExecutable(const QString &share, const QString &executable)
{
    if (share.isEmpty() || executable.isEmpty())
        return {};
    // Goes from the share folder back to the prefix: "/opt/q/share/quendle" gives "/opt/q", so the
    // first candidate for "Korvel" is "/opt/q/lib/quendle/Korvel.so".
    const QString prefix = QDir::cleanPath(share + QStringLiteral("/../.."));
    const QStringList candidates = {
        prefix + QStringLiteral("/lib/quendle/") + executable + QStringLiteral(".so"),
        prefix + QStringLiteral("/libexec/quendle/") + executable,
        prefix + QStringLiteral("/bin/") + executable,
    };
    for (const QString &path : candidates) {
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

}  // namespace

Bundle::Bundle(const QString &name, const QString &resourcePath, const QString &executablePath, const Dict &info)
    : name_(name), resourcePath_(resourcePath), executablePath_(executablePath), info_(info)
{
}

Bundle::~Bundle() = default;

bool Bundle::registerInfo(const char *name, bool isMain,
                          std::initializer_list<std::pair<const char *, const char *>> entries)
{
    Dict info;
    for (const auto &[key, value] : entries)
        info.insert(QString::fromUtf8(key), Value(QString::fromUtf8(value)));
    const QString bundleName = QString::fromUtf8(name);

    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    // New information takes effect at the next lookup: the Bundle built from the old dictionary
    // moves to `retired`, and its empty place makes mainBundle or bundleNamed build another.
    // Callers that kept the earlier pointer go on seeing the old dictionary.
    if (isMain) {
        r.hasMainInfo = true;
        r.mainName = bundleName;
        r.mainInfo = info;
        if (r.main)
            r.retired.push_back(std::move(r.main));
    } else {
        r.registeredInfo[bundleName] = info;
        auto it = r.named.find(bundleName);
        if (it != r.named.end()) {
            r.retired.push_back(std::move(it->second));
            r.named.erase(it);
        }
    }
    return true;
}

// share/quendle/ of the tree that holds a binary: bin/ and tests/ are one folder below the
// prefix, lib/quendle/ and libexec/quendle/ two.
static QString shareFolderAbove(const QString &binary)
{
    QString dir = QFileInfo(binary).absolutePath();
    // The binary's own folder is not tried, the three above it are. For /usr/lib/quendle/Korvel.so
    // the first round tries /usr/lib/share/quendle and the second finds /usr/share/quendle. The
    // nearest match wins, and the climb ends once the root has been tried.
    for (int up = 0; up < 3 && dir != QLatin1String("/"); ++up) {
        dir = QFileInfo(dir).absolutePath();
        const QString share = dir + QStringLiteral("/share/quendle");
        if (QFileInfo(share).isDir())
            return share;
    }
    return {};
}

QString Bundle::sharedResourcesPath()
{
    // Worked out once per process, an empty result included, so a share folder created later is
    // not noticed. It does not touch the registry's mutex, which lets mainBundle and bundleNamed
    // call it while they hold that mutex.
    static const QString path = [] {
        const QString share = shareFolderAbove(runningExecutablePath());
        if (!share.isEmpty())
            return share;
#ifdef QUENDLE_SHARE_DIR_BUILD
        if (QFileInfo(QStringLiteral(QUENDLE_SHARE_DIR_BUILD)).isDir())
            return QStringLiteral(QUENDLE_SHARE_DIR_BUILD);
#endif
        return QString();
    }();
    return path;
}

const Bundle *Bundle::mainBundle()
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    if (!r.main) {
        const QString executable = runningExecutablePath();
        const QString share = sharedResourcesPath();
        QString name = r.mainName;
        Dict info = r.mainInfo;
        // Registered information is used as it is, even when empty; the plist is read just for a
        // binary that registered nothing.
        if (!r.hasMainInfo) {
            name = QFileInfo(executable).fileName();
            if (!share.isEmpty() && !name.isEmpty())
                info = readInfoPlist(share + QLatin1Char('/') + name + QStringLiteral("/Info.plist"));
        }
        // The main bundle gets the share folder itself as its resource path, without a subfolder
        // of its name.
        r.main = std::make_unique<Bundle>(name, share, executable, info);
        // Set after construction because the constructor has no parameter for it; qtResourcePrefix
        // depends on it.
        r.main->isMain_ = true;
    }
    return r.main.get();
}

const Bundle *Bundle::bundleNamed(const QString &name)
{
    // The name becomes a single folder below the share folder, so separators and leading dots
    // (".", "..", hidden folders) are refused before any path is built.
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || name.contains(QLatin1Char('/')))
        return nullptr;
    // mainBundle locks the registry's mutex itself, so this has to come before the lock below; the
    // same thread locking it twice would be undefined behaviour.
    if (const Bundle *main = mainBundle(); main->name() == name)
        return main;

    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    if (auto it = r.named.find(name); it != r.named.end())
        return it->second.get();

    const QString share = sharedResourcesPath();
    const QString resources = share.isEmpty() ? QString() : share + QLatin1Char('/') + name;
    Dict info;
    // Registered information wins over the file on disk.
    if (auto it = r.registeredInfo.find(name); it != r.registeredInfo.end())
        info = it->second;
    else if (!resources.isEmpty())
        info = readInfoPlist(resources + QStringLiteral("/Info.plist"));
    // A resource folder without an Info.plist is still enough for a bundle, with an empty
    // dictionary. A failure is not cached: the next call looks again, and logs again.
    if (info.isEmpty() && !QFileInfo(resources).isDir()) {
        platform::logMessage(1, "No bundle named %@", name);
        return nullptr;
    }
    // The binary may be named differently from the bundle; without that entry the bundle's name
    // serves. findExecutable may still answer an empty path, which does not stop the bundle from
    // being made.
    QString executable = info.value(QStringLiteral("CFBundleExecutable")).toString();
    if (executable.isEmpty())
        executable = name;
    auto bundle = std::make_unique<Bundle>(name, resources, findExecutable(share, executable), info);
    const Bundle *result = bundle.get();
    r.named[name] = std::move(bundle);
    return result;
}

const Bundle *Bundle::bundleForExecutable(const QString &path)
{
    if (path.isEmpty())
        return nullptr;
    // Resolves links so that one binary has one cache key; the result is empty when the file does
    // not exist.
    QString executable = QFileInfo(path).canonicalFilePath();
    if (executable.isEmpty())
        return nullptr;
    if (const Bundle *main = mainBundle(); main->executablePath() == executable)
        return main;

    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    const QString cacheKey = QStringLiteral("exe:") + executable;
    if (auto it = r.named.find(cacheKey); it != r.named.end())
        return it->second.get();
    QString name = QFileInfo(executable).fileName();
    if (name.endsWith(QLatin1String(".so")))
        name.chop(3);
    // Searches the tree around the given binary, not the one this process runs from, so a process
    // of another install tree gets its own dictionary. Registered information is not consulted
    // here.
    const QString share = shareFolderAbove(executable);
    const QString info = share + QLatin1Char('/') + name + QStringLiteral("/Info.plist");
    // The share folder is tested as well because an empty one would turn the path into
    // "/<name>/Info.plist" at the root.
    if (share.isEmpty() || !QFileInfo(info).isFile())
        return nullptr;
    auto bundle = std::make_unique<Bundle>(name, share + QLatin1Char('/') + name, executable, readInfoPlist(info));
    const Bundle *result = bundle.get();
    r.named[cacheKey] = std::move(bundle);
    return result;
}

Value Bundle::objectForInfoDictionaryKey(const QString &key) const
{
    return info_.value(key);
}

QString Bundle::bundleIdentifier() const
{
    return info_.value(QStringLiteral("CFBundleIdentifier")).toString();
}

QString Bundle::qtResourcePrefix() const
{
    return isMain_ ? QStringLiteral(":/") : QStringLiteral(":/") + name_ + QLatin1Char('/');
}

QStringList Bundle::localizationCandidates()
{
    // Each of the user's language tags ("de-Latn-DE", "de-DE", "de") as written and with
    // underscores, then the bare languages, then English; each language also by its old name.
    QStringList result;
    auto add = [&result](const QString &form) {
        if (!form.isEmpty() && !result.contains(form))
            result << form;
    };
    auto addLanguage = [&add](const QString &language) {
        add(language);
        for (const auto &pair : kOldLanguageNames) {
            if (language == QLatin1String(pair[0]))
                add(QString::fromLatin1(pair[1]));
        }
    };
    // With the tags "de-Latn-DE", "de-DE", "de" the result is de-Latn-DE, de_Latn_DE, de-DE,
    // de_DE, de, German, en, English. Forms already present are skipped, so each keeps its
    // earliest, most wanted place.
    const QStringList tags = QLocale().uiLanguages();
    for (const QString &tag : tags) {
        if (tag.contains(QLatin1Char('-')) || tag.contains(QLatin1Char('_'))) {
            add(tag);
            add(QString(tag).replace(QLatin1Char('-'), QLatin1Char('_')));
        } else {
            addLanguage(tag);
        }
    }
    // A second pass, so that a bare language cut from a longer tag, such as "pt" from "pt-BR",
    // ranks behind all the tags the user listed.
    for (const QString &tag : tags)
        addLanguage(tag.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0));
    addLanguage(QStringLiteral("en"));
    return result;
}

QString Bundle::pathForResource(const QString &name, const QString &type, const QString &subdirectory) const
{
    if (name.isEmpty() || !isSafeRelative(name) || !isSafeRelative(type) || !isSafeRelative(subdirectory))
        return {};
    QString relative = fileName(name, type);
    if (!subdirectory.isEmpty())
        relative = subdirectory + QLatin1Char('/') + relative;

    QStringList folders;
    if (!resourcePath_.isEmpty())
        folders << resourcePath_;
    // Drops the trailing slash, as the joins below add one: ":/" becomes ":" and ":/Korvel/"
    // becomes ":/Korvel".
    folders << qtResourcePrefix().chopped(1);
    const QStringList languages = localizationCandidates();
    // Folder first, language second: a file on disk, even a localised one, hides a compiled-in
    // resource of the same name.
    for (const QString &folder : std::as_const(folders)) {
        const QString direct = folder + QLatin1Char('/') + relative;
        if (QFileInfo(direct).isFile())
            return direct;
        for (const QString &language : languages) {
            const QString localized = folder + QLatin1Char('/') + language + QStringLiteral(".lproj/") + relative;
            if (QFileInfo(localized).isFile())
                return localized;
        }
    }
    return {};
}

const std::vector<std::shared_ptr<const StringsTable>> &Bundle::tablesNamed(const QString &table) const
{
    // Held while the files are read, so two threads asking for the same table load it once.
    std::lock_guard lock(tablesMutex_);
    auto it = tables_.find(table);
    if (it != tables_.end())
        return it->second;

    std::vector<std::shared_ptr<const StringsTable>> found;
    QStringList seen;
    const QString file = fileName(table, QStringLiteral("strings"));
    QStringList folders;
    if (!resourcePath_.isEmpty())
        folders << resourcePath_;
    folders << qtResourcePrefix().chopped(1);
    // Language first, folder second, the reverse of pathForResource: a wanted language that is
    // only compiled in still comes before a less wanted one on disk.
    for (const QString &language : localizationCandidates()) {
        for (const QString &folder : std::as_const(folders)) {
            const QString path = folder + QLatin1Char('/') + language + QStringLiteral(".lproj/") + file;
            // "en" and "English" may be the same folder through a link: read it once.
            const QString canonical = QFileInfo(path).canonicalFilePath();
            const QString key = canonical.isEmpty() ? path : canonical;
            if (seen.contains(key) || !QFileInfo(path).isFile())
                continue;
            seen << key;
            found.push_back(std::make_shared<const StringsTable>(StringsTable::fromFile(path)));
        }
    }
    // The reference stays valid after the lock is released: std::map does not move its elements,
    // and no entry is changed or erased once it is in. An empty list is cached too, so a missing
    // table is searched for once.
    return tables_.emplace(table, std::move(found)).first->second;
}

QString Bundle::localizedString(const QString &key, const QString &value, const QString &table) const
{
    const QString tableName = table.isEmpty() ? QStringLiteral("Localizable") : table;
    if (isSafeRelative(tableName) && !tableName.contains(QLatin1Char('/'))) {
        // The tables are in order of preference and the first that has the key answers, so a key
        // untranslated in one language falls through to the next and finally to English.
        for (const auto &strings : tablesNamed(tableName)) {
            if (const QString *text = strings->find(key))
                return *text;
        }
    }
    return value.isEmpty() ? key : value;
}

}  // namespace platform
