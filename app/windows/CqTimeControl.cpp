/*
 * Keeps one local date and time and paints its hour and minute as two cells, with a single line
 * edit laid over the cell being edited. Keys and loss of focus in that field reach
 * shouldChangeText and textDidEndEditing; the latter takes the value through setHour or setMinute,
 * closes the field, signals and then carries out the movement. isUsingFieldEditor_ tells whether
 * the field is open and guards against ending the same edit twice. selected_ decides which cell,
 * limit and stepper range apply.
 */
#include "app/windows/CqTimeControl.h"

#include "framework/KxLog.h"
#include "framework/widgets/KxFlippedGeometry.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>

#include <cmath>

namespace {

QFont cellFont()
{
    QFont font = QApplication::font();
    font.setPixelSize(13);
    return font;
}

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

}  // namespace

// The field in which a cell is edited: it lets the control check every change of its text
// and reports how editing ended.
class CqTimeControl::FieldEditor : public QLineEdit {
public:
    explicit FieldEditor(CqTimeControl *owner) : QLineEdit(owner), owner_(owner)
    {
        setFrame(false);
        setFont(cellFont());
        setAlignment(Qt::AlignCenter);
        setFocusPolicy(Qt::ClickFocus);  // reached through the control, never by Tab
        setContextMenuPolicy(Qt::NoContextMenu);
    }

protected:
    bool event(QEvent *event) override
    {
        // Tab and Shift-Tab end editing here, before the window moves the focus.
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            // Shift-Tab can arrive as Key_Backtab or as Key_Tab with Shift held, so both forms are
            // tested before plain Tab. This is done in event() because QWidget handles Tab there,
            // before keyPressEvent would see it.
            if (key->key() == Qt::Key_Backtab || (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier))) {
                owner_->textDidEndEditing(kBacktabMovement);
                return true;
            }
            if (key->key() == Qt::Key_Tab) {
                owner_->textDidEndEditing(kTabMovement);
                return true;
            }
        }
        return QLineEdit::event(event);
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            owner_->textDidEndEditing(kReturnMovement);
            return;
        }
        // The range a change would replace: the selection, or an empty range at the cursor. With
        // "09" fully selected it is start 0, length 2.
        const int start = hasSelectedText() ? selectionStart() : cursorPosition();
        const int selectedLength = hasSelectedText() ? int(selectedText().size()) : 0;
        if (event->matches(QKeySequence::Paste)) {
            const QString pasted = QApplication::clipboard()->text();
            if (owner_->shouldChangeText(start, selectedLength, pasted))
                insert(pasted);
            return;
        }
        if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
            int location = start, length = selectedLength;
            // Without a selection one character goes: with the cursor at 1 in "09", Backspace asks
            // about location 0 and Delete about location 1. When there is no character on that
            // side, the key is dropped.
            if (length == 0) {
                length = 1;
                if (event->key() == Qt::Key_Backspace)
                    --location;
                if (location < 0 || location >= text().size())
                    return;
            }
            if (owner_->shouldChangeText(location, length, QString()))
                QLineEdit::keyPressEvent(event);
            return;
        }
        const QString typed = event->text();
        if (!typed.isEmpty() && typed.at(0).isPrint()) {
            if (owner_->shouldChangeText(start, selectedLength, typed))
                QLineEdit::keyPressEvent(event);
            return;
        }
        QLineEdit::keyPressEvent(event);
    }

    void focusOutEvent(QFocusEvent *event) override
    {
        QLineEdit::focusOutEvent(event);
        // A click elsewhere ends editing; another window coming to the front does not.
        if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
            owner_->textDidEndEditing(kOtherMovement);
    }

private:
    CqTimeControl *owner_;
};

