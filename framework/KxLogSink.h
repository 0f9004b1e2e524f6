#pragma once

// Where the lines meant for the system log go instead, when set: a test reads there what the
// system log would be given. Null (the start): the system log.

#include <QString>

namespace kxlog {
using SystemLogSink = void (*)(const QString &message);
void setSystemLogSink(SystemLogSink sink);
}  // namespace kxlog
