#pragma once

// BrowserControl: the browser of a collection, as a running program: whether it runs, quitting
// and launching it with the blocking waits that let it settle (the shared alert shows the wait
// and asks what to do when the browser will not go or come), and the version of the installed
// browser. The browser's processes are found through /proc by its executables (name and
// path); a browser that is not installed on this machine is not running.
//
// Main thread only: the waits run the event loop.

#include <QString>

class BrowserControl {
public:
    // Seconds of the waits (tests shorten them).
    struct Waits {
        double step = 0.5;
        double giveUp = 10.0;
        double settle = 3.0;
    };
    static Waits &waits();

    // The browser of the bundle identifier, named so to the user.
    BrowserControl(QString bundleIdentifier, QString name);

    // The installed browser's executable; empty when it is not installed on this machine.
    QString executable() const;
    bool isRunning() const;
    // 0 once the browser has gone and settled, 3 when it still runs (the user cancelled), -1
    // without a browser.
    int quitAndWaitToStabilize() const;
    // 0 once the browser runs and has settled, 110 when it did not start in time, -1 without a
    // browser.
    int launchAndWaitToStabilize() const;
    // The installed browser's version from its own metadata; 0 when unknown.
    double installedVersion() const;

private:
    QString bundleIdentifier_;
    QString name_;
};
