#pragma once

// MigrationWindowController: the window of a migration document. Two menus choose the source
// and the destination among the collections the document offers; radio buttons choose one
// way or both ways, replacing or merging, and which side's bookmark to keep; check boxes set
// avoiding duplicates, the folder and tag options and sharing. Every control writes its value
// into the document (userTouchedControl), and the document's change tells the window to show
// the values and the enabled states again (refresh). The OK button runs the migration.
//
// install() makes this the maker of every migration document's window. Main thread only.

#include "framework/widgets/KxDocChildWindowController.h"

#include <QPointer>
#include <QString>

#include <memory>

class Migration;
class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;

class MigrationWindowController : public KxDocChildWindowController {
    Q_OBJECT
public:
    explicit MigrationWindowController(const std::shared_ptr<Migration> &migration);
    ~MigrationWindowController() override;

    // Makes this class the maker of migration documents' windows, and the save panel's
    // dialog their save panel.
    static void install();

    std::shared_ptr<Migration> migration() const;
    // "<name>  ◇  Quendle": a migration's window is its document's only window.
    QString unlocalizedWindowSubtitle() const override { return {}; }

    // The document's values and states on the controls.
    void refresh();
    // The two collection menus from the document's list (items tagged 0..n-1).
    void rebuildMenus();
    // The action of every control: its state into the document.
    void userTouchedControl(QObject *control);
    void setMigrating(bool spinning, bool secondDirection);
    // Closes without asking (the document closes).
    void closeWithoutAsking();

    bool windowShouldClose() override;
    void windowWillClose() override;

    // ---- Controls (made with the window)
    QPushButton *buttonOK = nullptr;
    QPushButton *buttonHelp = nullptr;
    QCheckBox *checkboxAvoidDupes = nullptr;
    QCheckBox *checkboxAddParentNamesAsTags = nullptr;
    QCheckBox *checkboxCreateFoldersFromTags = nullptr;
    QCheckBox *checkboxMakeSharedSource = nullptr;
    QCheckBox *checkboxMakeSharedDestin = nullptr;
    QLabel *imageBrowserIconSource = nullptr;
    QLabel *imageBrowserIconDestin = nullptr;
    QLabel *imageMigrateArrow = nullptr;
    QButtonGroup *matrixBilateral = nullptr;         // id = tag: 1 both ways, 0 one way
    QButtonGroup *matrixMerge = nullptr;             // id = tag: 0 replace, 1 merge
    QButtonGroup *matrixFavorDestination = nullptr;  // id = column: 0 source, 1 destination
    QButtonGroup *matrixCreateFoldersMultiple = nullptr;  // id = tag
    QComboBox *popUpSource = nullptr;
    QComboBox *popUpDestination = nullptr;
    QProgressBar *progressCircular = nullptr;
    QLabel *textCreateFoldersMultiple = nullptr;
    QLabel *textDefineFavor1 = nullptr;
    QLabel *textDefineFavor2 = nullptr;
    QLabel *textDefineFavor3 = nullptr;

protected:
    KxDocChildWindow *makeWindow() override;
    void awakeFromNib() override;

private:
    void setGroupEnabled(QButtonGroup *group, bool enabled);
    bool refreshing_ = false;
    bool closingWithoutAsking_ = false;
};