// Lays the cells out once, measured from the bottom left. For 70 by 32, c is ((70 - 11) - 3.5) *
// 0.5 = 27.75 and h is 20, so the hour cell spans x 3.5 to 31.25, the minute cell 35.25 to 63 and
// the colon 28.25 to 34.25. A later resize leaves these rectangles as they are.
CqTimeControl::CqTimeControl(const QSize &size, QWidget *parent) : QWidget(parent)
{
    KxLog(5, "CqTimeController -initWithFrame");
    resize(size);
    setFocusPolicy(Qt::StrongFocus);
    // paintEvent leaves the strip under the box unfilled, so the parent's background has to show
    // through there.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    currentDate_ = QDateTime::currentDateTime();
    cellTexts_[0] = twoDigits(currentDate_.time().hour());
    cellTexts_[1] = twoDigits(currentDate_.time().minute());
    const double W = size.width(), H = size.height();
    const auto c = float(((W - 8 - 3) - 3.5) * 0.5);
    const double h = H - 3 - 9;
    rects_[0] = QRectF(3.5, 9, c, h);
    rects_[1] = QRectF(3.5 + c + 4, 9, c, h);
    colonRect_ = QRectF(3.5 + c - 3, 9, rects_[1].x() - 1 - (3.5 + c - 3), h);
}

CqTimeControl::~CqTimeControl() = default;

QLineEdit *CqTimeControl::fieldEditor() const
{
    return fieldEditor_;
}

QSpinBox *CqTimeControl::stepper() const
{
    return stepper_;
}

// ---- The value ----------------------------------------------------------------------------------

QDateTime CqTimeControl::date() const
{
    KxLog(5, "CqTimeControl -date.  Returning %@", currentDate_.toString(Qt::ISODate));
    return currentDate_;
}

// Equality compares instants, so the same moment given in another time zone returns early and
// leaves an open field alone. Otherwise editOff closes the field first, and text typed so far is
// dropped in favour of the new date.
void CqTimeControl::setDate(const QDateTime &date)
{
    KxLog(5, "CqTimeControl setDate:%@", date.toString(Qt::ISODate));
    if (date == currentDate_)
        return;
    currentDate_ = date.toLocalTime();
    editOff();
    showCellText(0, currentDate_.time().hour());
    showCellText(1, currentDate_.time().minute());
}

int CqTimeControl::hour() const
{
    const int h = currentDate_.time().hour();
    KxLog(5, "CqTimeControl -hour. Returning %i", h);
    return h;
}

int CqTimeControl::minute() const
{
    const int m = currentDate_.time().minute();
    KxLog(5, "CqTimeControl - minute.  Returned %i", m);
    return m;
}

int CqTimeControl::upperLimit(int cell)
{
    return cell == 0 ? 23 : 59;
}

void CqTimeControl::setTimeField(int cell, int value)
{
    // The wall-clock field itself, so that a day with a daylight-saving change keeps it.
    const QTime t = currentDate_.time();
    // Seconds and milliseconds carry over. The value must already be within the cell's limit, as
    // setHour and setMinute ensure, since a QTime outside its ranges is invalid.
    const QTime changed = cell == 0 ? QTime(value, t.minute(), t.second(), t.msec())
                                    : QTime(t.hour(), value, t.second(), t.msec());
    currentDate_ = QDateTime(currentDate_.date(), changed, currentDate_.timeSpec());
}

void CqTimeControl::setHour(int hour)
{
    KxLog(5, "CqTimeControl setHour:%i", hour);
    if (hour < 0 || hour > upperLimit(0))
        return;
    setTimeField(0, hour);
    // shouldChangeText puts the stepper back to this value when the typed number is too large.
    stepperMidValue_ = hour;
    // An open field on this cell is brought into line and closed, or its old text would overwrite
    // the new hour when editing ended. A call from acceptNewValueInSelectedCell closes the field
    // here too.
    if (isUsingFieldEditor_ && selected_ == 0) {
        fieldEditor_->setText(twoDigits(hour));
        editOff();
    }
    showCellText(0, hour);
}

