#pragma once

// Notifications posted later, when the event loop is idle.
//
// enqueueNotification() keeps a notification until the event loop has handled the events
// pending now, then posts it on the queue's centre. A notification with the same name and
// the same object as one still waiting is dropped (the waiting one keeps its place and its
// user information), so a burst of calls within one pass of the event loop gives one post.
// Notifications that wait together are posted in the order they were enqueued; one
// enqueued while the queue is posting waits for the next pass. Main thread only.

#include "platform/NotificationCenter.h"

#include <memory>
#include <vector>

class QTimer;

namespace platform {

class NotificationQueue {
public:
    enum class PostingStyle {
        WhenIdle,  // once the event loop has handled what is pending
    };

    explicit NotificationQueue(NotificationCenter &center);
    ~NotificationQueue();
    NotificationQueue(const NotificationQueue &) = delete;
    NotificationQueue &operator=(const NotificationQueue &) = delete;

    // The queue of the default centre. Lives until the process exits.
    static NotificationQueue &defaultQueue();

    // Coalesces by name and object with the notifications still waiting.
    void enqueueNotification(const Notification &notification, PostingStyle style = PostingStyle::WhenIdle);

    qsizetype pendingCount() const { return qsizetype(pending_.size()); }

private:
    void postPending();

    NotificationCenter &center_;
    std::vector<Notification> pending_;
    std::unique_ptr<QTimer> timer_;
};

}  // namespace platform
