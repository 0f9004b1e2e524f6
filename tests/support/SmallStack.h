#pragma once

// Runs work on a thread of its own whose stack holds only stackBytes, and waits for it: a walk
// that recurses once per level of a tree thousands of levels deep overflows such a stack (and
// ends the test program), where one with a list of its own in place of the call stack does not.

#include <QThread>

#include <functional>

namespace testsupport {

inline void onSmallStack(const std::function<void()> &work, unsigned stackBytes = 256 * 1024)
{
    QThread *thread = QThread::create(work);
    thread->setStackSize(stackBytes);
    thread->start();
    thread->wait();
    delete thread;
}

}  // namespace testsupport
