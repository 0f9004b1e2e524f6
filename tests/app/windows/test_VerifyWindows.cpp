// The verification windows: the drawer beside the main window during a run against a
// loopback server, the throttle's stops, the report's cells under each stored redirect
// disposition, the fix-by-hand window bookmark by bookmark, and the auto-fix advisory.

#include "MainWindowTestEnv.h"
#include "ScreenshotProbe.h"

#include "../document/LoopbackHttpServer.h"
#include "app/document/Broker.h"
#include "app/document/UIManager.h"
#include "app/windows/AutoFixExplainController.h"
#include "app/windows/FixManualController.h"
#include "app/windows/VerifyProgressController.h"
#include "app/windows/VerifyReportController.h"
#include "framework/KxLocalizedString.h"
#include "framework/widgets/KxLevelIndicator.h"
#include "framework/widgets/KxTextField.h"
#include "platform/StringsTable.h"
#include "platform/UserDefaults.h"
#include "support/LogCapture.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QDockWidget>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>

using platform::UserDefaults;
using platform::Value;

namespace {

// Gives the widget's place in the coordinates of the window, which a picture grabbed from that
// window shares; w must lie inside window, as mapTo() requires a parent.
QRect rectIn(QWidget *window, QWidget *w)
{
    return QRect(w->mapTo(window, QPoint(0, 0)), w->size());
}

// Runs the verification windows on real documents in main windows, with a recording application in
// place of the test environment's own. What SetUp() installs is global: the text lookup, the
// application services and the two window makers. TearDown() has to take each of them back, or a
// later test would reach into a fixture that is gone.
class VerifyWindowsTest : public MainWindowTestEnv {
protected:
    // The application's part with the Find window's presets recorded.
    class RecordingApp : public TestApp {
    public:
        using TestApp::TestApp;
        // Records the request as one string, the selector, a space and the object, and opens
        // nothing. The advisory test compares and counts the entries, so a request made twice
        // would show as an extra one.
        void findWithSelector(const QString &selector, const QString &object) override
        {
            finds << selector + QLatin1Char(' ') + object;
        }
        // Counts the call and keeps the document it was made for, so a test can tell which
        // collection was meant. The shared pointer keeps that document alive until it is reset.
        void fixAuto(const std::shared_ptr<BmDoc> &doc) override
        {
            ++fixAutos;
            fixAutoDoc = doc;
        }
        QStringList finds;
        int fixAutos = 0;
        std::shared_ptr<BmDoc> fixAutoDoc;
    };

    void SetUp() override
    {
        MainWindowTestEnv::SetUp();
        // The application's English texts, as the windows show them.
        const platform::StringsTable table = platform::StringsTable::fromData(testsupport::readFile(
            testsupport::sourceDir() + QStringLiteral("/resources/share/Quendle/en.lproj/Localizable.strings")));
        // The lambda holds a copy of the table, which as a local would otherwise end with SetUp()
        // while the lookup lives on. A key that is not in the table gives nullopt, which differs
        // from a text that is empty.
        KxSetLocalizedStringsLookup([table](const QString &key) -> std::optional<QString> {
            if (const QString *text = table.find(key))
                return *text;
            return std::nullopt;
        });
        // Needs the editor from the base class's SetUp(), so this cannot move ahead of that call.
        // Only a raw pointer is installed below, so the recorder has to stay alive until another
        // application takes its place.
        recorder = std::make_unique<RecordingApp>(*editor);
        BmAppControllerServices::install(recorder.get());
        FixManualController::installAsWindowMaker();
        VerifyReportController::installAsWindowMaker();
    }
    void TearDown() override
    {
        BmWindowServices::fixManualWindowMaker() = {};
        BmWindowServices::verifyReportWindowMaker() = {};
        // Puts the base class's application back while it still exists, which means before the
        // base TearDown(). The recorder goes last, when the services no longer point to it.
        BmAppControllerServices::install(app.get());
        KxSetLocalizedStringsLookup({});
        MainWindowTestEnv::TearDown();
        recorder.reset();
    }

    // A collection in a main window; build fills the bar.
    std::shared_ptr<BmDoc> docInWindow(const QString &file, const std::function<void(const BmItemPtr &)> &build)
    {
        const auto doc = docWithTree(standaloneFirefox(file), [&](const BmItemPtr &r) {
            const BmItemPtr bar = add(r, BmItem::Bar, QStringLiteral("Bar"));
            add(r, BmItem::Menu, QStringLiteral("Menu"));
            build(bar);
        });
        doc->showWindow();
        doc->broker()->setTimings(Broker::Timings{0.01, 0.02, 0.05, 5.0f, 5.0f});
        return doc;
    }
    // Adds a bookmark and merges result into its entries, so a test can start from a verified
    // bookmark without a run. With the default, empty result the report counts the bookmark as
    // unknown.
    static BmItemPtr bookmark(const BmItemPtr &parent, const QString &name, const QString &url,
                              const platform::Dict &result = {})
    {
        BmItemPtr b = add(parent, BmItem::Bookmark, name, url);
        b->addEntriesFromDictionary(result);
        return b;
    }
    static VerifyProgressController *drawerOf(const std::shared_ptr<BmDoc> &doc)
    {
        return windowOf(doc)->verifyProgressController();
    }

