/*
 * Shows the properties of one item in a window and writes edits back to its document.
 * awakeFromNib() builds the widgets when window() is first called, and updateFields() refills them
 * from subject_ with updating_ set, so that its own changes are not taken for typing. Typing sets
 * activeControl_ and controlTextDirty_; myEndEditing() later turns that control's text into a
 * value for writeProperty(), while check boxes get there through setCheckbox(). setSubject()
 * commits the pending edit before it switches, because the edit belongs to the old subject.
 */
#include "app/windows/InspectorController.h"

#include "app/document/BmDoc.h"
#include "app/document/BmTreeEditor.h"
#include "app/stores/Browfile.h"
#include "app/stores/Store.h"
#include "app/windows/BmItemDocChildWindowController.h"
#include "app/windows/ShowSpaceCharacter.h"
#include "framework/KxAppGlobals.h"
#include "framework/KxAppInitialize.h"
#include "framework/KxLocalizedString.h"
#include "framework/KxLog.h"
#include "framework/StringExtras.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <QCheckBox>
#include <QDateTime>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using platform::Value;

namespace {

const QString kFrameKey = QStringLiteral("NSWindow Frame Inspector");

QString s(const char *latin1)
{
    return QString::fromLatin1(latin1);
}

// The capitalised text of a key ("name" -> "Name").
QString capitalised(const QString &text)
{
    return text.isEmpty() ? text : text.at(0).toUpper() + text.mid(1);
}

QLabel *plainLabel(QWidget *parent, const QString &text = {})
{
    auto *label = new QLabel(text, parent);
    // Names, addresses and reasons come from bookmarks; with the default format a label would
    // render text that looks like markup instead of showing it as it is.
    label->setTextFormat(Qt::PlainText);
    return label;
}

void setTextIfChanged(QLineEdit *field, const QString &text)
{
    // A field being typed into keeps what the user typed until it is committed.
    if (field->isModified())
        return;
    // Setting even an equal text would move the cursor and drop the selection and the undo
    // history.
    if (field->text() != text)
        field->setText(text);
}

void setTextIfChanged(QLabel *label, const QString &text)
{
    if (label->text() != text)
        label->setText(text);
}

void setEditable(QLineEdit *field, bool editable)
{
    // Read-only rather than disabled, so the text can still be selected and copied. Enabling is
    // needed because updateFields() disables the address field when there is no subject or a
    // separator.
    field->setReadOnly(!editable);
    field->setEnabled(true);
}

// A check box's state without announcing a click, and whether it can be clicked.
void showCheckbox(QCheckBox *box, Qt::CheckState state, bool enabled)
{
    const QSignalBlocker block(box);
    // Three states are allowed only while the mixed one is shown. If this stayed on, a user's
    // click could step into the mixed state instead of switching between on and off.
    box->setTristate(state == Qt::PartiallyChecked);
    box->setCheckState(state);
    box->setEnabled(enabled);
}

void setTextColor(QWidget *widget, const QColor &color)
{
    // Labels draw with one of these roles and buttons with another, so one helper serves both.
    // Setting a role without a group covers the disabled group too. The early return spares a
    // palette change on each refresh.
    QPalette p = widget->palette();
    if (p.color(QPalette::WindowText) == color && p.color(QPalette::ButtonText) == color)
        return;
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::ButtonText, color);
    p.setColor(QPalette::Text, color);
    widget->setPalette(p);
}

}  // namespace

InspectorController::InspectorController()
{
    // The notification carries the closing document as a bare pointer, which docWillClose() only
    // compares. The callback captures this, so the destructor has to remove the observer.
    platform::NotificationCenter::defaultCenter().addObserver(
        this, [this](const platform::Notification &note) { docWillClose(note.object); },
        QString::fromLatin1(BmDoc::kDocumentWillClose));
}

InspectorController::~InspectorController()
{
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    // Deleting the window can take the focus from a field, which ends in myEndEditing(); without a
    // subject that writes nothing.
    subject_.reset();
    activeControl_ = nullptr;
    delete window_.data();
}

// ---- The window ---------------------------------------------------------------------------------

QMainWindow *InspectorController::window()
{
    // Built on demand. Until then updateFields() returns at once, and a subject set earlier is
    // shown by the updateFields() call that ends awakeFromNib().
    if (!window_)
        awakeFromNib();
    return window_;
}

void InspectorController::showWindow()
{
    QMainWindow *w = window();
    w->show();
    w->raise();
    w->activateWindow();
}

bool InspectorController::isWindowVisible() const
{
    return window_ && window_->isVisible();
}

