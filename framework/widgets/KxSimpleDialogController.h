#pragma once

// KxSimpleDialogController: one question with a validated answer. OK stays disabled, and an
// error line in red says why, while the answer fails its test; an answer with blanks or tabs
// around it is tested and returned trimmed. Modal, main thread only.

#include "platform/Value.h"

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

class KxSimpleDialogController : public QDialog {
    Q_OBJECT

public:
    // The validity test sent to the answer with its argument (KxIsMinimumLength and the like).
    using Test = std::function<bool(const QString &answer, const platform::Value &argument)>;

    KxSimpleDialogController(const QString &question, const QString &prefilledAnswer, Test test,
                             const platform::Value &testArg, const QString &errMsg, QWidget *parent = nullptr);

    // Runs the window; the answer when the user said OK, else null.
    QString askUserForAnswer();
    static QString answerWithQuestion(const QString &question, const QString &prefilledAnswer, Test test,
                                      const platform::Value &testArg, const QString &errMsg);
    // How the window runs (tests answer without a window).
    static std::function<bool(KxSimpleDialogController &)> runModal;

    // Trims blanks and tabs from the answer field (putting the trimmed text back), tests it
    // and sets the error line and the OK button; the test's answer.
    bool trimWhitespaceAndRetest();
    void ok();
    void cancel();

    QLineEdit *answerField() const { return viewAnswer_; }
    QPushButton *buttonOK() const { return buttonOK_; }
    QLabel *errorLine() const { return viewErrMsg_; }
    bool userSaidOK() const { return userSaidOK_; }

private:
    // After a keystroke: the untrimmed answer is tested.
    void controlTextDidChange();
    void showTestResult(bool passed);

    Test test_;
    platform::Value testArg_;
    QString errMsg_;
    bool userSaidOK_ = false;
    QLabel *viewQuestion_ = nullptr;
    QLineEdit *viewAnswer_ = nullptr;
    QLabel *viewErrMsg_ = nullptr;
    QPushButton *buttonOK_ = nullptr;
    QPushButton *buttonCancel_ = nullptr;
};
