#pragma once

// GoogleAccountDialog: the Google account question inside the shared alert: an e-mail field
// (fixed when the collection names its account), a password field that shows no text, and
// the check box that keeps the password in the keychain once the service has accepted it.

#include "app/stores/GoogleTalker.h"

class GoogleAccountDialog {
public:
    static GoogleTalker::AccountAnswer ask(const GoogleTalker::AccountQuestion &question);
};