void InspectorController::awakeFromNib()
{
    auto *w = new QMainWindow();
    w->setObjectName(s("Inspector"));
    w->setWindowTitle(KxLocalized("inspector"));
    // Closing only hides the window, so the widgets and their contents are still there when
    // showWindow() is called again.
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    auto *central = new QWidget(w);
    auto *form = new QGridLayout();
    int row = 0;

    // The label goes into the member passed by reference and stays empty here; its text is set
    // further down or by updateFields(). Both columns share the running row number, so the order
    // of the calls is the order on screen.
    const auto labelled = [&](QLabel *&label, QWidget *field) {
        label = plainLabel(central);
        label->setAlignment(Qt::AlignRight | Qt::AlignTop);
        form->addWidget(label, row, 0);
        form->addWidget(field, row, 1);
        ++row;
    };
    const auto lineEdit = [&]() {
        auto *field = new QLineEdit(central);
        // textEdited comes from the user's typing and not from setText(), so a refresh does not
        // mark the field as changed. editingFinished comes on Return or when the focus leaves, and
        // commits.
        connect(field, &QLineEdit::textEdited, this, [this, field] { controlTextDidChange(field); });
        connect(field, &QLineEdit::editingFinished, this, [this] { myEndEditing(); });
        return field;
    };
    textName_ = lineEdit();
    textURL_ = lineEdit();
    textShortcut_ = lineEdit();
    textTags_ = lineEdit();
    textFeedURL_ = lineEdit();
    textComments_ = new QPlainTextEdit(central);
    textComments_->setTabChangesFocus(true);
    textComments_->setMaximumHeight(72);
    // A multi-line field has no signal for typing alone: textChanged also comes from
    // setPlainText(), which is why updating_ is tested.
    connect(textComments_, &QPlainTextEdit::textChanged, this, [this] {
        if (!updating_)
            controlTextDidChange(textComments_);
    });
    // It has no editingFinished signal either, so eventFilter() commits the comments when the
    // focus leaves.
    textComments_->installEventFilter(this);

    labelled(labelName_, textName_);
    labelled(labelURL_, textURL_);
    labelled(coloredLabels_[kShortcut], textShortcut_);
    {
        auto *tagsRow = new QWidget(central);
        auto *h = new QHBoxLayout(tagsRow);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(textTags_, 1);
        labelDelimiterArrow1_ = plainLabel(tagsRow, QString(QChar(0x2190)));
        labelDelimiter_ = plainLabel(tagsRow);
        labelDelimiterArrow2_ = plainLabel(tagsRow, QString(QChar(0x2192)));
        h->addWidget(labelDelimiterArrow1_);
        h->addWidget(labelDelimiter_);
        h->addWidget(labelDelimiterArrow2_);
        labelDelimiterArrow1_->hide();
        labelDelimiterArrow2_->hide();
        labelled(coloredLabels_[kTags], tagsRow);
    }
    labelled(coloredLabels_[kComments], textComments_);
    labelled(coloredLabels_[kFeedURL], textFeedURL_);

    // The flags.
    auto *flags = new QGridLayout();
    for (int i = 0; i < kCheckboxCount; ++i) {
        auto *box = new QCheckBox(central);
        checkboxes_[size_t(i)] = box;
        // clicked is not sent by setCheckState(), so showing a subject's flags writes nothing
        // back. The index captured here is the one that attributeOfCheckbox(), valueOfCheckbox()
        // and updateFields() use.
        connect(box, &QCheckBox::clicked, this, [this, i] { setCheckbox(i); });
        // Two boxes to a row: box 5 lands in row 2, column 1, both counted from 0.
        if (i < 8)
            flags->addWidget(box, i / 2, i % 2);
    }
    checkboxes_[8]->hide();  // a flag of no attribute: never shown

    redLine_ = plainLabel(central);
    blueLine_ = plainLabel(central);
    redLine_->setWordWrap(true);
    blueLine_->setWordWrap(true);
    setTextColor(redLine_, colorFor(LabelColor::Red));
    setTextColor(blueLine_, colorFor(LabelColor::Blue));

    buttonMore_ = new QToolButton(central);
    buttonMore_->setCheckable(true);
    buttonMore_->setArrowType(Qt::RightArrow);
    buttonMore_->setToolTip(KxLocalized("more"));
    connect(buttonMore_, &QToolButton::toggled, this, [this](bool on) { toggleDrawer(on); });
    auto *buttonHelp = new QPushButton(QStringLiteral("?"), central);
    buttonHelp->setFixedWidth(28);
    connect(buttonHelp, &QPushButton::clicked, this, [this] { help(); });
    auto *buttons = new QHBoxLayout();
    buttons->addWidget(buttonMore_);
    buttons->addStretch(1);
    buttons->addWidget(buttonHelp);

    // The drawer of less used properties: shown only.
    drawer_ = new QWidget(central);
    drawer_->setObjectName(s("drawerMore"));
    auto *more = new QGridLayout(drawer_);
    more->setContentsMargins(0, 0, 0, 0);
    int moreRow = 0;
    // Adds a caption and a value that can be selected but not edited. The value label is kept
    // under its attribute name, and updateFields() finds it by that name, so the two spellings
    // must agree: an unknown name would find no label to write to.
    const auto shownOnly = [&](QLabel *&label, const QString &attribute) {
        label = plainLabel(drawer_);
        label->setAlignment(Qt::AlignRight | Qt::AlignTop);
        QLabel *value = plainLabel(drawer_);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setWordWrap(true);
        setTextColor(value, QColor::fromRgbF(0.2f, 0.2f, 0.2f));
        shownOnly_.insert(attribute, value);
        more->addWidget(label, moreRow, 0);
        more->addWidget(value, moreRow, 1);
        ++moreRow;
    };
    // This caption needs no member, as it is left blank: the reason reads as a continuation of the
    // code in the row above.
    QLabel *reasonLabel = nullptr;
    shownOnly(coloredLabels_[kDateAdded], s("adddate"));
    shownOnly(coloredLabels_[kDateModified], s("lastmodifieddate"));
    shownOnly(coloredLabels_[kDateVisited], s("lastvisiteddate"));
    shownOnly(coloredLabels_[kVisitCount], s("visitcount"));
    shownOnly(coloredLabels_[kLastCharSet], s("lastCharSet"));
    shownOnly(coloredLabels_[kOtherID], s("otherID"));
    shownOnly(labelPersistentID_, s("persistentidentifier"));
    shownOnly(labelPriorURL_, s("urlprior"));
    shownOnly(labelVerifyCode_, s("code"));
    shownOnly(reasonLabel, s("reason"));
    more->setColumnStretch(1, 1);
    drawer_->setMinimumHeight(0);
    // Hidden to match the unchecked button; from here on toggleDrawer() keeps the two in step.
    drawer_->hide();

    auto *column = new QVBoxLayout(central);
    column->addLayout(form);
    column->addLayout(flags);
    column->addWidget(redLine_);
    column->addWidget(blueLine_);
    column->addLayout(buttons);
    column->addWidget(drawer_);
    column->addStretch(1);
    form->setColumnStretch(1, 1);
    w->setCentralWidget(central);

    // Titles and fixed label texts.
    const QString app = gAppName.isEmpty() ? s("Quendle") : gAppName;
    // The first three flags name the application itself in parentheses and have blue titles; the
    // later ones name browsers, and updateFields() colours them by the subject's browser.
    const QStringList appOnly{app};
    checkboxes_[0]->setText(KxStringByLocalizingAndThenAppendingInParenthesesList(s("sorted"), appOnly));
    checkboxes_[1]->setText(KxStringByLocalizingAndThenAppendingInParenthesesList(s("allowedDupe"), appOnly));
    checkboxes_[2]->setText(KxStringByLocalizingAndThenAppendingInParenthesesList(s("080_falseAlarm"), appOnly));
    for (int i = 0; i < 3; ++i)
        setTextColor(checkboxes_[size_t(i)], colorFor(LabelColor::Blue));
    checkboxes_[3]->setText(KxStringByLocalizingAndThenAppendingInParenthesesList(s("000_Safari_autoClick"),
                                                                                  {s("Safari"), s("Camino")}));
    checkboxes_[4]->setText(KxStringByLocalizingAndThenAppendingInParenthesesList(s("001_Camino_dockMenu"),
                                                                                  {s("Camino")}));
    // Opera's own words when its language file is at hand, else ours: a box is never without
    // its title.
    const auto operaTitle = [this](const char *key) {
        const Value &text = operaLocalizedStrings().value(s(key));
        // The fallback looks up the same key with a prefix: "ShowOnPersonalBar" becomes
        // "operaShowOnPersonalBar".
        const QString title = text.isString() && !text.toString().isEmpty()
                                  ? text.toString()
                                  : KxLocalizedString(QStringLiteral("opera") + s(key));
        return QStringLiteral("%1 (%2)").arg(title, Browfile::displayNameForBrowservName(s("Opera")));
    };
    checkboxes_[5]->setText(operaTitle("ShowOnPersonalBar"));
    checkboxes_[6]->setText(operaTitle("ShowInPanel"));
    checkboxes_[7]->setText(KxStringByLocalizingAndThenAppendingInParenthesesList(s("shared"), {s("Delicious")}));
    checkboxes_[7]->setToolTip(KxLocalized("shared_tooltip"));
    QFont small = checkboxes_[3]->font();
    small.setPointSize(10);
    for (int i = 0; i < 8; ++i)
        checkboxes_[size_t(i)]->setFont(small);

    coloredLabels_[kComments]->setText(KxLocalized("001_Camino_description"));
    coloredLabels_[kDateAdded]->setText(KxLocalized("002_Firefox_added"));
    coloredLabels_[kDateModified]->setText(KxLocalized("002_Firefox_lastModified"));
    coloredLabels_[kDateVisited]->setText(KxLocalized("002_Firefox_lastVisited"));
    coloredLabels_[kFeedURL]->setText(s("RSS URL"));
    coloredLabels_[kTags]->setText(KxCapitalizedString(KxLocalized("070_tags_Delicious")));
    coloredLabels_[kLastCharSet]->setText(s("Last Char Set"));
    labelName_->setText(capitalised(KxLocalized("name")));
    labelPriorURL_->setText(KxLocalized("priorURL"));
    labelPersistentID_->setText(QStringLiteral("%1 %2").arg(KxLocalized("idPersistent"), QChar(0x2193)));
    coloredLabels_[kOtherID]->setText(KxLocalized("idPersistentNot"));
    labelVerifyCode_->setText(KxLocalized("verifyCode"));
    coloredLabels_[kVisitCount]->setText(KxLocalized("001_Camino_visitCount"));
    reasonLabel->setText(QString());

    // What each browser calls the property.
    const QStringList allBrowsers{s("Camino"), s("Delicious"), s("Firefox"),  s("Navigator"), s("Magnolia"),
                                  s("OmniWeb"), s("Opera"),     s("Safari"), s("Shiira")};
    coloredLabels_[kShortcut]->setToolTip(Browfile::legendForKey(
        s("shortcut"), {s("Camino"), s("Firefox"), s("Navigator"), s("OmniWeb"), s("Opera"), s("Magnolia")}));
    coloredLabels_[kTags]->setToolTip(
        Browfile::legendForKey(s("tags"), {s("Delicious"), s("Google"), s("Magnolia")}));
    coloredLabels_[kComments]->setToolTip(Browfile::legendForKey(
        s("comments"),
        {s("Camino"), s("Delicious"), s("Firefox"), s("Navigator"), s("Google"), s("OmniWeb"), s("Opera")}));
    checkboxes_[3]->setToolTip(Browfile::legendForKey(s("autotab"), {s("Camino"), s("Safari")}));
    labelName_->setToolTip(Browfile::legendForKey(s("name"), allBrowsers));
    labelURL_->setToolTip(Browfile::legendForKey(s("url"), allBrowsers));

    w->installEventFilter(this);
    w->resize(420, 420);
    // Comes after resize(), whose size remains when no frame has been stored. The geometry is
    // bytes, kept as base64 text by saveFrame().
    const Value frame = platform::UserDefaults::standard().objectForKey(kFrameKey);
    if (frame.isString())
        w->restoreGeometry(QByteArray::fromBase64(frame.toString().toLatin1()));
    // Must be set before updateFields(), which does nothing without a window. Until this point
    // eventFilter() does not recognise the window either, so building it stores no frame.
    window_ = w;
    updateFields();
}

