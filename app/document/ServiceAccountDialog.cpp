/*
 * Asks for a service account through the installed dialog when there is one, and otherwise runs
 * the shared alert and translates its state into an Answer.
 */
#include "app/document/ServiceAccountDialog.h"

#include "framework/KxAlert.h"
#include "framework/KxLocalizedString.h"

namespace {
ServiceAccountDialog *installedDialog = nullptr;
}  // namespace

void ServiceAccountDialog::install(ServiceAccountDialog *dialog)
{
    // Only the pointer is kept and nothing here deletes it, so the dialog must outlive its use or
    // be replaced by installing null.
    installedDialog = dialog;
}

ServiceAccountDialog *ServiceAccountDialog::installed()
{
    return installedDialog;
}

QString ServiceAccountDialog::setUpAlert(KxAlert &alert, const Question &question)
{
    const QString id = alert.pushConfiguration(QStringLiteral("askUserAccountInfo"));
    alert.removeAllSubviews();
    alert.setFirstButtonTitle(KxLocalized("logInCommand"));
    alert.setSecondButtonTitle(KxLocalized("cancel"));
    alert.setThirdButtonTitle(KxLocalized("new"));
    alert.setTitleText(question.title);
    alert.setSmallText(question.message);
    alert.setCheckboxTitle(KxLocalized("keychainKeep"));
    return id;
}

ServiceAccountDialog::Answer ServiceAccountDialog::askUser(const Question &question)
{
    if (installedDialog)
        return installedDialog->ask(question);
    KxAlert &alert = KxAlert::sharedAlert();
    const QString id = setUpAlert(alert, question);
    alert.display();
    alert.runModalDialog();
    Answer answer;
    // The button and check box are read before popConfiguration, while the alert still holds this
    // question's configuration. The password stays empty on this path.
    answer.button = alert.alertReturn();
    answer.account = question.account;
    answer.keepInKeychain = alert.checkboxState() != 0;
    alert.popConfiguration(id);
    return answer;
}
