/*
 * Runs a call on the main thread through the application object's event queue, or directly when
 * waiting there, since a blocking queued call would deadlock.
 */
#include "app/document/DeferredCalls.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

void performOnMainThread(std::function<void()> fn, bool waitUntilDone)
{
    if (!fn)
        return;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        fn();
        return;
    }
    const bool onMain = QThread::currentThread() == app->thread();
    if (waitUntilDone && onMain)
        fn();
    else
        QMetaObject::invokeMethod(app, std::move(fn),
                                  waitUntilDone ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
}
