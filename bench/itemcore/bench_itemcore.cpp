// The item model on a large collection: 100,000 bookmarks in 2,000 folders, one address in
// ten shared with another bookmark. Times building the tree, sorting it, normalising every
// address, extracting the bookmarks and a deep copy; reports the memory a bookmark takes
// beyond its strings.

#include "itemcore/BmItem.h"
#include "itemcore/UrlHelpers.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QRandomGenerator>

#include <malloc.h>

#include <vector>

using platform::Value;

namespace {

// The folder count also decides how the bookmarks spread: buildTree deals them out in turn, which
// gives each folder 100000 / 2000 = 50.
constexpr int kFolders = 2000;
constexpr int kBookmarks = 100000;

// Parallel lists: folderNames is indexed by folder, the other four by bookmark, so entry b of each
// belongs to the same bookmark.
struct Source {
    QStringList folderNames;
    QStringList names;
    QStringList urls;
    QStringList ids;
    std::vector<double> dates;
};

// Mixed case, a leading article, a tilde and a leading space keep the names from being uniform
// input for the sort.
const char *const kWords[] = {"news",  "Mail",  "weather", "recipes", "The Times", "a guide", "Music", "photos",
                              "maps",  "Shop",  "forum",   "wiki",    "Blog",      "video",   "sport", "travel",
                              "~misc", " home", "docs",    "Code",    "research",  "bank",    "school", "games"};

// Built on the first call and kept for the whole process, so the benchmarks work on the same
// strings. The fixed seed repeats names and addresses from run to run; the identifiers come from
// newUUIDString, not from this generator.
const Source &source()
{
    static const Source s = [] {
        Source s;
        QRandomGenerator rng(20261217);
        const auto word = [&] { return QString::fromUtf8(kWords[rng.bounded(int(std::size(kWords)))]); };
        for (int f = 0; f < kFolders; ++f)
            s.folderNames << word() + QLatin1Char(' ') + QString::number(rng.bounded(500));
        for (int b = 0; b < kBookmarks; ++b) {
            s.names << word() + QLatin1Char(' ') + word() + QLatin1Char(' ') + QString::number(rng.bounded(10000));
            // The first bookmark has no earlier address to copy, hence b > 0. Addresses of case 0
            // below hold only a site number, so a few more can coincide by chance.
            if (b > 0 && rng.bounded(10) == 0) {
                s.urls << s.urls.at(rng.bounded(b));  // a duplicate address
            } else {
                const int site = rng.bounded(20000);
                QString url;
                switch (b % 5) {
                case 0: url = QStringLiteral("http://www.site%1.example.com/").arg(site); break;
                case 1:
                    url = QStringLiteral("https://Site%1.example.org/articles/%2/index.html").arg(site).arg(b);
                    break;
                case 2:
                    // The %20 stays in the address: each arg call fills the lowest marker left,
                    // and three calls use up %1 to %3. Bookmark 7 gets the path /7/post and id=49.
                    url = QStringLiteral("http://blog%1.example.net/%2/post?id=%3&ref=a%20b")
                              .arg(site).arg(b).arg(b * 7);
                    break;
                case 3: url = QStringLiteral("http://example%1.com:8080/docs//page%2.html#top").arg(site).arg(b); break;
                default: url = QStringLiteral("feed://news%1.example.com/rss/%2.xml").arg(site).arg(b); break;
                }
                s.urls << url;
            }
            s.ids << BmItem::newUUIDString();
            s.dates.push_back(200000000.0 + b);
        }
        return s;
    }();
    return s;
}

// Makes a new tree on each call from the shared strings of source(). Parents are attached before
// their children, and the folders vector serves only to find a parent by index.
BmItemPtr buildTree()
{
    const Source &s = source();
    BmItemPtr root = BmItem::bmItemNodeType(BmItem::Root);
    BmItemPtr bar = BmItem::bmItemNodeType(BmItem::Bar);
    BmItemPtr menu = BmItem::bmItemNodeType(BmItem::Menu);
    bar->setToQuendleParent(root);
    menu->setToQuendleParent(root);
    std::vector<BmItemPtr> folders;
    folders.reserve(kFolders);
    for (int f = 0; f < kFolders; ++f) {
        BmItemPtr folder = BmItem::bmItemNodeType(BmItem::Folder);
        folder->setName(Value(s.folderNames.at(f)));
        folder->setChildren(BmItemList{});
        // A quarter nested one level down, the rest in the menu, a few on the bar.
        BmItem *parent = f < 20 ? bar.get() : (f % 4 == 0 && f > 100) ? folders[size_t(f / 2)].get() : menu.get();
        // f / 2 is smaller than f, so the parent is already in the vector. Such parents can be
        // nested themselves: folder 208 goes into 104, 104 into 52, and 52 is in the menu.
        folder->setToQuendleParent(parent);
        folders.push_back(folder);
    }
    for (int b = 0; b < kBookmarks; ++b) {
        BmItemPtr item = BmItem::bmItem();
        // Room for the four values set below: name, address, identifier and date.
        item->reserveAttributes(4);
        item->setObject(BmItem::kName, Value(s.names.at(b)));
        item->setObject(BmItem::kUrl, Value(s.urls.at(b)));
        item->setObject(BmItem::kPersistentIdentifier, Value(s.ids.at(b)));
        item->setAdddate(Value::date(s.dates[size_t(b)]));
        // Dealt out in turn: bookmark 2005 goes into folder 5.
        item->setToQuendleParent(folders[size_t(b % kFolders)]);
    }
    return root;
}

BmSortSettings sortSettings()
{
    BmSortSettings settings;
    settings.sortFoldersAt = BmSortSettings::FoldersFirst;
    settings.filterIgnoredPrefixes = true;
    // Names that begin with "The Times" give the prefix filter something to work on.
    settings.ignoredPrefixes = {"The ", "A "};
    return settings;
}

void BM_BuildTree(benchmark::State &state)
{
    // Makes the strings before the loop; otherwise the first iteration would be charged for
    // generating them.
    source();
    for (auto _ : state) {
        BmItemPtr root = buildTree();
        benchmark::DoNotOptimize(root.get());
        // The tree is freed with the clock stopped, so only building counts. Without the explicit
        // reset it would be freed at the end of the body, with the clock running.
        state.PauseTiming();
        root.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildTree)->Unit(benchmark::kMillisecond);

// sortTree works in place, so each iteration sorts a fresh copy; sorting the same tree again would
// measure input already in order. Copying and freeing are left out of the time.
void BM_SortTree(benchmark::State &state)
{
    const BmItemPtr unsorted = buildTree();
    const BmSortSettings settings = sortSettings();
    for (auto _ : state) {
        state.PauseTiming();
        BmItemPtr copy = unsorted->deepOrphanedCopySameIDs(true);
        state.ResumeTiming();
        copy->sortTree(settings);
        state.PauseTiming();
        copy.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SortTree)->Unit(benchmark::kMillisecond);

void BM_NormalizeAllAddresses(benchmark::State &state)
{
    const QStringList &urls = source().urls;
    for (auto _ : state) {
        // The sum depends on the result of each call, which keeps the compiler from dropping the
        // work.
        qsizetype total = 0;
        for (const QString &url : urls)
            total += urlhelp::normalizedURL(url).size();
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_NormalizeAllAddresses)->Unit(benchmark::kMillisecond);

void BM_ExtractBookmarksOnly(benchmark::State &state)
{
    const BmItemPtr root = buildTree();
    for (auto _ : state) {
        // The list is released at the end of the body with the clock running, so its release is
        // part of the time.
        BmItemList all = root->extractBookmarksOnly();
        benchmark::DoNotOptimize(all.data());
    }
}
BENCHMARK(BM_ExtractBookmarksOnly)->Unit(benchmark::kMillisecond);

void BM_DeepCopy(benchmark::State &state)
{
    const BmItemPtr root = buildTree();
    for (auto _ : state) {
        BmItemPtr copy = root->deepOrphanedCopySameIDs(true);
        benchmark::DoNotOptimize(copy.get());
        state.PauseTiming();
        copy.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DeepCopy)->Unit(benchmark::kMillisecond);

// Heap bytes the tree adds per bookmark. The strings are made beforehand and the tree shares
// them, so the figure is what the model itself costs; the normalised addresses that differ
// from their address are strings of their own and are reported apart.
void BM_MemoryPerBookmark(benchmark::State &state)
{
    // Must come before the first heap reading, or the strings themselves would be counted as part
    // of the tree.
    const Source &s = source();
    for (auto _ : state) {
        malloc_trim(0);
        const size_t before = mallinfo2().uordblks;
        BmItemPtr root = buildTree();
        // Read while the tree is alive. The folders vector of buildTree is already gone and does
        // not count.
        const size_t after = mallinfo2().uordblks;
        root.reset();

        const size_t beforeNorm = mallinfo2().uordblks;
        std::vector<QString> normalized;
        normalized.reserve(size_t(kBookmarks));
        // Read after reserve, so that the vector's own array is not taken for string memory.
        const size_t reserved = mallinfo2().uordblks;
        for (const QString &url : s.urls) {
            QString n = urlhelp::normalizedURL(url);
            // Equal data pointers mean that the normalised address still shares the original's
            // buffer and costs nothing extra; an empty string stands in for it. The others are
            // kept alive until the next reading.
            normalized.push_back(n.constData() == url.constData() ? QString() : n);
        }
        const size_t afterNorm = mallinfo2().uordblks;
        (void)beforeNorm;

        // The folders, the bar and the menu are spread over the bookmarks too: 30,000,000 bytes of
        // growth would give 300 per bookmark.
        const double total = double(after - before) / kBookmarks;
        const double normStrings = double(afterNorm - reserved) / kBookmarks;
        state.counters["bytes_per_bookmark_total"] = total;
        state.counters["normalized_url_string_bytes"] = normStrings;
        // The subtraction rests on the tree holding normalised strings like those measured above.
        // With 400 in total and 90 for strings, 310 remain.
        state.counters["bytes_per_bookmark_beyond_strings"] = total - normStrings;
    }
}
// One pass is enough, since the figures come from heap readings and not from the time.
BENCHMARK(BM_MemoryPerBookmark)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

// Written out instead of using the library's ready-made main, so that a QCoreApplication exists
// while the benchmarks run.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
