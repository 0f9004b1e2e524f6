/*
 * Builds error values and their texts; errorWithLocalizedDetails also logs what it builds.
 */
#include "framework/KxError.h"

#include "framework/KxLog.h"
#include "platform/Bundle.h"

// A null domain is stored as an empty one because isNull() looks for a null domain with code 0.
// KxError(QString(), 0) therefore still counts as an error, distinct from a default-constructed
// one.
KxError::KxError(const QString &domain, int code, const QString &localizedDescription, const platform::Dict &userInfo)
    : domain_(domain.isNull() ? QString("") : domain), code_(code), localizedDescription_(localizedDescription),
      userInfo_(userInfo)
{
}

KxError KxError::userCancelledError()
{
    return KxError(QStringLiteral("KxAppErrorDomain"), 4);
}

QString KxError::description() const
{
    if (isNull())
        return QStringLiteral("(no error)");
    return QStringLiteral("%1 [%2]: %3").arg(domain_).arg(code_).arg(localizedDescription_);
}

KxError KxError::errorWithLocalizedDetails(const QString &details, int code, const QString &method,
                                           const QString &senderClass, const QString &senderDescription)
{
    const platform::Bundle *bundle = platform::Bundle::mainBundle();
    const QString domain = bundle ? bundle->bundleIdentifier() : QString();
    // The four texts are filled in by one arg() call, so a "%2" inside the details stays as it is
    // instead of being taken for a marker.
    const QString description = QStringLiteral("%1\n\nObject Class: %2\nObject Instance:%3\nMethod:%4")
                                    .arg(details.isNull() ? QStringLiteral("unspecified") : details, senderClass,
                                         senderDescription, method);
    // The details may hold the user's bookmarks: the system log gets where it failed alone.
    KxLog(0, "NSError: %d: %@ (%@ %@)", code, KxLogPrivate(description), senderClass, method);
    return KxError(domain, code, description);
}
