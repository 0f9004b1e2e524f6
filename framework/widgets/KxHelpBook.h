#pragma once

// KxHelpBook: opens places of the application's help book (share/quendle/help/, registered at
// launch, framework/KxAppInitialize.h) in the desktop's browser. Every way in goes through
// KxAppOpenHelpPage: a name is a page ("Basics" or "Basics.html") or, when no page has that
// name, an anchor (id or name attribute) of some page.

#include <QString>

class KxHelpBook {
public:
    // Opens a place: "a" opens a; "a|b" opens the neighbour b first and a two seconds later;
    // three or more parts open nothing. False when nothing could be opened now.
    static bool openAnchor(const QString &anchors);
    // Opens a page of the book by its name ("Basics", "Support.html").
    static bool openPage(const QString &page);
};
