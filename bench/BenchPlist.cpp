// quendle-bench plist FILE: parses a property list, writes it back in its own format, and
// prints one JSON line with the format, the milliseconds of each step, whether the output is
// byte-identical to the file, and the peak memory.
#include "bench/BenchPlist.h"

#include "bench/BenchProcess.h"
#include "platform/FileIO.h"
#include "platform/PropertyList.h"

#include <cstring>

namespace bench {

int benchPlist(int, char **argv)
{
    const QString path = QString::fromLocal8Bit(argv[0]);
    QByteArray input;
    QString readError;
    if (!platform::FileIO::readAll(path, &input, &readError)) {
        std::fprintf(stderr, "quendle-bench: %s\n", qPrintable(readError));
        return 1;
    }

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
    // The output is made in pieces and compared with the bytes read as they come, as the
    // read-back test of a document does. Every piece is taken, the same or not, so that the
    // whole output is always made.
    bool identical = true;
    qsizetype at = 0;
    const platform::PlistPieceSink sink = [&](QByteArray &piece) {
        identical = identical && piece.size() <= input.size() - at
            && std::memcmp(piece.constData(), input.constData() + at, size_t(piece.size())) == 0;
        at += piece.size();
        return true;
    };
    start = std::chrono::steady_clock::now();
    const bool written = info.format == platform::PlistFormat::Binary
        ? PropertyList::writeBinary(value, sink, &error, info.binaryLayout)
        : PropertyList::writeXml(value, options, sink, &error);
    const double writeMs = elapsedMs(start);
    if (!written) {
        std::fprintf(stderr, "quendle-bench: writing %s: %s\n", argv[0], qPrintable(error.message));
        return 1;
    }
    identical = identical && at == input.size();

    std::printf("{\"format\":\"%s\",\"bytes\":%lld,\"parse_ms\":%.1f,\"write_ms\":%.1f,\"identical\":%s,"
                "\"peak_rss_mb\":%.1f}\n",
                PropertyList::formatName(info.format), static_cast<long long>(input.size()), parseMs, writeMs,
                identical ? "true" : "false", peakRssMb());
    return 0;
}

}  // namespace bench
