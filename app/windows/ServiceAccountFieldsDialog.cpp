/*
 * Asks for an account name and a password on the one shared alert. The alert is set up, given the
 * two fields, shown and run modally; the answer is then read, before the configuration is popped
 * and the fields are deleted.
 */
#include "app/windows/ServiceAccountFieldsDialog.h"

#include "framework/KxAlert.h"
#include "framework/widgets/KxLabelledEditableTextField.h"

#include <QApplication>
#include <QLabel>

ServiceAccountDialog::Answer ServiceAccountFieldsDialog::ask(const Question &question)
{
    KxAlert &alert = KxAlert::sharedAlert();
    const QString id = setUpAlert(alert, question);
    KxLabelledEditableTextField *account = nullptr;
    KxLabelledEditableTextField *password = nullptr;
    // Without a window system (no widgets can be made) the alert asks with its buttons alone.
    const auto *prototype = qobject_cast<const QLabel *>(alert.smallTextFieldPrototype());
    // Both fields are made or neither is, so the two pointers are null together.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()) && prototype) {
        account = new KxLabelledEditableTextField(prototype, false);
        account->setLabel(question.accountLabel);
        account->setEditableText(question.account);
        account->setEditable(question.accountEditable);
        password = new KxLabelledEditableTextField(prototype, true);
        password->setLabel(question.passwordLabel);
        alert.addOtherSubview(account, 0);
        alert.addOtherSubview(password, 1);
    }
    alert.display();
    alert.runModalDialog();
    Answer answer;
    answer.button = alert.alertReturn();
    // Without the fields the account that was passed in goes back unchanged and the password is
    // empty, as nothing could be typed.
    answer.account = account ? account->editableText() : question.account;
    answer.password = password ? password->editableText() : QString();
    answer.keepInKeychain = alert.checkboxState() != 0;
    alert.popConfiguration(id);
    delete account;
    delete password;
    return answer;
}
