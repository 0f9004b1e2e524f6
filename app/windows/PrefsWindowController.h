#pragma once

// PrefsWindowController: the application's Preferences window. Its panes show the collections
// of the "Browfiles" registry, one a row, sorted by identifier (identifiers that begin with a
// digit last), each pane with the columns of its settings: the collections themselves (with
// removal, undoable one collection a step), General (the sorted setting new folders get), Open
// (what happens at launch), View (expansion, the browser that visits), Sorting Order (sort
// keys, folders' place, the ignored name prefixes), Translating (folders and tags between
// collections) and Vigilor (what the background watcher does, and its status).
//
// Edits write through the collection records, which keep the registry. The watcher's status
// line follows "VigilorStatusMayHaveChanged" and reads the watcher's state from the VigilorState
// handed in (none: nothing is told). The application controller makes the one controller on
// first use of its Preferences command and keeps it for the rest of the run.
//
// Main thread only.

#include "app/windows/QuendleIgnoredPrefix.h"
#include "app/stores/Browfile.h"
#include "framework/widgets/KxPrefsWindowController.h"

#include <QString>

#include <vector>

class BrowfilesTableModel;
class KxTableKit;
class VigilorState;
class KxUndoManager;
class QLabel;
class QTableView;

class PrefsWindowController : public KxPrefsWindowController, public BrowfileUndoTarget {
    Q_OBJECT

public:
    static constexpr const char *kVigilorStatusMayHaveChanged = "VigilorStatusMayHaveChanged";

    explicit PrefsWindowController(const VigilorState *vigilor = nullptr);
    ~PrefsWindowController() override;

    // Shows the window, with the registry read again.
    void showWindow();

    QString toolTipForIdentifier(const QString &identifier) const override;

    // ---- The watcher's status
    // The status for the two answers: "<running>\n<login>", "<running>\n", "<login>\n" or "\n".
    static QString vigilorStatusText(bool running, bool loginItem);
    // The status now, as the watcher's state handed in tells it.
    QString vigilorStatus() const;
    void vigilorStatusMayHaveChanged();

    // ---- Texts
    // "<Default browser> (<name of the desktop's default web browser, or unknown>)".
    static QString labelBrowserVisitDefault();
    // The desktop's default browser's name; empty when none is known.
    static QString defaultBrowserName();

    // ---- Actions
    void demoBark();
    void demoShowDupes();
    void addBookmarksDocument();
    void helpDoUponLaunch();
    void helpBrowserVisit();
    void helpAllowingDupes();
    void helpBookmarkOrg();
    void helpSortingOrder();
    void helpVigilor();
    // Removes the collections selected in the collections pane from the registry, one undo
    // step each.
    void removeSelectedBrowfiles();
    // Puts a removed collection's settings back ({"BrowfileIdentifier", "BrowfileDic"}); an
    // entry lacking either changes nothing.
    void undoDeleteBrowfileInfo(const platform::Dict &info);
    void registerUndoDeleteBrowfileInfo(const platform::Dict &info, const QString &actionName) override;

    // ---- Parts (tests look at them)
    BrowfilesTableModel *browfilesModel() const { return model_; }
    QTableView *table(const QString &paneIdentifier) const;
    QLabel *vigilorStatusField() const { return vigilorStatus_; }
    KxTableKit *ignoredPrefixesKit() const { return prefixesKit_; }

protected:
    void buildPanes() override;
    void awakeFromNib() override;

private:
    QTableView *makeTable(const QStringList &keys);
    KxUndoManager *undoManager() const;

    BrowfilesTableModel *model_ = nullptr;
    KxTableKit *prefixesKit_ = nullptr;
    std::vector<std::pair<QString, QTableView *>> tables_;
    QLabel *vigilorStatus_ = nullptr;
    QLabel *browserVisitDefault_ = nullptr;
    const VigilorState *vigilor_ = nullptr;
};
