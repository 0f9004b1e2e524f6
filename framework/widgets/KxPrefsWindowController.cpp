/*
 * The window is built on first use: the subclass adds its panes, then awakeFromNib restores the
 * frame and the last pane and builds the toolbar from the pane lists. Button clicks go through
 * changePanes, which keeps the stack, title, checked button and stored index in step. The context
 * menu changes the toolbar through two setters that save at once. The storage keys for the page
 * and the toolbar derive from autosaveName_, so a subclass sets its name before window() is first
 * called.
 */
#include "framework/widgets/KxPrefsWindowController.h"

#include "framework/KxLocalizedString.h"
#include "framework/widgets/KxAppImages.h"
#include "platform/UserDefaults.h"

#include <QAction>
#include <QActionGroup>
#include <QEvent>
#include <QMainWindow>
#include <QMenu>
#include <QStackedWidget>
#include <QToolBar>

namespace {
// These strings are the stored format; changing one leaves the settings kept under it unread.
const QString kFrameKey = QStringLiteral("NSWindow Frame PrefsWindow");
const QString kItemIdentifiersKey = QStringLiteral("TB Item Identifiers");
const QString kDisplayModeKey = QStringLiteral("TB Display Mode");

// The display modes as kept in the configuration, and as the tool buttons show them.
struct DisplayMode {
    int stored;
    Qt::ToolButtonStyle style;
    const char *labelKey;
};
// The first entry is also what saveToolbarConfiguration falls back to.
constexpr DisplayMode kDisplayModes[] = {{1, Qt::ToolButtonTextUnderIcon, "toolbarIconAndText"},
                                         {2, Qt::ToolButtonIconOnly, "toolbarIconOnly"},
                                         {3, Qt::ToolButtonTextOnly, "toolbarTextOnly"}};
}  // namespace

KxPrefsWindowController::KxPrefsWindowController() = default;

KxPrefsWindowController::~KxPrefsWindowController()
{
    // The window has no parent, so it is deleted here; the weak pointer is null if it is already
    // gone.
    delete window_.data();
}

QMainWindow *KxPrefsWindowController::window()
{
    if (!window_) {
        auto *w = new QMainWindow();
        w->setObjectName(QStringLiteral("PrefsWindow"));
        tabView_ = new QStackedWidget(w);
        w->setCentralWidget(tabView_);
        // Set before the two hooks run, because awakeFromNib reads window_ and a call to window()
        // from buildPanes must return this window instead of making another.
        window_ = w;
        buildPanes();
        awakeFromNib();
    }
    return window_;
}

void KxPrefsWindowController::orderFrontPrefsPanel()
{
    QMainWindow *w = window();
    w->show();
    // show() alone does not bring forward a window that is already visible behind others.
    w->raise();
    w->activateWindow();
}

QString KxPrefsWindowController::toolTipForIdentifier(const QString &identifier) const
{
    (void)identifier;
    return QString();
}

// One index serves identifiers_, labels_ and the stack, so all three are appended together. The
// stack must exist, which holds from buildPanes onwards, and it takes ownership of the page.
void KxPrefsWindowController::addPane(const QString &identifier, const QString &labelKey, QWidget *page)
{
    identifiers_.append(identifier);
    labels_.append(labelKey);
    page->setObjectName(identifier);
    tabView_->addWidget(page);
}

void KxPrefsWindowController::awakeFromNib()
{
    QMainWindow *w = window_;
    w->setWindowTitle(KxLocalized("windowTitlePrefs"));
    // The prefix for later titles: "Preferences" gives "Preferences : ", then "Preferences :
    // General". With an empty title the pane's label stands alone.
    if (!w->windowTitle().isEmpty())
        baseWindowName_ = w->windowTitle() + QStringLiteral(" : ");
    const platform::Value frame = platform::UserDefaults::standard().objectForKey(kFrameKey);
    // The geometry is kept as base64 text; a value of another type leaves the window as Qt places
    // it.
    if (frame.isString())
        w->restoreGeometry(QByteArray::fromBase64(frame.toString().toLatin1()));
    w->installEventFilter(this);
    const int64_t recent = platform::UserDefaults::standard().integerForKey(recentPageKey());
    // An index from a time with more panes is ignored: with 4 panes, a stored 4 changes nothing.
    // The stack is set directly since there are no buttons yet; mapTabsToToolbar then reads the
    // current index for the title and the checked button.
    if (recent >= 0 && recent < tabView_->count())
        tabView_->setCurrentIndex(int(recent));
    mapTabsToToolbar();
}

