#pragma once

// KxAlert: the one alert and progress display of the process. Callers share it, so a caller
// that shows something while another caller's display may be up saves the whole current
// arrangement first and restores it afterwards:
//
//   KxAlert &alert = KxAlert::sharedAlert();
//   const QString id = alert.pushConfiguration("MyCaller");  // null when not on screen
//   alert.removeAllSubviews();
//   ... set the parts ...
//   alert.display();
//   alert.show();  alert.runModalDialog();  read alertReturn() and checkboxState()
//   alert.popConfiguration(id);  // a null id closes the alert
//
// Button answers: first button 1 (Return), second 0 (Escape), third -1. Setters change the
// parts only; display() lays out and draws. What shows the parts is a back end: a window
// (set by the application) or, by default, KxAlertScriptedBackEnd, which has no window.
// Main thread only.

#include "framework/KxError.h"
#include "platform/Value.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class KxAlertBackEnd;
class QObject;

// The parts the alert holds now. A null string is an absent part.
struct KxAlertParts {
    QString windowTitle;
    int iconStyle = 0;  // 0 none, 1 critical, 2 informational
    QString titleText;
    QString smallText;
    int smallTextAlignment = 0;  // 0 left, 1 right, 2 centred (with no small text: 0)
    bool showsProgressBar = false;
    bool isIndeterminate = false;
    double progressMaxValue = 0;
    double progressDoubleValue = 0;
    bool progressBarShouldAnimate = false;
    QString firstButtonTitle;
    QString secondButtonTitle;
    QString thirdButtonTitle;
    QString helpURLAnchor;
    QString checkboxTitle;
    int checkboxState = 0;
    float minTextFieldWidth = 250;
    bool allowsShrinking = true;
};

// A saved arrangement: the snapshot keys ("identifier", "ShowsProgressBar",
// "SmallTextFieldAlignment", "MinTextFieldWidth", "IsIndeterminate", "IsAnimating",
// "IconStyle", "progressDoubleValue", "progressMaxValue", "TitleText", "SmallText",
// "FirstButton", "SecondButton", "ThirdButton", "HelpURLAnchor", "CheckboxTitle") and the
// caller-supplied views ("OtherSubviews": the list itself, shared, not a copy).
struct KxAlertConfiguration {
    platform::Dict values;
    std::shared_ptr<QList<QPointer<QObject>>> otherSubviews;
};

class KxAlert {
public:
    static KxAlert &sharedAlert();

    // The back end (the alert owns it). The default has no window.
    void setBackEnd(std::unique_ptr<KxAlertBackEnd> backEnd);
    KxAlertBackEnd &backEnd();

    // --- Parts (none of these redisplays) ---
    // An empty arrangement: window title back to the application's name, every part
    // removed, no animation, minimum text width 250.
    void removeAllSubviews();
    void setWindowTitle(const QString &title);  // null: the application's name
    void setShowsProgressBar(bool shows);
    void setTitleText(const QString &text);  // null removes
    void setTitleToDefaultAlert();
    void setSmallText(const QString &text);  // null removes
    void setSmallTextAlignment(int alignment);  // creates an empty small text when there is none
    void setIconStyle(int style);                // 0, 1 or 2
    void setFirstButtonTitle(const QString &title);   // Return, tag 1; null removes
    void setSecondButtonTitle(const QString &title);  // Escape, tag 0
    void setThirdButtonTitle(const QString &title);   // tag -1
    void setHelpAnchor(const QString &anchor);        // null removes the help button
    void setCheckboxTitle(const QString &title);      // null removes; keeps the state
    void setCheckboxState(int state);
    // Caller-supplied views (widgets of the window back end), top to bottom.
    void addOtherSubview(QObject *view, qsizetype index);
    void removeOtherSubviewAtIndex(qsizetype index);
    void removeAllOtherSubviews();
    qsizetype otherSubviewsCount() const;
    QList<QObject *> otherSubviews() const;
    void setProgressBarShouldAnimate(bool animate);
    void setIndeterminate(bool indeterminate);
    void setMaxValue(double value);
    void setDoubleValue(double value);
    void incrementDoubleValueBy(double delta);
    // From any thread: the increment is made on the main thread.
    void incrementDoubleValueByFromAnyThread(double delta);
    void setMinTextFieldWidth(float width);
    void setAllowsShrinking(bool allows);
    void setGoAwayWhenButtonClicked(bool goAway);
    const KxAlertParts &parts() const { return parts_; }
    QObject *smallTextFieldPrototype();

