// The controller and the windows: the front document window's document and selection, the
// main menu in every window, the tree editor and item actions the windows use.

#include "app/controller/ApplicationController.h"
#include "app/document/Migration.h"
#include "app/windows/MigrationWindowController.h"

#include "app/document/BmActions.h"
#include "app/document/BmDoc.h"
#include "app/document/BmTreeEditor.h"
#include "app/document/BmWindowServices.h"
#include "app/document/QuendleDocumentController.h"
#include "app/windows/BmItemDocChildWindowController.h"
#include "app/windows/BmSystemClipboard.h"
#include "app/windows/MainWindowController.h"
#include "app/windows/QuendleOutlineView.h"
#include "app/windows/SearchController.h"
#include "framework/KxLog.h"
#include "framework/widgets/KxAlertWindow.h"
#include "framework/widgets/KxDocChildWindow.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QDir>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextEdit>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QMainWindow>
#include <QMenuBar>
#include <QKeyEvent>
#include <QTimer>

// Ties the application controller to whichever window is in front. The Edit menu commands go to
// the focused text widget first and then to the front window's items, which
// frontItemWindowController() finds. installWindowServices() creates the tree editor and
// clipboard, sets the hooks through which windows reach the controller, and starts the event
// filter; uninstallWindowServices() undoes this and must run before the controller goes away,
// because several hooks capture it. The event filter keeps the main menu in the visible main
// windows and swaps the menu window in and out.
BmItemDocChildWindowController *ApplicationController::frontItemWindowController(bool ofADocument)
{
    // Gives null for a null widget, a window of another kind or, when a document is required, a
    // controller without one, so the callers need no tests of their own.
    const auto controllerOf = [ofADocument](QWidget *w) -> BmItemDocChildWindowController * {
        auto *window = qobject_cast<KxDocChildWindow *>(w);
        auto *c = window ? qobject_cast<BmItemDocChildWindowController *>(window->controller()) : nullptr;
        return c && (!ofADocument || c->bmDoc()) ? c : nullptr;
    };
    if (auto *c = controllerOf(QApplication::activeWindow()))
        return c;
    // Reached when the active window is of another kind, such as the inspector, or when the
    // program has none. The first visible match is taken; its place on screen plays no part.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible())
            if (auto *c = controllerOf(w))
                return c;
    return nullptr;
}

std::shared_ptr<Migration> ApplicationController::currentMigration()
{
    // Looks at the active window alone: unlike the item windows, a migration window behind another
    // is not searched for.
    const auto *c = qobject_cast<MigrationWindowController *>(
        KxDocChildWindowController::controllerOfWidget(QApplication::activeWindow()));
    return c ? c->migration() : nullptr;
}

// Names the active window when it is neither the menu window, an alert, a migration window nor a
// collection's main window. For those, and when no window is active, the answer is null.
QWidget *ApplicationController::frontWindowThatClosesItself() const
{
    QWidget *front = QApplication::activeWindow();
    if (!front || !front->isVisible() || front == menuWindow_.data() || qobject_cast<KxAlertWindow *>(front))
        return nullptr;
    KxDocChildWindowController *c = KxDocChildWindowController::controllerOfWidget(front);
    if (qobject_cast<MigrationWindowController *>(c) || dynamic_cast<MainWindowController *>(c))
        return nullptr;
    return front;
}

