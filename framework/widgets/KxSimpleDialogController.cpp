/*
 * Asks one question in a modal window and lets OK through only for an answer that passes the test.
 * Each check ends in showTestResult, which keeps the error line and the OK button in step. Typing
 * tests the raw text, while opening the window and pressing OK trim it first. askUserForAnswer
 * runs the window through the replaceable runModal and reads the field once OK has been given.
 */
#include "framework/widgets/KxSimpleDialogController.h"

#include "framework/KxLocalizedString.h"
#include "framework/KxLog.h"
#include "platform/Bundle.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// The result is the flag set by ok(), not exec's return code. A replacement must return true
// itself for the answer to be used.
std::function<bool(KxSimpleDialogController &)> KxSimpleDialogController::runModal =
    [](KxSimpleDialogController &dialog) {
        dialog.exec();
        return dialog.userSaidOK();
    };

KxSimpleDialogController::KxSimpleDialogController(const QString &question, const QString &prefilledAnswer, Test test,
                                                   const platform::Value &testArg, const QString &errMsg,
                                                   QWidget *parent)
    : QDialog(parent), test_(std::move(test)), testArg_(testArg), errMsg_(errMsg)
{
    KxLog(5, "KxSimpleDialogController for %@", question);
    setObjectName(QStringLiteral("KxSimpleDialogWindow"));
    setModal(true);
    if (const platform::Bundle *bundle = platform::Bundle::mainBundle())
        setWindowTitle(bundle->objectForInfoDictionaryKey(QStringLiteral("CFBundleName")).toString());
    auto *layout = new QVBoxLayout(this);
    viewQuestion_ = new QLabel(question, this);
    viewQuestion_->setTextFormat(Qt::PlainText);
    viewQuestion_->setWordWrap(true);
    layout->addWidget(viewQuestion_);
    viewAnswer_ = new QLineEdit(prefilledAnswer, this);
    layout->addWidget(viewAnswer_);
    viewErrMsg_ = new QLabel(this);
    viewErrMsg_->setTextFormat(Qt::PlainText);
    viewErrMsg_->setStyleSheet(QStringLiteral("color: red"));
    layout->addWidget(viewErrMsg_);
    auto *buttons = new QDialogButtonBox(this);
    buttonCancel_ = buttons->addButton(KxLocalized("cancel"), QDialogButtonBox::RejectRole);
    buttonOK_ = buttons->addButton(KxLocalized("ok"), QDialogButtonBox::AcceptRole);
    buttonOK_->setDefault(true);
    buttonOK_->setEnabled(false);
    layout->addWidget(buttons);
    connect(buttonOK_, &QPushButton::clicked, this, [this] { ok(); });
    connect(buttonCancel_, &QPushButton::clicked, this, [this] { cancel(); });
    // textEdited fires for the user's typing but not for setText, so putting trimmed text back
    // does not start a second test.
    connect(viewAnswer_, &QLineEdit::textEdited, this, [this] { controlTextDidChange(); });
    // Comes last because it needs the fields and the OK button made above; a prefilled answer that
    // passes opens with OK enabled.
    trimWhitespaceAndRetest();
}

void KxSimpleDialogController::showTestResult(bool passed)
{
    viewErrMsg_->setText(passed ? QString() : errMsg_);
    buttonOK_->setEnabled(passed);
}

bool KxSimpleDialogController::trimWhitespaceAndRetest()
{
    QString text = viewAnswer_->text();
    qsizetype start = 0, end = text.size();
    while (start < end && (text.at(start) == QLatin1Char(' ') || text.at(start) == QLatin1Char('\t')))
        ++start;
    // With two blanks, an "a" and a tab, start is 2 and end is 3, which leaves "a". With blanks
    // only, start has already reached end, so this loop does not run and the answer becomes empty.
    while (end > start && (text.at(end - 1) == QLatin1Char(' ') || text.at(end - 1) == QLatin1Char('\t')))
        --end;
    // setText moves the cursor to the end, so the field is left alone when nothing was cut.
    if (end - start < text.size()) {
        text = text.mid(start, end - start);
        viewAnswer_->setText(text);
    }
    const bool passed = !test_ || test_(text, testArg_);
    showTestResult(passed);
    return passed;
}

void KxSimpleDialogController::controlTextDidChange()
{
    // Trimming here would take away a blank between two words as it is typed. With a test that
    // wants three characters, "ab" and a blank enables OK, but ok() then tests "ab" and keeps the
    // window open.
    showTestResult(!test_ || test_(viewAnswer_->text(), testArg_));
}

void KxSimpleDialogController::ok()
{
    // An invalid answer keeps the dialog open.
    if (!trimWhitespaceAndRetest())
        return;
    userSaidOK_ = true;
    done(QDialog::Accepted);
}

void KxSimpleDialogController::cancel()
{
    userSaidOK_ = false;
    done(QDialog::Rejected);
}

QString KxSimpleDialogController::askUserForAnswer()
{
    if (!runModal || !runModal(*this))
        return QString();
    return viewAnswer_->text();
}

QString KxSimpleDialogController::answerWithQuestion(const QString &question, const QString &prefilledAnswer, Test test,
                                                     const platform::Value &testArg, const QString &errMsg)
{
    KxSimpleDialogController dialog(question, prefilledAnswer, std::move(test), testArg, errMsg);
    return dialog.askUserForAnswer();
}
