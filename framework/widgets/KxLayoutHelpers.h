#pragma once

// Measuring and frame functions shared by the windows laid out in code (the shared alert, the
// status-line progress field, the Find window's rows and the questions asked in the alert).
//
// Sizes are in the widgets' own units. Where a layout is worked out with the origin at the
// bottom left (y growing upwards), the functions here that say "bottom", "top" or "grows
// upwards" convert through kxgeometry (KxFlippedGeometry.h) against the parent's height.

#include <QFont>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>

class QAbstractButton;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QWidget;

// A view that can fit its height to its content before the shared alert lays it out.
class KxHeightSizableToFit {
public:
    virtual ~KxHeightSizableToFit() = default;
    // Fits the height; when allowShrinking is false the view never gets lower than it is.
    virtual void sizeHeightToFitAllowShrinking(bool allowShrinking) = 0;
};

// ---- Measuring
// Exactly one of width and height is 0 and that one is measured: with width 0 the width of
// the text on one line; with height 0 the height of the text wrapped at width, times 1.1.
// 0 for an empty text. A null font is the application's font.
double KxMeasureStringDrawing(const QString &text, const QFont *font, double width, double height);
// The one-line width (height 0: no limit).
double KxMeasureStringWidth(const QString &text, const QFont *font, double height = 0);
// The wrapped height times 1.1 (width 0: no limit).
double KxMeasureStringHeight(const QString &text, const QFont *font, double width = 0);
// The font's default line height plus 1 (table rows).
double KxRowHeightForFont(const QFont &font);

// ---- Frames (bottom-left vocabulary converted against the parent's height; a widget
// without a parent counts from its screen position as Qt has it)
namespace kxlayout {
double leftEdge(const QWidget *w);
double rightEdge(const QWidget *w);
double centerX(const QWidget *w);
double bottom(const QWidget *w);
double top(const QWidget *w);
double centerY(const QWidget *w);
void setLeftEdge(QWidget *w, double x);
void setRightEdge(QWidget *w, double x);
void setCenterX(QWidget *w, double x);
void setBottom(QWidget *w, double y);
void setTop(QWidget *w, double y);
void setCenterY(QWidget *w, double y);
void setWidth(QWidget *w, double width);
// The bottom edge stays where it is: the view grows upwards.
void setHeight(QWidget *w, double height);
void deltaXW(QWidget *w, double dx, double dw);
void deltaYH(QWidget *w, double dy, double dh);
}  // namespace kxlayout

// Moves the frame by (dx, dy) (dy upwards).
void KxMoveView(QWidget *view, double dx, double dy);
// Grows the frame by (dw, dh), the bottom-left corner kept.
void KxResizeView(QWidget *view, double dw, double dh);
// Grows the view by left + right and top + bottom; the subviews keep their place relative to
// the old area (moved right by left, up by bottom).
void KxResizeViewMovingSubviews(QWidget *view, double left, double right, double top, double bottom);
// Resizes a window's content (its central widget when it has one) and the window by those
// amounts, keeping the window's left and top edges; returns the content.
QWidget *KxResizeWindowAndContent(QWidget *window, double left, double right, double top, double bottom,
                                  bool moveSubviews);

// ---- Buttons
// Width = the title's one-line width in the button's font plus margin; returns the frame.
QRect KxSetButtonWidthToFitTitle(QAbstractButton *button, double margin);
// Sets the title and fits the width (title + 40); a null title does nothing.
void KxSetAndResizeForTitle(QAbstractButton *button, const QString &title);
// A new button (the caller owns it) titled with the localised key: height = the font's
// ascent + descent + 20, width = title width + 40; its left edge at x, or when x is 0 its
// right edge at rightEdge; its bottom at y within a parent of height parentHeight.
QPushButton *KxCreateButton(const QString &key, const QFont *font, double x, double rightEdge, double y,
                            double parentHeight);
// Removes every item, sets the small system font, and adds one item per key with its
// localised title and the tags 0, 1, 2 ... as item data; chosen calls action with the tag.
void KxPopulateTitles(QComboBox *popUp, const QStringList &keys, const std::function<void(int)> &action = {});

// A checkbox's state: -1 shows it mixed and disables it; 0 clear and 1 ticked, enabled.
void KxSetButtonStateAndMode(int state, QCheckBox *checkbox);
// Gives the items the tags 0, 1, 2 ... (their data) in order.
void KxSetTagsInMenuItemArray(const QList<QAction *> &items);

// ---- Text fields
// New height = the text's wrapped height at the field's width; without allowShrinking a
// larger current height stays. The bottom edge stays (the field grows upwards).
void KxSizeHeightToFit(QLabel *field, bool allowShrinking);
// Sizes a field shown in a QScrollArea to its text in the directions asked (width: one line;
// height: wrapped at its width; both: its natural size, 1.1 times as high). In each direction
// asked, a field larger than the scroll area's view gets its size and a scroll bar; a smaller
// one gets the view's size and no scroll bar. Nothing when the field is in no scroll area.
void KxResizeForEnclosingScrollView(QLabel *field, bool fitWidth, bool fitHeight);
// A field like the prototype (frame and font), without border: a QLineEdit when editable
// (4 higher, with background; echoes no text when secure), else a QLabel showing plain text.
// The caller owns it.
QWidget *KxSimilarCopy(const QLabel *prototype, bool editable, bool secure);

// ---- Keyboard loop
// Chains the widgets that take the focus, in order, into the window's tab order; the first
// of them gets the focus. Returns that first widget (null when none takes the focus).
QWidget *KxChainKeyViews(const QList<QWidget *> &views);
