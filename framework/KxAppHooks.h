#pragma once

// What the launch needs of the platform that a library on QtCore alone cannot give, as
// replaceable functions. The application with windows sets the user-interface ones at
// start-up (before KxAppController's designated initialiser); tests put fakes in place.
// Each default is safe for a process without windows.

#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>

namespace platform {
class Bundle;
}

class KxAppHooks {
public:
    // The running application's bundle and the framework's own bundle (its resources are
    // share/quendle/KxApp/). Defaults: platform::Bundle::mainBundle() and
    // platform::Bundle::bundleNamed("KxApp"). Null means there is none.
    static std::function<const platform::Bundle *()> mainBundle;
    static std::function<const platform::Bundle *()> frameworkBundle;

    // The keyboard modifier flags held at launch (KxShiftKeyMask ...). Default: none, as a
    // process without a display connection cannot know them.
    static std::function<uint32_t()> launchModifierFlags;

    // User interface only: the table fonts and the row colours of the bookmark tables. Default:
    // nothing.
    static std::function<void()> createGlobalFontObjects;
    static std::function<void()> createGlobalColorObjects;

    // Opens an address (a web page, a help page, a mail address) with the desktop; false when it
    // could not be started. Default: xdg-open, started with the address as its one argument;
    // the application puts the desktop's own services in its place (KxDesktopOpener).
    static std::function<bool(const QUrl &url)> openURL;

    // Asks the application to terminate. Default: a queued QCoreApplication::quit, so that it
    // also works before the event loop runs.
    static std::function<void()> terminateApplication;

    // Puts every hook back to its default (tests).
    static void resetToDefaults();
};
