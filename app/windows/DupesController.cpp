/*
 * Shows the first active pair of duplicate bookmarks held by the document's Dupes object and lets
 * the user deal with it. The pair is not stored here: finder() is asked again for each action and
 * each display. Deleting or allowing one bookmark changes the finder's data and then goes through
 * the document's updateViews, whereas a skip refreshes this window alone. updateWindow works only
 * while the window is visible, and awakeFromNib needs the labels that makeWindow creates.
 */
#include "app/windows/DupesController.h"

#include "app/document/BmDoc.h"
#include "app/document/Dupes.h"
#include "app/windows/CommandKeyTitles.h"
#include "app/windows/QuendleOutlineView.h"
#include "app/windows/WindowParts.h"
#include "framework/KxAlert.h"
#include "framework/KxLocalizedCount.h"
#include "framework/KxLocalizedString.h"
#include "framework/KxLog.h"
#include "framework/widgets/KxDocChildWindow.h"
#include "framework/widgets/KxHelpBook.h"
#include "platform/NotificationCenter.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

DupesController::DupesController(const std::shared_ptr<BmDoc> &doc)
    : BmItemDocChildWindowController(QStringLiteral("DuplicatesWindow"), doc, QStringLiteral("Dupes"))
{
}

// The window belongs to this controller and is deleted with it; window() is asked for only once
// one has been loaded.
DupesController::~DupesController()
{
    if (isWindowLoaded())
        delete window();
}

void DupesController::installAsWindowMaker()
{
    // Registers a factory, so code that opens this window need not know the class.
    // shared_from_this needs a document already held by a shared_ptr.
    BmWindowServices::dupesWindowMaker() = [](BmDoc &doc) -> std::shared_ptr<BmDocWindow> {
        return std::make_shared<DupesController>(doc.shared_from_this());
    };
}

// Null when there is no document or it has no finder; the callers test for that before acting.
std::shared_ptr<Dupes> DupesController::finder() const
{
    const auto d = bmDoc();
    return d ? d->dupes() : nullptr;
}

BmItemPtr DupesController::selectedObject() const
{
    const auto f = finder();
    return f ? f->currentDupedPairBookmark1() : nullptr;
}

QPushButton *DupesController::button(const char *name) const
{
    // Buttons are found by object name, so the names used in makeWindow and by the callers must
    // match. Before the window is loaded, or for an unknown name, the result is null.
    return isWindowLoaded() ? const_cast<DupesController *>(this)->window()->findChild<QPushButton *>(
                                  QString::fromLatin1(name))
                            : nullptr;
}

// ---- The window ---------------------------------------------------------------------------------

