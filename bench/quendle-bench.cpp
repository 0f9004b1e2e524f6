// Whole-process measurements. Each subcommand prints one JSON line.
//   quendle-bench plist FILE   parse a property list and write it back in its own format
//   quendle-bench open BROWSER FILE   open FILE as a standalone collection of that browser's
//                                     format, through the document, with its read-back test
//   quendle-bench main-road BROWSER FILE OUT   open, sort with the collection's default
//                                     settings, and save to OUT
// For OmniWeb, FILE and OUT are folders (its three files).
//   quendle-bench verify FILE [BROWSER]   open FILE (default a Safari file) and check every
//                                     bookmark's link through the document's verify command;
//                                     the throttle period comes from QUENDLE_VERIFY_THROTTLE
//                                     (seconds, default 0.02)
//   quendle-bench dupes FILE [BROWSER]   open FILE (default a Safari file) and look for
//                                     duplicate bookmarks as the user's Analyze does (on the
//                                     worker thread, skipping allowed pairs)
//   quendle-bench search FILE TEXT [BROWSER]   open FILE and search its bookmarks and folders
//                                     for TEXT in names and addresses, ignoring case, as the
//                                     Find window does
//   quendle-bench migrate SOURCE DEST   open SOURCE and DEST (a .plist file as Safari's, any
//                                     other as Firefox's) and migrate both ways avoiding
//                                     duplicates, as the migration window's both-ways run does
#include "app/document/BmDoc.h"
#include "app/document/BmTreeEditor.h"
#include "app/document/BmWindowServices.h"
#include "app/document/Broker.h"
#include "app/document/Dupes.h"
#include "app/document/MigrationEngine.h"
#include "app/document/QuendleTreeSearcher.h"
#include "app/document/UIManager.h"
#include "app/stores/Browfile.h"
#include "bench/AllocationCounter.h"
#include "bench/BenchPlist.h"
#include "bench/BenchProcess.h"
#include "framework/KxUndoManager.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

