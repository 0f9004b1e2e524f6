/*
 * Holds the state behind the process's single alert: the current parts, a stack of saved
 * arrangements, a modal session and the texts of refused questions. Setters write into parts_, and
 * many also mark a bit saying that the present caller gave that part; drawing waits for display(),
 * which hands the alert to the back end. A caller pushes, sets its parts, runs the question and
 * pops with the identifier it got. A modal run first clears parts left from the display it took
 * over. Clicks come back through clickedButton, whose tag the caller reads as alertReturn().
 */
#include "framework/KxAlert.h"

#include "framework/KxAlertScriptedBackEnd.h"
#include "framework/KxLocalizedString.h"
#include "framework/KxLog.h"
#include "platform/Bundle.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <utility>

#include <syslog.h>

namespace {

// The application's bundle name ("CFBundleName"), else the process's application name.
QString applicationName()
{
    if (const platform::Bundle *bundle = platform::Bundle::mainBundle()) {
        const QString name = bundle->objectForInfoDictionaryKey(QStringLiteral("CFBundleName")).toString();
        if (!name.isEmpty())
            return name;
    }
    return QCoreApplication::applicationName();
}

// The stack's warnings go to the system log, whatever the levelled log's destination.
void systemLogWarning(const QString &message)
{
    // The text is an argument and not the format, so a percent sign in an identifier is printed as
    // it stands.
    syslog(LOG_WARNING, "%s", message.toUtf8().constData());
}

}  // namespace

// Held by a pointer that is not deleted, so the alert is not destroyed with the other statics at
// exit.
KxAlert &KxAlert::sharedAlert()
{
    // Created once, also when first asked for from two threads at once.
    static KxAlert *alert = new KxAlert;
    return *alert;
}

KxAlert::KxAlert() : otherSubviews_(std::make_shared<QList<QPointer<QObject>>>()), backEnd_(new KxAlertScriptedBackEnd)
{
    parts_.windowTitle = applicationName();
}

KxAlert::~KxAlert() = default;

void KxAlert::setBackEnd(std::unique_ptr<KxAlertBackEnd> backEnd)
{
    // Null gives a fresh scripted back end: backEnd_ must not be empty, since the methods here
    // dereference it without a check.
    backEnd_ = backEnd ? std::move(backEnd) : std::make_unique<KxAlertScriptedBackEnd>();
}

KxAlertBackEnd &KxAlert::backEnd()
{
    return *backEnd_;
}

// Records that the present caller set a part itself; dropPartsNotGiven reads these bits before a
// modal run. The window title, the checkbox state and the progress values mark nothing.
void KxAlert::given(unsigned part)
{
    givenSincePush_ |= part;
}

void KxAlert::removeAllSubviews()
{
    // An arrangement built from nothing: every part it shows is one it was given.
    tracksGivenParts_ = false;
    parts_ = KxAlertParts();
    parts_.windowTitle = applicationName();
    otherSubviews_->clear();
}

void KxAlert::setWindowTitle(const QString &title)
{
    parts_.windowTitle = title.isNull() ? applicationName() : title;
}

void KxAlert::setShowsProgressBar(bool shows)
{
    // Marked before the early return: a caller that asks for a bar already shown must be recorded,
    // or the modal run would take the bar away.
    given(kGivenProgressBar);
    if (parts_.showsProgressBar == shows)
        return;
    parts_.showsProgressBar = shows;
    if (!shows) {
        // Cleared so that a bar shown later does not start with the old mode or value.
        parts_.isIndeterminate = false;
        parts_.progressMaxValue = 0;
        parts_.progressDoubleValue = 0;
    } else {
        parts_.progressMaxValue = 100;  // a new bar's range
    }
}

void KxAlert::setTitleText(const QString &text)
{
    given(kGivenTitle);
    parts_.titleText = text;
}

void KxAlert::setTitleToDefaultAlert()
{
    given(kGivenTitle);
    parts_.titleText = backEnd_->defaultAlertTitle();
}

