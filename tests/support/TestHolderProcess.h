#pragma once

// Runs quendle-test-holder (see support/TestHolder.cpp) in a session's environment, under the
// name given (a copy of it named "Vigilor" describes itself as Vigilor).

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>

namespace testsupport {

inline QString testHolderPath()
{
    return qEnvironmentVariable("QUENDLE_BUILD_DIR") + QStringLiteral("/tests/quendle-test-holder");
}

// A copy of the holder at path (its folders made).
inline bool copyTestHolderTo(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::remove(path);
    return QFile::copy(testHolderPath(), path)
           && QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Starts the holder (or a copy of it at `program`) and answers it once it said "ready" (or
// "refused", or nothing within 10 s: *answer says which).
inline std::unique_ptr<QProcess> startTestHolder(const QStringList &arguments, const QProcessEnvironment &env,
                                                 QString *answer = nullptr, const QString &program = QString())
{
    auto p = std::make_unique<QProcess>();
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::SeparateChannels);
    p->start(program.isEmpty() ? testHolderPath() : program, arguments);
    QString said;
    if (p->waitForStarted(10000)) {
        while (!p->canReadLine() && p->waitForReadyRead(10000)) {
        }
        said = QString::fromUtf8(p->readLine()).trimmed();
    }
    if (answer)
        *answer = said;
    return p;
}

inline void stopTestHolder(QProcess &p, bool kill = false)
{
    if (p.state() == QProcess::NotRunning)
        return;
    if (kill)
        p.kill();
    else
        p.terminate();
    p.waitForFinished(10000);
}

}  // namespace testsupport
