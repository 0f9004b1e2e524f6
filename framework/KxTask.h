#pragma once

// Running command-line tools.
//
// KxDoShellTask starts the tool at launchPath directly with the arguments as a list: no shell
// ever sees them, so no character of an argument has a meaning of its own. The name is the
// one every caller knows; there is no shell.
//
//   launchPath  the tool (an absolute path)
//   arguments   its arguments (none when empty)
//   directory   its working folder; null keeps this process's
//   inputData   written to its standard input, which is then closed; null: the tool shares
//               this process's standard input
//   outputData, errorData
//               receive what the tool wrote to standard output and standard error; null:
//               that stream is not captured and goes where this process's goes
//   wait        wait for the tool to end
//
// With wait, both streams are drained together while the tool runs (a tool that fills one
// pipe never blocks on it) and the tool's exit status is returned (the signal number when a
// signal ended it). Without wait, the call returns kKxTaskNoStatus at once and leaves the
// outs untouched; the tool runs on by itself and what it writes to a stream that was to be
// captured is dropped. The input of a tool not waited for is written, and the tool's end
// collected, by the event loop of the calling thread (the main thread).
//
// A tool that cannot be started (missing, not executable, no resources) gives
// kKxTaskNoStatus, a log line and, on the main thread, a critical alert; the application
// runs on. A tool that ends before it has read all its input does not harm this process:
// the rest of the input is dropped.

#include <QByteArray>
#include <QString>
#include <QStringList>

inline constexpr int kKxTaskNoStatus = -999;

int KxDoShellTask(const QString &launchPath, const QStringList &arguments, const QString &directory,
                  const QByteArray *inputData, QByteArray *outputData, QByteArray *errorData, bool wait);
