/*
 * Measures text and places widgets with it, mostly in coordinates that grow upwards from the
 * parent's bottom left. The vertical setters read a flipped frame, change it and write it back, so
 * they depend on the parent's height at the time of the call. The button and label functions build
 * on the measuring functions, which treat a zero side as the one to find. The rest fills menus,
 * sets states and tags, copies fields and links the tab order.
 */
#include "framework/widgets/KxLayoutHelpers.h"

#include "framework/KxLocalizedString.h"
#include "framework/widgets/KxFlippedGeometry.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <syslog.h>

#include <cmath>

namespace {

// Stands for "no limit" where a 0 would be taken as the side to measure.
constexpr double kUnlimited = 1e8;

double parentHeight(const QWidget *w)
{
    // A widget without a parent is flipped against the primary screen's bottom edge, as saved
    // window frames are.
    return w->parentWidget() ? w->parentWidget()->height() : kxgeometry::flippedScreenHeight();
}

// The frame with its origin at the bottom left of the parent.
QRectF flippedFrame(const QWidget *w)
{
    return kxgeometry::flipped(QRectF(w->geometry()), parentHeight(w));
}

void setFlippedFrame(QWidget *w, const QRectF &frame)
{
    w->setGeometry(kxgeometry::flipped(frame, parentHeight(w)).toRect());
}

QFont smallSystemFont()
{
    QFont f = QApplication::font();
    f.setPointSizeF(f.pointSizeF() * 11.0 / 13.0);
    return f;
}

}  // namespace