void CqTimeControl::setMinute(int minute)
{
    KxLog(5, "CqTimeControl -setMinute:%i", minute);
    if (minute < 0 || minute > upperLimit(1))
        return;
    setTimeField(1, minute);
    stepperMidValue_ = minute;
    if (isUsingFieldEditor_ && selected_ == 1) {
        fieldEditor_->setText(twoDigits(minute));
        editOff();
    }
    showCellText(1, minute);
}

void CqTimeControl::showCellText(int cell, int value)
{
    cellTexts_[cell] = twoDigits(value);
    update();
}

QString CqTimeControl::cellText(int cell) const
{
    return cellTexts_[cell];
}

int CqTimeControl::selected() const
{
    KxLog(5, "CqTimeControl -selected.  Returning %i.", selected_);
    return selected_;
}

void CqTimeControl::setSelected(int cell)
{
    KxLog(5, "CqTimeControl -setSelected:%i.", cell);
    selected_ = cell == 1 ? 1 : 0;
    if (stepper_) {
        const int value = selected_ == 0 ? currentDate_.time().hour() : currentDate_.time().minute();
        KxLog(5, selected_ == 0 ? "   Setting stepper hour to %i" : "   Setting stepper minute to %i", value);
        // The range comes before the value because a spin box clamps to its range: going from the
        // hour to minute 45, the old maximum of 23 would turn 45 into 23.
        stepper_->setRange(0, upperLimit(selected_));
        stepper_->setValue(value);
        stepperMidValue_ = stepper_->value();
    }
    update();
}

// Only the enabled state is passed on here; the range and the value reach the stepper with the
// next setSelected or editCell.
void CqTimeControl::setStepper(QSpinBox *stepper)
{
    stepper_ = stepper;
    if (stepper_)
        stepper_->setEnabled(isEnabled());
}

// ---- Editing ----------------------------------------------------------------------------------------

void CqTimeControl::editCell(int cell)
{
    // Opens the field with the cell's text selected, so the first digit typed replaces both. The
    // field is made on first use and reused afterwards. The closing setSelected brings the stepper
    // to this cell.
    KxLog(5, "CqTimeControl -editCell:%i", cell);
    cell = cell == 1 ? 1 : 0;
    if (!fieldEditor_)
        fieldEditor_ = new FieldEditor(this);
    fieldEditor_->setGeometry(toWidget(rects_[cell]).toAlignedRect());
    fieldEditor_->setText(cellTexts_[cell]);
    fieldEditor_->selectAll();
    isUsingFieldEditor_ = true;
    selected_ = cell;
    fieldEditor_->show();
    fieldEditor_->raise();
    fieldEditor_->setFocus(Qt::OtherFocusReason);
    setSelected(cell);
}

// Closes the field without reading it. The flag is cleared before setFocus because moving the
// focus sends the field a focus-out event, which calls textDidEndEditing; with the flag down that
// call returns at once.
void CqTimeControl::editOff()
{
    if (!isUsingFieldEditor_)
        return;
    KxLog(5, "CqTimeControl -editOff");
    // The cell keeps the value it shows; the focus stays with the control.
    isUsingFieldEditor_ = false;
    if (fieldEditor_->hasFocus())
        setFocus(Qt::OtherFocusReason);
    fieldEditor_->hide();
    update();
}

// Reads the field as a number and hands it to setHour or setMinute. "7" in the hour cell becomes
// 07; "25" there is over 23, so the result is false and the date and the cell stay as they were.
// An empty field reads as 0 and is accepted.
bool CqTimeControl::acceptNewValueInSelectedCell()
{
    KxLog(5, "CqTimeControl -acceptNewValueInSelectedCell with selected=%i", selected_);
    const int value = fieldEditor_ ? fieldEditor_->text().toInt() : 0;
    if (value > upperLimit(selected_) || value < 0) {
        KxLog(5, "   Value not accepted.");
        return false;
    }
    showCellText(selected_, value);
    if (selected_ == 0)
        setHour(value);
    else
        setMinute(value);
    KxLog(5, "   Value accepted.");
    return true;
}