void InspectorController::saveFrame()
{
    if (window_)
        platform::UserDefaults::standard().setObject(Value(QString::fromLatin1(window_->saveGeometry().toBase64())),
                                                     kFrameKey);
}

bool InspectorController::eventFilter(QObject *watched, QEvent *event)
{
    // Closing a visible window sends both events. The second finds no pending edit in
    // myEndEditing() and merely stores the frame again. The event itself is passed on, not
    // swallowed.
    if (watched == window_ && (event->type() == QEvent::Close || event->type() == QEvent::Hide)) {
        // windowWillClose: the typed change is kept.
        myEndEditing();
        saveFrame();
    } else if (watched == textComments_ && event->type() == QEvent::FocusOut) {
        myEndEditing();
    }
    return QObject::eventFilter(watched, event);
}

// ---- Subject ------------------------------------------------------------------------------------

void InspectorController::setSubject(const BmItemPtr &subject)
{
    myEndEditing();
    // myEndEditing() returns early when nothing is pending, so the marks are cleared here as well.
    // A field still marked as modified would keep the old subject's text, because
    // setTextIfChanged() leaves such a field alone.
    clearModified();
    subject_ = subject;
    updateFields();
}

void InspectorController::docWillClose(const void *doc)
{
    if (!subject_ || !doc)
        return;
    // The pointer is compared by address and not followed. A document other than the subject's may
    // close without touching the inspector.
    const std::shared_ptr<BmDoc> subjectDoc = BmTreeEditor::docOf(subject_);
    if (subjectDoc && subjectDoc.get() == doc) {
        // The typed change is dropped, not written: setSubject() starts with myEndEditing(), which
        // would otherwise change the document while it closes.
        controlTextDirty_ = false;
        clearModified();
        setSubject(nullptr);
    }
}

