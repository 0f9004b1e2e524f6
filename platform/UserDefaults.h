#pragma once

// User defaults: the settings of an application, kept per domain (a bundle identifier such
// as "org.quendle.Quendle") in one XML property list each, at
// $XDG_CONFIG_HOME/quendle/<domain>.plist (~/.config when XDG_CONFIG_HOME is not set).
//
// A read looks in the object's own domain, then in its suites (other applications' domains
// added with addSuite, in the order added), then in the registration domain (values that
// registerDefaults gives for keys nobody has set). Writes go to the own domain, or to a named
// domain with the *InDomain calls, and reach the disk at synchronize (or when the
// application quits).
//
// Several processes share the files: a write takes an exclusive flock on "<file>.lock" beside
// the file, reads the file again and changes only the keys this process set or removed since
// its last write, then replaces the file atomically. Two processes writing different keys of
// one domain thus lose nothing. A file that cannot be read or holds no dictionary is kept
// aside as "<file>.corrupt-<time>", logged, and the domain starts empty.
//
// All objects of a process share one cache of each domain, so a value written into another
// application's domain is seen at once by an object that has that domain as a suite. The
// calls may come from any thread.

#include "platform/Value.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace platform {

class UserDefaults {
public:
    // The application's bundle identifier: the domain of standard(). Set by the framework at
    // launch (and by tests); when never set, the application's name is used.
    static void setApplicationIdentifier(const QString &bundleIdentifier);
    static QString applicationIdentifier();

    // The shared object of the application's own domain.
    static UserDefaults &standard();

    // An object for the domain of another name (a suite of its own).
    explicit UserDefaults(const QString &domain);
    ~UserDefaults();
    UserDefaults(const UserDefaults &) = delete;
    UserDefaults &operator=(const UserDefaults &) = delete;

    QString domain() const;

    // Search list. A suite that has no file yet reads as empty.
    void addSuite(const QString &domain);
    QStringList suites() const;

    // The registration domain: values for keys absent from the persistent domains. Later
    // registrations replace the values of the same keys.
    void registerDefaults(const Dict &defaults);

    // Nil when no domain of the search list holds the key.
    Value objectForKey(const QString &key) const;
    // Typed reads; a value of another type gives the neutral value (false, 0, empty), as the
    // typed reads of Value do.
    bool boolForKey(const QString &key) const;
    int64_t integerForKey(const QString &key) const;
    double doubleForKey(const QString &key) const;
    QString stringForKey(const QString &key) const;
    Array arrayForKey(const QString &key) const;
    Dict dictionaryForKey(const QString &key) const;
    QByteArray dataForKey(const QString &key) const;

    // Writes into the own domain. Nil removes the key. A value a property list cannot hold
    // (the null marker, a set, anywhere inside) is refused with a log line: false.
    bool setObject(const Value &value, const QString &key);
    bool setBool(bool value, const QString &key) { return setObject(Value(value), key); }
    bool setInteger(int64_t value, const QString &key) { return setObject(Value(value), key); }
    bool setDouble(double value, const QString &key) { return setObject(Value(value), key); }
    void removeObject(const QString &key);

    // Writes every domain this process changed, then reads the own domain and the suites
    // again, so that what other processes wrote is seen. False when a write failed (the
    // changes stay pending and are tried again at the next synchronize).
    bool synchronize();

    // Other domains, by name (like the preferences calls for another application).
    // persistentDomainForName: the domain as stored (no suites, no registration), nil when
    // the domain has no file and no values.
    static Value persistentDomainForName(const QString &domain);
    // Replaces the whole domain (false, and nothing changed, when a value cannot be stored).
    static bool setPersistentDomain(const Dict &values, const QString &domain);
    static Value objectForKeyInDomain(const QString &key, const QString &domain);
    // Nil removes the key. False for a value a property list cannot hold.
    static bool setObjectInDomain(const Value &value, const QString &key, const QString &domain);
    static void removeObjectInDomain(const QString &key, const QString &domain);
    // Writes the domain's pending changes and reads it again. False when the write failed.
    static bool synchronizeDomain(const QString &domain);

    // Called (on the writing thread) after this object changed a value of its own domain.
    using ChangeHandler = std::function<void(const QString &key)>;
    int addChangeHandler(ChangeHandler handler);
    void removeChangeHandler(int token);

    // $XDG_CONFIG_HOME/quendle and the file of a domain there. The file name is empty for a
    // domain name that cannot be a file name (empty, with a slash, starting with a dot).
    static QString settingsFolder();
    static QString pathForDomain(const QString &domain);

    // For tests: forgets the standard object and every cached domain without writing.
    static void resetForTesting();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

}  // namespace platform
