#pragma once

// BmDocSaver: the saves of a document. A save checks first (a place to write to, a tree, the
// collection's lock, a browser that must be quit, a file another program changed since it was
// read), then writes atomically with the retry alert (a property list piece by piece as it is
// made; OmniWeb's three files all or none; a service or a database through its store's upload),
// and ends in the epilogue (change count, a Save As turning the document into that file's
// standalone collection, the recent documents). The document owns one for its life.
//
// Main thread only.

#include "framework/KxError.h"

#include <QString>

#include <optional>

class BmDoc;

class BmDocSaver {
public:
    explicit BmDocSaver(BmDoc &doc);

    // Save: a document with no file yet asks where first (the save panel).
    void saveDocument();
    // Save As: always asks where (the save panel); a save to another path makes the document a
    // standalone collection of that file.
    void saveDocumentAs();
    // The end of the save panel: the chosen path (empty: cancelled) becomes the collection's
    // file, or OmniWeb's folder, and the save goes on; the result is saveClose's (0 when
    // cancelled).
    int savePanelDidEnd(const QString &path);
    // Save to a path given by a caller that nobody answers for (a script): only to the
    // document's own file, or to a new file (OmniWeb: a new folder) at an absolute path with
    // the extension of the collection's kind; anything else is refused (BmDoc::kSaveRefusedPath,
    // with the reason in lastSaveError) before anything is written. A new path is a Save As.
    // The result is saveClose's.
    int saveToPath(const QString &path);
    // The extension a new file of this collection's kind takes ("html", "plist", "adr"); empty
    // for OmniWeb, whose collection is a folder.
    QString fileExtensionOfKind() const;
    // Checks, then writes; the result is 0 when written, else the error's code (the error
    // has then been handled).
    int saveClose(bool close);
    // Writes with the retry alert; false when the user cancelled after a failure.
    bool writeBookmarksFile(bool close);
    int writeBookmarksTrial(bool close);
    const std::optional<KxError> &lastSaveError() const { return lastSaveError_; }
    bool isSaving() const { return isSaving_; }

private:
    int handleSaveError(int code, const QString &domain, const QString &description = {});
    // The question of a file another program changed since it was read or written: true
    // when the user chose to write over it (its state as it is now is noted), false when
    // the save is cancelled.
    bool askToWriteOverChangedFile();
    void saveEpilog(bool close);
    // Asks where to save through the windows' save panel, then goes on (savePanelDidEnd).
    void runSavePanel();
    bool savingToAnotherFile() const;
    // Before the save of this user's Opera bookmarks: Opera's preferences keep the file's order.
    void preWriteForOpera();

    BmDoc &doc_;
    std::optional<KxError> lastSaveError_;
    // Why the last write of the collection's file failed, as the system said it; empty after
    // a write that did not fail for such a reason.
    QString lastWriteProblem_;
    // A Save As under way: the collection's defining path before the save panel.
    std::optional<QString> saveAsContext_;
    bool isSaving_ = false;
};
