/*
 * Presents a migration between two collections as a window of popups, radio groups and checkboxes,
 * while the values themselves stay in the Migration document. install() registers the factory that
 * gives a document its window, in the form of a WindowLink that forwards the document's calls to
 * the controller. What the user changes goes through userTouchedControl() into the document, and
 * refresh() copies the document's values back into the controls. refreshing_ marks the time in
 * which code and not the user sets the controls. closingWithoutAsking_ keeps closing from the
 * window and closing from the document from setting each other off again.
 */
#include "app/windows/MigrationWindowController.h"

#include "app/document/Migration.h"
#include "app/windows/QuendleIcons.h"
#include "app/windows/WindowParts.h"
#include "framework/KxLocalizedString.h"
#include "framework/widgets/KxDocChildWindow.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

QString L(const char *key)
{
    return QString::fromLatin1(key);
}

// What a migration document asks of its window, kept apart from the window's controller so
// that the document letting go of it never deletes the controller while it is at work.
class WindowLink : public MigrationWindowLink {
public:
    explicit WindowLink(MigrationWindowController *c) : controller_(c) {}
    ~WindowLink() override
    {
        // deleteLater() waits for the event loop, so a controller method that is still running
        // further up the stack can finish. If the controller has already gone, the QPointer is
        // null and nothing happens.
        if (controller_)
            controller_->deleteLater();
    }
    void migrationBrowfilesDidChange() override
    {
        // Renews only the entries of the popups; which entry is current is set by refresh().
        if (controller_)
            controller_->rebuildMenus();
    }
    void migrationValuesDidChange() override
    {
        if (controller_)
            controller_->refresh();
    }
    void showWindow() override
    {
        if (controller_)
            controller_->showWindow();
    }
    void closeWindow() override
    {
        if (controller_)
            controller_->closeWithoutAsking();
    }
    void setMigrating(bool spinning, bool second) override
    {
        if (controller_)
            controller_->setMigrating(spinning, second);
    }

private:
    // Becomes null by itself when the controller is destroyed, so a late call from the document
    // does nothing.
    QPointer<MigrationWindowController> controller_;
};

// The order of the list is the order on screen, while the number in each pair becomes the button's
// id. The parent owns the group and its buttons; the layout only places them.
QButtonGroup *radioGroup(QWidget *parent, QBoxLayout *layout, const QString &name,
                         std::initializer_list<std::pair<int, QString>> buttons)
{
    auto *group = new QButtonGroup(parent);
    group->setObjectName(name);
    int row = 0;
    for (const auto &[id, objectName] : buttons) {
        auto *b = new QRadioButton(parent);
        b->setObjectName(objectName);
        // Position and id are separate things. matrixBilateral lists id 1 first, so its top button
        // has row 0 but id 1, and code that reads a choice has to pick the right one of the two.
        b->setProperty("row", row++);
        group->addButton(b, id);
        layout->addWidget(b);
    }
    return group;
}

}  // namespace

void MigrationWindowController::install()
{
    // The controller is created without a parent, and the link's destructor is what disposes of
    // it. The document therefore ends its window by letting go of the link.
    Migration::windowMaker() = [](const std::shared_ptr<Migration> &m) -> std::shared_ptr<MigrationWindowLink> {
        return std::make_shared<WindowLink>(new MigrationWindowController(m));
    };
    Migration::savePanel() = [](const QString &suggested) {
        // A cancelled dialog returns an empty string. Both places of the filter text are filled by
        // one arg() call, so a percent sign in the translated word is not taken for a place
        // marker.
        return QFileDialog::getSaveFileName(nullptr, QString(), suggested,
                                            QStringLiteral("%1 (*.%2)").arg(KxLocalized("migration"),
                                                                            L(Migration::kFileExtension)));
    };
}

MigrationWindowController::MigrationWindowController(const std::shared_ptr<Migration> &migration)
    : KxDocChildWindowController(QStringLiteral("Migration"), migration)
{
}

MigrationWindowController::~MigrationWindowController() = default;

std::shared_ptr<Migration> MigrationWindowController::migration() const
{
    // The result can be null, and the methods here test it before use.
    return docAs<Migration>();
}