    std::unique_ptr<RecordingApp> recorder;
};

}  // namespace

// ---- The drawer --------------------------------------------------------------------------------------

TEST_F(VerifyWindowsTest, DrawerFollowsARunAndCancelStopsIt)
{
    QSet<QByteArray> answered;
    loopback::Server server([&](const loopback::Request &r) {
        answered.insert(r.path);
        if (r.path == "/moved")
            return loopback::redirect(301, "/ok");
        if (r.path == "/slow")
            return loopback::Answer{200, {}, 600};
        if (r.path == "/never")
            return loopback::Answer{200, {}, 0, true};
        return loopback::status(r.path == "/ok" ? 200 : 404);
    });
    quint16 closedPort;
    {
        QTcpServer probe;
        // Port 0 lets the system choose a free port. The probe closes at the end of the block, so
        // a connection to that port is refused and the bookmark gets no reply from a server.
        ASSERT_TRUE(probe.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
        closedPort = probe.serverPort();
    }
    const QString base = QString::fromUtf8(server.base());
    // Stored before the window is made, because a new drawer sets its slider from this value.
    UserDefaults::standard().setDouble(0.02, QStringLiteral("throttlePeriod"));
    const auto doc = docInWindow(QStringLiteral("run.html"), [&](const BmItemPtr &bar) {
        bookmark(bar, QStringLiteral("good"), base + QStringLiteral("/ok"));
        bookmark(bar, QStringLiteral("moved"), base + QStringLiteral("/moved"));
        bookmark(bar, QStringLiteral("missing"), base + QStringLiteral("/gone"));
        bookmark(bar, QStringLiteral("unreachable"), QStringLiteral("http://127.0.0.1:%1/x").arg(closedPort));
        // Two bookmarks of one name: the slow one's line stays after the other's answer.
        bookmark(bar, QStringLiteral("twin"), base + QStringLiteral("/ok"));
        bookmark(bar, QStringLiteral("twin"), base + QStringLiteral("/slow"));
    });
    MainWindowController *w = windowOf(doc);
    VerifyProgressController *drawer = drawerOf(doc);
    EXPECT_FALSE(drawer->isOpen());

    int mostWaiting = 0;
    bool sawOneTwin = false;
    QTimer watch;
    // Looks at the drawer every 5 ms during the run; the number shown and the count of lines have
    // to agree at each look. If a single "twin" is left once the slow request has arrived, the
    // other's answer took away one line and not both lines of that name.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        mostWaiting = std::max(mostWaiting, drawer->numberUnrepliedText().toInt());
        EXPECT_EQ(drawer->logLines().size(), drawer->numberUnrepliedText().toInt());
        if (drawer->logLines() == QStringList{QStringLiteral("twin")} && answered.contains("/slow"))
            sawOneTwin = true;
    });
    doc->verify();
    // The run goes on in the event loop that waitUntil() turns, so the drawer's opening state can
    // be checked here before the answers come in.
    EXPECT_TRUE(drawer->isOpen());
    EXPECT_TRUE(drawer->buttonCancel()->isEnabled());
    EXPECT_EQ(drawer->worker(), doc->broker().get());
    watch.start(5);
    ASSERT_TRUE(testsupport::waitUntil([&] { return doc->uiManager()->verificationDone(); }, 20000));
    watch.stop();
    EXPECT_FALSE(drawer->isOpen());
    EXPECT_GE(mostWaiting, 1);
    EXPECT_TRUE(sawOneTwin);
    EXPECT_TRUE(drawer->logLines().isEmpty());
    EXPECT_EQ(drawer->numberUnrepliedText(), QStringLiteral("0"));
    EXPECT_FALSE(w->progressLinkText().isEmpty());

    // A run that gets no answer: the first pass waits with the slider locked at stop 1;
    // Cancel ends the run once.
    UserDefaults::standard().setDouble(0.05, QStringLiteral("throttlePeriod"));
    const auto stuck = docInWindow(QStringLiteral("stuck.html"), [&](const BmItemPtr &bar) {
        bookmark(bar, QStringLiteral("silent"), base + QStringLiteral("/never"));
    });
    VerifyProgressController *stuckDrawer = drawerOf(stuck);
    stuck->verify();
    // 0.05 is the period of stop 4. The slider shows it until the first pass locks it at 1, and
    // has to return to 4 once the run has been cancelled.
    EXPECT_EQ(stuckDrawer->sliderThrottle()->value(), 4);
    ASSERT_TRUE(testsupport::waitUntil([&] { return stuck->broker()->verifyPhase() == 2; }));
    EXPECT_FALSE(stuckDrawer->sliderThrottle()->isEnabled());
    EXPECT_EQ(stuckDrawer->sliderThrottle()->value(), 1);
    EXPECT_EQ(stuckDrawer->logLines(), QStringList{QStringLiteral("silent")});
    EXPECT_EQ(stuckDrawer->numberUnrepliedText(), QStringLiteral("1"));

    // The picture of the drawer beside the main window, mid-run.
    QWidget *mainWindow = windowOf(stuck)->window();
    mainWindow->resize(900, 560);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(mainWindow));
    QCoreApplication::processEvents();
    const QImage shot = mainWindow->grab().toImage();
    ASSERT_FALSE(saveScreenshot(shot, QStringLiteral("verify-drawer.png")).isEmpty());
    QDockWidget *dock = stuckDrawer->drawer();
    EXPECT_GT(rectIn(mainWindow, dock).left(), mainWindow->width() / 2);  // at the side
    const auto inkOf = [&](const char *name) {
        // A child that is not found gives -1, so a renamed widget fails the comparison with 10 and
        // no null pointer is followed.
        QWidget *w = dock->findChild<QWidget *>(QString::fromLatin1(name));
        return w ? inkIn(shot, rectIn(mainWindow, w)) : -1;
    };
    EXPECT_GT(inkOf("textLog"), 10);
    EXPECT_GT(inkOf("levelIndicatorUnansweredRequests"), 10);
    EXPECT_GT(inkOf("labelUnansweredRequests"), 10);

    // The change count stands for the end of a run: cancelling adds exactly 1, and a second
    // cancel() after the end adds nothing. A run that finished twice would show as + 2.
    const int changes = stuck->myChangeCount();
    stuckDrawer->buttonCancel()->click();
    EXPECT_TRUE(stuck->uiManager()->verificationDone());
    EXPECT_FALSE(stuckDrawer->isOpen());
    EXPECT_FALSE(stuckDrawer->buttonCancel()->isEnabled());
    EXPECT_EQ(stuck->myChangeCount(), changes + 1);  // the run finished once
    stuckDrawer->cancel();
    EXPECT_EQ(stuck->myChangeCount(), changes + 1);
    EXPECT_EQ(stuck->broker()->verifyPhase(), 0);
    EXPECT_TRUE(stuckDrawer->sliderThrottle()->isEnabled());
    EXPECT_EQ(stuckDrawer->sliderThrottle()->value(), 4);
}

