#include <gtest/gtest.h>

#include "framework/KxLoginItems.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// A temporary $XDG_CONFIG_HOME for each test.
class KxLoginItemsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = qgetenv("XDG_CONFIG_HOME");
        hadSaved_ = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home_.path()));
    }
    void TearDown() override
    {
        if (hadSaved_)
            qputenv("XDG_CONFIG_HOME", saved_);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }
    QString autostart() const { return home_.path() + QStringLiteral("/autostart"); }
    QStringList entries() const { return QDir(autostart()).entryList({"*.desktop"}, QDir::Files, QDir::Name); }
    QByteArray entry(const QString &name) const
    {
        QFile f(autostart() + QLatin1Char('/') + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void writeEntry(const QString &name, const QByteArray &contents)
    {
        QDir().mkpath(autostart());
        QFile f(autostart() + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(contents);
    }
    static bool isItem(const QString &path)
    {
        bool is = true;
        EXPECT_EQ(KxTryIsLoginItem(path, &is), kKxLoginItemAnswered);
        return is;
    }

    QTemporaryDir home_;
    QByteArray saved_;
    bool hadSaved_ = false;
};

}  // namespace

TEST_F(KxLoginItemsTest, AddQueryRemove)
{
    const QString app = QStringLiteral("/opt/Quendle app/libexec/quendle/Vigilor");
    EXPECT_FALSE(isItem(app));  // no autostart folder yet

    int error = -1;
    EXPECT_EQ(KxTryAddDeleteUserLoginItem(app, false, true, &error), kKxLoginItemAdded);
    EXPECT_EQ(error, 0);
    ASSERT_EQ(entries(), QStringList{"Vigilor.desktop"});  // no bundle information: named after the file
    const QByteArray written = entry("Vigilor.desktop");
    EXPECT_TRUE(written.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(written.contains("\nExec=\"/opt/Quendle app/libexec/quendle/Vigilor\"\n")) << written.toStdString();
    EXPECT_TRUE(isItem(app));
    EXPECT_TRUE(isItem(QStringLiteral("/opt/Quendle app//libexec/quendle/./Vigilor")));

    // Adding again changes nothing; removing twice removes once.
    EXPECT_EQ(KxAddDeleteUserLoginItem(app, true, true), kKxLoginItemNothingToDo);
    EXPECT_EQ(entries().size(), 1);
    EXPECT_EQ(KxAddDeleteUserLoginItem(app, true, false), kKxLoginItemRemoved);
    EXPECT_TRUE(entries().isEmpty());
    EXPECT_EQ(KxAddDeleteUserLoginItem(app, true, false), kKxLoginItemNothingToDo);
    EXPECT_EQ(KxAddDeleteUserLoginItem(QString(), true, true), kKxLoginItemFailed);
    EXPECT_EQ(KxAddDeleteUserLoginItem(QStringLiteral("relative/Vigilor"), true, true), kKxLoginItemFailed);
    EXPECT_EQ(KxAddDeleteUserLoginItem(QStringLiteral("/opt/Vig\nExec=/bin/evil"), true, true), kKxLoginItemFailed);
    EXPECT_TRUE(entries().isEmpty());
}

TEST_F(KxLoginItemsTest, MatchesTheExactExecutablePathOnly)
{
    writeEntry("a-other.desktop", "[Desktop Entry]\nType=Application\nExec=/home/u/NotVigilor --flag\n");
    writeEntry("b-suffix.desktop", "[Desktop Entry]\nType=Application\nExec=\"/opt/q/libexec/quendle/Vigilor2\"\n");
    writeEntry("c-disabled.desktop", "[Desktop Entry]\nType=Application\nExec=/opt/q/bin/Vigilor\nHidden=true\n");
    writeEntry("d-quoted.desktop",
               "[Desktop Entry]\nType=Application\nExec=\"/opt/odd \\\\\"name\\\\\" 100%%/Vigilor.app\" %u\n");

    // Neither a name contained in another path nor a disabled entry counts.
    for (const char *path : {"/home/u/Vigilor", "/opt/q/libexec/quendle/Vigilor", "/opt/q/bin/Vigilor", "/home/u/Not"})
        EXPECT_FALSE(isItem(QString::fromUtf8(path))) << path;
    EXPECT_TRUE(isItem(QStringLiteral("/home/u/NotVigilor")));
    EXPECT_TRUE(isItem(QStringLiteral("/opt/odd \"name\" 100%/Vigilor.app")));

    QStringList paths{"stale"};
    EXPECT_TRUE(KxLoginItemPathsWithAppName(QStringLiteral("Vigilor"), &paths));
    EXPECT_EQ(paths, QStringList{"/opt/odd \"name\" 100%/Vigilor.app"});
    EXPECT_TRUE(KxLoginItemPathsWithAppName(QStringLiteral("Nothing"), &paths));
    EXPECT_TRUE(paths.isEmpty());

    // Adding one of these paths writes an entry that reads back as exactly that path.
    const QString odd = QStringLiteral("/srv/$HOME `x` \\ \"q\" 50%/Vigilor");
    EXPECT_EQ(KxAddDeleteUserLoginItem(odd, false, true), kKxLoginItemAdded);
    EXPECT_TRUE(isItem(odd));
    EXPECT_FALSE(isItem(QStringLiteral("/srv/$HOME `x` \\ \"q\" 50%")));
    EXPECT_EQ(KxAddDeleteUserLoginItem(odd, false, false), kKxLoginItemRemoved);
    EXPECT_EQ(entries().size(), 4);
}

TEST_F(KxLoginItemsTest, RemovalTakesTheLastOfTwoEntriesAndNamesDoNotClash)
{
    const QString app = QStringLiteral("/opt/q/bin/Quendle");
    writeEntry("Quendle.desktop", "[Desktop Entry]\nType=Application\nExec=/usr/bin/Quendle\n");
    EXPECT_EQ(KxAddDeleteUserLoginItem(app, false, true), kKxLoginItemAdded);
    EXPECT_EQ(entries(), (QStringList{"Quendle-2.desktop", "Quendle.desktop"}));  // the other entry stays
    writeEntry("Quendle-3.desktop", "[Desktop Entry]\nType=Application\nExec=/opt/q/bin/Quendle\n");

    EXPECT_EQ(KxAddDeleteUserLoginItem(app, false, false), kKxLoginItemRemoved);
    EXPECT_EQ(entries(), (QStringList{"Quendle-2.desktop", "Quendle.desktop"}));
    EXPECT_EQ(KxAddDeleteUserLoginItem(app, false, false), kKxLoginItemRemoved);
    EXPECT_EQ(entries(), QStringList{"Quendle.desktop"});
    EXPECT_TRUE(isItem(QStringLiteral("/usr/bin/Quendle")));
}

TEST_F(KxLoginItemsTest, AnUnreadableFolderIsAFailure)
{
    // A plain file where the autostart folder belongs.
    QFile f(autostart());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    bool is = true;
    int error = 0;
    EXPECT_EQ(KxTryIsLoginItem(QStringLiteral("/opt/q/bin/Quendle"), &is, &error), kKxLoginItemFailed);
    EXPECT_FALSE(is);
    EXPECT_NE(error, 0);
    EXPECT_EQ(KxTryAddDeleteUserLoginItem(QStringLiteral("/opt/q/bin/Quendle"), false, true, &error),
              kKxLoginItemFailed);
    QStringList paths{"untouched"};
    EXPECT_FALSE(KxLoginItemPathsWithAppName(QStringLiteral("Quendle"), &paths));
    EXPECT_EQ(paths, QStringList{"untouched"});
}
