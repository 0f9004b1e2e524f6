// Every window and pane of the application as the user sees it on a 1280×800 screen: each is
// pictured under the build tree (screenshots/) and read from its widgets for keys or bare
// collection numbers on show, texts cut short, controls on top of each other and check boxes
// without a name.

#include "AppControllerTestEnv.h"
#include "../document/LoopbackHttpServer.h"
#include "../windows/ScreenshotProbe.h"
#include "../windows/WindowLookChecks.h"

#include "app/document/Broker.h"
#include "app/document/Migration.h"
#include "app/windows/DupesController.h"
#include "app/windows/FixManualController.h"
#include "app/windows/MainWindowController.h"
#include "app/windows/MainWindowTagFilter.h"
#include "app/windows/MigrationWindowController.h"
#include "app/windows/OtherAccountDialog.h"
#include "app/windows/PrefsWindowController.h"
#include "app/windows/SearchController.h"
#include "app/windows/TfTokenControl.h"
#include "app/windows/VerifyProgressController.h"
#include "app/windows/VerifyReportController.h"
#include "framework/KxAlert.h"
#include "framework/KxAlertScriptedBackEnd.h"
#include "framework/KxLocalizedString.h"
#include "framework/widgets/KxAlertWindow.h"
#include "framework/widgets/KxAlertWindowBackEnd.h"
#include "framework/widgets/KxDocChildWindow.h"
#include "platform/UserDefaults.h"

#include <QAction>
#include <QApplication>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QComboBox>
#include <QDockWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

using platform::Dict;
using platform::Value;

namespace {

class WindowsOnScreenTest : public AppControllerTestEnv {
protected:
    void SetUp() override
    {
        AppControllerTestEnv::SetUp();
        MainWindowController::installAsMainWindowMaker();
        DupesController::installAsWindowMaker();
        FixManualController::installAsWindowMaker();
        VerifyReportController::installAsWindowMaker();
    }
    void TearDown() override
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w != controller->menuWindow())
                w->close();
        BmWindowServices::mainWindowMaker() = {};
        AppControllerTestEnv::TearDown();
    }

    // Pictures the window and reads it; a window larger than the screen is a problem too.
    void look(QWidget *window, const QString &name)
    {
        ASSERT_TRUE(window) << name.toStdString();
        SCOPED_TRACE(name.toStdString());
        window->show();
        window->raise();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        QCoreApplication::processEvents();
        QTest::qWait(20);
        const QImage shot = window->grab().toImage();
        EXPECT_FALSE(saveScreenshot(shot, name + QStringLiteral(".png")).isEmpty());
        ++looked;
        QStringList problems = windowlook::problemsOf(window);
        if (window->frameGeometry().height() > 800 || window->frameGeometry().width() > 1280)
            problems << QStringLiteral("the window (%1×%2) is larger than the screen")
                            .arg(window->frameGeometry().width())
                            .arg(window->frameGeometry().height());
        EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
    }
    // The shown top-level window of that object name.
    static QWidget *shown(const QString &objectName)
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->objectName() == objectName)
                return w;
        return nullptr;
    }
    static QWidget *windowOf(const std::shared_ptr<BmDoc> &doc)
    {
        auto *main = dynamic_cast<MainWindowController *>(doc->mainWindowController().get());
        return main ? main->window() : nullptr;
    }

    int looked = 0;
};

}  // namespace

