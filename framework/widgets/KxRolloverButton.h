#pragma once

// KxRolloverButton: a borderless button that shows the pointing-hand cursor over it.

#include <QPushButton>

class KxRolloverButton : public QPushButton {
    Q_OBJECT

public:
    explicit KxRolloverButton(QWidget *parent = nullptr);
};