void KxAlert::setSmallText(const QString &text)
{
    given(kGivenSmallText);
    parts_.smallText = text;
    // The alignment belongs to the text, so it returns to 0 when the text is removed.
    if (text.isNull())
        parts_.smallTextAlignment = 0;
}

void KxAlert::setSmallTextAlignment(int alignment)
{
    given(kGivenSmallText);
    // QString("") is empty but not null, so the part counts as present and can carry an alignment.
    if (parts_.smallText.isNull())
        parts_.smallText = QString("");
    parts_.smallTextAlignment = alignment;
}

void KxAlert::setIconStyle(int style)
{
    // A style out of range keeps the old icon and is not marked as given.
    if (style < 0 || style > 2) {
        KxLog(0, "KxAlert: icon style %i is not one of 0, 1, 2", style);
        return;
    }
    given(kGivenIcon);
    parts_.iconStyle = style;
}

void KxAlert::setFirstButtonTitle(const QString &title)
{
    given(kGivenFirstButton);
    parts_.firstButtonTitle = title;
}

void KxAlert::setSecondButtonTitle(const QString &title)
{
    given(kGivenSecondButton);
    parts_.secondButtonTitle = title;
}

void KxAlert::setThirdButtonTitle(const QString &title)
{
    given(kGivenThirdButton);
    parts_.thirdButtonTitle = title;
}

void KxAlert::setHelpAnchor(const QString &anchor)
{
    given(kGivenHelp);
    parts_.helpURLAnchor = anchor;
}

void KxAlert::setCheckboxTitle(const QString &title)
{
    given(kGivenCheckbox);
    parts_.checkboxTitle = title;
}

void KxAlert::setCheckboxState(int state)
{
    parts_.checkboxState = state;
}

void KxAlert::addOtherSubview(QObject *view, qsizetype index)
{
    if (!otherSubviews_)
        otherSubviews_ = std::make_shared<QList<QPointer<QObject>>>();
    // The index is clamped: with two views, 9 appends at position 2 and -1 inserts at 0. A
    // QPointer turns null when its view is destroyed elsewhere, so the list does not own the views
    // or keep them alive.
    otherSubviews_->insert(qBound<qsizetype>(0, index, otherSubviews_->size()), QPointer<QObject>(view));
}

void KxAlert::removeOtherSubviewAtIndex(qsizetype index)
{
    if (index >= 0 && index < otherSubviews_->size())
        otherSubviews_->removeAt(index);
}

void KxAlert::removeAllOtherSubviews()
{
    while (!otherSubviews_->isEmpty())
        otherSubviews_->removeLast();
}

qsizetype KxAlert::otherSubviewsCount() const
{
    return otherSubviews_->size();
}

QList<QObject *> KxAlert::otherSubviews() const
{
    QList<QObject *> views;
    // Destroyed views come out as null entries, which keeps positions equal to those of the stored
    // list; readers must check for null.
    for (const QPointer<QObject> &v : *otherSubviews_)
        views << v.data();
    return views;
}

void KxAlert::setProgressBarShouldAnimate(bool animate)
{
    parts_.progressBarShouldAnimate = animate;
}

void KxAlert::setIndeterminate(bool indeterminate)
{
    parts_.isIndeterminate = indeterminate;
}

void KxAlert::setMaxValue(double value)
{
    parts_.progressMaxValue = value;
}

void KxAlert::setDoubleValue(double value)
{
    parts_.progressDoubleValue = value;
}

void KxAlert::incrementDoubleValueBy(double delta)
{
    parts_.progressDoubleValue += delta;
}

