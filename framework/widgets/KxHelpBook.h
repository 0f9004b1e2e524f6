#pragma once

// KxHelpBook: opens places of the application's help book (share/quendle/help/, registered at
// launch, framework/KxAppInitialize.h) in the desktop's browser. Every way in goes through
// KxAppOpenHelpPage: a name is a page ("Basics" or "Basics.html") or, when no page has that
// name, an anchor (id or name attribute) of some page.

#include <QString>
#include <QUrl>

class KxHelpBook {
public:
    // Opens a place: "a" opens a; "a|b" opens the neighbour b first and a two seconds later;
    // three or more parts open nothing. False when nothing could be opened now.
    static bool openAnchor(const QString &anchors);
    // Opens the neighbour, then, two seconds later, the anchor.
    static bool openAnchorNeighboring(const QString &anchor, const QString &neighbour);
    // Opens a page of the book by its name ("Basics", "Support.html").
    static bool openPage(const QString &page);

    // The address of a place: the page of that name, else the first page (in file-name order)
    // that names it with an id or name attribute, with the anchor as fragment; empty when none.
    static QUrl urlForAnchor(const QString &anchor);
};
