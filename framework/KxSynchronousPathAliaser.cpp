/*
 * Runs a look-up that may block on a detached worker thread and polls for its result, so the
 * caller can give up on one that hangs. Both sides share one State through a shared_ptr: the
 * worker fills in path and then raises done, and the caller raises abandon when it stops waiting.
 */
#include "framework/KxSynchronousPathAliaser.h"
#include "framework/KxSystemUtilities.h"

#include "framework/KxLocalizedString.h"
#include "framework/KxLog.h"
#include "framework/KxPathAliaser.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <memory>
#include <mutex>
#include <thread>

namespace {

constexpr int kPollMilliseconds = 100;

struct State {
    QByteArray data;
    QString path;                     // written by the worker before done
    std::atomic<bool> done{false};
    std::atomic<bool> abandon{false};  // the caller has stopped waiting
};

std::mutex gResolverMutex;
KxSynchronousPathAliaser::Resolver gResolver;

// Returns a copy, so the lock is free again before the resolution runs, and a replacement set
// meanwhile affects later calls only.
KxSynchronousPathAliaser::Resolver currentResolver()
{
    std::lock_guard<std::mutex> lock(gResolverMutex);
    if (gResolver)
        return gResolver;
    return [](const QByteArray &data, int *status, const std::atomic<bool> &abandon) {
        return KxPathAliaser::resolveAliasData(data, status, &abandon);
    };
}

}  // namespace

void KxSynchronousPathAliaser::setResolverForTesting(Resolver resolver)
{
    std::lock_guard<std::mutex> lock(gResolverMutex);
    gResolver = std::move(resolver);
}

QString KxSynchronousPathAliaser::synchronousPathFromAliasData(const QByteArray &data, double timeout, KxError *error)
{
    auto state = std::make_shared<State>();
    state->data = data;
    // The worker keeps the state alive until it finishes, also after a time-out.
    std::thread([state, resolver = currentResolver()] {
        int status = 0;
        QString path = resolver(state->data, &status, state->abandon);
        state->path = path;
        // Release pairs with the acquire in the polling loop: a caller that sees done also sees
        // the finished path.
        state->done.store(true, std::memory_order_release);
    }).detach();

    QElapsedTimer clock;
    clock.start();
    bool finished = false;
    for (;;) {
        KxPollWait(kPollMilliseconds);
        if (state->done.load(std::memory_order_acquire)) {
            finished = true;
            break;
        }
        // Tested after done, so a result that arrives during the last wait still counts. A
        // time-out of 0.25 s is noticed at the third check, after about 0.3 s.
        if (double(clock.elapsed()) / 1000.0 > timeout)
            break;
    }
    QString path;
    // After a time-out the worker may still be writing path, so it is read only once done was
    // seen.
    if (finished)
        path = state->path;
    else
        state->abandon.store(true);

    if (path.isNull() && error) {
        if (finished)
            *error = KxError(QStringLiteral("KxPathAliaser"), KxPathAliaser::kNotFoundCode, KxLocalizedString("notFound"));
        else
            *error = KxError(QStringLiteral("KxPathAliaser"), KxPathAliaser::kTimeoutCode, KxLocalizedString("1001Official"));
    }
    if (path.isNull())
        KxLog(4, "KxSynchronousPathAliaser: %@", finished ? "not found" : "timed out");
    return path;
}
