#pragma once

// QuendleDesktopApplication: the desktop's own interface of a running application,
// "org.freedesktop.Application", beside the scripting interface on /org/quendle/Quendle. A file
// manager's "Open With Quendle" while Quendle runs starts a second Quendle, which hands its
// files over through it (handOver) and ends: the running Quendle opens them, as it opens files
// named on its command line, and comes to the front.
//
// Main thread only.

#include <QDBusAbstractAdaptor>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

class QuendleDesktopApplication : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    // Exported with the object it is made on (its parent); open takes local file paths.
    QuendleDesktopApplication(QObject *object, std::function<void(const QStringList &paths)> open);

    // Hands the files (none: the application only comes to the front) to the Quendle that owns
    // busName on the session bus; false when there is none, or it did not answer.
    static bool handOver(const QString &busName, const QStringList &files);

public Q_SLOTS:
    void Activate(const QVariantMap &platformData);
    void Open(const QStringList &uris, const QVariantMap &platformData);
    // Quendle names no actions of its own to the desktop.
    void ActivateAction(const QString &name, const QVariantList &parameter, const QVariantMap &platformData);

private:
    std::function<void(const QStringList &)> open_;
};
