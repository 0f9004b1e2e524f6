#pragma once

// Whole-file reads and atomic whole-file writes.
//
// A write goes to a temporary file in the same folder, is flushed to the disk, takes over
// the old file's permission bits and extended attributes, and is renamed over the old file;
// the folder is then flushed so the rename itself survives a crash. Until the rename the old
// file is untouched: any failure (full disk, short write, missing permission) removes the
// temporary file and leaves the old file as it was. A temporary file left by a write that was
// cut short (the process killed) is removed by the next write of the same file; one that a
// write still going on holds locked is left to it.
//
// A read uses plain read() calls, never a memory map: a browser may truncate or rewrite its
// file while we read it, and a mapped file that shrinks kills the process.

#include <QByteArray>
#include <QString>

#include <vector>

namespace platform {

class FileIO {
public:
    // Replaces the file at path with data. A symbolic link is followed: the file it points
    // to is replaced (or made, when it is missing) and the link stays. A new file gets the
    // usual permission bits (0666 less the umask); a file replaced keeps its owner and group
    // where that is permitted. A file without write permission is locked and another user's
    // file that we could not give back to its owner is not ours to replace: both fail.
    // Returns false with a message in *error on any failure; true only when the new contents
    // are in place.
    static bool writeAtomically(const QString &path, const QByteArray &data, QString *error = nullptr);

    // The same in steps, for contents made piece by piece or a caller with other work to do
    // while they go to the disk: begin() makes the temporary file, append() writes each piece in
    // order, finish() flushes it and gives it the old file's mode and attributes (these three
    // may run on another thread: they only touch the file system), commit() then puts the file
    // in the old one's place. Until commit() the old file is untouched; a write destroyed
    // without a successful commit() removes its temporary file.
    class AtomicWrite {
    public:
        explicit AtomicWrite(const QString &path);
        ~AtomicWrite();
        AtomicWrite(const AtomicWrite &) = delete;
        AtomicWrite &operator=(const AtomicWrite &) = delete;
        bool begin(QString *error = nullptr);
        bool append(const char *bytes, size_t size, QString *error = nullptr);
        // Writes over bytes appended before, at offset from the start of the file.
        bool writeAt(qint64 offset, const char *bytes, size_t size, QString *error = nullptr);
        bool finish(QString *error = nullptr);
        bool commit(QString *error = nullptr);

    private:
        bool fail(QString *error, const QString &message);

        QString path_;
        QByteArray target_;  // the file replaced (a symbolic link followed)
        QByteArray folder_;
        QByteArray temp_;    // the temporary file while there is one
        int fd_ = -1;        // the temporary file while it is written
        int lockFd_ = -1;    // holds the temporary file's lock until it is committed
        bool hadOld_ = false;
        unsigned oldMode_ = 0;
        unsigned oldUid_ = 0;
        unsigned oldGid_ = 0;
        bool prepared_ = false;
    };

    // Reads the whole file into *data (what is there when the read ends, if the file shrinks
    // meanwhile). Returns false with a message in *error and the errno value in *errorNumber
    // (ENOENT for a missing file) on failure.
    static bool readAll(const QString &path, QByteArray *data, QString *error = nullptr,
                        int *errorNumber = nullptr);

    // For tests: makes the next atomic writes fail at the given step, as an I/O error would.
    enum class WriteStep { None, Create, Write, Sync, Rename };
    static void failWritesAtStepForTesting(WriteStep step);
};

}  // namespace platform
