#pragma once

// KxLabelledControl: a control with a label above it, as wide as a prototype field (normally
// the shared alert's message prototype); the base of the labelled entry field and pop-up menu
// asked inside the shared alert. The label is made like the prototype and shows plain text.

#include "framework/widgets/KxLayoutHelpers.h"

#include <QRectF>
#include <QWidget>

class QLabel;

class KxLabelledControl : public QWidget, public KxHeightSizableToFit {
    Q_OBJECT

public:
    void setLabel(const QString &text);

    // The label fits its text; the view becomes control + 14 + label high.
    void sizeHeightToFitAllowShrinking(bool allowShrinking) override;

    QLabel *labelField() const { return label_; }

protected:
    // The view takes control (controlHeight high) with the label gap points above it, and
    // hands the focus to the control.
    KxLabelledControl(const QLabel *prototype, QWidget *control, double controlHeight, double gap,
                      Qt::FocusPolicy focusPolicy, QWidget *parent);

    void resizeEvent(QResizeEvent *event) override;

private:
    void applyFrames();

    QLabel *label_ = nullptr;
    QWidget *control_ = nullptr;
    // The parts' frames from the view's bottom left.
    QRectF labelFrame_, controlFrame_;
};
