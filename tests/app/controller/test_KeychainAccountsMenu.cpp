// The web-service accounts the user saved a password for, as the File menu offers them. These
// tests write into the keychain, so they run only in the private keyring scripts/test starts,
// never in the keyring of the user who runs the tests by hand.
#include "AppControllerTestEnv.h"

#include "app/document/BmPlugInServices.h"
#include "framework/KxKeychain.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QUuid>

namespace {

class KeychainAccountsMenuTest : public AppControllerTestEnv {
protected:
    void SetUp() override
    {
        AppControllerTestEnv::SetUp();
        if (!qEnvironmentVariableIsSet("QUENDLE_TEST_SESSION"))
            GTEST_SKIP() << "writes into a keychain: runs only in scripts/test's private keyring";
        const QDBusConnection bus = QDBusConnection::sessionBus();
        ASSERT_TRUE(bus.isConnected()) << "no session bus in the test session";
        ASSERT_TRUE(bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")))
            << "no keyring in the test session";
        setNotFirstRun();
    }
};

TEST_F(KeychainAccountsMenuTest, AccountsSavedInTheKeychainAreListedWithTheRegistrysAndOpen)
{
    const QString service = QStringLiteral("Google");
    const QString host = Browfile::hostNameForServiceName(service);
    const QString saved = QStringLiteral("kc-%1@example.org").arg(QUuid::createUuid().toString(QUuid::Id128).left(8));
    ASSERT_TRUE(KxKeychain::addInternetPassword(QStringLiteral("secret"), saved, QUrl(), host));
    // One account known from the registry only; listed by name with the keychain's.
    const BrowfilePtr known = Browfile::browfileEasyBuiltinWithBrowservName(service, QStringLiteral("aa-known"));
    ASSERT_TRUE(known);
    Browfile::addBrowfileDicIfNoneExistsInUserDefaultsForBrowfile(*known);

    launch(/*withKeychain=*/true);
    const int k = int(Browfile::supportedServices().indexOf(service)) + 1;
    ASSERT_GT(k, 0);
    QMenu *menu = opened(fileSubmenu(ApplicationController::kTagAccountWebService));
    QStringList titles;
    for (QAction *a : menu->actions())
        if (menuItemTag(a) / 100 == k)
            titles << a->text();
    const BrowfilePtr fromKeychain = Browfile::browfileEasyBuiltinWithBrowservName(service, saved);
    ASSERT_TRUE(fromKeychain);
    ASSERT_GE(titles.size(), 3) << titles.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(titles.at(0), known->displayName());
    EXPECT_TRUE(titles.contains(fromKeychain->displayName())) << titles.join(QLatin1Char('|')).toStdString();

    // The password itself is nowhere in the menu.
    for (const QString &t : titles)
        EXPECT_FALSE(t.contains(QLatin1String("secret")));
}

}  // namespace
