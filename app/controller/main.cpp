// Quendle's entry point: the application, its controller and the launch. Files named on the
// command line (or handed over by the desktop) open as standalone collections.
#include "app/controller/ApplicationController.h"
#include "app/controller/QuendleDesktopApplication.h"
#include "app/document/BmPlugInServices.h"
#include "framework/KxAppGlobals.h"
#include "framework/KxAppHooks.h"
#include "framework/widgets/KxAlertWindowBackEnd.h"
#include "framework/widgets/KxAppFontsAndColors.h"
#include "framework/widgets/KxDesktopOpener.h"
#include "app/windows/DupesController.h"
#include "app/windows/FixManualController.h"
#include "app/windows/MainWindowController.h"
#include "app/windows/QuendleIcons.h"
#include "app/windows/VerifyReportController.h"
#include "platform/SessionPresence.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quendle"));
    QApplication::setOrganizationDomain(QStringLiteral("quendle.org"));
    QApplication::setWindowIcon(QuendleIcons::icon(QuendleIcons::Kind::Application));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Bookmark manager"));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("files"), QStringLiteral("Bookmark files to open."),
                                 QStringLiteral("[FILE...]"));
    parser.process(app);
    const QStringList files = parser.positionalArguments();

    // A Quendle already running in this session on these settings opens the files (a file
    // manager's "Open With Quendle" while it runs) and comes to the front; this one ends.
    if (QuendleDesktopApplication::handOver(platform::SessionPresence::nameFor(QStringLiteral("org.quendle.Quendle")),
                                            files))
        return 0;

    // Quendle runs in this session (on these settings) from now until the process ends: the
    // watcher suspends its jobs while it does. A second Quendle (one the first did not answer)
    // waits in line for the name.
    platform::SessionPresence::announce(QStringLiteral("org.quendle.Quendle"), true);

    // The keys held at launch: Ctrl stands for Command, Alt for Option.
    KxAppHooks::launchModifierFlags = [] {
        const Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers();
        uint32_t flags = 0;
        if (mods & Qt::ShiftModifier)
            flags |= KxShiftKeyMask;
        if (mods & Qt::ControlModifier)
            flags |= KxCommandKeyMask;
        if (mods & Qt::AltModifier)
            flags |= KxAlternateKeyMask;
        return flags;
    };

    // The shared alert shows in a window, and each document in its main window. The menu
    // window stands for the application, so closing the last document window does not quit.
    KxAlertWindowBackEnd::install();
    KxAppInstallFontAndColorMakers();
    KxDesktopOpener::install();
    MainWindowController::installAsMainWindowMaker();
    DupesController::installAsWindowMaker();
    FixManualController::installAsWindowMaker();
    VerifyReportController::installAsWindowMaker();
    QApplication::setQuitOnLastWindowClosed(false);

    // The store plug-in (Shiira's database, Delicious accounts) from the build's or the
    // installation's lib/quendle.
    BmPlugInServices::loadPlugIn(BmPlugInServices::plugInPath(QCoreApplication::applicationDirPath()));

    ApplicationController controller;
    if (!controller.init())
        return controller.launchFailed() ? 1 : 0;  // a launch that failed says so to its starter
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &controller,
                     [&controller] { controller.applicationWillTerminate(); });
    QTimer::singleShot(0, &controller, [&controller, files] {
        controller.applicationDidFinishLaunching();
        controller.publishScriptingInterface();
        if (!files.isEmpty())
            controller.openFiles(files);
    });
    const int status = app.exec();
    // What the last round of events left queued (a closed window's document let go) runs now,
    // while the application can still take it.
    QCoreApplication::sendPostedEvents();
    return status;
}