TEST_F(VerifyWindowsTest, ThrottleStopsMapToPeriodsBothWays)
{
    // Goes from each stop to its period and back. The period passes through float, where 0.05 and
    // 0.02 are not exact, so the way back must allow for the rounding and must not slip to the
    // neighbouring stop.
    for (int notch = 0; notch < VerifyProgressController::kNotches; ++notch) {
        const double period = VerifyProgressController::throttlePeriodForNotch(notch);
        EXPECT_EQ(VerifyProgressController::throttleNotchForPeriod(float(period)), notch) << notch;
        // The period as it comes back from a single-precision setting, read as a double.
        EXPECT_EQ(VerifyProgressController::throttleNotchForPeriod(float(double(float(period)))), notch) << notch;
    }
    // Outside the stops: never a period of 0.
    EXPECT_EQ(VerifyProgressController::throttlePeriodForNotch(-1), 1.0);
    EXPECT_EQ(VerifyProgressController::throttlePeriodForNotch(9), 0.02);
    // Periods between the stops, or none.
    EXPECT_EQ(VerifyProgressController::throttleNotchForPeriod(0.3f), 1);
    EXPECT_EQ(VerifyProgressController::throttleNotchForPeriod(5.0f), 0);
    // A period of 0 goes to stop 0, the slowest, and not to the fastest as its size alone would
    // suggest; 0.001, below the smallest period of 0.02, does go to the last stop, 5.
    EXPECT_EQ(VerifyProgressController::throttleNotchForPeriod(0.0f), 0);
    EXPECT_EQ(VerifyProgressController::throttleNotchForPeriod(0.001f), 5);

    // Moving the slider stores the stop's period; a new window shows that stop again.
    UserDefaults::standard().removeObject(QStringLiteral("dispose302Perm"));
    UserDefaults::standard().setInteger(3, QStringLiteral("dispose302Unsure"));
    const auto doc = docInWindow(QStringLiteral("throttle.html"), [](const BmItemPtr &) {});
    // The drawer's making set the dispositions that were absent, and kept the other.
    EXPECT_EQ(UserDefaults::standard().integerForKey(QStringLiteral("dispose302Perm")), 6);
    EXPECT_EQ(UserDefaults::standard().integerForKey(QStringLiteral("dispose302Unsure")), 3);
    // Setting the slider is enough to store the period; no other call is needed. The comparison is
    // made in single precision, because 0.05 has no exact binary form and the stored double need
    // not equal the literal.
    drawerOf(doc)->sliderThrottle()->setValue(4);
    EXPECT_FLOAT_EQ(float(UserDefaults::standard().doubleForKey(QStringLiteral("throttlePeriod"))), 0.05f);
    const auto other = docInWindow(QStringLiteral("throttle2.html"), [](const BmItemPtr &) {});
    EXPECT_EQ(drawerOf(other)->sliderThrottle()->value(), 4);

    // The gauge's colours.
    KxLevelIndicator *gauge = drawerOf(doc)->levelIndicator();
    drawerOf(doc)->setLevelIndication(62.3);
    EXPECT_EQ(gauge->fillColor(), KxLevelIndicator::normalColor());
    drawerOf(doc)->setLevelIndication(62.4);
    EXPECT_EQ(gauge->fillColor(), KxLevelIndicator::warningColor());
    // 63.5 is shown as 63: the text drops the fraction and does not round up, while the colour
    // goes by the exact value, as the change between 62.3 and 62.4 shows.
    drawerOf(doc)->setLevelIndication(63.5);
    EXPECT_EQ(gauge->fillColor(), KxLevelIndicator::criticalColor());
    EXPECT_EQ(drawerOf(doc)->numberUnrepliedText(), QStringLiteral("63"));
}