namespace {

using bench::elapsedMs;
using bench::leave;
using bench::peakRssMb;

struct TreeCounts {
    long bookmarks = 0;
    long folders = 0;
    long separators = 0;
};

void countTree(const BmItem &item, TreeCounts &counts)
{
    for (const BmItemPtr &child : item.children()) {
        if (child->isBookmark())
            ++counts.bookmarks;
        else if (child->isSeparator())
            ++counts.separators;
        else if (child->isContainer())
            ++counts.folders;
        countTree(*child, counts);
    }
}

const char *outcomeName(BmDoc::FetchbackOutcome outcome)
{
    switch (outcome) {
    case BmDoc::FetchbackOutcome::Identical:
        return "identical";
    case BmDoc::FetchbackOutcome::EqualAfterParsing:
        return "equal after parsing";
    case BmDoc::FetchbackOutcome::Failed:
        return "failed";
    case BmDoc::FetchbackOutcome::NotRun:
        break;
    }
    return "not run";
}

// A Qt application object for the document code, with the settings in a temporary folder
// so the user's own stay untouched.
struct HeadlessApp {
    int argc = 1;
    char name[14] = "quendle-bench";
    char *argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
    QTemporaryDir config;
    HeadlessApp()
    {
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        bench::usePrivateRuntimeFolder(config.path());
        platform::UserDefaults::setApplicationIdentifier(QStringLiteral("org.quendle.Quendle"));
    }
};

// The collection record of FILE as a standalone collection of the browser's format; null,
// with a message, for a browser we do not know.
BrowfilePtr standaloneRecord(const QString &browser, const char *file)
{
    const QString path = QFileInfo(QString::fromLocal8Bit(file)).absoluteFilePath();
    const BrowfilePtr record = Browfile::initWithBrowservName(browser, QString(), Browfile::kStoreMediaStandalone,
                                                              QString(), QString(), path);
    if (!record)
        std::fprintf(stderr, "quendle-bench: unknown browser %s\n", qPrintable(browser));
    return record;
}

// open BROWSER FILE, and main-road BROWSER FILE OUT: opens the file as a standalone
// collection and, with OUT, sorts and saves to OUT.
int runDocument(int argc, char **argv)
{
    const bool mainRoad = argc == 3;
    HeadlessApp app;

    const QString browser = QString::fromLocal8Bit(argv[0]);
    const BrowfilePtr record = standaloneRecord(browser, argv[1]);
    if (!record)
        return 2;
    // What the open costs: the memory the process holds beyond the empty one, and the
    // blocks it allocated, each for one bookmark.
    const double emptyMb = bench::currentRssMb();
    const uint64_t allocationsBefore = bench::allocationsSoFar();
    auto start = std::chrono::steady_clock::now();
    const std::shared_ptr<BmDoc> doc = BmDoc::bmDocWithBrowfile(record);
    const int loadResult = doc ? doc->loadBookmarksFile() : -1;
    const double openMs = elapsedMs(start);
    const uint64_t allocations = bench::allocationsSoFar() - allocationsBefore;
    const double openPeakMb = peakRssMb();
    TreeCounts counts;
    if (doc && doc->root())
        countTree(*doc->root(), counts);
    const double perBookmark = counts.bookmarks ? 1.0 / double(counts.bookmarks) : 0.0;
    double sortMs = 0, saveMs = 0;
    int saveResult = 0;
    if (mainRoad && doc && loadResult <= 2) {
        start = std::chrono::steady_clock::now();
        doc->sort();
        sortMs = elapsedMs(start);
        const QString out = QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath();
        if (browser == QLatin1String("OmniWeb")) {
            record->setFilePathParent(out);
            record->refreshOmniWebFilePaths();
        } else {
            record->setFilePath(out);
            record->setFilePathParent(QFileInfo(out).absolutePath());
        }
        start = std::chrono::steady_clock::now();
        saveResult = doc->saveClose(false);
        saveMs = elapsedMs(start);
    }
    std::printf("{\"load_result\":%d,\"bookmarks\":%ld,\"folders\":%ld,\"separators\":%ld,"
                "\"read_back\":\"%s\",\"open_ms\":%.1f,\"empty_rss_mb\":%.1f,\"open_peak_rss_mb\":%.1f,"
                "\"open_bytes_per_bookmark\":%.0f,\"open_allocations_per_bookmark\":%.1f",
                loadResult, counts.bookmarks, counts.folders, counts.separators,
                doc ? outcomeName(doc->lastFetchbackOutcome()) : "not run", openMs, emptyMb, openPeakMb,
                (openPeakMb - emptyMb) * 1024.0 * 1024.0 * perBookmark, double(allocations) * perBookmark);
    if (mainRoad)
        std::printf(",\"sort_ms\":%.1f,\"save_result\":%d,\"save_ms\":%.1f,\"total_ms\":%.1f", sortMs,
                    saveResult, saveMs, openMs + sortMs + saveMs);
    std::printf(",\"peak_rss_mb\":%.1f}\n", peakRssMb());
    return loadResult <= 2 && saveResult == 0 ? 0 : 1;
}

// FILE opened as a standalone collection of the browser's format (null: Safari's), for the
// commands that work on an open document, in a headless application; doc is null, with a
// message and the exit status in status, when it cannot be opened. beforeOpen runs once the
// application exists.
struct OpenDocument {
    HeadlessApp app;
    std::shared_ptr<BmDoc> doc;
    double openMs = 0;
    int status = 0;

