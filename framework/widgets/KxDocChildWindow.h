#pragma once

// KxDocChildWindow: the window of a document window controller. It reports to its
// controller what a window delegate hears (became key, should close, will close, moved or
// resized); a subclass that overrides one of these events calls the base.

#include <QMainWindow>
#include <QPointer>

class KxDocChildWindowController;

class KxDocChildWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit KxDocChildWindow(QWidget *parent = nullptr);
    ~KxDocChildWindow() override;

    // The controller told of the window's events; null for none.
    KxDocChildWindowController *controller() const { return controller_; }
    void setController(KxDocChildWindowController *controller) { controller_ = controller; }

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<KxDocChildWindowController> controller_;
};
