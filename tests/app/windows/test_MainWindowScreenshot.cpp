// A picture of the main window on a real collection, drawn on the offscreen platform and
// saved under the build tree (QUENDLE_BUILD_DIR, else the working folder), then probed: the
// outline draws its rows and the status line its text.

#include "MainWindowTestEnv.h"

#include "framework/widgets/KxProgTextField.h"

#include <QDir>
#include <QImage>

namespace {

// Pixels of a region that differ clearly from the region's most common colour.
int inkIn(const QImage &image, const QRect &region)
{
    QHash<QRgb, int> counts;
    const QRect r = region.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    int ink = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (std::abs(qGray(p) - qGray(background)) > 60)
                ++ink;
        }
    return ink;
}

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
    const QByteArray buildDir = qgetenv("QUENDLE_BUILD_DIR");
    const QString dir = (buildDir.isEmpty() ? QDir::currentPath() : QString::fromLocal8Bit(buildDir))
                        + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    const QString file = dir + QStringLiteral("/main-window-safari.png");
    ASSERT_TRUE(shot.save(file)) << file.toStdString();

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
