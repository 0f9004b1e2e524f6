// Whole-process measurements of the verification drawer and the duplicates window on the
// offscreen platform. Prints one JSON line.
//   quendle-bench-verify-windows verify FILE window|none
//       opens FILE (a Safari bookmarks file) and verifies every link at the fastest throttle,
//       with its main window and drawer (window) or with no window at all (none); reports
//       the run's wall time and the longest gap between the ticks of a 1 ms timer, i.e. the
//       longest time the event loop was kept from running.
//   quendle-bench-verify-windows dupes FILE PAIRS
//       opens FILE, gives PAIRS of its bookmarks a twin in the same folder, finds the
//       duplicates, shows the main window and the duplicates window and steps through the
//       pairs: the first half by skipping, the rest by deleting bookmark 2; each step is timed
//       from the click to the end of the repaint it causes.
// Run it with QT_QPA_PLATFORM=offscreen for a machine without a display.
#include "WindowBenchApp.h"
#include "WindowBenchSupport.h"
#include "app/document/BmDoc.h"
#include "app/document/BmTreeEditor.h"
#include "app/document/BmWindowServices.h"
#include "app/document/Broker.h"
#include "app/document/Dupes.h"
#include "app/document/UIManager.h"
#include "app/stores/Browfile.h"
#include "app/windows/DupesController.h"
#include "app/windows/MainWindowController.h"
#include "framework/widgets/KxDocChildWindow.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::shared_ptr<BmDoc> open(const char *file)
{
    const QString path = QFileInfo(QString::fromLocal8Bit(file)).absoluteFilePath();
    const BrowfilePtr record = Browfile::initWithBrowservName(QStringLiteral("Safari"), QString(),
                                                              Browfile::kStoreMediaStandalone, QString(), QString(), path);
    const std::shared_ptr<BmDoc> doc = record ? BmDoc::bmDocWithBrowfile(record) : nullptr;
    if (!doc || doc->loadBookmarksFile() > 2 || !doc->root()) {
        std::fprintf(stderr, "quendle-bench-verify-windows: cannot open %s\n", file);
        return nullptr;
    }
    return doc;
}

// Stands in for a main window when the run has none: ends the event loop at the run's end.
struct NoWindow : BmMainWindow {
    void verifyIsDone() override {}
};

int benchVerify(const char *file, bool withWindow)
{
    platform::UserDefaults::standard().setDouble(0.02, QStringLiteral("throttlePeriod"));
    if (withWindow) {
        MainWindowController::installAsMainWindowMaker();
    } else {
        auto stand = std::make_shared<NoWindow>();
        BmWindowServices::mainWindowMaker() = [stand](BmDoc &) { return stand; };
    }
    const std::shared_ptr<BmDoc> doc = open(file);
    if (!doc)
        return 1;
    if (withWindow) {
        doc->showWindow();
        auto *window = dynamic_cast<MainWindowController *>(doc->mainWindowController().get());
        window->window()->resize(900, 600);
        QCoreApplication::processEvents();
    }
    const long bookmarks = long(doc->root()->extractBookmarksOnly().size());

    // The event loop's longest pause: the largest gap between two ticks of a 1 ms timer.
    double longestGapMs = 0;
    long gapsOver50 = 0;
    long ticks = 0;
    Clock::time_point lastTick = Clock::now();
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const Clock::time_point now = Clock::now();
        const double gap = std::chrono::duration<double, std::milli>(now - lastTick).count();
        longestGapMs = std::max(longestGapMs, gap);
        if (gap > 50)
            ++gapsOver50;
        ++ticks;
        lastTick = now;
        if (!doc->uiManager()->verifyInProgress())
            QCoreApplication::quit();
    });
    const Clock::time_point start = Clock::now();
    doc->verify();
    lastTick = Clock::now();
    ticker.start();
    QCoreApplication::exec();
    const double wallS = elapsedMs(start) / 1000.0;
    std::printf("{\"mode\":\"%s\",\"bookmarks\":%ld,\"retests\":%d,\"wall_s\":%.2f,\"longest_gap_ms\":%.1f,"
                "\"gaps_over_50ms\":%ld,\"ticks\":%ld}\n",
                withWindow ? "window" : "none", bookmarks, doc->broker()->nToBeRetested(), wallS, longestGapMs,
                gapsOver50, ticks);
    return 0;
}

