/*
 * Answers questions about a user from the system's account database; each lookup goes through
 * withAccount, whose callback must copy the strings out, since they point into a buffer freed on
 * return.
 */
#include "platform/UserAccount.h"

#include <cerrno>
#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace platform {

namespace {

// Calls f with the account of uid, if there is one.
template <typename F>
bool withAccount(uid_t uid, F f)
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size_t(size > 0 ? size : 16384));
    passwd entry{};
    passwd *found = nullptr;
    // ERANGE means the buffer was too small: 16384 bytes double up to 1048576, and a lookup that
    // fails even there counts as no account.
    while (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (!found)
        return false;
    f(*found);
    return true;
}

}  // namespace

QString UserAccount::userName(uid_t uid)
{
    QString name;
    withAccount(uid, [&](const passwd &pw) { name = QString::fromLocal8Bit(pw.pw_name); });
    return name;
}

QString UserAccount::currentUserName()
{
    return userName(getuid());
}

QString UserAccount::fullUserName()
{
    QString full;
    withAccount(getuid(), [&](const passwd &pw) {
        // A field of "Full Name,Room 5" gives "Full Name".
        if (pw.pw_gecos)
            full = QString::fromUtf8(pw.pw_gecos).section(QLatin1Char(','), 0, 0).trimmed();
    });
    return full;
}

bool UserAccount::consoleUser(ConsoleUser *user)
{
    // When the lookup fails the callback does not run, so *user keeps its old contents.
    return withAccount(getuid(), [&](const passwd &pw) {
        user->name = QString::fromLocal8Bit(pw.pw_name);
        user->uid = pw.pw_uid;
        user->gid = pw.pw_gid;
    });
}

}  // namespace platform
