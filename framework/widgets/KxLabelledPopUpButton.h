#pragma once

// KxLabelledPopUpButton: a label directly above a pop-up menu of localised choices, as wide
// as a prototype field; used for questions asked inside the shared alert.

#include "framework/widgets/KxLayoutHelpers.h"

#include <QRectF>
#include <QStringList>
#include <QWidget>

class QComboBox;
class QLabel;

class KxLabelledPopUpButton : public QWidget, public KxHeightSizableToFit {
    Q_OBJECT

public:
    static constexpr int kPopUpHeight = 22;

    explicit KxLabelledPopUpButton(const QLabel *prototype, QWidget *parent = nullptr);

    void setLabel(const QString &text);
    // One choice per localisation key, tagged 0, 1, 2 ...
    void setChoices(const QStringList &keys);
    void setEnabledChoiceAtIndex(bool enabled, int index);
    // The chosen item's tag (its index); -1 with no choices.
    int selectedIndex() const;

    void sizeHeightToFitAllowShrinking(bool allowShrinking) override;

    QLabel *labelField() const { return label_; }
    QComboBox *popUpButton() const { return popUp_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyFrames();

    QLabel *label_ = nullptr;
    QComboBox *popUp_ = nullptr;
    QRectF labelFrame_, popUpFrame_;
};
