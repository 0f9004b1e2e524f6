#pragma once

// What the collection record needs of the rest of the system, as replaceable functions.
//
// The collection record sits below the application controller, the document, the keychain
// and the user interface; it reaches them through these hooks, which the application sets at
// start-up and tests set to fakes. Each hook has a working or safe default for a faceless
// process: browsers found on $PATH, no keychain accounts, no one to answer alerts.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class CollectionServices {
public:
    // The application's display name (the framework's gAppName once it is set).
    static std::function<QString()> applicationName;

    // The path of an installed application with the given bundle identifier, or an empty
    // string. The default looks for the browser's executable on $PATH.
    static std::function<QString(const QString &bundleIdentifier)> applicationPathForBundleIdentifier;

    // The account names the keychain holds internet passwords for at the host.
    static std::function<QStringList(const QString &host)> keychainAccountsForHost;

    // Alias records: resolve one to a path (empty when it does not resolve within the time-out
    // in seconds; a time-out of 0 or less resolves at once), and make one of a path (empty when
    // that fails). The defaults are the framework's alias records.
    static std::function<QString(const QByteArray &alias, double timeoutSeconds)> resolveAlias;
    static std::function<QByteArray(const QString &path)> makeAlias;

    // Shows a modal alert and answers the index of the chosen button (0 = the default), or -1
    // when there is no one to ask (the default, for faceless processes and tests).
    static std::function<int(const QString &title, const QString &message, const QStringList &buttons)> runAlert;
    // Opens an address in the user's web browser, bringing it to the front.
    static std::function<void(const QUrl &url)> openURL;

    // The bundle identifier of the application this process works for (the watcher works for
    // the main application); empty when it works for itself.
    static std::function<QString()> hostAppBundleIdentifier;

    // Posts a notification with the given object and no user information (by default to the
    // application's notification centre).
    static std::function<void(const QString &name, const void *object)> postNotification;

    // Puts every hook back to its default.
    static void resetToDefaults();
};
