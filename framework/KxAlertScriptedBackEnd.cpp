/*
 * Plays the alert without a window: visibility is a flag, displaying counts and logs, and clicks
 * come from a queue of answers taken in the order they were added. Both kinds of modal run end in
 * answer, which records the question and reports the button through KxAlert::clickedButton. With
 * an empty queue a dialog is answered at once by a default Answer, while a session keeps running.
 */
#include "framework/KxAlertScriptedBackEnd.h"

#include "framework/KxAlert.h"
#include "framework/KxLog.h"

#include <QRegularExpression>

void KxAlertScriptedBackEnd::queueAnswer(int button, std::optional<int> checkboxState)
{
    answers_.push_back(Answer{button, checkboxState});
}

void KxAlertScriptedBackEnd::display(KxAlert &alert)
{
    ++displays_;
    // An alert's texts may name the user's bookmarks.
    KxLog(5, "KxAlert (no window) displays: %@ | %@", KxLogPrivate(alert.parts().titleText),
          KxLogPrivate(alert.parts().smallText));
}

void KxAlertScriptedBackEnd::show(KxAlert &, bool)
{
    visible_ = true;
}

void KxAlertScriptedBackEnd::goAway(KxAlert &)
{
    visible_ = false;
}

void KxAlertScriptedBackEnd::answer(KxAlert &alert, const Answer &a, const char *how)
{
    const KxAlertParts &p = alert.parts();
    // Set before the click is reported, and only if the question has a checkbox.
    if (a.checkboxState && !p.checkboxTitle.isNull())
        alert.setCheckboxState(*a.checkboxState);
    // The filter drops absent titles: Save and Cancel answered with 0 end as "[Save, Cancel] ->
    // 0".
    const QString entry = QStringLiteral("%1 | %2 | [%3] -> %4")
                              .arg(p.titleText, p.smallText,
                                   QStringList({p.firstButtonTitle, p.secondButtonTitle, p.thirdButtonTitle})
                                       .filter(QRegularExpression(QStringLiteral("."))).join(QStringLiteral(", ")))
                              .arg(a.button);
    transcript_ << entry;
    KxLog(0, "KxAlert (no window) %@: %@", how, KxLogPrivate(entry));
    alert.clickedButton(a.button);
}

void KxAlertScriptedBackEnd::runModalDialog(KxAlert &alert)
{
    Answer a;  // the default button
    if (!answers_.empty()) {
        a = answers_.front();
        answers_.pop_front();
    }
    answer(alert, a, "asked");
}

void KxAlertScriptedBackEnd::beginModalSession(KxAlert &) {}

bool KxAlertScriptedBackEnd::runModalSessionOnce(KxAlert &alert)
{
    // Nobody is there to click: the session goes on until a scripted answer waits.
    if (answers_.empty())
        return true;
    const Answer a = answers_.front();
    // Removed first, so each queued answer serves one question.
    answers_.pop_front();
    answer(alert, a, "session answered");
    return false;
}

void KxAlertScriptedBackEnd::endModalSession(KxAlert &) {}

void KxAlertScriptedBackEnd::openHelpAnchor(const QString &anchor)
{
    KxLog(0, "KxAlert (no window) would open help anchor %@", anchor);
}

QString KxAlertScriptedBackEnd::defaultAlertTitle() const
{
    return QStringLiteral("Alert");
}
