#pragma once

#include "platform/FileIO.h"

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

// Hands the pieces of an output, in the order given, to a consumer on a thread of its own (a
// file being written, a comparison with a file), so that the caller goes on making the next
// pieces meanwhile. take() queues the bytes of a piece and leaves in their place a buffer the
// consumer is done with, for reuse. After the last piece, close() lets the thread run the
// closing step; wait() then says whether every piece and the closing step were taken. Once
// the consumer refuses a piece, the rest are refused too.
class PieceQueue {
public:
    using Consume = std::function<bool(const QByteArray &piece, QString *error)>;
    using Finish = std::function<bool(QString *error)>;

    PieceQueue(Consume consume, Finish finish);
    // Appends the pieces to a begun atomic write, and finishes it once closed.
    explicit PieceQueue(FileIO::AtomicWrite &write);
    ~PieceQueue();  // closes and waits
    PieceQueue(const PieceQueue &) = delete;
    PieceQueue &operator=(const PieceQueue &) = delete;

    bool take(QByteArray &piece);
    void close();
    bool wait(QString *error = nullptr);
    // How many bytes were taken.
    qint64 taken() const { return taken_; }

private:
    void run();

    Consume consume_;
    Finish finish_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<QByteArray> queue_;
    std::vector<QByteArray> spare_;
    bool closed_ = false;
    bool failed_ = false;
    QString error_;
    qint64 taken_ = 0;
    std::thread thread_;
};

}  // namespace platform