KxDocChildWindow *DupesController::makeWindow()
{
    auto *window = new KxDocChildWindow;
    window->setObjectName(QStringLiteral("DuplicatesWindow"));
    window->resize(640, 520);
    auto *content = new QWidget(window);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(12, 12, 12, 10);
    column->setSpacing(8);

    textDupeDefinition_ = plainLabel(content, "textDupeDefinition", true);
    column->addWidget(textDupeDefinition_);

    // Made up front because the connections and the key titles further down need them as well as
    // the loop.
    QPushButton *delete1Button = plainButton(content, "buttonDelete1");
    QPushButton *delete2Button = plainButton(content, "buttonDelete2");
    QPushButton *edit1Button = plainButton(content, "buttonEdit1");
    QPushButton *edit2Button = plainButton(content, "buttonEdit2");
    QPushButton *allow1 = plainButton(content, "buttonMarkAllowed1");
    QPushButton *allow2 = plainButton(content, "buttonMarkAllowed2");
    QPushButton *deleteAllButton = plainButton(content, "buttonDeleteAll");
    QPushButton *skipButton = plainButton(content, "buttonSkip");
    QPushButton *helpButton = plainButton(content, "buttonHelp");
    helpButton->setText(QStringLiteral("?"));

    // Builds both halves of the pair alike, the first bookmark above the second, with a line
    // between them.
    for (int which = 1; which <= 2; ++which) {
        QLabel *disposition = plainLabel(content, which == 1 ? "textDisposition1" : "textDisposition2", false);
        QLabel *place = plainLabel(content, which == 1 ? "textBookmark1" : "textBookmark2", false);
        QLabel *url = plainLabel(content, which == 1 ? "textURL1" : "textURL2", true);
        place->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        url->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        QScrollArea *placeScroll =
            scrollViewAround(place, content, which == 1 ? "scrollBookmark1" : "scrollBookmark2", 84);
        QScrollArea *urlScroll = scrollViewAround(url, content, which == 1 ? "scrollURL1" : "scrollURL2", 44);
        auto *buttons = new QHBoxLayout;
        buttons->addWidget(disposition);
        buttons->addWidget(which == 1 ? delete1Button : delete2Button);
        buttons->addWidget(which == 1 ? edit1Button : edit2Button);
        buttons->addWidget(which == 1 ? allow1 : allow2);
        buttons->addStretch(1);
        column->addWidget(placeScroll);
        column->addWidget(urlScroll);
        column->addLayout(buttons);
        if (which == 1) {
            textDisposition1_ = disposition;
            textBookmark1_ = place;
            textURL1_ = url;
            scrollBookmark1_ = placeScroll;
            scrollURL1_ = urlScroll;
            auto *line = new QFrame(content);
            line->setFrameShape(QFrame::HLine);
            line->setFrameShadow(QFrame::Sunken);
            column->addWidget(line);
        } else {
            textDisposition2_ = disposition;
            textBookmark2_ = place;
            textURL2_ = url;
            scrollBookmark2_ = placeScroll;
            scrollURL2_ = urlScroll;
        }
    }

    auto *bottom = new QHBoxLayout;
    textCountdown_ = plainLabel(content, "textCountdown", false);
    // The stretch gives the countdown the spare width and keeps the buttons at the far end.
    bottom->addWidget(textCountdown_, 1);
    bottom->addWidget(skipButton);
    bottom->addWidget(deleteAllButton);
    bottom->addWidget(helpButton);
    column->addStretch(1);
    column->addLayout(bottom);
    textTip_ = plainLabel(content, "textTip", true);
    column->addWidget(textTip_);
    window->setCentralWidget(content);

    // With this as the context object, the connections end when the controller is destroyed.
    connect(delete1Button, &QPushButton::clicked, this, [this] { delete1(); });
    connect(delete2Button, &QPushButton::clicked, this, [this] { delete2(); });
    connect(edit1Button, &QPushButton::clicked, this, [this] { edit1(); });
    connect(edit2Button, &QPushButton::clicked, this, [this] { edit2(); });
    connect(allow1, &QPushButton::clicked, this, [this] { markAllowed1(); });
    connect(allow2, &QPushButton::clicked, this, [this] { markAllowed2(); });
    connect(skipButton, &QPushButton::clicked, this, [this] { skip(); });
    connect(deleteAllButton, &QPushButton::clicked, this, [this] { deleteAll(); });
    connect(helpButton, &QPushButton::clicked, this, [this] { help(); });

    // The titles and their keys: Ctrl for the command key, Alt for the option key.
    keyTitles_ = new CommandKeyTitles(window);
    const QString deleteText = KxLocalizedString(QStringLiteral("delete"));
    const QString modifyText = KxLocalizedString(QStringLiteral("modify"));
    const QString allowText = KxLocalizedString(QStringLiteral("markAllowed"));
    // The digit names the bookmark of the pair and the modifiers name the act: Ctrl+2 deletes the
    // second, Alt+2 edits it, Ctrl+Alt+2 allows it. withOrWithoutAlt stays off, since a delete key
    // that also answered with Alt held would clash with the allow key. The help button is not
    // registered and keeps its "?".
    keyTitles_->addButton(delete1Button, deleteText, QKeySequence(Qt::CTRL | Qt::Key_1));
    keyTitles_->addButton(delete2Button, deleteText, QKeySequence(Qt::CTRL | Qt::Key_2));
    keyTitles_->addButton(edit1Button, modifyText, QKeySequence(Qt::ALT | Qt::Key_1));
    keyTitles_->addButton(edit2Button, modifyText, QKeySequence(Qt::ALT | Qt::Key_2));
    keyTitles_->addButton(allow1, allowText, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_1));
    keyTitles_->addButton(allow2, allowText, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_2));
    keyTitles_->addButton(skipButton, KxLocalizedString(QStringLiteral("skip")), QKeySequence(Qt::CTRL | Qt::Key_Down));
    keyTitles_->addButton(deleteAllButton, KxLocalizedString(QStringLiteral("deleteAll")),
                          QKeySequence(Qt::CTRL | Qt::Key_Backspace));
    return window;
}

void DupesController::awakeFromNib()
{
    BmItemDocChildWindowController::awakeFromNib();
    keyTitles_->showPlainTitles();
    textDupeDefinition_->setText(KxLocalizedString(QStringLiteral("dupeDefinition")));
    textDisposition1_->setText(KxLocalizedString(QStringLiteral("disposition:")));
    textDisposition2_->setText(KxLocalizedString(QStringLiteral("disposition:")));
    textTip_->setText(KxLocalizedString(QStringLiteral("tipCmdKey")));
    textURL1_->setFont(reportFont());
    textURL2_->setFont(reportFont());
    // The tip quotes the button's own localized title, so the two agree in each language.
    if (QPushButton *all = button("buttonDeleteAll"))
        all->setToolTip(KxLocalizedString(QStringLiteral("warnDeleteAll%0"), "@",
                                          KxLocalizedString(QStringLiteral("deleteAll"))));
    originalURLFieldHeight_ = scrollURL1_->height();
}

// ---- Display ----------------------------------------------------------------------------------------

bool DupesController::isVisible() const
{
    // The loaded test comes first, so a window not yet made counts as hidden.
    return isWindowLoaded() && const_cast<DupesController *>(this)->window()->isVisible();
}

