// Whole-process measurements of the main window's tags on the offscreen platform. Prints one
// JSON line.
//   quendle-bench-tags [BOOKMARKS [TAGS]]   (default 100000 bookmarks, 5000 distinct tags)
// Builds a tag-based collection of that many bookmarks in folders, each with 1 to 5 tags
// drawn from TAGS distinct ones (a few tags are common, most are rare, as people tag), shows
// it in its main window and measures:
//   count_tags_ms          the document's counted set of tags;
//   cloud_layout_first_ms  the big cloud's first layout of those tags (measuring every text);
//   cloud_layout_ms        a layout again, as a new collection or a resize makes it (median);
//   cloud_update_ms        counting and laying out together, as every refresh does (median);
//   tag_click_ms           a click on a tag until the filtered outline has painted (median
//                          over tags of every frequency), and its worst case;
//   filter_list_ms         of that, the document's filtered list sorted by name for the most
//                          frequent tag (the worst case).
// Each figure is wall-clock time; the *_cpu_ms twins are the main thread's processor time
// for the same work, which a machine busy with other processes inflates far less.
// Run it with QT_QPA_PLATFORM=offscreen for a machine without a display.
#include "bench/BenchProcess.h"
#include "WindowBenchSupport.h"

#include "app/document/BmDataSource.h"
#include "app/document/BmDoc.h"
#include "app/document/BmTreeEditor.h"
#include "app/document/QuendleDocumentController.h"
#include "app/stores/Browfile.h"
#include "app/windows/MainWindowController.h"
#include "app/windows/MainWindowTagFilter.h"
#include "app/windows/QuendleOutlineView.h"
#include "framework/widgets/KxDocChildWindow.h"
#include "itemcore/BmItem.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <ctime>
#include <vector>

namespace {

// The processor time of this thread, in milliseconds.
double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

BmItemPtr buildTree(int bookmarks, int distinctTags)
{
    std::mt19937_64 random(27);
    // Tag i is drawn with a weight of 1 / (i + 1): a long tail of rare tags.
    std::vector<double> weights(distinctTags);
    for (int i = 0; i < distinctTags; ++i)
        weights[i] = 1.0 / (i + 1);
    std::discrete_distribution<int> pickTag(weights.begin(), weights.end());
    std::uniform_int_distribution<int> tagsPerBookmark(1, 5);
    QStringList tagNames;
    static const char *stems[] = {"news", "mac", "linux", "recipe", "travel", "music", "work", "photo", "python",
                                  "design", "video", "science", "history", "garden", "books", "finance"};
    for (int i = 0; i < distinctTags; ++i)
        tagNames << QStringLiteral("%1-%2").arg(QLatin1String(stems[i % 16])).arg(i);

    BmItemPtr root = BmItem::bmItemNodeType(BmItem::Root);
    BmItemPtr folder;
    for (int b = 0; b < bookmarks; ++b) {
        if (b % 500 == 0) {
            folder = BmItem::bmItemNodeType(BmItem::Folder);
            folder->setName(platform::Value(QStringLiteral("Folder %1").arg(b / 500)));
            folder->setToQuendleParent(root);
        }
        BmItemPtr item = BmItem::bmItemNodeType(BmItem::Bookmark);
        item->setName(platform::Value(QStringLiteral("Bookmark %1 about %2").arg(b).arg(tagNames[b % distinctTags])));
        item->setUrl(platform::Value(QStringLiteral("https://site%1.example.org/page/%2").arg(b % 9973).arg(b)));
        platform::StringSet tags;
        const int n = tagsPerBookmark(random);
        while (int(tags.size()) < n)
            tags.insert(tagNames[pickTag(random)]);
        // Every tag appears at least once.
        if (b < distinctTags)
            tags.insert(tagNames[b]);
        item->setTags(platform::Value(tags));
        item->setToQuendleParent(folder);
    }
    return root;
}

}  // namespace

