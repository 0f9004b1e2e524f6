/*
 * Supplies the default behaviour behind the replaceable hooks, so that code using them can run
 * without an application around it. resetToDefaults() assigns every hook; it runs once while
 * static objects are initialised, and again whenever a caller wants to undo its replacements. The
 * default browser lookup and the framework's process lookup share one table of executable names.
 */
#include "app/stores/CollectionServices.h"

#include "framework/KxPathAliaser.h"
#include "framework/KxProcesses.h"
#include "platform/NotificationCenter.h"

#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>

namespace {

// The executables of the browsers of the collection table, as they are installed on this
// system (names on $PATH, or absolute paths): a running browser is known by its executable
// file, and it is started from the first one found.
QStringList browserExecutables(const QString &bundleIdentifier)
{
    // Order matters, since the first executable found is used. An identifier not in the table
    // yields an empty list, and so no application path.
    static const QHash<QString, QStringList> executables = {
        {QStringLiteral("com.apple.Safari"), {QStringLiteral("safari")}},
        {QStringLiteral("org.mozilla.camino"), {QStringLiteral("camino")}},
        {QStringLiteral("org.mozilla.firefox"),
         {QStringLiteral("firefox"), QStringLiteral("firefox-esr"), QStringLiteral("/usr/lib/firefox/firefox"),
          QStringLiteral("/usr/lib/firefox-esr/firefox-esr")}},
        {QStringLiteral("com.netscape.navigator"), {QStringLiteral("navigator")}},
        {QStringLiteral("com.omnigroup.OmniWeb5"), {QStringLiteral("omniweb")}},
        {QStringLiteral("com.operasoftware.Opera"), {QStringLiteral("opera")}},
    };
    return executables.value(bundleIdentifier);
}

QString defaultApplicationPath(const QString &bundleIdentifier)
{
    for (const QString &name : browserExecutables(bundleIdentifier)) {
        // A name with a slash is taken as a path and skips the $PATH search, which gives an empty
        // string when it finds nothing.
        const QString path = name.contains(QLatin1Char('/')) ? name : QStandardPaths::findExecutable(name);
        if (!path.isEmpty() && QFileInfo(path).isExecutable())
            return path;
    }
    return QString();
}

}  // namespace

std::function<QString()> CollectionServices::applicationName;
std::function<QString(const QString &)> CollectionServices::applicationPathForBundleIdentifier;
std::function<QStringList(const QString &)> CollectionServices::keychainAccountsForHost;
std::function<QString(const QByteArray &, double)> CollectionServices::resolveAlias;
std::function<QByteArray(const QString &)> CollectionServices::makeAlias;
std::function<int(const QString &, const QString &, const QStringList &)> CollectionServices::runAlert;
std::function<void(const QUrl &)> CollectionServices::openURL;
std::function<QString()> CollectionServices::hostAppBundleIdentifier;
std::function<void(const QString &, const void *)> CollectionServices::postNotification;

namespace {
// This must stay below the hook definitions: objects in one source file are initialised in order,
// so a hook defined further down could be constructed after its default was assigned and lose it.
const bool defaultsInstalled = (CollectionServices::resetToDefaults(), true);
}

void CollectionServices::resetToDefaults()
{
    applicationName = []() { return QStringLiteral("Quendle"); };
    applicationPathForBundleIdentifier = defaultApplicationPath;
    // This registration is separate from the hook above; replacing that hook leaves the
    // framework's lookup on this table.
    KxSetExecutableNamesForBundleIdentifierLookup(browserExecutables);
    keychainAccountsForHost = [](const QString &) { return QStringList(); };
    resolveAlias = [](const QByteArray &alias, double timeoutSeconds) {
        // The two framework calls differ in taking a time limit; zero or less selects the one
        // without.
        if (timeoutSeconds <= 0)
            return KxPathAliaser::resolveAliasData(alias);
        return KxPathAliaser::pathFromAliasData(alias, timeoutSeconds);
    };
    makeAlias = [](const QString &path) { return KxPathAliaser::aliasDataForPath(path); };
    // The answer must not be 0 here: QuendleFirefoxParanoiaCheck() repeats its alert for as long
    // as it gets 0.
    runAlert = [](const QString &, const QString &, const QStringList &) { return -1; };
    openURL = [](const QUrl &) {};
    hostAppBundleIdentifier = []() { return QString(); };
    postNotification = [](const QString &name, const void *object) {
        platform::NotificationCenter::defaultCenter().postNotificationName(name, object);
    };
}