    OpenDocument(const char *file, const char *browserName, const std::function<void()> &beforeOpen = {})
    {
        if (beforeOpen)
            beforeOpen();
        const BrowfilePtr record =
            standaloneRecord(browserName ? QString::fromLocal8Bit(browserName) : QStringLiteral("Safari"), file);
        if (!record) {
            status = 2;
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        doc = BmDoc::bmDocWithBrowfile(record);
        const int loadResult = doc ? doc->loadBookmarksFile() : -1;
        openMs = elapsedMs(start);
        if (!doc || loadResult > 2 || !doc->root()) {
            std::fprintf(stderr, "quendle-bench: cannot open %s (%d)\n", file, loadResult);
            doc = nullptr;
            status = 1;
        }
    }
};

// CPU seconds of the whole process, user and system apart.
struct CpuTimes {
    double user = 0, system = 0;
};
CpuTimes cpuTimes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return {double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) / 1e6,
            double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) / 1e6};
}

// Stands in for the main window: notes when the retest pass starts and quits at the end.
struct VerifyWatcher : BmMainWindow {
    std::chrono::steady_clock::time_point firstPassEnd;
    int passes = 0;
    int maxWaiting = 0;
    void startVerifyProgressWithVerb(const QString &, int, Broker *) override
    {
        if (++passes == 2)
            firstPassEnd = std::chrono::steady_clock::now();
    }
    void setVerifyNWaiting(int n) override { maxWaiting = std::max(maxWaiting, n); }
    void verifyIsDone() override { QCoreApplication::quit(); }
};

int benchVerify(int argc, char **argv)
{
    bool throttleOk = false;
    double throttle = qEnvironmentVariable("QUENDLE_VERIFY_THROTTLE").toDouble(&throttleOk);
    if (!throttleOk || throttle <= 0)
        throttle = 0.02;
    const OpenDocument opened(argv[0], argc == 2 ? argv[1] : nullptr, [throttle] {
        platform::UserDefaults::standard().setDouble(throttle, QStringLiteral("throttlePeriod"));
    });
    const std::shared_ptr<BmDoc> &doc = opened.doc;
    if (!doc)
        return opened.status;
    auto watcher = std::make_shared<VerifyWatcher>();
    BmWindowServices::mainWindowMaker() = [watcher](BmDoc &) { return watcher; };
    const long bookmarks = long(doc->root()->extractBookmarksOnly().size());

    const CpuTimes cpuStart = cpuTimes();
    const auto start = std::chrono::steady_clock::now();
    watcher->firstPassEnd = start;
    doc->verify();
    if (doc->uiManager()->verifyInProgress())
        QCoreApplication::exec();
    const double wallS = elapsedMs(start) / 1000.0;
    const double firstPassS =
        std::chrono::duration<double>(watcher->firstPassEnd - start).count();
    const CpuTimes cpuEnd = cpuTimes();
    const double userS = cpuEnd.user - cpuStart.user;
    const double systemS = cpuEnd.system - cpuStart.system;
    const double cpuS = userS + systemS;

    long retests = 0, timeouts = 0;
    for (const Broker::Header &h : doc->broker()->brokenBookmarkHeaders()) {
        if (h.keys.value(QStringLiteral("code")).toInt() == -1001)
            ++timeouts;
    }
    retests = doc->broker()->nToBeRetested();
    const long checks = bookmarks + retests;
    const BrokenBookmarksStatistics stats = doc->broker()->statisticsFromTree();
    static const char *const kSlots[16] = {"unclassified", "status200", "otherOK", "falseAlarms", "status301",
                                           "agree302", "disagree302", "unsure302", "status404", "timeout1001",
                                           "noHost1003", "otherManual", "otherAuto", "totalOK", "totalAuto",
                                           "totalManual"};
    std::printf("{\"bookmarks\":%ld,\"checks\":%ld,\"retests\":%ld,\"timeouts\":%ld,\"throttle_s\":%.3f,"
                "\"bound_s\":%.2f,\"first_pass_s\":%.2f,\"wall_s\":%.2f,\"cpu_s\":%.3f,\"cpu_user_s\":%.3f,"
                "\"cpu_system_s\":%.3f,"
                "\"cpu_ms_per_check\":%.3f,\"max_waiting\":%d,\"classes\":{",
                bookmarks, checks, retests, timeouts, throttle, double(bookmarks) * throttle, firstPassS, wallS, cpuS, userS, systemS,
                checks ? cpuS * 1000.0 / double(checks) : 0.0, watcher->maxWaiting);
    for (int i = 0; i < 16; ++i)
        std::printf("%s\"%s\":%d", i ? "," : "", kSlots[i], stats[i]);
    std::printf("},\"peak_rss_mb\":%.1f}\n", peakRssMb());
    BmWindowServices::mainWindowMaker() = nullptr;
    return 0;
}