TEST_F(WindowsOnScreenTest, EveryWindowAndPaneReadsWellAt1280x800)
{
    ASSERT_EQ(QGuiApplication::primaryScreen()->size(), QSize(1280, 800))
        << "the offscreen screen is set with QT_QPA_PLATFORM=offscreen:size=1280x800";
    setNotFirstRun();
    launch();

    // The start window, with the collections found here.
    look(controller->menuWindow(), QStringLiteral("start"));

    // A real collection in its main window, with the inspector.
    const auto safari = openFromFileMenu(QStringLiteral("Safari"));
    ASSERT_TRUE(safari);
    safari->showWindow();
    QWidget *main = windowOf(safari);
    look(main, QStringLiteral("main-window"));
    item(QStringLiteral("inspector:"))->trigger();
    look(shown(QStringLiteral("Inspector")), QStringLiteral("inspector"));

    // Every pane of Preferences.
    item(QStringLiteral("preferences:"))->trigger();
    QWidget *prefs = shown(QStringLiteral("PrefsWindow"));
    ASSERT_TRUE(prefs);
    QToolBar *bar = prefs->findChild<QToolBar *>();
    ASSERT_TRUE(bar);
    int panes = 0;
    for (QAction *pane : bar->actions()) {
        if (pane->isSeparator() || !pane->isVisible())
            continue;
        pane->trigger();
        look(prefs, QStringLiteral("preferences-%1").arg(++panes));
        // The screen is wide enough for every column of a pane's table.
        for (const QTableView *table : prefs->findChildren<QTableView *>()) {
            if (table->isVisible()) {
                EXPECT_EQ(table->horizontalScrollBar()->maximum(), 0) << "preferences-" << panes;
            }
        }
    }
    EXPECT_GE(panes, 7);

    // Find, with its criteria shown and a criterion of each key in turn (the operators change
    // with the key, and each must show whole).
    item(QStringLiteral("find:"))->trigger();
    QWidget *find = shown(QStringLiteral("SearchWindow"));
    ASSERT_TRUE(find);
    if (auto *more = find->findChild<QToolButton *>(QStringLiteral("buttonMore")); more && !more->isChecked())
        more->click();
    controller->searchController().addDefaultOtherCriterion();
    auto *key = find->findChild<QComboBox *>(QStringLiteral("popUpKey"));
    ASSERT_TRUE(key);
    for (int i = 0; i < key->count(); ++i) {
        key->setCurrentIndex(i);
        emit key->activated(i);
        look(find, QStringLiteral("find-%1").arg(i));
    }

    // The windows of the tools: the verification report, fix by hand, duplicates.
    const BmItemList bookmarks = safari->root()->extractBookmarksOnly();
    ASSERT_GE(bookmarks.size(), 4u);
    bookmarks[0]->addEntriesFromDictionary(Dict{{QStringLiteral("Fix"), Value(int64_t(9))}, {QStringLiteral("code"), Value(int64_t(404))}});
    bookmarks[1]->addEntriesFromDictionary(Dict{{QStringLiteral("Fix"), Value(int64_t(6))}, {QStringLiteral("code"), Value(int64_t(301))}});
    bookmarks[2]->addEntriesFromDictionary(Dict{{QStringLiteral("Fix"), Value(int64_t(3))}, {QStringLiteral("code"), Value(int64_t(200))}});
    safari->broker();
    safari->showReport();
    look(shown(QStringLiteral("VerifyReportWindow")), QStringLiteral("verify-report"));
    safari->fixManual();
    look(shown(QStringLiteral("FixBrokenManualWindow")), QStringLiteral("fix-by-hand"));

    // Tags: the clouds above and below the outline, with a tag chosen.
    auto *safariWindow = dynamic_cast<MainWindowController *>(safari->mainWindowController().get());
    ASSERT_TRUE(safariWindow);
    // Tags as a user's are: a few shared by many bookmarks, most by one (the first word of its name).
    for (size_t i = 0; i < bookmarks.size(); ++i)
        bookmarks[i]->setTags(Value(platform::StringSet{i % 2 ? QStringLiteral("news") : QStringLiteral("reference"),
                                                        QStringLiteral("apple"),
                                                        bookmarks[i]->name().section(QLatin1Char(' '), 0, 0).toLower()}));
    safariWindow->tagFilter()->reloadTags();
    TfTokenControl *cloud = safariWindow->tagFilter()->bigCloud();
    ASSERT_TRUE(cloud && !cloud->framedTokens().empty());
    cloud->changeSelectionPerUserActionAtIndex(0, Qt::NoModifier);
    safariWindow->selectObjects({bookmarks[0]}, false);
    look(main, QStringLiteral("main-window-tags"));
    cloud->deselectAllIndexes();

    // Duplicates: two bookmarks to one address.
    bookmarks[3]->setUrl(Value(bookmarks[2]->url()));
    safari->analyzeQueued(false, false, true, {});
    ASSERT_GE(safari->nDupes(), 1);
    safari->fixDupes();
    auto *dupes = dynamic_cast<KxDocChildWindowController *>(safari->dupesController().get());
    ASSERT_TRUE(dupes);
    look(dupes->window(), QStringLiteral("duplicates"));
    dupes->window()->close();

    // A verification under way in a file of its own (whose format the status line shows too),
    // the drawer beside the window: the links go to a server here that never answers, so the
    // run waits on its first pass.
    {
        loopback::Server server([](const loopback::Request &) { return loopback::Answer{200, {}, 0, true}; });
        QByteArray html = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<TITLE>Bookmarks</TITLE>\n<H1>Bookmarks</H1>\n<DL><p>\n";
        for (int i = 0; i < 6; ++i)
            html += "<DT><A HREF=\"" + server.base() + "/page" + QByteArray::number(i) + "\">Page " + QByteArray::number(i) + "</A>\n";
        html += "</DL><p>\n";
        const auto opened = controller->openFiles({write(home() + QStringLiteral("/Documents/links.html"), html)});
        ASSERT_EQ(opened.size(), 1u);
        const std::shared_ptr<BmDoc> links = opened.front();
        links->showWindow();
        auto *linksWindow = dynamic_cast<MainWindowController *>(links->mainWindowController().get());
        ASSERT_TRUE(linksWindow);
        platform::UserDefaults::standard().setDouble(0.02, QStringLiteral("throttlePeriod"));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(linksWindow->window()));
        const int width = linksWindow->window()->width();
        links->verify();
        VerifyProgressController *drawer = linksWindow->verifyProgressController();
        ASSERT_TRUE(drawer && drawer->isOpen());
        ASSERT_TRUE(testsupport::waitUntil([&] { return links->broker()->verifyPhase() == 2; }, 20000));
        look(linksWindow->window(), QStringLiteral("verify-progress"));
        // The drawer widened the window for itself, and gives the width back as it closes.
        EXPECT_GT(linksWindow->window()->width(), width);
        drawer->buttonCancel()->click();
        EXPECT_FALSE(drawer->isOpen());
        EXPECT_EQ(linksWindow->window()->width(), width);
        linksWindow->window()->close();
    }

    // A migration.
    item(QStringLiteral("newMigrationDocument:"))->trigger();
    QWidget *migration = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle().contains(KxLocalized("untitledMigration")))
            migration = w;
    look(migration, QStringLiteral("migration"));

    // About.
    item(QStringLiteral("orderFrontCustomAboutPanel:"))->trigger();
    look(shown(QStringLiteral("AboutPanel")), QStringLiteral("about"));

    // Each kind of alert, in the window the application shows.
    KxAlert &alert = KxAlert::sharedAlert();
    alert.setBackEnd(std::make_unique<KxAlertWindowBackEnd>());
    struct Kind {
        const char *name;
        std::function<void(KxAlert &)> set;
    };
    const Kind kinds[] = {
        {"alert-question", [](KxAlert &a) {
             a.setIconStyle(2);
             a.setTitleText(KxLocalized("areYouSure"));
             a.setSmallText(KxLocalizedString(QStringLiteral("nothingOpensHowTo")));
             a.setFirstButtonTitle(KxLocalized("yes"));
             a.setSecondButtonTitle(KxLocalized("cancel"));
             a.setHelpAnchor(QStringLiteral("Basics"));
         }},
        {"alert-untitled", [](KxAlert &a) {
             a.setTitleToDefaultAlert();
             a.setSmallText(KxLocalizedString(QStringLiteral("visitNotWebAddress%0"), "@", QStringLiteral("file:///etc")));
             a.setFirstButtonTitle(KxLocalized("ok"));
         }},
        {"alert-progress", [](KxAlert &a) {
             a.setTitleText(KxLocalizedString(QStringLiteral("findBrowsersInGreatDetail")));
             a.setShowsProgressBar(true);
             a.setIndeterminate(false);
             a.setMaxValue(10);
             a.setDoubleValue(4);
             a.setFirstButtonTitle(KxLocalized("cancel"));
             a.setCheckboxTitle(KxLocalized("dontShowAdvisoryAgain"));
         }},
    };
    for (const Kind &kind : kinds) {
        const QString id = alert.pushConfiguration(QString::fromLatin1(kind.name));
        alert.removeAllSubviews();
        kind.set(alert);
        alert.display();
        alert.show();
        auto *back = dynamic_cast<KxAlertWindowBackEnd *>(&alert.backEnd());
        look(back ? back->window() : nullptr, QString::fromLatin1(kind.name));
        // An alert without a title of its own has no heading that only says "Alert".
        if (back && back->window()) {
            for (const QLabel *label : back->window()->findChildren<QLabel *>()) {
                EXPECT_FALSE(label->isVisible() && label->text() == QStringLiteral("Alert")) << kind.name;
            }
        }
        alert.goAway();
        alert.popConfiguration(id);
    }

    // Another home's collection: the dialog's first choice, the volumes; then Cancel.
    int otherAccountChoices = 0;
    OtherAccountDialog::beforeEachChoice() = [&](QComboBox *) {
        ++otherAccountChoices;
        QTimer::singleShot(0, [&] {
            auto *back = dynamic_cast<KxAlertWindowBackEnd *>(&alert.backEnd());
            ASSERT_TRUE(back && back->window());
            look(back->window(), QStringLiteral("other-account"));
            back->button(0)->click();
        });
    };
    item(QStringLiteral("otherMacAccount:"))->trigger();
    OtherAccountDialog::beforeEachChoice() = nullptr;
    EXPECT_EQ(otherAccountChoices, 1);

    // Where the browsers were looked for: the log in its box; then OK.
    bool sawFindBrowsers = false;
    QTimer::singleShot(0, [&] {
        auto *back = dynamic_cast<KxAlertWindowBackEnd *>(&alert.backEnd());
        ASSERT_TRUE(back && back->window());
        sawFindBrowsers = true;
        look(back->window(), QStringLiteral("find-browsers"));
        back->button(1)->click();
    });
    item(QStringLiteral("findBrowsersInGreatDetail:"))->trigger();
    EXPECT_TRUE(sawFindBrowsers);

    alert.setBackEnd(std::make_unique<KxAlertScriptedBackEnd>());
    EXPECT_GE(looked, 19);
}
