#include "framework/widgets/KxPrefsWindowController.h"

#include "framework/KxLocalizedString.h"
#include "platform/UserDefaults.h"

#include <QAction>
#include <QActionGroup>
#include <QEvent>
#include <QMainWindow>
#include <QStackedWidget>
#include <QToolBar>

namespace {
const QString kFrameKey = QStringLiteral("NSWindow Frame PrefsWindow");
}

KxPrefsWindowController::KxPrefsWindowController() = default;

KxPrefsWindowController::~KxPrefsWindowController()
{
    delete window_.data();
}

QMainWindow *KxPrefsWindowController::window()
{
    if (!window_) {
        auto *w = new QMainWindow();
        w->setObjectName(QStringLiteral("PrefsWindow"));
        tabView_ = new QStackedWidget(w);
        w->setCentralWidget(tabView_);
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
    w->raise();
    w->activateWindow();
}

QString KxPrefsWindowController::toolTipForIdentifier(const QString &identifier) const
{
    (void)identifier;
    return QString();
}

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
    if (!w->windowTitle().isEmpty())
        baseWindowName_ = w->windowTitle() + QStringLiteral(" : ");
    const platform::Value frame = platform::UserDefaults::standard().objectForKey(kFrameKey);
    if (frame.isString())
        w->restoreGeometry(QByteArray::fromBase64(frame.toString().toLatin1()));
    w->installEventFilter(this);
    const int64_t recent = platform::UserDefaults::standard().integerForKey(recentPageKey());
    if (recent >= 0 && recent < tabView_->count())
        tabView_->setCurrentIndex(int(recent));
    mapTabsToToolbar();
}

void KxPrefsWindowController::mapTabsToToolbar()
{
    QMainWindow *w = window_;
    if (!toolbar_) {
        toolbar_ = new QToolBar(w);
        toolbar_->setObjectName(autosaveName_ + QStringLiteral(".prefspanel.toolbar"));
        toolbar_->setMovable(false);
        toolbar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        w->addToolBar(Qt::TopToolBarArea, toolbar_);
        paneButtons_ = new QActionGroup(toolbar_);
        paneButtons_->setExclusive(true);
    }
    toolbar_->clear();
    for (int i = 0; i < identifiers_.size(); ++i) {
        QAction *item = toolbar_->addAction(KxLocalizedString(labels_.at(i)));
        item->setObjectName(identifiers_.at(i));
        item->setCheckable(true);
        item->setToolTip(toolTipForIdentifier(identifiers_.at(i)));
        item->setData(i);
        paneButtons_->addAction(item);
        connect(item, &QAction::triggered, this, [this, i] { changePanes(i); });
    }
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
    if (QAction *item = toolbarItem(identifiers_.at(index)); item && !item->isChecked())
        item->setChecked(true);
    platform::UserDefaults::standard().setInteger(index, recentPageKey());
}

int KxPrefsWindowController::currentPane() const
{
    return tabView_ ? tabView_->currentIndex() : -1;
}

QString KxPrefsWindowController::identifierOfPane(int index) const
{
    return identifiers_.value(index);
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

void KxPrefsWindowController::saveFrame()
{
    if (window_)
        platform::UserDefaults::standard().setObject(
            platform::Value(QString::fromLatin1(window_->saveGeometry().toBase64())), kFrameKey);
}

bool KxPrefsWindowController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == window_ && (event->type() == QEvent::Hide || event->type() == QEvent::Close))
        saveFrame();
    return QObject::eventFilter(watched, event);
}