void ApplicationController::installWindowServices()
{
    MigrationWindowController::install();
    treeEditor_ = std::make_unique<BmTreeEditor>(undoManager());
    treeEditor_->installAsTreeEdits();
    // Copy and paste go through the desktop's clipboard, to and from other programs.
    systemClipboard_ = std::make_unique<BmSystemClipboard>();
    // The editor gets a plain pointer while this controller owns the clipboard, so the clipboard
    // has to outlive the editor. uninstallWindowServices() destroys them in that order.
    treeEditor_->setClipboard(systemClipboard_.get());
    // Whether there is anything to paste is known when the clipboard changes, not asked of it
    // at every key press (on X11 that asks the program that owns it).
    if (QClipboard *clipboard = QGuiApplication::clipboard()) {
        const auto note = [this, clipboard] {
            const QMimeData *data = clipboard->mimeData();
            clipboardHasData_ = data && !data->formats().isEmpty();
        };
        // Run once by hand, because dataChanged reports later changes and says nothing of what the
        // clipboard holds already.
        note();
        QObject::connect(clipboard, &QClipboard::dataChanged, this, note);
    }
    BmItemDocChildWindowController::setTreeEditor(treeEditor_.get());
    BmItemDocChildWindowController::visitItemsHook() = [this](const BmItemList &items, bool useProposedURL) {
        visitItems(items, useProposedURL);
    };
    QuendleDocumentController::sharedDocumentController().currentDocumentOfQuendleClass = [](int mask) {
        // A caller whose mask doesn't ask for bookmarks gets no document, even with a collection
        // window in front.
        if (!(mask & QuendleDocumentController::kClassBookmarks))
            return std::shared_ptr<BmDoc>();
        // The Find window belongs to no document: the document window behind it counts.
        BmItemDocChildWindowController *c = frontItemWindowController(true);
        return c ? c->bmDoc() : std::shared_ptr<BmDoc>();
    };
    mainWindowSelection() = [] {
        BmItemDocChildWindowController *c = frontItemWindowController();
        // No value means that there is no item window at all; an empty list means that there is
        // one with nothing selected.
        return c ? std::optional<BmItemList>(c->selectedObjects()) : std::nullopt;
    };
    BmWindowServices::savePanel() = [](BmDoc &doc, const QString &suggested) {
        // OmniWeb's collection is a folder of its files: the name chosen is the folder's.
        QString start = suggested;
        // A bare name is placed in the user's documents folder, while an absolute suggestion keeps
        // its own folder. Cancelling the dialog returns an empty string.
        if (QFileInfo(start).isRelative())
            start = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath(start);
        return QFileDialog::getSaveFileName(QApplication::activeWindow(),
                                            QStringLiteral("Save \u201c%1\u201d As").arg(doc.displayName()), start);
    };
    installPanelHooks();
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);
}

SearchController &ApplicationController::searchController()
{
    if (!searchController_)
        searchController_ = std::make_unique<SearchController>();
    return *searchController_;
}

// Takes the hooks out before destroying what they reach, so that a window still open can't call
// into a deleted editor or controller.
void ApplicationController::uninstallWindowServices()
{
    uninstallPanelHooks();
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
    // Another editor may have been registered since; only our own is taken out.
    if (BmItemDocChildWindowController::treeEditor() == treeEditor_.get())
        BmItemDocChildWindowController::setTreeEditor(nullptr);
    BmItemDocChildWindowController::visitItemsHook() = nullptr;
    QuendleDocumentController::sharedDocumentController().currentDocumentOfQuendleClass = nullptr;
    // Replaced by a function that answers "no window" instead of being emptied, so it can still be
    // called.
    mainWindowSelection() = [] { return std::optional<BmItemList>(); };
    searchController_.reset();
    BmWindowServices::savePanel() = nullptr;
    bmActions_.reset();
    // The editor goes before the clipboard it points to.
    treeEditor_.reset();
    systemClipboard_.reset();
}

// Sees the events of the application's objects, so it sorts out the few types it needs at once. It
// returns true, which stops an event, in one case: closing the menu window while no quit has been
// decided. The other events go on to their receivers.
bool ApplicationController::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::ShortcutOverride) {
        // A shortcut acts only when its item is enabled: the items of that shortcut, and only
        // they, follow the state of now. A key that is no item's shortcut costs nothing; menus
        // are validated as they open.
        const auto *key = static_cast<QKeyEvent *>(event);
        // Runs ahead of the shortcut itself, because Qt sends ShortcutOverride before it looks for
        // a matching shortcut. The item's enabled state is thus fresh when Qt decides.
        validateMenuItemsWithShortcut(QKeySequence(key->keyCombination()));
        return false;
    }
    if (type != QEvent::Show && type != QEvent::Hide && type != QEvent::Close)
        return false;
    if (watched == menuWindow_.data()) {
        // Once quitting was decided the menu window closes with the others: the application
        // closes its windows as it quits, and a window that refuses stops the quit.
        if (type == QEvent::Close && !terminateRequested_) {
            // The menu window stands for the application: closing it quits.
            event->ignore();
            // Put off to the event loop, so that quitting starts after the close event has been
            // dealt with and not from inside it.
            QTimer::singleShot(0, this, [this] { terminate(); });
            return true;
        }
        return false;
    }
    auto *window = qobject_cast<QMainWindow *>(watched);
    // A QMainWindow can also sit inside another widget; just the ones that are windows themselves
    // get the menu.
    if (!window || !window->isWindow())
        return false;
    if (type == QEvent::Show) {
        // The menu moves into the window being shown, and the menu window, no longer needed,
        // hides.
        addMainMenuTo(window->menuBar());
        if (menuWindow_ && menuWindow_->isVisible())
            menuWindow_->hide();
    } else if (type == QEvent::Hide && launched_ && !terminateRequested_) {
        // Checked on the next turn of the event loop, when the hide is complete and a window
        // opened in the same step already counts. The quit flag is tested again because it may
        // have been set in between.
        QTimer::singleShot(0, this, [this] {
            if (!terminateRequested_)
                showMenuWindowIfNoWindow();
        });
    }
    return false;
}

