// A picture of the main window on a real collection, drawn on the offscreen platform and
// saved under the build tree (QUENDLE_BUILD_DIR, else the working folder), then probed: the
// outline draws its rows and the status line its text.

#include "MainWindowTestEnv.h"

#include "framework/widgets/KxProgTextField.h"

namespace {

class MainWindowScreenshot : public MainWindowTestEnv {};

}  // namespace

TEST_F(MainWindowScreenshot, TheOutlineShowsRowsAndTheStatusLineShowsText)
{
    const QString fixture = QStringLiteral("/safari/safari8-2015-defaults-readinglist.bookmarks.plist");
    if (!QFileInfo::exists(testsupport::realworldFixturesDir() + fixture))
        GTEST_SKIP() << "real-world fixtures not found";
    const auto doc = openInWindow(QStringLiteral("Safari"), fixture);
    ASSERT_TRUE(doc);
    MainWindowController *w = windowOf(doc);
    w->window()->resize(800, 600);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w->window()));
    w->expandOutlineToDepth(7);
    doc->uiManager();
    w->showResultsSort();
    QCoreApplication::processEvents();

    const QImage shot = w->window()->grab().toImage();
    ASSERT_FALSE(saveScreenshot(shot, QStringLiteral("main-window-safari.png")).isEmpty());

    // The outline: several rows of text, the first ones and further down.
    QuendleOutlineView *outline = w->bookmarksOutlineView();
    ASSERT_GE(outline->model()->rowCount(), 2);
    const QRect viewport(outline->viewport()->mapTo(w->window(), QPoint(0, 0)), outline->viewport()->size());
    const int rowHeight = outline->visualRect(outline->model()->index(0, 0)).height();
    ASSERT_GT(rowHeight, 0);
    int rowsWithInk = 0;
    for (int row = 0; row < 6; ++row)
        if (inkIn(shot, QRect(viewport.left(), viewport.top() + row * rowHeight, viewport.width() / 2, rowHeight)) > 10)
            ++rowsWithInk;
    EXPECT_GE(rowsWithInk, 4);

    // The status line: the sort result's text.
    KxProgTextField *status = w->progTextField();
    const QRect statusRect(status->mapTo(w->window(), QPoint(0, 0)), status->size());
    EXPECT_FALSE(w->progressText().isEmpty());
    EXPECT_GT(inkIn(shot, statusRect), 10);
}
