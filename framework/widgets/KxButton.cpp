/*
 * Keeps the plain title and its suffix apart from the text QPushButton shows, and composes that
 * text when either form is wanted. Painting adds a tint over the finished button, and a second
 * shortcut object covers the key combination with Alt.
 */
#include "framework/widgets/KxButton.h"

#include "framework/widgets/KxLayoutHelpers.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QShortcut>

KxButton::KxButton(QWidget *parent)
    : QPushButton(parent)
{
}

void KxButton::setTitleText(const QString &title)
{
    titleText_ = title;
    setText(showing_ ? QStringLiteral("%1 %2").arg(titleText_, suffix_) : titleText_);
}

void KxButton::showKeyEquivalent()
{
    const QFont f = font();
    QString shown = QStringLiteral("%1 %2").arg(titleText_, suffix_);
    // With a width of 100 and a margin of 10, a line measuring 90 still fits; anything wider
    // breaks before the suffix.
    if (KxMeasureStringWidth(shown, &f, QFontMetricsF(f).height()) > width() - widthMargin_)
        shown = QStringLiteral("%1\n%2").arg(titleText_, suffix_);
    setText(shown);
    showing_ = true;
}

void KxButton::hideKeyEquivalent()
{
    setText(titleText_);
    showing_ = false;
}

void KxButton::setColor(const QColor &color)
{
    color_ = color;
    update();
}

void KxButton::paintEvent(QPaintEvent *event)
{
    QPushButton::paintEvent(event);
    if (!color_.isValid())
        return;
    QPainter painter(this);
    // Multiplying darkens and never lightens, so the title stays readable. The colour's own alpha
    // is replaced by 0.9: over white, a tint channel of 0.5 comes out as 0.9 * 0.5 + 0.1 = 0.55.
    painter.setCompositionMode(QPainter::CompositionMode_Multiply);
    QColor tint = color_;
    tint.setAlphaF(0.9f);
    painter.fillRect(rect(), tint);
}

void KxButton::setKeyEquivalent(const QKeySequence &key)
{
    setShortcut(key);
    updateAltShortcut();
}

void KxButton::setKeyEquivalentWithOrWithoutAltKey(bool on)
{
    withOrWithoutAlt_ = on;
    updateAltShortcut();
}

void KxButton::updateAltShortcut()
{
    // Rebuilt from scratch on each change, so no shortcut for an earlier key stays active. The new
    // key must be set before this runs, since it is read back through shortcut().
    delete altShortcut_;
    altShortcut_ = nullptr;
    const QKeySequence key = shortcut();
    if (!withOrWithoutAlt_ || key.isEmpty())
        return;
    // The same key with Alt added answers too.
    const QKeyCombination combination = key[0];
    // Only the first chord of a sequence is used: Ctrl+S gives Ctrl+Alt+S.
    const QKeySequence withAlt(QKeyCombination(combination.keyboardModifiers() | Qt::AltModifier, combination.key()));
    altShortcut_ = new QShortcut(withAlt, this);
    altShortcut_->setContext(Qt::WindowShortcut);
    connect(altShortcut_, &QShortcut::activated, this, [this] {
        if (isEnabled() && isVisible())
            click();
    });
}