// Builds the widgets and their layout only. Signals are connected in awakeFromNib(), and titles
// that depend on the values are set in refresh(), so nothing done here reaches the document. The
// names of the objects are the handles by which widgets can be looked up.
KxDocChildWindow *MigrationWindowController::makeWindow()
{
    auto *window = new KxDocChildWindow;
    window->setObjectName(QStringLiteral("Migration"));
    auto *central = new QWidget(window);
    window->setCentralWidget(central);
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(16, 16, 16, 12);

    // Source and destination.
    auto *sides = new QGridLayout;
    imageBrowserIconSource = plainLabel(central, QStringLiteral("imageBrowserIconSource"));
    imageBrowserIconDestin = plainLabel(central, QStringLiteral("imageBrowserIconDestin"));
    imageMigrateArrow = plainLabel(central, QStringLiteral("imageMigrateArrow"));
    imageMigrateArrow->setAlignment(Qt::AlignCenter);
    QFont arrowFont = imageMigrateArrow->font();
    // The arrow is a character in a label, not an image, so its size comes from the font.
    arrowFont.setPointSize(arrowFont.pointSize() * 2);
    imageMigrateArrow->setFont(arrowFont);
    popUpSource = new QComboBox(central);
    popUpSource->setObjectName(QStringLiteral("popUpSource"));
    popUpDestination = new QComboBox(central);
    popUpDestination->setObjectName(QStringLiteral("popUpDestination"));
    QLabel *from = plainLabel(central, QStringLiteral("labelSource"));
    from->setText(KxLocalized("migrateSource"));
    QLabel *to = plainLabel(central, QStringLiteral("labelDestination"));
    to->setText(KxLocalized("migrateDestination"));
    sides->addWidget(from, 0, 0);
    sides->addWidget(imageBrowserIconSource, 0, 1);
    sides->addWidget(popUpSource, 0, 2);
    sides->addWidget(imageMigrateArrow, 0, 3);
    sides->addWidget(to, 0, 4);
    sides->addWidget(imageBrowserIconDestin, 0, 5);
    sides->addWidget(popUpDestination, 0, 6);
    // Columns 2 and 6 hold the popups, so they share the extra width when the window grows, while
    // labels, icons and arrow keep theirs.
    sides->setColumnStretch(2, 1);
    sides->setColumnStretch(6, 1);
    column->addLayout(sides);

    auto *directions = new QVBoxLayout;
    // The bilateral choice stands first but has id 1. In this way the id equals the flag's value,
    // which refresh() and userTouchedControl() rely on.
    matrixBilateral = radioGroup(central, directions, QStringLiteral("matrixBilateral"),
                                 {{1, QStringLiteral("cellBilateral")}, {0, QStringLiteral("cellUnilateral")}});
    column->addLayout(directions);

    auto *mergeBox = new QVBoxLayout;
    // The left margins grow from 20 here to 40 for the duplicates block, which sets the merge
    // choice under the direction and the duplicate options under the merge choice.
    mergeBox->setContentsMargins(20, 0, 0, 0);
    matrixMerge = radioGroup(central, mergeBox, QStringLiteral("matrixMerge"),
                             {{0, QStringLiteral("cellReplace")}, {1, QStringLiteral("cellMerge")}});
    column->addLayout(mergeBox);

    auto *dupes = new QVBoxLayout;
    dupes->setContentsMargins(40, 0, 0, 0);
    checkboxAvoidDupes = new QCheckBox(central);
    checkboxAvoidDupes->setObjectName(QStringLiteral("checkboxAvoidDupes"));
    dupes->addWidget(checkboxAvoidDupes);
    textDefineFavor1 = plainLabel(central, QStringLiteral("textDefineFavor1"));
    dupes->addWidget(textDefineFavor1);
    auto *favour = new QHBoxLayout;
    // Source stands on the left and destination on the right, which matches the left and right
    // arrows that awakeFromNib() puts around the text above them. Reversing the buttons would make
    // those arrows point at the wrong choice.
    matrixFavorDestination = radioGroup(central, favour, QStringLiteral("matrixFavorDestination"),
                                        {{0, QStringLiteral("cellFavorSource")}, {1, QStringLiteral("cellFavorDestin")}});
    matrixFavorDestination->button(0)->setText(KxLocalized("movePlaceSource"));
    matrixFavorDestination->button(1)->setText(KxLocalized("movePlaceDestin"));
    dupes->addLayout(favour);
    textDefineFavor2 = plainLabel(central, QStringLiteral("textDefineFavor2"));
    textDefineFavor3 = plainLabel(central, QStringLiteral("textDefineFavor3"));
    dupes->addWidget(textDefineFavor2);
    dupes->addWidget(textDefineFavor3);
    column->addLayout(dupes);

    checkboxAddParentNamesAsTags = new QCheckBox(central);
    checkboxAddParentNamesAsTags->setObjectName(QStringLiteral("checkboxAddParentNamesAsTags"));
    column->addWidget(checkboxAddParentNamesAsTags);
    checkboxCreateFoldersFromTags = new QCheckBox(central);
    checkboxCreateFoldersFromTags->setObjectName(QStringLiteral("checkboxCreateFoldersFromTags"));
    column->addWidget(checkboxCreateFoldersFromTags);
    auto *multiple = new QHBoxLayout;
    multiple->setContentsMargins(20, 0, 0, 0);
    textCreateFoldersMultiple = plainLabel(central, QStringLiteral("textCreateFoldersMultiple"));
    multiple->addWidget(textCreateFoldersMultiple);
    matrixCreateFoldersMultiple = radioGroup(central, multiple, QStringLiteral("matrixCreateFoldersMultiple"),
                                             {{0, QStringLiteral("cellMultipleNo")}, {1, QStringLiteral("cellMultipleYes")}});
    multiple->addStretch(1);
    column->addLayout(multiple);
    checkboxMakeSharedSource = new QCheckBox(central);
    checkboxMakeSharedSource->setObjectName(QStringLiteral("checkboxMakeSharedSource"));
    column->addWidget(checkboxMakeSharedSource);
    checkboxMakeSharedDestin = new QCheckBox(central);
    checkboxMakeSharedDestin->setObjectName(QStringLiteral("checkboxMakeSharedDestin"));
    column->addWidget(checkboxMakeSharedDestin);

    auto *buttons = new QHBoxLayout;
    buttonHelp = plainButton(central, QStringLiteral("buttonHelp"));
    buttonHelp->setText(QStringLiteral("?"));
    buttons->addWidget(buttonHelp);
    buttons->addStretch(1);
    progressCircular = new QProgressBar(central);
    progressCircular->setObjectName(QStringLiteral("progressCircular"));
    // A range of 0 to 1 is a bar at rest. setMigrating() changes it to 0 to 0, which Qt draws as a
    // busy indicator.
    progressCircular->setRange(0, 1);
    progressCircular->setTextVisible(false);
    progressCircular->setMaximumWidth(60);
    progressCircular->setVisible(false);
    buttons->addWidget(progressCircular);
    buttonOK = new QPushButton(central);
    buttonOK->setObjectName(QStringLiteral("buttonOK"));
    buttonOK->setDefault(true);
    buttons->addWidget(buttonOK);
    column->addStretch(1);
    column->addLayout(buttons);
    return window;
}

