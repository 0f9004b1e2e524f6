#pragma once

// NSFancyPanel: a borderless panel that offers its key and mouse presses to its delegate
// first; what the delegate consumes goes no further.

#include <QWidget>

class QKeyEvent;
class QMouseEvent;

class NSFancyPanelDelegate {
public:
    virtual ~NSFancyPanelDelegate() = default;
    // True when the event was handled and is to go no further.
    virtual bool handlesKeyDown(QKeyEvent *event, QWidget *window) = 0;
    virtual bool handlesMouseDown(QMouseEvent *event, QWidget *window) = 0;
};

class NSFancyPanel : public QWidget {
    Q_OBJECT

public:
    explicit NSFancyPanel(QWidget *parent = nullptr);

    NSFancyPanelDelegate *delegate() const { return delegate_; }
    void setDelegate(NSFancyPanelDelegate *delegate) { delegate_ = delegate; }

    bool canBecomeMainWindow() const { return true; }
    bool canBecomeKeyWindow() const { return true; }

protected:
    bool event(QEvent *event) override;

private:
    NSFancyPanelDelegate *delegate_ = nullptr;
};
