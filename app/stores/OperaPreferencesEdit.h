#pragma once

// Before a save of this user's Opera bookmarks: makes sure the "[HotListWindow]" section of
// Opera's preferences file says "SortBy=-1", so that Opera shows the bookmarks in the order
// the save writes. Only that one line changes; the file is written back atomically in the
// encoding and with the line ends it was read in. A file without the section gets the
// section, at its end.
//
// The document calls preWriteForOpera before the write and shows the informational alert
// (caption and message of the result) when the file was changed.

#include "platform/Value.h"

#include <QString>
#include <QStringList>

class Browfile;

class OperaPreferencesEdit {
public:
    enum class Outcome {
        NotThisHome,   // not this user's own Opera collection: nothing to do
        NoFolder,      // the preferences folder cannot be read
        NoFile,        // no preferences file in it
        Unreadable,    // the file cannot be read or decoded
        AlreadySet,    // the setting was there: nothing written
        Written,       // the file now has the setting
        WriteFailed,   // the write failed (the old file is intact)
    };
    struct Result {
        Outcome outcome = Outcome::NoFolder;
        QString path;     // the preferences file chosen
        QString error;    // the write error
        QString caption;  // the alert, when written
        QString message;
    };

    // folder: Opera's preferences folder (the collection record's filePathParent).
    // operaStrings: Opera's own interface words (the record's localizedStrings: "Bookmarks",
    // "ManageBookmarks", "View", "SortByMyOrder"). browserName: the browser's display name.
    static Result preWriteForOpera(const QString &folder, const platform::Dict &operaStrings,
                                   const QString &browserName);
    // The same for a collection: only this user's own Opera bookmarks (store media 0), in the
    // record's folder, with its Opera words and browser name.
    static Result preWriteForOpera(Browfile &browfile);

    // The preferences file among a folder's entries (in listing order): the last name holding
    // " Preferences" whose digits read as a number of at least 1; failing that
    // "operaprefs.ini", the name Opera gives it in its own folder on this system. Empty: none.
    static QString preferencesFileName(const QStringList &entries);

    // Edits the text of a preferences file with the given line end; true when it changed.
    static bool ensureSortByMyOrder(QString *text, const QString &lineEnd);

    // The alert shown after a change.
    static QString alertCaption(const QString &path);
    static QString alertMessage(const platform::Dict &operaStrings, const QString &browserName);
};
