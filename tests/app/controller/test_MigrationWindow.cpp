// The migration window on the offscreen platform, reached from File > New Migration: its
// choices follow the rules, Run migrates between this home's Safari and Firefox collections
// and the result alert gives the counts; the file it saves opens again from the command line.

#include "AppControllerTestEnv.h"

#include "app/document/Migration.h"
#include "app/windows/MigrationWindowController.h"
#include "framework/widgets/KxDocChildWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

using platform::Value;

namespace {

// Drives a migration window through its own widgets, as a user would, and checks each step on the
// widgets and on the document behind them, which w->migration() gives. The documents stay in the
// shared document controller's list, so a test that leaves one open relies on TearDown to close
// it.
class MigrationWindowTest : public AppControllerTestEnv {
protected:
    void SetUp() override
    {
        AppControllerTestEnv::SetUp();
        setNotFirstRun();
        launch();
    }
    void TearDown() override
    {
        // Iterates over a copy because close() takes a document out of the controller's list,
        // which would upset a loop over the list itself.
        for (const auto &m : std::vector(QuendleDocumentController::sharedDocumentController().migrationDocuments()))
            m->close();
        // No event loop runs here, so deletions put off with deleteLater are delivered by hand
        // while the environment still stands.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        AppControllerTestEnv::TearDown();
    }

    // Returns the first visible migration window. Hidden ones are skipped, so a window that is
    // closed but not yet deleted is not picked up. On null a failure is already recorded, and
    // callers stop with ASSERT_TRUE.
    MigrationWindowController *newFromFileMenu()
    {
        QAction *a = item(QStringLiteral("newMigrationDocument:"));
        // EXPECT with an explicit return, since ASSERT only compiles in functions that return
        // void.
        EXPECT_TRUE(a);
        if (!a)
            return nullptr;
        a->trigger();
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *window = qobject_cast<KxDocChildWindow *>(w); window && window->isVisible())
                if (auto *c = qobject_cast<MigrationWindowController *>(window->controller()))
                    return c;
        ADD_FAILURE() << "no migration window";
        return nullptr;
    }
    // Matches the start of the item text, as an entry may go on after the browser's name. A failed
    // ASSERT leaves only this helper, not the calling test.
    static void choose(QComboBox *menu, const QString &text)
    {
        const int i = menu->findText(text, Qt::MatchStartsWith);
        ASSERT_GE(i, 0) << text.toStdString();
        menu->setCurrentIndex(i);
        // QComboBox emits activated only for a choice by the user, so setCurrentIndex alone would
        // not reach a slot connected to it.
        emit menu->activated(i);
    }
};

}  // namespace

TEST_F(MigrationWindowTest, ChoicesFollowTheRules)
{
    MigrationWindowController *w = newFromFileMenu();
    ASSERT_TRUE(w);
    const auto m = w->migration();
    ASSERT_EQ(QuendleDocumentController::sharedDocumentController().migrationDocuments().size(), 1u);
    EXPECT_FALSE(m->isDocumentEdited());
    ASSERT_EQ(w->popUpSource->count(), 2);

    // Both ways: merge chosen and fixed, duplicates avoided, the destination favoured.
    w->matrixBilateral->button(1)->click();
    // The button ids serve as the values: id 1 is both ways in matrixBilateral and merge in
    // matrixMerge, id 0 is one way and replace.
    EXPECT_TRUE(m->bilateral());
    EXPECT_TRUE(w->matrixMerge->button(1)->isChecked());
    EXPECT_FALSE(w->matrixMerge->button(0)->isEnabled());
    EXPECT_TRUE(w->checkboxAvoidDupes->isChecked());
    EXPECT_FALSE(w->checkboxAvoidDupes->isEnabled());
    EXPECT_TRUE(w->matrixFavorDestination->button(1)->isChecked());
    EXPECT_TRUE(m->isDocumentEdited());
    // Between two collections with folders, no tag options.
    EXPECT_FALSE(w->checkboxAddParentNamesAsTags->isEnabled());
    EXPECT_FALSE(w->checkboxCreateFoldersFromTags->isEnabled());

    // One way: replacing makes the duplicate options moot.
    w->matrixBilateral->button(0)->click();
    // One way has to come first: while both ways is set this button is disabled, and click() on a
    // disabled button does nothing.
    w->matrixMerge->button(0)->click();
    EXPECT_FALSE(m->merge());
    EXPECT_TRUE(w->matrixMerge->button(0)->isEnabled());
    EXPECT_FALSE(w->checkboxAvoidDupes->isEnabled());
    EXPECT_FALSE(w->matrixFavorDestination->button(0)->isEnabled());
    w->matrixMerge->button(1)->click();
    EXPECT_TRUE(w->checkboxAvoidDupes->isEnabled());

    // Choosing the destination's collection as source moves the destination on.
    choose(w->popUpSource, QStringLiteral("Safari"));
    // The source is Safari by now, so this choice collides with it. The source gives way, and with
    // two collections it can only go to Firefox.
    choose(w->popUpDestination, QStringLiteral("Safari"));
    EXPECT_TRUE(w->popUpSource->currentText().startsWith(QStringLiteral("Firefox")));
    EXPECT_NE(m->identifierSource(), m->identifierDestination());
}

