#pragma once

// CqTimeControl: a time of day in two editable two-digit cells, hours (0 to 23) and
// minutes (0 to 59), separated by a colon inside a sunken box, with a small caret under the
// selected cell and an optional stepper (a control of the window) that follows that cell.
// The value is a full date and time of which only the hour and the minute are shown and
// edited; setting them sets the local wall-clock time through the calendar.
//
// Editing happens in one field over the selected cell. Typing takes only digits within the
// first two places; a value above the cell's limit is not taken when editing ends. Tab and
// Shift-Tab move between the cells and then on to the window's other controls; Return
// sends the action (or presses the window's default button when nothing takes it).
//
// The geometry is set once from the first size, given as the layout gives it: from the
// bottom left, y growing upwards.
//
// Main thread only.

#include <QDateTime>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QVariantMap>
#include <QWidget>

class QLineEdit;
class QSpinBox;

class CqTimeControl : public QWidget {
    Q_OBJECT
public:
    // How editing ended (the key that ended it).
    enum TextMovement : int { kOtherMovement = 0, kReturnMovement = 16, kTabMovement = 17, kBacktabMovement = 18 };

    explicit CqTimeControl(const QSize &size = QSize(70, 32), QWidget *parent = nullptr);
    ~CqTimeControl() override;

    QDateTime date() const;
    // Another instant replaces the date, ends editing and shows its hour and minute.
    void setDate(const QDateTime &date);
    int hour() const;
    int minute() const;
    // Out-of-range values are ignored.
    void setHour(int hour);
    void setMinute(int minute);

    int selected() const;
    void setSelected(int cell);
    // The stepper that follows the selected cell (not owned); null for none.
    void setStepper(QSpinBox *stepper);
    QSpinBox *stepper() const;

    // 23 for the hour cell (0), 59 for the minute cell (1).
    static int upperLimit(int cell);

    // ---- Editing
    void editCell(int cell);
    void editOff();
    bool isUsingFieldEditor() const { return isUsingFieldEditor_; }
    QLineEdit *fieldEditor() const;
    // Takes the edited text as the selected cell's value when it is within the limit.
    bool acceptNewValueInSelectedCell();
    // Editing ended with the movement (Tab, Shift-Tab, Return or another).
    void textDidEndEditing(int movement);
    // Whether the field may replace the range of its text with the string: only digits,
    // within the first two places.
    bool shouldChangeText(int location, int length, const QString &replacement);

    // ---- What is shown (geometry from the bottom left)
    QString cellText(int cell) const;
    QRectF cellRect(int cell) const { return rects_[cell]; }
    // The zone of the caret strip under a cell, from the bottom left.
    QRectF caretZone(int cell) const;

signals:
    // Editing ended with a value taken (userInfo: "NSTextMovement", "NSFieldEditor").
    void controlTextDidEndEditing(const QVariantMap &userInfo);
    // Return in a cell.
    void action();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    class FieldEditor;
    friend class FieldEditor;

    // Changes one field of the local time through the calendar.
    void setTimeField(int cell, int value);
    void showCellText(int cell, int value);
    QRectF toWidget(const QRectF &fromBottomLeft) const;
    QPointF toWidget(double x, double y) const;
    void moveFocusOn(bool next);

    QDateTime currentDate_;
    QString cellTexts_[2];
    QRectF rects_[2];
    QRectF colonRect_;
    int selected_ = 0;
    bool isUsingFieldEditor_ = false;
    QPointer<QSpinBox> stepper_;
    double stepperMidValue_ = 0;
    FieldEditor *fieldEditor_ = nullptr;
};
