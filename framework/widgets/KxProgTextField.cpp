/*
 * Lays out one row: text at the left, a progress bar or a link after it, and a cancel button at
 * the right end. The parts are made when first asked for and are mostly put out of the way by a
 * zero width instead of being hidden, so the layout sums need no special cases. Progress calls
 * change value_, max_, indeterminate_ or animating_ and then let updateBar carry that state to the
 * bar. displayIndeterminateWithLocalizedVerb and displayOnlyText each switch the whole row to
 * another mode.
 */
#include "framework/widgets/KxProgTextField.h"

#include "framework/KxLocalizedString.h"
#include "framework/widgets/KxFlippedGeometry.h"
#include "framework/widgets/KxLayoutHelpers.h"
#include "framework/widgets/KxRolloverButton.h"
#include "framework/widgets/KxTruncatingTextField.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QThread>

#include <cmath>

namespace {

// QProgressBar counts in whole numbers, so fractions are scaled to this many steps, 0.01% each.
constexpr int kBarSteps = 10000;
const QRectF kRestingBar(0, 0, 100, 10);

// The cancel button's stop sign: a red octagon with a white bar, side pixels square.
QIcon stopIcon(int side)
{
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // This cut makes all eight sides equal: for a side of 20, c is about 5.86, the straight edges
    // are 8.28 and the slanted ones 5.86 times the root of 2, also 8.28.
    const double s = side, c = s * 0.2929;  // corner cut of a regular octagon
    QPainterPath octagon;
    octagon.moveTo(c, 0);
    octagon.lineTo(s - c, 0);
    octagon.lineTo(s, c);
    octagon.lineTo(s, s - c);
    octagon.lineTo(s - c, s);
    octagon.lineTo(c, s);
    octagon.lineTo(0, s - c);
    octagon.lineTo(0, c);
    octagon.closeSubpath();
    p.fillPath(octagon, QColor(200, 30, 30));
    p.fillRect(QRectF(s * 0.22, s * 0.42, s * 0.56, s * 0.16), Qt::white);
    return QIcon(pixmap);
}

int measuredWidth(const QString &text, const QFont &font, double heightLimit = 0)
{
    // Rounded up, so that a fraction of a pixel does not cut the last letter.
    return int(std::ceil(KxMeasureStringWidth(text, &font, heightLimit)));
}

}  // namespace

KxProgTextField::KxProgTextField(const QRect &frame, QWidget *parent)
    : QWidget(parent)
{
    // The height of the given frame is ignored; the row is always kHeight high.
    setGeometry(frame.x(), frame.y(), frame.width(), kHeight);
    setFixedHeight(kHeight);
}

KxProgTextField::~KxProgTextField() = default;

QSize KxProgTextField::sizeHint() const
{
    return QSize(width(), kHeight);
}

int KxProgTextField::textSize() const
{
    return int(std::floor(0.8 * height()));
}

int KxProgTextField::textBarWidth() const
{
    // A cancel button put away by hideCancelButton has width 0 and so gives its room back here.
    return width() - (cancelButton_ ? cancelButton_->width() : 0);
}

void KxProgTextField::setPartFrame(QWidget *part, const QRectF &flippedFrame)
{
    part->setGeometry(kxgeometry::flipped(flippedFrame, height()).toRect());
}

KxTruncatingTextField *KxProgTextField::textField()
{
    if (!textField_) {
        textField_ = new KxTruncatingTextField(this);
        textField_->setTruncationStyle(KxTruncatingTextField::TruncateHead);
        QFont font = QApplication::font();
        font.setPixelSize(textSize());
        textField_->setFont(font);
        textField_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // No width until a layout call gives it one.
        setPartFrame(textField_, QRectF(0, 0, 0, height()));
        textField_->show();
    }
    return textField_;
}

QProgressBar *KxProgTextField::progBar()
{
    if (!progBar_) {
        progBar_ = new QProgressBar(this);
        progBar_->setTextVisible(false);
        setPartFrame(progBar_, kRestingBar);
        progBar_->hide();  // not shown while stopped
    }
    return progBar_;
}

