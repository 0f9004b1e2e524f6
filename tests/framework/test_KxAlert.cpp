/*
 * Drives the shared alert through a scripted back end, so that answers come from a queue instead
 * of a person. A test sets the alert's parts, shows or runs it, and reads the outcome from the
 * parts, the configuration stack or the back end's transcript and display count. The alert and its
 * stack outlive a single test, so the fixture resets them beforehand and expects the stack to be
 * empty again afterwards. A test therefore has to pop what it pushes and leave no changed setting
 * behind.
 */
#include <gtest/gtest.h>

#include "framework/KxAlert.h"
#include "framework/KxAlertScriptedBackEnd.h"
#include "framework/KxLocalizedString.h"

#include <QObject>

namespace {

// Error and button texts are checked by their keys: no strings table.
const bool kNoStringsTable = [] {
    // A lookup that finds nothing leaves the key as the text, which is why the tests below expect
    // "ok" and "errorColon". It is installed while the program's static objects are initialized,
    // before the tests run, and nothing here puts an earlier lookup back.
    KxSetLocalizedStringsLookup([](const QString &) -> std::optional<QString> { return std::nullopt; });
    return true;
}();

class KxAlertTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The plain pointer has to be taken before the move, which leaves b empty. The alert owns
        // the back end from then on, so backEnd is usable only until another one is set.
        auto b = std::make_unique<KxAlertScriptedBackEnd>();
        backEnd = b.get();
        alert().setBackEnd(std::move(b));
        // This clears more than subviews: titles, small text, minimum width and window title go
        // back to their defaults too, as PartsAndReset checks. Without it the parts of the
        // previous test would show up in this one.
        alert().removeAllSubviews();
        ASSERT_EQ(alert().configurationCount(), 0);
    }
    // An entry left on the shared stack would also fail the assertion in the next SetUp, and that
    // test's body would not run.
    void TearDown() override { EXPECT_EQ(alert().configurationCount(), 0) << "unbalanced push and pop"; }
    static KxAlert &alert() { return KxAlert::sharedAlert(); }
    // Takes the number after the last underscore: "First_12" gives 12. Text without a number there
    // gives 0, because toInt returns 0 on failure.
    static int counterOf(const QString &identifier) { return identifier.mid(identifier.lastIndexOf('_') + 1).toInt(); }

    KxAlertScriptedBackEnd *backEnd = nullptr;
};

}  // namespace

// A caller may push and pop without asking whether the alert is in use. On a hidden alert the push
// returns a null identifier, and the later pop finds an empty stack and closes the alert.
TEST_F(KxAlertTest, PushOnHiddenAlertSavesNothing)
{
    EXPECT_FALSE(alert().isVisible());
    EXPECT_TRUE(alert().pushConfiguration("Caller").isNull());
    EXPECT_EQ(alert().configurationCount(), 0);
    EXPECT_EQ(alert().peekTopIdentifier(), QStringLiteral("<NO CONFIGURATIONS ON STACK>"));
    alert().show();
    EXPECT_TRUE(alert().isVisible());
    alert().popConfiguration(QString());  // what the caller that opened the alert does
    EXPECT_FALSE(alert().isVisible());
}

// Callers share one counter, and earlier tests may have advanced it, so the numbers are checked
// relative to the first one. If a is "First_5", then b is "Second_6" and c, pushed without a name,
// is "_7".
TEST_F(KxAlertTest, IdentifiersCountAcrossCallers)
{
    alert().show();
    const QString a = alert().pushConfiguration("First");
    const QString b = alert().pushConfiguration("Second");
    const QString c = alert().pushConfiguration(QString());
    EXPECT_TRUE(a.startsWith(QStringLiteral("First_")));
    EXPECT_EQ(b, QStringLiteral("Second_%1").arg(counterOf(a) + 1));
    EXPECT_EQ(c, QStringLiteral("_%1").arg(counterOf(a) + 2));
    EXPECT_EQ(alert().peekTopIdentifier(), c);
    // Popped in the reverse order of the pushes, so that each identifier is that of the top entry.
    alert().popConfiguration(c);
    alert().popConfiguration(b);
    alert().popConfiguration(a);
    alert().goAway();
}