void MigrationWindowController::awakeFromNib()
{
    KxDocChildWindowController::awakeFromNib();
    buttonOK->setText(KxLocalized("doIt"));
    connect(buttonOK, &QPushButton::clicked, this, [this] {
        // The migration is fetched at each click, since it may have gone in the meantime. The
        // local shared pointer keeps it alive until doMigrate() returns, even if the work leads to
        // other owners releasing it.
        if (const auto m = migration())
            m->doMigrate();
    });
    connect(buttonHelp, &QPushButton::clicked, this, [this] {
        if (const auto m = migration())
            m->help();
    });
    textDefineFavor1->setText(QStringLiteral("%1  %2  %3")
                                  .arg(QString(QChar(0x2190)), KxLocalized("textDefineFavor1"), QString(QChar(0x2192))));
    // A bullet every desktop font has.
    textDefineFavor2->setText(QStringLiteral("        %1 %2").arg(QString(QChar(0x2022)), KxLocalized("textDefineFavor2")));
    textDefineFavor3->setText(QStringLiteral("        %1 %2").arg(QString(QChar(0x2022)), KxLocalized("textDefineFavor3")));
    textCreateFoldersMultiple->setText(KxLocalized("migrateCreateFoldersMultipleMay") + QChar(0x2026));
    matrixCreateFoldersMultiple->button(0)->setText(KxLocalized("migrateCreateFoldersMultipleNo"));
    matrixCreateFoldersMultiple->button(1)->setText(KxLocalized("migrateCreateFoldersMultipleYes"));
    QFont small = popUpSource->font();
    small.setPointSize(10);
    for (QComboBox *menu : {popUpSource, popUpDestination}) {
        menu->setFont(small);
        // activated is sent when the user picks an entry, not when setCurrentIndex() or a refill
        // changes it. The same holds for idClicked and clicked below, which programmatic
        // setChecked() calls do not send. Signals such as currentIndexChanged or toggled would
        // also report what refresh() does.
        connect(menu, &QComboBox::activated, this, [this, menu] { userTouchedControl(menu); });
    }
    for (QButtonGroup *group : {matrixBilateral, matrixMerge, matrixFavorDestination, matrixCreateFoldersMultiple})
        connect(group, &QButtonGroup::idClicked, this, [this, group] { userTouchedControl(group); });
    for (QCheckBox *box : {checkboxAvoidDupes, checkboxAddParentNamesAsTags, checkboxCreateFoldersFromTags,
                           checkboxMakeSharedSource, checkboxMakeSharedDestin})
        connect(box, &QCheckBox::clicked, this, [this, box] { userTouchedControl(box); });
    // The menus must be filled first, because refresh() chooses the current entries by searching
    // the item data.
    rebuildMenus();
    refresh();
}