int benchDupes(const char *file, int pairs)
{
    MainWindowController::installAsMainWindowMaker();
    DupesController::installAsWindowMaker();
    const std::shared_ptr<BmDoc> doc = open(file);
    if (!doc)
        return 1;
    const BmItemList bookmarks = doc->root()->extractBookmarksOnly();
    const size_t step = std::max<size_t>(1, bookmarks.size() / size_t(std::max(1, pairs)));
    int twins = 0;
    for (size_t i = 0; i < bookmarks.size() && twins < pairs; i += step, ++twins) {
        const BmItemPtr &original = bookmarks[i];
        BmItemPtr twin = BmItem::bmItem();
        twin->setName(platform::Value(original->name() + QStringLiteral(" (twin)")));
        twin->setUrl(platform::Value(original->url()));
        twin->setToQuendleParent(original->parentPtr());
    }
    doc->showWindow();
    auto *mainWindow = dynamic_cast<MainWindowController *>(doc->mainWindowController().get());
    mainWindow->window()->resize(900, 600);
    mainWindow->expandOutlineToDepth(2);
    QCoreApplication::processEvents();
    doc->analyzeQueued(false, false, true, {});
    const int found = doc->nDupes();
    doc->fixDupes();
    auto *dupes = dynamic_cast<DupesController *>(doc->dupesController().get());
    QCoreApplication::processEvents();

    std::vector<double> skipMs, deleteMs;
    const int steps = std::min(found, pairs);
    for (int n = 0; n < steps && dupes->isVisible(); ++n) {
        const bool skip = n < steps / 2;
        const Clock::time_point t = Clock::now();
        dupes->button(skip ? "buttonSkip" : "buttonDelete2")->click();
        QCoreApplication::processEvents();  // the repaints the step asked for
        (skip ? skipMs : deleteMs).push_back(elapsedMs(t));
    }
    const auto stats = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        double sum = 0;
        for (double x : v)
            sum += x;
        struct {
            double mean, p95, max;
        } s{v.empty() ? 0 : sum / double(v.size()), v.empty() ? 0 : v[std::min(v.size() - 1, v.size() * 95 / 100)],
            v.empty() ? 0 : v.back()};
        return s;
    };
    const auto s = stats(skipMs);
    const auto d = stats(deleteMs);
    std::printf("{\"bookmarks\":%zu,\"pairs\":%d,\"skips\":%zu,\"skip_mean_ms\":%.2f,\"skip_p95_ms\":%.2f,"
                "\"skip_max_ms\":%.2f,\"deletes\":%zu,\"delete_mean_ms\":%.2f,\"delete_p95_ms\":%.2f,"
                "\"delete_max_ms\":%.2f}\n",
                bookmarks.size() + size_t(twins), found, skipMs.size(), s.mean, s.p95, s.max, deleteMs.size(), d.mean,
                d.p95, d.max);
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    const bool verify = argc == 4 && !std::strcmp(argv[1], "verify")
                        && (!std::strcmp(argv[3], "window") || !std::strcmp(argv[3], "none"));
    const bool dupes = argc == 4 && !std::strcmp(argv[1], "dupes");
    if (!verify && !dupes) {
        std::fprintf(stderr, "usage: quendle-bench-verify-windows verify FILE window|none\n"
                             "       quendle-bench-verify-windows dupes FILE PAIRS\n");
        return 2;
    }
    WindowBenchApp app(argc, argv);

    const int status = verify ? benchVerify(argv[2], !std::strcmp(argv[3], "window")) : benchDupes(argv[2], std::atoi(argv[3]));
    std::fflush(stdout);
    std::_Exit(status);  // the measurement is done: no teardown of the tree
}
