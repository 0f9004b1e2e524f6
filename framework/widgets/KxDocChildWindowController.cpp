/*
 * Ties a window, made on demand, to a weakly held document whose type is erased. Questions to the
 * document go through the DocAccess function pointers, and only after the document was locked and
 * the pointer found set; a closed document or an unanswered question thus gives a null result or
 * no action. The window reports back through the windowDid and windowWill methods, which store its
 * frame and enqueue the rearrangement notification. Call window() only after construction, because
 * the steps that make the window are virtual.
 */
#include "framework/widgets/KxDocChildWindowController.h"

#include "framework/KxAppGlobals.h"
#include "framework/KxLocalizedString.h"
#include "framework/widgets/KxDocChildWindow.h"
#include "framework/widgets/KxFlippedGeometry.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationQueue.h"

#include <QApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QScreen>
#include <QTimer>

#include <cxxabi.h>

#include <cstdlib>

namespace {

// The diamond between the parts of a window title, with two spaces on each side.
const QString &titleSeparator()
{
    // windowTitleForDocumentDisplayName() joins with this string and
    // titleWithEditedMarkPlaceholder() searches for it, so both must keep using the same one.
    static const QString separator = QStringLiteral("  ") + QChar(0x25C7) + QStringLiteral("  ");
    return separator;
}

// The class name of an object as written in the source, without its namespaces.
QString plainClassName(const std::type_info &type)
{
    int status = 0;
    // The demangler allocates its result with malloc, hence std::free(), which also accepts the
    // null of a failure; the mangled name is used then. For "ns::Report" the last "::" is at 2, so
    // mid(4) gives "Report".
    char *demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    QString name = QString::fromLatin1(status == 0 && demangled ? demangled : type.name());
    std::free(demangled);
    const qsizetype cut = name.lastIndexOf(QLatin1String("::"));
    return cut >= 0 ? name.mid(cut + 2) : name;
}

}  // namespace

// The empty DocAccess and expired document make every document operation do nothing. The null key
// makes the observer hear all documents, which is harmless here because docWillClose() only resets
// a pointer that is already empty.
KxDocChildWindowController::KxDocChildWindowController(const QString &windowLayoutName, std::nullptr_t,
                                                       const QString &autosaveIdentifier, QObject *parent)
    : KxDocChildWindowController(windowLayoutName, std::weak_ptr<void>(), nullptr, DocAccess(), nullptr, parent)
{
    Q_UNUSED(autosaveIdentifier);
}

KxDocChildWindowController::KxDocChildWindowController(const QString &windowLayoutName, std::weak_ptr<void> doc,
                                                       const void *docKey, DocAccess access,
                                                       const std::type_info *docType, QObject *parent)
    : QObject(parent)
    , windowLayoutName_(windowLayoutName)
    , doc_(std::move(doc))
    , access_(access)
    , docType_(docType)
{
    // The document's address serves only to select whose announcement is heard. The callback
    // captures this, so the destructor has to remove the observer.
    platform::NotificationCenter::defaultCenter().addObserver(
        this, [this](const platform::Notification &) { docWillClose(); }, QString::fromLatin1(kDocumentWillClose),
        docKey);
}

KxDocChildWindowController::~KxDocChildWindowController()
{
    platform::NotificationCenter::defaultCenter().removeObserver(static_cast<const void *>(this));
    if (window_) {
        // The window may be in the middle of its own close event (a closing main window lets
        // its document, and so this controller, go): it goes once that event is over.
        window_->setController(nullptr);
        // The controller was detached first, so events caused by hiding or by the later deletion
        // cannot call into an object that is being destroyed.
        window_->hide();
        window_->deleteLater();
    }
}

void KxDocChildWindowController::docWillClose()
{
    // Others may still hold the document while it closes, so waiting for the weak pointer to
    // expire would leave it reachable. After the reset, doc() and docAs() give null although
    // access_ and docType_ stay set.
    doc_.reset();
}

