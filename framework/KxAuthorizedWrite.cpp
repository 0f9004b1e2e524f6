/*
 * Writes data to a file, first with the user's own rights and, if that fails, through a helper
 * program started by pkexec. The helper gets the path as an argument and the data on its standard
 * input, and its exit status decides the result. Meanwhile the caller waits in a nested event
 * loop. A launcher or helper that is missing or did not run leads to an alert; an error reported
 * by the helper itself goes to the log only.
 */
#include "framework/KxAuthorizedWrite.h"

#include "framework/KxAlert.h"
#include "framework/KxAppHooks.h"
#include "framework/KxLocalizedString.h"
#include "framework/KxLog.h"
#include "framework/authorizedtool/AuthorizedToolRequest.h"
#include "platform/Bundle.h"
#include "platform/FileIO.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {

// Null means no override. An empty but non-null text is still one, so a test can act out a missing
// pkexec.
QString gLauncherForTesting;
QString gToolForTesting;

// What pkexec answers when it ran nothing: 126 when the administrator's dialog was dismissed
// or authorisation was refused, 127 when it could not ask (no authentication agent).
constexpr int kLauncherNotAuthorized = 126;
constexpr int kLauncherCouldNotAsk = 127;

void alertCouldNotWrite(const QString &path, const QString &reason)
{
    // One arg call with all five texts fills the markers in a single pass, so a "%1" inside the
    // path is not taken for a marker.
    const QString message = QStringLiteral("%1\n\n%2: %3\n\n%4\n%5")
                                .arg(KxLocalizedString(QStringLiteral("couldNotWriteFile")),
                                     KxLocalizedString(QStringLiteral("Failed")),
                                     QStringLiteral("KxAuthorizedWriteDataToFile"),
                                     KxLocalizedString(QStringLiteral("needsAdministratorRights%0"), "@", path), reason);
    KxAlert::runModalDialogTitle(KxLocalizedString(QStringLiteral("sorry")), message);
}

// Runs the launcher with the request, the data on its standard input, and waits for its end
// while the application's windows go on being drawn. The exit status, or -1 when it did not
// start or crashed.
int runLauncher(const QString &launcher, const QStringList &arguments, const QByteArray &data, QString *errorText)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    // A program that cannot start never emits finished, so the loop needs this second way out.
    // After a crash finished does come, and other errors must not end the wait early.
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&loop](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            loop.quit();
    });
    process.start(launcher, arguments);
    // A start can fail before the loop runs. The quit is then lost, and entering the loop would
    // wait forever.
    if (process.state() != QProcess::NotRunning) {
        process.write(data);
        // Closes once the data is written, which gives the helper its end of input.
        process.closeWriteChannel();
        // User input is held back so that no click can begin another action in the middle of this
        // one.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    *errorText = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    // A write error alone does not count as failure here; a helper that ended normally is judged
    // by its exit status.
    if (process.error() == QProcess::FailedToStart || process.exitStatus() != QProcess::NormalExit) {
        if (errorText->isEmpty())
            *errorText = process.errorString();
        return -1;
    }
    return process.exitCode();
}

}  // namespace

QString KxAuthorizedToolPath()
{
    if (!gToolForTesting.isNull())
        return gToolForTesting;
    const QString share = platform::Bundle::sharedResourcesPath();
    if (share.isEmpty())
        return QString();
    // With a share path of /usr/share/quendle this gives /usr/libexec/quendle/KxAuthorizedTool.
    return QDir::cleanPath(share + QStringLiteral("/../../libexec/quendle/KxAuthorizedTool"));
}

QString KxAuthorizedToolLauncherPath()
{
    if (!gLauncherForTesting.isNull())
        return gLauncherForTesting;
    return QStandardPaths::findExecutable(QStringLiteral("pkexec"));
}

QStringList KxAuthorizedToolArguments(const QString &path)
{
    return {KxAuthorizedToolPath(), QString::fromLatin1(authorizedtool::kCommandWriteFile), path};
}

void KxSetAuthorizedToolForTesting(const QString &launcher, const QString &tool)
{
    gLauncherForTesting = launcher;
    gToolForTesting = tool;
}

bool KxAuthorizedWriteDataToFile(const QByteArray &data, const QString &path)
{
    // Without a main bundle nothing is tried, not even the plain write, and no alert appears.
    if (!KxAppHooks::mainBundle || !KxAppHooks::mainBundle())
        return false;

    QString error;
    if (platform::FileIO::writeAtomically(path, data, &error)) {
        KxLog(5, "was able to write to file without authentication.");
        return true;
    }
    KxLog(4, "KxAuthorizedWriteDataToFile: could not write %@ (%@); asking for administrator rights", path, error);

    const QString launcher = KxAuthorizedToolLauncherPath();
    const QString tool = KxAuthorizedToolPath();
    if (launcher.isEmpty()) {
        KxLog(0, "KxAuthorizedWriteDataToFile: pkexec is not installed");
        alertCouldNotWrite(path, KxLocalizedString(QStringLiteral("installPkexec")));
        return false;
    }
    // Checked before the launch, so a missing helper gets its own message and the user is not
    // asked for a password in vain.
    if (tool.isEmpty() || !QFileInfo(tool).isExecutable()) {
        KxLog(0, "KxAuthorizedWriteDataToFile: the helper %@ is missing", tool);
        alertCouldNotWrite(path, KxLocalizedString(QStringLiteral("authorizedToolMissing%0"), "@", tool));
        return false;
    }

    KxLog(5, "about to launch helper tool");
    QString errorText;
    const int status = runLauncher(launcher, KxAuthorizedToolArguments(path), data, &errorText);
    KxLog(4, "KxAuthorizedTool returned error = %i", status);
    if (status == authorizedtool::kWritten)
        return true;
    // These statuses share one alert; the text from the launcher goes only to the log.
    if (status < 0 || status == kLauncherNotAuthorized || status == kLauncherCouldNotAsk) {
        KxLog(0, "KxAuthorizedWriteDataToFile: the helper did not run: %@", errorText);
        alertCouldNotWrite(path, KxLocalizedString(QStringLiteral("notAuthorized")));
        return false;
    }
    // The helper ran and reported its own error.
    KxLog(0, "KxAuthorizedWriteDataToFile: the helper could not write %@: %@", path, errorText);
    return false;
}
