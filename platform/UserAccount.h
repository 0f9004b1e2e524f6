#pragma once

// The user this process runs for: short name, full name (the GECOS field's first part),
// and the user at the console.

#include <QString>

#include <sys/types.h>

namespace platform {

class UserAccount {
public:
    struct ConsoleUser {
        QString name;
        uid_t uid = 0;
        gid_t gid = 0;
    };

    // The short (login) name of a user id; empty when the id has no account.
    static QString userName(uid_t uid);
    // The short name of this process's user.
    static QString currentUserName();
    // The full name from the account's GECOS field (up to its first comma); empty when none.
    static QString fullUserName();
    // The user at the console: the user of this process (its desktop session's user).
    // False when the account cannot be read.
    static bool consoleUser(ConsoleUser *user);
};

}  // namespace platform
