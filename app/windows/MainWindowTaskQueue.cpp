/*
 * Runs queued callables one after another, with busy_ as the gate that each started task must open
 * again.
 */
#include "app/windows/MainWindowTaskQueue.h"

MainWindowTaskQueue::MainWindowTaskQueue(QObject *parent) : QObject(parent)
{
    timer_.setInterval(kCheckIntervalMs);
    connect(&timer_, &QTimer::timeout, this, &MainWindowTaskQueue::checkQueue);
}

void MainWindowTaskQueue::queueInvocation(std::function<void()> task)
{
    if (!task)
        return;
    tasks_.push_back(std::move(task));
    if (!timer_.isActive())
        timer_.start();
    checkQueue();
}

void MainWindowTaskQueue::checkQueue()
{
    if (tasks_.empty()) {
        timer_.stop();
        return;
    }
    if (busy_)
        return;
    // Raised before the call, so that work queued from inside task() waits while the flag stands
    // instead of starting nested.
    busy_ = true;
    std::function<void()> task = std::move(tasks_.front());
    tasks_.pop_front();
    task();
}