void KxPrefsWindowController::mapTabsToToolbar()
{
    QMainWindow *w = window_;
    // The toolbar and its group are made once; a further call only refills them.
    if (!toolbar_) {
        toolbar_ = new QToolBar(w);
        toolbar_->setObjectName(autosaveName_ + QStringLiteral(".prefspanel.toolbar"));
        toolbar_->setMovable(false);
        toolbar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        toolbar_->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(toolbar_, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
            QMenu *menu = toolbarCustomizationMenu();
            // The menu is made anew for each request and popup() returns at once, so the menu has
            // to delete itself when it closes.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(toolbar_->mapToGlobal(at));
        });
        w->addToolBar(Qt::TopToolBarArea, toolbar_);
        paneButtons_ = new QActionGroup(toolbar_);
        paneButtons_->setExclusive(true);
    }
    toolbar_->clear();
    for (int i = 0; i < identifiers_.size(); ++i) {
        QAction *item = toolbar_->addAction(KxAppImageNamed(identifiers_.at(i)), KxLocalizedString(labels_.at(i)));
        item->setObjectName(identifiers_.at(i));
        item->setCheckable(true);
        item->setToolTip(toolTipForIdentifier(identifiers_.at(i)));
        item->setData(i);
        paneButtons_->addAction(item);
        // triggered comes from a user's choice and not from setChecked, so changePanes can check
        // the button without being called again.
        connect(item, &QAction::triggered, this, [this, i] { changePanes(i); });
    }
    // Needs the buttons in place, since it sets their visibility.
    restoreToolbarConfiguration();
    // An empty stack reports -1; the index then becomes 0, fails the next test and leaves the
    // title alone.
    const int current = tabView_->currentIndex() < 0 ? 0 : tabView_->currentIndex();
    if (current < identifiers_.size()) {
        w->setWindowTitle(baseWindowName_ + KxLocalizedString(labels_.at(current)));
        if (QAction *item = toolbarItem(identifiers_.at(current)))
            item->setChecked(true);
    }
}

void KxPrefsWindowController::changePanes(int index)
{
    if (!window_ || index < 0 || index >= tabView_->count())
        return;
    tabView_->setCurrentIndex(index);
    window_->setWindowTitle(baseWindowName_ + KxLocalizedString(labels_.at(index)));
    // Needed when the pane is changed from code; after a click the button is already checked.
    if (QAction *item = toolbarItem(identifiers_.at(index)); item && !item->isChecked())
        item->setChecked(true);
    platform::UserDefaults::standard().setInteger(index, recentPageKey());
}

int KxPrefsWindowController::currentPane() const
{
    return tabView_ ? tabView_->currentIndex() : -1;
}

QAction *KxPrefsWindowController::toolbarItem(const QString &identifier) const
{
    if (!toolbar_)
        return nullptr;
    for (QAction *item : toolbar_->actions())
        if (item->objectName() == identifier)
            return item;
    return nullptr;
}

QStringList KxPrefsWindowController::toolbarShownItemIdentifiers() const
{
    QStringList shown;
    // Walking identifiers_ gives pane order. isVisible is the action's own flag, so the result is
    // right even while the window is hidden.
    for (const QString &identifier : identifiers_)
        if (const QAction *item = toolbarItem(identifier); item && item->isVisible())
            shown.append(identifier);
    return shown;
}

void KxPrefsWindowController::setToolbarItemShown(const QString &identifier, bool shown)
{
    QAction *item = toolbarItem(identifier);
    // An unchanged state returns early and saves nothing.
    if (!item || item->isVisible() == shown)
        return;
    if (!shown && toolbarShownItemIdentifiers().size() <= 1)
        return;  // a toolbar without buttons would leave the panes out of reach
    item->setVisible(shown);
    saveToolbarConfiguration();
}

Qt::ToolButtonStyle KxPrefsWindowController::toolbarDisplayMode() const
{
    return toolbar_ ? toolbar_->toolButtonStyle() : Qt::ToolButtonTextUnderIcon;
}