// ---- The report --------------------------------------------------------------------------------------

TEST_F(VerifyWindowsTest, ReportPutsEachCountInItsCell)
{
    const auto doc = docInWindow(QStringLiteral("report.html"), [](const BmItemPtr &bar) {
        // Builds a stored result. By the cells checked below, 3 counts as in order, 6 as automatic
        // and 9 as manual. With 0, as the redirects have it, the stored disposition decides where
        // the bookmark goes.
        const auto result = [](int fix, int code) {
            return platform::Dict{{QStringLiteral("Fix"), Value(int64_t(fix))}, {QStringLiteral("code"), Value(int64_t(code))}};
        };
        bookmark(bar, QStringLiteral("ok1"), QStringLiteral("http://a.example/"), result(3, 200));
        bookmark(bar, QStringLiteral("ok2"), QStringLiteral("http://b.example/"), result(3, 200));
        bookmark(bar, QStringLiteral("moved"), QStringLiteral("http://c.example/"), result(6, 301));
        bookmark(bar, QStringLiteral("gone"), QStringLiteral("http://d.example/"), result(9, 404));
        bookmark(bar, QStringLiteral("slow"), QStringLiteral("http://e.example/"), result(9, -1001));
        for (int i = 0; i < 2; ++i) {
            platform::Dict r = result(0, 302);
            // A subtype302 of 0 puts the redirect in the "302d" cells and 2 in the "302u" ones.
            // The two groups have separate settings, so the pair of disagreeing redirects can move
            // while the single unsure one stays where it is.
            r.insert(QStringLiteral("subtype302"), Value(int64_t(0)));
            bookmark(bar, QStringLiteral("disagree"), QStringLiteral("http://f.example/"), r);
        }
        platform::Dict unsure = result(0, 302);
        unsure.insert(QStringLiteral("subtype302"), Value(int64_t(2)));
        bookmark(bar, QStringLiteral("unsure"), QStringLiteral("http://g.example/"), unsure);
        bookmark(bar, QStringLiteral("never"), QStringLiteral("http://h.example/"));
    });
    UserDefaults &defaults = UserDefaults::standard();
    defaults.removeObject(QStringLiteral("dispose302Perm"));
    defaults.removeObject(QStringLiteral("dispose302Unsure"));
    doc->showReport();
    auto *report = dynamic_cast<VerifyReportController *>(doc->verifyReportController().get());
    ASSERT_TRUE(report);
    ASSERT_TRUE(report->isVisible());
    EXPECT_EQ(report->text(QStringLiteral("textN200")), QStringLiteral("2"));
    EXPECT_EQ(report->text(QStringLiteral("textN301")), QStringLiteral("1"));
    EXPECT_EQ(report->text(QStringLiteral("textN404")), QStringLiteral("1"));
    EXPECT_EQ(report->text(QStringLiteral("textN1001")), QStringLiteral("1"));
    EXPECT_EQ(report->text(QStringLiteral("textNUnknown")), QStringLiteral("1"));
    EXPECT_TRUE(report->text(QStringLiteral("text200More")).isEmpty());
    EXPECT_EQ(report->text(QStringLiteral("text404Official")), QStringLiteral("Not Found"));

    // Each stored disposition of the disagreeing redirects, and the cells it fills.
    struct Case {
        std::optional<int> stored;
        const char *cell;  // null: no cell
        int manual, automatic;
    };
    // The 404 and the -1001 stay on the manual side, the 301 and the unsure redirect on the
    // automatic side. Only the two disagreeing redirects move: with 9, manual is 2 + 2 = 4 and
    // automatic 1 + 1 = 2; with 3 or 7 they are in neither total. An absent setting has to act
    // like 6.
    const Case cases[] = {
        {std::nullopt, "textN302dAuto", 2, 1 + 2 + 1},
        {6, "textN302dAuto", 2, 1 + 2 + 1},
        {9, "textN302dManual", 2 + 2, 1 + 1},
        {3, "textN302dOK", 2, 1 + 1},
        {7, nullptr, 2, 1 + 1},
    };
    for (const Case &c : cases) {
        if (c.stored)
            defaults.setInteger(*c.stored, QStringLiteral("dispose302Perm"));
        else
            defaults.removeObject(QStringLiteral("dispose302Perm"));
        // Set in each round so that the unsure redirect stays in the automatic cell and the totals
        // change through the other setting alone. updateViews() then makes the open report take up
        // the new settings.
        defaults.setInteger(6, QStringLiteral("dispose302Unsure"));
        doc->updateViews();
        const QString why = c.stored ? QString::number(*c.stored) : QStringLiteral("absent");
        // Looks at all three cells in each case: the count has to be in the expected one and the
        // others have to be empty, not "0". With a null cell all three must be empty.
        for (const char *cell : {"textN302dOK", "textN302dAuto", "textN302dManual"})
            EXPECT_EQ(report->text(QString::fromLatin1(cell)),
                      c.cell && qstrcmp(cell, c.cell) == 0 ? QStringLiteral("2") : QString())
                << why.toStdString() << " " << cell;
        EXPECT_EQ(report->text(QStringLiteral("textN302uAuto")), QStringLiteral("1"));
        EXPECT_EQ(report->text(QStringLiteral("textNTotalManual")), QString::number(c.manual)) << why.toStdString();
        EXPECT_EQ(report->text(QStringLiteral("textNTotalAuto")), QString::number(c.automatic)) << why.toStdString();
        // Bullet names follow the cell names, "textN302dAuto" giving "bulletWriteDAuto". A value
        // without a cell has no bullet of its own to look for.
        if (c.cell) {
            const QString bullet = QString::fromLatin1(c.cell).replace(QStringLiteral("textN302d"),
                                                                       QStringLiteral("bulletWriteD"));
            EXPECT_TRUE(report->bulletButton(bullet)->isChecked()) << why.toStdString();
        }
    }
    // With 7 stored the bullets stay as they were (the OK bullet, from 3).
    EXPECT_TRUE(report->bulletButton(QStringLiteral("bulletWriteDOK"))->isChecked());

    // A bullet writes the value to the settings file before the window refreshes.
    const QString file = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + QStringLiteral("/quendle/")
                         + UserDefaults::applicationIdentifier() + QStringLiteral(".plist");
    report->bulletButton(QStringLiteral("bulletWriteDManual"))->click();
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("dispose302Perm")), 9);
    // Reads the file itself, since integerForKey() could also be right with the value held in
    // memory only. The report refreshes through the click as well; no updateViews() is called
    // here.
    EXPECT_TRUE(QString::fromUtf8(testsupport::readFile(file)).contains(QStringLiteral("<key>dispose302Perm</key>\n\t<integer>9</integer>")))
        << file.toStdString();
    EXPECT_EQ(report->text(QStringLiteral("textN302dManual")), QStringLiteral("2"));
    EXPECT_TRUE(report->bulletButton(QStringLiteral("bulletWriteDManual"))->isChecked());

    // The three buttons lead on.
    report->button(QStringLiteral("buttonShowAuto"))->click();
    EXPECT_EQ(recorder->fixAutos, 1);
    EXPECT_EQ(recorder->fixAutoDoc, doc);  // the report's own, whatever window is in front
    recorder->fixAutoDoc.reset();
    report->button(QStringLiteral("buttonFixManual"))->click();
    EXPECT_TRUE(doc->fixManualController()->isVisible());

    // The picture of the report.
    report->window()->resize(940, 640);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(report->window()));
    QCoreApplication::processEvents();
    const QImage shot = report->window()->grab().toImage();
    ASSERT_FALSE(saveScreenshot(shot, QStringLiteral("verify-report.png")).isEmpty());
    for (const char *outlet : {"textN200", "textNTotalManual", "text404More", "textHeadingGood"})
        EXPECT_GT(inkIn(shot, rectIn(report->window(), report->label(QString::fromLatin1(outlet)))), 4) << outlet;
}

