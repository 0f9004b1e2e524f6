#include "framework/KxAppController.h"

#include "framework/KxAlert.h"
#include "framework/KxAppDatabase.h"
#include "framework/KxAppHooks.h"
#include "framework/KxAppInitialize.h"
#include "framework/KxLocalizedString.h"
#include "framework/KxLog.h"
#include "framework/KxUndoManager.h"
#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <QFile>
#include <QSysInfo>
#include <QUrl>

#include <cmath>
#include <cstdlib>

namespace {

KxAppController *gApplicationDelegate = nullptr;

const QString kForumURLKey = QStringLiteral("forumURL");

// The running kernel's version packed as one number, 0xMMmmpp.
unsigned packedSystemVersion()
{
    const KxVersion v = KxSeparateVersionString(QSysInfo::kernelVersion());
    auto clip = [](int n) { return unsigned(qBound(0, n, 255)); };
    return clip(v.major) << 16 | clip(v.minor) << 8 | clip(v.patch);
}

// Command and Shift held at launch ask for the verbose log. Modifier state at launch is not
// reliable on every display, so the environment can ask for it as well.
uint32_t launchModifierFlags()
{
    uint32_t flags = KxAppHooks::launchModifierFlags ? KxAppHooks::launchModifierFlags() : 0;
    if (qEnvironmentVariable("QUENDLE_VERBOSE_LOG") == QLatin1String("1"))
        flags |= KxCommandKeyMask | KxShiftKeyMask;
    return flags;
}

}  // namespace

KxAppController::KxAppController(QObject *parent) : QObject(parent)
{
}

KxAppController::~KxAppController()
{
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    if (gApplicationDelegate == this)
        gApplicationDelegate = nullptr;
}

KxAppController *KxAppController::applicationDelegate()
{
    return gApplicationDelegate;
}

bool KxAppController::initWithHostAppBundleIdentifier(const QString &hostAppBundleIdentifier, bool gotGUI)
{
    KxLog(5, "Prolog KxAppController init");

    // The settings live in the domain of the application's bundle identifier.
    const platform::Bundle *bundle = KxAppHooks::mainBundle ? KxAppHooks::mainBundle() : nullptr;
    if (bundle && !bundle->bundleIdentifier().isEmpty())
        platform::UserDefaults::setApplicationIdentifier(bundle->bundleIdentifier());

    // Before anything below: the legacy clean-up of the start-up finds the subclass here.
    gApplicationDelegate = this;
    gGotGUI = gotGUI;

    if (!hostAppBundleIdentifier.isEmpty()) {
        // Reads fall back to the host's settings; a host without settings adds an empty suite.
        platform::UserDefaults::standard().addSuite(hostAppBundleIdentifier);
        hostAppBundleIdentifier_ = hostAppBundleIdentifier;
    }

    handleLaunchVariables(launchModifierFlags());

    undoManager_ = std::make_shared<KxUndoManager>();

    // The seed is the fraction of the current second, scaled to 0 .. 2147483646.
    const double t = platform::Date::now().seconds;
    srandom(unsigned(long((t - std::trunc(t)) * 2147483647.0)));

    if (gLogFileHandle) {
        KxLog(5, "Gestalt 'sysv' = 0x%x", packedSystemVersion());
        KxLogAppPrefs();
        KxLogOsaxenInstalled();
    }

    const bool ok = KxAppInitialize();
    if (!ok) {
        KxAlert &alert = KxAlert::sharedAlert();
        const QString id = alert.pushConfiguration(QStringLiteral("KxAppController init"));
        alert.removeAllSubviews();
        alert.setIconStyle(1);
        alert.setTitleText(KxLocalizedString(QStringLiteral("sorry")));
        alert.setSmallText(KxLocalizedString(QStringLiteral("couldNotLaunch")));
        alert.setFirstButtonTitle(KxLocalizedString(QStringLiteral("ok")));
        alert.display();
        alert.show();
        alert.runModalDialog();
        alert.popConfiguration(id);
        if (KxAppHooks::terminateApplication)
            KxAppHooks::terminateApplication();
    }

    // After the globals: the version keys read above came from the user's own settings.
    registerRegistrationDomainAkaDefaultDefaults();
    return ok;
}

void KxAppController::handleLaunchVariables(uint32_t)
{
}

void KxAppController::removeLegacyCronJob()
{
}

void KxAppController::setUpMainMenu()
{
}

void KxAppController::applicationDidFinishLaunching()
{
    KxLog(5, "Prolog KxApp applicationDidFinishLaunching");
    if (gGotGUI)
        setUpMainMenu();
    KxLog(5, "Epilog KxApp applicationDidFinishLaunching");
}

void KxAppController::applicationWillTerminate()
{
    // The file object stays with whoever opened it; lines logged after this are dropped.
    if (gLogFileHandle)
        gLogFileHandle->close();
}

void KxAppController::registerRegistrationDomainAkaDefaultDefaults()
{
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    const platform::Bundle *framework = KxAppHooks::frameworkBundle ? KxAppHooks::frameworkBundle() : nullptr;
    if (std::optional<platform::Dict> values = KxDefaultDefaultsForBundle(framework))
        defaults.registerDefaults(*values);
    const platform::Bundle *main = KxAppHooks::mainBundle ? KxAppHooks::mainBundle() : nullptr;
    if (std::optional<platform::Dict> values = KxDefaultDefaultsForBundle(main))
        defaults.registerDefaults(*values);
}

void KxAppController::support()
{
    KxAppOpenHelpPage(QStringLiteral("Support.html"));
}

void KxAppController::forum()
{
    const QString text = platform::UserDefaults::standard().stringForKey(kForumURLKey);
    const QUrl url(text, QUrl::StrictMode);
    const bool web = url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
    if (!url.isValid() || !web || url.host().isEmpty()) {
        // No forum to visit: the help book's page says where to get help.
        KxLog(5, "No forum address in the setting %@: \"%@\"", kForumURLKey, text);
        KxAppOpenHelpPage(QStringLiteral("GettingHelp"));
        return;
    }
    if (KxAppHooks::openURL)
        KxAppHooks::openURL(url);
}

void KxAppController::quit()
{
    if (KxAppHooks::terminateApplication)
        KxAppHooks::terminateApplication();
}

KxAppDatabase *KxAppController::database()
{
    if (!database_)
        database_ = KxAppDatabase::initInDomain(appDatabaseDomain_);
    return database_.get();
}

void KxAppController::setDatabase(std::unique_ptr<KxAppDatabase> database)
{
    database_ = std::move(database);
}

sqlite3 *KxAppController::db()
{
    KxAppDatabase *database = this->database();
    return database ? database->db() : nullptr;
}

void KxAppController::setUndoManager(std::shared_ptr<KxUndoManager> undoManager)
{
    undoManager_ = std::move(undoManager);
}
