#pragma once

// KxDocChildWindowController: the base of a document's windows (main window, duplicates,
// fix-by-hand, verification report) and of the Find window, which belongs to no document.
//
// The controller holds its document weakly and forgets it as soon as "KxDocumentWillClose"
// is posted for it; from then on every operation that would reach the document does
// nothing. It gives each window the common title "name  ◇  subtitle  ◇  application", the
// document's represented file and icon, the document's undo manager, a frame remembered
// per document and window kind (through the document's frameAutosaveStringForWindowKey /
// rememberFrameString, under "WinFrame" plus the first four letters of the controller's
// class name), and posts "KxAppWindowsDidRearrange" once the event loop is idle after a
// window became key or closed.
//
// What the controller asks of its document is found when it is made: a document type
// that has displayName(), representedFilename(), icon(), frameAutosaveStringForWindowKey(key)
// (a QString, a std::optional<QString> or a platform::Value holding a string),
// rememberFrameString(frame, key) or undoManager() is asked; one that lacks a question is
// treated as not answering it.
//
// The window is made on first use (window()): makeWindow() builds it, then awakeFromNib()
// and windowDidLoad() run. The controller owns its window. Main thread only.

#include "framework/KxDocChildObject.h"

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>

#include <concepts>
#include <memory>
#include <optional>
#include <type_traits>
#include <typeinfo>

#include "platform/Value.h"

class KxDocChildWindow;
class KxUndoManager;
class QWidget;

class KxDocChildWindowController : public QObject {
    Q_OBJECT

public:
    static constexpr const char *kDocumentWillClose = KxDocChildObject::kDocumentWillClose;
    static constexpr const char *kAppWindowsDidRearrange = "KxAppWindowsDidRearrange";

    // A window of doc made from the window layout of that name (kept for subclasses and
    // diagnostics). The autosave identifier is accepted and not used: frame keys come from
    // windowFrameAutosaveKey().
    template <class Doc>
    KxDocChildWindowController(const QString &windowLayoutName, const std::shared_ptr<Doc> &doc,
                               const QString &autosaveIdentifier = {}, QObject *parent = nullptr)
        : KxDocChildWindowController(windowLayoutName, std::weak_ptr<void>(doc), doc.get(), accessFor<Doc>(),
                                     doc ? &typeid(Doc) : nullptr, parent)
    {
        static_assert(!std::is_void_v<Doc>, "the document's type tells what it answers");
        Q_UNUSED(autosaveIdentifier);
    }
    // A window of no document (the Find window): it hears "KxDocumentWillClose" of every
    // document.
    KxDocChildWindowController(const QString &windowLayoutName, std::nullptr_t, const QString &autosaveIdentifier = {},
                               QObject *parent = nullptr);
    ~KxDocChildWindowController() override;

    // ---- The document
    // The document, or null once it announced that it closes (or when there never was one).
    std::shared_ptr<void> doc() const { return doc_.lock(); }
    bool hasDoc() const { return !doc_.expired(); }
    // The document as the type it was given as; null when gone or asked as another type.
    template <class Doc>
    std::shared_ptr<Doc> docAs() const
    {
        if (!docType_ || *docType_ != typeid(Doc))
            return {};
        return std::static_pointer_cast<Doc>(doc_.lock());
    }
    // The "KxDocumentWillClose" handler: drops the document. An override must drop it too
    // (or call this).
    virtual void docWillClose();

    // ---- The window
    QString windowLayoutName() const { return windowLayoutName_; }
    // The window, made on first use.
    KxDocChildWindow *window();
    bool isWindowLoaded() const { return !window_.isNull(); }
    // Shows the window and brings it to the front; a window whose frame was not restored
    // is first placed down and to the right of the previous such window.
    void showWindow();
    // Closes the window as the user would (the close can be refused).
    bool close();

    // ---- Title, file and icon
    // A localisation key for the part of the title between the document's name and the
    // application's name; null for none. "window" here.
    virtual QString unlocalizedWindowSubtitle() const;
    // "<name>  ◇  [<subtitle>  ◇  ]<application name>".
    QString windowTitleForDocumentDisplayName(const QString &displayName) const;
    // Sets the window title from the document's display name (nothing without a document
    // that has one).
    void synchronizeWindowTitleWithDocumentName();
    // The title with the edited mark's placeholder ("[*]") right after the document's name,
    // where the mark belongs; a title that holds the placeholder already is returned as it is.
    static QString titleWithEditedMarkPlaceholder(const QString &title);
    // The document's represented file and icon on the window; nothing without a document.
    virtual void updateDisplayedDocumentProperties();

    // ---- Frame
    // "WinFrame" and the first four characters of the concrete class's name.
    QString windowFrameAutosaveKey() const;
    // Stores the window's frame through the document (nothing without a document that keeps
    // frames, or without a window).
    void rememberWindowFrame();
    // Whether showWindow() places the window by cascading (true until a frame was restored).
    bool shouldCascadeWindows() const { return shouldCascade_; }
    // Whether moves and resizes of the window are stored through the document.
    bool remembersWindowFrame() const { return remembersFrame_; }