// ---- Fix by hand -------------------------------------------------------------------------------------

namespace {

// A stored result with the disposition 9, which puts the bookmark into the walk by hand. Without a
// proposal urlProposed is left out and not stored as an empty text; the window's copy button is
// disabled for such a bookmark.
platform::Dict broken(int code, const QString &proposed = {}, platform::Array advice = {})
{
    platform::Dict r{{QStringLiteral("Fix"), Value(int64_t(9))},
                     {QStringLiteral("code"), Value(int64_t(code))},
                     {QStringLiteral("reason"), Value(QStringLiteral("not found"))},
                     {QStringLiteral("advice"), Value(advice)}};
    if (!proposed.isEmpty())
        r.insert(QStringLiteral("urlProposed"), Value(proposed));
    return r;
}

}  // namespace

TEST_F(VerifyWindowsTest, FixByHandWalksTheBrokenBookmarks)
{
    BmItemPtr first, second, third, fourth;
    const auto doc = docInWindow(QStringLiteral("fix.html"), [&](const BmItemPtr &bar) {
        bookmark(bar, QStringLiteral("fine"), QStringLiteral("http://fine.example/"),
                 {{QStringLiteral("Fix"), Value(int64_t(3))}, {QStringLiteral("code"), Value(int64_t(200))}});
        // The folder comes before "second" in the bar, so a walk in tree order meets "first"
        // inside it before the bar's own broken bookmarks. "fine" is passed over, which leaves
        // four to go through.
        const BmItemPtr folder = add(bar, BmItem::Folder, QStringLiteral("Folder"));
        first = bookmark(folder, QStringLiteral("first"), QStringLiteral("http://one.example/a"),
                         broken(404, QStringLiteral("http://one.example"), {Value(int64_t(4)), Value(int64_t(99))}));
        second = bookmark(bar, QStringLiteral("second"), QStringLiteral("http://two.example/"), broken(-1003));
        third = bookmark(bar, QStringLiteral("third"), QStringLiteral("http://three.example/old"),
                         broken(404, QStringLiteral("http://three.example/new")));
        fourth = bookmark(bar, QStringLiteral("fourth"), QStringLiteral("http://four.example/"), broken(500));
    });
    doc->broker();
    doc->fixManual();
    auto *w = dynamic_cast<FixManualController *>(doc->fixManualController().get());
    ASSERT_TRUE(w && w->isVisible());
    KxUndoManager *undo = editor->undoManager();

    // The first broken bookmark in tree order, with its place, problem and proposal.
    EXPECT_EQ(w->bookmarkNowPlaying(), first);
    // One line a level from the bar down, each indented three spaces more than the one above it:
    // 0, 3 and 6.
    EXPECT_EQ(w->text("textName"), QStringLiteral("Bar\n   Folder\n      first"));
    EXPECT_EQ(w->text("textOldURL"), QStringLiteral("http://one.example/a"));
    EXPECT_EQ(w->text("textNewURL"), QStringLiteral("http://one.example"));
    EXPECT_EQ(w->text("textProblem"),
              KxLocalizedString(QStringLiteral("websiteSays")) + QStringLiteral(":\n\n     \"Not Found\"  (")
                  + KxLocalizedString(QStringLiteral("code")) + QStringLiteral(" 404)\n\n")
                  + KxLocalizedString(QStringLiteral("advTryAgain")) + QStringLiteral("\n\n\n\n"));
    EXPECT_TRUE(w->text("textCountdown").startsWith(QStringLiteral("4 ")));
    EXPECT_TRUE(w->button("buttonUpdateFromProposed")->isEnabled());

    // Copy the proposed address (second step 35 ms later); undo and redo.
    w->button("buttonUpdateFromProposed")->click();
    // The click starts the change and leaves its second step for later. The address is therefore
    // checked only after stepPending() has turned false; an undo before that would come while the
    // change is still under way.
    EXPECT_TRUE(w->stepPending());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !w->stepPending(); }));
    endStep();
    EXPECT_EQ(first->url(), QStringLiteral("http://one.example"));
    undo->undo();
    EXPECT_EQ(first->url(), QStringLiteral("http://one.example/a"));
    undo->redo();
    EXPECT_EQ(first->url(), QStringLiteral("http://one.example"));

    // Skip: the code goes and the next bookmark shows; undo brings both back; redo skips again.
    w->next();
    endStep();
    // Skipping takes away the stored code, and a bookmark without a code is no longer part of the
    // walk. Undo has to restore the 404 and the window's place together, or the window would show
    // a bookmark that no longer counts as broken.
    EXPECT_TRUE(first->code().isNil());
    EXPECT_EQ(w->bookmarkNowPlaying(), second);
    EXPECT_TRUE(w->text("textCountdown").startsWith(QStringLiteral("3 ")));
    EXPECT_TRUE(w->text("textProblem").startsWith(KxLocalizedString(QStringLiteral("yourMacSays"))));
    EXPECT_FALSE(w->button("buttonUpdateFromProposed")->isEnabled());
    undo->undo();
    EXPECT_EQ(first->code().toInt(), 404);
    EXPECT_EQ(w->bookmarkNowPlaying(), first);
    undo->redo();
    EXPECT_TRUE(first->code().isNil());
    EXPECT_EQ(w->bookmarkNowPlaying(), second);

    // False alarm; undo clears the mark and leaves the settings alone.
    const Value settingsBefore = UserDefaults::persistentDomainForName(UserDefaults::applicationIdentifier());
    // The settings were copied just before this call. They are compared after the undo, so a mark
    // that also left a trace in the stored settings would be noticed, not only one left on the
    // bookmark.
    w->falseAlarm();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !w->stepPending(); }));
    endStep();
    EXPECT_TRUE(second->falsealarm().toBool());
    EXPECT_EQ(w->bookmarkNowPlaying(), third);
    undo->undo();
    EXPECT_FALSE(second->falsealarm().toBool());
    EXPECT_EQ(w->bookmarkNowPlaying(), second);
    EXPECT_EQ(UserDefaults::persistentDomainForName(UserDefaults::applicationIdentifier()), settingsBefore);
    undo->redo();
    EXPECT_TRUE(second->falsealarm().toBool());
    EXPECT_EQ(w->bookmarkNowPlaying(), third);

    // Typing a proposed address, then a current one; undo and redo of each.
    w->textNewURL()->setText(QStringLiteral("http://three.example/typed"));
    // The test calls the two notifications itself after setText(). The change only swaps the
    // countdown for a tip; the proposal is stored when editing ends, which makes it a single step
    // to undo however much was typed.
    w->controlTextDidChange(w->textNewURL());
    EXPECT_EQ(w->text("textCountdown"), KxLocalizedString(QStringLiteral("tipHitTab")));
    w->controlTextDidEndEditing(w->textNewURL());
    endStep();
    EXPECT_EQ(third->urlProposed().toString(), QStringLiteral("http://three.example/typed"));
    undo->undo();
    EXPECT_EQ(third->urlProposed().toString(), QStringLiteral("http://three.example/new"));
    undo->redo();
    EXPECT_EQ(third->urlProposed().toString(), QStringLiteral("http://three.example/typed"));
    const int changes = doc->myChangeCount();
    w->textOldURL()->setText(QStringLiteral("http://three.example/fixed"));
    // This field edits the bookmark's own url and not urlProposed, so ending the edit changes the
    // document and raises its change count. The count is only required to grow, not by a certain
    // amount.
    w->controlTextDidEndEditing(w->textOldURL());
    endStep();
    EXPECT_EQ(third->url(), QStringLiteral("http://three.example/fixed"));
    EXPECT_GT(doc->myChangeCount(), changes);
    undo->undo();
    EXPECT_EQ(third->url(), QStringLiteral("http://three.example/old"));
    undo->redo();
    EXPECT_EQ(third->url(), QStringLiteral("http://three.example/fixed"));

    // A string dropped on the current address: one undoable change.
    QMimeData dropped;
    dropped.setText(QStringLiteral("http://three.example/dropped"));
    w->textOldURL()->readStringFromPasteboard(&dropped);
    endStep();
    EXPECT_EQ(third->url(), QStringLiteral("http://three.example/dropped"));
    undo->undo();
    EXPECT_EQ(third->url(), QStringLiteral("http://three.example/fixed"));

    // Delete the third; the fourth shows; then skip it, the last, with the window key on a
    // changed document: the done alert offers to save; "not yet" only closes.
    w->deleteAction();
    // Deletion ends in a later step as well. The local third still holds the bookmark, so its
    // empty parent can be checked after it has left the tree.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !w->stepPending(); }));
    endStep();
    EXPECT_FALSE(third->parent());
    EXPECT_EQ(w->bookmarkNowPlaying(), fourth);
    QApplication::setActiveWindow(w->window());
    ASSERT_TRUE(testsupport::waitUntil([&] { return QApplication::activeWindow() == w->window(); }));
    // Earlier alerts are cleared so that the transcript's size of 1 counts the done alert alone.
    // The answer has to be queued before next() brings that alert up.
    backEnd().clearTranscript();
    backEnd().queueAnswer(0);
    w->next();
    endStep();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(backEnd().transcript().size(), 1);
    EXPECT_TRUE(transcript().contains(KxLocalizedString(QStringLiteral("noMore"))));
    EXPECT_TRUE(doc->isDocumentEdited());

    // Holding Ctrl shows the shortcuts in six titles.
    doc->clearMyChangeCount();
    // Gives the skipped bookmark a code again, which puts it back into the walk, now on a document
    // whose change count was cleared. The controller is the same one shown again, so w is still
    // good after its window was closed.
    fourth->setCode(Value(int64_t(500)));
    doc->fixManual();
    ASSERT_TRUE(w->isVisible());
    const QString plain = w->button("buttonFalseAlarm")->text();
    QTest::keyPress(w->window(), Qt::Key_Control, Qt::ControlModifier);
    EXPECT_NE(w->button("buttonFalseAlarm")->text(), plain);
    EXPECT_EQ(w->button("buttonVisitNowHave")->text(), KxLocalizedString(QStringLiteral("test")) + QChar(0x2026));
    QTest::keyRelease(w->window(), Qt::Key_Control, Qt::NoModifier);
    EXPECT_EQ(w->button("buttonFalseAlarm")->text(), plain);

    // Nothing left on an unchanged document: the window closes by itself.
    fourth->setCode(Value());
    doc->updateViews();
    EXPECT_FALSE(w->isVisible());
}

