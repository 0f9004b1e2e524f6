/*
 * Passes files from a newly started program to the one already running over the session bus, and
 * takes them in on the other side. The sender checks that the bus name has an owner, turns the
 * paths into file URIs and blocks until it is answered; the receiver turns them back into paths
 * and leaves the real work to the event loop. Both sides meet at the object path of the scripting
 * object.
 */
#include "app/controller/QuendleDesktopApplication.h"

#include "app/controller/QuendleScripting.h"
#include "framework/KxLog.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>
#include <QWidget>

namespace {

constexpr const char *kInterface = "org.freedesktop.Application";
// How long a second Quendle waits for the running one to take its files.
constexpr int kHandOverTimeoutMs = 10000;

// The window in front comes to the front of the desktop.
void raiseFrontWindow()
{
    // There is no active window while another application is in front; the first visible top-level
    // window then stands in for it.
    QWidget *front = QApplication::activeWindow();
    if (!front)
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->isWindow()) {
                front = w;
                break;
            }
    if (front) {
        front->raise();
        front->activateWindow();
    }
}

}  // namespace

QuendleDesktopApplication::QuendleDesktopApplication(QObject *object, std::function<void(const QStringList &)> open)
    : QDBusAbstractAdaptor(object), open_(std::move(open))
{
}

bool QuendleDesktopApplication::handOver(const QString &busName, const QStringList &files)
{
    // The owner is looked up before the call, because a message to a name without one may make the
    // bus start a program for it.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(busName).value())
        return false;
    QDBusMessage call;
    const QVariantMap platformData;
    if (files.isEmpty()) {
        call = QDBusMessage::createMethodCall(busName, QLatin1String(QuendleScripting::kObjectPath),
                                              QLatin1String(kInterface), QStringLiteral("Activate"));
        call << platformData;
    } else {
        // The paths are made absolute here, since the receiver may have another working folder,
        // and encoded, so that a space travels as %20.
        QStringList uris;
        for (const QString &file : files)
            uris << QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()).toString(QUrl::FullyEncoded);
        call = QDBusMessage::createMethodCall(busName, QLatin1String(QuendleScripting::kObjectPath),
                                              QLatin1String(kInterface), QStringLiteral("Open"));
        call << uris << platformData;
    }
    const QDBusMessage reply = bus.call(call, QDBus::Block, kHandOverTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        KxLog(0, "The running Quendle did not take the files: %@", reply.errorMessage());
        return false;
    }
    return true;
}

void QuendleDesktopApplication::Activate(const QVariantMap &)
{
    // Queued, so that the caller has its answer before the windows change.
    QTimer::singleShot(0, qApp, &raiseFrontWindow);
}

void QuendleDesktopApplication::Open(const QStringList &uris, const QVariantMap &)
{
    QStringList paths;
    for (const QString &uri : uris) {
        const QUrl url(uri);
        if (url.isLocalFile())
            paths << url.toLocalFile();
        else
            KxLog(0, "Not a file to open: %@", uri);
    }
    // Opening may ask the user: the caller has its answer first.
    QTimer::singleShot(0, qApp, [open = open_, paths] {
        // The lambda holds its own copies of the function and the paths, so neither the adaptor
        // nor the arguments need to outlive the call. Without a usable path nothing is opened, but
        // the window still comes forward.
        if (open && !paths.isEmpty())
            open(paths);
        raiseFrontWindow();
    });
}

void QuendleDesktopApplication::ActivateAction(const QString &name, const QVariantList &, const QVariantMap &)
{
    KxLog(0, "No action %@ to activate", name);
}
