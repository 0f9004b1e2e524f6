// Opera hotlists of any size: "quendle-bench-opera --generate COUNT PATH" writes a hotlist of
// COUNT bookmarks (in folders of 50, with descriptions, dates, keys outside the item model
// and a separator now and then); run without it, the benchmarks time reading, writing back
// unchanged and writing after an edit of every item, on 100,000 bookmarks.

#include "app/stores/OperaHotlistCodec.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>

#include <cstdio>
#include <cstring>

namespace {

// A "-" line closes the folder opened before it, so folders never nest. A count of zero or less
// gives the header alone.
QByteArray makeHotlist(int count)
{
    // The fixed seed makes every run of the program build the same hotlist, so timings can be
    // compared between runs.
    QRandomGenerator rng(20261217);
    QByteArray out = "Opera Hotlist version 2.0\nOptions: encoding = utf8, version=3\n\n";
    // The cast comes before the multiplication because 260 bytes a bookmark would overflow an int
    // from about 8.26 million bookmarks.
    out.reserve(qsizetype(count) * 260);
    int id = 1;
    for (int b = 0; b < count; ++b) {
        if (b % 50 == 0) {
            // Nothing is open yet at bookmark 0. From bookmark 50 on, the previous folder must end
            // before the next begins.
            if (b > 0)
                out += "-\n\n";
            out += "#FOLDER\n\tID=" + QByteArray::number(id++) + "\n\tNAME=Folder " + QByteArray::number(b / 50) +
                   "\n\tCREATED=" + QByteArray::number(1100000000 + b) + "\n\tEXPANDED=YES\n\tUNIQUEID=" +
                   QByteArray::number(rng.generate64(), 16).toUpper() + "\n\n";
        }
        // Folders, separators and bookmarks draw on one run of IDs: the first folder gets 1, the
        // separator at bookmark 0 gets 2 and that bookmark gets 3.
        if (b % 97 == 0)
            out += "#SEPERATOR\n\tID=" + QByteArray::number(id++) + "\n\n";
        // The name holds two-byte UTF-8 letters, and the address holds "=" itself, so a reader
        // must split the line at its first "=" only.
        out += "#URL\n\tID=" + QByteArray::number(id++) + "\n\tNAME=Page " + QByteArray::number(b) +
               " \xc3\xa9t\xc3\xa9\n\tURL=http://site" + QByteArray::number(rng.bounded(20000)) +
               ".example.com/path/" + QByteArray::number(b) + "?q=a=b\n\tCREATED=" +
               QByteArray::number(1100000000 + rng.bounded(300000000)) + "\n";
        if (b % 3 == 0)
            out += "\tVISITED=" + QByteArray::number(1400000000 + rng.bounded(1000000)) + "\n";
        if (b % 5 == 0)
            out += "\tDESCRIPTION=first line\x02\x02second line of notes\n";
        out += "\tUNIQUEID=" + QByteArray::number(rng.generate64(), 16).toUpper() + "\n";
        if (b % 7 == 0)
            out += "\tPARTNERID=partner-" + QByteArray::number(b) + "\n";
        out += "\n";
    }
    // Closes the last folder, which the loop leaves open.
    if (count > 0)
        out += "-\n\n";
    return out;
}

const QByteArray &hotlist()
{
    static const QByteArray data = makeHotlist(100000);
    return data;
}

void BM_Read(benchmark::State &state)
{
    hotlist();  // made before the timing
    for (auto _ : state) {
        // Root and props are local to the pass, so freeing the tree is timed along with parsing.
        BmItemPtr root;
        platform::Dict props;
        OperaHotlistCodec::parse(hotlist(), &root, &props);
        benchmark::DoNotOptimize(root);
    }
    state.counters["bytes"] = double(hotlist().size());
}
BENCHMARK(BM_Read)->Unit(benchmark::kMillisecond);

void BM_WriteUnchanged(benchmark::State &state)
{
    BmItemPtr root;
    platform::Dict props;
    OperaHotlistCodec::parse(hotlist(), &root, &props);
    for (auto _ : state) {
        const QByteArray out = OperaHotlistCodec::generate(*root, props);
        // The comparison is inside the timed loop and adds a little to each pass.
        if (out != hotlist())
            state.SkipWithError("not written back byte for byte");
    }
}
BENCHMARK(BM_WriteUnchanged)->Unit(benchmark::kMillisecond);

void BM_WriteEdited(benchmark::State &state)
{
    BmItemPtr root;
    platform::Dict props;
    OperaHotlistCodec::parse(hotlist(), &root, &props);
    // The renaming is done once, before the timing. Folders and separators keep their names.
    root->recursivelyPerformSelector([](BmItem &item) {
        if (item.isBookmark())
            item.setName(item.name() + QStringLiteral(" (edited)"));
    });
    for (auto _ : state)
        benchmark::DoNotOptimize(OperaHotlistCodec::generate(*root, props));
}
BENCHMARK(BM_WriteEdited)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Handled before the benchmark library starts, so generating a file runs no benchmark. A COUNT
    // that is not a number reads as 0.
    if (argc == 4 && std::strcmp(argv[1], "--generate") == 0) {
        QFile file(QString::fromLocal8Bit(argv[3]));
        if (!file.open(QIODevice::WriteOnly) || file.write(makeHotlist(std::atoi(argv[2]))) < 0) {
            std::fprintf(stderr, "cannot write %s\n", argv[3]);
            return 1;
        }
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