// A proposal that is no web address (the server's text) is not visited, and the log names
// only its scheme: not the script, the file's path or the mail address behind it.
TEST_F(VerifyWindowsTest, FixByHandRefusesAProposalThatIsNoWebAddressAndLogsOnlyItsScheme)
{
    BmItemPtr item;
    const auto doc = docInWindow(QStringLiteral("refused.html"), [&](const BmItemPtr &bar) {
        item = bookmark(bar, QStringLiteral("broken"), QStringLiteral("http://one.example/a"),
                        broken(404, QStringLiteral("http://one.example/")));
    });
    doc->broker();
    doc->fixManual();
    auto *w = dynamic_cast<FixManualController *>(doc->fixManualController().get());
    ASSERT_TRUE(w && w->isVisible());
    ASSERT_EQ(w->bookmarkNowPlaying(), item);
    int visits = 0;
    // The hook is shared by the whole program and its replacement refers to the local visits, so
    // the old one must be back before the test returns. The checks after this point are EXPECTs,
    // which do not leave the test early.
    const auto savedVisit = BmItemDocChildWindowController::visitItemsHook();
    BmItemDocChildWindowController::visitItemsHook() = [&](const BmItemList &, bool) { ++visits; };

    const std::pair<const char *, const char *> proposals[] = {
        {"javascript:alert('PIN zebra')", "javascript"},
        {"file:///home/joe/PIN%20zebra.txt", "file"},
        {"mailto:joe@bank.example?subject=PIN%20zebra", "mailto"},
        {"data:text/plain,PIN%20zebra", "data"},
    };
    for (const auto &[address, scheme] : proposals) {
        item->setUrlProposed(Value(QString::fromUtf8(address)));
        // A new capture for each proposal, so that a scheme found in the log was written for this
        // address and not for one before it.
        testsupport::LogCapture log(5);
        w->visitProposed();
        EXPECT_TRUE(log.contains(QLatin1String(scheme))) << address << ": " << log.text().toStdString();
        // The words stand behind the scheme in one or another of the addresses. All four are
        // looked for each time, and none may reach the log.
        for (const char *secret : {"PIN", "zebra", "joe", "bank.example"})
            EXPECT_FALSE(log.contains(QLatin1String(secret))) << address << ": " << secret;
    }
    EXPECT_EQ(visits, 0);
    // A web address is visited.
    item->setUrlProposed(Value(QStringLiteral("https://one.example/new")));
    // Shows that the zero above comes from the kind of address and not from a hook that is never
    // reached: with https it is called once.
    w->visitProposed();
    EXPECT_EQ(visits, 1);
    BmItemDocChildWindowController::visitItemsHook() = savedVisit;
}