KxDocChildWindow *KxDocChildWindowController::window()
{
    // window_ is set before the hooks run, so awakeFromNib() and windowDidLoad() may call window()
    // and get this same window. makeWindow() must not, as it would recurse. The title comes last
    // and replaces one set by the hooks if the document has a display name.
    if (!window_) {
        window_ = makeWindow();
        if (!window_)
            window_ = new KxDocChildWindow();
        window_->setController(this);
        awakeFromNib();
        windowDidLoad();
        synchronizeWindowTitleWithDocumentName();
    }
    return window_;
}

void KxDocChildWindowController::showWindow()
{
    // This must come before the cascade test: making the window may restore a frame, which clears
    // shouldCascade_.
    KxDocChildWindow *w = window();
    if (!shownOnce_ && shouldCascade_) {
        // Down and to the right of the previous cascaded window, starting over at the top
        // left when the next step would leave the screen.
        static QPoint next;
        const QScreen *screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
        if (screen) {
            const QRect area = screen->availableGeometry();
            // next is shared by all controllers, and null means that none was placed yet. With
            // 800x600 windows on a 1920x1080 screen at the origin and nothing reserved, positions
            // run from (20,20) in steps of 22 to (460,460). At (482,482) the bottom would be 1082,
            // past 1079, so the next window starts again at (20,20).
            if (next.isNull() || next.x() + w->width() > area.right() || next.y() + w->height() > area.bottom())
                next = area.topLeft() + QPoint(20, 20);
            w->move(next);
            next += QPoint(22, 22);
        }
    }
    // Later calls leave the window where the user has put it.
    shownOnce_ = true;
    w->show();
    w->raise();
    w->activateWindow();
}

bool KxDocChildWindowController::close()
{
    // A window that was never made counts as closed and is not made just to close it.
    return window_ ? window_->close() : true;
}

QString KxDocChildWindowController::unlocalizedWindowSubtitle() const
{
    return QStringLiteral("window");
}

QString KxDocChildWindowController::windowTitleForDocumentDisplayName(const QString &displayName) const
{
    QString title = displayName + titleSeparator();
    // Only a null key leaves this part out; an empty one still adds a second separator.
    const QString subtitle = unlocalizedWindowSubtitle();
    if (!subtitle.isNull())
        title += KxLocalizedString(subtitle) + titleSeparator();
    return title + gAppName;
}

void KxDocChildWindowController::synchronizeWindowTitleWithDocumentName()
{
    const std::shared_ptr<void> d = doc();
    if (!d || !access_.displayName || !window_)
        return;
    // A title that holds the edited mark's placeholder keeps it: whether the mark shows is the
    // window's modified state, which a new name does not change.
    const bool marked = window_->windowTitle().contains(QLatin1String("[*]"));
    const QString title = windowTitleForDocumentDisplayName(access_.displayName(d.get()));
    window_->setWindowTitle(marked ? titleWithEditedMarkPlaceholder(title) : title);
}

QString KxDocChildWindowController::titleWithEditedMarkPlaceholder(const QString &title)
{
    if (title.contains(QLatin1String("[*]")))
        return title;
    // The first separator ends the document's name. In "Letter  ◇  window  ◇  App" it is found at
    // 6, giving "Letter[*]  ◇  window  ◇  App"; a title without a separator gets the mark at its
    // end.
    const qsizetype end = title.indexOf(titleSeparator());
    return QString(title).insert(end < 0 ? title.size() : end, QStringLiteral("[*]"));
}

void KxDocChildWindowController::updateDisplayedDocumentProperties()
{
    const std::shared_ptr<void> d = doc();
    if (!d || !window_)
        return;
    if (access_.representedFilename)
        window_->setWindowFilePath(access_.representedFilename(d.get()));
    // The file's icon is used only when the document type has no icon(). If icon() returns a null
    // icon, the window keeps the icon it has.
    QIcon icon;
    if (access_.icon)
        icon = access_.icon(d.get());
    else if (!window_->windowFilePath().isEmpty())
        icon = QFileIconProvider().icon(QFileInfo(window_->windowFilePath()));
    if (!icon.isNull())
        window_->setWindowIcon(QIcon(icon.pixmap(16, 16)));
}

