#pragma once

// The levelled log. KxLog(level, format, args...) writes nothing when level > gLogging;
// the level test comes before any formatting. The format takes printf-style directives
// (%i %d %u %ld %x %f %12f %.3f %s %c %p %%) and %@ for any object's description; each
// directive takes the next argument. With a log file open (gLogFileHandle) each line is
// "+++ HH:MM:SS.mmm (elapsed): message\n", written in one piece and synced to disk;
// otherwise the message goes to the system log (syslog, identified by the process name).
// Callable from any thread.

#include "platform/Log.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <type_traits>
#include <vector>

class QFile;

extern int gLogging;
extern QFile *gLogFileHandle;
extern std::optional<platform::Date> gLaunchDateTime;

namespace kxlog {

using Arg = platform::LogArg;

// Expands a format with printf-style directives and %@.
inline QString format(const char *fmt, const std::vector<Arg> &args)
{
    return platform::formatLog(fmt, args);
}
void write(const QString &message);
}  // namespace kxlog

inline bool KxLogWants(int level)
{
    return level <= gLogging;
}

template <typename... Args>
inline void KxLog(int level, const char *fmt, const Args &...args)
{
    if (level > gLogging)
        return;
    kxlog::write(kxlog::format(fmt, std::vector<kxlog::Arg>{kxlog::Arg(args)...}));
}
