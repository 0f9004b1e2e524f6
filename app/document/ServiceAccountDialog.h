#pragma once

// ServiceAccountDialog: how the exchange with a web bookmark service asks the user for an
// account and its password. The question goes on the shared alert with Log In, Cancel and New
// buttons and the check box that keeps the password in the keychain; the application hands in
// a dialog that adds an account field (fixed when the collection names its account) and a
// password field that shows no text (install). Without one, in a process without windows, the
// alert asks with its buttons alone and the account stays as it was given.

#include <QString>

class KxAlert;

class ServiceAccountDialog {
public:
    struct Question {
        QString title;
        QString message;
        QString accountLabel;
        QString passwordLabel;
        QString account;
        bool accountEditable = true;
    };
    struct Answer {
        int button = 0;  // 1 Log In, 0 Cancel, -1 New
        QString account;
        QString password;
        bool keepInKeychain = false;
    };

    virtual ~ServiceAccountDialog() = default;
    virtual Answer ask(const Question &question) = 0;

    // The dialog the application handed in; null until then.
    static void install(ServiceAccountDialog *dialog);
    static ServiceAccountDialog *installed();
    // Asks through the installed dialog, else on the alert's buttons alone.
    static Answer askUser(const Question &question);

protected:
    // Sets the shared alert up for the question (its own configuration, which the caller pops
    // when done) and answers the configuration's identifier.
    static QString setUpAlert(KxAlert &alert, const Question &question);
};
