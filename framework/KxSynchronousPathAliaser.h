#pragma once

// One resolution of an alias record on a worker thread while the caller waits, checking
// every 0.1 s and giving up after its time-out (the worker then finishes on its own and its
// result is dropped). The caller's wait runs a local event loop, so timers and queued calls
// of the calling thread keep working.

#include "framework/KxError.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>

class KxSynchronousPathAliaser {
public:
    // The resolution the worker runs: the path or null; *status as
    // KxPathAliaser::resolveAliasData gives it. abandon becomes true when the caller has
    // given up.
    using Resolver = std::function<QString(const QByteArray &data, int *status, const std::atomic<bool> &abandon)>;

    // The path, or null with *error (when given) of domain "KxPathAliaser": 7336 with the
    // localised "notFound" when the worker finished without a path, 7335 with the localised
    // "1001Official" on time-out. *error is untouched when a path is returned.
    static QString synchronousPathFromAliasData(const QByteArray &data, double timeout, KxError *error = nullptr);

    // Tests replace the resolution (an empty function restores the real one).
    static void setResolverForTesting(Resolver resolver);
};
