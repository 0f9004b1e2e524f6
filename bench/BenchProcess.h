#pragma once

// What every whole-process bench program does around its measurement: time its steps, read its
// peak memory, and leave once its figures are printed.

#include <QDir>
#include <QFile>
#include <QString>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace bench {

// Ends the process once the figures are printed. What is left (a tree read, the documents
// the controller still holds) goes with the process: freeing a large tree value by value only
// delays the exit.
[[noreturn]] inline void leave(int status)
{
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}

// Gives the process a runtime folder of its own under `folder`: the locks it takes on the
// collections it opens are no other program's business (two benches opening one real-world
// file at once would otherwise wait for each other). Call before the application object.
inline void usePrivateRuntimeFolder(const QString &folder)
{
    const QString runtime = folder + QStringLiteral("/runtime");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
}

inline double elapsedMs(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

inline double peakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// The memory the process holds now (resident), from /proc; 0 when it cannot be read.
inline double currentRssMb()
{
    long pages = 0, resident = 0;
    FILE *f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return 0;
    const int read = std::fscanf(f, "%ld %ld", &pages, &resident);
    std::fclose(f);
    return read == 2 ? double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

}  // namespace bench