int main(int argc, char **argv)
{
    const int bookmarks = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int distinctTags = argc > 2 ? std::atoi(argv[2]) : 5000;
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    bench::usePrivateRuntimeFolder(config.path());
    QApplication app(argc, argv);
    platform::UserDefaults::setApplicationIdentifier(QStringLiteral("org.quendle.Quendle"));

    BmTreeEditor editor;
    editor.installAsTreeEdits();
    BmItemDocChildWindowController::setTreeEditor(&editor);
    MainWindowController::installAsMainWindowMaker();

    const BrowfilePtr record =
        Browfile::initWithBrowservName(QStringLiteral("Firefox"), QString(), Browfile::kStoreMediaStandalone, QString(),
                                       QString(), config.path() + QStringLiteral("/tags.html"));
    record->setIsHierarchical(false);
    const std::shared_ptr<BmDoc> doc = BmDoc::bmDocWithBrowfile(record);
    if (!doc)
        return 1;
    doc->setTreeWithRoot(buildTree(bookmarks, distinctTags), false);
    QuendleDocumentController::sharedDocumentController().addDocument(doc);
    auto *window = dynamic_cast<MainWindowController *>(doc->mainWindowController().get());
    if (!window)
        return 1;
    window->window()->resize(1000, 800);
    QuendleOutlineView *outline = window->bookmarksOutlineView();
    PaintCounter counter;
    outline->viewport()->installEventFilter(&counter);
    doc->showWindow();
    while (counter.paints == 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    TfTokenControl *cloud = window->tagFilter()->bigCloud();

    // Counting, and the layouts: the first one measures every text.
    auto t = std::chrono::steady_clock::now();
    double c = threadCpuMs();
    const QHash<QString, int> counts = doc->countedTags();
    const double countMs = elapsedMs(t);
    const double countCpuMs = threadCpuMs() - c;
    cloud->setNoTokens();
    TfTokenControl fresh;  // a cloud that has measured nothing yet, as large as the window's
    fresh.setFixedFontSize(11);
    fresh.setAppendCountsToStrings(true);
    fresh.resize(cloud->width(), 100000);
    t = std::chrono::steady_clock::now();
    c = threadCpuMs();
    fresh.setCountedTokens(counts);
    const double firstLayoutMs = elapsedMs(t);
    const double firstLayoutCpuMs = threadCpuMs() - c;
    std::vector<double> layouts, updates, updatesCpu;
    for (int i = 0; i < 9; ++i) {
        t = std::chrono::steady_clock::now();
        fresh.invalidateLayout();
        layouts.push_back(elapsedMs(t));
        t = std::chrono::steady_clock::now();
        c = threadCpuMs();
        cloud->setCountedTokens(doc->countedTags());
        updates.push_back(elapsedMs(t));
        updatesCpu.push_back(threadCpuMs() - c);
    }

    // Clicks on tags from the most to the least frequent.
    std::vector<std::pair<int, QString>> byCount;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        byCount.emplace_back(it.value(), it.key());
    std::sort(byCount.begin(), byCount.end(), std::greater<>());
    std::vector<double> clicks, clicksCpu;
    int rowsOfMostFrequent = 0;
    for (size_t k = 0; k < byCount.size(); k += byCount.size() / 12 + 1) {
        int position = -1;
        const auto &framed = cloud->framedTokens();
        for (int i = 0; i < int(framed.size()); ++i)
            if (framed[i].text() == byCount[k].second)
                position = i;
        if (position < 0)
            continue;
        t = std::chrono::steady_clock::now();
        c = threadCpuMs();
        cloud->changeSelectionPerUserActionAtIndex(position, Qt::NoModifier);
        waitForPaint(counter, outline->viewport());
        clicks.push_back(elapsedMs(t));
        clicksCpu.push_back(threadCpuMs() - c);
        if (k == 0)
            rowsOfMostFrequent = outline->model()->rowCount();
    }
    t = std::chrono::steady_clock::now();
    c = threadCpuMs();
    const int listed = int(doc->allBookmarksOnlySortedBy(QStringLiteral("name"), QString(), {byCount.front().second}, 1).size());
    const double filterMs = elapsedMs(t);
    const double filterCpuMs = threadCpuMs() - c;
    const auto worst = [](const std::vector<double> &v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); };
    std::printf("{\"bookmarks\":%d,\"distinct_tags\":%d,\"count_tags_ms\":%.1f,\"count_tags_cpu_ms\":%.1f,"
                "\"cloud_layout_first_ms\":%.1f,\"cloud_layout_first_cpu_ms\":%.1f,\"cloud_layout_ms\":%.1f,"
                "\"cloud_update_ms\":%.1f,\"cloud_update_cpu_ms\":%.1f,\"tag_click_ms\":%.1f,\"tag_click_cpu_ms\":%.1f,"
                "\"tag_click_max_ms\":%.1f,\"tag_click_max_cpu_ms\":%.1f,\"filter_list_ms\":%.1f,"
                "\"filter_list_cpu_ms\":%.1f,\"clicks\":%d,\"rows_of_most_frequent_tag\":%d}\n",
                bookmarks, int(counts.size()), countMs, countCpuMs, firstLayoutMs, firstLayoutCpuMs, median(layouts),
                median(updates), median(updatesCpu), median(clicks), median(clicksCpu), worst(clicks), worst(clicksCpu),
                filterMs, filterCpuMs, int(clicks.size()), std::max(rowsOfMostFrequent, listed));
    std::fflush(stdout);
    std::_Exit(0);
}