KxRolloverButton *KxProgTextField::hyperButton()
{
    if (!hyperButton_) {
        hyperButton_ = new KxRolloverButton(this);
        setPartFrame(hyperButton_, QRectF(0, 0, 0, height()));
        // The action is read at the time of the click, so this one connection serves each later
        // action. The test matters because calling an empty std::function throws.
        connect(hyperButton_, &QPushButton::clicked, this, [this] {
            if (hyperAction_)
                hyperAction_();
        });
        hyperButton_->show();
    }
    return hyperButton_;
}

KxRolloverButton *KxProgTextField::cancelButton()
{
    if (!cancelButton_) {
        cancelButton_ = new KxRolloverButton(this);
        const int side = height();
        setPartFrame(cancelButton_, QRectF(width() - side, 0, side, side));
        cancelButton_->setIcon(stopIcon(side));
        cancelButton_->setIconSize(QSize(side, side));
        cancelButton_->setToolTip(KxLocalizedString(QStringLiteral("cancel")));
        connect(cancelButton_, &QPushButton::clicked, this, [this] {
            if (cancelAction_)
                cancelAction_();
        });
        cancelButton_->show();
    }
    return cancelButton_;
}

void KxProgTextField::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The cancel button stays at the right end.
    if (cancelButton_)
        cancelButton_->move(width() - height(), cancelButton_->y());
}

void KxProgTextField::hideCancelButton()
{
    if (!cancelButton_)
        return;
    // Taken before the resize, since this is the area to repaint.
    const QRect old = cancelButton_->geometry();
    cancelButton_->resize(0, cancelButton_->height());
    update(old);
}

void KxProgTextField::setHasCancelButtonWithTarget(std::function<void()> action)
{
    if (!action) {
        hideCancelButton();
        cancelAction_ = {};
        return;
    }
    KxRolloverButton *button = cancelButton();
    cancelAction_ = std::move(action);
    // hideCancelButton left the height and the left edge alone, so restoring the width is enough
    // to bring the button back.
    button->resize(button->height(), button->height());
    button->update();
}

void KxProgTextField::setBarWidth(int barWidth, int textWidth)
{
    setPartFrame(textField(), QRectF(0, 0, textWidth, height()));
    if (barWidth > 0)
        setPartFrame(progBar(), QRectF(textWidth, 0, barWidth, height()));
    update();
}

void KxProgTextField::setProgressBarWidth(int width)
{
    // In a row of 300 with a cancel button of 20, a bar of 100 leaves 180 for the text.
    setBarWidth(width, textBarWidth() - width);
}

void KxProgTextField::setTextWidthForText()
{
    KxTruncatingTextField *field = textField();
    // The text gets what it needs, up to the room there is. With 280 free, a text of 90 leaves a
    // bar of 190, while one of 400 is held to 280 and leaves none.
    const int t = std::min(measuredWidth(field->text(), field->font()), textBarWidth());
    setBarWidth(textBarWidth() - t, t);
}

void KxProgTextField::setVerb(const QString &text, bool resize)
{
    textField()->setText(text);
    // Without the resize the widths stay, so the bar does not move as the text changes.
    if (resize)
        setTextWidthForText();
}

void KxProgTextField::displayIndeterminateWithLocalizedVerb(bool indeterminate, const QString &verb)
{
    // Comes first because it stops the bar and clears the text set below. It also puts the cancel
    // button away, so a caller that wants one sets it after this call.
    clearAll();
    textField()->setText(verb + QChar(0x2026));
    indeterminate_ = indeterminate;
    animating_ = true;
    updateBar();
    setTextWidthForText();
    display();
}

void KxProgTextField::displayIndeterminateWithLocalizableVerb(bool indeterminate, const QString &verbKey)
{
    displayIndeterminateWithLocalizedVerb(indeterminate, KxLocalizedString(verbKey));
}

void KxProgTextField::setMaxValue(double maxValue)
{
    // A known maximum makes the bar determinate and shows it. value_ is kept, here and in
    // clearAll, so a caller that starts a new count sets it as well.
    indeterminate_ = false;
    max_ = maxValue;
    animating_ = true;
    updateBar();
}

