// Whole-process measurements of the Find window. Prints one JSON line.
//   quendle-bench-find [BOOKMARKS]   generates three Safari collections of BOOKMARKS
//       bookmarks each (100000 by default; different seeds), opens them as standalone
//       collections, ticks them in the Find window and measures, for a text typed key by key
//       into its search field, the time from each key to its results in the table:
//       - first_search_ms: the first search over the three (it arranges the candidates);
//       - key_to_results_ms: each key of "kernel" typed at leisure (the key, then the results);
//       - burst: "garden tips" typed a key every 30 ms whatever the searches do; a search overtaken by the
//         next key is dropped (dropped_searches), and last_key_to_results_ms is the time from
//         the last key to the results of the full text;
//       - the longest the window went without handling its events (max_busy_ms).
//   Each key's time is given as wall time and as this thread's processor time (the machine's
//   load average is printed beside them: a busy machine stretches wall time).
// Run it with QT_QPA_PLATFORM=offscreen for a machine without a display.
#include "bench/BenchProcess.h"
#include "SafariGenerator.h"

#include "app/document/BmAppControllerServices.h"
#include "app/document/BmDoc.h"
#include "app/document/BmTreeEditor.h"
#include "app/document/QuendleDocumentController.h"
#include "app/stores/Browfile.h"
#include "app/windows/Browboxic.h"
#include "app/windows/FindResultsModel.h"
#include "app/windows/KxSearchField.h"
#include "app/windows/SearchController.h"
#include "framework/widgets/KxDocChildWindow.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

// The application's part the Find window asks: the open documents of the collections.
class BenchApp : public BmAppControllerServices {
public:
    std::shared_ptr<BmDoc> openBmDocForBrowfile(const std::shared_ptr<Browfile> &b, bool, bool) override
    {
        return b ? QuendleDocumentController::sharedDocumentController().documentWithIdentifier(b->identifier())
                 : nullptr;
    }
};

// The longest stretch between two turns of the event loop.
class BusyWatch : public QObject {
public:
    BusyWatch()
    {
        connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, this, [this] {
            const auto now = Clock::now();
            if (last_ != Clock::time_point())
                longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last_).count());
            last_ = now;
        });
    }
    void reset()
    {
        longest = 0;
        last_ = Clock::time_point();
    }
    double longest = 0;

private:
    Clock::time_point last_;
};

