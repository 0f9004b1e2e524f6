#include "framework/widgets/KxLabelledPopUpButton.h"

#include "framework/widgets/KxFlippedGeometry.h"

#include <QComboBox>
#include <QLabel>
#include <QStandardItemModel>

KxLabelledPopUpButton::KxLabelledPopUpButton(const QLabel *prototype, QWidget *parent)
    : QWidget(parent)
{
    popUp_ = new QComboBox(this);
    label_ = static_cast<QLabel *>(KxSimilarCopy(prototype, false, false));
    label_->setParent(this);
    const double width = prototype->width();
    popUpFrame_ = QRectF(0, 0, width, kPopUpHeight);
    labelFrame_ = QRectF(0, kPopUpHeight, width, label_->height());
    resize(int(width), int(kPopUpHeight + labelFrame_.height()));
    applyFrames();
    setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(popUp_);
}

void KxLabelledPopUpButton::applyFrames()
{
    // Both parts follow the view's width (also before a hidden view hears of its resize).
    popUpFrame_.setWidth(width());
    labelFrame_.setWidth(width());
    const double h = height();
    popUp_->setGeometry(kxgeometry::flipped(popUpFrame_, h).toRect());
    label_->setGeometry(kxgeometry::flipped(labelFrame_, h).toRect());
}

void KxLabelledPopUpButton::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyFrames();
}

void KxLabelledPopUpButton::setLabel(const QString &text)
{
    label_->setText(text);
}

void KxLabelledPopUpButton::setChoices(const QStringList &keys)
{
    KxPopulateTitles(popUp_, keys);
}

void KxLabelledPopUpButton::setEnabledChoiceAtIndex(bool enabled, int index)
{
    auto *model = qobject_cast<QStandardItemModel *>(popUp_->model());
    if (QStandardItem *item = model ? model->item(index) : nullptr)
        item->setEnabled(enabled);
}

int KxLabelledPopUpButton::selectedIndex() const
{
    return popUp_->currentIndex() < 0 ? -1 : popUp_->currentData().toInt();
}

void KxLabelledPopUpButton::sizeHeightToFitAllowShrinking(bool allowShrinking)
{
    applyFrames();
    KxSizeHeightToFit(label_, allowShrinking);
    labelFrame_.setHeight(label_->height());
    resize(width(), int(popUpFrame_.height() + 14 + labelFrame_.height()));
    applyFrames();
}