void InspectorController::endEditingAndClearSubject()
{
    // Unlike docWillClose(), this keeps the typed change, since setSubject() commits it first.
    setSubject(nullptr);
}

const platform::Dict &InspectorController::operaLocalizedStrings()
{
    // The flag is set before the search, so a missing Opera is looked for once and not again. The
    // dictionary then stays empty and the titles fall back to the application's own texts.
    if (!operaStringsFetched_) {
        operaStringsFetched_ = true;
        if (const BrowfilePtr opera = Browfile::browfileEasyBuiltinWithBrowservName(s("Opera"), QString()))
            operaLocalizedStrings_ = opera->localizedStrings();
    }
    return operaLocalizedStrings_;
}

// ---- Rules --------------------------------------------------------------------------------------

InspectorController::LabelColors InspectorController::labelColorsForBrowser(const QString &browser)
{
    // The columns are in the order of the coloredLabels_ indexes, since updateFields() pairs the
    // two by position. For Safari the seventh entry is blue, so the shortcut label turns blue; a
    // new label needs a new entry in each row.
    constexpr LabelColor K = LabelColor::Black, R = LabelColor::Red, B = LabelColor::Blue;
    //                     comments added modified visited feed otherID shortcut tags charset visits
    if (browser == QLatin1String("Safari"))
        return {B, R, R, R, R, R, B, R, R, R};
    if (browser == QLatin1String("Camino"))
        return {K, R, R, K, R, R, K, R, R, K};
    if (browser == QLatin1String("Firefox") || browser == QLatin1String("Navigator"))
        return {K, K, K, K, K, R, K, R, K, R};
    if (browser == QLatin1String("Opera"))
        return {K, K, R, K, K, K, K, R, K, R};
    if (browser == QLatin1String("OmniWeb"))
        return {K, R, R, K, R, R, K, R, R, K};
    if (browser == QLatin1String("Google") || browser == QLatin1String("Delicious"))
        return {K, K, R, R, R, R, R, K, R, R};
    if (browser == QLatin1String("Shiira"))
        return {R, R, R, R, R, R, R, R, R, R};
    // Also the answer for an empty browser name, as when there is no subject.
    return {K, K, K, K, K, K, K, K, K, K};
}