int benchDupes(int argc, char **argv)
{
    const OpenDocument opened(argv[0], argc == 2 ? argv[1] : nullptr);
    const std::shared_ptr<BmDoc> &doc = opened.doc;
    if (!doc)
        return opened.status;
    const long bookmarks = long(doc->root()->extractBookmarksOnly().size());
    bool done = false;
    // The whole process's CPU time (every thread's) as well: on a busy machine the wall clock
    // measures the others' load.
    const CpuTimes cpuStart = cpuTimes();
    const auto start = std::chrono::steady_clock::now();
    doc->analyzeQueued(false, true, true, [&done] {
        done = true;
        QCoreApplication::quit();
    });
    if (!done)
        QCoreApplication::exec();
    const double analyzeMs = elapsedMs(start);
    const CpuTimes cpuEnd = cpuTimes();
    const double analyzeCpuMs = (cpuEnd.user + cpuEnd.system - cpuStart.user - cpuStart.system) * 1000.0;
    const std::shared_ptr<Dupes> finder = doc->dupes();
    std::printf("{\"bookmarks\":%ld,\"pairs\":%d,\"pairs_found\":%ld,\"open_ms\":%.1f,\"analyze_ms\":%.1f,"
                "\"analyze_cpu_ms\":%.1f,\"peak_rss_mb\":%.1f}\n",
                bookmarks, finder->nDupedBookmarkPairs(), long(finder->dupedBookmarkPairs().size()), opened.openMs, analyzeMs,
                analyzeCpuMs, peakRssMb());
    return done ? 0 : 1;
}

int benchSearch(int argc, char **argv)
{
    const OpenDocument opened(argv[0], argc == 3 ? argv[2] : nullptr);
    const std::shared_ptr<BmDoc> &doc = opened.doc;
    if (!doc)
        return opened.status;
    const QString text = QString::fromLocal8Bit(argv[1]);
    TreeCounts counts;
    countTree(*doc->root(), counts);
    const auto start = std::chrono::steady_clock::now();
    const BmItemList matches = QuendleTreeSearcher::searchFor(
        QuendleTreeSearcher::kSearchBookmarks | QuendleTreeSearcher::kSearchContainers, text,
        {QStringLiteral("name"), QStringLiteral("url")},
        QuendleTreeSearcher::kIgnoreCase | QuendleTreeSearcher::kContains, {}, doc->root());
    const double searchMs = elapsedMs(start);
    long matchedBookmarks = 0;
    for (const BmItemPtr &m : matches)
        matchedBookmarks += m->isBookmark() ? 1 : 0;
    std::printf("{\"bookmarks\":%ld,\"folders\":%ld,\"matches\":%ld,\"matched_bookmarks\":%ld,\"open_ms\":%.1f,"
                "\"search_ms\":%.2f,\"peak_rss_mb\":%.1f}\n",
                counts.bookmarks, counts.folders, long(matches.size()), matchedBookmarks, opened.openMs, searchMs,
                peakRssMb());
    return 0;
}

