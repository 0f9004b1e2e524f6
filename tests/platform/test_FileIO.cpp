#include <gtest/gtest.h>

#include "platform/ExtendedAttributes.h"
#include "platform/FileIO.h"
#include "support/FailingWrites.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>
#include <functional>
#include <memory>
#include <thread>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::ExtendedAttributes;
using platform::FileIO;

namespace {

mode_t modeOf(const QString &path)
{
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    return info.st_mode & 07777;
}

// Names in the folder, hidden ones included (the temporary files are hidden).
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A folder holding a file with old contents, and the folder's entries before any write.
struct OldFile {
    QTemporaryDir dir;
    const QString path = dir.filePath("Bookmarks.plist");
    QStringList before;
    OldFile()
    {
        EXPECT_TRUE(testsupport::writeFile(path, "old contents"));
        before = entries(dir.path());
    }
};

QByteArray bigData(int size)
{
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i)
        data[i] = char('a' + i % 26);
    return data;
}

}  // namespace

TEST(FileIO, ReplacesContentsKeepingModeAndExtendedAttributes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Bookmarks.plist");
    ASSERT_TRUE(testsupport::writeFile(path, "old"));
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0604), 0);
    ASSERT_EQ(ExtendedAttributes::setComment(path, "Quendle=7"), ExtendedAttributes::Status::Ok);
    ASSERT_EQ(ExtendedAttributes::set(path, "user.other", QByteArray("\x01\x02", 2)), ExtendedAttributes::Status::Ok);
    struct stat before {};
    ::stat(QFile::encodeName(path).constData(), &before);

    QString error;
    const QByteArray data = bigData(300000);
    ASSERT_TRUE(FileIO::writeAtomically(path, data, &error)) << error.toStdString();

    EXPECT_EQ(testsupport::readFile(path), data);
    EXPECT_EQ(modeOf(path), mode_t(0604));
    QString comment;
    EXPECT_EQ(ExtendedAttributes::comment(path, &comment), ExtendedAttributes::Status::Ok);
    EXPECT_EQ(comment, "Quendle=7");
    QByteArray other;
    EXPECT_EQ(ExtendedAttributes::get(path, "user.other", &other), ExtendedAttributes::Status::Ok);
    EXPECT_EQ(other, QByteArray("\x01\x02", 2));
    struct stat after {};
    ::stat(QFile::encodeName(path).constData(), &after);
    EXPECT_NE(before.st_ino, after.st_ino) << "replaced by rename, not rewritten in place";
    EXPECT_EQ(entries(dir.path()), QStringList{"Bookmarks.plist"});
}

TEST(FileIO, NewFileTakesTheUmaskAndEmptyDataIsWritten)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("new.plist");
    const mode_t oldMask = ::umask(027);
    const bool ok = FileIO::writeAtomically(path, QByteArray());
    ::umask(oldMask);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(QFileInfo(path).size(), 0);
    EXPECT_EQ(modeOf(path), mode_t(0640));
}

TEST(FileIO, SymbolicLinkStaysAndItsTargetIsReplaced)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("real");
    const QString target = dir.filePath("real/places.html");
    const QString link = dir.filePath("link.html");
    ASSERT_TRUE(testsupport::writeFile(target, "old"));
    ASSERT_TRUE(QFile::link(target, link));
    ASSERT_TRUE(FileIO::writeAtomically(link, "new"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(testsupport::readFile(target), "new");
    EXPECT_EQ(entries(dir.filePath("real")), QStringList{"places.html"});
}

// A link whose target is missing stays a link: the file it names is made.
TEST(FileIO, DanglingSymbolicLinkGetsItsTargetMade)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("real");
    const QString link = dir.filePath("link.html");
    const QString chained = dir.filePath("chained.html");
    ASSERT_TRUE(QFile::link(QStringLiteral("real/missing.html"), link));  // relative to its folder
    ASSERT_TRUE(QFile::link(link, chained));
    QString error;
    ASSERT_TRUE(FileIO::writeAtomically(chained, "new", &error)) << error.toStdString();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo(chained).isSymLink());
    EXPECT_EQ(testsupport::readFile(dir.filePath("real/missing.html")), "new");
    EXPECT_EQ(entries(dir.filePath("real")), QStringList{"missing.html"});

    const QString loop = dir.filePath("loop");
    ASSERT_TRUE(QFile::link(loop, loop));
    EXPECT_FALSE(FileIO::writeAtomically(loop, "x"));
    EXPECT_TRUE(QFileInfo(loop).isSymLink());
}

