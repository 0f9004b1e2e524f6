/*
 * Checks the folder lookups and the user lookups against what Qt and the system's passwd database
 * report for the same process. The folder test points XDG_DATA_HOME at a temporary folder and puts
 * it back afterwards.
 */
#include <gtest/gtest.h>

#include "platform/StandardPaths.h"
#include "platform/UserAccount.h"

#include <QDir>
#include <QTemporaryDir>

#include <pwd.h>
#include <unistd.h>

using namespace platform;

TEST(StandardPaths, ApplicationSupportIsTheXdgDataHome)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", tmp.path().toLocal8Bit());
    EXPECT_EQ(StandardPaths::applicationSupportDirectory(), tmp.path());
    EXPECT_EQ(StandardPaths::applicationSupportDirectory(QStringLiteral("Quendle")), tmp.path() + QStringLiteral("/Quendle"));
    EXPECT_FALSE(QDir(tmp.path() + QStringLiteral("/Quendle")).exists());  // not created
    EXPECT_TRUE(StandardPaths::applicationSupportDirectory(QStringLiteral("..")).isEmpty());
    EXPECT_TRUE(StandardPaths::applicationSupportDirectory(QStringLiteral("a/b")).isEmpty());
    // A variable that was not set comes back as a null array, and has to be unset again rather
    // than left set to an empty string.
    if (saved.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", saved);
    EXPECT_EQ(StandardPaths::homeDirectory(), QDir::homePath());
    EXPECT_FALSE(StandardPaths::temporaryDirectory().isEmpty());
}

TEST(UserAccount, NamesTheUserOfThisProcess)
{
    const passwd *pw = getpwuid(getuid());
    ASSERT_NE(pw, nullptr);
    EXPECT_EQ(UserAccount::currentUserName(), QString::fromLocal8Bit(pw->pw_name));
    UserAccount::ConsoleUser user;
    ASSERT_TRUE(UserAccount::consoleUser(&user));
    EXPECT_EQ(user.uid, getuid());
    EXPECT_EQ(user.gid, pw->pw_gid);
    // The passwd field holding the full name can carry further details after commas, which must
    // not show up in the name.
    EXPECT_FALSE(UserAccount::fullUserName().contains(QLatin1Char(',')));
}
