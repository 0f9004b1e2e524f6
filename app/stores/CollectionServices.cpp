#include "app/stores/CollectionServices.h"

#include "framework/KxPathAliaser.h"
#include "platform/NotificationCenter.h"

#include <QHash>
#include <QStandardPaths>

namespace {

QString defaultApplicationPath(const QString &bundleIdentifier)
{
    // The executables under which the browsers that exist on this system are installed.
    static const QHash<QString, QStringList> executables = {
        {QStringLiteral("org.mozilla.firefox"), {QStringLiteral("firefox"), QStringLiteral("firefox-esr")}},
        {QStringLiteral("com.netscape.navigator"), {QStringLiteral("navigator")}},
        {QStringLiteral("com.operasoftware.Opera"), {QStringLiteral("opera")}},
    };
    const auto it = executables.constFind(bundleIdentifier);
    if (it == executables.constEnd())
        return QString();
    for (const QString &name : *it) {
        const QString path = QStandardPaths::findExecutable(name);
        if (!path.isEmpty())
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
std::function<std::shared_ptr<BmDoc>(const Browfile &)> CollectionServices::openDocumentForBrowfile;
std::function<void(BmDoc &)> CollectionServices::sortingRulesChanged;
std::function<void(BmDoc &, bool)> CollectionServices::setDisplayHierarchyOn;
std::function<QString(const BmDoc &)> CollectionServices::documentDisplayName;
std::function<QUrl(const BmDoc &)> CollectionServices::documentFileURL;

namespace {
const bool defaultsInstalled = (CollectionServices::resetToDefaults(), true);
}

void CollectionServices::resetToDefaults()
{
    applicationName = []() { return QStringLiteral("Quendle"); };
    applicationPathForBundleIdentifier = defaultApplicationPath;
    keychainAccountsForHost = [](const QString &) { return QStringList(); };
    resolveAlias = [](const QByteArray &alias, double timeoutSeconds) {
        if (timeoutSeconds <= 0)
            return KxPathAliaser::resolveAliasData(alias);
        return KxPathAliaser::pathFromAliasData(alias, timeoutSeconds);
    };
    makeAlias = [](const QString &path) { return KxPathAliaser::aliasDataForPath(path); };
    runAlert = [](const QString &, const QString &, const QStringList &) { return -1; };
    openURL = [](const QUrl &) {};
    hostAppBundleIdentifier = []() { return QString(); };
    postNotification = [](const QString &name, const void *object) {
        platform::NotificationCenter::defaultCenter().postNotificationName(name, object);
    };
    openDocumentForBrowfile = [](const Browfile &) { return std::shared_ptr<BmDoc>(); };
    sortingRulesChanged = [](BmDoc &) {};
    setDisplayHierarchyOn = [](BmDoc &, bool) {};
    documentDisplayName = [](const BmDoc &) { return QString(); };
    documentFileURL = [](const BmDoc &) { return QUrl(); };
}
