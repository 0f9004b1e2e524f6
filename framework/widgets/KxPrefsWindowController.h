#pragma once

// KxPrefsWindowController: the base of the application's Preferences window. The window holds
// a stack of panes and a toolbar with one exclusive button per pane; choosing a button shows
// its pane and titles the window "<Preferences> : <pane>". The last pane shown is remembered
// in the user defaults under "<autosaveName>.prefspanel.recentpage" (an integer, the pane's
// index) and shown again when the window is next made; the window's frame is remembered under
// "PrefsWindow".
//
// Each pane button shows the application image named like the pane's identifier, with the
// pane's label under it. The user customises the toolbar from its context menu: which pane
// buttons it shows and whether it shows icons, labels or both; that configuration is kept
// under "<autosaveName>.prefspanel.toolbar" (a dictionary: "TB Item Identifiers", the shown
// panes' identifiers in pane order, and "TB Display Mode", 1 icon and label, 2 icon only,
// 3 label only).
//
// A subclass adds its panes in buildPanes() and may give each pane button a tool tip
// (toolTipForIdentifier). Main thread only.

#include <Qt>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QAction;
class QActionGroup;
class QMainWindow;
class QMenu;
class QStackedWidget;
class QToolBar;
class QWidget;

class KxPrefsWindowController : public QObject {
    Q_OBJECT

public:
    KxPrefsWindowController();
    ~KxPrefsWindowController() override;

    // The window, made on first use.
    QMainWindow *window();
    bool isWindowLoaded() const { return !window_.isNull(); }
    // Brings the window to the front as the key window.
    void orderFrontPrefsPanel();

    QStackedWidget *tabView() const { return tabView_; }
    QToolBar *toolbar() const { return toolbar_; }
    QString autosaveName() const { return autosaveName_; }
    void setAutosaveName(const QString &name) { autosaveName_ = name; }
    QString baseWindowName() const { return baseWindowName_; }

    // A tip per pane; none here.
    virtual QString toolTipForIdentifier(const QString &identifier) const;

    // Shows the pane at the index, titles the window and remembers the pane.
    void changePanes(int index);
    int currentPane() const;
    // The panes' identifiers in order.
    QStringList toolbarDefaultItemIdentifiers() const { return identifiers_; }
    // The pane button of an identifier; null for none.
    QAction *toolbarItem(const QString &identifier) const;

    // Toolbar customisation: the identifiers of the pane buttons shown, in pane order; showing
    // or hiding one button (the last one shown stays); the display mode (Qt's tool button
    // style). Each change is kept in the user defaults at once.
    QStringList toolbarShownItemIdentifiers() const;
    void setToolbarItemShown(const QString &identifier, bool shown);
    Qt::ToolButtonStyle toolbarDisplayMode() const;
    void setToolbarDisplayMode(Qt::ToolButtonStyle style);
    // The toolbar's context menu (the caller owns it).
    QMenu *toolbarCustomizationMenu();

protected:
    // Adds the panes (addPane) to the new window.
    virtual void buildPanes() = 0;
    // After the panes: the subclass's own completion. An override calls the base.
    virtual void awakeFromNib();
    // A pane: its identifier and the localisation key of its label.
    void addPane(const QString &identifier, const QString &labelKey, QWidget *page);

private:
    void mapTabsToToolbar();
    QString recentPageKey() const { return autosaveName_ + QStringLiteral(".prefspanel.recentpage"); }
    QString toolbarConfigurationKey() const { return autosaveName_ + QStringLiteral(".prefspanel.toolbar"); }
    void restoreToolbarConfiguration();
    void saveToolbarConfiguration() const;
    void saveFrame();
    bool eventFilter(QObject *watched, QEvent *event) override;

    QPointer<QMainWindow> window_;
    QStackedWidget *tabView_ = nullptr;
    QToolBar *toolbar_ = nullptr;
    QActionGroup *paneButtons_ = nullptr;
    QStringList identifiers_;
    QStringList labels_;
    QString baseWindowName_;
    QString autosaveName_ = QStringLiteral("PrefsWindow");
};
