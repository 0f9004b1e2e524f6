#pragma once

// The levelled log, on the one log of every floor (platform/Log.h: Qt's category "quendle").
// KxLog(level, format, args...) writes nothing when level > gLogging; the level test comes
// before any formatting. The format takes printf-style directives (%i %d %u %ld %x %f %12f
// %.3f %s %c %p %%) and %@ for any object's description; each directive takes the next
// argument. The framework writes the category's messages, whichever floor sent them: with a
// log file open (gLogFileHandle) each line is "+++ HH:MM:SS.mmm (elapsed): message\n",
// written in one piece and synced to disk; otherwise the message goes to the system log
// (syslog, identified by the process name). Messages of Qt's other categories go on to the
// handler that was there before. Callable from any thread.

#include "platform/Log.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

class QFile;

extern QFile *gLogFileHandle;
extern std::optional<platform::Date> gLaunchDateTime;

namespace kxlog {

// The user's own text (a bookmark's name or description, a piece of a bookmark file) as an
// argument: written out only to a log file the user opened; the system log gets a stand-in.
struct PrivateText {
    QString text;
};

// One formatted argument: the platform log's, or the user's own text.
struct Arg : platform::LogArg {
    using platform::LogArg::LogArg;
    Arg(const PrivateText &p) : platform::LogArg(gLogFileHandle ? p.text : QStringLiteral("<private>")) {}
};

// Expands a format with printf-style directives and %@.
inline QString format(const char *fmt, const std::vector<Arg> &args)
{
    return platform::formatLog(fmt, std::vector<platform::LogArg>(args.begin(), args.end()));
}
void write(const QString &message);
}  // namespace kxlog

// Marks a bookmark's own text for the log (see kxlog::PrivateText).
inline kxlog::PrivateText KxLogPrivate(const QString &text)
{
    return kxlog::PrivateText{text};
}
// An address as it may stand in any log: without its user, password, query and fragment.
QString KxLogAddress(const QString &address);

// A log file the user asked for: `name` in Quendle's state folder (never the desktop), the
// user's alone (mode 0600, a symbolic link in its place refused), new lines after the old. A
// log file is kept below kLogFileCapBytes: past it, it starts again. Null, with *path still
// set, when it cannot be opened.
constexpr qint64 kLogFileCapBytes = qint64(32) << 20;
class QFile;
std::unique_ptr<QFile> KxOpenPrivateLogFile(const QString &name, QString *path);

inline bool KxLogWants(int level)
{
    return level <= gLogging;
}

template <typename... Args>
inline void KxLog(int level, const char *fmt, const Args &...args)
{
    if (level > gLogging)
        return;
    platform::logText(kxlog::format(fmt, std::vector<kxlog::Arg>{kxlog::Arg(args)...}));
}
