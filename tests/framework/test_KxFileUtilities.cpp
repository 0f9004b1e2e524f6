#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "framework/KxFileUtilities.h"
#include "platform/Bundle.h"
#include "platform/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <QtEndian>

using platform::Value;

namespace {

QString makeFile(const QString &path, const QByteArray &contents = "x")
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(contents);
    return path;
}

// A temporary $XDG_DATA_HOME.
class DataHome {
public:
    explicit DataHome(const QString &path)
        : saved_(qgetenv("XDG_DATA_HOME")), hadSaved_(qEnvironmentVariableIsSet("XDG_DATA_HOME"))
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(path));
    }
    ~DataHome()
    {
        if (hadSaved_)
            qputenv("XDG_DATA_HOME", saved_);
        else
            qunsetenv("XDG_DATA_HOME");
    }

private:
    QByteArray saved_;
    bool hadSaved_;
};

QByteArray be32(uint32_t v)
{
    QByteArray b(4, 0);
    qToBigEndian(v, b.data());
    return b;
}

QByteArray be16(uint16_t v)
{
    QByteArray b(2, 0);
    qToBigEndian(v, b.data());
    return b;
}

// An AppleDouble file whose resource fork holds one resource per (type, id, data).
QByteArray appleDoubleWithResources(const std::vector<std::tuple<const char *, int16_t, QByteArray>> &resources)
{
    QByteArray data;
    QByteArray refs;
    for (const auto &[type, id, bytes] : resources) {
        refs += be16(uint16_t(id)) + be16(0xFFFF) + be32(uint32_t(data.size())) + be32(0);  // attributes 0
        data += be32(uint32_t(bytes.size())) + bytes;
    }
    // One type-list entry per resource keeps the builder simple.
    QByteArray typeList = be16(uint16_t(resources.size() - 1));
    for (size_t i = 0; i < resources.size(); ++i)
        typeList += QByteArray(std::get<0>(resources[i]), 4) + be16(0) +
                    be16(uint16_t(2 + resources.size() * 8 + i * 12));
    QByteArray map = QByteArray(16, 0) + be32(0) + be16(0) + be16(0) + be16(28) + be16(0xFFFF);
    map += typeList + refs;
    const uint32_t dataOffset = 256;
    QByteArray fork = be32(dataOffset) + be32(dataOffset + uint32_t(data.size())) + be32(uint32_t(data.size())) +
                      be32(uint32_t(map.size()));
    fork += QByteArray(int(dataOffset) - fork.size(), 0) + data + map;

    QByteArray file = be32(0x00051607) + be32(0x00020000) + QByteArray(16, 0) + be16(1);
    file += be32(2) + be32(26 + 12) + be32(uint32_t(fork.size()));
    return file + fork;
}

}  // namespace

TEST(KxFileUtilities, PathComments)
{
    QTemporaryDir dir;
    const QString file = makeFile(dir.filePath("Bookmarks \"quoted\" name.webloc"));
    QString comment = "stale";
    EXPECT_EQ(KxGetPathComment(file, &comment), 0);
    EXPECT_TRUE(comment.isEmpty());
    EXPECT_FALSE(comment.isNull());

    EXPECT_EQ(KxSetPathComment(file, QStringLiteral("123")), 0);
    EXPECT_EQ(KxAppendPathComment(file, QStringLiteral("456")), 0);
    EXPECT_EQ(KxGetPathComment(file, &comment), 0);
    EXPECT_EQ(comment, QStringLiteral("123\n456"));

    const QString other = makeFile(dir.filePath("empty"));
    EXPECT_EQ(KxAppendPathComment(other, QStringLiteral("first")), 0);
    EXPECT_EQ(KxGetPathComment(other, &comment), 0);
    EXPECT_EQ(comment, QStringLiteral("first"));

    // No file: no comment, and no failure to read one; writing one fails.
    comment = "stale";
    EXPECT_EQ(KxGetPathComment(dir.filePath("missing"), &comment), 0);
    EXPECT_TRUE(comment.isNull());
    testsupport::LogCapture log(0);
    EXPECT_EQ(KxSetPathComment(dir.filePath("missing"), QStringLiteral("x")), kKxPathCommentFailed);
    EXPECT_EQ(KxAppendPathComment(dir.filePath("missing"), QStringLiteral("x")), kKxPathCommentFailed);
    EXPECT_TRUE(log.contains(QStringLiteral("KxSetPathComment got error")));
    EXPECT_EQ(KxSetPathComment(QString(), QStringLiteral("x")), 0);
}

