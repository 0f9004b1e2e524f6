#include "framework/KxError.h"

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
