// Whole-process measurements of the main window. Prints one JSON line.
//   quendle-bench-window BROWSER FILE   opens FILE as a standalone collection of that
//       browser's format in its main window and measures, from the start of the process's
//       work: the first paint of the window (open_to_paint_ms); then expanding every folder
//       and painting (expand_all_ms), and scrolling to the last row and painting
//       (scroll_to_end_ms). It also reports the rows the outline can show after expanding
//       and the widgets inside the outline's viewport (rows are drawn, not made of widgets).
// Run it with QT_QPA_PLATFORM=offscreen for a machine without a display.
#include "WindowBenchApp.h"
#include "WindowBenchSupport.h"

#include "app/document/BmDataSource.h"
#include "app/document/BmDoc.h"
#include "app/document/BmTreeEditor.h"
#include "app/stores/Browfile.h"
#include "app/windows/MainWindowController.h"
#include "app/windows/QuendleOutlineView.h"
#include "framework/widgets/KxDocChildWindow.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QScrollBar>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>

namespace {

int countRows(QTreeView *view)
{
    int rows = 0;
    for (QModelIndex i = view->model()->index(0, 0); i.isValid(); i = view->indexBelow(i))
        ++rows;
    return rows;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: quendle-bench-window BROWSER FILE\n");
        return 2;
    }
    WindowBenchApp app(argc, argv);
    MainWindowController::installAsMainWindowMaker();

    const QString browser = QString::fromLocal8Bit(argv[1]);
    const QString path = QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath();
    const auto start = std::chrono::steady_clock::now();
    const BrowfilePtr record =
        Browfile::initWithBrowservName(browser, QString(), Browfile::kStoreMediaStandalone, QString(), QString(), path);
    const std::shared_ptr<BmDoc> doc = record ? BmDoc::bmDocWithBrowfile(record) : nullptr;
    if (!doc || doc->loadBookmarksFile() != 0) {
        std::fprintf(stderr, "quendle-bench-window: cannot open %s\n", argv[2]);
        return 1;
    }
    const double loadMs = elapsedMs(start);
    auto *window = dynamic_cast<MainWindowController *>(doc->mainWindowController().get());
    if (!window)
        return 1;
    QuendleOutlineView *outline = window->bookmarksOutlineView();
    PaintCounter counter;
    outline->viewport()->installEventFilter(&counter);
    doc->showWindow();
    while (counter.paints == 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double paintMs = elapsedMs(start);

    auto t = std::chrono::steady_clock::now();
    window->expandOutlineToDepth(7);
    waitForPaint(counter, outline->viewport());
    const double expandMs = elapsedMs(t);

    t = std::chrono::steady_clock::now();
    outline->scrollToBottom();
    waitForPaint(counter, outline->viewport());
    const double scrollMs = elapsedMs(t);
    const bool atEnd = outline->verticalScrollBar()->value() == outline->verticalScrollBar()->maximum();

    t = std::chrono::steady_clock::now();
    outline->verticalScrollBar()->setValue(outline->verticalScrollBar()->maximum() / 2);
    waitForPaint(counter, outline->viewport());
    const double scrollMiddleMs = elapsedMs(t);

    const int rows = countRows(outline);
    const int viewportWidgets = int(outline->viewport()->findChildren<QWidget *>().size());
    std::printf("{\"load_ms\":%.1f,\"open_to_paint_ms\":%.1f,\"expand_all_ms\":%.1f,\"scroll_to_end_ms\":%.1f,"
                "\"scroll_to_middle_ms\":%.1f,\"at_end\":%s,\"rows\":%d,\"viewport_widgets\":%d}\n",
                loadMs, paintMs, expandMs, scrollMs, scrollMiddleMs, atEnd ? "true" : "false", rows, viewportWidgets);
    std::fflush(stdout);
    std::_Exit(0);  // the measurement is done: no teardown of the tree
}
