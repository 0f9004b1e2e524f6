/*
 * Checks how a child window's controller works with its document: it builds the title from the
 * document's name, saves and restores the window's frame under a key, passes on the undo manager
 * and lets go when the document closes. The documents are plain structs, one that answers the
 * controller's questions and one that answers none. A closing document is announced through the
 * notification center, with the document's address as the sender. Storing moves, announcing
 * rearranged windows and deleting a closed window depend on events, so tests call flushEvents()
 * before they look at the outcome. The last test covers the conversion between Qt geometry and the
 * saved frame string.
 */
#include "framework/KxAppGlobals.h"
#include "framework/KxUndoManager.h"
#include "framework/widgets/KxDocChildWindow.h"
#include "framework/widgets/KxDocChildWindowController.h"
#include "framework/widgets/KxFlippedGeometry.h"
#include "platform/NotificationCenter.h"
#include "platform/Value.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QLineEdit>
#include <QScreen>
#include <QTest>

#include <functional>
#include <map>

namespace {

// A document as the bookmarks document answers: display name, frames kept as values, undo.
struct FramesDoc {
    QString name = QStringLiteral("Safari");
    std::map<QString, platform::Value> frames;
    KxUndoManager *undo = nullptr;

    QString displayName() const { return name; }
    // An unknown key gives a default Value, which the controller takes as no saved frame, so its
    // window cascades.
    platform::Value frameAutosaveStringForWindowKey(const QString &key) const
    {
        const auto it = frames.find(key);
        return it == frames.end() ? platform::Value() : it->second;
    }
    // A later frame replaces the earlier one under the same key, whichever controller sent it.
    void rememberFrameString(const platform::Value &frame, const QString &key) { frames[key] = frame; }
    KxUndoManager *undoManager() const { return undo; }
};

// A document that answers none of the window's questions.
struct BareDoc {
    int unused = 0;
};

// The class name is part of the test: its first four letters go into the key "WinFrameMain", which
// the tests look up in FramesDoc::frames. Renaming the class breaks them.
class MainWindowController : public KxDocChildWindowController {
public:
    using KxDocChildWindowController::KxDocChildWindowController;
    QString subtitle;
    QString unlocalizedWindowSubtitle() const override { return subtitle; }
};

// Begins with the same four letters as MainWindowController, so both arrive at one key.
class MainWindowOtherController : public KxDocChildWindowController {
public:
    using KxDocChildWindowController::KxDocChildWindowController;
};

namespace inner {
// Sits in a nested namespace to show that the qualifiers are left out of the key: it is
// "WinFrameDupe", not something made from "inner".
class DupesController : public KxDocChildWindowController {
public:
    using KxDocChildWindowController::KxDocChildWindowController;
};
}  // namespace inner

// Refuses to close until a test clears the flag, and lets a test hook into the moment of closing.
class RefusingController : public KxDocChildWindowController {
public:
    using KxDocChildWindowController::KxDocChildWindowController;
    bool refuse = true;
    std::function<void()> onWillClose;
    // While refuse is set the base class is not even asked, because && stops at the first false.
    bool windowShouldClose() override { return !refuse && KxDocChildWindowController::windowShouldClose(); }
    void windowWillClose() override
    {
        // The base handler has to come first: a test's onWillClose may delete this controller, and
        // a base call after that would run on a dead object.
        KxDocChildWindowController::windowWillClose();
        if (onWillClose)
            onWillClose();
    }
};

// Plays a document that is about to close. The address must be the one the controller was given,
// as it tells a controller whether its own document is meant.
void postWillClose(const void *doc)
{
    platform::NotificationCenter::defaultCenter().postNotificationName(
        QString::fromLatin1(KxDocChildWindowController::kDocumentWillClose), doc);
}

// Counts "KxAppWindowsDidRearrange" while alive.
struct RearrangeCounter {
    int count = 0;
    RearrangeCounter()
    {
        // The counter's address is the observer's identity, and the destructor hands in the same
        // address to remove it.
        platform::NotificationCenter::defaultCenter().addObserver(
            this,
            [this](const platform::Notification &n) {
                // The notification names no sender, since it concerns the application's windows as
                // a whole.
                EXPECT_EQ(n.object, nullptr);
                ++count;
            },
            QString::fromLatin1(KxDocChildWindowController::kAppWindowsDidRearrange));
    }
    // Needed because the registered function captures this: a notification posted after the
    // counter's scope ended would otherwise write to a dead object.
    ~RearrangeCounter() { platform::NotificationCenter::defaultCenter().removeObserver(static_cast<const void *>(this)); }
};

// Deferred deletions are sent explicitly because processEvents() leaves them alone when no event
// loop is running. The second pass takes up what the handlers of the first one posted.
void flushEvents()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    QApplication::processEvents();
}

}  // namespace

