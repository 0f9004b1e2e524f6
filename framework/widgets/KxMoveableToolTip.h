#pragma once

// KxMoveableToolTip: the one floating tip that follows the pointer during drags in the
// outline, a pale yellow borderless window with a line of text. It is made by the first
// setString() and lives until goAway().

#include <QPoint>
#include <QPointF>
#include <QString>

#include <memory>

class QWidget;
class ToolTipTextField;

class KxMoveableToolTip {
public:
    // Shows the text (a null text changes only the size) with the tip's top-left corner 10
    // right of and 28 above the point (in the window's coordinates) plus the offset; the tip
    // is the text's size plus 10 wide and 1 high.
    static void setString(const QString &text, const QPointF &originInWindow, const QWidget *window);
    // Added to every point given; nothing when there is no tip.
    static void setOffset(const QPointF &offset);
    // Removes the tip; the next setString makes a new one.
    static void goAway();

    // The shared tip's window and text, or null when there is none.
    static QWidget *sharedWindow();
    static ToolTipTextField *sharedTextField();

    ~KxMoveableToolTip();

private:
    KxMoveableToolTip();
    void show(const QString &text, const QPointF &originInWindow, const QWidget *window);

    QPointF offset_;
    std::unique_ptr<QWidget> window_;
    ToolTipTextField *textField_ = nullptr;
};