std::shared_ptr<BmDoc> ApplicationController::currentBmDoc() const
{
    QuendleDocumentController &controller = QuendleDocumentController::sharedDocumentController();
    if (const std::shared_ptr<BmDoc> doc = controller.currentBookmarksDocument())
        return doc;
    // No document window in front (documents opened without one): the one that opened last.
    const auto &docs = controller.bookmarksDocuments();
    // With no documents open the result is an empty pointer, so callers have to test it.
    return docs.empty() ? std::shared_ptr<BmDoc>() : docs.back();
}

// True means that the window was visible and agreed to close. False covers a document without a
// loaded or visible window as well as a window that refused, so it doesn't tell these apart.
bool ApplicationController::closeMainWindowOf(BmDoc &doc)
{
    auto *controller = dynamic_cast<KxDocChildWindowController *>(doc.mainWindowController().get());
    if (!controller || !controller->isWindowLoaded() || !controller->window()->isVisible())
        return false;
    return controller->window()->close();
}

// ---- Item edits ----------------------------------------------------------------------------------------

BmActions *ApplicationController::bmActions()
{
    if (!bmActions_)
        bmActions_ = std::make_unique<BmActions>();
    return bmActions_.get();
}

// Items of several documents may come mixed: they are sorted by document, keeping their order, and
// passed to each one's main window. Documents without a share are skipped and keep their
// selection. Null items, and items of no open document, drop out.
void ApplicationController::showItems(const Items &items, bool select, bool extendSelection, bool expand,
                                      bool bringToFront)
{
    for (const std::shared_ptr<BmDoc> &doc : QuendleDocumentController::sharedDocumentController().bookmarksDocuments()) {
        Items mine;
        for (const BmItemPtr &item : items)
            if (item && BmTreeEditor::docOf(item) == doc)
                mine.push_back(item);
        if (mine.empty())
            continue;
        const std::shared_ptr<BmMainWindow> window = doc->mainWindowController();
        if (!window)
            continue;
        if (bringToFront)
            window->showWindow();
        // Done before showing the items, or it would undo the selection just made.
        if (!extendSelection)
            window->deselectAll();
        window->showItems(mine, select, expand);
    }
}

// Without a tree editor, before the services are installed or after they are removed, the answer
// is false. The item edits below do nothing in that state.
bool ApplicationController::copyCut(bool cut, const Items &items)
{
    return treeEditor_ && treeEditor_->copyCut(cut, items);
}

void ApplicationController::swapPriorAndCurrentURLsOfItems(const Items &items)
{
    if (treeEditor_)
        treeEditor_->swapPriorAndCurrentURLsOfItems(items);
}

void ApplicationController::clearFalseAlarmsOfItems(const Items &items)
{
    if (treeEditor_)
        treeEditor_->clearFalseAlarmsOfItems(items);
}

void ApplicationController::prefixNameToSortAtTopItems(const Items &items)
{
    if (treeEditor_)
        treeEditor_->prefixNameToSortAtTopItems(items);
}

void ApplicationController::prefixNameToSortAtBottomItems(const Items &items)
{
    if (treeEditor_)
        treeEditor_->prefixNameToSortAtBottomItems(items);
}

void ApplicationController::prefixNameToSortNormallyItems(const Items &items)
{
    if (treeEditor_)
        treeEditor_->prefixNameToSortNormallyItems(items);
}

void ApplicationController::assignNewPersistentIdentifiersTo(const Items &items)
{
    if (treeEditor_)
        treeEditor_->assignNewPersistentIdentifiersTo(items);
}

QObject *ApplicationController::keyWindow() const
{
    return QApplication::activeWindow();
}

void ApplicationController::makeKeyWindow(QObject *window)
{
    // Null, or an object that is no widget, is ignored. Raising puts the window on top, and
    // activating asks for the keyboard focus.
    if (auto *w = qobject_cast<QWidget *>(window)) {
        w->raise();
        w->activateWindow();
    }
}

