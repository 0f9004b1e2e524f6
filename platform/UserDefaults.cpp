#include "platform/UserDefaults.h"

#include "platform/Log.h"
#include "platform/FileIO.h"
#include "platform/PropertyList.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// One version of a settings file is told from another by its identity: every write renames a new
// file into place, so the inode changes; an edit in place changes the time or the size.
using FileStamp = FileIO::Identity;

// An flock on "<settings file>.lock", released when the object goes.
class FileLock {
public:
    FileLock() = default;
    ~FileLock() { release(); }
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    bool acquire(const QString &settingsPath, bool exclusive, bool create, QString *error)
    {
        if (fd_ < 0) {
            const QByteArray name = QFile::encodeName(settingsPath + QStringLiteral(".lock"));
            fd_ = ::open(name.constData(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
            if (fd_ < 0) {
                if (error)
                    *error = QStringLiteral("cannot open the lock file: %1")
                                 .arg(QString::fromLocal8Bit(std::strerror(errno)));
                return false;
            }
        }
        int result;
        do {
            result = ::flock(fd_, exclusive ? LOCK_EX : LOCK_SH);
        } while (result != 0 && errno == EINTR);
        if (result != 0) {
            if (error)
                *error = QStringLiteral("cannot lock: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        return true;
    }

    void release()
    {
        if (fd_ >= 0)
            ::close(fd_);  // closing drops the lock
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

bool isStorable(const Value &value)
{
    switch (value.type()) {
    case Value::Type::Nil:
    case Value::Type::Null:
    case Value::Type::Set: return false;
    case Value::Type::Array:
        for (const Value &element : value.array())
            if (!isStorable(element))
                return false;
        return true;
    case Value::Type::Dict:
        for (const auto &[key, element] : value.dict())
            if (!isStorable(element))
                return false;
        return true;
    default: return true;
    }
}

// Every date of the value rounded up to a whole second, in place.
void roundDatesUpToWholeSeconds(Value &value)
{
    if (value.isDate()) {
        const double seconds = value.toDate().seconds;
        if (std::isfinite(seconds) && seconds != std::ceil(seconds))
            value = Value::date(std::ceil(seconds));
    } else if (value.isDict()) {
        for (auto &[key, element] : value.mutableDict())
            roundDatesUpToWholeSeconds(element);
    } else if (value.isArray()) {
        for (Value &element : value.mutableArray())
            roundDatesUpToWholeSeconds(element);
    }
}

// Equal and of the same types throughout (Value's equality takes true for 1 and 2 for 2.0,
// but a file must be rewritten when a value changes its type).
bool identical(const Value &a, const Value &b);

bool identical(const Dict &a, const Dict &b)
{
    if (a.size() != b.size())
        return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
        if (i->first != j->first || !identical(i->second, j->second))
            return false;
    return true;
}

bool identical(const Value &a, const Value &b)
{
    if (a.type() != b.type())
        return false;
    if (a.isDict())
        return identical(a.dict(), b.dict());
    if (a.isArray()) {
        const Array &x = a.array();
        const Array &y = b.array();
        if (x.size() != y.size())
            return false;
        for (size_t i = 0; i < x.size(); ++i)
            if (!identical(x[i], y[i]))
                return false;
        return true;
    }
    return a == b;
}

struct DomainState {
    Dict values;          // what this process sees: the file plus its own pending changes
    QSet<QString> dirty;  // keys set or removed here and not yet written
    bool loaded = false;
    bool exists = false;  // a file was there at the last read or write
    FileStamp stamp;      // of the file at the last read or write
};

enum class ReadOutcome { Ok, Missing, Corrupt };

// Reads a settings file (the caller holds its lock).
ReadOutcome readSettingsFile(const QString &path, Dict *values, FileStamp *stamp, QString *problem)
{
    *stamp = FileIO::identityOf(path);
    values->clear();
    QByteArray bytes;
    int err = 0;
    if (!FileIO::readAll(path, &bytes, problem, &err))
        return err == ENOENT ? ReadOutcome::Missing : ReadOutcome::Corrupt;
    PlistError plistError;
    const Value root = PropertyList::read(bytes, nullptr, &plistError);
    if (root.isNil()) {
        *problem = plistError.message.isEmpty() ? QStringLiteral("not a property list") : plistError.message;
        return ReadOutcome::Corrupt;
    }
    if (!root.isDict()) {
        *problem = QStringLiteral("the property list holds no dictionary");
        return ReadOutcome::Corrupt;
    }
    *values = root.dict();
    return ReadOutcome::Ok;
}

// Renames an unreadable settings file out of the way (the caller holds the exclusive lock).
void setAside(const QString &path, const QString &problem)
{
    const QString stem =
        path + QStringLiteral(".corrupt-") + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = stem;
    for (int n = 1; QFile::exists(aside) && n < 1000; ++n)
        aside = stem + QLatin1Char('-') + QString::number(n);
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) == 0)
        platform::logMessage(0, "Settings file %@ is unreadable (%@); kept it as %@ and started with empty settings.", path,
              problem, aside);
    else
        platform::logMessage(0, "Settings file %@ is unreadable (%@) and could not be kept aside (%s); starting with empty settings.",
              path, problem, std::strerror(errno));
}

// Applies the pending changes of state onto the values read from the file.
Dict mergedWithPending(const Dict &fromFile, const DomainState &state)
{
    Dict merged = fromFile;
    for (const QString &key : state.dirty) {
        const Value &mine = state.values.value(key);
        if (mine.isNil())
            merged.remove(key);
        else
            merged.insert(key, mine);
    }
    return merged;
}

class Store {
public:
    // Pending changes are written when the application quits, or at the latest when the
    // process exits normally.
    ~Store() { flushAll(); }

    // Call with the mutex held, before a change is made.
    void hookApplicationQuit()
    {
        if (quitHooked_)
            return;
        if (QCoreApplication *app = QCoreApplication::instance()) {
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, [this] { flushAll(); });
            quitHooked_ = true;
        }
    }

    std::mutex mutex;

    // The state of the domain in the file at path, read when first asked for. Call with the
    // mutex held.
    DomainState &loaded(const QString &path)
    {
        DomainState &state = domains_[path];
        if (!state.loaded)
            refresh(path, state);
        return state;
    }

    // Reads the file again when it changed since the last read or write.
    void refresh(const QString &path, DomainState &state)
    {
        if (state.loaded && FileIO::identityOf(path) == state.stamp)
            return;
        FileLock lock;
        // No lock file and no folder to make one in: nobody has written the domain yet.
        lock.acquire(path, false, false, nullptr);
        Dict fromFile;
        FileStamp stamp;
        QString problem;
        ReadOutcome outcome = readSettingsFile(path, &fromFile, &stamp, &problem);
        if (outcome == ReadOutcome::Corrupt) {
            // Setting the file aside needs the exclusive lock; someone may have fixed it meanwhile.
            lock.release();
            lock.acquire(path, true, true, nullptr);
            outcome = readSettingsFile(path, &fromFile, &stamp, &problem);
            if (outcome == ReadOutcome::Corrupt) {
                setAside(path, problem);
                stamp = FileIO::identityOf(path);
                fromFile.clear();
                outcome = ReadOutcome::Missing;
            }
        }
        state.values = mergedWithPending(fromFile, state);
        state.exists = outcome == ReadOutcome::Ok;
        state.stamp = stamp;
        state.loaded = true;
    }

    // Writes the pending changes of the domain at path. Call with the mutex held.
    bool write(const QString &path, DomainState &state)
    {
        if (state.dirty.isEmpty())
            return true;
        QString problem;
        const QString folder = QFileInfo(path).absolutePath();
        if (!QDir().mkpath(folder)) {
            platform::logMessage(0, "Could not write settings %@: cannot make the folder %@.", path, folder);
            return false;
        }
        FileLock lock;
        if (!lock.acquire(path, true, true, &problem)) {
            platform::logMessage(0, "Could not write settings %@: %@", path, problem);
            return false;
        }
        Dict merged;
        if (state.loaded && state.exists && FileIO::identityOf(path) == state.stamp) {
            // Nobody has replaced the file since this process last read or wrote it (and the
            // lock keeps it so): it holds what this process saw less its pending changes, and
            // a large file is not read again for every write.
            merged = state.values;
        } else {
            Dict fromFile;
            FileStamp stamp;
            ReadOutcome outcome = readSettingsFile(path, &fromFile, &stamp, &problem);
            if (outcome == ReadOutcome::Corrupt) {
                setAside(path, problem);
                fromFile.clear();
                outcome = ReadOutcome::Missing;
            }
            merged = mergedWithPending(fromFile, state);
            state.values = merged;
            state.loaded = true;
            if (outcome == ReadOutcome::Ok ? identical(merged, fromFile) : merged.isEmpty()) {
                // Nothing differs from the file.
                state.dirty.clear();
                state.exists = outcome == ReadOutcome::Ok;
                state.stamp = FileIO::identityOf(path);
                return true;
            }
        }
        PlistError plistError;
        // Dates go to the file in whole seconds, the layout every reader of property lists
        // takes (python's plistlib refuses a fraction), rounded up: a time compared with a
        // file's after a restart (a sort's, a sync's) comes back no earlier than that file's.
        Value stored(merged);
        roundDatesUpToWholeSeconds(stored);
        const QByteArray bytes = PropertyList::writeXml(stored, {}, &plistError);
        if (bytes.isEmpty()) {
            platform::logMessage(0, "Could not write settings %@: %@", path, plistError.message);
            return false;
        }
        if (!FileIO::writeAtomically(path, bytes, &problem)) {
            platform::logMessage(0, "Could not write settings %@: %@", path, problem);
            return false;
        }
        state.dirty.clear();
        state.exists = true;
        state.stamp = FileIO::identityOf(path);
        return true;
    }

    // Writes every domain with pending changes. Call with the mutex held.
    bool flushAllLocked()
    {
        bool ok = true;
        for (auto &[path, state] : domains_)
            if (!write(path, state))
                ok = false;
        return ok;
    }

    bool flushAll()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return flushAllLocked();
    }

    void forget() { domains_.clear(); }

private:
    std::map<QString, DomainState> domains_;
    bool quitHooked_ = false;
};

Store &store()
{
    static Store instance;
    return instance;
}

QString gApplicationIdentifier;
std::unique_ptr<UserDefaults> gStandard;
int gNextHandlerToken = 1;

void logBadDomain(const QString &domain)
{
    platform::logMessage(0, "Settings domain name \"%@\" cannot name a settings file; ignored.", domain);
}

bool setInDomainLocked(const Value &value, const QString &key, const QString &domain)
{
    if (!value.isNil() && !isStorable(value)) {
        platform::logMessage(0, "Setting %@ in %@: the value cannot be stored in a property list (%@); not set.", key, domain,
              value.debugDescription());
        return false;
    }
    const QString path = UserDefaults::pathForDomain(domain);
    if (path.isEmpty()) {
        logBadDomain(domain);
        return false;
    }
    store().hookApplicationQuit();
    DomainState &state = store().loaded(path);
    state.values.insert(key, value);
    state.dirty.insert(key);
    return true;
}

}  // namespace

struct UserDefaults::Private {
    QString domain;
    QStringList suites;
    Dict registration;
    std::vector<std::pair<int, ChangeHandler>> handlers;

