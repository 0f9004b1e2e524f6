#pragma once

// Whole-file reads and atomic whole-file writes.
//
// A write goes to a temporary file in the same folder, is flushed to the disk, takes over
// the old file's permission bits and extended attributes, and is renamed over the old file;
// the folder is then flushed so the rename itself survives a crash. Until the rename the old
// file is untouched: any failure (full disk, short write, missing permission) removes the
// temporary file and leaves the old file as it was.
//
// A read uses plain read() calls, never a memory map: a browser may truncate or rewrite its
// file while we read it, and a mapped file that shrinks kills the process.

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

class FileIO {
public:
    // Replaces the file at path with data. A symbolic link is followed: the file it points
    // to is replaced and the link stays. A new file gets the usual permission bits
    // (0666 less the umask). Returns false with a message in *error on any failure; true
    // only when the new contents are in place.
    static bool writeAtomically(const QString &path, const QByteArray &data, QString *error = nullptr);

    // The same in steps, for a caller with other work to do while the new contents go to the
    // disk: prepare() writes them into the temporary file and flushes it (it may run on another
    // thread: it only reads the data and the file system), commit() then puts the file in the
    // old one's place. Contents made piece by piece go in with begin(), append() for each piece
    // in order and finish() in place of prepare(). Until commit() the old file is untouched; a
    // write destroyed without a successful commit() removes its temporary file.
    class AtomicWrite {
    public:
        AtomicWrite(const QString &path, const QByteArray &data);
        explicit AtomicWrite(const QString &path);  // contents given piece by piece
        ~AtomicWrite();
        AtomicWrite(const AtomicWrite &) = delete;
        AtomicWrite &operator=(const AtomicWrite &) = delete;
        bool prepare(QString *error = nullptr);
        bool begin(QString *error = nullptr);
        bool append(const char *bytes, size_t size, QString *error = nullptr);
        bool finish(QString *error = nullptr);
        bool commit(QString *error = nullptr);

    private:
        bool fail(QString *error, const QString &message);

        QString path_;
        QByteArray data_;
        QByteArray target_;  // the file replaced (a symbolic link followed)
        QByteArray folder_;
        QByteArray temp_;    // the temporary file while there is one
        int fd_ = -1;        // the temporary file while it is written
        bool hadOld_ = false;
        unsigned oldMode_ = 0;
        bool prepared_ = false;
    };

    // Appends pieces to a begun AtomicWrite on a thread of its own, in the order given, so that
    // the caller goes on making the next ones meanwhile. take() queues the bytes of a piece and
    // leaves in their place a buffer already written out, for reuse. After the last piece,
    // close() lets the thread finish the write (flush and attributes); wait() then says whether
    // all of it went to the disk. Once a piece cannot be written, the rest are refused.
    class PieceWriter {
    public:
        explicit PieceWriter(AtomicWrite &write);
        ~PieceWriter();  // closes and waits
        PieceWriter(const PieceWriter &) = delete;
        PieceWriter &operator=(const PieceWriter &) = delete;
        bool take(QByteArray &piece);
        void close();
        bool wait(QString *error = nullptr);
        // How many bytes were taken.
        qint64 taken() const { return taken_; }

    private:
        void run();

        AtomicWrite &write_;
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

    // Reads the whole file into *data (what is there when the read ends, if the file shrinks
    // meanwhile). Returns false with a message in *error and the errno value in *errorNumber
    // (ENOENT for a missing file) on failure.
    static bool readAll(const QString &path, QByteArray *data, QString *error = nullptr,
                        int *errorNumber = nullptr);

    // Whether the file at path holds exactly these bytes, read piece by piece (no copy of
    // the whole file is made). False when it cannot be read.
    static bool holds(const QString &path, const QByteArray &bytes);

    // For tests: makes the next atomic writes fail at the given step, as an I/O error would.
    enum class WriteStep { None, Create, Write, Sync, Rename };
    static void failWritesAtStepForTesting(WriteStep step);
};

}  // namespace platform