// Also moves the stepper to the number the change would give. From "09" fully selected, typing 2
// sets the stepper to 2; typing 5 next gives 25, over 23, so the stepper returns to
// stepperMidValue_. The field still shows 25, since the limit on the value is applied when editing
// ends.
bool CqTimeControl::shouldChangeText(int location, int length, const QString &replacement)
{
    KxLog(5, "CqTimeControl text change at %i length %i: \"%@\"", location, length, replacement);
    if (location > 1 || length > 2)
        return false;
    for (const QChar c : replacement)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    if (!stepper_ || !fieldEditor_)
        return true;
    QString text = fieldEditor_->text();
    text.replace(std::max(0, location), length, replacement);
    const int value = text.toInt();
    if (value > upperLimit(selected_))
        stepper_->setValue(int(stepperMidValue_));
    else
        stepper_->setValue(value);
    return true;
}

// Runs for a key that ends editing and for loss of focus, and does nothing once the field is
// closed. A refused value leaves the cell's previous text and sends no signal, yet the movement is
// still carried out.
void CqTimeControl::textDidEndEditing(int movement)
{
    if (!isUsingFieldEditor_)
        return;
    KxLog(5, "CqTimeControl -textDidEndEditing.");
    const bool accepted = acceptNewValueInSelectedCell();
    KxLog(5, accepted ? "CqTimeControl -textDidEndEditing.  Finds accepted=YES"
                      : "CqTimeControl -textDidEndEditing.  Finds accepted=NO");
    // The cell ends editing; the focus stays with the control until the movement moves it.
    editOff();
    if (accepted) {
        QVariantMap info;
        info.insert(QStringLiteral("NSTextMovement"), movement);
        info.insert(QStringLiteral("NSFieldEditor"), QVariant::fromValue<QObject *>(fieldEditor_));
        emit controlTextDidEndEditing(info);
    }
    if (movement != kOtherMovement)
        KxLog(5, "CqTimeControl -textDidEndEditing.  Detected textMovement");
    // editOff leaves selected_ alone, so it still names the cell just edited: Tab from the hour
    // opens the minute, and Tab from the minute leaves the control.
    switch (movement) {
    case kTabMovement:
        if (selected_ == 0)
            editCell(1);
        else
            moveFocusOn(true);
        break;
    case kBacktabMovement:
        if (selected_ == 1)
            editCell(0);
        else
            moveFocusOn(false);
        break;
    case kReturnMovement:
        // A connected action signal takes precedence; without one, the first default button found
        // enabled and visible is clicked, and the search stops there.
        if (isSignalConnected(QMetaMethod::fromSignal(&CqTimeControl::action))) {
            emit action();
        } else {
            for (QPushButton *button : window()->findChildren<QPushButton *>())
                if (button->isDefault() && button->isEnabled() && button->isVisible()) {
                    button->click();
                    break;
                }
        }
        break;
    default:
        break;
    }
}

void CqTimeControl::moveFocusOn(bool next)
{
    // The window's next (or previous) control takes the focus; when none does, editing
    // wraps around to the other end of this control.
    focusNextPrevChild(next);
    QWidget *focus = QApplication::focusWidget();
    // Focus still here, or nowhere, means the window had no other stop: Tab then reopens the hour,
    // Shift-Tab the minute.
    if (!focus || focus == this || isAncestorOf(focus))
        editCell(next ? 0 : 1);
}

// ---- Events ------------------------------------------------------------------------------------------

QRectF CqTimeControl::caretZone(int cell) const
{
    const double third = width() / 3.0;
    return QRectF(cell * third, 0, third, 5);
}