void MigrationWindowController::rebuildMenus()
{
    // The document may report changes before the window is loaded. Nothing is lost by returning,
    // since awakeFromNib() fills the menus itself.
    if (!isWindowLoaded())
        return;
    const auto m = migration();
    if (!m)
        return;
    refreshing_ = true;
    for (QComboBox *menu : {popUpSource, popUpDestination}) {
        menu->clear();
        // The item data is the position in browfiles(), and userTouchedControl() uses it as an
        // index into that list. The menus must therefore be refilled when the list changes. After
        // a refill the first entry is current until refresh() selects another.
        int tag = 0;
        for (const BrowfilePtr &b : m->browfiles())
            menu->addItem(b->displayName(), tag++);
    }
    refreshing_ = false;
}

void MigrationWindowController::setGroupEnabled(QButtonGroup *group, bool enabled)
{
    // A QButtonGroup is not a widget and has no enabled state of its own, so its buttons are
    // switched one by one. The checked button stays checked while disabled.
    for (QAbstractButton *b : group->buttons())
        b->setEnabled(enabled);
}

void MigrationWindowController::refresh()
{
    if (!isWindowLoaded())
        return;
    const auto m = migration();
    if (!m)
        return;
    // From here to the end, anything that reaches userTouchedControl() is ignored, so that
    // half-updated controls are not written back into the document.
    refreshing_ = true;
    synchronizeWindowTitleWithDocumentName();
    // The values.
    const int source = m->indexOfBrowfileWithIdentifier(m->identifierSource());
    const int destination = m->indexOfBrowfileWithIdentifier(m->identifierDestination());
    // A negative index means that no collection has this identifier. The popup then keeps its
    // entry, and the icon further down is cleared.
    if (source >= 0)
        popUpSource->setCurrentIndex(popUpSource->findData(source));
    if (destination >= 0)
        popUpDestination->setCurrentIndex(popUpDestination->findData(destination));
    // The group is exclusive, so checking one button unchecks the other. The reverse would not
    // work: an exclusive group does not let its checked button be cleared with setChecked(false).
    matrixBilateral->button(m->bilateral() ? 1 : 0)->setChecked(true);
    matrixMerge->button(m->merge() ? 1 : 0)->setChecked(true);
    matrixFavorDestination->button(m->favorDestination() ? 1 : 0)->setChecked(true);
    matrixCreateFoldersMultiple->button(m->boolValue(L(Migration::kCreateFoldersMultiple)) ? 1 : 0)->setChecked(true);
    checkboxAddParentNamesAsTags->setChecked(m->boolValue(L(Migration::kAddParentNamesAsTags)));
    checkboxCreateFoldersFromTags->setChecked(m->boolValue(L(Migration::kCreateFoldersFromTags)));
    checkboxMakeSharedSource->setChecked(m->boolValue(L(Migration::kMakeSharedSource)));
    checkboxMakeSharedDestin->setChecked(m->boolValue(L(Migration::kMakeSharedDestin)));

    // The states and titles that follow from the two collections and the values.
    const Migration::ControlState c = m->controlState();
    // The sign is tested before the cast, because -1 as size_t would be a huge index. A missing
    // collection gives null and, below, an empty pixmap.
    const BrowfilePtr s = source >= 0 ? m->browfiles()[size_t(source)] : nullptr;
    const BrowfilePtr d = destination >= 0 ? m->browfiles()[size_t(destination)] : nullptr;
    imageBrowserIconSource->setPixmap(s ? QuendleIcons::forBrowfile(*s).pixmap(32, 32) : QPixmap());
    imageBrowserIconDestin->setPixmap(d ? QuendleIcons::forBrowfile(*d).pixmap(32, 32) : QPixmap());
    imageMigrateArrow->setText(QString(QChar(m->bilateral() ? 0x21D4 : 0x21D2)));
    // The object name follows the direction too. A lookup by the name given in makeWindow() no
    // longer finds this label after the first refresh.
    imageMigrateArrow->setObjectName(m->bilateral() ? QStringLiteral("MigrateArrowBilateral")
                                                    : QStringLiteral("MigrateArrowUnilateral"));
    matrixBilateral->button(0)->setText(c.titleUnilateral);
    matrixBilateral->button(1)->setText(c.titleBilateral);
    matrixMerge->button(0)->setText(c.titleReplace);
    matrixMerge->button(1)->setText(c.titleMerge);
    setGroupEnabled(matrixMerge, c.mergeEnabled);
    checkboxAvoidDupes->setText(KxLocalized("avoidDupes"));
    // The box may be shown checked while the stored value is off: with avoidDupesShownOn true and
    // avoidDupes() false it appears on. Only the display is affected, since setChecked() does not
    // send clicked and the document keeps its value.
    checkboxAvoidDupes->setChecked(c.avoidDupesShownOn || m->avoidDupes());
    checkboxAvoidDupes->setEnabled(c.avoidDupesEnabled);
    setGroupEnabled(matrixFavorDestination, c.favorEnabled);
    textDefineFavor1->setEnabled(c.favorTextsEnabled);
    textDefineFavor2->setEnabled(c.favorTextsEnabled);
    textDefineFavor3->setEnabled(c.favorText3Enabled);
    checkboxAddParentNamesAsTags->setText(c.titleAddParentNamesAsTags);
    checkboxAddParentNamesAsTags->setEnabled(c.addParentNamesAsTagsEnabled);
    checkboxCreateFoldersFromTags->setText(c.titleCreateFoldersFromTags);
    checkboxCreateFoldersFromTags->setEnabled(c.createFoldersFromTagsEnabled);
    setGroupEnabled(matrixCreateFoldersMultiple, c.createFoldersMultipleEnabled);
    textCreateFoldersMultiple->setEnabled(c.createFoldersMultipleEnabled);
    checkboxMakeSharedSource->setText(c.titleSharedSource);
    checkboxMakeSharedSource->setEnabled(c.sharedSourceEnabled);
    checkboxMakeSharedDestin->setText(c.titleSharedDestin);
    checkboxMakeSharedDestin->setEnabled(c.sharedDestinEnabled);
    refreshing_ = false;
}