TEST(KxDocChildWindowController, TitleHasOneDiamondPerPartWithTwoSpacesEachSide)
{
    // The application's name is the last part of each title, so it is fixed before titles are
    // built.
    gAppName = QStringLiteral("Quendle");
    const auto doc = std::make_shared<FramesDoc>();
    const QString diamond = QString(QChar(0x25C7));
    struct Case {
        QString subtitle;
        QString expected;
    };
    const Case cases[] = {
        {QString(), QStringLiteral("Safari  ") + diamond + QStringLiteral("  Quendle")},
        {QStringLiteral("windowTitleFixDupes"),
         QStringLiteral("Safari  ") + diamond + QStringLiteral("  windowTitleFixDupes  ") + diamond +
             QStringLiteral("  Quendle")},
    };
    // An empty subtitle takes its separator with it: the first case has one diamond, the second
    // has two.
    for (const Case &c : cases) {
        MainWindowController controller(QStringLiteral("MainWindow"), doc);
        controller.subtitle = c.subtitle;
        EXPECT_EQ(controller.windowTitleForDocumentDisplayName(QStringLiteral("Safari")), c.expected);
    }
    // The base class has a subtitle of its own, "window", which is why a plain controller's title
    // still has three parts.
    KxDocChildWindowController base(QStringLiteral("X"), doc);
    EXPECT_EQ(base.windowTitleForDocumentDisplayName(QStringLiteral("S")),
              QStringLiteral("S  ") + diamond + QStringLiteral("  window  ") + diamond + QStringLiteral("  Quendle"));
    // The loaded window takes the title from the document's name.
    EXPECT_EQ(base.window()->windowTitle(), base.windowTitleForDocumentDisplayName(QStringLiteral("Safari")));
    EXPECT_EQ(base.description(), QStringLiteral("KxDocChildWindowController of \"") + base.window()->windowTitle() +
                                      QStringLiteral("\""));
}

TEST(KxDocChildWindowController, FrameKeyIsFourLettersOfTheConcreteClass)
{
    const auto doc = std::make_shared<FramesDoc>();
    // The name passed to the constructor plays no part in the key. main and other get the same one
    // as their classes share four letters, and base has a key even without a document.
    MainWindowController main(QStringLiteral("MainWindow"), doc);
    MainWindowOtherController other(QStringLiteral("MainWindow"), doc);
    inner::DupesController dupes(QStringLiteral("DuplicatesWindow"), doc);
    KxDocChildWindowController base(QStringLiteral("X"), nullptr);
    EXPECT_EQ(main.windowFrameAutosaveKey(), QStringLiteral("WinFrameMain"));
    EXPECT_EQ(other.windowFrameAutosaveKey(), QStringLiteral("WinFrameMain"));
    EXPECT_EQ(dupes.windowFrameAutosaveKey(), QStringLiteral("WinFrameDupe"));
    EXPECT_EQ(base.windowFrameAutosaveKey(), QStringLiteral("WinFrameKxDo"));

    // Two kinds with the same first letters share one frame per document.
    main.window()->move(40, 60);
    main.window()->resize(300, 200);
    // Stores the frame at once, without waiting for events. It has to happen before other loads
    // its window, because that is when the saved frame is looked up.
    main.rememberWindowFrame();
    // The first call to window() loads the window and applies the frame that main stored.
    other.window();
    EXPECT_EQ(other.window()->size(), QSize(300, 200));
    EXPECT_EQ(other.window()->pos(), QPoint(40, 60));
    EXPECT_FALSE(other.shouldCascadeWindows());
}

TEST(KxDocChildWindowController, SavedFrameIsRestoredAndEveryMoveStored)
{
    const auto doc = std::make_shared<FramesDoc>();
    {
        // The scope ends this controller before the second one is made, so the frame can only
        // reach the second through the document.
        MainWindowController first(QStringLiteral("MainWindow"), doc);
        first.showWindow();  // nothing saved yet: cascades
        EXPECT_TRUE(first.shouldCascadeWindows());
        EXPECT_TRUE(first.remembersWindowFrame());
        first.window()->resize(320, 240);
        first.window()->move(70, 90);
        // rememberWindowFrame() is not called here: moving and resizing store the frame by
        // themselves once the events have run.
        flushEvents();
        ASSERT_TRUE(doc->frames.count(QStringLiteral("WinFrameMain")));
    }
    MainWindowController second(QStringLiteral("MainWindow"), doc);
    second.showWindow();
    EXPECT_FALSE(second.shouldCascadeWindows());
    EXPECT_EQ(second.window()->pos(), QPoint(70, 90));
    EXPECT_EQ(second.window()->size(), QSize(320, 240));

    // After the document closed nothing more is stored.
    const platform::Value before = doc->frames[QStringLiteral("WinFrameMain")];
    // The document object stays alive, so it is the notification, not a missing document, that
    // stops the storing.
    postWillClose(doc.get());
    second.window()->move(110, 130);
    // Gives the move a chance to be stored, so that the comparison below would notice it. The
    // explicit call after it must do nothing either.
    flushEvents();
    second.rememberWindowFrame();
    EXPECT_EQ(doc->frames[QStringLiteral("WinFrameMain")], before);
}