TEST_F(KxAlertTest, NestedDisplaysComeBack)
{
    QObject outerView, innerView;
    alert().setIconStyle(2);
    alert().setTitleText("Saving");
    alert().setSmallText("Writing the bookmarks");
    alert().setSmallTextAlignment(2);
    alert().setShowsProgressBar(true);
    alert().setMaxValue(10);
    alert().setDoubleValue(4);
    alert().setFirstButtonTitle("Stop");
    alert().setHelpAnchor("saving");
    alert().setCheckboxTitle("Always");
    alert().setCheckboxState(1);
    alert().addOtherSubview(&outerView, 0);
    alert().display();
    alert().show();
    // Taken once the outer display is complete; the whole dictionary is compared with it after the
    // pop, so a part that the push fails to save is noticed even if no line below names it.
    const platform::Dict outer = alert().configuration().values;

    // The push saves something only because the alert is visible by now.
    const QString id = alert().pushConfiguration("Inner");
    ASSERT_FALSE(id.isNull());
    EXPECT_EQ(alert().otherSubviewsCount(), 0);  // a new list for the inner display
    alert().removeAllSubviews();
    alert().setIconStyle(1);
    alert().setTitleText("Error");
    alert().setSecondButtonTitle("Cancel");
    alert().addOtherSubview(&innerView, 0);
    alert().display();

    alert().popConfiguration(id);
    EXPECT_EQ(alert().configuration().values, outer);
    const KxAlertParts &p = alert().parts();
    EXPECT_EQ(p.titleText, QStringLiteral("Saving"));
    EXPECT_EQ(p.smallTextAlignment, 2);
    EXPECT_EQ(p.iconStyle, 2);
    EXPECT_EQ(p.progressDoubleValue, 4);
    EXPECT_EQ(p.firstButtonTitle, QStringLiteral("Stop"));
    // Only the inner display set a second button. A null title here shows that the pop replaces
    // the parts and does not merge the saved ones into the current ones.
    EXPECT_TRUE(p.secondButtonTitle.isNull());
    EXPECT_EQ(p.helpURLAnchor, QStringLiteral("saving"));
    EXPECT_EQ(p.checkboxTitle, QStringLiteral("Always"));
    EXPECT_EQ(alert().otherSubviews(), QList<QObject *>({&outerView}));
    alert().goAway();
}

TEST_F(KxAlertTest, PopIdentifiersAndRedisplay)
{
    alert().show();
    alert().setTitleText("Outer");
    const QString first = alert().pushConfiguration("A");
    alert().setTitleText("Inner");
    // An empty identifier restores the top without complaint; another caller's identifier
    // is complained about and restores the top all the same.
    alert().popConfiguration(QString(""));
    EXPECT_EQ(alert().parts().titleText, QStringLiteral("Outer"));
    alert().pushConfiguration("B");
    alert().setTitleText("Inner");
    // This identifier belongs to the entry popped above, while the top of the stack is now the one
    // pushed by "B".
    alert().popConfiguration(first);
    EXPECT_EQ(alert().parts().titleText, QStringLiteral("Outer"));

    // doNotDisplayNextPop: one silent pop, then display again.
    const int displays = backEnd->displayCount();
    // The count stays at its old value through two pushes and the silent pop, so pushing must not
    // count as a display either. The second pop then raises it by exactly one.
    const QString c = alert().pushConfiguration("C");
    const QString d = alert().pushConfiguration("D");
    alert().doNotDisplayNextPop();
    alert().popConfiguration(d);
    EXPECT_EQ(backEnd->displayCount(), displays);
    alert().popConfiguration(c);
    EXPECT_EQ(backEnd->displayCount(), displays + 1);

    // Nothing to pop: the alert closes.
    EXPECT_TRUE(alert().isVisible());
    // The four entries pushed above are gone by now, so the stack is empty.
    alert().popConfiguration("Nobody_99");
    EXPECT_FALSE(alert().isVisible());
}

