/*
 * Builds the entry field and its label from one prototype and passes text and editability through
 * to the entry. The layout is the base class's.
 */
#include "framework/widgets/KxLabelledEditableTextField.h"

#include <QLabel>
#include <QLineEdit>

KxLabelledEditableTextField::KxLabelledEditableTextField(const QLabel *prototype, bool secure, QWidget *parent)
    : KxLabelledEditableTextField(prototype, static_cast<QLineEdit *>(KxSimilarCopy(prototype, true, secure)), parent)
{
}

// The entry is made before this constructor runs, because the base needs its height and focus
// policy; KxSimilarCopy made it 4 higher than the prototype.
KxLabelledEditableTextField::KxLabelledEditableTextField(const QLabel *prototype, QLineEdit *entry, QWidget *parent)
    : KxLabelledControl(prototype, entry, entry->height(), 7, entry->focusPolicy(), parent), entry_(entry)
{
}

QString KxLabelledEditableTextField::title() const
{
    return labelField()->text();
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