TEST(KxDocChildWindowController, CascadesWithoutAFrameAndStopsWhenOneIsPresent)
{
    // A document that keeps no frames: cascading, nothing observed.
    const auto bare = std::make_shared<BareDoc>();
    // BareDoc has none of the frame functions and is still accepted as a document; the controller
    // then reports that it does not remember frames.
    MainWindowController a(QStringLiteral("MainWindow"), bare);
    a.window();
    EXPECT_TRUE(a.shouldCascadeWindows());
    EXPECT_FALSE(a.remembersWindowFrame());
    a.rememberWindowFrame();  // nothing to ask: no crash

    // A document that keeps frames but has none for the key: cascading, moves stored.
    const auto empty = std::make_shared<FramesDoc>();
    MainWindowController b(QStringLiteral("MainWindow"), empty);
    b.window();
    EXPECT_TRUE(b.shouldCascadeWindows());
    EXPECT_TRUE(b.remembersWindowFrame());

    // A string that is there but cannot be applied still switches cascading off; a value
    // that is no string is no frame.
    struct Case {
        platform::Value saved;
        bool cascades;
    };
    const Case cases[] = {{platform::Value(QStringLiteral("garbage")), false},
                          {platform::Value(QStringLiteral("")), false},
                          {platform::Value(42), true}};
    for (const Case &c : cases) {
        const auto doc = std::make_shared<FramesDoc>();
        // Must be in place before window() is called, since loading the window decides about
        // cascading.
        doc->frames[QStringLiteral("WinFrameMain")] = c.saved;
        MainWindowController controller(QStringLiteral("MainWindow"), doc);
        controller.window();
        EXPECT_EQ(controller.shouldCascadeWindows(), c.cascades) << c.saved.debugDescription().toStdString();
    }
}

// (That each child drops only its own document when it closes is checked for every kind of
// child together, on real documents.)
TEST(KxDocChildWindowController, AnswersItsDocumentsUndoManagerUntilTheDocumentCloses)
{
    // Declared before the documents and controllers, so it outlives them; FramesDoc holds only a
    // raw pointer to it.
    KxUndoManager undo;
    const auto a = std::make_shared<FramesDoc>();
    const auto b = std::make_shared<FramesDoc>();
    a->undo = &undo;
    // Both documents answer the same manager on purpose: when a closes, ofB must still answer it,
    // so the change belongs to the controller and not to the manager.
    b->undo = &undo;
    MainWindowController ofA(QStringLiteral("MainWindow"), a);
    MainWindowController ofB(QStringLiteral("MainWindow"), b);
    KxDocChildWindowController ofNone(QStringLiteral("FindWindow"), nullptr);
    EXPECT_EQ(ofA.docAs<FramesDoc>(), a);
    // docAs() gives the document only under the type it was handed in as, and an empty pointer
    // otherwise.
    EXPECT_FALSE(ofA.docAs<BareDoc>());  // asked as another type
    EXPECT_EQ(ofA.windowWillReturnUndoManager(), &undo);
    EXPECT_EQ(ofNone.windowWillReturnUndoManager(), nullptr);

    postWillClose(a.get());
    EXPECT_EQ(ofA.windowWillReturnUndoManager(), nullptr);
    EXPECT_EQ(ofB.windowWillReturnUndoManager(), &undo);

    // Held weakly: the document goes when its owner lets go.
    std::weak_ptr<FramesDoc> weak = b;
    {
        auto local = std::make_shared<FramesDoc>();
        MainWindowController child(QStringLiteral("MainWindow"), local);
        weak = local;
        // Drops the only strong reference outside the controller. That weak expires at once shows
        // that child holds none.
        local.reset();
        EXPECT_TRUE(weak.expired());
        EXPECT_FALSE(child.hasDoc());
        child.updateDisplayedDocumentProperties();  // tolerates the missing document
    }
}

TEST(KxDocChildWindowController, BurstOfKeyAndCloseGivesOneRearrangeNotification)
{
    const auto doc = std::make_shared<FramesDoc>();
    MainWindowController one(QStringLiteral("MainWindow"), doc);
    MainWindowController two(QStringLiteral("MainWindow"), doc);
    one.showWindow();
    two.showWindow();
    // Uses up whatever showing the two windows set off, so the counter starts from a quiet state.
    flushEvents();

    RearrangeCounter counter;
    QEvent activate(QEvent::WindowActivate);
    // sendEvent() delivers at once, so the two activations and the close are all handled before
    // the event loop runs, and together they give one notification.
    QApplication::sendEvent(one.window(), &activate);
    QApplication::sendEvent(two.window(), &activate);
    EXPECT_TRUE(two.close());
    EXPECT_FALSE(two.window()->isVisible());
    EXPECT_EQ(counter.count, 0);  // not before the event loop is idle
    flushEvents();
    EXPECT_EQ(counter.count, 1);
}