void KxAlert::incrementDoubleValueByFromAnyThread(double delta)
{
    QCoreApplication *app = QCoreApplication::instance();
    // On the main thread, or with no application to queue to, the value changes at once and
    // redrawing is left to the caller. From other threads the queued call makes the increment and
    // redraws if the alert is visible by then.
    if (!app || QThread::currentThread() == app->thread()) {
        incrementDoubleValueBy(delta);
        return;
    }
    QMetaObject::invokeMethod(app, [delta] {
        KxAlert &alert = KxAlert::sharedAlert();
        alert.incrementDoubleValueBy(delta);
        if (alert.isVisible())
            alert.display();
    }, Qt::QueuedConnection);
}

void KxAlert::setMinTextFieldWidth(float width)
{
    parts_.minTextFieldWidth = width;
}

void KxAlert::setAllowsShrinking(bool allows)
{
    parts_.allowsShrinking = allows;
}

void KxAlert::setGoAwayWhenButtonClicked(bool goAway)
{
    goAwayWhenButtonClicked_ = goAway;
}

QObject *KxAlert::smallTextFieldPrototype()
{
    return backEnd_->smallTextFieldPrototype();
}

// Null texts get no key while empty ones do, so restore can tell an absent part from a blank one.
// With no bar, its range and value are written as 0 and it is not indeterminate, whatever parts_
// holds.
KxAlertConfiguration KxAlert::configuration(const QString &identifier) const
{
    platform::Dict d;
    if (!identifier.isNull())
        d.insert(QStringLiteral("identifier"), identifier);
    d.insert(QStringLiteral("ShowsProgressBar"), parts_.showsProgressBar);
    d.insert(QStringLiteral("SmallTextFieldAlignment"), parts_.smallText.isNull() ? 0 : parts_.smallTextAlignment);
    d.insert(QStringLiteral("MinTextFieldWidth"), double(parts_.minTextFieldWidth));
    d.insert(QStringLiteral("IsIndeterminate"), parts_.showsProgressBar && parts_.isIndeterminate);
    d.insert(QStringLiteral("IsAnimating"), parts_.progressBarShouldAnimate);
    d.insert(QStringLiteral("IconStyle"), parts_.iconStyle);
    d.insert(QStringLiteral("progressDoubleValue"), parts_.showsProgressBar ? parts_.progressDoubleValue : 0.0);
    d.insert(QStringLiteral("progressMaxValue"), parts_.showsProgressBar ? parts_.progressMaxValue : 0.0);
    auto put = [&d](const char *key, const QString &value) {
        if (!value.isNull())
            d.insert(QString::fromLatin1(key), value);
    };
    put("TitleText", parts_.titleText);
    put("SmallText", parts_.smallText);
    put("FirstButton", parts_.firstButtonTitle);
    put("SecondButton", parts_.secondButtonTitle);
    put("ThirdButton", parts_.thirdButtonTitle);
    put("HelpURLAnchor", parts_.helpURLAnchor);
    put("CheckboxTitle", parts_.checkboxTitle);
    return KxAlertConfiguration{d, otherSubviews_};
}

QString KxAlert::pushConfiguration(const QString &callerName)
{
    // Nothing is saved off screen, but tracking still starts: parts_ may hold texts and buttons of
    // an earlier display, which a modal run must drop.
    if (!isVisible()) {
        startTrackingGivenParts();
        return QString();
    }
    // The counter is not wound back by a pop, so two pushes by one caller differ: "MyCaller_0",
    // then "MyCaller_1". The result is not null even for a null name, which leaves null free to
    // mean that nothing was saved.
    const QString identifier = (callerName.isNull() ? QString() : callerName) + QLatin1Char('_')
        + QString::number(identifierCounter_++);
    configurations_.prepend(configuration(identifier));
    startTrackingGivenParts();
    // The saved views stay in the window until a removal; new ones go to a new list.
    otherSubviews_ = std::make_shared<QList<QPointer<QObject>>>();
    return identifier;
}

QString KxAlert::peekTopIdentifier() const
{
    if (configurations_.isEmpty())
        return QStringLiteral("<NO CONFIGURATIONS ON STACK>");
    return configurations_.first().values["identifier"].toString();
}

