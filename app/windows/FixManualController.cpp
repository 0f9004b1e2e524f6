/*
 * Leads the user through the bookmarks that need a decision by hand, one at a time. updateWindow()
 * picks the next one from the document's tree, keeps it in bookmarkNowPlaying_ and fills the
 * fields from it; the actions then work on that bookmark. Delete, false alarm and copy first show
 * it in the main window and do their work in a second step when a timer fires, while the other
 * actions work at once. Changes go either through the functions of BmTreeEdits or through this
 * window's own setters, which register their inverse for undo. An action's name holds the
 * bookmark's name, so it is built before a refresh can move on to another bookmark.
 */
#include "app/windows/FixManualController.h"

#include "app/document/BmAppControllerServices.h"
#include "app/document/BmDoc.h"
#include "app/document/BmTreeEdits.h"
#include "app/document/Broker.h"
#include "app/document/UIManager.h"
#include "app/windows/CommandKeyTitles.h"
#include "app/windows/QuendleOutlineView.h"
#include "app/windows/WindowParts.h"
#include "framework/KxAlert.h"
#include "framework/KxLocalizedCount.h"
#include "framework/KxLocalizedString.h"
#include "framework/KxLog.h"
#include "framework/KxUndoManager.h"
#include "framework/StringExtras.h"
#include "framework/widgets/KxDocChildWindow.h"
#include "framework/widgets/KxHelpBook.h"
#include "framework/widgets/KxTextField.h"
#include "platform/NotificationCenter.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

using platform::Value;

