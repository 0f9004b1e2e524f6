#pragma once

// ToolTipTextField: the text of the moveable tool tip, framed by a thin light-grey line.

#include <QLabel>

class ToolTipTextField : public QLabel {
    Q_OBJECT

public:
    explicit ToolTipTextField(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