    // --- Configurations ---
    KxAlertConfiguration configuration(const QString &identifier = QString()) const;
    // Saves the arrangement under "<name>_<counter>" ("_<counter>" for a null name) and
    // returns that identifier; null (nothing saved) when the alert is not on screen.
    QString pushConfiguration(const QString &callerName);
    // The top identifier, or "<NO CONFIGURATIONS ON STACK>".
    QString peekTopIdentifier() const;
    // Null: closes the alert. Otherwise restores and redisplays the top arrangement (a
    // warning in the system log when the identifier is not empty and is not the top's, or
    // when there is nothing to pop, which closes the alert).
    void popConfiguration(const QString &identifier);
    // The next pop restores without redisplaying.
    void doNotDisplayNextPop();
    qsizetype configurationCount() const { return qsizetype(configurations_.size()); }

    // --- Showing and running ---
    void display();
    void show();
    void kick();
    bool isVisible() const;
    void goAway();
    // Lays the window out again and runs modal until a button is clicked (an "ok" button is
    // added when there is none). It shows exactly the parts the caller set since its push (or
    // since removeAllSubviews): what the window showed before the push does not stay.
    void runModalDialog();
    // While a caller that must not block on a question runs (a script's command), a modal
    // question shows nothing and is answered as cancelled: its second button's answer (0), or
    // 1 when it has only one button. The end answers the texts of the questions refused.
    // Calls nest.
    void beginRefusingQuestions();
    QStringList endRefusingQuestions();
    void runModalSession();
    bool isModalSessionActive() const { return modalSession_; }
    bool isRunningModalDialog() const { return doingModalDialog_; }
    bool modalSessionRunning();
    void endModalSession();
    int alertReturn() const { return alertReturn_; }
    int checkboxState() const { return parts_.checkboxTitle.isNull() ? 0 : parts_.checkboxState; }

    // A button was clicked (back ends call this): records the tag, ends a modal run, and
    // closes the window when asked to.
    void clickedButton(int tag);
    // The help button: opens the help anchor.
    void help();

    // The error's description in a critical alert with one "ok" button.
    static void presentError(const KxError &error);
    // Title (null: the default alert title), message, up to three button titles (none: "ok"),
    // icon (2 informational, 1 critical); returns the clicked button's tag.
    static int runModalDialogTitle(const QString &title, const QString &message, const QStringList &buttons = {},
                                   int iconStyle = 2);
    // The question about unsaved changes before a document closes: 1 save, 0 cancel, -1 do
    // not save.
    static int askToSaveChangesOfDocument(const QString &documentName);

    QString description() const;

    KxAlert(const KxAlert &) = delete;
    KxAlert &operator=(const KxAlert &) = delete;

private:
    KxAlert();
    ~KxAlert();
    void restore(const KxAlertConfiguration &c);
    // The parts a caller set since it pushed (or tried to push) its arrangement; a modal run
    // drops the others, which belonged to the display the caller took over. An arrangement
    // built after removeAllSubviews is not tracked: all its parts were given.
    enum : unsigned {
        kGivenProgressBar = 1u << 0,
        kGivenIcon = 1u << 1,
        kGivenTitle = 1u << 2,
        kGivenSmallText = 1u << 3,
        kGivenFirstButton = 1u << 4,
        kGivenSecondButton = 1u << 5,
        kGivenThirdButton = 1u << 6,
        kGivenHelp = 1u << 7,
        kGivenCheckbox = 1u << 8,
    };
    void given(unsigned part);
    void startTrackingGivenParts();
    void dropPartsNotGiven();

    KxAlertParts parts_;
    std::shared_ptr<QList<QPointer<QObject>>> otherSubviews_;
    QList<KxAlertConfiguration> configurations_;  // index 0 is the top
    std::unique_ptr<KxAlertBackEnd> backEnd_;
    int alertReturn_ = 0;
    bool goAwayWhenButtonClicked_ = false;
    bool doingModalDialog_ = false;
    bool modalSession_ = false;
    bool sessionStopped_ = false;
    bool doNotDisplayNextPop_ = false;
    bool tracksGivenParts_ = false;
    int refusingQuestions_ = 0;
    QStringList refusedQuestions_;
    unsigned givenSincePush_ = 0;
    int identifierCounter_ = 0;
};
