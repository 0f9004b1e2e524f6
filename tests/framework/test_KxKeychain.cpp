#include <gtest/gtest.h>

#include "framework/KxKeychain.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QUuid>

namespace {

// Runs against the real Secret Service of the session (scripts/test starts gnome-keyring in
// a private D-Bus session); each run uses hosts of its own.
class KxKeychainTest : public ::testing::Test {
protected:
    // Run by hand without a keyring, these tests skip; run through scripts/test, which starts
    // one, a keyring that is not there is a failure.
    static bool underScriptsTest() { return qEnvironmentVariableIsSet("QUENDLE_TEST_SESSION"); }

    void SetUp() override
    {
        const QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            ASSERT_FALSE(underScriptsTest()) << "no D-Bus session bus inside scripts/test";
            GTEST_SKIP() << "no D-Bus session bus (run through scripts/test)";
        }
        if (!bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets"))) {
            ASSERT_FALSE(underScriptsTest()) << "gnome-keyring-daemon did not start inside scripts/test";
            GTEST_SKIP() << "no Secret Service on the session bus (start gnome-keyring-daemon --components=secrets)";
        }
        // Items are stored in the default collection; gnome-keyring makes its login keyring
        // only when unlocked with a non-empty password.
        QDBusMessage alias = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
            QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("ReadAlias"));
        alias << QStringLiteral("default");
        const QDBusMessage reply = bus.call(alias);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()
            || reply.arguments().at(0).value<QDBusObjectPath>().path() == QLatin1String("/")) {
            ASSERT_FALSE(underScriptsTest()) << "the keyring started by scripts/test has no default collection";
            GTEST_SKIP() << "the Secret Service has no default keyring to store into "
                            "(unlock gnome-keyring-daemon with a non-empty password, as scripts/test does)";
        }
        host = QStringLiteral("bookmarks-%1.example").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
    }
    QString host;
};

}  // namespace

TEST_F(KxKeychainTest, AddFindAndTwinHosts)
{
    const QString www = QStringLiteral("www.") + host;
    const QString password = QString::fromUtf8("p\xc3\xa4ssw\xc3\xb6rd \xe2\x9c\x93");
    // Saved under the host with the web prefix, from a URL.
    ASSERT_TRUE(KxKeychain::addInternetPassword(password, "ann", QUrl("https://" + www + ":8443/login"), QString()));

    KxKeychainItem item;
    EXPECT_EQ(KxKeychain::internetPasswordUsername("ann", host, QString(), &item), password);
    EXPECT_EQ(item.host, www);
    EXPECT_EQ(item.account, QStringLiteral("ann"));
    EXPECT_EQ(KxKeychain::internetPasswordUsername("ann", www), password);
    EXPECT_TRUE(KxKeychain::internetPasswordUsername("bob", host).isNull());
    EXPECT_TRUE(KxKeychain::internetPasswordUsername(QString(), www).isNull());

    // Listing matches the host exactly; the "like" listing adds the twin.
    EXPECT_TRUE(KxKeychain::internetAccountsForHost(host).isEmpty());
    EXPECT_EQ(KxKeychain::internetAccountsForHost(www), QStringList({"ann"}));
    EXPECT_EQ(KxKeychain::internetAccountsForHostLike(host), QStringList({"ann"}));
}

TEST_F(KxKeychainTest, SavingAgainChangesTheItem)
{
    ASSERT_TRUE(KxKeychain::addInternetPassword("first", "ann", QUrl(), host));
    ASSERT_TRUE(KxKeychain::addInternetPassword("second", "ann", QUrl(), host));
    // Found under the twin host too: that item is changed, no new one is added.
    ASSERT_TRUE(KxKeychain::addInternetPassword("third", "ann", QUrl(), QStringLiteral("www.") + host));
    EXPECT_EQ(KxKeychain::internetAccountsForHost(host), QStringList({"ann"}));
    EXPECT_TRUE(KxKeychain::internetAccountsForHost(QStringLiteral("www.") + host).isEmpty());
    KxKeychainItem item;
    EXPECT_EQ(KxKeychain::internetPasswordUsername("ann", host, QString(), &item), QStringLiteral("third"));

    ASSERT_TRUE(KxKeychain::addInternetPassword("other", "bob", QUrl(), host));
    QStringList accounts = KxKeychain::internetAccountsForHost(host);
    accounts.sort();
    EXPECT_EQ(accounts, QStringList({"ann", "bob"}));

    EXPECT_TRUE(KxKeychain::changeKeychainItemRef(item, QStringLiteral("fourth")));
    EXPECT_EQ(KxKeychain::internetPasswordUsername("ann", host), QStringLiteral("fourth"));
    EXPECT_FALSE(KxKeychain::changeKeychainItemRef(KxKeychainItem(), QStringLiteral("x")));
}

TEST_F(KxKeychainTest, MissingPartsStoreNothing)
{
    EXPECT_FALSE(KxKeychain::addInternetPassword("pw", "ann", QUrl(), QString()));
    EXPECT_FALSE(KxKeychain::addInternetPassword("pw", QString(), QUrl(), host));
    EXPECT_FALSE(KxKeychain::addInternetPassword(QString(), "ann", QUrl(), host));
    EXPECT_TRUE(KxKeychain::internetAccountsForHostLike(host).isEmpty());
    EXPECT_TRUE(KxKeychain::internetPasswordUsername("ann", host).isNull());
}