QColor InspectorController::colorFor(LabelColor color)
{
    switch (color) {
    case LabelColor::Red:
        return QColor(200, 0, 0);
    case LabelColor::Blue:
        return QColor(0, 0, 220);
    case LabelColor::Black:
        break;
    }
    return QColor(0, 0, 0);
}

QString InspectorController::attributeOfCheckbox(int index)
{
    // The position is the box number used throughout, so a change of order here must be matched in
    // awakeFromNib(), valueOfCheckbox() and updateFields(). The ninth box has an empty name.
    static const char *const attributes[kCheckboxCount] = {
        "sorted",    "alloweddupe",        "falsealarm", "autotab", "dockmenu", "operapersonalbarposition",
        "operapanelposition", "isshared", ""};
    // A number out of range gives a null string and the ninth box an empty one; setCheckbox()
    // stops at both.
    return index >= 0 && index < kCheckboxCount ? s(attributes[index]) : QString();
}

Value InspectorController::valueOfCheckbox(int index, int checkState, const Value &current)
{
    // The mixed state stands for a flag that does not apply, so the stored value is handed back
    // unchanged.
    if (checkState == Qt::PartiallyChecked)
        return current;
    const bool on = checkState == Qt::Checked;
    switch (index) {
    // This flag is written as 0 when off, where the flags below become nil.
    case 0:
        return Value(on ? 1 : 0);
    case 1:
    case 2:
    case 3:
    case 4:
    case 7:
        return on ? Value(1) : Value();
    // Off must be nil and not 0, because updateFields() takes any value present under these two
    // attributes as on.
    case 5:
    case 6:
        return on ? Value(9999) : Value();
    default:
        return current;
    }
}

platform::StringSet InspectorController::tagSetFromText(const QString &text, const QString &delimiter)
{
    return Store::tagSetFromString(text, delimiter);
}

QString InspectorController::dateDescription(const Value &date)
{
    // Anything but a date, nil included, gives an empty text. Seconds become milliseconds and are
    // written in UTC, so the fixed offset holds: 86400.5 s becomes 86400500 ms and reads
    // 1970-01-02 00:00:00 +0000, the fraction left out.
    if (!date.isDate())
        return QString(QLatin1String(""));
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(qint64(date.toDate().toUnix() * 1000.0), Qt::UTC);
    return utc.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" +0000");
}

// ---- Refreshing ---------------------------------------------------------------------------------