void ApplicationController::copyOrCutFromEditMenu(bool cut)
{
    QWidget *focus = QApplication::focusWidget();
    // Text selected in a field is what the user means; a field without a selection leaves
    // the command to the window's items.
    if (auto *line = qobject_cast<QLineEdit *>(focus); line && line->hasSelectedText()) {
        cut ? line->cut() : line->copy();
        return;
    }
    if (auto *text = qobject_cast<QTextEdit *>(focus); text && text->textCursor().hasSelection()) {
        cut ? text->cut() : text->copy();
        return;
    }
    if (auto *text = qobject_cast<QPlainTextEdit *>(focus); text && text->textCursor().hasSelection()) {
        cut ? text->cut() : text->copy();
        return;
    }
    // The command goes by name to the front item window, which need not be the active one: with
    // the inspector active, a visible item window behind it is used.
    if (BmItemDocChildWindowController *c = frontItemWindowController())
        c->performSelectionAction(cut ? QStringLiteral("cut") : QStringLiteral("copy"));
}

namespace {

// The outline of the collection window in front, when a collection window is in front.
QuendleOutlineView *frontOutline()
{
    // Looks only at the active window, without the search behind it that copying uses. The test
    // for a document leaves out a main window controller that has none.
    auto *main = dynamic_cast<MainWindowController *>(
        KxDocChildWindowController::controllerOfWidget(QApplication::activeWindow()));
    return main && main->bmDoc() ? main->bookmarksOutlineView() : nullptr;
}

}  // namespace

// A text field that can be edited takes the text. A read-only one is passed over, and the paste
// then goes to the outline of the active collection window, if there is one.
void ApplicationController::pasteFromEditMenu()
{
    QWidget *focus = QApplication::focusWidget();
    if (auto *line = qobject_cast<QLineEdit *>(focus); line && !line->isReadOnly()) {
        line->paste();
        return;
    }
    if (auto *text = qobject_cast<QTextEdit *>(focus); text && !text->isReadOnly()) {
        text->paste();
        return;
    }
    if (auto *text = qobject_cast<QPlainTextEdit *>(focus); text && !text->isReadOnly()) {
        text->paste();
        return;
    }
    if (QuendleOutlineView *outline = frontOutline())
        outline->paste();
}

bool ApplicationController::canPasteFromEditMenu() const
{
    QWidget *focus = QApplication::focusWidget();
    if (qobject_cast<QLineEdit *>(focus) || qobject_cast<QTextEdit *>(focus) || qobject_cast<QPlainTextEdit *>(focus))
        return true;
    // Uses the flag kept by the clipboard's change signal, as this may be asked at every key
    // press.
    return clipboardHasData_ && frontOutline();
}

void ApplicationController::deleteFromEditMenu()
{
    // A text field with the focus deletes its own text; elsewhere the front window's items go.
    QWidget *focus = QApplication::focusWidget();
    if (auto *line = qobject_cast<QLineEdit *>(focus)) {
        // del() removes the selected text or, with nothing selected, the character after the
        // cursor. An empty field keeps the command too, so no items are deleted while the user is
        // typing.
        line->del();
        return;
    }
    if (auto *text = qobject_cast<QTextEdit *>(focus)) {
        // textCursor() returns a copy, but an edit made through it changes the document, so there
        // is no need to set it back.
        text->textCursor().deleteChar();
        return;
    }
    if (auto *text = qobject_cast<QPlainTextEdit *>(focus)) {
        text->textCursor().deleteChar();
        return;
    }
    if (BmItemDocChildWindowController *c = frontItemWindowController())
        c->deleteSelectedItems();
}

// Text fields come first, so that renaming an item inside a list selects the name and not the
// rows. A focused list is next, and last the first list found in the front item window.
void ApplicationController::selectAllFromEditMenu()
{
    QWidget *focus = QApplication::focusWidget();
    if (auto *line = qobject_cast<QLineEdit *>(focus)) {
        line->selectAll();
        return;
    }
    if (auto *text = qobject_cast<QTextEdit *>(focus)) {
        text->selectAll();
        return;
    }
    if (auto *text = qobject_cast<QPlainTextEdit *>(focus)) {
        text->selectAll();
        return;
    }
    if (auto *view = qobject_cast<QAbstractItemView *>(focus)) {
        view->selectAll();
        return;
    }
    // The focus elsewhere in a window of items: its list.
    if (BmItemDocChildWindowController *c = frontItemWindowController())
        if (auto *view = c->window()->findChild<QAbstractItemView *>())
            view->selectAll();
}
