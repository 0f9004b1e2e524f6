#pragma once

// KxDesktopOpener: how the application hands addresses to the desktop. Pages, help pages and
// mail addresses go to the desktop's opener, xdg-open, whose answer is heard; without it, to
// Qt's desktop services (the desktop's portal or default browser). When nothing opens the
// address the user is told so, with what to install, instead of nothing happening.

#include <QUrl>

class KxDesktopOpener {
public:
    // Makes open() the framework's KxAppHooks::openURL.
    static void install();
    // Opens url with the desktop; false, after an alert naming the address, when nothing did.
    // xdg-open answers later: its failure, within a few seconds, brings the same alert then.
    static bool open(const QUrl &url);
    // The alert's title and text for an address nothing opened.
    static QString failureTitle(const QUrl &url);
    static QString failureText();
};
