#pragma once

// KxMonthMatrix: a picker of days of the month. Cell tag t stands for day t + 1; the last
// cell (tag 31, value 32) stands for the last day of any month.

#include "framework/widgets/KxMatrixButtons.h"

class KxMonthMatrix : public KxMatrixButtons {
    Q_OBJECT

public:
    explicit KxMonthMatrix(QWidget *parent = nullptr);
};
