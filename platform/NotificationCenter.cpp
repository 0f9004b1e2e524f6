/*
 * Keeps each registration as one shared object, indexed by id, by observer, and either under its
 * name or in the list for every name. A post copies the matching registrations into a list of its
 * own before it runs any callback, so callbacks may add, remove or post again. Removal clears the
 * alive flag and takes the object out of the indexes; a post already under way checks that flag
 * before each call.
 */
#include "platform/NotificationCenter.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>

namespace platform {

namespace {

// Checked only in builds with Qt's assertions on; without a QCoreApplication, any thread passes.
void assertMainThread()
{
    Q_ASSERT_X(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread(),
               "NotificationCenter", "used off the main thread");
}

}  // namespace

struct NotificationCenter::Registration {
    uint64_t id = 0;
    QString name;  // empty: every name
    const void *object = nullptr;
    const void *observer = nullptr;
    Callback callback;
    bool alive = true;
};

NotificationCenter::NotificationCenter() = default;

// A post still running holds its own references, so clearing the flags keeps it from calling the
// remaining callbacks.
NotificationCenter::~NotificationCenter()
{
    for (const RegistrationPtr &r : std::as_const(byId_))
        r->alive = false;
}

NotificationCenter &NotificationCenter::defaultCenter()
{
    // Never destroyed: observers may unregister from destructors of other statics.
    static NotificationCenter *center = new NotificationCenter;
    return *center;
}

ObserverToken NotificationCenter::addObserver(const void *observer, Callback callback, const QString &name,
                                              const void *object)
{
    assertMainThread();
    if (!callback)
        return {};
    auto r = std::make_shared<Registration>();
    // Ids start at 1, leaving 0 for the invalid token, and only grow, so appending keeps each list
    // sorted by id. postNotification's merge depends on that.
    r->id = nextId_++;
    // An empty name is stored as null, so isNull() alone tells here and in unlink which list holds
    // the registration.
    r->name = name.isEmpty() ? QString() : name;
    r->object = object;
    r->observer = observer;
    r->callback = std::move(callback);
    if (r->name.isNull())
        anyName_.push_back(r);
    else
        byName_[r->name].push_back(r);
    byId_.insert(r->id, r);
    byObserver_[observer].push_back(r);
    return ObserverToken{r->id};
}

// Compares by identity and removes at most one entry; the rest keep their order.
void NotificationCenter::eraseFrom(std::vector<RegistrationPtr> &list, const Registration *registration)
{
    auto it = std::find_if(list.begin(), list.end(),
                           [registration](const RegistrationPtr &p) { return p.get() == registration; });
    if (it != list.end())
        list.erase(it);
}

void NotificationCenter::unlink(const RegistrationPtr &registration)
{
    // The callback is kept: a post in progress may be running it right now.
    RegistrationPtr r = registration;  // the lists below may hold the last other reference
    r->alive = false;
    byId_.remove(r->id);
    if (r->name.isNull()) {
        eraseFrom(anyName_, r.get());
    } else {
        auto it = byName_.find(r->name);
        if (it != byName_.end()) {
            eraseFrom(*it, r.get());
            if (it->empty())
                byName_.erase(it);
        }
    }
    // Finds nothing when removeObserver(observer) has already taken the whole entry out.
    auto ob = byObserver_.find(r->observer);
    if (ob != byObserver_.end()) {
        eraseFrom(*ob, r.get());
        if (ob->empty())
            byObserver_.erase(ob);
    }
}

void NotificationCenter::removeObserver(ObserverToken token)
{
    assertMainThread();
    auto it = byId_.constFind(token.id);
    if (it != byId_.constEnd())
        unlink(*it);
}

void NotificationCenter::removeObserver(const void *observer)
{
    assertMainThread();
    auto it = byObserver_.find(observer);
    if (it == byObserver_.end())
        return;
    // The list is moved out first because unlink edits the observer's entry, which would otherwise
    // change under this loop.
    const std::vector<RegistrationPtr> all = std::move(*it);
    byObserver_.erase(it);
    for (const RegistrationPtr &r : all)
        unlink(r);
}

void NotificationCenter::removeObserver(const void *observer, const QString &name, const void *object)
{
    assertMainThread();
    auto it = byObserver_.constFind(observer);
    if (it == byObserver_.constEnd())
        return;
    // Matches are collected before any is unlinked, since unlink erases from the very list being
    // searched.
    std::vector<RegistrationPtr> matching;
    for (const RegistrationPtr &r : *it) {
        if (!name.isEmpty() && r->name != name)
            continue;
        if (object && r->object != object)
            continue;
        matching.push_back(r);
    }
    for (const RegistrationPtr &r : matching)
        unlink(r);
}

void NotificationCenter::postNotification(const Notification &notification)
{
    assertMainThread();
    // A notification without an object reaches only the registrations that have no object filter.
    auto matches = [&notification](const RegistrationPtr &r) {
        return !r->object || r->object == notification.object;
    };

    // Merge the registrations for this name and those for every name by registration order.
    std::vector<RegistrationPtr> targets;
    // Points into byName_, so it is used only for the merge, before a callback can change the
    // hash.
    const std::vector<RegistrationPtr> *named = nullptr;
    if (!notification.name.isEmpty()) {
        auto it = byName_.constFind(notification.name);
        if (it != byName_.constEnd())
            named = &*it;
    }
    targets.reserve((named ? named->size() : 0) + anyName_.size());
    auto a = anyName_.cbegin();
    const auto aEnd = anyName_.cend();
    if (named) {
        // With ids 2 and 5 under the name and 1, 3 and 7 for every name, this loop gives 1, 2, 3,
        // 5 and the one after it adds 7.
        for (const RegistrationPtr &r : *named) {
            for (; a != aEnd && (*a)->id < r->id; ++a)
                if (matches(*a))
                    targets.push_back(*a);
            if (matches(r))
                targets.push_back(r);
        }
    }
    for (; a != aEnd; ++a)
        if (matches(*a))
            targets.push_back(*a);

    // The shared pointers in targets keep a callback intact even if it removes its own
    // registration while running.
    for (const RegistrationPtr &r : targets) {
        if (r->alive)
            r->callback(notification);
    }
}

void NotificationCenter::postNotificationName(const QString &name, const void *object)
{
    postNotification(Notification{name, object, std::nullopt});
}

void NotificationCenter::postNotificationName(const QString &name, const void *object, const Dict &userInfo)
{
    postNotification(Notification{name, object, userInfo});
}

}  // namespace platform
