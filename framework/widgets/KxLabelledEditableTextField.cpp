#include "framework/widgets/KxLabelledEditableTextField.h"

#include "framework/widgets/KxFlippedGeometry.h"

#include <QLabel>
#include <QLineEdit>

KxLabelledEditableTextField::KxLabelledEditableTextField(const QLabel *prototype, bool secure, QWidget *parent)
    : QWidget(parent)
{
    entry_ = static_cast<QLineEdit *>(KxSimilarCopy(prototype, true, secure));
    label_ = static_cast<QLabel *>(KxSimilarCopy(prototype, false, false));
    entry_->setParent(this);
    label_->setParent(this);
    const double width = prototype->width();
    entryFrame_ = QRectF(0, 0, width, entry_->height());
    labelFrame_ = QRectF(0, entryFrame_.height() + 7, width, label_->height());
    resize(int(width), int(entryFrame_.height() + 7 + labelFrame_.height()));
    applyFrames();
    // The view takes the focus for its entry.
    setFocusPolicy(entry_->focusPolicy());
    setFocusProxy(entry_);
}

void KxLabelledEditableTextField::applyFrames()
{
    // Both parts follow the view's width (also before a hidden view hears of its resize).
    entryFrame_.setWidth(width());
    labelFrame_.setWidth(width());
    const double h = height();
    entry_->setGeometry(kxgeometry::flipped(entryFrame_, h).toRect());
    label_->setGeometry(kxgeometry::flipped(labelFrame_, h).toRect());
}

void KxLabelledEditableTextField::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyFrames();
}

void KxLabelledEditableTextField::setLabel(const QString &text)
{
    label_->setText(text);
}

QString KxLabelledEditableTextField::title() const
{
    return label_->text();
}

void KxLabelledEditableTextField::setEditableText(const QString &text)
{
    entry_->setText(text);
}

QString KxLabelledEditableTextField::editableText() const
{
    return entry_->text();
}

void KxLabelledEditableTextField::setEditable(bool editable)
{
    entry_->setReadOnly(!editable);
}

void KxLabelledEditableTextField::sizeHeightToFitAllowShrinking(bool allowShrinking)
{
    applyFrames();
    KxSizeHeightToFit(label_, allowShrinking);
    labelFrame_.setHeight(label_->height());
    resize(width(), int(entryFrame_.height() + 14 + labelFrame_.height()));
    applyFrames();
}
