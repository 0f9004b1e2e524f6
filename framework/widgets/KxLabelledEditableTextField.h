#pragma once

// KxLabelledEditableTextField: a label above an entry field, both made like a prototype field
// (normally the shared alert's message prototype) and as wide as it; used for the account
// questions asked inside the shared alert. The label shows plain text.

#include "framework/widgets/KxLayoutHelpers.h"

#include <QRectF>
#include <QWidget>

class QLabel;
class QLineEdit;

class KxLabelledEditableTextField : public QWidget, public KxHeightSizableToFit {
    Q_OBJECT

public:
    // The entry is secure (shows no text) when asked.
    KxLabelledEditableTextField(const QLabel *prototype, bool secure, QWidget *parent = nullptr);

    void setLabel(const QString &text);
    QString title() const;
    void setEditableText(const QString &text);
    QString editableText() const;
    void setEditable(bool editable);

    // The label fits its text; the view becomes entry + 14 + label high.
    void sizeHeightToFitAllowShrinking(bool allowShrinking) override;

    QLabel *labelField() const { return label_; }
    QLineEdit *editableField() const { return entry_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyFrames();

    QLabel *label_ = nullptr;
    QLineEdit *entry_ = nullptr;
    // The parts' frames from the view's bottom left.
    QRectF labelFrame_, entryFrame_;
};