void KxProgTextField::setIndeterminate(bool indeterminate)
{
    indeterminate_ = indeterminate;
    updateBar();
}

void KxProgTextField::setDoubleValue(double value)
{
    value_ = value;
    updateBar();
}

void KxProgTextField::incrementDoubleValueBy(double delta)
{
    // The sum is not limited here, only when shown, so an overshoot is remembered and a later
    // negative step starts from the true total.
    value_ += delta;
    updateBar();
}

void KxProgTextField::incrementDoubleValueByFromAnyThread(double delta)
{
    if (QThread::currentThread() == thread()) {
        incrementDoubleValueBy(delta);
        return;
    }
    // Widgets may be used only from their own thread, so the step is queued there. With this
    // object as the context, a step still waiting when the object is destroyed is dropped.
    QMetaObject::invokeMethod(this, [this, delta] { incrementDoubleValueBy(delta); }, Qt::QueuedConnection);
}

void KxProgTextField::updateBar()
{
    QProgressBar *bar = progBar();
    if (indeterminate_) {
        bar->setRange(0, 0);  // a busy bar moves by itself
    } else {
        bar->setRange(0, kBarSteps);
        // A maximum of 0 or less shows an empty bar and avoids the division. A value of 50 out of
        // 200 gives 0.25 and step 2500; 250 out of 200 is held to 10000.
        const double fraction = max_ > 0 ? value_ / max_ : 0;
        bar->setValue(int(std::lround(std::clamp(fraction, 0.0, 1.0) * kBarSteps)));
    }
    // While stopped, new values are taken but the bar stays hidden.
    bar->setVisible(animating_);
}

void KxProgTextField::resetBar()
{
    QProgressBar *bar = progBar();
    setPartFrame(bar, kRestingBar);
    animating_ = false;
    bar->hide();
}

void KxProgTextField::displayOnlyText(const QString &text, const QString &hyperText, std::function<void()> action)
{
    // Done before measuring, so that textBarWidth below counts the whole row.
    hideCancelButton();
    int linkWidth = 0;
    KxRolloverButton *link = hyperButton();
    if (!hyperText.isNull()) {
        QFont font = QApplication::font();
        font.setPixelSize(11);
        font.setUnderline(true);
        link->setFont(font);
        QPalette palette = link->palette();
        palette.setColor(QPalette::ButtonText, Qt::blue);
        link->setPalette(palette);
        link->setText(hyperText);
        linkWidth = measuredWidth(hyperText, font, 100);
        hyperAction_ = std::move(action);
    } else {
        link->setText(QString());
        // Dropping the old action also releases whatever it had captured.
        hyperAction_ = {};
    }
    KxTruncatingTextField *field = textField();
    field->setText(text);
    // The link reads as the next word of the sentence: a space stands between them.
    const bool spaced = text.isEmpty() || text.back().isSpace();
    const int gap = linkWidth > 0 && !spaced ? QFontMetrics(field->font()).horizontalAdvance(QLatin1Char(' ')) : 0;
    // The link keeps its full width and the text gives way. In a row of 300 with a link of 60 and
    // a gap of 4, a text of 400 gets 236 and the link starts at 240.
    const int textWidth =
        std::max(0, std::min(measuredWidth(text, field->font()), textBarWidth() - linkWidth - gap));
    setPartFrame(field, QRectF(0, 0, textWidth, height()));
    setPartFrame(link, QRectF(textWidth + gap, 0, linkWidth, height()));
    resetBar();
    display();
}

void KxProgTextField::clearAll()
{
    hideCancelButton();
    KxTruncatingTextField *field = textField();
    field->setText(QString());
    setPartFrame(field, QRectF(0, 0, 0, height()));
    KxRolloverButton *link = hyperButton();
    link->setText(QString());
    hyperAction_ = {};
    setPartFrame(link, QRectF(0, 0, 0, height()));
    resetBar();
}

void KxProgTextField::displayClearAll()
{
    clearAll();
    display();
}

void KxProgTextField::display()
{
    // Paints at once instead of waiting for the event loop, so the change is seen even if the
    // caller goes on to block this thread.
    repaint();
}
