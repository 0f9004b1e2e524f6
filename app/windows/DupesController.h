#pragma once

// DupesController: the duplicates window of a document. It shows the first active pair of
// the document's duplicate finder side by side (each bookmark's place in the tree and its
// address) with the count of pairs left, and forwards the user's choices to the finder:
// delete or allow one bookmark of the pair, edit one in the main window, skip the pair, or
// delete one bookmark of every remaining pair. The window keeps no pair of its own: every
// refresh asks the finder afresh.
//
// The document makes it through BmWindowServices (installAsWindowMaker()). Main thread only.

#include "app/document/BmWindowServices.h"
#include "app/windows/BmItemDocChildWindowController.h"

#include <QPointer>

class CommandKeyTitles;
class Dupes;
class QLabel;
class QPushButton;
class QScrollArea;

class DupesController : public BmItemDocChildWindowController, public BmDocWindow {
    Q_OBJECT
public:
    explicit DupesController(const std::shared_ptr<BmDoc> &doc);  // initWithBmDoc
    ~DupesController() override;

    static void installAsWindowMaker();

    QString unlocalizedWindowSubtitle() const override { return QStringLiteral("windowTitleFixDupes"); }
    // Bookmark 1 of the pair on show: the item actions and the inspector act on it.
    BmItemPtr selectedObject() const override;

    // ---- BmDocWindow
    bool isVisible() const override;
    void showWindow() override;
    void updateWindow() override;

    // ---- Actions
    void delete1() { deleteOne(1); }
    void delete2() { deleteOne(2); }
    void edit1() { edit(1); }
    void edit2() { edit(2); }
    void markAllowed1() { markAllowed(1); }
    void markAllowed2() { markAllowed(2); }
    void skip();
    void deleteAll();
    void help();

    // ---- What the window shows (for tests and the bench)
    QString bookmarkText(int which) const;
    QString urlText(int which) const;
    QString countdownText() const;
    QPushButton *button(const char *name) const;

protected:
    KxDocChildWindow *makeWindow() override;
    void awakeFromNib() override;

private:
    void deleteOne(int which);
    void edit(int which);
    void markAllowed(int which);
    std::shared_ptr<Dupes> finder() const;
    void refreshViews();

    QPointer<QLabel> textBookmark1_, textBookmark2_, textURL1_, textURL2_;
    QPointer<QLabel> textDupeDefinition_, textDisposition1_, textDisposition2_, textCountdown_, textTip_;
    QPointer<QScrollArea> scrollBookmark1_, scrollBookmark2_, scrollURL1_, scrollURL2_;
    QPointer<CommandKeyTitles> keyTitles_;
    double originalURLFieldHeight_ = 0;
};
