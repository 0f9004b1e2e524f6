#pragma once

// A desktop session of a test's own: a session bus (a dbus-daemon of its own), a runtime
// folder, a home and settings folders, all under one folder, and the environment that puts a
// process in it. Programs of ours started in it meet only each other, whatever else of the
// same user runs on the machine.
//
// Decoys: processes that go by a name of ours ("Quendle", "Vigilor") and are nothing of
// ours (copies of sleep), started beside the programs under test.

#include "support/SleepCopy.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>

#include <memory>
#include <vector>

namespace testsupport {

class PrivateSession {
public:
    explicit PrivateSession(const QString &folder) : folder_(folder)
    {
        for (const char *name : {"home", "config", "data", "cache", "runtime"}) {
            const QString dir = folder_ + QLatin1Char('/') + QLatin1String(name);
            QDir().mkpath(dir);
            QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        bus_.setProgram(QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")));
        bus_.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                           QStringLiteral("--print-address=1")});
        bus_.start();
        if (bus_.waitForStarted(10000) && bus_.waitForReadyRead(10000))
            address_ = QString::fromUtf8(bus_.readLine()).trimmed();
    }
    ~PrivateSession()
    {
        for (auto &decoy : decoys_) {
            decoy->kill();
            decoy->waitForFinished(5000);
        }
        bus_.kill();
        bus_.waitForFinished(5000);
    }
    PrivateSession(const PrivateSession &) = delete;
    PrivateSession &operator=(const PrivateSession &) = delete;

    bool isValid() const { return !address_.isEmpty(); }
    const QString &busAddress() const { return address_; }
    QString home() const { return home_.isEmpty() ? folder_ + QStringLiteral("/home") : home_; }
    QString config() const { return config_.isEmpty() ? folder_ + QStringLiteral("/config") : config_; }
    // A home and settings folder of the test's own choosing (the test's collection world).
    void setHome(const QString &home) { home_ = home; }
    void setConfig(const QString &config) { config_ = config; }
    QString runtime() const { return folder_ + QStringLiteral("/runtime"); }

    // The system's environment with this session's bus, folders and home.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
        env.insert(QStringLiteral("HOME"), home());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config());
        env.insert(QStringLiteral("XDG_DATA_HOME"), folder_ + QStringLiteral("/data"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), folder_ + QStringLiteral("/cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }
    // Puts this process in the session's bus and runtime folder. Only before the process
    // first reaches the session bus (which it joins once).
    void enterBusAndRuntime() const
    {
        qputenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8());
        qputenv("XDG_RUNTIME_DIR", runtime().toUtf8());
    }

    // Starts a copy of sleep named `name` (in a folder of its own) for the session's life.
    bool startDecoy(const QString &name)
    {
        const QString dir = folder_ + QStringLiteral("/decoy") + QString::number(decoys_.size());
        QDir().mkpath(dir);
        const QString path = dir + QLatin1Char('/') + name;
        if (!copySleepTo(path))
            return false;
        auto p = std::make_unique<QProcess>();
        p->start(path, {QStringLiteral("600")});
        const bool started = p->waitForStarted(10000);
        decoys_.push_back(std::move(p));
        return started;
    }
    std::vector<qint64> decoyPids() const
    {
        std::vector<qint64> pids;
        for (const auto &d : decoys_)
            pids.push_back(d->state() == QProcess::Running ? d->processId() : 0);
        return pids;
    }

private:
    QString folder_;
    QString home_, config_;
    QString address_;
    QProcess bus_;
    std::vector<std::unique_ptr<QProcess>> decoys_;
};

}  // namespace testsupport
