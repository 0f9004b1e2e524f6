#include "platform/NotificationQueue.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace platform {

NotificationQueue::NotificationQueue(NotificationCenter &center)
    : center_(center)
{
}

NotificationQueue::~NotificationQueue() = default;

NotificationQueue &NotificationQueue::defaultQueue()
{
    // Never destroyed, like the default centre it posts on.
    static NotificationQueue *queue = new NotificationQueue(NotificationCenter::defaultCenter());
    return *queue;
}

void NotificationQueue::enqueueNotification(const Notification &notification, PostingStyle style)
{
    Q_ASSERT_X(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread(),
               "NotificationQueue", "used off the main thread");
    Q_UNUSED(style);
    const bool waiting = std::any_of(pending_.cbegin(), pending_.cend(), [&notification](const Notification &n) {
        return n.name == notification.name && n.object == notification.object;
    });
    if (waiting)
        return;
    pending_.push_back(notification);
    if (!timer_) {
        // A zero timer fires on the next pass of the event loop, after the events pending now.
        timer_ = std::make_unique<QTimer>();
        timer_->setSingleShot(true);
        timer_->setInterval(0);
        QObject::connect(timer_.get(), &QTimer::timeout, timer_.get(), [this] { postPending(); });
    }
    if (!timer_->isActive())
        timer_->start();
}

void NotificationQueue::postPending()
{
    // Take the batch first: what the observers enqueue now belongs to the next pass.
    const std::vector<Notification> batch = std::move(pending_);
    pending_.clear();
    for (const Notification &n : batch)
        center_.postNotification(n);
}

}  // namespace platform
