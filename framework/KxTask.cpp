#include "framework/KxTask.h"

#include "framework/KxAlert.h"
#include "framework/KxLocalizedString.h"
#include "framework/KxLog.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

namespace {

QString argumentsDescription(const QStringList &arguments)
{
    return kxlog::format("%@", {kxlog::Arg(arguments)});
}

void configure(QProcess &process, const QString &launchPath, const QStringList &arguments, const QString &directory,
               bool feedsInput, bool capturesOutput, bool capturesErrors, bool wait)
{
    process.setProgram(launchPath);
    process.setArguments(arguments);
    if (!directory.isNull())
        process.setWorkingDirectory(directory);
    if (!feedsInput)
        process.setInputChannelMode(QProcess::ForwardedInputChannel);

    // A stream that is not captured goes where ours goes. One that is captured but not waited
    // for is read by nobody: it goes nowhere rather than into a pipe that fills up.
    if (!capturesOutput && !capturesErrors)
        process.setProcessChannelMode(QProcess::ForwardedChannels);
    else if (!capturesOutput)
        process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    else if (!capturesErrors)
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    else
        process.setProcessChannelMode(QProcess::SeparateChannels);
    if (capturesOutput && !wait)
        process.setStandardOutputFile(QProcess::nullDevice());
    if (capturesErrors && !wait)
        process.setStandardErrorFile(QProcess::nullDevice());
}

QString processName()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationName();
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget().section(QLatin1Char('/'), -1);
}

void reportLaunchFailure(const QString &launchPath, const QStringList &arguments, const QString &reason)
{
    KxLog(0, "KxDoShellTask: NSTask %@ %@ failed.", launchPath, arguments);
    KxLog(0, "KxDoShellTask: %@", reason);

    // The shared alert belongs to the main thread; elsewhere the log lines must do.
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return;
    KxAlert &alert = KxAlert::sharedAlert();
    const QString id = alert.pushConfiguration(QStringLiteral("KxDoShellTask"));
    alert.removeAllSubviews();
    alert.setIconStyle(1);
    alert.setTitleText(QStringLiteral("%1: %2 %3").arg(KxLocalizedString(QStringLiteral("failed")), launchPath,
                                                         argumentsDescription(arguments)));
    alert.setSmallText(KxLocalizedString(QStringLiteral("insufficientResources"), "i@", 3, processName()));
    alert.setFirstButtonTitle(KxLocalizedString(QStringLiteral("ok")));
    alert.display();
    alert.show();
    alert.runModalDialog();
    alert.popConfiguration(id);
}

}  // namespace

int KxDoShellTask(const QString &launchPath, const QStringList &arguments, const QString &directory,
                  const QByteArray *inputData, QByteArray *outputData, QByteArray *errorData, bool wait)
{
    KxLog(5, "about to launch shell task \"%@\"\n   in directory \"%@\"\n   with args %@", launchPath, directory,
          arguments);

    // Without wait the process object outlives this call and goes when the tool has ended.
    QProcess *process = new QProcess;
    configure(*process, launchPath, arguments, directory, inputData != nullptr, outputData != nullptr,
              errorData != nullptr, wait);
    process->start(QIODevice::ReadWrite);
    if (!process->waitForStarted(-1)) {
        const QString reason = process->errorString();
        delete process;
        reportLaunchFailure(launchPath, arguments, reason);
        return kKxTaskNoStatus;
    }

    // A tool that has ended already, or ends before reading everything, leaves the rest
    // unwritten: the writes see a closed pipe (EPIPE), never a SIGPIPE that would end us.
    if (inputData) {
        process->write(*inputData);
        process->closeWriteChannel();
    }
    KxLog(5, "Task is working now");

    if (!wait) {
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        KxLog(5, "Releasing task and pipes");
        KxLog(5, "Task returned %i.  Got %i bytes in stdout.", kKxTaskNoStatus, 0);
        return kKxTaskNoStatus;
    }

    // Both streams are read while waiting, so neither pipe can fill up and stall the tool.
    process->waitForFinished(-1);
    const int status = process->exitCode();
    if (outputData)
        *outputData = process->readAllStandardOutput();
    if (errorData)
        *errorData = process->readAllStandardError();
    KxLog(5, "Releasing task and pipes");
    delete process;
    KxLog(5, "Task returned %i.  Got %i bytes in stdout.", status, outputData ? int(outputData->size()) : 0);
    return status;
}
