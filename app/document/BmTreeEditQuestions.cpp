/*
 * Settles up to three yes or no choices before items go from one collection to another. Each
 * choice is first looked up in a setting of the source or destination, and the user is asked only
 * when the setting is undecided and the question applies. The questions share one alert, whose
 * configuration is saved before the first and restored after the last. Cancelling any of them
 * gives nullopt for the whole operation.
 */
#include "app/document/BmTreeEditQuestions.h"

#include "app/stores/Browfile.h"
#include "framework/KxAlert.h"
#include "framework/KxLocalizedString.h"

namespace {

enum class Answer { Yes, No, Cancel };

struct Question {
    QString title;
    QString smallText;
    QString yesTitle, noTitle;
    bool yesIsFirst = true;  // else the first button answers no and the third yes
    bool withHelp = true;
};

// Asks in the shared alert (already pushed by the caller). With the box ticked the answer is
// stored in the deciding setting.
Answer ask(KxAlert &alert, const Question &q, const Browfile *owner, const QString &key)
{
    alert.removeAllSubviews();
    alert.setIconStyle(2);
    alert.setTitleText(q.title);
    // Tests for null, not empty: a question without small text leaves that part of the alert
    // untouched.
    if (!q.smallText.isNull()) {
        alert.setSmallText(q.smallText);
        alert.setSmallTextAlignment(0);
    }
    alert.setFirstButtonTitle(q.yesIsFirst ? q.yesTitle : q.noTitle);
    alert.setSecondButtonTitle(KxLocalizedString(QStringLiteral("cancel")));
    alert.setThirdButtonTitle(q.yesIsFirst ? q.noTitle : q.yesTitle);
    if (q.withHelp)
        alert.setHelpAnchor(QStringLiteral("BookmarkOrg"));
    alert.setCheckboxTitle(KxLocalizedString(QStringLiteral("dontAskAgain")));
    alert.setCheckboxState(0);
    alert.display();
    alert.show();
    alert.runModalDialog();
    const int button = alert.alertReturn();
    // Cancel returns before the checkbox is read, so a ticked box stores nothing.
    if (button == 0)
        return Answer::Cancel;
    // When yes is on the third button, button 1 gives true == false, which is no, and button 3
    // gives false == false, which is yes.
    const bool yes = (button == 1) == q.yesIsFirst;
    if (alert.checkboxState() && owner)
        owner->setPrefObject(platform::Value(yes), key);
    return yes ? Answer::Yes : Answer::No;
}

QString questionTitle(const QString &option)
{
    return KxLocalizedString(QStringLiteral("question%0"), "@", option);
}

}  // namespace

std::optional<BmTreeEditAnswers> askTreeEditQuestions(const Browfile *source, const Browfile *destination)
{
    BmTreeEditAnswers answers;
    // Without a destination nothing is asked and the default answers are returned.
    if (!destination)
        return answers;
    KxAlert &alert = KxAlert::sharedAlert();
    QString configuration;
    bool pushed = false;
    // Saves the configuration before the first question really shown, so a run decided by settings
    // alone never touches the alert.
    const auto pushOnce = [&] {
        if (!pushed)
            configuration = alert.pushConfiguration(QStringLiteral("appConParAction"));
        pushed = true;
    };
    // One question: the setting decides; -1 asks when the question applies.
    const auto decide = [&](const Browfile *owner, const QString &key, bool askable, const Question &q,
                            bool *answer) -> bool {
        // Without an owner the setting counts as 0, so the answer is no and nothing is asked.
        const int64_t setting = owner ? owner->prefTristateForKey(key) : 0;
        if (setting == 1 || setting == 0) {
            *answer = setting == 1;
            return true;
        }
        // The setting is undecided but the question makes no sense for this pair: the answer is
        // no, and nothing is stored.
        if (!askable) {
            *answer = false;
            return true;
        }
        pushOnce();
        const Answer a = ask(alert, q, owner, key);
        if (a == Answer::Cancel)
            return false;
        *answer = a == Answer::Yes;
        return true;
    };
    const QString yes = KxLocalizedString(QStringLiteral("yes")), no = KxLocalizedString(QStringLiteral("no"));
    bool goOn = true;

    // Going from folders to a flat collection. This and the next case need opposite kinds of
    // destination, so at most one of them runs. A null source passes the source test in all three
    // cases.
    if (goOn && (!source || source->isHierarchical()) && !destination->isHierarchical()) {
        QString option;
        const bool can = Browfile::canAddParentNamesAsTagsBrowfile1(source, destination, false, &option);
        goOn = decide(destination, QStringLiteral("addParentNamesAsTags"), can,
                      Question{questionTitle(option), QString(), yes, no, true}, &answers.parentNamesAsTags);
    }
    if (goOn && (!source || !source->isHierarchical()) && destination->isHierarchical()) {
        QString option;
        const bool can = Browfile::canCreateFoldersFromTagsBrowfile1(source, destination, false, &option);
        // The deciding setting here belongs to the source, not the destination. A null source is
        // therefore answered no without a question.
        goOn = decide(source, QStringLiteral("createFoldersFromTags"), can,
                      Question{questionTitle(option), QString(), yes, no, true}, &answers.foldersFromTags);
    }
    if (goOn && (!source || !source->isPublic()) && destination->isPublic()) {
        const QString option =
            KxLocalizedString(QStringLiteral("sharedCopyingTo%0"), "@", destination->displayName());
        // Here the first button keeps the bookmarks unshared and the third shares them, so the
        // first button does not publish anything.
        goOn = decide(destination, QStringLiteral("makeBookmarksShared"), true,
                      Question{questionTitle(option), KxLocalizedString(QStringLiteral("shared_tooltip")),
                               KxLocalizedString(QStringLiteral("shared")),
                               KxLocalizedString(QStringLiteral("shared_opposite")), false, false},
                      &answers.makeShared);
    }
    // Restored before the cancel check, so that a cancelled run gives the alert back too. Settings
    // stored by earlier answers remain.
    if (pushed)
        alert.popConfiguration(configuration);
    if (!goOn)
        return std::nullopt;
    return answers;
}