void MigrationWindowController::userTouchedControl(QObject *control)
{
    const auto m = migration();
    if (!m || refreshing_)
        return;
    const auto identifierAt = [&m](QComboBox *menu) {
        // An empty popup has invalid data, which toInt() reads as 0. Without collections the test
        // 0 < 0 fails and the identifier is empty. With three collections, tag 2 gives the third,
        // while a tag of 3 would be out of range and also give an empty identifier.
        const int tag = menu->currentData().toInt();
        return tag >= 0 && size_t(tag) < m->browfiles().size() ? m->browfiles()[size_t(tag)]->identifier() : QString();
    };
    const auto setFlag = [&m](const char *key, bool value) { m->setBoolValue(L(key), value, L(key)); };
    // The sender is recognised by its address, and a radio group passes itself instead of the
    // clicked button. checkedId() > 0 is true for id 1 and false for id 0 or for -1, when nothing
    // is checked. The merge group goes by row, which equals the id there because its buttons are
    // listed in the order 0, 1. A new control needs a branch here as well as its connection in
    // awakeFromNib().
    if (control == popUpSource)
        m->setIdentifierSource(identifierAt(popUpSource), L(Migration::kSource));
    else if (control == popUpDestination)
        m->setIdentifierDestination(identifierAt(popUpDestination), L(Migration::kDestination));
    else if (control == matrixBilateral)
        setFlag(Migration::kBilateral, matrixBilateral->checkedId() > 0);
    else if (control == matrixMerge)
        setFlag(Migration::kMerge, matrixMerge->checkedButton()->property("row").toInt() > 0);
    else if (control == checkboxAvoidDupes)
        setFlag(Migration::kAvoidDupes, checkboxAvoidDupes->isChecked());
    else if (control == matrixFavorDestination)
        setFlag(Migration::kFavorDestination, matrixFavorDestination->checkedId() > 0);
    else if (control == checkboxAddParentNamesAsTags)
        setFlag(Migration::kAddParentNamesAsTags, checkboxAddParentNamesAsTags->isChecked());
    else if (control == checkboxCreateFoldersFromTags)
        setFlag(Migration::kCreateFoldersFromTags, checkboxCreateFoldersFromTags->isChecked());
    else if (control == matrixCreateFoldersMultiple)
        setFlag(Migration::kCreateFoldersMultiple, matrixCreateFoldersMultiple->checkedId() > 0);
    else if (control == checkboxMakeSharedSource)
        setFlag(Migration::kMakeSharedSource, checkboxMakeSharedSource->isChecked());
    else if (control == checkboxMakeSharedDestin)
        setFlag(Migration::kMakeSharedDestin, checkboxMakeSharedDestin->isChecked());
}

