#pragma once

// KxHelpBook: opens places of the application's help book (the pages registered at launch,
// framework/KxAppInitialize.h) in the desktop's browser through KxAppHooks::openURL.

#include <QString>
#include <QUrl>

class KxHelpBook {
public:
    // Opens an anchor: "a" opens a; "a|b" opens the neighbour b first and a two seconds
    // later; three or more parts open nothing. False when nothing could be opened now.
    static bool openAnchor(const QString &anchors);
    // Opens the neighbour, then, two seconds later, the anchor.
    static bool openAnchorNeighboring(const QString &anchor, const QString &neighbour);
    // Opens a page of the book by its file name.
    static bool openPage(const QString &page);

    // The address of an anchor: the first page of the book (in file-name order) that names it
    // with an id or name attribute, with the anchor as fragment; empty when none does.
    static QUrl urlForAnchor(const QString &anchor);

private:
    static bool openOne(const QString &anchor);
};
