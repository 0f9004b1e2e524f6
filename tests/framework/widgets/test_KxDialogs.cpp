/*
 * Drives three dialog classes from code, with no user at the screen. The contact-info reviewer is
 * run through its static runModal hook, which a test replaces to play either cancelling or typing
 * and confirming. The answer dialog is fed by setting its field, emitting the field's signal and
 * calling ok(), so button, error line and answer can be read between the steps. The checkbox alert
 * is only built and asked for its state. gLanguageCode and runModal are shared by the whole
 * process, so a test that touches them affects the ones that run after it.
 */
#include <gtest/gtest.h>

#include "framework/KxAppGlobals.h"
#include "framework/StringExtras.h"
#include "framework/widgets/KxContactInfoReviewer.h"
#include "framework/widgets/KxSimpleDialogController.h"
#include "framework/widgets/NSAlertWithCheckbox.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using platform::Value;

namespace {

TEST(KxContactInfoReviewer, ReportKeys)
{
    struct Case {
        const char *key;
        const char *sent;
    };
    // "failed" has a report name of its own. The other keys are capitalised word by word with the
    // rest lowered, so "browserName" loses its inner capital and "URL" becomes "Url".
    for (const Case &c : {Case{"failed", "ProblemWith"}, Case{"browserName", "Browsername"},
                          Case{"two words", "Two Words"}, Case{"URL", "Url"}})
        EXPECT_EQ(KxContactInfoReviewer::TransmittedKeyForKey(QLatin1String(c.key)), QLatin1String(c.sent)) << c.key;
}

TEST(KxContactInfoReviewer, ReviewedInfoTakesFieldsThenMiscellaneousThenVersions)
{
    // Has to be set before the call, because reviewedInfo() reports the language as the "Language"
    // entry.
    gLanguageCode = QStringLiteral("en");
    // Products and versions are parallel lists paired by index: "Quendle" gets "5.0.0 (500)" and
    // "Safari" gets the null string.
    const platform::Dict info = KxContactInfoReviewer::reviewedInfo(
        {QStringLiteral("me@example.com"), QStringLiteral("Pat"), QStringLiteral("Doe"), QStringLiteral("hello")},
        platform::Dict{{QStringLiteral("failed"), Value(QStringLiteral("Safari.Bar"))},
                       {QStringLiteral("email"), Value(QStringLiteral("replaced@example.com"))}},
        {QStringLiteral("Quendle"), QStringLiteral("Safari")}, {QStringLiteral("5.0.0 (500)"), QString()});
    EXPECT_EQ(info.value(QStringLiteral("ProblemWith")).toString(), QStringLiteral("Safari.Bar"));
    // A miscellaneous entry replaces the field of the same report key.
    EXPECT_EQ(info.value(QStringLiteral("Email")).toString(), QStringLiteral("replaced@example.com"));
    EXPECT_EQ(info.value(QStringLiteral("FirstName")).toString(), QStringLiteral("Pat"));
    EXPECT_EQ(info.value(QStringLiteral("AnythingElse")).toString(), QStringLiteral("hello"));
    EXPECT_EQ(info.value(QStringLiteral("Language")).toString(), QStringLiteral("en"));
    EXPECT_TRUE(info.value(QStringLiteral("AppKit")).isString());
    EXPECT_EQ(info.value(QStringLiteral("Quendle")).toString(), QStringLiteral("5.0.0 (500)"));
    EXPECT_EQ(info.value(QStringLiteral("Safari")).toString(), QString());
    // The raw key must not travel beside its translated form "ProblemWith".
    EXPECT_FALSE(info.contains(QStringLiteral("failed")));
}

TEST(KxContactInfoReviewer, EmptyCardGivesEmptyTextsAndCancelGivesNil)
{
    const platform::Dict info = KxContactInfoReviewer::reviewedInfo({}, {}, {}, {});
    for (const char *key : {"LastName", "FirstName", "Email", "AnythingElse"})
        EXPECT_EQ(info.value(QLatin1String(key)), Value(QString())) << key;

    KxContactInfoReviewer reviewer(QStringLiteral("Check this"), {QStringLiteral("Quendle")},
                                   platform::Dict{{QStringLiteral("failed"), Value(QStringLiteral("Opera"))}},
                                   {QStringLiteral("Attached: bookmarks.adr (12 bytes)")});
    // What goes with the report shows before anything is sent.
    EXPECT_TRUE(reviewer.uneditableText().contains(QStringLiteral("Attached: bookmarks.adr (12 bytes)")));
    EXPECT_TRUE(reviewer.uneditableText().contains(QStringLiteral("Opera")));
    // The hook is static and so shared by every reviewer; it is kept here to be put back at the
    // end.
    const auto saved = KxContactInfoReviewer::runModal;
    KxContactInfoReviewer::runModal = [](KxContactInfoReviewer &) { return false; };
    // A false from the hook means cancelled, and info() then answers nil instead of a dictionary.
    EXPECT_TRUE(reviewer.info().isNil());
    // The hook gets the reviewer itself, so it can fill in a field before it confirms. info()
    // reads the fields after the hook returns, which is why the typed address turns up in the
    // result.
    KxContactInfoReviewer::runModal = [](KxContactInfoReviewer &r) {
        r.textEmail()->setText(QStringLiteral("typed@example.com"));
        return true;
    };
    EXPECT_EQ(reviewer.info().dict().value(QStringLiteral("Email")).toString(), QStringLiteral("typed@example.com"));
    KxContactInfoReviewer::runModal = saved;
}

TEST(KxSimpleDialogController, OkStaysOffWhileTheAnswerFailsAndTheTrimmedAnswerIsReturned)
{
    // "ab" has two characters against a minimum of three, so the dialog opens with the button off
    // and the error showing, before any keystroke.
    KxSimpleDialogController dialog(QStringLiteral("Name?"), QStringLiteral("ab"), KxIsMinimumLength, Value(int64_t(3)),
                                    QStringLiteral("Too short"));
    EXPECT_FALSE(dialog.buttonOK()->isEnabled());
    EXPECT_EQ(dialog.errorLine()->text(), QStringLiteral("Too short"));

    // A keystroke tests the answer as typed, blanks included.
    dialog.answerField()->setText(QStringLiteral(" a "));
    // setText() does not emit textEdited, so the keystroke's signal is sent by hand. " a " counts
    // three characters with its blanks and passes.
    emit dialog.answerField()->textEdited(dialog.answerField()->text());
    EXPECT_TRUE(dialog.buttonOK()->isEnabled());
    dialog.ok();  // trimmed it is too short: the dialog stays
    EXPECT_FALSE(dialog.userSaidOK());
    // ok() writes the trimmed answer back into the field. One character is left, so the test fails
    // again and the button goes off.
    EXPECT_EQ(dialog.answerField()->text(), QStringLiteral("a"));
    EXPECT_FALSE(dialog.buttonOK()->isEnabled());

    dialog.answerField()->setText(QStringLiteral("\tabcd  "));
    dialog.ok();
    EXPECT_TRUE(dialog.userSaidOK());
    EXPECT_EQ(dialog.answerField()->text(), QStringLiteral("abcd"));
    EXPECT_TRUE(dialog.errorLine()->text().isEmpty());
}

TEST(NSAlertWithCheckbox, StateIsMinusOneWithoutACheckbox)
{
    std::unique_ptr<NSAlertWithCheckbox> alert(NSAlertWithCheckbox::alertWithMessageText(
        QStringLiteral("Title"), QStringLiteral("OK"), QStringLiteral("Cancel"), QString(), QStringLiteral("100% %@")));
    // The text is taken as it stands: the percent signs are not read as a format.
    EXPECT_EQ(alert->informativeText(), QStringLiteral("100% %@"));
    EXPECT_FALSE(alert->showsCheckbox());
    EXPECT_EQ(alert->checkboxState(), -1);
    alert->setCheckboxState(1);
    EXPECT_EQ(alert->checkboxState(), -1);
    alert->setShowsCheckbox(true);
    alert->setCheckboxText(QStringLiteral("Do not ask again"));
    // The 1 set while no checkbox was shown was dropped, not kept for later, so a checkbox that
    // appears starts at 0.
    EXPECT_EQ(alert->checkboxState(), 0);
    alert->setCheckboxState(1);
    EXPECT_EQ(alert->checkboxState(), 1);
    EXPECT_EQ(alert->checkboxText(), QStringLiteral("Do not ask again"));
    alert->setShowsCheckbox(false);
    EXPECT_EQ(alert->checkboxState(), -1);
}

}  // namespace
