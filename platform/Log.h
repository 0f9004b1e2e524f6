#pragma once

// The one log of every floor: Qt's logging category "quendle" (lcQuendle), at level info.
// The application framework writes its messages to the user's log file or the system log
// (KxLog.cpp); in a program without the framework they go to Qt's own handler. A message has
// a level: one above gLogging is neither formatted nor sent. logMessage(level, format,
// args...) takes printf-style directives (%i %d %u %ld %x %f %12f %.3f %s %c %p %%) and %@ for
// any object's description; each directive takes the next argument. Callable from any thread.

#include "platform/Value.h"

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <type_traits>
#include <vector>

// The log's threshold: 0 (the default) writes the essential messages, 5 every message. Set at
// start-up, before other threads run.
extern int gLogging;

namespace platform {

Q_DECLARE_LOGGING_CATEGORY(lcQuendle)

// One formatted argument, taken by value whatever its type.
struct LogArg {
    enum Kind { Text, Signed, Unsigned, Real, Pointer } kind = Text;
    QString text;
    int64_t i = 0;
    uint64_t u = 0;
    double d = 0;
    const void *p = nullptr;

    LogArg(const QString &s) : text(s) {}
    LogArg(const char *s) : text(s ? QString::fromUtf8(s) : QStringLiteral("(null)")) {}
    LogArg(const QByteArray &b) : text(QString::fromUtf8(b)) {}
    LogArg(const QStringList &l) : text(QLatin1Char('(') + l.join(QStringLiteral(", ")) + QLatin1Char(')')) {}
    LogArg(const platform::Value &v) : text(v.isString() ? v.toString() : v.debugDescription()) {}
    LogArg(QChar c) : text(c) {}
    LogArg(char c) : kind(Signed), text(QChar::fromLatin1(c)), i(c) {}
    LogArg(bool b) : kind(Signed), text(b ? QStringLiteral("YES") : QStringLiteral("NO")), i(b) {}
    template <typename T, std::enable_if_t<std::is_integral_v<T> && std::is_signed_v<T>, int> = 0>
    LogArg(T v) : kind(Signed), text(QString::number(int64_t(v))), i(int64_t(v)) {}
    template <typename T, std::enable_if_t<std::is_integral_v<T> && std::is_unsigned_v<T>, int> = 0>
    LogArg(T v) : kind(Unsigned), text(QString::number(uint64_t(v))), u(uint64_t(v)) {}
    template <typename T, std::enable_if_t<std::is_enum_v<T>, int> = 0>
    LogArg(T v) : LogArg(std::underlying_type_t<T>(v)) {}
    LogArg(double v) : kind(Real), text(QString::number(v, 'g', 17)), d(v) {}
    LogArg(float v) : LogArg(double(v)) {}
    LogArg(const void *v) : kind(Pointer), text(QStringLiteral("0x") + QString::number(quintptr(v), 16)), p(v) {}
};

// Expands a format with printf-style directives and %@.
QString formatLog(const char *fmt, const std::vector<LogArg> &args);

inline bool logWants(int level)
{
    return level <= gLogging;
}

// Sends a message, already formatted and of a level wanted, to the log.
void logText(const QString &message);

template <typename... Args>
inline void logMessage(int level, const char *fmt, const Args &...args)
{
    if (logWants(level))
        logText(formatLog(fmt, std::vector<LogArg>{LogArg(args)...}));
}

}  // namespace platform
