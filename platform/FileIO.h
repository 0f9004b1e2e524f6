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

#include <optional>
#include <vector>

namespace platform {

class FileIO {
public:
    // What tells one version of a file from another: the file itself (device and inode),
    // its size and its modification time to the nanosecond. A file that is not there has
    // exists false and nothing else.
    struct Identity {
        bool exists = false;
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = 0;
        qint64 mtimeNs = 0;
        bool operator==(const Identity &) const = default;
    };
    // The identity of the file at path now (its symbolic links followed).
    static Identity identityOf(const QString &path);

    // Replaces the file at path with data. A symbolic link is followed: the file it points
    // to is replaced (or made, when it is missing) and the link stays. A new file gets the
    // usual permission bits (0666 less the umask); a file replaced keeps its owner and group
    // where that is permitted. A file without write permission is locked and another user's
    // file that we could not give back to its owner is not ours to replace: both fail.
    // Returns false with a message in *error on any failure; true only when the new contents
    // are in place.
    static bool writeAtomically(const QString &path, const QByteArray &data, QString *error = nullptr);
    // The same for a file only the user may read (mode 0600, whatever the old file's mode), in
    // a folder made for the user alone when missing; a symbolic link in its place is refused,
    // never followed.
    static bool writePrivately(const QString &path, const QByteArray &data, QString *error = nullptr);
    // Makes the folder, and those missing above it, for the user alone (mode 0700); true when
    // it is there.
    static bool makePrivateFolder(const QString &folder);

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

        // Makes commit() replace only the file of this identity (none there when it does not
        // exist): the old file is swapped out in one step and looked at, and when another
        // program has put another file there since, that file is put back and the commit
        // fails with changedSinceRead() true.
        void expectOld(const Identity &identity) { expected_ = identity; }
        bool changedSinceRead() const { return changed_; }
        // The new file's identity, once finish() has flushed it.
        const Identity &written() const { return written_; }
        QString path() const { return path_; }
        // Before begin(): the file is the user's alone (see writePrivately).
        void setPrivate() { private_ = true; }

    private:
        friend class FileIO;
        bool replaceExpected(QString *error);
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
        bool private_ = false;
        std::optional<Identity> expected_;
        bool changed_ = false;
        Identity written_;
    };

    // Commits writes of files in one folder as one: a record of the renames to come is
    // written beside them first and removed after, so that a write cut short between the
    // renames (the process killed) is completed by completeGroupCommit(), which a reader of
    // those files calls first; a reader then sees all the old files or all the new ones. A
    // commit that fails puts back the files already replaced.
    static bool commitGroup(const std::vector<AtomicWrite *> &writes, QString *error = nullptr);
    static void completeGroupCommit(const QString &folder);

    // Reads the whole file into *data (what is there when the read ends, if the file shrinks
    // meanwhile). Returns false with a message in *error and the errno value in *errorNumber
    // (ENOENT for a missing file) on failure.
    // With identity, the identity of the file read, taken from the descriptor read before the
    // read begins (a file replaced meanwhile is not the one read; one changed in place has
    // another modification time).
    static bool readAll(const QString &path, QByteArray *data, QString *error = nullptr,
                        int *errorNumber = nullptr, Identity *identity = nullptr);

    // For tests: makes the next atomic writes fail at the given step, as an I/O error would.
    enum class WriteStep { None, Create, Write, Sync, Rename };
    static void failWritesAtStepForTesting(WriteStep step);
};

}  // namespace platform
