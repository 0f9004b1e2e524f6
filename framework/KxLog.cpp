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

QString format(const char *fmt, const std::vector<Arg> &args)
{
    QString out;
    if (!fmt)
        return out;
    size_t next = 0;
    const char *p = fmt;
    while (*p) {
        const char *start = p;
        while (*p && *p != '%')
            ++p;
        if (p > start)
            out += QString::fromUtf8(start, p - start);
        if (!*p)
            break;
        // A directive: %[flags][width][.precision][length]conversion
        const char *dir = p++;
        if (*p == '%') {
            out += QLatin1Char('%');
            ++p;
            continue;
        }
        while (*p && std::strchr("-+ #0", *p))
            ++p;
        while (*p >= '0' && *p <= '9')
            ++p;
        if (*p == '.') {
            ++p;
            while (*p >= '0' && *p <= '9')
                ++p;
        }
        while (*p && std::strchr("hlLqjzt", *p))
            ++p;
        const char conv = *p;
        if (!conv) {
            out += QString::fromUtf8(dir);
            break;
        }
        ++p;
        if (next >= args.size()) {
            out += QString::fromUtf8(dir, p - dir);
            continue;
        }
        const Arg &a = args[next++];
        // The directive without its length modifiers, for snprintf.
        std::string spec;
        for (const char *q = dir; q < p - 1; ++q)
            if (!std::strchr("hlLqjzt", *q))
                spec += *q;
        char buf[512];
        switch (conv) {
        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X':
        case 'o':
        case 'c': {
            if (a.kind == Arg::Text && conv != 'c') {
                out += a.text;
                break;
            }
            if (conv == 'c' && a.kind == Arg::Text) {
                out += a.text.left(1);
                break;
            }
            const long long v = a.kind == Arg::Unsigned ? (long long)a.u
                                : a.kind == Arg::Real   ? (long long)a.d
                                                        : (long long)a.i;
            spec += (conv == 'i') ? "lld" : (conv == 'c' ? std::string("c") : std::string("ll") + conv);
            if (conv == 'c')
                std::snprintf(buf, sizeof buf, spec.c_str(), int(v));
            else
                std::snprintf(buf, sizeof buf, spec.c_str(), v);
            out += QString::fromUtf8(buf);
            break;
        }
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G': {
            const double v = a.kind == Arg::Real     ? a.d
                             : a.kind == Arg::Signed ? double(a.i)
                             : a.kind == Arg::Unsigned ? double(a.u)
                                                       : a.text.toDouble();
            spec += conv;
            std::snprintf(buf, sizeof buf, spec.c_str(), v);
            out += QString::fromUtf8(buf);
            break;
        }
        case 'p':
            out += a.text;
            break;
        default:  // %@, %s and anything else: the argument's description
            out += a.text;
            break;
        }
    }
    return out;
}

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