int benchMigrate(int, char **argv)
{
    HeadlessApp app;
    const auto open = [](const char *file) -> std::shared_ptr<BmDoc> {
        const bool plist = QString::fromLocal8Bit(file).endsWith(QLatin1String(".plist"), Qt::CaseInsensitive);
        const BrowfilePtr record = standaloneRecord(plist ? QStringLiteral("Safari") : QStringLiteral("Firefox"), file);
        std::shared_ptr<BmDoc> doc = record ? BmDoc::bmDocWithBrowfile(record) : nullptr;
        const int loadResult = doc ? doc->loadBookmarksFile() : -1;
        if (!doc || loadResult > 2 || !doc->root()) {
            std::fprintf(stderr, "quendle-bench: cannot open %s (%d)\n", file, loadResult);
            return nullptr;
        }
        return doc;
    };
    const auto openStart = std::chrono::steady_clock::now();
    const std::shared_ptr<BmDoc> source = open(argv[0]);
    const std::shared_ptr<BmDoc> destination = open(argv[1]);
    const double openMs = elapsedMs(openStart);
    if (!source || !destination)
        return 1;
    const long sourceBookmarks = long(source->root()->extractBookmarksOnly().size());
    const long destinationBookmarks = long(destination->root()->extractBookmarksOnly().size());

    KxUndoManager undo;
    undo.setGroupsByEvent(false);
    BmTreeEditor editor(&undo);
    MigrationExecution e;
    e.merge = e.avoidDupes = e.favorDestination = true;
    e.copyEmptyFolders = false;
    const auto direction = [&](const std::shared_ptr<BmDoc> &from, const std::shared_ptr<BmDoc> &to, double &ms) {
        e.source = from->browfile();
        e.destination = to->browfile();
        const auto start = std::chrono::steady_clock::now();
        undo.beginUndoGrouping();
        const MigrationResult r = MigrationEngine::toHierarchicalBmDoc(e, *from, to, editor);
        undo.endUndoGrouping();
        ms = elapsedMs(start);
        return r;
    };
    double thereMs = 0, backMs = 0;
    const MigrationResult there = direction(source, destination, thereMs);
    const MigrationResult back = direction(destination, source, backMs);
    std::printf("{\"source_bookmarks\":%ld,\"destination_bookmarks\":%ld,\"open_ms\":%.1f,\"there_ms\":%.1f,"
                "\"back_ms\":%.1f,\"migrate_ms\":%.1f,\"copied1\":%d,\"ignored1\":%d,\"copied2\":%d,\"ignored2\":%d,"
                "\"peak_rss_mb\":%.1f}\n",
                sourceBookmarks, destinationBookmarks, openMs, thereMs, backMs, thereMs + backMs, there.copied,
                there.ignored, back.copied, back.ignored, peakRssMb());
    return 0;
}

struct Subcommand {
    const char *name;
    const char *usage;
    int minArguments, maxArguments;
    int (*run)(int argc, char **argv);  // the arguments after the subcommand's name
};

const Subcommand kSubcommands[] = {
    {"plist", "plist FILE", 1, 1, bench::benchPlist},
    {"open", "open BROWSER FILE", 2, 2, runDocument},
    {"main-road", "main-road BROWSER FILE OUT", 3, 3, runDocument},
    {"verify", "verify FILE [BROWSER]", 1, 2, benchVerify},
    {"dupes", "dupes FILE [BROWSER]", 1, 2, benchDupes},
    {"search", "search FILE TEXT [BROWSER]", 2, 3, benchSearch},
    {"migrate", "migrate SOURCE DEST", 2, 2, benchMigrate},
};

}  // namespace

int main(int argc, char **argv)
{
    if (argc >= 2) {
        for (const Subcommand &s : kSubcommands) {
            if (std::strcmp(argv[1], s.name))
                continue;
            if (argc - 2 < s.minArguments || argc - 2 > s.maxArguments) {
                std::fprintf(stderr, "usage: quendle-bench %s\n", s.usage);
                return 2;
            }
            leave(s.run(argc - 2, argv + 2));
        }
    }
    std::fprintf(stderr, "usage:\n");
    for (const Subcommand &s : kSubcommands)
        std::fprintf(stderr, "  quendle-bench %s\n", s.usage);
    return 2;
}