// Goes through the setters in an order that matters, since some of them change other parts; the
// steps below rely on it.
void KxAlert::restore(const KxAlertConfiguration &c)
{
    const platform::Dict &v = c.values;
    // Comes before the range and value because switching the bar on sets the range to 100 and
    // switching it off zeroes both. A saved bar at 12 of 40 gets 100 first, then 40 and 12.
    setShowsProgressBar(v["ShowsProgressBar"].toBool());
    setMaxValue(v["progressMaxValue"].toDouble());
    setDoubleValue(v["progressDoubleValue"].toDouble());
    setSmallTextAlignment(int(v["SmallTextFieldAlignment"].toInt()));
    setIndeterminate(v["IsIndeterminate"].toBool());
    setProgressBarShouldAnimate(v["IsAnimating"].toBool());
    setIconStyle(int(v["IconStyle"].toInt()));
    setTitleText(v.contains(QStringLiteral("TitleText")) ? v["TitleText"].toString() : QString());
    // With no saved text this also removes the empty one that setSmallTextAlignment created above,
    // and puts the alignment back to 0.
    setSmallText(v.contains(QStringLiteral("SmallText")) ? v["SmallText"].toString() : QString());
    if (!parts_.smallText.isNull())
        parts_.smallTextAlignment = int(v["SmallTextFieldAlignment"].toInt());
    setMinTextFieldWidth(float(v["MinTextFieldWidth"].toDouble()));
    // Empties the list in use, which the push made separate from the saved one; the saved list is
    // then taken over whole.
    removeAllOtherSubviews();
    otherSubviews_ = c.otherSubviews ? c.otherSubviews : std::make_shared<QList<QPointer<QObject>>>();
    auto text = [&v](const char *key) {
        const QString k = QString::fromLatin1(key);
        return v.contains(k) ? v[k].toString() : QString();
    };
    setFirstButtonTitle(text("FirstButton"));
    setSecondButtonTitle(text("SecondButton"));
    setThirdButtonTitle(text("ThirdButton"));
    setHelpAnchor(text("HelpURLAnchor"));
    setCheckboxTitle(text("CheckboxTitle"));
}

// Must be paired with pushConfiguration in reverse order. A null identifier closes the alert and
// leaves the stack alone, matching a push that saved nothing. An identifier that differs from the
// top's is logged, but the top is restored all the same; an empty one accepts the top without a
// check.
void KxAlert::popConfiguration(const QString &identifier)
{
    if (identifier.isNull()) {
        goAway();
        return;
    }
    if (configurations_.isEmpty()) {
        systemLogWarning(QStringLiteral("KxAlert: no configurations to pop for identifier %1").arg(identifier));
        goAway();
        return;
    }
    const KxAlertConfiguration top = configurations_.takeFirst();
    const QString topIdentifier = top.values["identifier"].toString();
    if (!identifier.isEmpty() && identifier != topIdentifier)
        systemLogWarning(QStringLiteral("KxAlert: popping configuration expected %1 but popped %2").arg(identifier, topIdentifier));
    restore(top);
    // The restored arrangement counts as complete, so a later modal run drops nothing from it
    // until the next push.
    tracksGivenParts_ = false;
    // The request is used up only here, by a pop that restores; a pop that just closes the alert
    // leaves it waiting.
    if (doNotDisplayNextPop_)
        doNotDisplayNextPop_ = false;
    else
        display();
}

void KxAlert::startTrackingGivenParts()
{
    tracksGivenParts_ = true;
    givenSincePush_ = 0;
}

