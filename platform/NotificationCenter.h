#pragma once

// Name-keyed notifications, posted synchronously on the main thread.
//
// An observer registers a callback for a notification name (or for every name, with a
// null or empty name) and optionally for one posting object only (compared by identity).
// A post calls every matching registration once, in the order of registration. The
// set of registrations called by a post is fixed when the post starts, except that a
// registration removed meanwhile (by an observer, or by anyone) is not called any more;
// registrations added during a post first hear the next post.
//
// Observer and object are plain identities: any C++ object takes part by its address.
// The observer identity lets an owner drop all of its registrations at once in its
// destructor (removeObserver(this)).

#include "platform/Value.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

struct Notification {
    QString name;
    const void *object = nullptr;
    // Absent (no user information) is not the same as an empty dictionary: some
    // observers act only on notifications that carry user information.
    std::optional<Dict> userInfo;
};

// One registration; a default-constructed token names none.
struct ObserverToken {
    uint64_t id = 0;
    bool isValid() const { return id != 0; }
    bool operator==(const ObserverToken &) const = default;
};

class NotificationCenter {
public:
    using Callback = std::function<void(const Notification &)>;

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter &) = delete;
    NotificationCenter &operator=(const NotificationCenter &) = delete;

    // The application's centre. Lives until the process exits.
    static NotificationCenter &defaultCenter();

    // Registers callback for notifications named name (any name when null or empty) posted
    // with object (any object when null). observer may be null; it only serves removal.
    // A null callback registers nothing and gives an invalid token.
    ObserverToken addObserver(const void *observer, Callback callback, const QString &name,
                              const void *object = nullptr);

    // Removes one registration; an unknown or already removed token does nothing.
    void removeObserver(ObserverToken token);
    // Removes every registration made for observer.
    void removeObserver(const void *observer);
    // Removes observer's registrations that match: a null or empty name matches every
    // name, a null object every object filter. A registration for any name (or any object)
    // is removed only by a removal for any name (or any object).
    void removeObserver(const void *observer, const QString &name, const void *object = nullptr);

    void postNotification(const Notification &notification);
    void postNotificationName(const QString &name, const void *object = nullptr);
    void postNotificationName(const QString &name, const void *object, const Dict &userInfo);

    // Number of live registrations (for tests and diagnostics).
    qsizetype observationCount() const { return qsizetype(byId_.size()); }

private:
    struct Registration;
    using RegistrationPtr = std::shared_ptr<Registration>;

    void unlink(const RegistrationPtr &registration);
    static void eraseFrom(std::vector<RegistrationPtr> &list, const Registration *registration);

    uint64_t nextId_ = 1;
    QHash<QString, std::vector<RegistrationPtr>> byName_;  // per name, in registration order
    std::vector<RegistrationPtr> anyName_;                 // for every name, in registration order
    QHash<uint64_t, RegistrationPtr> byId_;
    QHash<const void *, std::vector<RegistrationPtr>> byObserver_;
};

}  // namespace platform
