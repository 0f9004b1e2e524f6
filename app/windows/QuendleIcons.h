#pragma once

// QuendleIcons: the icons of the application's windows. Each comes from the desktop's icon
// theme when it has one of that name, else from artwork of our own drawn for the size asked
// (so it is sharp at every scale, 1x and 2x alike).

#include <QIcon>
#include <QString>

class Browfile;

namespace QuendleIcons {

enum class Kind { Folder, SortedFolder, Bookmark, Feed, Document, Browser, Application, Shared, Person };

// The icon of a kind: the theme's icon when it has one, else our own.
QIcon icon(Kind kind);
// Our own drawing of a kind, without the theme.
QIcon drawn(Kind kind);
// A collection's icon: its browser's application icon for a browser's collection, the file's
// type icon for a standalone file, a service's own mark for a service.
QIcon forBrowfile(const Browfile &browfile);

}  // namespace QuendleIcons
