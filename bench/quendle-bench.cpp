// Whole-process measurements. Each subcommand prints one JSON line.
//   quendle-bench plist FILE   parse a property list and write it back in its own format
#include "platform/PropertyList.h"

#include <QFile>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

double elapsedMs(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

double peakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

int benchPlist(int argc, char **argv)
{
    if (argc != 1) {
        std::fprintf(stderr, "usage: quendle-bench plist FILE\n");
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[0]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "quendle-bench: cannot open %s\n", argv[0]);
        return 1;
    }
    const QByteArray input = file.readAll();
    file.close();

    using platform::PropertyList;
    auto start = std::chrono::steady_clock::now();
    platform::PlistReadInfo info;
    platform::PlistError error;
    const platform::Value value = PropertyList::read(input, &info, &error);
    const double parseMs = elapsedMs(start);
    if (!error.ok() || value.isNil()) {
        std::fprintf(stderr, "quendle-bench: %s: %s\n", argv[0], qPrintable(error.message));
        return 1;
    }

    platform::PlistXmlOptions options;
    if (!info.doctypePublicId.isEmpty())
        options.doctypePublicId = info.doctypePublicId;
    start = std::chrono::steady_clock::now();
    const QByteArray output = PropertyList::write(value, info.format, options, &error);
    const double writeMs = elapsedMs(start);
    if (!error.ok()) {
        std::fprintf(stderr, "quendle-bench: writing %s: %s\n", argv[0], qPrintable(error.message));
        return 1;
    }

    std::printf("{\"format\":\"%s\",\"bytes\":%lld,\"parse_ms\":%.1f,\"write_ms\":%.1f,\"identical\":%s,"
                "\"peak_rss_mb\":%.1f}\n",
                PropertyList::formatName(info.format), static_cast<long long>(input.size()), parseMs, writeMs,
                output == input ? "true" : "false", peakRssMb());
    return 0;
}

struct Subcommand {
    const char *name;
    const char *usage;
    int (*run)(int argc, char **argv);  // the arguments after the subcommand's name
};

const Subcommand kSubcommands[] = {
    {"plist", "plist FILE", benchPlist},
};

}  // namespace

int main(int argc, char **argv)
{
    if (argc >= 2) {
        for (const Subcommand &s : kSubcommands) {
            if (!std::strcmp(argv[1], s.name))
                return s.run(argc - 2, argv + 2);
        }
    }
    std::fprintf(stderr, "usage:\n");
    for (const Subcommand &s : kSubcommands)
        std::fprintf(stderr, "  quendle-bench %s\n", s.usage);
    return 2;
}
