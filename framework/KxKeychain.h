#pragma once

// Internet passwords in the user's keychain: the Secret Service (gnome-keyring, KWallet's
// Secret Service, ...) through QtKeychain, each item keyed by server host (the service) and
// account name (the key). Passwords are UTF-8 text in and out; they are never logged,
// shown or kept anywhere else. Calls wait for the keychain (its prompts included) and run
// on the main thread.
//
// The security domain of the original keychain is not kept by the Secret Service items;
// lookups and stores ignore it, as a lookup without a domain matched any.

#include <QString>
#include <QStringList>
#include <QUrl>

// A keychain item found by a password lookup.
struct KxKeychainItem {
    QString host;
    QString account;
    bool isNull() const { return host.isNull(); }
};

class KxKeychain {
public:
    // The account names saved for exactly this host, in the keychain's order (duplicates
    // kept); empty when none or when the keychain cannot be searched.
    static QStringList internetAccountsForHost(const QString &host);
    // The host's accounts, then those of its twin ("www." added or removed).
    static QStringList internetAccountsForHostLike(const QString &host);

    // The password of the account at the host, else at its twin host; null when none (and
    // at once for an empty account). *item, when given, receives the item found.
    static QString internetPasswordUsername(const QString &account, const QString &host, const QString &domain = QString(),
                                            KxKeychainItem *item = nullptr);

    // Stores the password for the account at host (or the URL's host when host is null),
    // changing the existing item when the account has one there or at the twin host.
    // False when the account, host or password is missing or the keychain refuses.
    static bool addInternetPassword(const QString &password, const QString &account, const QUrl &url, const QString &host,
                                    const QString &domain = QString());

    // Replaces the item's password; false when either is missing or the keychain refuses.
    static bool changeKeychainItemRef(const KxKeychainItem &item, const QString &newPassword);

    // The twin of a host: without a leading "www." (when longer than that), else with one.
    static QString twinHost(const QString &host);
};
