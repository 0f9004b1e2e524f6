#pragma once

// ServiceAccountFieldsDialog: the web bookmark service's account question on the shared alert
// with an account field and a password field. The application controller installs it at
// launch (ServiceAccountDialog::install).

#include "app/document/ServiceAccountDialog.h"

class ServiceAccountFieldsDialog : public ServiceAccountDialog {
public:
    Answer ask(const Question &question) override;
};