void DupesController::showWindow()
{
    // Showing comes first because updateWindow returns at once for a hidden window. Setting the
    // plain titles clears key titles left over from an earlier showing.
    KxDocChildWindowController::showWindow();
    keyTitles_->showPlainTitles();
    updateWindow();
}

void DupesController::updateWindow()
{
    if (!isWindowLoaded() || !window()->isVisible())
        return;
    const auto d = bmDoc();
    const auto f = finder();
    if (!d || !f)
        return;
    // With no pair in an unedited document there is nothing to show, and the window closes itself.
    // In an edited one it stays open and the countdown says that none remain.
    const int active = f->nDupedBookmarkPairs();
    if (!d->isDocumentEdited() && active == 0) {
        close();
        return;
    }
    if (!d->root())
        return;
    // Both stay null when no pair is active, and fill then clears the labels.
    BmItemPtr b1, b2;
    if (active > 0)
        f->getFirstActiveDuplicateBookmarkPair(&b1, &b2);
    // With no pair left (the last one skipped or dealt with in an edited collection) nothing of
    // the last pair stays on show, and its buttons rest.
    const auto fill = [](const BmItemPtr &b, QLabel *place, QLabel *url) {
        url->setText(b ? b->url() : QString());
        place->setText(b ? b->pathIndentedIncludingSelf(true) : QString());
    };
    fill(b1, textBookmark1_, textURL1_);
    fill(b2, textBookmark2_, textURL2_);
    // buttonHelp is left out, so help stays available with no pair. A name that finds no button is
    // passed over.
    for (const char *name : {"buttonDelete1", "buttonDelete2", "buttonEdit1", "buttonEdit2", "buttonMarkAllowed1",
                             "buttonMarkAllowed2", "buttonSkip", "buttonDeleteAll"})
        if (QPushButton *b = button(name))
            b->setEnabled(active > 0);
    // The count picks the key of the text, so one pair and several can be worded differently.
    textCountdown_->setText(active > 0 ? KxLocalizedString(KxLocalizedKeyForCount(QStringLiteral("pairRemaining."), active),
                                                           "i", active)
                                       : KxLocalizedString(QStringLiteral("noPairRemaining")));
    // Posted last, when the labels already show the new pair; the early returns above post
    // nothing.
    platform::NotificationCenter::defaultCenter().postNotificationName(
        QString::fromLatin1(QuendleOutlineView::kSelectionDidChange), this);
}

QString DupesController::bookmarkText(int which) const
{
    // Any number other than 1 means the second bookmark, and a null label gives an empty string.
    const QLabel *l = which == 1 ? textBookmark1_ : textBookmark2_;
    return l ? l->text() : QString();
}

QString DupesController::urlText(int which) const
{
    const QLabel *l = which == 1 ? textURL1_ : textURL2_;
    return l ? l->text() : QString();
}

QString DupesController::countdownText() const
{
    return textCountdown_ ? textCountdown_->text() : QString();
}

void DupesController::refreshViews()
{
    // Goes to the document rather than to updateWindow, because other views may show the bookmark
    // that was changed.
    if (const auto d = bmDoc())
        d->updateViews();
}

// ---- Actions ----------------------------------------------------------------------------------------

void DupesController::deleteOne(int which)
{
    // The finder acts before the views are refreshed, so that they show the result; without a
    // finder neither happens.
    if (const auto f = finder()) {
        f->deleteOneOfCurrentDupePair(which);
        refreshViews();
    }
}

void DupesController::edit(int which)
{
    const auto d = bmDoc();
    const auto f = finder();
    const std::shared_ptr<BmMainWindow> main = d ? d->mainWindowController() : nullptr;
    if (!f || !main)
        return;
    const BmItemPtr b = which == 1 ? f->currentDupedPairBookmark1() : f->currentDupedPairBookmark2();
    // The old selection is cleared first, and the main window is shown even when the pair has no
    // such bookmark.
    main->deselectAll();
    if (b)
        main->showItems({b}, true, true);
    main->showWindow();
}

void DupesController::markAllowed(int which)
{
    if (const auto f = finder()) {
        f->markAllowedOneOfCurrentDupePair(which);
        refreshViews();
    }
}

void DupesController::skip()
{
    const auto f = finder();
    if (!f)
        return;
    f->skipCurrentPair();
    // A skip changes no bookmark: the main window has nothing to show anew (reloading a large
    // collection's outline would cost far more than the step itself).
    updateWindow();
}

void DupesController::deleteAll()
{
    const auto f = finder();
    if (!f)
        return;
    // Deals with the remaining pairs in one call, where deleteOne handles the current one. The
    // number returned goes into the message, 0 included, and the window closes after that.
    const int removed = f->deleteOneOfEachRemainingDupePair();
    KxAlert::runModalDialogTitle(KxLocalizedString(QStringLiteral("done")),
                                 KxLocalizedString(QStringLiteral("redundant#BookmarksWereDeleted"), "i", removed));
    close();
}

void DupesController::help()
{
    KxHelpBook::openPage(QStringLiteral("AnalyzeFixDupes.html"));
}
