#include "framework/KxKeychain.h"

#include "framework/KxLog.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QEventLoop>
#include <QMap>

#include <qt6keychain/keychain.h>

namespace {

using StringMap = QMap<QString, QString>;

const QString kSecretsService = QStringLiteral("org.freedesktop.secrets");
// A running keyring answers a search at once; one that hangs must not freeze the window for long.
constexpr int kListingTimeoutMs = 3000;

// Runs a keychain job to its end, keeping the calling thread's events moving.
bool runJob(QKeychain::Job &job)
{
    // The job lives on the caller's stack, so it must not delete itself when it finishes; callers
    // also read its error and text after the loop has ended.
    job.setAutoDelete(false);
    // With the fallback off, a missing keyring makes the job fail instead of leaving the password
    // in plain-text settings.
    job.setInsecureFallback(false);
    QEventLoop loop;
    // Connected before the job starts, so that its end is sure to reach the loop.
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    // User input is held back during the wait, so a click or key press cannot re-enter the caller;
    // timers and other events still run.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return job.error() == QKeychain::NoError;
}

// Asks one item for its attributes through the standard D-Bus property getter. A failed reply
// gives an empty map, which the caller's server test then rejects.
StringMap itemAttributes(const QDBusConnection &bus, const QDBusObjectPath &item)
{
    QDBusMessage get = QDBusMessage::createMethodCall(kSecretsService, item.path(),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.freedesktop.Secret.Item") << QStringLiteral("Attributes");
    const QDBusMessage reply = bus.call(get, QDBus::Block, kListingTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    // Get wraps its result in a variant, so the map is unpacked in two steps: the reply argument
    // to a QDBusVariant, then its content, still in wire form, to the string map.
    const QVariant value = reply.arguments().at(0).value<QDBusVariant>().variant();
    return qdbus_cast<StringMap>(value.value<QDBusArgument>());
}

}  // namespace

QString KxKeychain::twinHost(const QString &host)
{
    const QString prefix = QStringLiteral("www.");
    if (host.startsWith(prefix) && host.size() > prefix.size())
        return host.mid(prefix.size());
    return prefix + host;
}

QStringList KxKeychain::internetAccountsForHost(const QString &host)
{
    QStringList accounts;
    if (host.isEmpty())
        return accounts;
    // QtDBus can marshal the map only once its type is registered, so this comes before the search
    // is built; the static makes it happen once.
    static const int registered = [] {
        qDBusRegisterMetaType<StringMap>();
        return 0;
    }();
    Q_UNUSED(registered);
    const QDBusConnection bus = QDBusConnection::sessionBus();
    // The accounts are listed while menus and windows are built: a keyring that is not running
    // is not started for that, since starting one through the bus can take the call's whole
    // time-out with the window frozen.
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(kSecretsService))
        return accounts;
    // QtKeychain's Secret Service items carry the service as "server" and the key as "user".
    QDBusMessage search = QDBusMessage::createMethodCall(kSecretsService, QStringLiteral("/org/freedesktop/secrets"),
                                                         QStringLiteral("org.freedesktop.Secret.Service"),
                                                         QStringLiteral("SearchItems"));
    // The search filters by server alone, so it can return several accounts, and items of other
    // programs that use the same attribute.
    StringMap wanted;
    wanted.insert(QStringLiteral("server"), host);
    search << QVariant::fromValue(wanted);
    const QDBusMessage reply = bus.call(search, QDBus::Block, kListingTimeoutMs);
    // Both lists, unlocked and locked, must be there, since the loop below reads arguments 0 and
    // 1.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2) {
        KxLog(4, "KxKeychain: the keychain could not be searched: %@", reply.errorMessage());
        return accounts;
    }
    QList<QDBusObjectPath> items;
    for (int i = 0; i < 2; ++i)  // unlocked items, then locked ones (their attributes are readable)
        items += qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(i));
    for (const QDBusObjectPath &item : items) {
        const StringMap attributes = itemAttributes(bus, item);
        // An item that names no schema is kept; only one that names a different schema is dropped.
        const QString schema = attributes.value(QStringLiteral("xdg:schema"));
        if (!schema.isEmpty() && schema != QLatin1String("org.qt.keychain"))
            continue;  // another program's item: its password is not ours to read
        if (attributes.value(QStringLiteral("server")) == host && attributes.contains(QStringLiteral("user")))
            accounts << attributes.value(QStringLiteral("user"));
    }
    return accounts;
}

// An account saved at both hosts appears twice in the result.
QStringList KxKeychain::internetAccountsForHostLike(const QString &host)
{
    return internetAccountsForHost(host) + internetAccountsForHost(twinHost(host));
}

// Null and empty answers differ: null means that no item was read, empty that the item's password
// is empty. addInternetPassword relies on this to tell an existing item from none.
QString KxKeychain::internetPasswordUsername(const QString &account, const QString &host, const QString &domain,
                                             KxKeychainItem *item)
{
    Q_UNUSED(domain);
    if (account.isEmpty() || host.isEmpty())
        return QString();
    for (const QString &server : {host, twinHost(host)}) {
        QKeychain::ReadPasswordJob job(server);
        job.setKey(account);
        if (!runJob(job)) {
            // A missing entry is an ordinary outcome and stays out of the log. After either kind
            // of failure the loop goes on to the twin.
            if (job.error() != QKeychain::EntryNotFound)
                KxLog(4, "KxKeychain: lookup at %@ failed: %@", server, job.errorString());
            continue;
        }
        // Records the server that answered, which may be the twin, so that a later change goes to
        // the same item.
        if (item)
            *item = KxKeychainItem{server, account};
        QString password = job.textData();
        return password.isNull() ? QString("") : password;
    }
    return QString();
}

// An empty password is accepted, a null one refused. The write job also creates an item that does
// not exist yet, which addInternetPassword uses for new accounts.
bool KxKeychain::changeKeychainItemRef(const KxKeychainItem &item, const QString &newPassword)
{
    if (item.isNull() || item.account.isEmpty() || newPassword.isNull())
        return false;
    QKeychain::WritePasswordJob job(item.host);
    job.setKey(item.account);
    job.setTextData(newPassword);
    if (!runJob(job)) {
        KxLog(3, "KxKeychain: could not store the password for an account at %@: %@", item.host, job.errorString());
        return false;
    }
    return true;
}

bool KxKeychain::addInternetPassword(const QString &password, const QString &account, const QUrl &url, const QString &host,
                                     const QString &domain)
{
    // Only a null host falls back to the URL; an empty one that is not null is refused by the next
    // test.
    const QString server = !host.isNull() ? host : url.host();
    if (account.isEmpty() || server.isEmpty() || password.isNull())
        return false;
    KxKeychainItem existing;
    if (!internetPasswordUsername(account, server, domain, &existing).isNull())
        return changeKeychainItemRef(existing, password);
    return changeKeychainItemRef(KxKeychainItem{server, account}, password);
}
