#pragma once

// NSAlertWithCheckbox: a message box with an optional check box under its informative text.
// Without a check box its state reads -1 and setting it does nothing.

#include <QMessageBox>

class QCheckBox;

class NSAlertWithCheckbox : public QMessageBox {
    Q_OBJECT

public:
    explicit NSAlertWithCheckbox(QWidget *parent = nullptr);

    // The texts as given: the informative text is literal, never a format.
    static NSAlertWithCheckbox *alertWithMessageText(const QString &messageText, const QString &defaultButton,
                                                     const QString &alternateButton, const QString &otherButton,
                                                     const QString &informativeText);

    bool showsCheckbox() const;
    void setShowsCheckbox(bool shows);
    QString checkboxText() const;
    void setCheckboxText(const QString &text);
    // 1 on, 0 off, -1 mixed; -1 without a check box.
    int checkboxState() const;
    void setCheckboxState(int state);
};
