#pragma once

// What the main window tests share: the document test world, the application's undoable
// edits and item actions, and a fixture collection opened as a standalone file in a main
// window shown on the offscreen platform.

#include "../document/DocumentTestEnv.h"
#include "ScreenshotProbe.h"
#include "support/TestSupport.h"

#include "app/document/BmActions.h"
#include "app/document/BmAppControllerServices.h"
#include "app/document/BmDataSource.h"
#include "app/document/BmDoc.h"
#include "app/document/BmTreeEditor.h"
#include "app/document/BmWindowServices.h"
#include "app/windows/MainWindowController.h"
#include "app/windows/QuendleOutlineView.h"
#include "framework/KxUndoManager.h"
#include "framework/widgets/KxDocChildWindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QImage>
#include <QTest>

class MainWindowTestEnv : public DocumentTestEnv {
protected:
    // The application's part: its undo manager, item actions and clipboard edits.
    class TestApp : public BmAppControllerServices {
    public:
        explicit TestApp(BmTreeEditor &editor) : editor_(editor) {}
        BmActions *bmActions() override { return &actions_; }
        bool copyCut(bool cut, const Items &items) override { return editor_.copyCut(cut, items); }
        void prefixNameToSortAtTopItems(const Items &items) override { editor_.prefixNameToSortAtTopItems(items); }
        void prefixNameToSortNormallyItems(const Items &items) override
        {
            editor_.prefixNameToSortNormallyItems(items);
        }
        KxUndoManager *undoManager() const override { return editor_.undoManager(); }

    private:
        BmTreeEditor &editor_;
        BmActions actions_;
    };

    void SetUp() override
    {
        DocumentTestEnv::SetUp();
        QuendleDocumentController::installForCollectionRecords();
        editor = std::make_unique<BmTreeEditor>();
        editor->installAsTreeEdits();
        app = std::make_unique<TestApp>(*editor);
        BmAppControllerServices::install(app.get());
        BmItemDocChildWindowController::setTreeEditor(editor.get());
        MainWindowController::installAsMainWindowMaker();
    }
    void TearDown() override
    {
        docs.clear();
        QCoreApplication::processEvents();
        BmWindowServices::mainWindowMaker() = {};
        BmItemDocChildWindowController::setTreeEditor(nullptr);
        editor->undoManager()->removeAllActions();
        BmAppControllerServices::install(nullptr);
        app.reset();
        editor.reset();
        DocumentTestEnv::TearDown();
    }

    // A copy of a real-world file opened as a standalone collection of that browser, in its
    // main window; null (with a failure) when it does not open.
    std::shared_ptr<BmDoc> openInWindow(const QString &browser, const QString &fixture)
    {
        const QString source = testsupport::realworldFixturesDir() + fixture;
        const QString path = root + QStringLiteral("/") + QFileInfo(fixture).fileName();
        QFile::remove(path);
        if (!QFile::copy(source, path)) {
            ADD_FAILURE() << "cannot copy " << source.toStdString();
            return nullptr;
        }
        auto doc = BmDoc::bmDocWithBrowfile(
            Browfile::initWithBrowservName(browser, QString(), Browfile::kStoreMediaStandalone, QString(), QString(), path));
        if (!doc || doc->loadBookmarksFile() != 0) {
            ADD_FAILURE() << "cannot open " << path.toStdString();
            return nullptr;
        }
        QuendleDocumentController::sharedDocumentController().addDocument(doc);
        doc->showWindow();
        docs.push_back(doc);
        return doc;
    }
    static MainWindowController *windowOf(const std::shared_ptr<BmDoc> &doc)
    {
        return dynamic_cast<MainWindowController *>(doc->mainWindowController().get());
    }
    // Drags data into the outline as the platform delivers it: enter and move at a point of
    // the viewport, then a drop there when asked. Answers the drop's action (the move's
    // when there is no drop).
    static Qt::DropAction dragInto(QuendleOutlineView *outline, const QMimeData *data, QPoint at,
                                   Qt::KeyboardModifiers modifiers, bool drop)
    {
        const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
        QDragEnterEvent enter(at, offered, data, Qt::LeftButton, modifiers);
        QCoreApplication::sendEvent(outline->viewport(), &enter);
        QDragMoveEvent move(at, offered, data, Qt::LeftButton, modifiers);
        QCoreApplication::sendEvent(outline->viewport(), &move);
        if (!drop) {
            QDragLeaveEvent leave;
            QCoreApplication::sendEvent(outline->viewport(), &leave);
            return move.dropAction();
        }
        QDropEvent dropped(QPointF(at), offered, data, Qt::LeftButton, modifiers);
        QCoreApplication::sendEvent(outline->viewport(), &dropped);
        return dropped.isAccepted() ? dropped.dropAction() : Qt::IgnoreAction;
    }
    // Ends the current undo step (the undo manager groups what one pass of the event loop
    // registers).
    static void endStep() { QCoreApplication::processEvents(); }

    std::unique_ptr<BmTreeEditor> editor;
    std::unique_ptr<TestApp> app;
    std::vector<std::shared_ptr<BmDoc>> docs;
};