TEST_F(KxAlertTest, ModalDialogAnswers)
{
    // No buttons: an "ok" button is added and the default answer is the first button.
    alert().setTitleText("Done");
    // No answer is queued, so the back end gives its default, 1 for the first button.
    alert().runModalDialog();
    EXPECT_EQ(alert().parts().firstButtonTitle, QStringLiteral("ok"));
    EXPECT_EQ(alert().alertReturn(), 1);
    EXPECT_TRUE(alert().isVisible());  // the window stays until its caller takes it down
    alert().goAway();

    struct Case {
        int scripted;
        int expected;
    };
    for (const Case c : {Case{0, 0}, Case{-1, -1}, Case{1, 1}}) {
        backEnd->queueAnswer(c.scripted);
        // Unlike runModalDialog, this call takes the alert down by itself, as the check after the
        // loop shows. The scripted answer comes back unchanged.
        EXPECT_EQ(KxAlert::runModalDialogTitle("Quit Safari?", "It must quit before saving.", {"Quit", "Cancel", "Force"}),
                  c.expected);
    }
    EXPECT_FALSE(alert().isVisible());
    // A transcript entry is title, small text and button list, followed by the answer. The last
    // entry comes from the third case, hence the 1.
    EXPECT_EQ(backEnd->transcript().last(), QStringLiteral("Quit Safari? | It must quit before saving. | [Quit, Cancel, Force] -> 1"));

    // The checkbox: a scripted tick, kept by a new title, not restored by a pop.
    alert().removeAllSubviews();
    alert().setCheckboxTitle("Don't ask again");
    // The second argument is the checkbox state that the scripted user leaves behind.
    backEnd->queueAnswer(1, 1);
    alert().runModalDialog();
    EXPECT_EQ(alert().checkboxState(), 1);
    alert().setCheckboxTitle("Never ask again");
    EXPECT_EQ(alert().checkboxState(), 1);
    alert().goAway();

    KxAlert::presentError(KxError("Test", 5, "The file could not be read."));
    EXPECT_EQ(backEnd->transcript().last(), QStringLiteral("errorColon | The file could not be read. | [ok] -> 1"));
    EXPECT_FALSE(alert().isVisible());
    alert().goAway();
}

// The caller polls modalSessionRunning, which stays true while no answer is waiting. The poll
// after queueAnswer takes the click, records it as the alert's return value and reports false, and
// later polls go on reporting false.
TEST_F(KxAlertTest, ModalSessionEndsWhenAButtonIsClicked)
{
    alert().setFirstButtonTitle("Cancel");
    alert().show();
    alert().runModalSession();
    EXPECT_TRUE(alert().modalSessionRunning());
    EXPECT_TRUE(alert().modalSessionRunning());
    backEnd->queueAnswer(1);
    EXPECT_FALSE(alert().modalSessionRunning());
    EXPECT_FALSE(alert().modalSessionRunning());
    EXPECT_EQ(alert().alertReturn(), 1);
    alert().endModalSession();
    EXPECT_FALSE(alert().isModalSessionActive());
    EXPECT_FALSE(alert().modalSessionRunning());

    // goAway ends a session too; a click can also close the window.
    alert().setGoAwayWhenButtonClicked(true);
    alert().runModalSession();
    backEnd->queueAnswer(0);
    // This single poll handles the click, closes the window and ends the session, so no
    // endModalSession is needed.
    EXPECT_FALSE(alert().modalSessionRunning());
    EXPECT_FALSE(alert().isVisible());
    EXPECT_FALSE(alert().isModalSessionActive());
    // The alert is shared with later tests, so the flag is put back by hand.
    alert().setGoAwayWhenButtonClicked(false);
}

TEST_F(KxAlertTest, PartsAndReset)
{
    alert().setIconStyle(1);
    alert().setIconStyle(7);  // not a style: ignored
    EXPECT_EQ(alert().parts().iconStyle, 1);
    alert().setIconStyle(0);
    EXPECT_EQ(alert().parts().iconStyle, 0);
    alert().setSmallTextAlignment(2);
    EXPECT_EQ(alert().parts().smallText, QStringLiteral(""));
    alert().setTitleToDefaultAlert();
    EXPECT_EQ(alert().parts().titleText, QStringLiteral("Alert"));
    alert().setMinTextFieldWidth(400);
    alert().setWindowTitle(QString());
    const QString bundleName = alert().parts().windowTitle;  // the application's name
    EXPECT_FALSE(bundleName.isEmpty());
    alert().setWindowTitle("Other");
    QObject a, b;
    alert().addOtherSubview(&a, 0);
    alert().addOtherSubview(&b, 0);
    // Index 0 inserts at the front: a is added first and then moves back to make room for b.
    EXPECT_EQ(alert().otherSubviews(), QList<QObject *>({&b, &a}));
    alert().removeOtherSubviewAtIndex(0);
    EXPECT_EQ(alert().otherSubviews(), QList<QObject *>({&a}));
    alert().removeAllSubviews();
    EXPECT_EQ(alert().otherSubviewsCount(), 0);
    EXPECT_TRUE(alert().parts().titleText.isNull());
    // Asked with isNull because QString compares a null string and an empty one as equal.
    EXPECT_TRUE(alert().parts().smallText.isNull());
    EXPECT_EQ(alert().parts().minTextFieldWidth, 250);
    EXPECT_EQ(alert().parts().windowTitle, bundleName);
    EXPECT_TRUE(alert().description().startsWith(QStringLiteral("KxAlert with 0 stored configurations; currently:\n")));
}
