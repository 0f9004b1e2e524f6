#include "framework/KxLog.h"

#include <QDateTime>
#include <QUrl>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <syslog.h>
#include <unistd.h>

int gLogging = 0;
QFile *gLogFileHandle = nullptr;
std::optional<platform::Date> gLaunchDateTime;

namespace kxlog {

void write(const QString &message)
{
    if (gLogFileHandle) {
        const QDateTime now = QDateTime::currentDateTime();
        const double nowSince2001 = double(now.toMSecsSinceEpoch()) / 1000.0 - platform::Date::kUnixOffset;
        const double elapsed = nowSince2001 - (gLaunchDateTime ? gLaunchDateTime->seconds : 0.0);
        char field[64];
        std::snprintf(field, sizeof field, "%12f", elapsed);
        const QString line = QStringLiteral("+++ ") + now.toString(QStringLiteral("HH:mm:ss.zzz")) + QStringLiteral(" (")
            + QString::fromLatin1(field) + QStringLiteral("): ") + message + QLatin1Char('\n');
        const QByteArray bytes = line.toUtf8();
        // One write per line, then to disk.
        const int fd = gLogFileHandle->handle();
        if (fd >= 0) {
            qsizetype done = 0;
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
    // The system log adds its own date, process name and process identifier.
    static std::once_flag opened;
    std::call_once(opened, [] { openlog(program_invocation_short_name, LOG_PID, LOG_USER); });
    syslog(LOG_NOTICE, "%s", message.toUtf8().constData());
}

}  // namespace kxlog

// The platform layer's messages go to this log.
namespace {
const bool gPlatformLogHooked = (platform::setLogHook({[](int level) { return level <= gLogging; }, &kxlog::write}), true);
}  // namespace

QString KxLogAddress(const QString &address)
{
    QUrl url(address);
    if (!url.isValid() || url.scheme().isEmpty())
        return QStringLiteral("<private>");
    url.setUserInfo(QString());
    url.setQuery(QString());
    url.setFragment(QString());
    return url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}