void InspectorController::setLabelColor(QLabel *label, LabelColor color)
{
    setTextColor(label, colorFor(color));
}

void InspectorController::updateFields()
{
    if (!window_)
        return;
    // Restores the previous value on leaving, whatever the path, so a nested refresh does not
    // switch the guard off for the outer one.
    const QScopedValueRollback<bool> guard(updating_, true);
    // The local copy keeps the item alive for the whole refresh, even if subject_ is replaced
    // meanwhile.
    const BmItemPtr subject = subject_;
    const std::shared_ptr<BmDoc> doc = subject ? BmTreeEditor::docOf(subject) : nullptr;
    const BrowfilePtr browfile = doc ? doc->browfile() : nullptr;
    const QString browser = browfile ? browfile->browservName() : QString();
    const QString displayName = browfile ? browfile->browservDisplayName() : QString();
    const QString storeDelimiter = doc && doc->store() ? doc->store()->tagDelimiter() : QString();
    // The delimiter shown falls back to a comma when the store has none. The tag text at the end
    // is built with storeDelimiter itself, the same value myEndEditing() parses with.
    tagDelimiter_ = storeDelimiter.isEmpty() ? s(",") : storeDelimiter;

    // Label colours and texts by the browser.
    const LabelColors colors = labelColorsForBrowser(browser);
    for (int i = 0; i < kColoredLabelCount; ++i)
        setLabelColor(coloredLabels_[size_t(i)], colors[size_t(i)]);
    if (browser == QLatin1String("Firefox") || browser == QLatin1String("Navigator"))
        setTextIfChanged(coloredLabels_[kShortcut], KxLocalized("070_shortcut_Firefox"));
    else if (browser == QLatin1String("Opera"))
        setTextIfChanged(coloredLabels_[kShortcut], KxLocalized("070_shortcut_Opera"));
    else if (browser == QLatin1String("OmniWeb"))
        setTextIfChanged(coloredLabels_[kShortcut], KxLocalized("070_shortcut_OmniWeb"));
    else
        setTextIfChanged(coloredLabels_[kShortcut], KxLocalized("070_shortcut_Camino"));
    if (browser == QLatin1String("Google") || browser == QLatin1String("Delicious"))
        setTextIfChanged(coloredLabels_[kTags], KxCapitalizedString(KxLocalizedString(QStringLiteral("070_tags_%1").arg(browser))));
    else
        setTextIfChanged(coloredLabels_[kTags], KxCapitalizedString(KxLocalized("070_tags_Delicious")));
    // A title is black when there is no subject or its browser is one of those listed, else red.
    // With a Camino subject boxes 3 and 4 are black and 5, 6 and 7 are red.
    const auto titleColor = [&](int index, std::initializer_list<const char *> browsers) {
        bool normal = !subject;
        for (const char *b : browsers)
            normal = normal || browser == QLatin1String(b);
        setTextColor(checkboxes_[size_t(index)], normal ? colorFor(LabelColor::Black) : colorFor(LabelColor::Red));
    };
    titleColor(3, {"Safari", "Camino"});
    titleColor(4, {"Camino"});
    titleColor(5, {"Opera"});
    titleColor(6, {"Opera"});
    titleColor(7, {"Delicious"});
    const bool showDelimiter = browfile != nullptr;
    if (showDelimiter) {
        const QString shown = ShowSpaceCharacter::transformedValue(tagDelimiter_);
        setTextIfChanged(labelDelimiter_, KxLocalizedString(s("tagDelimiter%0"), "@", shown));
        labelDelimiter_->setToolTip(KxLocalizedString(s("tagDelimiter_tooltip%0"), "@", shown));
    } else {
        setTextIfChanged(labelDelimiter_, QString());
    }
    labelDelimiterArrow1_->setVisible(showDelimiter);
    labelDelimiterArrow2_->setVisible(showDelimiter);

    // The node-type rules.
    const uint32_t type = subject ? subject->nodeType() : 0;
    // The range test relies on the collection types being numbered in one run from Root to Shared,
    // with folder, bookmark and separator outside it. Without a subject all four are false, and
    // what follows treats that as nothing to edit.
    const bool collection = subject && type >= BmItem::Root && type <= BmItem::Shared;
    const bool folder = subject && type == BmItem::Folder;
    const bool bookmark = subject && type == BmItem::Bookmark;
    const bool separator = subject && type == BmItem::Separator;
    // A flag that does not apply is shown mixed and disabled, so it cannot be mistaken for one
    // that is off. The subject is read only past that test, which is what makes the call work
    // without a subject.
    const auto flag = [&](int index, bool applies) {
        QCheckBox *box = checkboxes_[size_t(index)];
        if (!applies) {
            showCheckbox(box, Qt::PartiallyChecked, false);
            return;
        }
        const Value &v = subject->objectForKey(attributeOfCheckbox(index));
        // The Opera positions are on when present at all.
        const bool on = (index == 5 || index == 6) ? !v.isNil() : v.toBool();
        showCheckbox(box, on ? Qt::Checked : Qt::Unchecked, true);
    };
    flag(0, collection || folder);
    flag(1, bookmark);
    flag(2, bookmark);
    flag(7, bookmark);
    flag(3, folder);
    flag(4, folder);
    flag(5, folder || bookmark);
    flag(6, folder || bookmark);
    showCheckbox(checkboxes_[8], Qt::PartiallyChecked, false);

    if (subject) {
        // Texts used as formats of the browser's name.
        setTextIfChanged(redLine_, kxlog::format(KxLocalized("redFieldsNotSupported").toUtf8().constData(), {displayName}));
        setTextIfChanged(blueLine_, kxlog::format(KxLocalized("redFieldsBlueQuendle").toUtf8().constData(), {displayName}));
        setTextIfChanged(textName_, subject->name());
    } else {
        setTextIfChanged(redLine_, QString());
        setTextIfChanged(blueLine_, QString());
        setTextIfChanged(textName_, KxLocalizedString(s("no%0"), "@", KxLocalized("selection")));
    }
    if (collection || folder) {
        setTextIfChanged(labelURL_, KxLocalized("contains") + QLatin1Char(':'));
        // A collection's statistics walk its tree; a folder's only its own.
        setTextIfChanged(textURL_, subject->displayStatistics());
        // The field shows statistics here, not an address. If it could be edited, myEndEditing()
        // would write them to the url attribute.
        setEditable(textURL_, false);
    } else if (bookmark) {
        setTextIfChanged(labelURL_, KxLocalized("URL"));
        setTextIfChanged(textURL_, subject->url());
        setEditable(textURL_, true);
    } else {
        setTextIfChanged(labelURL_, QString());
        setTextIfChanged(textURL_, QString());
        // Reached for a separator, for no subject and for any other type. The first two also grey
        // the field out.
        textURL_->setReadOnly(true);
        textURL_->setEnabled(!separator && subject != nullptr);
    }
    const bool textEditable = folder || bookmark;
    if (!separator)
        setEditable(textName_, textEditable);
    // Collections show these fields but take no typing; a feed address can be edited for a
    // bookmark alone.
    setEditable(textShortcut_, textEditable);
    setEditable(textTags_, textEditable);
    textComments_->setReadOnly(!textEditable);
    setEditable(textFeedURL_, bookmark);

    // Values.
    const auto str = [&](const char *key) {
        // A value of another type reads as empty text, which is why a numeric otherID is formatted
        // on its own below.
        const Value &v = subject ? subject->objectForKey(s(key)) : Value::nil();
        return v.isString() ? v.toString() : QString(QLatin1String(""));
    };
    const QString comments = str("comments");
    // The same rule as setTextIfChanged() for a line: typed text stays until it is committed, and
    // equal text is not set again, which would move the cursor. The mark is cleared afterwards so
    // that the next refresh may replace the text.
    if (!textComments_->document()->isModified() && textComments_->toPlainText() != comments) {
        textComments_->setPlainText(comments);
        textComments_->document()->setModified(false);
    }
    setTextIfChanged(textShortcut_, str("shortcut"));
    setTextIfChanged(textFeedURL_, str("feedurl"));
    const auto shown = [&](const char *key, const QString &text) { setTextIfChanged(shownOnly_.value(s(key)), text); };
    shown("adddate", dateDescription(subject ? subject->adddate() : Value::nil()));
    shown("lastmodifieddate", dateDescription(subject ? subject->lastmodifieddate() : Value::nil()));
    shown("lastvisiteddate", dateDescription(subject ? subject->lastvisiteddate() : Value::nil()));
    shown("lastCharSet", str("lastCharSet"));
    shown("persistentidentifier", str("persistentidentifier"));
    shown("otherID", subject && subject->otherID().isNumber() ? KxSafeStringFromNumberInteger(subject->otherID())
                                                               : str("otherID"));
    shown("urlprior", str("urlprior"));
    shown("reason", str("reason"));
    shown("visitcount", KxSafeStringFromNumberInteger(subject ? subject->visitcount() : Value::nil()));
    shown("code", KxSafeStringFromNumberInteger(subject ? subject->code() : Value::nil()));

    // Tags: the plain field shows the store's text of the set.
    const platform::StringSet tags = subject ? subject->tags() : platform::StringSet();
    // The text is rebuilt from the set, so after a commit it may differ from what was typed, for
    // instance when a tag was entered twice.
    setTextIfChanged(textTags_, Store::tagStringFromSet(tags, storeDelimiter));
}

