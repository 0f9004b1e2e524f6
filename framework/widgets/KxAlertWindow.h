#pragma once

// KxAlertWindow: the shared alert's window. Return clicks the first button and Escape the
// second, whichever widget has the focus; the user cannot close it other than by a button.

#include <QDialog>

class QPushButton;

class KxAlertWindow : public QDialog {
    Q_OBJECT

public:
    explicit KxAlertWindow(QWidget *parent = nullptr);
    ~KxAlertWindow() override;

    // The buttons that Return and Escape click (null: the key does nothing).
    void setReturnButton(QPushButton *button) { returnButton_ = button; }
    void setEscapeButton(QPushButton *button) { escapeButton_ = button; }

    void reject() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QPushButton *returnButton_ = nullptr;
    QPushButton *escapeButton_ = nullptr;
};
