// Parse and write of XML and binary property lists on a generated bookmarks collection.
#include "SafariGenerator.h"
#include "platform/PropertyList.h"

#include <benchmark/benchmark.h>

using platform::PlistFormat;
using platform::PropertyList;

namespace {

// Built on the first call and then shared, so every benchmark works on the same tree. Callers
// fetch it before their timed loop, which keeps generation out of the figures.
const platform::Value &collection()
{
    static const platform::Value v = SafariGenerator().generate(5000);
    return v;
}

void writeBench(benchmark::State &state, PlistFormat format)
{
    const platform::Value &v = collection();
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray out = PropertyList::write(v, format);
        // Summed per pass, so the throughput reflects bytes really produced.
        bytes += out.size();
        benchmark::DoNotOptimize(out.constData());
    }
    state.SetBytesProcessed(bytes);
}

void parseBench(benchmark::State &state, PlistFormat format)
{
    const QByteArray data = PropertyList::write(collection(), format);
    // Without input there is nothing to parse; the return keeps the loop from running after the
    // error.
    if (data.isEmpty()) {
        state.SkipWithError("writer unavailable");
        return;
    }
    for (auto _ : state) {
        // The tree is destroyed at the end of each pass, so the time includes freeing it.
        platform::Value v = PropertyList::read(data);
        benchmark::DoNotOptimize(v);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * data.size());
}

}  // namespace

BENCHMARK_CAPTURE(parseBench, binary, PlistFormat::Binary)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(writeBench, binary, PlistFormat::Binary)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(parseBench, xml, PlistFormat::Xml)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(writeBench, xml, PlistFormat::Xml)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
