// Vigilor's entry point: a faceless application that keeps the collections sorted while
// Quendle is not running, and hands collections with duplicates over to Quendle.
#include "app/stores/CollectionServices.h"
#include "framework/KxAppGlobals.h"
#include "framework/KxAppHooks.h"
#include "framework/KxAppInitialize.h"
#include "framework/KxLog.h"
#include "itemcore/FirefoxIDGen.h"
#include "platform/Bundle.h"
#include "platform/SessionPresence.h"
#include "platform/UserDefaults.h"
#include "watcher/AppController.h"

#include <QCoreApplication>
#include <QTimer>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Vigilor"));
    const QString quendle = QString::fromLatin1(AppController::kQuendleBundleIdentifier);

    KxAppHooks::terminateApplication = [] {
        QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
    };
    // The watcher works on Quendle's collections, in Quendle's settings.
    CollectionServices::hostAppBundleIdentifier = [quendle] { return quendle; };

    // Tests of the whole program shrink the watcher's delays (a factor between 0 and 1).
    double timeScale = 1.0;
    bool scaled = false;
    const double asked = qEnvironmentVariable("QUENDLE_VIGILOR_TIME_SCALE").toDouble(&scaled);
    if (scaled && asked > 0 && asked < 1)
        timeScale = asked;

    AppController controller(AppController::Environment::standard(timeScale));
    if (!controller.initWithHostAppBundleIdentifier(quendle, false))
        return 1;
    // Quendle's default settings count too, over the watcher's own for a key in both.
    if (std::optional<platform::Dict> values =
            KxDefaultDefaultsForBundle(platform::Bundle::bundleNamed(QStringLiteral("Quendle"))))
        platform::UserDefaults::standard().registerDefaults(*values);
    gAppName = QStringLiteral("Quendle");
    if (!firefoxIDGen)
        firefoxIDGen = std::make_unique<FirefoxIDGen>();

    // One watcher per session and settings: a second one leaves the work to the first.
    pid_t other = 0;
    if (!platform::SessionPresence::announce(QString::fromLatin1(AppController::kVigilorBundleIdentifier), false,
                                             &other)
        && other > 0) {
        KxLog(0, "Vigilor already runs in this session (process %i); quitting", int(other));
        return 0;
    }
    if (!controller.startUp())
        return 0;
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &controller,
                     [&controller] { controller.applicationWillTerminate(); });
    QTimer::singleShot(0, &controller, [&controller] {
        controller.KxAppController::applicationDidFinishLaunching();
        controller.applicationDidFinishLaunching();
    });
    return app.exec();
}