void MigrationWindowController::setMigrating(bool spinning, bool secondDirection)
{
    if (!isWindowLoaded())
        return;
    // A busy bar (no range) moves by itself while the event loop runs; the way back shows
    // on the source's side.
    progressCircular->setRange(0, spinning ? 0 : 1);
    progressCircular->setVisible(spinning);
    progressCircular->setLayoutDirection(secondDirection ? Qt::RightToLeft : Qt::LeftToRight);
    // Clicks can still be handled while the event loop runs, so the button is disabled to keep a
    // second doMigrate() from starting during the first.
    buttonOK->setEnabled(!spinning);
}

void MigrationWindowController::closeWithoutAsking()
{
    // Must be set before close(), because windowShouldClose() and windowWillClose() read it. If
    // the window is not loaded, only the flag is set.
    closingWithoutAsking_ = true;
    if (isWindowLoaded())
        window()->close();
}

bool MigrationWindowController::windowShouldClose()
{
    KxDocChildWindowController::windowShouldClose();
    // The document itself has decided to close, so the user is not asked about saving.
    if (closingWithoutAsking_)
        return true;
    const auto m = migration();
    // Without a migration there is nothing to save and the window may close. Otherwise the
    // document's answer decides, and false keeps the window open.
    return !m || m->askToSaveBeforeClosing();
}

void MigrationWindowController::windowWillClose()
{
    KxDocChildWindowController::windowWillClose();
    // Here the close came from the document, or this method has run before; calling close() on the
    // document again would go round in a circle.
    if (closingWithoutAsking_)
        return;
    // Raised before m->close(). If that call comes back through closeWithoutAsking(), no question
    // is asked and the return above stops a second round.
    closingWithoutAsking_ = true;
    if (const auto m = migration())
        m->close();
}
