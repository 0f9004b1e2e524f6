/*
 * Puts two fields into the shared alert, runs it modally and reads the answer from them before
 * taking them out again.
 */
#include "app/windows/GoogleAccountDialog.h"

#include "framework/KxAlert.h"
#include "framework/widgets/KxLabelledEditableTextField.h"

#include <QLabel>
#include <QLineEdit>

GoogleTalker::AccountAnswer GoogleAccountDialog::ask(const GoogleTalker::AccountQuestion &question)
{
    KxAlert &alert = KxAlert::sharedAlert();
    const auto *prototype = qobject_cast<const QLabel *>(alert.smallTextFieldPrototype());
    QLabel fallback;
    if (!prototype)
        prototype = &fallback;
    auto *email = new KxLabelledEditableTextField(prototype, false);
    email->setLabel(question.emailLabel);
    email->setEditableText(question.email);
    email->setEditable(question.emailEditable);
    auto *password = new KxLabelledEditableTextField(prototype, true);
    password->setLabel(question.passwordLabel);
    alert.addOtherSubview(email, 0);
    alert.addOtherSubview(password, 1);
    alert.setCheckboxTitle(question.checkboxTitle);
    // Off at the start of each question, so the answer asks for keeping the password only after
    // the user has ticked the box.
    alert.setCheckboxState(0);
    alert.display();
    alert.runModalDialog();

    GoogleTalker::AccountAnswer answer;
    answer.button = alert.alertReturn();
    answer.email = email->editableText().trimmed();
    // Unlike the address, the password is not trimmed, since spaces may belong to it.
    answer.password = password->editableText();
    answer.keepInKeychain = alert.checkboxState() == 1;
    // The fields leave the alert before they are deleted, because the alert is shared and lives
    // on.
    alert.removeAllOtherSubviews();
    delete email;
    delete password;
    return answer;
}
