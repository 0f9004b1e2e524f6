#pragma once

// What a link verification run shows in its document's main window: the progress field of the
// status bar and the verification drawer. Every operation does nothing here; the main window
// overrides them. The worker answers abortLongTask, verifyPhase and restartThrottle.

#include <QString>

class Broker;

class VerifyDisplay {
public:
    virtual ~VerifyDisplay();

    // The drawer: takes the worker, opens, shows the verb (a localisation key) with an
    // indeterminate bar and sets the progress maximum to limit.
    virtual void startVerifyProgressWithVerb(const QString &verbKey, int limit, Broker *worker);
    // The progress text, without resizing the field.
    virtual void shortenVerifyVerbTo(const QString &text);
    virtual void setVerifyNWaiting(int nWaiting);
    virtual void appendToVerifyLog(const QString &name);
    virtual void removeFromVerifyLog(const QString &name);
    // Closes the drawer.
    virtual void verifyIsDone();
    // The throttle slider follows the worker's phase and the "throttlePeriod" setting.
    virtual void updateThrottleView();

    // The progress field.
    virtual void setProgressText(const QString &text);
    virtual void setProgressIndeterminate(bool indeterminate);
    virtual void setProgressValue(double value);
};
