#pragma once

// What shows the shared alert (KxAlert): a window made with Qt Widgets in the applications,
// or KxAlertScriptedBackEnd where there is no window (the watcher, tests). The back end reads
// the alert's parts when asked to display; it reports a click on a button through
// KxAlert::clickedButton.

#include <QString>

class KxAlert;
class QObject;

class KxAlertBackEnd {
public:
    virtual ~KxAlertBackEnd() = default;

    // Lays the window out from the alert's parts and draws it (without ordering it front).
    virtual void display(KxAlert &alert) = 0;
    // Orders the window front; key when makeKey.
    virtual void show(KxAlert &alert, bool makeKey) = 0;
    // Closes the window (it stays for reuse).
    virtual void goAway(KxAlert &alert) = 0;
    virtual bool isVisible() const = 0;

    // Runs a modal loop for the window until a button is clicked; the alert's alertReturn is
    // then the button's tag (the back end calls KxAlert::clickedButton).
    virtual void runModalDialog(KxAlert &alert) = 0;
    // A non-blocking modal run: begin, then one round of events per call of
    // runModalSessionOnce, which answers whether the session continues (false once a button
    // ended it); end lets the last events through and stops the run.
    virtual void beginModalSession(KxAlert &alert) = 0;
    virtual bool runModalSessionOnce(KxAlert &alert) = 0;
    virtual void endModalSession(KxAlert &alert) = 0;

    // Opens a help-book anchor.
    virtual void openHelpAnchor(const QString &anchor) = 0;
    // The platform's default alert title.
    virtual QString defaultAlertTitle() const = 0;
    // A field that looks like the alert's message text, for callers that build their own
    // views for the alert; null where there are no windows.
    virtual QObject *smallTextFieldPrototype() { return nullptr; }
};