namespace {

constexpr QChar kEllipsis(0x2026);

// The advice numbers stored with a bookmark index this table directly, so the order of the keys
// must not change. Entry 0 is a null filler that lets number 1 pick the first key and 15 the last;
// adviceText() keeps its range test in step with that.
const char *const kAdviceKeys[] = {nullptr,
                                   "advUntrusted",
                                   "advBadRedirect",
                                   "advFileGone",
                                   "advTryAgain",
                                   "advHostGone",
                                   "advBadURL",
                                   "advPageGone",
                                   "advNewPageSameDomain",
                                   "advTooManyRedirects",
                                   "adv400to403",
                                   "advVacuumCleaner",
                                   "adv302",
                                   "advFalseAlarm",
                                   "advRSS",
                                   "advIfOK"};

// An address without a scheme yields an empty one and is refused, as is any scheme other than
// these two.
bool isWebAddress(const QString &address)
{
    const QString scheme = QUrl(address).scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

}  // namespace

FixManualController::FixManualController(const std::shared_ptr<BmDoc> &doc)
    : BmItemDocChildWindowController(QStringLiteral("FixBrokenManualWindow"), doc, QStringLiteral("FixManual"))
{
}

FixManualController::~FixManualController()
{
    // Only a window that was really made is deleted.
    if (isWindowLoaded())
        delete window();
}

void FixManualController::installAsWindowMaker()
{
    BmWindowServices::fixManualWindowMaker() = [](BmDoc &doc) -> std::shared_ptr<BmDocWindow> {
        // The maker gets a plain reference but the controller wants shared ownership, so the
        // document must already be held by a shared_ptr; otherwise shared_from_this() throws.
        return std::make_shared<FixManualController>(doc.shared_from_this());
    };
}

QString FixManualController::nameNowPlaying() const
{
    return bookmarkNowPlaying_ ? bookmarkNowPlaying_->name() : QString();
}

QString FixManualController::text(const char *outletName) const
{
    // The lookup goes by the object names given in makeWindow(), labels first and then line edits.
    // An unknown name, or a window not loaded yet, gives an empty string.
    if (!isWindowLoaded())
        return {};
    QWidget *w = const_cast<FixManualController *>(this)->window();
    const QString name = QString::fromLatin1(outletName);
    if (const auto *l = w->findChild<QLabel *>(name))
        return l->text();
    if (const auto *e = w->findChild<QLineEdit *>(name))
        return e->text();
    return {};
}

QPushButton *FixManualController::button(const char *outletName) const
{
    return isWindowLoaded()
               ? const_cast<FixManualController *>(this)->window()->findChild<QPushButton *>(QString::fromLatin1(outletName))
               : nullptr;
}

// ---- Texts ------------------------------------------------------------------------------------------

QString FixManualController::adviceText(const Value &advice)
{
    QString text;
    if (!advice.isArray())
        return text;
    for (const Value &n : advice.array()) {
        const int64_t number = n.toInt();
        // Numbers outside the table add no text but still get the blank line below. The list 4, 20
        // gives the advTryAgain text followed by two blank-line separators. The lower bound also
        // keeps the null entry 0 from being read.
        if (number >= 1 && number <= 15)
            text += KxLocalizedString(QString::fromLatin1(kAdviceKeys[number]));
        text += QStringLiteral("\n\n");
    }
    return text;
}

QString FixManualController::problemText(const BmItem &bookmark)
{
    const int64_t code = bookmark.code().toInt();
    // The sign of the code decides who is quoted: 404 gives websiteSays, -5 gives yourMacSays.
    // Zero counts with the website.
    const QString says = KxLocalizedString(code < 0 ? QStringLiteral("yourMacSays") : QStringLiteral("websiteSays"));
    // A reason that is not a string is shown as empty quotes; the code and the advice still
    // follow.
    const Value &reason = bookmark.reason();
    const QString reasonText = reason.isString() ? KxCapitalizedString(reason.toString()) : QString();
    return QStringLiteral("%1:\n\n     \"%2\"  (%3 %4)\n\n%5")
        .arg(says, reasonText, KxLocalizedString(QStringLiteral("code")))
        .arg(code)
        .arg(adviceText(bookmark.advice()));
}

// ---- The window ---------------------------------------------------------------------------------

KxDocChildWindow *FixManualController::makeWindow()
{
    // The widgets are made as children of the content or the window, so deleting the window
    // deletes them too. Their object names are the keys text() and button() search by, so renaming
    // one breaks those lookups.
    auto *window = new KxDocChildWindow;
    window->setObjectName(QStringLiteral("FixBrokenManualWindow"));
    window->resize(620, 600);
    auto *content = new QWidget(window);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(12, 12, 12, 10);
    column->setSpacing(6);

    textName_ = plainLabel(content, "textName");
    textName_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    column->addWidget(scrollViewAround(textName_, content, "scrollName", 80));
    textProblem_ = plainLabel(content, "textProblem", true);
    textProblem_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    textProblem_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The stretch factor gives this text the spare height when the window grows.
    column->addWidget(textProblem_, 1);

    labelOldURL_ = plainLabel(content, "labelOldURL");
    textOldURL_ = new KxTextField(content);
    textOldURL_->setObjectName(QStringLiteral("textOldURL"));
    buttonVisitNowHave_ = plainButton(content, "buttonVisitNowHave");
    auto *oldRow = new QHBoxLayout;
    oldRow->addWidget(textOldURL_, 1);
    oldRow->addWidget(buttonVisitNowHave_);
    column->addWidget(labelOldURL_);
    column->addLayout(oldRow);

    labelNewURL_ = plainLabel(content, "labelNewURL");
    textNewURL_ = new QLineEdit(content);
    textNewURL_->setObjectName(QStringLiteral("textNewURL"));
    buttonVisitProposed_ = plainButton(content, "buttonVisitProposed");
    auto *newRow = new QHBoxLayout;
    newRow->addWidget(textNewURL_, 1);
    newRow->addWidget(buttonVisitProposed_);
    column->addWidget(labelNewURL_);
    column->addLayout(newRow);

    auto *actions = new QGridLayout;
    actions->setHorizontalSpacing(10);
    buttonUpdateFromProposed_ = plainButton(content, "buttonUpdateFromProposed");
    buttonDelete_ = plainButton(content, "buttonDelete");
    buttonEdit_ = plainButton(content, "buttonEdit");
    buttonFalseAlarm_ = plainButton(content, "buttonFalseAlarm");
    buttonNext_ = plainButton(content, "buttonNext");
    labelDelete_ = plainLabel(content, "labelDelete", true);
    labelEdit_ = plainLabel(content, "labelEdit", true);
    labelFalseAlarm_ = plainLabel(content, "labelFalseAlarm", true);
    labelNext_ = plainLabel(content, "labelNext", true);
    actions->addWidget(buttonUpdateFromProposed_, 0, 0);
    actions->addWidget(buttonDelete_, 1, 0);
    actions->addWidget(labelDelete_, 1, 1);
    actions->addWidget(buttonEdit_, 2, 0);
    actions->addWidget(labelEdit_, 2, 1);
    actions->addWidget(buttonFalseAlarm_, 3, 0);
    actions->addWidget(labelFalseAlarm_, 3, 1);
    actions->addWidget(buttonNext_, 4, 0);
    actions->addWidget(labelNext_, 4, 1);
    actions->setColumnStretch(1, 1);
    column->addLayout(actions);

    auto *bottom = new QHBoxLayout;
    buttonHelp_ = plainButton(content, "buttonHelp");
    buttonHelp_->setText(QStringLiteral("?"));
    textCountdown_ = plainLabel(content, "textCountdown");
    bottom->addWidget(buttonHelp_);
    bottom->addWidget(textCountdown_, 1);
    column->addLayout(bottom);
    window->setCentralWidget(content);

    connect(buttonDelete_, &QPushButton::clicked, this, [this] { deleteAction(); });
    connect(buttonEdit_, &QPushButton::clicked, this, [this] { editBookmark(); });
    connect(buttonNext_, &QPushButton::clicked, this, [this] { next(); });
    connect(buttonFalseAlarm_, &QPushButton::clicked, this, [this] { falseAlarm(); });
    connect(buttonUpdateFromProposed_, &QPushButton::clicked, this, [this] { updateFromProposed(); });
    connect(buttonVisitNowHave_, &QPushButton::clicked, this, [this] { visitNowHave(); });
    connect(buttonVisitProposed_, &QPushButton::clicked, this, [this] { visitProposed(); });
    connect(buttonHelp_, &QPushButton::clicked, this, [this] { help(); });
    // The two fields have different classes, so the first is cast to the common base to let the
    // loop take both.
    for (QLineEdit *field : {static_cast<QLineEdit *>(textOldURL_.data()), textNewURL_.data()}) {
        // textEdited comes only from the user's typing, not from setText(). With textChanged,
        // filling the fields in updateWindow() would count as typing and turn them purple.
        connect(field, &QLineEdit::textEdited, this, [this, field] { controlTextDidChange(field); });
        // editingFinished comes with Return and when the field loses the focus, even if nothing
        // was typed; the handler therefore compares the text before it changes anything.
        connect(field, &QLineEdit::editingFinished, this, [this, field] { controlTextDidEndEditing(field); });
    }

    // The titles and their keys: Ctrl for the command key; the visit buttons answer with or
    // without Alt.
    keyTitles_ = new CommandKeyTitles(window);
    const QString test = KxLocalizedString(QStringLiteral("test")) + kEllipsis;
    keyTitles_->addButton(buttonEdit_, KxLocalizedString(QStringLiteral("modify")), QKeySequence(Qt::CTRL | Qt::Key_Y));
    keyTitles_->addButton(buttonDelete_, KxLocalizedString(QStringLiteral("delete")),
                          QKeySequence(Qt::CTRL | Qt::Key_Backspace));
    keyTitles_->addButton(buttonNext_, KxLocalizedString(QStringLiteral("next")), QKeySequence(Qt::CTRL | Qt::Key_Down));
    keyTitles_->addButton(buttonFalseAlarm_, KxLocalizedString(QStringLiteral("080_falseAlarm")),
                          QKeySequence(Qt::CTRL | Qt::Key_L));
    keyTitles_->addButton(buttonUpdateFromProposed_, KxLocalizedString(QStringLiteral("copy")),
                          QKeySequence(Qt::CTRL | Qt::Key_Up));
    // The empty key sequence leaves this button without a shortcut; the other visit button has the
    // same title and takes Ctrl+Slash.
    keyTitles_->addButton(buttonVisitNowHave_, test, QKeySequence());
    keyTitles_->addButton(buttonVisitProposed_, test, QKeySequence(Qt::CTRL | Qt::Key_Slash), true);
    return window;
}

void FixManualController::awakeFromNib()
{
    BmItemDocChildWindowController::awakeFromNib();
    // An address dropped on the field is applied to the bookmark at once, without passing through
    // the typing handlers.
    textOldURL_->setMyDropAction([this](const QString &url) { changeURLOfBookmarkNowPlayingTo(url); });
    const QFont font = helvetica12Font();
    for (QWidget *w : std::initializer_list<QWidget *>{textOldURL_, textNewURL_, labelNewURL_, labelOldURL_, textName_,
                                                       textCountdown_, textProblem_})
        w->setFont(font);
    buttonVisitNowHave_->setToolTip(KxLocalizedString(QStringLiteral("tipVisit")));
    buttonVisitProposed_->setToolTip(KxLocalizedString(QStringLiteral("tipVisit")));
    keyTitles_->showPlainTitles();
    labelDelete_->setText(KxLocalizedString(QStringLiteral("labelDelete")));
    labelEdit_->setText(KxLocalizedString(QStringLiteral("labelEdit")));
    labelNewURL_->setText(KxLocalizedString(QStringLiteral("labelNewURL")));
    labelOldURL_->setText(KxLocalizedString(QStringLiteral("labelOldURL")));
    labelFalseAlarm_->setText(KxLocalizedString(QStringLiteral("labelFalseAlarm")));
    labelNext_->setText(KxLocalizedString(QStringLiteral("labelNext")));
    // There is no current bookmark until updateWindow() picks one, and the actions return early
    // while it is null.
    bookmarkNowPlaying_.reset();
}

// ---- Display ----------------------------------------------------------------------------------------

bool FixManualController::isVisible() const
{
    return isWindowLoaded() && const_cast<FixManualController *>(this)->window()->isVisible();
}

void FixManualController::showWindow()
{
    window();
    KxDocChildWindowController::showWindow();
    // This has to follow the base call: updateWindow() does nothing while the window is hidden.
    updateWindow();
}

void FixManualController::setFieldsColor(const QColor &color)
{
    // Line edits draw with the Text colour and labels with WindowText. Setting both lets one loop
    // serve the two kinds of widget.
    for (QWidget *w : std::initializer_list<QWidget *>{textOldURL_, textNewURL_, textCountdown_}) {
        QPalette p = w->palette();
        p.setColor(QPalette::Text, color);
        p.setColor(QPalette::WindowText, color);
        w->setPalette(p);
    }
}

void FixManualController::updateWindow()
{
    // A hidden window is not refreshed and keeps its last bookmark; showWindow() brings it up to
    // date.
    if (!isWindowLoaded() || !window()->isVisible())
        return;
    KxLog(5, "FixManualController -updateWindow");
    const auto d = bmDoc();
    if (!d)
        return;
    // Without a report the count is taken as 0 and the broker is not asked for its statistics.
    const int remaining = d->reportAvailable() ? d->broker()->statisticsFromTree().totalManual() : 0;
    // The window closes silently only when nothing is left and the document has no edits. With
    // edits it goes on, so that the branch for zero remaining can offer to save them.
    if (!d->isDocumentEdited() && remaining < 1) {
        bookmarkNowPlaying_.reset();
        close();
        return;
    }
    keyTitles_->showPlainTitles();
    setFieldsColor(QColor(Qt::black));
    const std::initializer_list<QPushButton *> actions{buttonVisitNowHave_, buttonDelete_, buttonEdit_, buttonNext_,
                                                       buttonFalseAlarm_, buttonUpdateFromProposed_,
                                                       buttonVisitProposed_};
    // No position is kept between refreshes: each one asks the root for a bookmark again. An
    // action therefore moves the window on by changing the tree, not by stepping an index.
    if (remaining != 0) {
        const BmItemPtr root = d->root();
        bookmarkNowPlaying_ = root ? root->nextManualFixBookmark(Broker::dispose302(QStringLiteral("dispose302Perm")),
                                                                 Broker::dispose302(QStringLiteral("dispose302Unsure")))
                                   : nullptr;
        KxLog(5, "Now playing broken bookmark:%@", KxLogPrivate(nameNowPlaying()));
        // The search can come back empty although the count is not zero. The fields are then
        // cleared and the buttons disabled, so every use of b below tests it.
        const BmItemPtr &b = bookmarkNowPlaying_;
        textName_->setText(b ? b->pathIndentedIncludingSelf(true) : QString());
        textOldURL_->setText(b ? b->url() : QString());
        textProblem_->setText(b ? problemText(*b) : QString());
        const Value proposed = b ? b->urlProposed() : Value();
        // A proposal counts only as a non-empty string. Without one, the copy button and the
        // second visit button stay disabled while the other actions remain available.
        const bool hasProposed = proposed.isString() && !proposed.toString().isEmpty();
        textNewURL_->setText(hasProposed ? proposed.toString() : QString());
        buttonUpdateFromProposed_->setEnabled(hasProposed);
        buttonVisitProposed_->setEnabled(hasProposed);
        for (QPushButton *button : {buttonVisitNowHave_.data(), buttonDelete_.data(), buttonEdit_.data(),
                                    buttonNext_.data(), buttonFalseAlarm_.data()})
            button->setEnabled(b != nullptr);
    } else {
        bookmarkNowPlaying_.reset();
        textProblem_->clear();
        textOldURL_->clear();
        textNewURL_->clear();
        textName_->clear();
        for (QPushButton *button : actions)
            button->setEnabled(false);
        // The question is asked only while this window is the active one. A refresh that comes
        // while the user works elsewhere just leaves the cleared window and goes on to the
        // countdown.
        if (QApplication::activeWindow() == window()) {
            const int answer = KxAlert::runModalDialogTitle(
                KxLocalizedString(QStringLiteral("done")), KxLocalizedString(QStringLiteral("noMore")),
                {KxLocalizedString(QStringLiteral("save")), KxLocalizedString(QStringLiteral("notYet"))});
            // The window closes before the document is saved, so a refresh during the save would
            // end at the visibility test at the top. Answer 1 is taken as the first button, save.
            close();
            if (answer == 1)
                d->saveDocument();
            return;
        }
    }
    // Reached with a bookmark on show, or with a count of 0 when this window is not active.
    textCountdown_->setText(KxLocalizedString(KxLocalizedKeyForCount(QStringLiteral("broken#Remaining"), remaining), "i", remaining));
    // Tells observers that the bookmark on show may have changed. The early returns above skip
    // this.
    platform::NotificationCenter::defaultCenter().postNotificationName(
        QString::fromLatin1(QuendleOutlineView::kSelectionDidChange), this);
}

// ---- Actions ----------------------------------------------------------------------------------------

void FixManualController::registerUndo(const QString &name, std::function<void(FixManualController &)> inverse)
{
    // Without a document or an undo manager nothing is registered, and the caller's change simply
    // cannot be undone.
    const auto d = bmDoc();
    KxUndoManager *undo = d ? d->undoManager() : nullptr;
    if (!undo)
        return;
    // The undo step can outlive this controller. The QPointer turns null when the controller is
    // destroyed, and the step then does nothing.
    QPointer<FixManualController> self(this);
    undo->registerUndoWithTarget(this, [self, inverse = std::move(inverse)] {
        if (self)
            inverse(*self);
    });
    undo->setActionName(name);
}

QString FixManualController::actionName(const char *verbKey, bool withURL) const
{
    const QString verb = KxLocalizedString(QString::fromLatin1(verbKey));
    // For a verb reading Modify and a bookmark named News this gives "Modify URL (News)", or
    // "Modify (News)" without the address part.
    return withURL ? QStringLiteral("%1 URL (%2)").arg(verb, nameNowPlaying())
                   : QStringLiteral("%1 (%2)").arg(verb, nameNowPlaying());
}

void FixManualController::showNowPlayingInMainWindow(bool bringToFront)
{
    const auto d = bmDoc();
    const std::shared_ptr<BmMainWindow> main = d ? d->mainWindowController() : nullptr;
    if (!main || !bookmarkNowPlaying_)
        return;
    // The old selection is cleared first, so that the bookmark on show is not merely added to what
    // was selected.
    main->deselectAll();
    main->showItems({bookmarkNowPlaying_}, true, true);
    if (bringToFront)
        main->showWindow();
}

void FixManualController::scheduleSecondStep(void (FixManualController::*step)())
{
    // With no bookmark on show nothing is scheduled, and a step already waiting is left alone.
    if (!bookmarkNowPlaying_)
        return;
    showNowPlayingInMainWindow();
    // A new press replaces the waiting timer, and deleting a QTimer stops it. Pressing delete and
    // then false alarm before the delay is over runs the false alarm only.
    if (delayShowTimer_)
        delete delayShowTimer_;
    delayShowTimer_ = new QTimer(this);
    delayShowTimer_->setSingleShot(true);
    // The step takes no argument; it reads bookmarkNowPlaying_ when it runs.
    connect(delayShowTimer_, &QTimer::timeout, this, step);
    delayShowTimer_->start(kDelayShowMs);
}

bool FixManualController::stepPending() const
{
    // A single-shot timer is no longer active once it has fired, so this is already false while
    // the second step runs.
    return delayShowTimer_ && delayShowTimer_->isActive();
}

void FixManualController::deleteAction()
{
    scheduleSecondStep(&FixManualController::deleteFinish);
}

void FixManualController::falseAlarm()
{
    scheduleSecondStep(&FixManualController::falseAlarmFinish);
}

void FixManualController::updateFromProposed()
{
    scheduleSecondStep(&FixManualController::updateFinish);
}

void FixManualController::deleteFinish()
{
    // This runs inside the timer's own timeout signal, where deleting the sender directly could
    // crash. deleteLater() waits until control is back in the event loop.
    if (delayShowTimer_)
        delayShowTimer_->deleteLater();
    // The local copy keeps the bookmark alive and unchanged here even if a refresh puts another
    // one in bookmarkNowPlaying_.
    const BmItemPtr b = bookmarkNowPlaying_;
    // The edit is a replaceable function and may be empty; then the step ends without a change.
    const auto &edit = BmTreeEdits::parentingAction();
    if (!b || !edit)
        return;
    edit(BmTreeEdits::kRemove, {b}, {}, {});
    if (const auto d = bmDoc())
        d->updateViews();
}

void FixManualController::refreshAfterFalseAlarm(const QString &name)
{
    // The mark itself comes back through the property change's own step of the same group;
    // this step refreshes the windows, and registers itself again for the other direction.
    const auto d = bmDoc();
    KxUndoManager *undo = d ? d->undoManager() : nullptr;
    // Registering while an undo runs puts the step on the redo side, and the reverse, so the
    // refresh follows the change in both directions.
    registerUndo(name, [name](FixManualController &w) { w.refreshAfterFalseAlarm(name); });
    // On the first, direct call neither flag is set, and falseAlarmFinish() refreshes the views
    // itself after the change. Without an undo manager the refresh is done here at once.
    if (d && (undo == nullptr || undo->isUndoing() || undo->isRedoing()))
        d->updateViews();
}

void FixManualController::falseAlarmFinish()
{
    if (delayShowTimer_)
        delayShowTimer_->deleteLater();
    const BmItemPtr b = bookmarkNowPlaying_;
    const auto &change = BmTreeEdits::changeObjectProperty();
    if (!b || !change)
        return;
    const QString name = actionName("080_falseAlarm", false);
    // Registered before the change, because undo runs the latest step first: the mark is taken
    // back, and then this refresh shows the result.
    refreshAfterFalseAlarm(name);
    change(QStringLiteral("falsealarm"), {b}, {Value(true)});
    if (const auto d = bmDoc()) {
        // Naming the group again after the change makes this name stand even if the change set one
        // of its own.
        if (KxUndoManager *undo = d->undoManager())
            undo->setActionName(name);
        d->updateViews();
    }
}

void FixManualController::updateFinish()
{
    if (delayShowTimer_)
        delayShowTimer_->deleteLater();
    const BmItemPtr b = bookmarkNowPlaying_;
    if (!b)
        return;
    const Value proposed = b->urlProposed();
    // Without a proposal the step sets the same address back.
    const QString url = proposed.isString() && !proposed.toString().isEmpty() ? proposed.toString() : b->url();
    setURL(b, url, actionName("copy", true));
}

void FixManualController::next()
{
    const BmItemPtr b = bookmarkNowPlaying_;
    // Skipping replaces the bookmark's code with an empty value. It goes through setCode(), so
    // undo puts the old code back.
    if (b)
        setCode(b, Value(), actionName("skip", false));
}

void FixManualController::editBookmark()
{
    // Editing happens in the main window, so this is the one caller that also brings it to the
    // front.
    showNowPlayingInMainWindow(true);
}

void FixManualController::visitNowHave()
{
    // The hook can be empty, and then nothing is visited. The flag false asks for the present
    // address; visitProposed() passes true for the proposed one.
    if (bookmarkNowPlaying_ && visitItemsHook())
        visitItemsHook()({bookmarkNowPlaying_}, false);
}

void FixManualController::visitProposed()
{
    if (!bookmarkNowPlaying_)
        return;
    // The proposal came from a remote server: only a web address goes to the browser.
    const QString proposed = bookmarkNowPlaying_->urlProposed().toString();
    if (!isWebAddress(proposed)) {
        KxLog(1, "Not visiting the proposed address %@: not a web address", KxLogAddress(proposed));
        QApplication::beep();
        return;
    }
    if (visitItemsHook())
        visitItemsHook()({bookmarkNowPlaying_}, true);
}

void FixManualController::changeURLOfBookmarkNowPlayingTo(const QString &url)
{
    const auto &change = BmTreeEdits::changeObjectProperty();
    if (!bookmarkNowPlaying_ || !change)
        return;
    // Drops use the shared property change instead of setURL(), so this window registers no undo
    // step for them itself.
    change(QStringLiteral("url"), {bookmarkNowPlaying_}, {Value(url)});
    if (const auto d = bmDoc())
        d->updateViews();
}

void FixManualController::help()
{
    KxHelpBook::openPage(QStringLiteral("VerifyFixManual.html"));
}

// ---- Typing in the address fields --------------------------------------------------------------------

void FixManualController::controlTextDidChange(QLineEdit *field)
{
    showNowPlayingInMainWindow();
    const QColor purple(0x80, 0x00, 0x80);
    // Purple marks typing that is not applied yet, and the countdown gives way to a hint. The next
    // updateWindow() restores both the black text and the count.
    for (QWidget *w : std::initializer_list<QWidget *>{field, textCountdown_}) {
        QPalette p = w->palette();
        p.setColor(QPalette::Text, purple);
        p.setColor(QPalette::WindowText, purple);
        w->setPalette(p);
    }
    textCountdown_->setText(KxLocalizedString(QStringLiteral("tipHitTab")));
}

void FixManualController::controlTextDidEndEditing(QLineEdit *field)
{
    const BmItemPtr b = bookmarkNowPlaying_;
    if (!b)
        return;
    showNowPlayingInMainWindow();
    const QString value = field->text();
    // The name is built before either setter runs, while the edited bookmark is still the one on
    // show.
    const QString name = actionName("modify", true);
    if (field == textOldURL_) {
        // Leaving the field with its text unchanged makes no change and no undo step.
        if (value != b->url())
            setURL(b, value, name);
    } else if (field == textNewURL_) {
        // An emptied field is stored as an empty value, not as an empty string, which means the
        // bookmark has no proposal.
        if (value != b->urlProposed().toString())
            setProposedURL(b, value.isEmpty() ? Value() : Value(value), name);
    } else {
        KxLog(0, "Some undefined control in Broken Bookmarks Controller posted a notification.");
    }
}

// ---- The window's own undoable changes ------------------------------------------------------------

void FixManualController::setCode(const BmItemPtr &bookmark, const Value &code, const QString &name)
{
    const auto d = bmDoc();
    if (!d)
        return;
    // The old code must be read before it is overwritten. The inverse calls this same method with
    // it, which registers the next inverse in turn. Skipping code 404 stores the empty value; undo
    // sets 404 and registers the empty value for redo.
    const Value old = bookmark->code();
    registerUndo(name, [bookmark, old, name](FixManualController &w) { w.setCode(bookmark, old, name); });
    bookmark->setCode(code);
    d->incrementMyChangeCount();
    // With a UI manager the change is announced through it, with the sixth flag set here and the
    // second in setURL(). Without one the document's views are refreshed directly.
    if (d->uiManager())
        d->uiManager()->tellTreeModified(false, false, false, false, false, true);
    else
        d->updateViews();
    if (bookmarkNowPlaying_ != bookmark) {
        // Undone or redone: the bookmark shows in the main window.
        const std::shared_ptr<BmMainWindow> main = d->mainWindowController();
        if (main) {
            main->deselectAll();
            main->showItems({bookmark}, true, true);
        }
    }
}

void FixManualController::setURL(const BmItemPtr &bookmark, const QString &url, const QString &name)
{
    const auto d = bmDoc();
    if (!d)
        return;
    const QString old = bookmark->url();
    // The undo step is registered before the comparison below, so an address equal to the old one
    // still leaves a step, but does not raise the change count or touch the views.
    registerUndo(name, [bookmark, old, name](FixManualController &w) { w.setURL(bookmark, old, name); });
    if (url == old)
        return;
    bookmark->setUrl(Value(url));
    d->incrementMyChangeCount();
    if (d->uiManager())
        d->uiManager()->tellTreeModified(false, true, false, false, false, false);
    else
        d->updateViews();
    // The bookmark is selected in the main window after every real change of address, whether
    // made, undone or redone.
    if (const std::shared_ptr<BmMainWindow> main = d->mainWindowController()) {
        main->deselectAll();
        main->showItems({bookmark}, true, true);
    }
}

void FixManualController::setProposedURL(const BmItemPtr &bookmark, const Value &url, const QString &name)
{
    const auto d = bmDoc();
    if (!d)
        return;
    const Value old = bookmark->urlProposed();
    // The captured old value may be empty, so undoing a first typed proposal leaves the bookmark
    // without one again.
    registerUndo(name, [bookmark, old, name](FixManualController &w) { w.setProposedURL(bookmark, old, name); });
    bookmark->setUrlProposed(url);
    if (const std::shared_ptr<BmMainWindow> main = d->mainWindowController()) {
        main->deselectAll();
        main->showItems({bookmark}, true, true);
    }
    // Unlike the two setters above, this one refreshes its own window directly, which also enables
    // or disables the copy and visit buttons to match the new proposal.
    updateWindow();
}

KxTextField *FixManualController::textOldURL() const
{
    return textOldURL_;
}

QLineEdit *FixManualController::textNewURL() const
{
    return textNewURL_;
}
