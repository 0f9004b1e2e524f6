#pragma once

// FixManualController: the fix-by-hand window of a document. After a link verification it
// steps through the bookmarks left to fix by hand, one at a time, always the first of them
// in tree order: where the bookmark sits, its address, what went wrong (who said so, the
// reason, the code and advice) and the address verification proposes. The user deletes the
// bookmark, edits it in the main window, skips it (its code is taken away, so it no longer
// counts as broken), declares a false alarm, copies the proposed address into it, visits
// either address, or types a new current or proposed address. When none remain the window
// closes, after offering to save a changed document.
//
// The window keeps no list: every refresh finds the bookmark afresh, so fixes made
// elsewhere are followed. Its own steps are undoable and redoable. The document makes it
// through BmWindowServices (installAsWindowMaker()). Main thread only.

#include "app/document/BmWindowServices.h"
#include "app/windows/BmItemDocChildWindowController.h"

#include <QPointer>

#include <functional>

class CommandKeyTitles;
class KxTextField;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

class FixManualController : public BmItemDocChildWindowController, public BmDocWindow {
    Q_OBJECT
public:
    static constexpr int kDelayShowMs = 35;

    explicit FixManualController(const std::shared_ptr<BmDoc> &doc);  // initWithBmDoc
    ~FixManualController() override;

    static void installAsWindowMaker();

    QString unlocalizedWindowSubtitle() const override { return QStringLiteral("080_brokenBookmark"); }
    BmItemPtr selectedObject() const override { return bookmarkNowPlaying_; }
    const BmItemPtr &bookmarkNowPlaying() const { return bookmarkNowPlaying_; }
    QString nameNowPlaying() const;

    // The problem text of a bookmark: who said so, the reason, the code and the advice.
    static QString problemText(const BmItem &bookmark);
    // The advice texts of the numbers, each followed by a blank line.
    static QString adviceText(const platform::Value &advice);

    // ---- BmDocWindow
    bool isVisible() const override;
    void showWindow() override;
    void updateWindow() override;

    // ---- Actions
    void deleteAction();
    void editBookmark();
    void next();
    void falseAlarm();
    void updateFromProposed();
    void visitNowHave();
    void visitProposed();
    void help();
    // A string dropped on the current address.
    void changeURLOfBookmarkNowPlayingTo(const QString &url);
    // The second steps of delete, false alarm and copy, 35 ms after the first.
    void deleteFinish();
    void falseAlarmFinish();
    void updateFinish();
    // Whether a second step waits.
    bool stepPending() const;

    // ---- The address fields (typing: controlTextDidChange, then controlTextDidEndEditing)
    KxTextField *textOldURL() const;
    QLineEdit *textNewURL() const;
    void controlTextDidChange(QLineEdit *field);
    void controlTextDidEndEditing(QLineEdit *field);

    // ---- What the window shows
    QString text(const char *outletName) const;
    QPushButton *button(const char *outletName) const;

protected:
    KxDocChildWindow *makeWindow() override;
    void awakeFromNib() override;

private:
    void setBookmarkNowPlaying(const BmItemPtr &bookmark) { bookmarkNowPlaying_ = bookmark; }
    void scheduleSecondStep(void (FixManualController::*step)());
    void showNowPlayingInMainWindow(bool bringToFront = false);
    void setFieldsColor(const QColor &color);
    // The undoable changes of this window; each registers its own inverse, so undo and redo
    // both work.
    void setCode(const BmItemPtr &bookmark, const platform::Value &code, const QString &actionName);
    void setURL(const BmItemPtr &bookmark, const QString &url, const QString &actionName);
    void setProposedURL(const BmItemPtr &bookmark, const platform::Value &url, const QString &actionName);
    void refreshAfterFalseAlarm(const QString &actionName);
    // Registers inverse, run on this window while it exists, as the undo of the step taken
    // now, under that action name.
    void registerUndo(const QString &name, std::function<void(FixManualController &)> inverse);
    QString actionName(const char *verbKey, bool withURL) const;

    BmItemPtr bookmarkNowPlaying_;
    QPointer<QTimer> delayShowTimer_;
    QPointer<QPushButton> buttonDelete_, buttonEdit_, buttonHelp_, buttonNext_, buttonFalseAlarm_,
        buttonUpdateFromProposed_, buttonVisitNowHave_, buttonVisitProposed_;
    QPointer<QLabel> labelDelete_, labelEdit_, labelNewURL_, labelOldURL_, labelNext_, labelFalseAlarm_;
    QPointer<QLabel> textCountdown_, textName_, textProblem_;
    QPointer<KxTextField> textOldURL_;
    QPointer<QLineEdit> textNewURL_;
    QPointer<CommandKeyTitles> keyTitles_;
};
