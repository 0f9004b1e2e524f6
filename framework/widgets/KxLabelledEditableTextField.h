#pragma once

// KxLabelledEditableTextField: a label above an entry field, both made like a prototype field
// and as wide as it; used for the account questions asked inside the shared alert.

#include "framework/widgets/KxLabelledControl.h"

class QLineEdit;

class KxLabelledEditableTextField : public KxLabelledControl {
    Q_OBJECT

public:
    // The entry is secure (shows no text) when asked.
    KxLabelledEditableTextField(const QLabel *prototype, bool secure, QWidget *parent = nullptr);

    QString title() const;
    void setEditableText(const QString &text);
    QString editableText() const;
    void setEditable(bool editable);

    QLineEdit *editableField() const { return entry_; }

private:
    KxLabelledEditableTextField(const QLabel *prototype, QLineEdit *entry, QWidget *parent);

    QLineEdit *entry_ = nullptr;
};
