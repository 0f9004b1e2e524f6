/*
 * Runs a producer and a consumer side by side over a queue guarded by one mutex. take() trades a
 * filled buffer for a spare or empty one; run(), on the worker thread, gives each piece to the
 * consume callback and returns its buffer to the spares. Closing lets run() drain the queue and
 * call the finish callback, while a refused piece ends the thread without it.
 */
#include "platform/PieceQueue.h"

#include <utility>

namespace platform {

// thread_ is declared last in the class, so run() starts only once the callbacks, mutex, queue and
// flags are built.
PieceQueue::PieceQueue(Consume consume, Finish finish)
    : consume_(std::move(consume)), finish_(std::move(finish)), thread_(&PieceQueue::run, this)
{
}

PieceQueue::PieceQueue(FileIO::AtomicWrite &write)
    : PieceQueue([&write](const QByteArray &piece,
                          QString *error) { return write.append(piece.constData(), size_t(piece.size()), error); },
                 [&write](QString *error) { return write.finish(error); })
{
}

PieceQueue::~PieceQueue()
{
    close();
    if (thread_.joinable())
        thread_.join();
}

bool PieceQueue::take(QByteArray &piece)
{
    std::unique_lock<std::mutex> lock(lock_);
    if (failed_ || closed_)
        return false;
    // Counted before the move takes the bytes away.
    taken_ += piece.size();
    queue_.push_back(std::move(piece));
    piece = QByteArray();
    if (!spare_.empty()) {
        piece = std::move(spare_.back());
        spare_.pop_back();
    }
    lock.unlock();
    changed_.notify_one();
    return true;
}

void PieceQueue::close()
{
    {
        const std::lock_guard<std::mutex> lock(lock_);
        closed_ = true;
    }
    changed_.notify_one();
}

bool PieceQueue::wait(QString *error)
{
    close();
    if (thread_.joinable())
        thread_.join();
    // Needs no lock: the join puts everything run() wrote before this read.
    if (failed_ && error)
        *error = error_;
    return !failed_;
}

void PieceQueue::run()
{
    for (;;) {
        QByteArray piece;
        {
            std::unique_lock<std::mutex> lock(lock_);
            changed_.wait(lock, [this] { return !queue_.empty() || closed_; });
            if (queue_.empty())
                break;  // closed, and every piece taken
            piece = std::move(queue_.front());
            queue_.pop_front();
        }
        QString error;
        // Called without the lock, so take() can queue more meanwhile.
        const bool consumed = consume_(piece, &error);
        const std::lock_guard<std::mutex> lock(lock_);
        if (!consumed) {
            failed_ = true;
            error_ = error;
            queue_.clear();
            return;
        }
        piece.resize(0);  // kept for a later piece
        spare_.push_back(std::move(piece));
    }
    QString error;
    if (!finish_(&error)) {
        const std::lock_guard<std::mutex> lock(lock_);
        failed_ = true;
        error_ = error;
    }
}

}  // namespace platform