    void notify(const QString &key)
    {
        std::vector<ChangeHandler> toCall;
        {
            std::lock_guard<std::mutex> guard(store().mutex);
            for (const auto &[token, handler] : handlers)
                toCall.push_back(handler);
        }
        for (const ChangeHandler &handler : toCall)
            handler(key);
    }
};

void UserDefaults::setApplicationIdentifier(const QString &bundleIdentifier)
{
    std::lock_guard<std::mutex> guard(store().mutex);
    gApplicationIdentifier = bundleIdentifier;
    if (gStandard)
        gStandard->d->domain = bundleIdentifier;
}

QString UserDefaults::applicationIdentifier()
{
    std::lock_guard<std::mutex> guard(store().mutex);
    return gApplicationIdentifier;
}

UserDefaults &UserDefaults::standard()
{
    Store &s = store();  // made first, so that it outlives the standard object
    std::lock_guard<std::mutex> guard(s.mutex);
    if (!gStandard) {
        QString domain = gApplicationIdentifier;
        if (domain.isEmpty())
            domain = QCoreApplication::applicationName();
        gStandard.reset(new UserDefaults(domain));
    }
    return *gStandard;
}

UserDefaults::UserDefaults(const QString &domain) : d(std::make_unique<Private>())
{
    store();
    d->domain = domain;
}

UserDefaults::~UserDefaults() = default;

QString UserDefaults::domain() const
{
    std::lock_guard<std::mutex> guard(store().mutex);
    return d->domain;
}

void UserDefaults::addSuite(const QString &domain)
{
    std::lock_guard<std::mutex> guard(store().mutex);
    if (domain != d->domain && !d->suites.contains(domain))
        d->suites.append(domain);
}

QStringList UserDefaults::suites() const
{
    std::lock_guard<std::mutex> guard(store().mutex);
    return d->suites;
}

void UserDefaults::registerDefaults(const Dict &defaults)
{
    std::lock_guard<std::mutex> guard(store().mutex);
    for (const auto &[key, value] : defaults)
        d->registration.insert(key, value);
}

Value UserDefaults::objectForKey(const QString &key) const
{
    std::lock_guard<std::mutex> guard(store().mutex);
    QStringList searchList{d->domain};
    searchList += d->suites;
    for (const QString &domain : searchList) {
        const QString path = pathForDomain(domain);
        if (path.isEmpty())
            continue;
        const Value &value = store().loaded(path).values.value(key);
        if (!value.isNil())
            return value;
    }
    return d->registration.value(key);
}

bool UserDefaults::boolForKey(const QString &key) const
{
    return objectForKey(key).toBool();
}

int64_t UserDefaults::integerForKey(const QString &key) const
{
    return objectForKey(key).toInt();
}

double UserDefaults::doubleForKey(const QString &key) const
{
    return objectForKey(key).toDouble();
}

QString UserDefaults::stringForKey(const QString &key) const
{
    return objectForKey(key).toString();
}

Array UserDefaults::arrayForKey(const QString &key) const
{
    return objectForKey(key).array();
}

Dict UserDefaults::dictionaryForKey(const QString &key) const
{
    return objectForKey(key).dict();
}

QByteArray UserDefaults::dataForKey(const QString &key) const
{
    return objectForKey(key).toData();
}

bool UserDefaults::setObject(const Value &value, const QString &key)
{
    {
        std::lock_guard<std::mutex> guard(store().mutex);
        if (!setInDomainLocked(value, key, d->domain))
            return false;
    }
    d->notify(key);
    return true;
}

void UserDefaults::removeObject(const QString &key)
{
    setObject(Value(), key);
}

bool UserDefaults::synchronize()
{
    std::lock_guard<std::mutex> guard(store().mutex);
    const bool ok = store().flushAllLocked();
    QStringList searchList{d->domain};
    searchList += d->suites;
    for (const QString &domain : searchList) {
        const QString path = pathForDomain(domain);
        if (!path.isEmpty())
            store().refresh(path, store().loaded(path));
    }
    return ok;
}

Value UserDefaults::persistentDomainForName(const QString &domain)
{
    const QString path = pathForDomain(domain);
    if (path.isEmpty())
        return {};
    std::lock_guard<std::mutex> guard(store().mutex);
    const DomainState &state = store().loaded(path);
    if (!state.exists && state.values.isEmpty())
        return {};
    return Value(state.values);
}

bool UserDefaults::setPersistentDomain(const Dict &values, const QString &domain)
{
    const QString path = pathForDomain(domain);
    if (path.isEmpty()) {
        logBadDomain(domain);
        return false;
    }
    for (const auto &[key, value] : values) {
        if (!isStorable(value)) {
            platform::logMessage(0, "Setting domain %@: the value of %@ cannot be stored in a property list (%@); not set.", domain,
                  key, value.debugDescription());
            return false;
        }
    }
    std::lock_guard<std::mutex> guard(store().mutex);
    store().hookApplicationQuit();
    DomainState &state = store().loaded(path);
    for (const auto &[key, value] : state.values)
        if (!values.contains(key))
            state.dirty.insert(key);
    for (const auto &[key, value] : values)
        if (!identical(state.values.value(key), value))
            state.dirty.insert(key);
    state.values = values;
    return true;
}

Value UserDefaults::objectForKeyInDomain(const QString &key, const QString &domain)
{
    const QString path = pathForDomain(domain);
    if (path.isEmpty())
        return {};
    std::lock_guard<std::mutex> guard(store().mutex);
    return store().loaded(path).values.value(key);
}

bool UserDefaults::setObjectInDomain(const Value &value, const QString &key, const QString &domain)
{
    std::lock_guard<std::mutex> guard(store().mutex);
    return setInDomainLocked(value, key, domain);
}

void UserDefaults::removeObjectInDomain(const QString &key, const QString &domain)
{
    setObjectInDomain(Value(), key, domain);
}

bool UserDefaults::synchronizeDomain(const QString &domain)
{
    const QString path = pathForDomain(domain);
    if (path.isEmpty()) {
        logBadDomain(domain);
        return false;
    }
    std::lock_guard<std::mutex> guard(store().mutex);
    DomainState &state = store().loaded(path);
    const bool ok = store().write(path, state);
    store().refresh(path, state);
    return ok;
}

int UserDefaults::addChangeHandler(ChangeHandler handler)
{
    std::lock_guard<std::mutex> guard(store().mutex);
    const int token = gNextHandlerToken++;
    d->handlers.emplace_back(token, std::move(handler));
    return token;
}

void UserDefaults::removeChangeHandler(int token)
{
    std::lock_guard<std::mutex> guard(store().mutex);
    std::erase_if(d->handlers, [token](const auto &entry) { return entry.first == token; });
}

QString UserDefaults::settingsFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/quendle");
}

QString UserDefaults::pathForDomain(const QString &domain)
{
    if (domain.isEmpty() || domain.startsWith(QLatin1Char('.')) || domain.contains(QLatin1Char('/'))
        || domain.contains(QChar(0)))
        return {};
    return settingsFolder() + QLatin1Char('/') + domain + QStringLiteral(".plist");
}

void UserDefaults::resetForTesting()
{
    std::unique_ptr<UserDefaults> old;
    std::lock_guard<std::mutex> guard(store().mutex);
    old = std::move(gStandard);
    store().forget();
}

}  // namespace platform
