#pragma once

// KxLabelledPopUpButton: a label directly above a pop-up menu of localised choices, as wide
// as a prototype field; used for questions asked inside the shared alert.

#include "framework/widgets/KxLabelledControl.h"

#include <QStringList>

class QComboBox;

class KxLabelledPopUpButton : public KxLabelledControl {
    Q_OBJECT

public:
    static constexpr int kPopUpHeight = 22;

    explicit KxLabelledPopUpButton(const QLabel *prototype, QWidget *parent = nullptr);

    // One choice per localisation key, tagged 0, 1, 2 ...
    void setChoices(const QStringList &keys);
    void setEnabledChoiceAtIndex(bool enabled, int index);
    // The chosen item's tag (its index); -1 with no choices.
    int selectedIndex() const;

    QComboBox *popUpButton() const { return popUp_; }

private:
    KxLabelledPopUpButton(const QLabel *prototype, QComboBox *popUp, QWidget *parent);

    QComboBox *popUp_ = nullptr;
};