// ---- Editing ------------------------------------------------------------------------------------

void InspectorController::clearModified()
{
    // The fields are null until the window is built, and setSubject() may come before that.
    for (QLineEdit *field : {textName_, textURL_, textShortcut_, textTags_, textFeedURL_})
        if (field)
            field->setModified(false);
    if (textComments_)
        textComments_->document()->setModified(false);
}

void InspectorController::controlTextDidChange(QWidget *control)
{
    if (updating_)
        return;
    // One control is enough to remember, since a field commits when the focus leaves it for
    // another.
    activeControl_ = control;
    controlTextDirty_ = true;
}

QString InspectorController::attributeOfControl(const QWidget *control) const
{
    if (control == textName_)
        return s("name");
    if (control == textURL_)
        return s("url");
    if (control == textComments_)
        return s("comments");
    if (control == textFeedURL_)
        return s("feedurl");
    if (control == textShortcut_)
        return s("shortcut");
    if (control == textTags_)
        return s("tags");
    // A control that is not one of the six, or none, has no attribute, and myEndEditing() then
    // writes nothing.
    return QString();
}

void InspectorController::myEndEditing()
{
    if (!controlTextDirty_)
        return;
    // Cleared before anything is written, so a second call that arrives during the write returns
    // at once and the edit is not written twice.
    controlTextDirty_ = false;
    // Runs on each way out below, also when the edit is dropped. Otherwise the field would hold on
    // to its typed text and later refreshes could not show the stored value.
    const auto done = qScopeGuard([this] { clearModified(); });
    const QString key = attributeOfControl(activeControl_);
    if (key.isEmpty() || !subject_)
        return;
    const std::shared_ptr<BmDoc> doc = BmTreeEditor::docOf(subject_);
    if (doc && doc->isClosing()) {
        KxLog(5, "The inspector drops an edit of a closing document");
        return;
    }
    Value value;
    if (key == QLatin1String("comments")) {
        value = Value(textComments_->toPlainText());
    } else if (key == QLatin1String("tags")) {
        // The store's own delimiter, as in updateFields(), so that the text shown and the text
        // parsed agree. It is empty when there is no document or store.
        const QString delimiter = doc && doc->store() ? doc->store()->tagDelimiter() : QString();
        value = Value(tagSetFromText(textTags_->text(), delimiter));
    } else if (auto *field = qobject_cast<QLineEdit *>(activeControl_.data())) {
        value = Value(field->text());
    }
    writeProperty(key, value);
}