// Removes the parts whose bit is not set. If a progress display was up and the question set only a
// title and a first button, then the bar, icon, small text, other buttons, help and checkbox go.
// Caller-supplied views are not touched here, as a push on screen already began a new list.
void KxAlert::dropPartsNotGiven()
{
    if (!tracksGivenParts_)
        return;
    // A copy, because the setters called below mark their own parts as given.
    const unsigned given = givenSincePush_;
    if (!(given & kGivenProgressBar))
        setShowsProgressBar(false);
    if (!(given & kGivenIcon))
        setIconStyle(0);
    if (!(given & kGivenTitle))
        setTitleText(QString());
    if (!(given & kGivenSmallText))
        setSmallText(QString());
    if (!(given & kGivenFirstButton))
        setFirstButtonTitle(QString());
    if (!(given & kGivenSecondButton))
        setSecondButtonTitle(QString());
    if (!(given & kGivenThirdButton))
        setThirdButtonTitle(QString());
    if (!(given & kGivenHelp))
        setHelpAnchor(QString());
    if (!(given & kGivenCheckbox))
        setCheckboxTitle(QString());
    // Animation has no bit of its own and follows the bar.
    if (!parts_.showsProgressBar)
        parts_.progressBarShouldAnimate = false;
    // Done once per push: parts set after this, such as the added "ok" button, survive a second
    // modal run.
    tracksGivenParts_ = false;
}

void KxAlert::doNotDisplayNextPop()
{
    doNotDisplayNextPop_ = true;
}

void KxAlert::display()
{
    backEnd_->display(*this);
}

void KxAlert::show()
{
    backEnd_->show(*this, true);
}

void KxAlert::kick()
{
    backEnd_->show(*this, false);
}

bool KxAlert::isVisible() const
{
    return backEnd_->isVisible();
}

void KxAlert::goAway()
{
    // Closing also ends a modal session, so a caller need not do both.
    backEnd_->goAway(*this);
    endModalSession();
}

void KxAlert::runModalDialog()
{
    // A session left running is ended before the dialog starts its own modal loop.
    endModalSession();
    if (refusingQuestions_ > 0) {
        // Nobody may be asked now: the question is answered as cancelled (its second button,
        // else its only one) and kept for the caller that refused it.
        dropPartsNotGiven();
        // Title and small text are joined by a newline, and an empty one is left out so that no
        // blank line appears.
        QStringList texts;
        for (const QString &text : {parts_.titleText, parts_.smallText})
            if (!text.isEmpty())
                texts << text;
        refusedQuestions_ << texts.join(QLatin1Char('\n'));
        // Looks at the title after the drop above, so a second button left from an earlier display
        // does not turn the answer into 0.
        alertReturn_ = parts_.secondButtonTitle.isNull() ? 1 : 0;
        KxLog(1, "KxAlert: a question was answered as cancelled: nobody may be asked now");
        return;
    }
    // A question shows exactly the parts it was given since it took the window over, whatever
    // the window showed before (a progress display whose bar and texts the question did not
    // set), laid out again.
    dropPartsNotGiven();
    // Checked after the drop, so a button of the earlier display does not count as this
    // question's.
    if (parts_.firstButtonTitle.isNull())
        setFirstButtonTitle(KxLocalizedString("ok"));
    display();
    show();
    doingModalDialog_ = true;
    backEnd_->runModalDialog(*this);
    doingModalDialog_ = false;
}

void KxAlert::beginRefusingQuestions()
{
    // Only the outermost begin clears the list; an inner one keeps the texts gathered so far.
    if (refusingQuestions_++ == 0)
        refusedQuestions_.clear();
}

QStringList KxAlert::endRefusingQuestions()
{
    if (refusingQuestions_ > 0)
        --refusingQuestions_;
    // An inner end answers a copy of the texts so far, and the outermost end takes them and
    // empties the list. A surplus end leaves the count at 0.
    return refusingQuestions_ == 0 ? std::exchange(refusedQuestions_, {}) : refusedQuestions_;
}

void KxAlert::runModalSession()
{
    if (modalSession_)
        return;
    modalSession_ = true;
    sessionStopped_ = false;
    backEnd_->beginModalSession(*this);
}

