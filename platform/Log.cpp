/*
 * Expands printf-style formats into text and hands finished messages to Qt's logging category.
 * formatLog walks the format once, copying plain runs and giving each directive the next argument;
 * the kind stored in that argument, not the directive's length modifiers, decides which value is
 * read. logText checks no level itself, since logMessage does so before anything is formatted.
 */
#include "platform/Log.h"

#include <cstdio>
#include <cstring>
#include <string>

int gLogging = 0;

namespace platform {

Q_LOGGING_CATEGORY(lcQuendle, "quendle", QtInfoMsg)

void logText(const QString &message)
{
    // The message goes in as an argument, not as the format, so percent signs in it are written as
    // they stand.
    qCInfo(lcQuendle, "%s", qUtf8Printable(message));
}

QString formatLog(const char *fmt, const std::vector<LogArg> &args)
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
        // The format ended inside a directive; the fragment is kept as text, so "100%" comes out
        // whole.
        if (!conv) {
            out += QString::fromUtf8(dir);
            break;
        }
        ++p;
        // Once the arguments run out, a directive is copied unexpanded. Surplus arguments are
        // ignored.
        if (next >= args.size()) {
            out += QString::fromUtf8(dir, p - dir);
            continue;
        }
        const LogArg &a = args[next++];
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
            // Text under a numeric directive is appended whole, so width and precision have no
            // effect on it.
            if (a.kind == LogArg::Text && conv != 'c') {
                out += a.text;
                break;
            }
            if (conv == 'c' && a.kind == LogArg::Text) {
                out += a.text.left(1);
                break;
            }
            // A real is cut towards zero: 2.9 under %d prints 2.
            const long long v = a.kind == LogArg::Unsigned ? (long long)a.u
                                : a.kind == LogArg::Real   ? (long long)a.d
                                                        : (long long)a.i;
            // The value is a long long by now, so the length is always ll: "%5ld" was reduced to
            // "%5" and becomes "%5lld".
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
            // Text is parsed as a number and gives 0 if it is not one.
            const double v = a.kind == LogArg::Real     ? a.d
                             : a.kind == LogArg::Signed ? double(a.i)
                             : a.kind == LogArg::Unsigned ? double(a.u)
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

}  // namespace platform