TEST(KxDocChildWindowController, CloseEndsEditingAndCanBeRefused)
{
    const auto doc = std::make_shared<FramesDoc>();
    RefusingController controller(QStringLiteral("MainWindow"), doc);
    // Becomes the window's child and is deleted with it.
    auto *edit = new QLineEdit(controller.window());
    controller.window()->setCentralWidget(edit);
    controller.showWindow();
    int finished = 0;
    QObject::connect(edit, &QLineEdit::editingFinished, [&finished] { ++finished; });
    // A widget has keyboard focus only in the active window. Without this the focus check below
    // stops the test, and there would be no editing to end.
    QApplication::setActiveWindow(controller.window());
    edit->setFocus();
    flushEvents();
    ASSERT_TRUE(edit->hasFocus());
    QTest::keyClicks(edit, QStringLiteral("typed"));

    // A refused close leaves the window on screen.
    EXPECT_FALSE(controller.close());
    EXPECT_TRUE(controller.window()->isVisible());

    controller.refuse = false;
    EXPECT_TRUE(controller.close());
    EXPECT_FALSE(controller.window()->isVisible());
    // Counted over both calls to close(): the refused one and the accepted one together end the
    // editing once.
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(edit->hasFocus());
}

TEST(KxDocChildWindowController, ControllerMayGoWhileItsWindowCloses)
{
    const auto doc = std::make_shared<FramesDoc>();
    auto *controller = new RefusingController(QStringLiteral("MainWindow"), doc);
    // RefusingController refuses by default, and the close below would then never reach
    // windowWillClose().
    controller->refuse = false;
    // A QPointer turns null when its object is deleted, so the test can follow the window without
    // owning it.
    QPointer<KxDocChildWindow> window = controller->window();
    controller->showWindow();
    // As a main window does: closing lets the document, and with it the controller, go.
    controller->onWillClose = [controller] { delete controller; };
    // The controller is deleted in the middle of this call, so the close is asked of the window
    // and controller must not be used from here on.
    EXPECT_TRUE(window->close());
    ASSERT_TRUE(window);  // still there until the event loop deletes it
    flushEvents();
    EXPECT_FALSE(window);
}

TEST(KxDocChildWindowController, SavedFrameStringUsesABottomLeftOrigin)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    const double height = kxgeometry::flippedScreenHeight();
    // The flipped y is the height less the old y and the rectangle's own height: 600 - 20 - 50 =
    // 530.
    EXPECT_EQ(kxgeometry::flipped(QRectF(10, 20, 100, 50), 600), QRectF(10, 530, 100, 50));
    // Flipping twice gives the original back: 77 - 2 - 4 = 71, then 77 - 71 - 4 = 2.
    EXPECT_EQ(kxgeometry::flipped(kxgeometry::flipped(QRectF(1, 2, 3, 4), 77), 77), QRectF(1, 2, 3, 4));

    QWidget w;
    w.move(30, 40);
    w.resize(200, 100);
    const QStringList parts = kxgeometry::savedFrameString(&w).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    ASSERT_EQ(parts.size(), 8);
    EXPECT_EQ(parts[0].toInt(), 30);
    // The string holds the distance of the window's lower edge from the bottom. With a height of
    // 1080 this would be 1080 - 40 - 100 = 940.
    EXPECT_EQ(parts[1].toInt(), int(height) - 40 - 100);

    // Unusable strings change nothing; a frame off every screen comes back onto the primary.
    for (const char *bad : {"", "1 2 3", "a b c d", "1 2 0 5", "1 2 1e300 5"})
        EXPECT_FALSE(kxgeometry::setFrameFromSavedFrameString(&w, QString::fromLatin1(bad))) << bad;
    // The refused strings were an empty one, one with too few numbers, one of letters, one with a
    // width of zero and one with a width far beyond an int.
    EXPECT_EQ(w.pos(), QPoint(30, 40));
    // Four numbers are enough to set a frame, although the saved string has eight parts. The size
    // is kept and only the position is corrected.
    EXPECT_TRUE(kxgeometry::setFrameFromSavedFrameString(&w, QStringLiteral("-90000 -90000 300 200")));
    EXPECT_EQ(w.pos(), screen->availableGeometry().topLeft());
    EXPECT_EQ(w.size(), QSize(300, 200));
}
