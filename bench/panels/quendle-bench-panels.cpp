// Whole-process measurements of the inspector and the Preferences window. Prints one JSON
// line. Run it with QT_QPA_PLATFORM=offscreen for a machine without a display.
//   quendle-bench-panels inspector [BOOKMARKS]   a generated Safari collection of BOOKMARKS
//       bookmarks (100000 by default) in its main window, every folder expanded; the Down
//       arrow key moves the selection through 3000 rows while the inspector follows it, as
//       the application's selection notice makes it do. Per selection change: the whole key
//       press (selection, notice, inspector) and the inspector's own refresh, as median, 99th
//       percentile and maximum.
//   quendle-bench-panels prefs [COLLECTIONS]   a registry of COLLECTIONS collections (200 by
//       default); from making the Preferences window's controller to the first paint of the
//       window.
#include "bench/BenchProcess.h"
#include "SafariGenerator.h"
#include "window/WindowBenchSupport.h"
#include "app/windows/BrowfilesTableModel.h"
#include "app/windows/PrefsWindowController.h"
#include "app/document/BmDoc.h"
#include "app/document/BmTreeEditor.h"
#include "app/stores/Browfile.h"
#include "app/windows/InspectorController.h"
#include "app/windows/MainWindowController.h"
#include "app/windows/QuendleOutlineView.h"
#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QMainWindow>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Spread {
    double median = 0, p99 = 0, max = 0;
};

Spread spreadOf(std::vector<double> v)
{
    Spread s;
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    s.median = v[v.size() / 2];
    s.p99 = v[std::min(v.size() - 1, size_t(double(v.size()) * 0.99))];
    s.max = v.back();
    return s;
}

int inspector(const QString &folder, int bookmarks)
{
    const QString path = folder + QStringLiteral("/Bookmarks.plist");
    {
        SafariGenerator generator;
        platform::PlistError error;
        const QByteArray bytes =
            platform::PropertyList::write(generator.generate(bookmarks), platform::PlistFormat::Binary, {}, &error);
        QFile file(path);
        if (!error.ok() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return 1;
    }
    BmTreeEditor editor;
    editor.installAsTreeEdits();
    BmItemDocChildWindowController::setTreeEditor(&editor);
    MainWindowController::installAsMainWindowMaker();
    const BrowfilePtr record = Browfile::initWithBrowservName(QStringLiteral("Safari"), QString(),
                                                              Browfile::kStoreMediaStandalone, QString(), QString(), path);
    const std::shared_ptr<BmDoc> doc = record ? BmDoc::bmDocWithBrowfile(record) : nullptr;
    if (!doc || doc->loadBookmarksFile() != 0) {
        std::fprintf(stderr, "quendle-bench-panels: cannot open the generated collection\n");
        return 1;
    }
    auto *window = dynamic_cast<MainWindowController *>(doc->mainWindowController().get());
    if (!window)
        return 1;
    doc->showWindow();
    window->expandOutlineToDepth(7);
    QuendleOutlineView *outline = window->bookmarksOutlineView();
    outline->setFocus();
    outline->setCurrentIndex(outline->model()->index(0, 0));

    InspectorController inspector;
    inspector.showWindow();
    std::vector<double> inspectorMs;
    // What the application controller does on every selection notice.
    platform::NotificationCenter::defaultCenter().addObserver(
        &inspector,
        [&](const platform::Notification &) {
            const auto t = Clock::now();
            const BmItemPtr subject = window->selectedObject();
            if (subject != inspector.subject())
                inspector.setSubject(subject);
            else
                inspector.updateFields();
            inspectorMs.push_back(elapsedMs(t));
        },
        QStringLiteral("KxAppSelectionDidChange"));
    QCoreApplication::processEvents();

    std::vector<double> keyMs;
    for (int i = 0; i < 3000; ++i) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        const auto t = Clock::now();
        QApplication::sendEvent(outline, &press);
        keyMs.push_back(elapsedMs(t));
        if (i % 50 == 0)
            QCoreApplication::processEvents();  // the window repaints now and then, as while a key is held
    }
    const Spread key = spreadOf(keyMs);
    const Spread own = spreadOf(inspectorMs);
    std::printf("{\"bookmarks\":%d,\"selection_changes\":%zu,\"key_press_ms\":{\"median\":%.3f,\"p99\":%.3f,\"max\":%.3f},"
                "\"inspector_ms\":{\"median\":%.3f,\"p99\":%.3f,\"max\":%.3f}}\n",
                bookmarks, inspectorMs.size(), key.median, key.p99, key.max, own.median, own.p99, own.max);
    std::fflush(stdout);
    std::_Exit(0);
}

int prefs(const QString &folder, int collections)
{
    // A realistic registry: this home's browsers and many standalone files of each format.
    platform::Dict browfiles;
    const char *browsers[] = {"Safari", "Camino", "Firefox", "OmniWeb", "Opera"};
    for (int i = 0; i < collections; ++i) {
        const QString id = Browfile::standaloneIdentifierWithIndex(i + 1);
        const QString file = folder + QStringLiteral("/collection-%1.html").arg(i);
        QFile(file).open(QIODevice::WriteOnly);
        browfiles.insert(id, platform::Value(platform::Dict{
                                 {QStringLiteral("browserName"), platform::Value(browsers[i % 5])},
                                 {QStringLiteral("filePath"), platform::Value(file)},
                                 {QStringLiteral("sortBy"), platform::Value(i % 3)},
                                 {QStringLiteral("openOnLaunch"), platform::Value(i % 2 == 0)}}));
    }
    Browfile::inUserDefaultsSetNewBrowfilesDic(browfiles);
    // As in a registry whose standalone collections were numbered by the application.
    platform::UserDefaults::standard().setInteger(collections, QLatin1String(Browfile::kLastUsedSIKey));
    platform::UserDefaults::standard().synchronize();

    const auto t = Clock::now();
    PrefsWindowController controller;
    QMainWindow *window = controller.window();
    PaintCounter counter;
    window->installEventFilter(&counter);
    controller.showWindow();
    while (counter.paints == 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double openMs = elapsedMs(t);
    std::printf("{\"collections\":%d,\"rows\":%d,\"open_to_paint_ms\":%.1f}\n", collections,
                controller.browfilesModel()->rowCount(), openMs);
    std::fflush(stdout);
    std::_Exit(0);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2 || (std::string(argv[1]) != "inspector" && std::string(argv[1]) != "prefs")) {
        std::fprintf(stderr, "usage: quendle-bench-panels inspector [BOOKMARKS] | prefs [COLLECTIONS]\n");
        return 2;
    }
    QTemporaryDir folder;
    qputenv("XDG_CONFIG_HOME", folder.path().toUtf8());
    bench::usePrivateRuntimeFolder(folder.path());
    QApplication app(argc, argv);
    platform::UserDefaults::setApplicationIdentifier(QStringLiteral("org.quendle.Quendle"));
    const int count = argc > 2 ? std::atoi(argv[2]) : 0;
    if (std::string(argv[1]) == "inspector")
        return inspector(folder.path(), count > 0 ? count : 100000);
    return prefs(folder.path(), count > 0 ? count : 200);
}
