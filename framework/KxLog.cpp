/*
 * Routes the messages of the log's Qt category to one of three places: the open log file, a sink
 * set in place of the system log, or syslog. A Qt message handler, installed during static
 * initialisation, catches them and hands other categories to the handler it replaced. The file
 * handle is looked at for each message, so the destination can change while the program runs.
 * Separate helpers open a log file private to the user and cut addresses down to what a log may
 * show.
 */
#include "framework/KxLog.h"
#include "framework/KxLogSink.h"
#include "platform/FileIO.h"
#include "platform/StandardPaths.h"

#include <QDateTime>
#include <QUrl>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <syslog.h>
#include <unistd.h>

// While this is set, lines go to the file, and neither the sink nor syslog gets them.
QFile *gLogFileHandle = nullptr;
std::optional<platform::Date> gLaunchDateTime;

namespace kxlog {

namespace {
// Atomic, since a message may arrive on one thread while another sets the sink.
std::atomic<SystemLogSink> gSystemLogSink{nullptr};
}  // namespace

void setSystemLogSink(SystemLogSink sink)
{
    gSystemLogSink = sink;
}

void write(const QString &message)
{
    if (gLogFileHandle) {
        const QDateTime now = QDateTime::currentDateTime();
        // Moves Unix time to the epoch of the launch time so that the two can be subtracted.
        // Without a launch time the field shows the seconds since that epoch.
        const double nowSince2001 = double(now.toMSecsSinceEpoch()) / 1000.0 - platform::Date::kUnixOffset;
        const double elapsed = nowSince2001 - (gLaunchDateTime ? gLaunchDateTime->seconds : 0.0);
        char field[64];
        std::snprintf(field, sizeof field, "%12f", elapsed);
        const QString line = QStringLiteral("+++ ") + now.toString(QStringLiteral("HH:mm:ss.zzz")) + QStringLiteral(" (")
            + QString::fromLatin1(field) + QStringLiteral("): ") + message + QLatin1Char('\n');
        const QByteArray bytes = line.toUtf8();
        // One write per line, then to disk.
        const int fd = gLogFileHandle->handle();
        // The size is tested before the line is added, so the file can pass the cap by a line
        // before it is emptied.
        if (fd >= 0 && ::lseek(fd, 0, SEEK_END) > kLogFileCapBytes && ::ftruncate(fd, 0) == 0)
            ::lseek(fd, 0, SEEK_SET);  // past its cap: the log starts again
        if (fd >= 0) {
            qsizetype done = 0;
            // One call may take only part of the line, so the rest is offered again; an error
            // drops what remains.
            while (done < bytes.size()) {
                const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
                if (n <= 0)
                    break;
                done += n;
            }
            ::fsync(fd);
        }
        return;
    }
    if (const SystemLogSink sink = gSystemLogSink) {
        sink(message);
        return;
    }
    // The system log adds its own date, process name and process identifier.
    static std::once_flag opened;
    std::call_once(opened, [] { openlog(program_invocation_short_name, LOG_PID, LOG_USER); });
    // The message is an argument and not the format, so a percent sign in it is printed as it is.
    syslog(LOG_NOTICE, "%s", message.toUtf8().constData());
}

}  // namespace kxlog

// The log's category is written here, whichever floor sent the message; other categories go
// on to the handler that was there before.
namespace {

QtMessageHandler gOtherMessages = nullptr;

void writeLogCategory(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (context.category && std::strcmp(context.category, platform::lcQuendle().categoryName()) == 0)
        kxlog::write(message);
    else if (gOtherMessages)
        gOtherMessages(type, context, message);
}

// The variable exists for its initialiser, which installs the handler and keeps the earlier one
// for forwarding.
const bool gLogCategoryHandled = (gOtherMessages = qInstallMessageHandler(writeLogCategory), true);

}  // namespace

std::unique_ptr<QFile> KxOpenPrivateLogFile(const QString &name, QString *path)
{
    const QString folder = platform::StandardPaths::stateDirectory(QStringLiteral("quendle"));
    *path = folder + QLatin1Char('/') + name;
    platform::FileIO::makePrivateFolder(folder);
    // The mode given here applies only to a file that this call creates; the fchmod below sets it
    // on one that already exists.
    const int fd = ::open(QFile::encodeName(*path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC,
                          0600);
    if (fd < 0)
        return nullptr;
    struct stat info;
    // These tests use the open descriptor, not the path, so they concern the very file that will
    // be written. Type and owner are checked before the mode is changed.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || ::fchmod(fd, 0600) != 0) {
        ::close(fd);
        return nullptr;
    }
    if (info.st_size > kLogFileCapBytes)
        ::ftruncate(fd, 0);
    auto file = std::make_unique<QFile>();
    // On success the QFile owns the descriptor and closes it; on failure it is still ours to
    // close.
    if (!file->open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return nullptr;
    }
    return file;
}

// Keeps scheme, host, port and path. Text that does not parse or has no scheme is hidden whole,
// and without a host only the first 16 characters of the scheme are shown.
QString KxLogAddress(const QString &address)
{
    QUrl url(address);
    if (!url.isValid() || url.scheme().isEmpty())
        return QStringLiteral("<private>");
    // Without a host (a script, a file's path, a mail address, data) all past the scheme is
    // the sender's own text.
    if (url.host().isEmpty())
        return url.scheme().left(16) + QStringLiteral(":<private>");
    url.setUserInfo(QString());
    url.setQuery(QString());
    url.setFragment(QString());
    return url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}