// Call repeatedly after runModalSession, until it answers false, then call endModalSession. The
// flags are read again after the back end's round of events, since a click in that round may have
// stopped the session or, through goAway, ended it.
bool KxAlert::modalSessionRunning()
{
    if (!modalSession_ || sessionStopped_)
        return false;
    const bool continues = backEnd_->runModalSessionOnce(*this);
    return continues && modalSession_ && !sessionStopped_;
}

void KxAlert::endModalSession()
{
    if (!modalSession_)
        return;
    // The flags are reset before the back end is called, so a nested call from there returns at
    // once.
    modalSession_ = false;
    sessionStopped_ = false;
    backEnd_->endModalSession(*this);
}

void KxAlert::clickedButton(int tag)
{
    // Stored before goAway may run, so the answer is in place when the window closes.
    alertReturn_ = tag;
    if (modalSession_)
        sessionStopped_ = true;  // the session's run ends; the caller then ends the session
    if (goAwayWhenButtonClicked_)
        goAway();
}

void KxAlert::help()
{
    if (!parts_.helpURLAnchor.isEmpty())
        backEnd_->openHelpAnchor(parts_.helpURLAnchor);
}

// Saves whatever display is up, asks, and restores it; when nothing was on screen the identifier
// is null and the pop closes the alert.
void KxAlert::presentError(const KxError &error)
{
    KxAlert &alert = sharedAlert();
    const QString id = alert.pushConfiguration(QStringLiteral("+[KxAlert presentError:]"));
    alert.removeAllSubviews();
    alert.setIconStyle(1);
    alert.setTitleText(KxLocalizedString("errorColon"));
    alert.setSmallText(error.localizedDescription());
    alert.display();
    alert.show();
    alert.runModalDialog();
    alert.popConfiguration(id);
}

// The button order fixes the answers: Save is first and gives 1, Cancel second and gives 0, Don't
// Save third and gives -1. While questions are refused the result is 0, cancel.
int KxAlert::askToSaveChangesOfDocument(const QString &documentName)
{
    return runModalDialogTitle(
        QStringLiteral("Do you want to save the changes you made in the document \u201C%1\u201D?").arg(documentName),
        QStringLiteral("Your changes will be lost if you don't save them."),
        {QStringLiteral("Save"), QStringLiteral("Cancel"), QStringLiteral("Don't Save")}, 2);
}

int KxAlert::runModalDialogTitle(const QString &title, const QString &message, const QStringList &buttons,
                                 int iconStyle)
{
    KxAlert &alert = sharedAlert();
    const QString id = alert.pushConfiguration(QStringLiteral("+[KxAlert simpleMessage:]"));
    alert.removeAllSubviews();
    alert.setIconStyle(iconStyle);
    if (buttons.isEmpty()) {
        alert.setFirstButtonTitle(KxLocalizedString("ok"));
    } else {
        alert.setFirstButtonTitle(buttons.value(0));
        // Titles past the third are ignored. The alert was emptied above, so buttons not listed
        // stay absent.
        if (buttons.size() > 1)
            alert.setSecondButtonTitle(buttons.at(1));
        if (buttons.size() > 2)
            alert.setThirdButtonTitle(buttons.at(2));
    }
    if (title.isNull())
        alert.setTitleToDefaultAlert();
    else
        alert.setTitleText(title);
    alert.setSmallText(message);
    alert.display();
    alert.show();
    alert.runModalDialog();
    alert.popConfiguration(id);
    // Read after the pop: the tag is not part of a saved arrangement, so restoring does not
    // overwrite it.
    return alert.alertReturn();
}

QString KxAlert::description() const
{
    // Called without a name, configuration() leaves out the identifier key, so the dump holds the
    // current parts alone.
    return QStringLiteral("KxAlert with %1 stored configurations; currently:\n%2")
        .arg(configurations_.size())
        .arg(platform::Value(configuration().values).debugDescription());
}