void InspectorController::writeProperty(const QString &key, const Value &value)
{
    // The editor is shared with the document windows rather than owned here, and there may be
    // none; the edit is then logged and dropped.
    BmTreeEditor *editor = BmItemDocChildWindowController::treeEditor();
    if (!editor || !subject_) {
        KxLog(3, "The inspector has nothing to write %@ with", key);
        return;
    }
    // Held locally because the change may lead to another subject being set while it is still
    // under way.
    const BmItemPtr subject = subject_;
    editor->changeObjectProperty(key, subject, value);
    // The views refresh once the event that committed is done: a commit may come in the middle
    // of a selection change of the outline, which a reload now would undo.
    if (const std::shared_ptr<BmDoc> doc = BmTreeEditor::docOf(subject))
        QTimer::singleShot(0, this, [weak = std::weak_ptr<BmDoc>(doc)] {
            // The document may be gone by the time the timer fires, hence the weak pointer. The
            // timer is bound to this object, so it does not fire once the inspector is destroyed.
            if (const std::shared_ptr<BmDoc> d = weak.lock())
                d->updateViews();
        });
}

void InspectorController::setCheckbox(int index)
{
    // Text still being typed is committed first, as a change of its own. The subject is tested
    // after that, since committing may have altered it.
    myEndEditing();
    const QString key = attributeOfCheckbox(index);
    if (key.isEmpty() || !subject_)
        return;
    QCheckBox *box = checkboxes_[size_t(index)];
    // The current value goes along so that a box in the mixed state writes back what is already
    // stored.
    writeProperty(key, valueOfCheckbox(index, box->checkState(), subject_->objectForKey(key)));
    // Reads the stored value again, so the box shows what the item now holds rather than what was
    // clicked.
    updateFields();
}

void InspectorController::toggleDrawer(bool open)
{
    buttonMore_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    // Differs only when the call did not come from the button. The signal is blocked because
    // toggled would call this method a second time.
    if (buttonMore_->isChecked() != open) {
        const QSignalBlocker block(buttonMore_);
        buttonMore_->setChecked(open);
    }
    drawer_->setVisible(open);
}

void InspectorController::help()
{
    KxAppOpenHelpPage(s("Inspector.html"));
}