TEST(KxFileUtilities, ApplicationSupportFolders)
{
    QTemporaryDir dir;
    const QString executable = platform::Bundle::mainBundle()
                                   ->objectForInfoDictionaryKey(QStringLiteral("CFBundleExecutable"))
                                   .toString();
    const QString appName = executable.isEmpty() ? platform::Bundle::mainBundle()->name() : executable;
    {
        // Neither the data folder nor the application's folder exists yet.
        DataHome home(dir.filePath("data/share"));
        const QString path = KxApplicationSupportDirectoryPathNameCreateIfNeeded(kKxUserDomain);
        EXPECT_EQ(path, dir.filePath("data/share/") + appName);
        EXPECT_TRUE(QFileInfo(path).isDir());
        EXPECT_EQ(KxApplicationSupportDirectoryPathNameCreateIfNeeded(kKxUserDomain), path);
        EXPECT_EQ(KxThisUsersApplicationSupportFolder(QStringLiteral("Korvel")), dir.filePath("data/share/Korvel"));
        EXPECT_TRUE(QFileInfo(dir.filePath("data/share/Korvel")).isDir());
        EXPECT_EQ(KxThisUsersApplicationSupportFolder(), path);
        EXPECT_TRUE(KxThisUsersApplicationSupportFolder(QStringLiteral("../escape")).isNull());
        EXPECT_TRUE(KxApplicationSupportDirectoryPathNameCreateIfNeeded(kKxLocalDomain).isNull());
    }
    {
        // The folders cannot be made: a plain file stands where a folder must go.
        makeFile(dir.filePath("blocked"));
        DataHome home(dir.filePath("blocked/share"));
        testsupport::LogCapture log(0);
        EXPECT_TRUE(KxApplicationSupportDirectoryPathNameCreateIfNeeded(kKxUserDomain).isNull());
        EXPECT_TRUE(log.contains(QStringLiteral("Could not find or create application support directory.")));
        EXPECT_TRUE(KxThisUsersApplicationSupportFolder(QStringLiteral("Korvel")).isNull());
    }
    {
        QDir().mkpath(dir.filePath("filed"));
        makeFile(dir.filePath("filed/") + appName);
        makeFile(dir.filePath("filed/Korvel"));
        DataHome home(dir.filePath("filed"));
        EXPECT_TRUE(KxApplicationSupportDirectoryPathNameCreateIfNeeded(kKxUserDomain).isNull());
        EXPECT_TRUE(KxThisUsersApplicationSupportFolder(QStringLiteral("Korvel")).isNull());
    }
}

TEST(KxFileUtilities, CreateDirectoryIfNotExists)
{
    QTemporaryDir dir;
    const QString plain = makeFile(dir.filePath("plain"), "contents");
    EXPECT_TRUE(KxCreateDirectoryIfNotExists(plain));
    EXPECT_TRUE(QFileInfo(plain).isDir());
    EXPECT_TRUE(QDir(plain).isEmpty());
    EXPECT_TRUE(KxCreateDirectoryIfNotExists(plain));  // exists already
    EXPECT_TRUE(KxCreateDirectoryIfNotExists(dir.filePath("new")));
    testsupport::LogCapture log(0);
    EXPECT_FALSE(KxCreateDirectoryIfNotExists(dir.filePath("no/parent")));
    EXPECT_TRUE(log.contains(QStringLiteral("Could not create new file.")));
}

TEST(KxFileUtilities, WeblocFilenamesAndURLs)
{
    QTemporaryDir dir;
    // The newer form: a property list in the file itself.
    const QString plist = makeFile(
        dir.filePath("New Site.webloc"),
        platform::PropertyList::writeXml(Value(platform::Dict{{"URL", "http://127.0.0.1/new"}})));
    // The older form: an empty file with its resource fork in the AppleDouble file beside it.
    const QString old = makeFile(dir.filePath("Old Site.webloc"), QByteArray());
    makeFile(dir.filePath("._Old Site.webloc"),
             appleDoubleWithResources({{"url ", 256, "ignored"}, {"TEXT", 128, "wrong id"},
                                       {"TEXT", 256, "http://127.0.0.1/caf\x8e"}}));
    // A fork without the address: the name only.
    const QString nameOnly = makeFile(dir.filePath("Name Only.webloc"), QByteArray());
    makeFile(dir.filePath("._Name Only.webloc"), appleDoubleWithResources({{"TEXT", 300, "other"}}));
    // Skipped: missing, no fork, a fork whose map lies beyond its end.
    const QString noFork = makeFile(dir.filePath("No Fork.webloc"), QByteArray());
    const QString broken = makeFile(dir.filePath("Broken.webloc"), QByteArray());
    QByteArray truncated = appleDoubleWithResources({{"TEXT", 256, "http://x"}});
    truncated.chop(20);
    makeFile(dir.filePath("._Broken.webloc"), truncated);

    const platform::Array records =
        KxWeblocFilenamesAndURLs({plist, dir.filePath("missing.webloc"), old, noFork, broken, nameOnly});
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0], Value(platform::Dict{{"filename", "New Site"}, {"url", "http://127.0.0.1/new"}}));
    EXPECT_EQ(records[1],
              Value(platform::Dict{{"filename", "Old Site"}, {"url", QStringLiteral("http://127.0.0.1/caf\u00e9")}}));
    EXPECT_EQ(records[2], Value(platform::Dict{{"filename", "Name Only"}}));
    EXPECT_TRUE(KxWeblocFilenamesAndURLs({dir.filePath("missing"), noFork}).empty());
}
