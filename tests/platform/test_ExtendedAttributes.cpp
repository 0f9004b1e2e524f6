/*
 * Checks that the extended attribute wrapper turns outcomes into Status values: success, an absent
 * attribute, an absent file and a file system without support. The raw calls and the comment calls
 * are run against the same files, so that what one side writes is read back through the other. The
 * cases need a temporary folder whose file system accepts user attributes.
 */
#include <gtest/gtest.h>

#include "platform/ExtendedAttributes.h"

#include <QFile>
#include <QTemporaryDir>

using platform::ExtendedAttributes;
using Status = ExtendedAttributes::Status;

namespace {

QString makeFile(const QTemporaryDir &dir, const char *name)
{
    // The QFile destructor closes the file on return, so callers get a path to a finished file.
    // The check is an EXPECT because gtest's ASSERT macros only work in functions returning void.
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("contents");
    return path;
}

}  // namespace

TEST(ExtendedAttributes, SetGetListRemove)
{
    QTemporaryDir dir;
    const QString path = makeFile(dir, "file");
    // The explicit length keeps all four bytes; without it the array would end at the zero and
    // hold just "a".
    const QByteArray binary("a\0b\xff", 4);

    ASSERT_EQ(ExtendedAttributes::set(path, "user.one", binary), Status::Ok);
    ASSERT_EQ(ExtendedAttributes::set(path, "user.two", QByteArray()), Status::Ok);

    QByteArray value = "stale";
    EXPECT_EQ(ExtendedAttributes::get(path, "user.one", &value), Status::Ok);
    EXPECT_EQ(value, binary);
    // The value still holds the four bytes from the first read, so an empty result shows that
    // get() replaced them.
    EXPECT_EQ(ExtendedAttributes::get(path, "user.two", &value), Status::Ok);
    EXPECT_TRUE(value.isEmpty());

    QStringList names;
    EXPECT_EQ(ExtendedAttributes::list(path, &names), Status::Ok);
    // Sorted first, so the test doesn't depend on the order in which names are listed.
    names.sort();
    EXPECT_EQ(names, QStringList({"user.one", "user.two"}));

    EXPECT_EQ(ExtendedAttributes::remove(path, "user.one"), Status::Ok);
    QString error;
    EXPECT_EQ(ExtendedAttributes::get(path, "user.one", &value, &error), Status::Missing);
    EXPECT_TRUE(value.isEmpty());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(ExtendedAttributes::remove(path, "user.one"), Status::Missing);
}

TEST(ExtendedAttributes, MissingFileAndUnsupportedFileSystemAreAnswers)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath("nothing");
    QByteArray value;
    QStringList names;
    EXPECT_EQ(ExtendedAttributes::get(missing, "user.x", &value), Status::NoSuchFile);
    EXPECT_EQ(ExtendedAttributes::set(missing, "user.x", "1"), Status::NoSuchFile);
    EXPECT_EQ(ExtendedAttributes::list(missing, &names), Status::NoSuchFile);
    QString text;
    EXPECT_EQ(ExtendedAttributes::comment(missing, &text), Status::NoSuchFile);

    // procfs keeps no user attributes.
    const QString proc = QStringLiteral("/proc/self/status");
    // This path exists, so the answer has to be told apart from NoSuchFile.
    EXPECT_EQ(ExtendedAttributes::get(proc, "user.x", &value), Status::Unsupported);
    EXPECT_EQ(ExtendedAttributes::set(proc, "user.x", "1"), Status::Unsupported);
    EXPECT_EQ(ExtendedAttributes::setComment(proc, "Quendle=1"), Status::Unsupported);
}

TEST(ExtendedAttributes, CommentIsUtf8TextInTheXdgAttribute)
{
    QTemporaryDir dir;
    const QString path = makeFile(dir, "bookmarks.html");
    QString text = "stale";
    // A missing comment also clears the caller's text, so "stale" can't pass for a comment.
    EXPECT_EQ(ExtendedAttributes::comment(path, &text), Status::Missing);
    EXPECT_TRUE(text.isEmpty());

    const QString comment = QString::fromUtf8("Notes — café ✓\nQuendle=12");
    ASSERT_EQ(ExtendedAttributes::setComment(path, comment), Status::Ok);
    QByteArray raw;
    ASSERT_EQ(ExtendedAttributes::get(path, "user.xdg.comment", &raw), Status::Ok);
    // Equal bytes mean that setComment() stores no terminating zero of its own.
    EXPECT_EQ(raw, comment.toUtf8());
    EXPECT_EQ(ExtendedAttributes::comment(path, &text), Status::Ok);
    EXPECT_EQ(text, comment);

    // A value written with its terminating zero reads as the same text.
    ASSERT_EQ(ExtendedAttributes::set(path, ExtendedAttributes::kCommentAttribute, QByteArray("Quendle=3\0", 10)),
              Status::Ok);
    // Ten bytes were stored, the nine of "Quendle=3" and a zero; a QString that kept the zero
    // would be one character longer and compare unequal.
    EXPECT_EQ(ExtendedAttributes::comment(path, &text), Status::Ok);
    EXPECT_EQ(text, "Quendle=3");

    // An empty comment removes the attribute, also when there is none.
    EXPECT_EQ(ExtendedAttributes::setComment(path, QString()), Status::Ok);
    EXPECT_EQ(ExtendedAttributes::get(path, "user.xdg.comment", &raw), Status::Missing);
    // Unlike remove(), which answers Missing the second time, clearing an absent comment counts as
    // success.
    EXPECT_EQ(ExtendedAttributes::setComment(path, QString()), Status::Ok);
}