void CqTimeControl::mousePressEvent(QMouseEvent *event)
{
    if (!isEnabled())
        return;
    // The rectangles count from the bottom, so y is turned round: in a control 32 high, a click 10
    // from the top becomes 22, inside a cell's 9 to 29.
    const QPointF p(event->position().x(), height() - event->position().y());
    for (int i = 0; i < 2; ++i) {
        const QRectF zone = caretZone(i);
        if (p.x() >= zone.left() && p.x() <= zone.right() && p.y() >= zone.top() && p.y() <= zone.bottom()) {
            if (i != selected_) {
                editOff();
                setSelected(i);
            }
            return;
        }
    }
    for (int i = 0; i < 2; ++i) {
        if (!rects_[i].contains(p))
            continue;
        if (i == selected_ && isUsingFieldEditor_)
            return;
        if (isUsingFieldEditor_)
            editOff();
        else
            setFocus(Qt::MouseFocusReason);
        editCell(i);
        return;
    }
}

void CqTimeControl::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    if (isUsingFieldEditor_)
        return;
    // Focus by Tab opens the cell at the end it enters from. editOff gives the focus back with
    // another reason, which must not start editing again.
    if (event->reason() == Qt::TabFocusReason)
        editCell(0);
    else if (event->reason() == Qt::BacktabFocusReason)
        editCell(1);
}

void CqTimeControl::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::EnabledChange)
        return;
    if (stepper_)
        stepper_->setEnabled(isEnabled());
    if (!isEnabled())
        editOff();
    setFocusPolicy(isEnabled() ? Qt::StrongFocus : Qt::NoFocus);
    update();
}

// ---- Drawing ----------------------------------------------------------------------------------------

QRectF CqTimeControl::toWidget(const QRectF &fromBottomLeft) const
{
    return kxgeometry::flipped(fromBottomLeft, height());
}

QPointF CqTimeControl::toWidget(double x, double y) const
{
    return {x, height() - y};
}

void CqTimeControl::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const double x = 0, w = width(), h = height();
    p.fillRect(toWidget(QRectF(x, 6, w, h - 6)), Qt::white);
    auto line = [&](double x1, double y1, double x2, double y2) { p.drawLine(toWidget(x1, y1), toWidget(x2, y2)); };
    // The dark edges at the left and top, the light ones at the bottom and right.
    p.setPen(QPen(QColor::fromRgbF(0.3333f, 0.3333f, 0.3333f), 1));
    line(x + 0.5, 7, x + 0.5, h);
    line(x, h - 0.5, x + w, h - 0.5);
    line(x + 1.5, 8, x + 1.5, h - 1);
    line(x + 1, h - 1.5, x + w - 1, h - 1.5);
    p.setPen(QPen(QColor::fromRgbF(0.6667f, 0.6667f, 0.6667f), 1));
    line(x + 1, 7.5, x + w - 1, 7.5);
    line(x + w - 1.5, 7, x + w - 1.5, h - 2);
    // The caret under the selected cell.
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(QColor::fromRgbF(0.5765f, 0.5765f, 0.5765f), 2));
    // Rounded down to a whole pixel: in the control 70 wide the tip stands at 17 under the hour
    // and at 49 under the minute.
    const double m = std::floor(rects_[selected_].x() + rects_[selected_].width() * 0.5);
    line(m - 4, 1, m, 5);
    line(m, 5, m + 4, 1);
    p.setRenderHint(QPainter::Antialiasing, false);
    // The colon and the cells.
    p.setFont(cellFont());
    p.setPen(isEnabled() ? palette().color(QPalette::Active, QPalette::Text)
                         : palette().color(QPalette::Disabled, QPalette::Text));
    p.drawText(toWidget(colonRect_), Qt::AlignCenter, QStringLiteral(":"));
    for (int i = 0; i < 2; ++i) {
        const QRectF r = toWidget(rects_[i]);
        p.fillRect(r, Qt::white);
        p.drawText(r, Qt::AlignCenter, cellTexts_[i]);
    }
}
