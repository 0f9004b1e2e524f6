#pragma once

// KxLevelIndicator: a display-only gauge of a value between a minimum and a maximum, drawn
// as a continuous bar that takes a warning colour from the warning value up and a critical
// colour from the critical value up, with tick marks below it (every so many of them major).

#include <QColor>
#include <QWidget>

class KxLevelIndicator : public QWidget {
    Q_OBJECT

public:
    explicit KxLevelIndicator(QWidget *parent = nullptr);

    void setMinValue(double v) { min_ = v; update(); }
    void setMaxValue(double v) { max_ = v; update(); }
    void setWarningValue(double v) { warning_ = v; update(); }
    void setCriticalValue(double v) { critical_ = v; update(); }
    // Tick marks below the bar: their number and how many of them are major.
    void setTickMarks(int count, int major) { ticks_ = count; majorTicks_ = major; update(); }
    void setDoubleValue(double v);
    double doubleValue() const { return value_; }
    double maxValue() const { return max_; }

    // The colour of the bar at the current value: normal, warning or critical.
    QColor fillColor() const;
    static QColor normalColor() { return QColor(0x3c, 0xb0, 0x43); }
    static QColor warningColor() { return QColor(0xf0, 0xc0, 0x20); }
    static QColor criticalColor() { return QColor(0xd8, 0x30, 0x28); }

    QSize sizeHint() const override { return QSize(200, 15); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double min_ = 0;
    double max_ = 1;
    double warning_ = 0;
    double critical_ = 0;
    double value_ = 0;
    int ticks_ = 0;
    int majorTicks_ = 0;
};
