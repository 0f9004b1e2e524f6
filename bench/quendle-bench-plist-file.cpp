// quendle-bench plist FILE: parses a property list, writes it back in its own format, and
// prints one JSON line with the format, the milliseconds of each step, whether the output is
// byte-identical to the file, and the peak memory. A program of its own, started by the
// quendle-bench launcher, that holds only the property-list code and Qt Core: the whole
// application's libraries would be most of its start-up.
#include "bench/BenchProcess.h"
#include "platform/FileIO.h"
#include "platform/HeapReservation.h"
#include "platform/PieceQueue.h"
#include "platform/PropertyList.h"

#include <QFile>

#include <cstring>

namespace {

using bench::elapsedMs;
using bench::leave;
using bench::peakRssMb;

int benchPlist(int, char **argv)
{
    QFile file(QString::fromLocal8Bit(argv[0]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "quendle-bench: cannot open %s\n", argv[0]);
        return 1;
    }
    // The file is read through a mapping of the page cache (no copy into fresh memory),
    // or into memory where it cannot be mapped.
    uchar *mapped = file.size() > 0 ? file.map(0, file.size()) : nullptr;
    QByteArray input = mapped ? QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), file.size())
                              : file.readAll();
    const qint64 inputSize = input.size();

    using platform::PropertyList;
    // As a document holds the heap while it reads a file and writes it back for the read-back
    // test: the writing reuses the memory the reading made ready and did not use.
    const platform::HeapHold hold;
    auto start = std::chrono::steady_clock::now();
    platform::PlistReadInfo info;
    platform::PlistError error;
    const platform::Value value = PropertyList::read(input, &info, &error);
    const double parseMs = elapsedMs(start);
    if (!error.ok() || value.isNil()) {
        std::fprintf(stderr, "quendle-bench: %s: %s\n", argv[0], qPrintable(error.message));
        return 1;
    }
    // The tree holds everything from here on (it shares nothing with the input).
    input = QByteArray();
    if (mapped)
        file.unmap(mapped);

    platform::PlistXmlOptions options;
    if (!info.doctypePublicId.isEmpty())
        options.doctypePublicId = info.doctypePublicId;
    // The output is made in pieces and compared with the file as they come, on a thread of its
    // own, as a save writes them: it never lies whole in memory. Every piece is taken, the
    // same or not, so that the whole output is always made.
    bool identical = true;
    platform::FileIO::Comparison comparison(file.fileName());
    platform::PieceQueue pieces(
        [&](const QByteArray &piece, QString *) {
            identical = comparison.next(piece.constData(), size_t(piece.size())) && identical;
            return true;
        },
        [&](QString *) {
            identical = comparison.atEnd() && identical;
            return true;
        });
    const platform::PlistPieceSink sink = [&pieces](QByteArray &piece) { return pieces.take(piece); };
    start = std::chrono::steady_clock::now();
    const bool written = info.format == platform::PlistFormat::Binary
        ? PropertyList::writeBinary(value, sink, &error)
        : PropertyList::writeXml(value, options, sink, &error);
    pieces.close();
    pieces.wait();
    const double writeMs = elapsedMs(start);
    if (!written) {
        std::fprintf(stderr, "quendle-bench: writing %s: %s\n", argv[0], qPrintable(error.message));
        return 1;
    }

    std::printf("{\"format\":\"%s\",\"bytes\":%lld,\"parse_ms\":%.1f,\"write_ms\":%.1f,\"identical\":%s,"
                "\"peak_rss_mb\":%.1f}\n",
                PropertyList::formatName(info.format), static_cast<long long>(inputSize), parseMs, writeMs,
                identical ? "true" : "false", peakRssMb());
    leave(0);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 3 || std::strcmp(argv[1], "plist") != 0) {
        std::fprintf(stderr, "usage: quendle-bench plist FILE\n");
        return 2;
    }
    leave(benchPlist(1, argv + 2));
}
