// A picture of the main window on a real collection, drawn on the offscreen platform and
// saved under the build tree (QUENDLE_BUILD_DIR, else the working folder), then probed: the
// outline draws its rows and the status line its text.

#include "MainWindowTestEnv.h"

#include "framework/widgets/KxProgTextField.h"
#include "platform/StringsTable.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QLabel>

namespace {

// The texts a person sees in the window: its title, the labels and buttons on screen, the
// column headings and the names of the outline's visible rows.
QStringList visibleTexts(QWidget *window, QuendleOutlineView *outline)
{
    QStringList texts = {window->windowTitle()};
    for (QLabel *label : window->findChildren<QLabel *>())
        if (label->isVisible())
            texts << label->text();
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>())
        if (button->isVisible())
            texts << button->text();
    QAbstractItemModel *model = outline->model();
    for (int c = 0; c < model->columnCount(); ++c)
        if (!outline->header()->isSectionHidden(c))
            texts << model->headerData(c, Qt::Horizontal).toString();
    for (QModelIndex row = outline->indexAt(QPoint(2, 2)); row.isValid(); row = outline->indexBelow(row))
        texts << model->data(row.siblingAtColumn(0)).toString();
    texts.removeAll(QString());
    return texts;
}

class MainWindowScreenshot : public MainWindowTestEnv {};

}  // namespace

TEST_F(MainWindowScreenshot, TheOutlineShowsRowsAndTheStatusLineShowsText)
{
    const QString fixture = QStringLiteral("/safari/safari8-2015-defaults-readinglist.bookmarks.plist");
    ASSERT_REALWORLD_FIXTURE(testsupport::realworldFixturesDir() + fixture);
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

    // Every text shows the application's English, never a key of its strings table.
    const platform::StringsTable strings = platform::StringsTable::fromFile(
        testsupport::sourceDir() + QStringLiteral("/resources/share/Quendle/en.lproj/Localizable.strings"));
    ASSERT_FALSE(strings.entries().isEmpty());
    const QStringList texts = visibleTexts(w->window(), outline);
    EXPECT_GE(texts.size(), 5);
    for (const QString &text : texts) {
        const QString *english = strings.find(text);
        EXPECT_TRUE(!english || *english == text) << "raw key on screen: " << text.toStdString();
        EXPECT_FALSE(text.contains(QLatin1String("%@")) || text.contains(QLatin1String("%0")))
            << "unfilled format on screen: " << text.toStdString();
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("Bookmarks Bar")));
    EXPECT_FALSE(w->window()->windowIcon().isNull());
}