    // ---- Editing and undo
    // Commits a pending edit in the window: focus leaves the editing widget for the window.
    void endEditing();
    // The document's undo manager; null without a document.
    virtual KxUndoManager *windowWillReturnUndoManager() const;

    // ---- What the window reports (KxDocChildWindow calls these)
    virtual void windowDidBecomeKey();
    // Ends editing and answers true.
    virtual bool windowShouldClose();
    virtual void windowWillClose();
    void windowDidMoveOrResize();

    // Enqueues "KxAppWindowsDidRearrange" (object null) on the default queue: any number of
    // calls while the event loop is busy give one notification once it is idle.
    static void notify_KxAppWindowsDidRearrange_delayed();

    // The controller of a window (the window's own or that of the window a widget is in);
    // null for none.
    static KxDocChildWindowController *controllerOfWidget(const QWidget *widget);

    // "KxDocChildWindowController of \"<window title>\"".
    QString description() const;

protected:
    // What the controller asks of its document, as found for the document's type; a null
    // entry is a question the document does not answer.
    struct DocAccess {
        QString (*displayName)(const void *doc) = nullptr;
        QString (*representedFilename)(const void *doc) = nullptr;
        QIcon (*icon)(const void *doc) = nullptr;
        std::optional<QString> (*frameAutosaveStringForWindowKey)(const void *doc, const QString &key) = nullptr;
        void (*rememberFrameString)(void *doc, const QString &frame, const QString &key) = nullptr;
        KxUndoManager *(*undoManager)(const void *doc) = nullptr;
    };

    KxDocChildWindowController(const QString &windowLayoutName, std::weak_ptr<void> doc, const void *docKey,
                               DocAccess access, const std::type_info *docType, QObject *parent);

    // Builds the window (the layout of windowLayoutName()); the base makes an empty one.
    virtual KxDocChildWindow *makeWindow();
    // Right after makeWindow(): schedules updateDisplayedDocumentProperties() 1 ms later,
    // once the window's making has finished. An override calls the base.
    virtual void awakeFromNib();
    // After awakeFromNib(): restores the frame kept by the document and, when the document
    // keeps frames, stores every later move or resize through it. An override calls the base.
    virtual void windowDidLoad();

    const DocAccess &docAccess() const { return access_; }

private:
    template <class Doc>
    static DocAccess accessFor();
    static std::optional<QString> frameStringOf(const QString &s) { return s.isNull() ? std::nullopt : std::optional(s); }
    static std::optional<QString> frameStringOf(const std::optional<QString> &s) { return s; }
    static std::optional<QString> frameStringOf(const platform::Value &v)
    {
        const QString *s = v.stringIf();
        return s ? std::optional(*s) : std::nullopt;
    }

    QString windowLayoutName_;
    std::weak_ptr<void> doc_;
    DocAccess access_;
    const std::type_info *docType_ = nullptr;
    QPointer<KxDocChildWindow> window_;
    bool shouldCascade_ = true;
    bool remembersFrame_ = false;
    bool shownOnce_ = false;
};

template <class Doc>
KxDocChildWindowController::DocAccess KxDocChildWindowController::accessFor()
{
    DocAccess a;
    if constexpr (requires(const Doc &d) {
                      { d.displayName() } -> std::convertible_to<QString>;
                  })
        a.displayName = [](const void *p) -> QString { return static_cast<const Doc *>(p)->displayName(); };
    if constexpr (requires(const Doc &d) {
                      { d.representedFilename() } -> std::convertible_to<QString>;
                  })
        a.representedFilename = [](const void *p) -> QString {
            return static_cast<const Doc *>(p)->representedFilename();
        };
    if constexpr (requires(const Doc &d) {
                      { d.icon() } -> std::convertible_to<QIcon>;
                  })
        a.icon = [](const void *p) -> QIcon { return static_cast<const Doc *>(p)->icon(); };
    if constexpr (requires(const Doc &d, const QString &key) {
                      frameStringOf(d.frameAutosaveStringForWindowKey(key));
                  })
        a.frameAutosaveStringForWindowKey = [](const void *p, const QString &key) -> std::optional<QString> {
            return frameStringOf(static_cast<const Doc *>(p)->frameAutosaveStringForWindowKey(key));
        };
    if constexpr (requires(Doc &d, const QString &frame, const QString &key) { d.rememberFrameString(frame, key); })
        a.rememberFrameString = [](void *p, const QString &frame, const QString &key) {
            static_cast<Doc *>(p)->rememberFrameString(frame, key);
        };
    if constexpr (requires(const Doc &d) {
                      { d.undoManager() } -> std::convertible_to<KxUndoManager *>;
                  })
        a.undoManager = [](const void *p) -> KxUndoManager * { return static_cast<const Doc *>(p)->undoManager(); };
    return a;
}