QString KxDocChildWindowController::windowFrameAutosaveKey() const
{
    // typeid gives the concrete class once construction is over; for this class itself the key is
    // "WinFrameKxDo". Changing the first four letters of a class name changes the key, and frames
    // stored under the old one are no longer found.
    return QStringLiteral("WinFrame") + plainClassName(typeid(*this)).left(4);
}

void KxDocChildWindowController::rememberWindowFrame()
{
    const std::shared_ptr<void> d = doc();
    if (!d || !window_ || !access_.rememberFrameString)
        return;
    access_.rememberFrameString(d.get(), kxgeometry::savedFrameString(window_), windowFrameAutosaveKey());
}

void KxDocChildWindowController::awakeFromNib()
{
    // Using this as the timer's context cancels the call if the controller is destroyed first. A
    // document closed in the meantime is caught by updateDisplayedDocumentProperties().
    QTimer::singleShot(1, this, [this] { updateDisplayedDocumentProperties(); });
}

void KxDocChildWindowController::windowDidLoad()
{
    const std::shared_ptr<void> d = doc();
    if (!d || !access_.frameAutosaveStringForWindowKey)
        return;
    bool restored = false;
    if (const std::optional<QString> frame = access_.frameAutosaveStringForWindowKey(d.get(), windowFrameAutosaveKey())) {
        kxgeometry::setFrameFromSavedFrameString(window_, *frame);
        restored = true;
    }
    // Set only after the restore, so that applying the stored frame does not write it straight
    // back. If there was no stored frame, cascading stays on and the position it gives can be
    // stored like any other move.
    remembersFrame_ = true;
    if (restored)
        shouldCascade_ = false;
}

void KxDocChildWindowController::endEditing()
{
    if (!window_)
        return;
    // Moving the focus to the window itself ends the edit of the widget that had it (item
    // views commit their editors when these lose the focus).
    if (QWidget *focus = window_->focusWidget(); focus && focus != window_.data())
        focus->clearFocus();
    window_->setFocus(Qt::OtherFocusReason);
}

KxUndoManager *KxDocChildWindowController::windowWillReturnUndoManager() const
{
    const std::shared_ptr<void> d = doc();
    return d && access_.undoManager ? access_.undoManager(d.get()) : nullptr;
}

void KxDocChildWindowController::windowDidBecomeKey()
{
    notify_KxAppWindowsDidRearrange_delayed();
}

bool KxDocChildWindowController::windowShouldClose()
{
    // Ending the edit before the answer lets its value be committed while the window and its
    // controller are still in place.
    endEditing();
    return true;
}

void KxDocChildWindowController::windowWillClose()
{
    notify_KxAppWindowsDidRearrange_delayed();
}

void KxDocChildWindowController::windowDidMoveOrResize()
{
    if (remembersFrame_)
        rememberWindowFrame();
}

void KxDocChildWindowController::notify_KxAppWindowsDidRearrange_delayed()
{
    platform::Notification n;
    n.name = QString::fromLatin1(kAppWindowsDidRearrange);
    platform::NotificationQueue::defaultQueue().enqueueNotification(n);
}

KxDocChildWindowController *KxDocChildWindowController::controllerOfWidget(const QWidget *widget)
{
    const auto *w = widget ? qobject_cast<const KxDocChildWindow *>(widget->window()) : nullptr;
    return w ? w->controller() : nullptr;
}

QString KxDocChildWindowController::description() const
{
    // Reads window_ directly, since window() would make the window merely to describe it.
    const QString title = window_ ? window_->windowTitle() : QString();
    return QStringLiteral("KxDocChildWindowController of \"%1\"").arg(title);
}

KxDocChildWindow *KxDocChildWindowController::makeWindow()
{
    // Made without a parent, because the controller's destructor disposes of the window.
    return new KxDocChildWindow();
}