void KxPrefsWindowController::setToolbarDisplayMode(Qt::ToolButtonStyle style)
{
    if (!toolbar_)
        return;
    toolbar_->setToolButtonStyle(style);
    saveToolbarConfiguration();
}

QMenu *KxPrefsWindowController::toolbarCustomizationMenu()
{
    auto *menu = new QMenu(window_);
    const QStringList shown = toolbarShownItemIdentifiers();
    for (int i = 0; i < identifiers_.size(); ++i) {
        const QString identifier = identifiers_.at(i);
        QAction *entry = menu->addAction(KxLocalizedString(labels_.at(i)));
        entry->setObjectName(identifier);
        entry->setCheckable(true);
        entry->setChecked(shown.contains(identifier));
        // The only button still shown cannot be unticked, in line with the refusal in
        // setToolbarItemShown.
        entry->setEnabled(!(shown.size() == 1 && shown.contains(identifier)));
        // Connected after setChecked, so that filling the menu does not count as a change and
        // write to the defaults.
        connect(entry, &QAction::toggled, this, [this, identifier](bool on) { setToolbarItemShown(identifier, on); });
    }
    menu->addSeparator();
    auto *modes = new QActionGroup(menu);
    for (const DisplayMode &mode : kDisplayModes) {
        QAction *entry = menu->addAction(KxLocalized(mode.labelKey));
        entry->setObjectName(QString::fromLatin1(mode.labelKey));
        entry->setCheckable(true);
        entry->setChecked(toolbarDisplayMode() == mode.style);
        modes->addAction(entry);
        const Qt::ToolButtonStyle style = mode.style;
        connect(entry, &QAction::triggered, this, [this, style] { setToolbarDisplayMode(style); });
    }
    return menu;
}

void KxPrefsWindowController::restoreToolbarConfiguration()
{
    const platform::Dict saved = platform::UserDefaults::standard().dictionaryForKey(toolbarConfigurationKey());
    const platform::Value items = saved[kItemIdentifiersKey];
    // Without a stored list the buttons stay as they were made, all visible.
    if (items.isArray()) {
        QStringList listed;
        for (const platform::Value &v : items.array())
            if (v.isString() && identifiers_.contains(v.toString()))
                listed.append(v.toString());
        // A configuration that names none of the panes (they were all renamed) shows them all.
        if (!listed.isEmpty())
            for (const QString &identifier : identifiers_)
                if (QAction *item = toolbarItem(identifier))
                    item->setVisible(listed.contains(identifier));
    }
    const platform::Value mode = saved[kDisplayModeKey];
    // An unknown number matches no entry and leaves the style that is already set.
    for (const DisplayMode &m : kDisplayModes)
        if (mode.isNumber() && mode.toInt() == m.stored)
            toolbar_->setToolButtonStyle(m.style);
}

void KxPrefsWindowController::saveToolbarConfiguration() const
{
    platform::Array items;
    for (const QString &identifier : toolbarShownItemIdentifiers())
        items.push_back(platform::Value(identifier));
    // A style outside the table, such as text beside the icon, is stored as 1.
    int stored = kDisplayModes[0].stored;
    for (const DisplayMode &m : kDisplayModes)
        if (toolbarDisplayMode() == m.style)
            stored = m.stored;
    platform::Dict configuration;
    configuration.insert(kItemIdentifiersKey, platform::Value(items));
    configuration.insert(kDisplayModeKey, platform::Value(stored));
    platform::UserDefaults::standard().setObject(platform::Value(configuration), toolbarConfigurationKey());
}

void KxPrefsWindowController::saveFrame()
{
    if (window_)
        platform::UserDefaults::standard().setObject(
            platform::Value(QString::fromLatin1(window_->saveGeometry().toBase64())), kFrameKey);
}

bool KxPrefsWindowController::eventFilter(QObject *watched, QEvent *event)
{
    // Hide is watched as well as Close, because a window can be hidden without being closed. The
    // event is only observed and still reaches the window.
    if (watched == window_ && (event->type() == QEvent::Hide || event->type() == QEvent::Close))
        saveFrame();
    return QObject::eventFilter(watched, event);
}
