// The property-list writers checked against a reader and writer that are not ours: Python's
// plistlib reads what ours write (XML and binary, which must hold the same value) and writes it
// again, and our readers must find in plistlib's files exactly what was written at first.
#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "platform/PropertyList.h"

#include <QProcess>
#include <QStandardPaths>

#include <cstdint>

using namespace platform;

namespace {

class PlistIndependentReader : public ::testing::Test {
protected:
    // Writes the value in both formats, has plistlib read and rewrite them, and reads
    // plistlib's files back.
    void roundTripThroughPlistlib(const Value &value, const QString &name)
    {
        SCOPED_TRACE(name.toStdString());
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        ASSERT_FALSE(python.isEmpty()) << "python3 is needed (scripts/deps)";
        const QString xml = dir.filePath(name + QStringLiteral(".xml"));
        const QString binary = dir.filePath(name + QStringLiteral(".bin"));
        PlistError error;
        ASSERT_TRUE(testsupport::writeFile(xml, PropertyList::writeXml(value, {}, &error)));
        ASSERT_TRUE(error.ok()) << error.message.toStdString();
        ASSERT_TRUE(testsupport::writeFile(binary, PropertyList::writeBinary(value, &error)));
        ASSERT_TRUE(error.ok()) << error.message.toStdString();

        QProcess p;
        p.start(python, {testsupport::sourceDir() + QStringLiteral("/tests/support/plistlib_rewrite.py"), xml, binary});
        ASSERT_TRUE(p.waitForFinished(120000));
        ASSERT_EQ(p.exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();

        for (const char *suffix : {".plistlib.xml", ".plistlib.bin"}) {
            SCOPED_TRACE(suffix);
            const QByteArray written = testsupport::readFile(xml + QLatin1String(suffix));
            ASSERT_FALSE(written.isEmpty());
            const Value back = PropertyList::read(written, nullptr, &error);
            ASSERT_TRUE(error.ok()) << error.message.toStdString();
            EXPECT_TRUE(back == value);
        }
    }

    QTemporaryDir dir;
};

// A bookmarks file as a browser keeps it: folders of a thousand bookmarks each.
Value bookmarksFile(int folderCount)
{
    Array folders;
    for (int f = 0; f < folderCount; ++f) {
        Array children;
        for (int b = 0; b < 1000; ++b) {
            const int n = f * 1000 + b;
            Dict uri;
            uri.insert(QStringLiteral("title"), Value(QStringLiteral("Bookmark %1 \u2014 page").arg(n)));
            Dict bookmark;
            bookmark.insert(QStringLiteral("URIDictionary"), Value(std::move(uri)));
            bookmark.insert(QStringLiteral("URLString"), Value(QStringLiteral("http://site%1.example/page?id=%2&x=1").arg(n % 977).arg(n)));
            bookmark.insert(QStringLiteral("WebBookmarkType"), Value("WebBookmarkTypeLeaf"));
            bookmark.insert(QStringLiteral("WebBookmarkUUID"), Value(QStringLiteral("00000000-0000-0000-0000-%1").arg(n, 12, 10, QLatin1Char('0'))));
            children.push_back(Value(std::move(bookmark)));
        }
        Dict folder;
        folder.insert(QStringLiteral("Children"), Value(std::move(children)));
        folder.insert(QStringLiteral("Title"), Value(QStringLiteral("Folder %1").arg(f)));
        folder.insert(QStringLiteral("WebBookmarkType"), Value("WebBookmarkTypeList"));
        folders.push_back(Value(std::move(folder)));
    }
    Dict root;
    root.insert(QStringLiteral("Children"), Value(std::move(folders)));
    root.insert(QStringLiteral("WebBookmarkFileVersion"), Value(1));
    return Value(std::move(root));
}

}  // namespace

TEST_F(PlistIndependentReader, EveryValueType)
{
    QByteArray allBytes;
    for (int i = 0; i < 256; ++i)
        allBytes.append(char(i));
    Array numbers;
    for (const int64_t n : {int64_t(0), int64_t(1), int64_t(-1), int64_t(127), int64_t(128), int64_t(255), int64_t(256),
                            int64_t(65535), int64_t(65536), int64_t(-65536), int64_t(4294967296), INT64_MAX, INT64_MIN})
        numbers.push_back(Value(n));
    Array reals;
    for (const double d : {0.0, -0.5, 0.1, 1.0 / 3.0, 1e300, -2.5e-300, 123456789.125})
        reals.push_back(Value(d));
    Dict nested;
    nested.insert(QStringLiteral("empty array"), Value(Array{}));
    nested.insert(QStringLiteral("empty dict"), Value(Dict{}));
    nested.insert(QStringLiteral("deeper"), Value(Array{Value(Array{Value(Array{Value("bottom")})})}));
    Dict root;
    root.insert(QStringLiteral("true"), Value(true));
    root.insert(QStringLiteral("false"), Value(false));
    root.insert(QStringLiteral("integers"), Value(numbers));
    root.insert(QStringLiteral("reals"), Value(reals));
    root.insert(QStringLiteral("ascii"), Value("plain text"));
    root.insert(QStringLiteral("markup"), Value("<a href=\"x\">&amp; 'q'</a> ]]>"));
    root.insert(QStringLiteral("unicode"), Value(u"caf\u00e9 \u65e5\u672c \U0001F600 \u00a0end"));
    root.insert(QStringLiteral("lines"), Value("one\ntwo\tthree"));
    root.insert(QStringLiteral("empty string"), Value(""));
    root.insert(QString::fromUtf16(u"k\u00e9y \U0001F511"), Value("a key outside ASCII"));
    root.insert(QStringLiteral("dates"), Value(Array{Value::date(0), Value::date(-978307200), Value::date(7.0e8),
                                                     Value::date(-1.0e9)}));
    root.insert(QStringLiteral("data"), Value(allBytes));
    root.insert(QStringLiteral("empty data"), Value(QByteArray()));
    root.insert(QStringLiteral("nested"), Value(nested));
    roundTripThroughPlistlib(Value(root), QStringLiteral("types"));

    // A bare value at the top, not a dictionary.
    roundTripThroughPlistlib(Value(Array{Value("only"), Value(1)}), QStringLiteral("array"));
}

// Bookmarks files past the sizes where the binary format widens its references and offsets:
// two bytes (a thousand bookmarks), then four (fifteen thousand bookmarks, some 75,000
// objects). The widths our writer chose are read from the file's trailer, so the cases keep
// covering them.
TEST_F(PlistIndependentReader, BookmarksFilesPastEachReferenceWidth)
{
    const struct {
        int folders;
        int refWidth;
        int offsetWidth;
    } cases[] = {{1, 2, 4}, {15, 4, 4}};
    for (const auto &c : cases) {
        const Value file = bookmarksFile(c.folders);
        PlistError error;
        const QByteArray binary = PropertyList::writeBinary(file, &error);
        ASSERT_GE(binary.size(), 32);
        EXPECT_EQ(int(uchar(binary.at(binary.size() - 32 + 7))), c.refWidth) << c.folders;
        EXPECT_EQ(int(uchar(binary.at(binary.size() - 32 + 6))), c.offsetWidth) << c.folders;
        roundTripThroughPlistlib(file, QStringLiteral("bookmarks%1").arg(c.folders));
    }
}