TEST_F(MigrationWindowTest, RunMigratesAndTellsTheCounts)
{
    MigrationWindowController *w = newFromFileMenu();
    ASSERT_TRUE(w);
    const auto m = w->migration();
    choose(w->popUpSource, QStringLiteral("Safari"));
    choose(w->popUpDestination, QStringLiteral("Firefox"));
    w->matrixBilateral->button(0)->click();
    w->matrixMerge->button(1)->click();
    // click() toggles, so it is used only when the box is off.
    if (!w->checkboxAvoidDupes->isChecked())
        w->checkboxAvoidDupes->click();

    backEnd().clearTranscript();
    w->buttonOK->click();
    const auto firefox = QuendleDocumentController::sharedDocumentController().documentWithIdentifier(
        m->identifierDestination());
    ASSERT_TRUE(firefox);
    // What the run added is the total less the two from before: a total of 7 would mean 5 copied,
    // and the alert must name that same number.
    const int copied = int(firefox->root()->extractBookmarksOnly().size()) - 2;  // Zeta and Alpha were there
    EXPECT_GT(copied, 0);
    EXPECT_TRUE(firefox->isDocumentEdited());
    EXPECT_TRUE(transcript().contains(QStringLiteral("%1 bookmarks copied.").arg(copied)))
        << copied << " " << transcript().toStdString();
    EXPECT_TRUE(transcript().contains(QStringLiteral("Safari \u27A0 Firefox"))) << transcript().toStdString();

    // One step of the shared undo manager, named after the migration.
    ASSERT_TRUE(controller->undoManager()->canUndo());
    EXPECT_TRUE(controller->undoManager()->undoActionName().startsWith(QStringLiteral("Migrate Safari"))) <<
        controller->undoManager()->undoActionName().toStdString();
    controller->undoManager()->undo();
    // A single undo takes back every copied bookmark, which leaves the two from the start.
    EXPECT_EQ(firefox->root()->extractBookmarksOnly().size(), 2u);

    // Saved, closed and opened again from the command line.
    const QString path = root + QStringLiteral("/two.quendlemigration");
    ASSERT_TRUE(m->writeToFile(path));
    // Taken before close(), so that the reopened document can be compared with it as a whole.
    const Value written(m->dictionaryRepresentation());
    m->close();
    EXPECT_TRUE(QuendleDocumentController::sharedDocumentController().migrationDocuments().empty());
    controller->openFiles({path});
    ASSERT_EQ(QuendleDocumentController::sharedDocumentController().migrationDocuments().size(), 1u);
    const auto again = QuendleDocumentController::sharedDocumentController().migrationDocuments().front();
    EXPECT_EQ(Value(again->dictionaryRepresentation()), written);
    // The name is the file's name without its extension.
    EXPECT_EQ(again->displayName(), QStringLiteral("two"));
}

TEST_F(MigrationWindowTest, ClosingTheWindowAsksAboutUnsavedChanges)
{
    MigrationWindowController *w = newFromFileMenu();
    ASSERT_TRUE(w);
    // Any change will do here; without one the document is not edited and closing has nothing to
    // ask.
    w->matrixBilateral->button(1)->click();
    ASSERT_TRUE(w->migration()->isDocumentEdited());
    // A reference, so the checks below see the list as it is after each close.
    auto &list = QuendleDocumentController::sharedDocumentController().migrationDocuments();

    // The answer is queued before close(), because the question is asked and answered within that
    // call.
    backEnd().queueAnswer(0);  // Cancel: it stays open
    w->close();
    EXPECT_TRUE(transcript().contains(QStringLiteral("Do you want to save the changes"))) << transcript().toStdString();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_TRUE(w->window()->isVisible());

    backEnd().queueAnswer(-1);  // Don't Save
    w->close();
    EXPECT_TRUE(list.empty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