// A file without write permission is locked and stays as it was; a file replaced keeps its
// owner and group (which only a privileged user can show, by giving the file to others).
TEST(FileIO, LockedFilesStayAndOwnersAreKept)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Bookmarks.plist");
    ASSERT_TRUE(testsupport::writeFile(path, "old"));
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
    QString error;
    EXPECT_FALSE(FileIO::writeAtomically(path, "new", &error));
    EXPECT_TRUE(error.contains(QLatin1String("locked"))) << error.toStdString();
    EXPECT_EQ(testsupport::readFile(path), "old");
    EXPECT_EQ(entries(dir.path()), QStringList{"Bookmarks.plist"});

    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0664), 0);
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another owner needs privileges";
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 4321, 8765), 0);
    ASSERT_TRUE(FileIO::writeAtomically(path, "new", &error)) << error.toStdString();
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &after), 0);
    EXPECT_EQ(after.st_uid, uid_t(4321));
    EXPECT_EQ(after.st_gid, gid_t(8765));
    EXPECT_EQ(after.st_mode & 07777, mode_t(0664));
    EXPECT_EQ(testsupport::readFile(path), "new");
}

TEST(FileIO, FailureLeavesTheOldFileAndNoTemporaryFile)
{
    struct Case {
        const char *name;
        FileIO::WriteStep step;  // None: the failure comes from the path itself
        const char *relativePath;
    };
    const Case cases[] = {
        {"create", FileIO::WriteStep::Create, "file"},
        {"write", FileIO::WriteStep::Write, "file"},
        {"sync", FileIO::WriteStep::Sync, "file"},
        {"rename", FileIO::WriteStep::Rename, "file"},
        {"parent is a file", FileIO::WriteStep::None, "file/child"},
        {"target is a folder", FileIO::WriteStep::None, "folder"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString file = dir.filePath("file");
        ASSERT_TRUE(testsupport::writeFile(file, "old contents"));
        QDir(dir.path()).mkdir("folder");
        const QStringList before = entries(dir.path());

        QString error;
        bool ok = true;
        {
            const testsupport::FailingWrites failing(c.step);
            ok = FileIO::writeAtomically(dir.filePath(c.relativePath), bigData(5000), &error);
        }

        EXPECT_FALSE(ok);
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(testsupport::readFile(file), "old contents");
        EXPECT_EQ(entries(dir.path()), before);
    }
}

// The steps of a save that does other work while its file is written: the old file stays as
// it was until the commit, with the writing done on another thread too, and a write given up
// before its commit leaves no temporary file behind.
TEST(FileIO, AtomicWriteInSteps)
{
    const OldFile old;
    const QString &path = old.path;
    const QByteArray data = bigData(200000);
    const auto writeAll = [&data](FileIO::AtomicWrite &write, QString *error = nullptr) {
        return write.begin(error) && write.append(data.constData(), size_t(data.size()), error)
            && write.finish(error);
    };

    {
        FileIO::AtomicWrite write(path);
        bool prepared = false;
        std::thread([&] { prepared = writeAll(write); }).join();
        ASSERT_TRUE(prepared);
        EXPECT_EQ(testsupport::readFile(path), "old contents");
        EXPECT_EQ(entries(old.dir.path()).size(), old.before.size() + 1);  // the temporary file
    }
    EXPECT_EQ(testsupport::readFile(path), "old contents");
    EXPECT_EQ(entries(old.dir.path()), old.before);

    {
        FileIO::AtomicWrite write(path);
        QString error;
        EXPECT_FALSE(write.commit(&error));  // nothing written
        EXPECT_FALSE(error.isEmpty());
        ASSERT_TRUE(writeAll(write, &error)) << error.toStdString();
        ASSERT_TRUE(write.commit(&error)) << error.toStdString();
        EXPECT_FALSE(write.commit(&error));  // once only
    }
    EXPECT_EQ(testsupport::readFile(path), data);
    EXPECT_EQ(entries(old.dir.path()), old.before);

    // Bytes written over what was appended (a binary property list's late references), the
    // appending going on after them.
    {
        FileIO::AtomicWrite write(path);
        ASSERT_TRUE(write.begin() && write.append("abcdef", 6));
        EXPECT_TRUE(write.writeAt(2, "XY", 2));
        EXPECT_TRUE(write.append("gh", 2));
        ASSERT_TRUE(write.finish() && write.commit());
    }
    EXPECT_EQ(testsupport::readFile(path), "abXYefgh");
    {
        FileIO::AtomicWrite write(path);  // a place before the start fails the write
        ASSERT_TRUE(write.begin() && write.append("abc", 3));
        EXPECT_FALSE(write.writeAt(-1, "Z", 1));
        EXPECT_FALSE(write.finish());
    }
    EXPECT_EQ(testsupport::readFile(path), "abXYefgh");
}

// A save killed before it could finish leaves its temporary file; the next write of the same
// file removes it, and nothing else: not a write of that file still going on, not the
// temporary files of other files, not other hidden files.
TEST(FileIO, NextWriteRemovesTheLeftoversOfAKilledWrite)
{
    const OldFile old;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        FileIO::AtomicWrite write(old.path);
        if (write.begin() && write.append("new", 3))
            ::raise(SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    QStringList leftovers = entries(old.dir.path());
    for (const QString &name : old.before)
        leftovers.removeOne(name);
    ASSERT_EQ(leftovers.size(), 1);
    const QString leftover = leftovers.front();
    ASSERT_TRUE(leftover.startsWith(".Bookmarks.plist.")) << leftover.toStdString();

    // Files that are not this file's leftovers.
    const QString otherLeftover = QString(leftover).replace("Bookmarks", "Other");
    for (const QString &name : {otherLeftover, QStringLiteral(".Bookmarks.plist.backup")})
        ASSERT_TRUE(testsupport::writeFile(old.dir.filePath(name), "keep"));
    FileIO::AtomicWrite going(old.path);
    ASSERT_TRUE(going.begin());
    ASSERT_TRUE(going.append("first", 5));
    QStringList expected = entries(old.dir.path());
    expected.removeOne(leftover);

    ASSERT_TRUE(FileIO::writeAtomically(old.path, "second"));
    EXPECT_EQ(testsupport::readFile(old.path), "second");
    EXPECT_EQ(entries(old.dir.path()), expected);

    // The write that was going on finishes as it would have.
    ASSERT_TRUE(going.finish());
    ASSERT_TRUE(going.commit());
    EXPECT_EQ(testsupport::readFile(old.path), "first");
    QStringList after = entries(old.dir.path());
    after.sort();
    EXPECT_EQ(after, (QStringList{".Bookmarks.plist.backup", otherLeftover, "Bookmarks.plist"}));
}

TEST(FileIO, FullDiskLeavesTheOldFile)
{
    // A file-size limit makes write() stop short and then fail, as a full disk does.
    QTemporaryDir dir;
    const QString path = dir.filePath("Bookmarks.html");
    ASSERT_TRUE(testsupport::writeFile(path, "old contents"));

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        QString error;
        const bool ok = FileIO::writeAtomically(path, bigData(100000), &error);
        ::_exit(ok ? 1 : error.isEmpty() ? 2 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: success reported, 2: no error text";
    EXPECT_EQ(testsupport::readFile(path), "old contents");
    EXPECT_EQ(entries(dir.path()), QStringList{"Bookmarks.html"});
}

TEST(FileIO, ReadAllReadsToTheEndWithoutRelyingOnTheSize)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("big");
    // Large enough for the pages to be made ready ahead of the copy.
    const QByteArray data = bigData((9 << 20) + 123);
    ASSERT_TRUE(testsupport::writeFile(path, data));
    QByteArray read;
    ASSERT_TRUE(FileIO::readAll(path, &read));
    EXPECT_EQ(read, data);

    ASSERT_TRUE(testsupport::writeFile(dir.filePath("empty"), QByteArray()));
    read = "stale";
    ASSERT_TRUE(FileIO::readAll(dir.filePath("empty"), &read));
    EXPECT_TRUE(read.isEmpty());

    // A pipe has no size and cannot be mapped: everything written comes back.
    const QString fifo = dir.filePath("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    std::thread writer([&] {
        QFile out(fifo);
        if (!out.open(QIODevice::WriteOnly))
            return;
        for (int i = 0; i < 16; ++i)
            out.write(data.mid(i * 20000, 20000));
    });
    ASSERT_TRUE(FileIO::readAll(fifo, &read));
    writer.join();
    EXPECT_EQ(read, data.left(16 * 20000));
}

TEST(FileIO, ReadAllReportsMissingFilesAndFolders)
{
    QTemporaryDir dir;
    QByteArray read;
    QString error;
    int err = 0;
    EXPECT_FALSE(FileIO::readAll(dir.filePath("missing"), &read, &error, &err));
    EXPECT_EQ(err, ENOENT);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(FileIO::readAll(dir.path(), &read, &error, &err));
    EXPECT_EQ(err, EISDIR);
}


// A write that expects the file it read replaces only that file: one another program put in
// its place (or made, or removed) since is left as it is, and the write fails as changed.
TEST(FileIO, AnExpectedWriteReplacesOnlyTheFileItRead)
{
    struct Case {
        const char *what;
        std::function<void(const QString &)> meanwhile;
        bool expectFile;
        bool replaced;
    };
    const Case cases[] = {
        {"unchanged", [](const QString &) {}, true, true},
        {"replaced",
         [](const QString &p) {
             testsupport::writeFile(p + ".x", "theirs");
             ::rename(QFile::encodeName(p + ".x").constData(), QFile::encodeName(p).constData());
         },
         true, false},
        {"written in place", [](const QString &p) { QFile f(p); f.open(QIODevice::Append); f.write("+"); }, true, false},
        {"removed", [](const QString &p) { QFile::remove(p); }, true, false},
        {"made where there was none", [](const QString &p) { testsupport::writeFile(p, "theirs"); }, false, false},
        {"still none", [](const QString &) {}, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = dir.filePath("Bookmarks.html");
        if (c.expectFile) {
            ASSERT_TRUE(testsupport::writeFile(path, "old"));
        }
        QByteArray read;
        FileIO::Identity identity;
        FileIO::readAll(path, &read, nullptr, nullptr, &identity);
        EXPECT_EQ(identity, FileIO::identityOf(path));
        auto write = std::make_unique<FileIO::AtomicWrite>(path);
        write->expectOld(identity);
        ASSERT_TRUE(write->begin() && write->append("ours", 4) && write->finish());
        c.meanwhile(path);
        const QByteArray before = testsupport::readFile(path);
        const bool existed = QFileInfo::exists(path);
        EXPECT_EQ(write->commit(), c.replaced);
        EXPECT_EQ(write->changedSinceRead(), !c.replaced);
        const FileIO::Identity written = write->written();
        write.reset();
        if (c.replaced) {
            EXPECT_EQ(testsupport::readFile(path), "ours");
            EXPECT_EQ(FileIO::identityOf(path), written);
        } else {
            EXPECT_EQ(QFileInfo::exists(path), existed);
            EXPECT_EQ(testsupport::readFile(path), before);
        }
        EXPECT_EQ(entries(dir.path()).filter(QStringLiteral("quendle-save")), QStringList());
    }
}

// A private file is the user's alone, in a folder of the user's alone, and never written
// through a symbolic link.
TEST(FileIO, PrivateFilesAreTheUsersAlone)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("state/quendle/kept.data");
    ASSERT_TRUE(FileIO::writePrivately(path, "private"));
    EXPECT_EQ(modeOf(path), mode_t(0600));
    EXPECT_EQ(modeOf(dir.filePath("state/quendle")), mode_t(0700));
    const QString elsewhere = dir.filePath("elsewhere");
    ASSERT_TRUE(testsupport::writeFile(elsewhere, "theirs"));
    const QString link = dir.filePath("state/quendle/link.data");
    ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), QFile::encodeName(link).constData()), 0);
    EXPECT_FALSE(FileIO::writePrivately(link, "private"));
    EXPECT_EQ(testsupport::readFile(elsewhere), "theirs");
}
