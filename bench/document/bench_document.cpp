// The duplicate finder and the tree searcher on a large collection: bookmarks in folders of
// fifty, one address in ten repeating an earlier one. The duplicate search runs through the
// finder as the document starts it (snapshot, search, pairs checked against the tree), on
// 100,000 and on 1,000,000 bookmarks to show that it grows linearly; the search alone is
// timed too. The text search looks through every name and address, ignoring case.

#include "app/document/Dupes.h"
#include "app/document/DupesDocLink.h"
#include "app/document/DuplicateSearch.h"
#include "app/document/QuendleTreeSearcher.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <map>

using platform::Value;

namespace {

class BenchDoc : public DupesDocLink {
public:
    BmItemPtr root_;
    BmItemPtr root() const override { return root_; }
};

// n bookmarks; every tenth repeats the address of a bookmark earlier in the tree (one that is
// not itself a repeat), so a tenth of the bookmarks make one pair each.
BmItemPtr makeTree(int n)
{
    BmItemPtr root = BmItem::bmItemNodeType(BmItem::Root);
    BmItemPtr bar = BmItem::bmItemNodeType(BmItem::Bar);
    bar->setToQuendleParent(root);
    BmItemPtr folder;
    for (int i = 0; i < n; ++i) {
        if (i % 50 == 0) {
            folder = BmItem::bmItemNodeType(BmItem::Folder);
            folder->setName(Value(QStringLiteral("Folder %1").arg(i / 50)));
            folder->setToQuendleParent(bar);
        }
        const int site = (i % 10 == 9) ? (i >= 5000 ? i - 4999 : i - 9) : i;
        BmItemPtr b = BmItem::bmItem();
        b->setName(Value(QStringLiteral("Page %1 of the site").arg(i)));
        b->setUrl(Value(QStringLiteral("http://www.site%1.example/path/%2/index.html").arg(site % 5000).arg(site)));
        b->setToQuendleParent(folder);
    }
    return root;
}

const BmItemPtr &tree(int n)
{
    static std::map<int, BmItemPtr> trees;
    BmItemPtr &t = trees[n];
    if (!t)
        t = makeTree(n);
    return t;
}

void BM_DupesAnalyze(benchmark::State &state)
{
    auto doc = std::make_shared<BenchDoc>();
    doc->root_ = tree(int(state.range(0)));
    Dupes dupes{std::weak_ptr<DupesDocLink>(doc)};
    size_t pairs = 0;
    for (auto _ : state) {
        dupes.doAnalyzeExceptAllowed(false, {}, false);
        pairs = dupes.dupedBookmarkPairs().size();
    }
    state.counters["pairs"] = double(pairs);
    state.counters["bookmarks"] = double(state.range(0));
}
BENCHMARK(BM_DupesAnalyze)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_DuplicateSearchOnly(benchmark::State &state)
{
    const auto snapshot = DuplicateSearch::snapshotOfBookmarks(tree(int(state.range(0)))->extractBookmarksOnly());
    size_t pairs = 0;
    for (auto _ : state)
        pairs = DuplicateSearch::findPairs(snapshot, {}).pairs.size();
    state.counters["pairs"] = double(pairs);
}
BENCHMARK(BM_DuplicateSearchOnly)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_TextSearchNamesAndAddresses(benchmark::State &state)
{
    const BmItemPtr &root = tree(100000);
    size_t found = 0;
    for (auto _ : state)
        found = QuendleTreeSearcher::searchFor(QuendleTreeSearcher::kSearchBookmarks, QStringLiteral("Site42"),
                                               {QStringLiteral("name"), QStringLiteral("url")},
                                               QuendleTreeSearcher::kIgnoreCase | QuendleTreeSearcher::kContains, {},
                                               root)
                    .size();
    state.counters["found"] = double(found);
}
BENCHMARK(BM_TextSearchNamesAndAddresses)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