// ---- The auto-fix advisory ---------------------------------------------------------------------------

TEST_F(VerifyWindowsTest, AdvisoryLeadsToFindOnceAndRemembersTheCheckbox)
{
    const auto doc = docInWindow(QStringLiteral("auto.html"), [](const BmItemPtr &bar) {
        for (int i = 0; i < 3; ++i)
            bookmark(bar, QStringLiteral("moved"), QStringLiteral("http://m%1.example/").arg(i),
                     {{QStringLiteral("Fix"), Value(int64_t(6))}, {QStringLiteral("code"), Value(int64_t(301))}});
    });
    doc->broker();
    QuendleDocumentController::sharedDocumentController().addDocument(doc);
    // Another collection, opened later and in front, fixed nothing: the advisory speaks of its own.
    const auto other = docInWindow(QStringLiteral("other.html"), [](const BmItemPtr &bar) {
        bookmark(bar, QStringLiteral("fine"), QStringLiteral("http://fine.example/"));
    });
    QuendleDocumentController::sharedDocumentController().addDocument(other);
    AutoFixExplainController advisory;
    const QString key = QString::fromLatin1(AutoFixExplainController::kDontShowKey);
    const QString preset = QStringLiteral("showAutoFixedIdentifier: ") + doc->identifier();

    // OK: one preset; the checkbox was not ticked, so nothing is stored.
    QTimer::singleShot(0, [&] { advisory.buttonOK()->click(); });
    // runModal() returns when the window has closed, so the click has to be queued before the
    // call; the modal event loop then delivers it.
    advisory.runModal(doc);
    // The spaces keep the 3 from matching inside a longer number. The count comes from the
    // document passed in, whose three bookmarks have the disposition 6; the collection in front
    // has none.
    EXPECT_TRUE(advisory.introText().contains(QStringLiteral(" 3 ")));
    EXPECT_EQ(recorder->finds, QStringList{preset});
    // isNil() tells an absent key from a stored NO: with the box left unticked the setting is not
    // written at all.
    EXPECT_TRUE(UserDefaults::standard().objectForKey(key).isNil());

    // Closed from its title bar, after ticking and unticking: one preset, still nothing stored.
    QTimer::singleShot(0, [&] {
        advisory.checkboxDontShowAgain()->setChecked(true);
        advisory.checkboxDontShowAgain()->setChecked(false);
        // Closing the window leads to the search just as OK does, taking the count to 2. What
        // counts is the box's state at the end, so ticking and unticking it stores nothing.
        advisory.window()->close();
    });
    advisory.runModal(doc);
    EXPECT_EQ(recorder->finds.size(), 2);
    EXPECT_TRUE(UserDefaults::standard().objectForKey(key).isNil());

    // Ticked, then OK: YES is stored.
    QTimer::singleShot(0, [&] {
        advisory.checkboxDontShowAgain()->setChecked(true);
        advisory.buttonOK()->click();
    });
    advisory.runModal(doc);
    EXPECT_EQ(recorder->finds.size(), 3);
    EXPECT_TRUE(UserDefaults::standard().objectForKey(key).toBool());
}