double KxMeasureStringDrawing(const QString &text, const QFont *font, double width, double height)
{
    if (text.isEmpty())
        return 0;
    // A wrong pair is only logged and measuring goes on: width 0 still gives a width, any other
    // width gives a wrapped height.
    if ((width == 0) == (height == 0))
        syslog(LOG_ERR, "Error 493-2976 KxMeasureStringDrawing");
    QFont f;
    if (font) {
        f = *font;
    } else {
        syslog(LOG_WARNING, "Warning: 493-2995 KxMeasureStringDrawing");
        f = QApplication::font();
    }
    const QFontMetricsF metrics(f);
    if (width == 0) {
        // Without Qt::TextWordWrap only line breaks in the text itself start a new line, so the
        // result is the width of the widest line.
        const QRectF used =
            metrics.boundingRect(QRectF(0, 0, kUnlimited, height == 0 ? kUnlimited : height), Qt::AlignLeft | Qt::AlignTop, text);
        return used.width();
    }
    const QRectF used =
        metrics.boundingRect(QRectF(0, 0, width, kUnlimited), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
    return used.height() * 1.1;
}

double KxMeasureStringWidth(const QString &text, const QFont *font, double height)
{
    // Replacing a 0 height leaves width as the only zero side, which selects the width branch
    // without an error entry.
    return KxMeasureStringDrawing(text, font, 0, height == 0 ? kUnlimited : height);
}

double KxMeasureStringHeight(const QString &text, const QFont *font, double width)
{
    return KxMeasureStringDrawing(text, font, width == 0 ? kUnlimited : width, 0);
}

double KxRowHeightForFont(const QFont &font)
{
    return QFontMetricsF(font).lineSpacing() + 1;
}

namespace kxlayout {

double leftEdge(const QWidget *w) { return w->x(); }
double rightEdge(const QWidget *w) { return w->x() + w->width(); }
double centerX(const QWidget *w) { return w->x() + w->width() / 2.0; }
double bottom(const QWidget *w) { return flippedFrame(w).y(); }
double top(const QWidget *w) { return flippedFrame(w).y() + w->height(); }
double centerY(const QWidget *w) { return flippedFrame(w).y() + w->height() / 2.0; }

void setLeftEdge(QWidget *w, double x) { w->move(qRound(x), w->y()); }
// A widget 80 wide with its right edge set to 300 gets its left edge at 220.
void setRightEdge(QWidget *w, double x) { setLeftEdge(w, x - w->width()); }
void setCenterX(QWidget *w, double x) { setLeftEdge(w, x - w->width() / 2.0); }

// Only y changes in the flipped frame, so the size is kept; setTop and setCenterY come here after
// taking off the height or half of it.
void setBottom(QWidget *w, double y)
{
    QRectF f = flippedFrame(w);
    f.moveTop(y);  // in the flipped frame "top" of the rectangle is its bottom-left y
    setFlippedFrame(w, f);
}

void setTop(QWidget *w, double y) { setBottom(w, y - w->height()); }
void setCenterY(QWidget *w, double y) { setBottom(w, y - w->height() / 2.0); }

void setWidth(QWidget *w, double width) { w->resize(qRound(width), w->height()); }

void setHeight(QWidget *w, double height)
{
    // In the flipped frame y is the bottom edge, and QRectF::setHeight keeps y. In a parent 200
    // high, a widget at Qt y 50 and 20 high has its bottom at 130; made 30 high, it goes to Qt y
    // 200 - 130 - 30 = 40.
    QRectF f = flippedFrame(w);
    f.setHeight(height);
    setFlippedFrame(w, f);
}

void deltaXW(QWidget *w, double dx, double dw)
{
    w->setGeometry(qRound(w->x() + dx), w->y(), qRound(w->width() + dw), w->height());
}

void deltaYH(QWidget *w, double dy, double dh)
{
    QRectF f = flippedFrame(w);
    // Moves the bottom edge by dy first; the added height then extends the top.
    f.translate(0, dy);
    f.setHeight(f.height() + dh);
    setFlippedFrame(w, f);
}

}  // namespace kxlayout

void KxMoveView(QWidget *view, double dx, double dy)
{
    // Upwards is towards a smaller y here.
    view->move(qRound(view->x() + dx), qRound(view->y() - dy));
}

void KxResizeView(QWidget *view, double dw, double dh)
{
    kxlayout::deltaYH(view, 0, dh);
    kxlayout::deltaXW(view, 0, dw);
}

namespace {

void moveChildren(QWidget *view, double left, double top)
{
    // Kept in place against the old area's bottom left: right by left; the top grew, so
    // down by top in Qt's coordinates.
    if (left == 0 && top == 0)
        return;
    for (QObject *child : view->children()) {
        // Child windows are left out because their positions are on the screen, not inside this
        // view.
        if (auto *w = qobject_cast<QWidget *>(child); w && !w->isWindow())
            w->move(qRound(w->x() + left), qRound(w->y() + top));
    }
}

}  // namespace

void KxResizeViewMovingSubviews(QWidget *view, double left, double right, double top, double bottom)
{
    // With top 10 and bottom 5 the children go 10 down from the view's top while the view grows 15
    // upwards, so they end 5 further from its bottom.
    moveChildren(view, left, top);
    KxResizeView(view, left + right, top + bottom);
    view->update();
}

QWidget *KxResizeWindowAndContent(QWidget *window, double left, double right, double top, double bottom,
                                  bool moveSubviews)
{
    QWidget *content = window;
    if (auto *main = qobject_cast<QMainWindow *>(window); main && main->centralWidget())
        content = main->centralWidget();
    if (moveSubviews)
        moveChildren(content, left, top);
    // A window that is its own content is resized only once, below.
    if (content != window)
        content->resize(qRound(content->width() + left + right), qRound(content->height() + top + bottom));
    // The window keeps its left and top edges.
    window->resize(qRound(window->width() + left + right), qRound(window->height() + top + bottom));
    window->update();
    return content;
}

QRect KxSetButtonWidthToFitTitle(QAbstractButton *button, double margin)
{
    const QFont font = button->font();
    const double width = KxMeasureStringWidth(button->text(), &font, button->height());
    // Rounded up so that a fraction of a unit doesn't cut the title.
    button->resize(qRound(std::ceil(width + margin)), button->height());
    return button->geometry();
}

void KxSetAndResizeForTitle(QAbstractButton *button, const QString &title)
{
    // Only a null title is ignored; an empty one is set and leaves the button 40 wide.
    if (title.isNull())
        return;
    button->setText(title);
    const QFont font = button->font();
    button->resize(qRound(std::ceil(KxMeasureStringWidth(title, &font, 100) + 40)), button->height());
}

QPushButton *KxCreateButton(const QString &key, const QFont *font, double x, double rightEdge, double y,
                            double parentHeight)
{
    auto *button = new QPushButton(KxLocalizedString(key));
    const QFont f = font ? *font : QApplication::font(button);
    button->setFont(f);
    const QFontMetricsF metrics(f);
    const double height = metrics.ascent() + metrics.descent() + 20;
    const double width = KxMeasureStringWidth(button->text(), &f, height) + 40;
    // With x 0, rightEdge 400 and a width of 90 the left edge is 310. A left edge of exactly 0
    // can't be asked for through x.
    const double left = x != 0 ? x : rightEdge - width;
    // The new button has no parent yet, so the height to flip against comes from the caller.
    button->setGeometry(kxgeometry::flipped(QRectF(left, y, std::ceil(width), std::ceil(height)), parentHeight).toRect());
    return button;
}

void KxPopulateTitles(QComboBox *popUp, const QStringList &keys, const std::function<void(int)> &action)
{
    // The previous population's action goes with its holder.
    static const char *const holderName = "KxPopulateTitlesAction";
    delete popUp->findChild<QObject *>(QString::fromLatin1(holderName), Qt::FindDirectChildrenOnly);
    popUp->clear();
    popUp->setFont(smallSystemFont());
    for (int i = 0; i < keys.size(); ++i)
        popUp->addItem(KxLocalizedString(keys.at(i)), i);
    if (action) {
        // The holder is the connection's context: deleting it cuts the connection, so a
        // repopulated menu doesn't call an old action as well. As a child of the menu it also goes
        // when the menu does.
        auto *holder = new QObject(popUp);
        holder->setObjectName(QString::fromLatin1(holderName));
        // activated comes from the user's choice, so filling the menu or setting its index in code
        // doesn't call the action.
        QObject::connect(popUp, &QComboBox::activated, holder,
                         [popUp, action](int index) { action(popUp->itemData(index).toInt()); });
    }
}

void KxSetButtonStateAndMode(int state, QCheckBox *checkbox)
{
    if (state == -1) {
        checkbox->setTristate(true);
        checkbox->setCheckState(Qt::PartiallyChecked);
        checkbox->setEnabled(false);
        return;
    }
    // Any state other than 0 and -1 ticks the box. Enabling it undoes an earlier mixed state's
    // disabling.
    checkbox->setCheckState(state ? Qt::Checked : Qt::Unchecked);
    checkbox->setEnabled(true);
}

void KxSetTagsInMenuItemArray(const QList<QAction *> &items)
{
    for (int i = 0; i < items.size(); ++i)
        items.at(i)->setData(i);
}

void KxSizeHeightToFit(QLabel *field, bool allowShrinking)
{
    const QFont font = field->font();
    // A measured 30.2 becomes 31; a field already 40 high stays at 40 unless it may shrink.
    double height = std::ceil(KxMeasureStringHeight(field->text(), &font, field->width()));
    if (!allowShrinking && field->height() > height)
        height = field->height();
    kxlayout::setHeight(field, height);
}

void KxResizeForEnclosingScrollView(QLabel *field, bool fitWidth, bool fitHeight)
{
    // QScrollArea puts its widget inside a viewport, so the scroll area is the field's
    // grandparent.
    QWidget *viewport = field->parentWidget();
    auto *scroll = viewport ? qobject_cast<QScrollArea *>(viewport->parentWidget()) : nullptr;
    if (!scroll || (!fitWidth && !fitHeight))
        return;
    const QFont font = field->font();
    QSizeF needed;
    if (fitWidth && fitHeight) {
        const QSize natural = field->sizeHint();
        needed = QSizeF(natural.width(), natural.height() * 1.1);
    } else if (fitHeight) {
        needed = QSizeF(field->width(), KxMeasureStringHeight(field->text(), &font, field->width()));
    } else {
        needed = QSizeF(KxMeasureStringWidth(field->text(), &font, field->height()), field->height());
    }
    // This is the viewport's size as if no scroll bars were shown, so bars left from an earlier
    // call don't affect the result.
    const QSize available = scroll->maximumViewportSize();
    QSize size = field->size();
    if (fitWidth) {
        // In a view 300 wide, a text needing 420.5 gets a bar and a field 421 wide; one needing
        // 120 gets no bar and a field 300 wide.
        const bool scrolls = needed.width() > available.width();
        scroll->setHorizontalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        size.setWidth(scrolls ? int(std::ceil(needed.width())) : available.width());
    }
    if (fitHeight) {
        const bool scrolls = needed.height() > available.height();
        scroll->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        size.setHeight(scrolls ? int(std::ceil(needed.height())) : available.height());
    }
    field->resize(size);
    scroll->viewport()->update();
}

QWidget *KxSimilarCopy(const QLabel *prototype, bool editable, bool secure)
{
    if (editable) {
        auto *edit = new QLineEdit;
        edit->setFont(prototype->font());
        edit->setFrame(false);
        edit->setAutoFillBackground(true);
        if (secure)
            edit->setEchoMode(QLineEdit::Password);
        const QRect g = prototype->geometry();
        // A prototype at y 20 and 17 high gives an entry at y 16 and 21 high; both end at 37.
        edit->setGeometry(g.x(), g.y() - 4, g.width(), g.height() + 4);  // 4 higher, bottom kept
        return edit;
    }
    auto *label = new QLabel;
    label->setFont(prototype->font());
    // Plain text keeps markup in a label's text from being interpreted.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(prototype->wordWrap());
    label->setAlignment(prototype->alignment());
    label->setAutoFillBackground(false);
    label->setGeometry(prototype->geometry());
    return label;
}

QWidget *KxChainKeyViews(const QList<QWidget *> &views)
{
    QWidget *first = nullptr;
    QWidget *previous = nullptr;
    for (QWidget *view : views) {
        if (!view || !view->isEnabled() || !(view->focusPolicy() & Qt::TabFocus))
            continue;
        if (!first) {
            first = view;
            view->setFocus(Qt::OtherFocusReason);
        } else {
            // Links to the last accepted widget, not to the neighbour in the list: with A, a
            // disabled B and C, A leads to C. Qt needs both widgets in the same window.
            QWidget::setTabOrder(previous, view);
        }
        previous = view;
    }
    return first;
}