void waitForResults(SearchController &find)
{
    // The key's search starts from a zero timer; then its slices run until it is done.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    while (find.isSearching())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Processor time of this thread so far, in ms: what the work itself took, whatever else the
// machine ran meanwhile.
double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char **argv)
{
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
    bench::usePrivateRuntimeFolder(dir.path());
    QApplication app(argc, argv);
    platform::UserDefaults::setApplicationIdentifier(QStringLiteral("org.quendle.Quendle"));
    BmTreeEditor editor;
    editor.installAsTreeEdits();
    BmItemDocChildWindowController::setTreeEditor(&editor);
    BenchApp services;
    BmAppControllerServices::install(&services);

    std::vector<std::shared_ptr<BmDoc>> docs;
    for (int i = 0; i < 3; ++i) {
        SafariGenerator generator(20260101 + uint64_t(i) * 7919);
        const QByteArray bytes = platform::PropertyList::write(generator.generate(count), platform::PlistFormat::Binary);
        const QString path = dir.path() + QStringLiteral("/collection-%1.plist").arg(i);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return 1;
        f.close();
        const BrowfilePtr record = Browfile::initWithBrowservName(QStringLiteral("Safari"), QString(),
                                                                  Browfile::kStoreMediaStandalone, QString(),
                                                                  QString(), path);
        auto doc = record ? BmDoc::bmDocWithBrowfile(record) : nullptr;
        if (!doc || doc->loadBookmarksFile() != 0) {
            std::fprintf(stderr, "quendle-bench-find: cannot open %s\n", qPrintable(path));
            return 1;
        }
        if (!QuendleDocumentController::sharedDocumentController().documentWithIdentifier(doc->identifier()))
            QuendleDocumentController::sharedDocumentController().addDocument(doc);
        docs.push_back(doc);
    }

    SearchController find;
    find.window()->resize(900, 600);
    find.showWindow();
    find.updateBrowboxics();
    int ticked = 0;
    for (const auto &row : find.browboxics())
        if (row && row->browfile()->storeMedia() != Browfile::kStoreMediaThisHome) {
            row->setState(1);
            ++ticked;
        }
    QCoreApplication::processEvents();
    KxSearchField *field = find.searchField();
    field->setFocus();

    // The first search arranges the candidates of the three collections by name.
    auto t = Clock::now();
    QTest::keyClick(field, Qt::Key_W);
    waitForResults(find);
    const double firstMs = ms(t);
    QTest::keyClick(field, Qt::Key_Backspace);
    waitForResults(find);

    // A word typed at leisure.
    BusyWatch busy;
    std::vector<double> perKey, perKeyCpu;
    int lastResults = 0;
    for (const char c : std::string("kernel")) {
        t = Clock::now();
        const double cpu = threadCpuMs();
        QTest::keyClick(field, c);
        waitForResults(find);
        perKey.push_back(ms(t));
        perKeyCpu.push_back(threadCpuMs() - cpu);
        lastResults = find.results()->rowCount();
    }
    const double maxBusyLeisure = busy.longest;
    field->clear();
    QTest::keyClick(field, Qt::Key_Space);
    QTest::keyClick(field, Qt::Key_Backspace);
    waitForResults(find);

    // A burst: a key every 30 ms, searches or not.
    const int droppedBefore = find.droppedSearchCount();
    busy.reset();
    const std::string burst = "garden tips";
    size_t next = 0;
    Clock::time_point lastKey;
    QTimer typist;
    typist.setInterval(30);
    QObject::connect(&typist, &QTimer::timeout, [&] {
        if (next < burst.size()) {
            QTest::keyClick(field, burst[next++]);
            lastKey = Clock::now();
        }
        if (next >= burst.size())
            typist.stop();
    });
    typist.start();
    while (typist.isActive() || next < burst.size())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    waitForResults(find);
    const double lastKeyMs = ms(lastKey);
    const double maxBusyBurst = busy.longest;
    const bool textOk = field->text() == QString::fromStdString(burst);

    const auto join = [](const std::vector<double> &values) {
        QString out;
        for (double v : values)
            out += (out.isEmpty() ? QString() : QStringLiteral(",")) + QString::number(v, 'f', 1);
        return out;
    };
    double loadAverage = 0;
    if (QFile f(QStringLiteral("/proc/loadavg")); f.open(QIODevice::ReadOnly))
        loadAverage = f.readAll().split(' ').value(0).toDouble();
    std::printf("{\"collections\":%d,\"bookmarks_each\":%d,\"first_search_ms\":%.1f,"
                "\"key_to_results_ms\":{\"each\":[%s],\"median\":%.1f,\"max\":%.1f},"
                "\"key_to_results_cpu_ms\":{\"each\":[%s],\"median\":%.1f,\"max\":%.1f},\"load_average\":%.1f,\"results_for_kernel\":%d,"
                "\"max_busy_ms_typing\":%.1f,\"burst_keys\":%zu,\"dropped_searches\":%d,"
                "\"last_key_to_results_ms\":%.1f,\"max_busy_ms_burst\":%.1f,\"burst_text_ok\":%s,"
                "\"results_for_burst\":%d}\n",
                ticked, count, firstMs, qPrintable(join(perKey)), median(perKey), *std::max_element(perKey.begin(), perKey.end()),
                qPrintable(join(perKeyCpu)), median(perKeyCpu), *std::max_element(perKeyCpu.begin(), perKeyCpu.end()),
                loadAverage, lastResults,
                maxBusyLeisure, burst.size(), find.droppedSearchCount() - droppedBefore, lastKeyMs, maxBusyBurst,
                textOk ? "true" : "false", find.results()->rowCount());
    std::fflush(stdout);
    std::_Exit(0);  // the measurement is done: no teardown of the trees
}
