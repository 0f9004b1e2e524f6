/*
 * Puts a combo box under the label and reads the choice back through the tags that
 * KxPopulateTitles stores as item data.
 */
#include "framework/widgets/KxLabelledPopUpButton.h"

#include <QComboBox>
#include <QStandardItemModel>

KxLabelledPopUpButton::KxLabelledPopUpButton(const QLabel *prototype, QWidget *parent)
    : KxLabelledPopUpButton(prototype, new QComboBox, parent)
{
}

KxLabelledPopUpButton::KxLabelledPopUpButton(const QLabel *prototype, QComboBox *popUp, QWidget *parent)
    : KxLabelledControl(prototype, popUp, kPopUpHeight, 0, Qt::StrongFocus, parent), popUp_(popUp)
{
}

void KxLabelledPopUpButton::setChoices(const QStringList &keys)
{
    KxPopulateTitles(popUp_, keys);
}

void KxLabelledPopUpButton::setEnabledChoiceAtIndex(bool enabled, int index)
{
    auto *model = qobject_cast<QStandardItemModel *>(popUp_->model());
    // An index outside the list gives a null item and changes nothing.
    if (QStandardItem *item = model ? model->item(index) : nullptr)
        item->setEnabled(enabled);
}

int KxLabelledPopUpButton::selectedIndex() const
{
    // An empty menu has no current index; its missing data would otherwise read as 0, a valid tag.
    return popUp_->currentIndex() < 0 ? -1 : popUp_->currentData().toInt();
}
