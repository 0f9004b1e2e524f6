#pragma once

// KxDesktopOpener: how the application hands addresses to the desktop. Pages, help pages and
// mail addresses go through Qt's desktop services, which know the desktop's own ways (its
// portal, its default browser, xdg-open); when none of them opens the address the user is told
// so, with what to install, instead of nothing happening.

#include <QUrl>

class KxDesktopOpener {
public:
    // Makes open() the framework's KxAppHooks::openURL.
    static void install();
    // Opens url with the desktop; false, after an alert naming the address, when nothing did.
    static bool open(const QUrl &url);
    // The alert's title and text for an address nothing opened.
    static QString failureTitle(const QUrl &url);
    static QString failureText();
};
