#pragma once

// An error: a domain (the class or operation that failed), an integer code, a localised
// description for the user, and further information. A default-constructed KxError is
// "no error".

#include "platform/Value.h"

#include <QString>

class KxError {
public:
    KxError() = default;
    KxError(const QString &domain, int code, const QString &localizedDescription = QString(),
            const platform::Dict &userInfo = {});

    bool isNull() const { return domain_.isNull() && code_ == 0; }
    const QString &domain() const { return domain_; }
    int code() const { return code_; }
    const QString &localizedDescription() const { return localizedDescription_; }
    const platform::Dict &userInfo() const { return userInfo_; }

    // "KxAppErrorDomain", code 4: the user cancelled.
    static KxError userCancelledError();

    // A failure that names where it happened: domain = the running application's bundle
    // identifier; description = the details ("unspecified" when null), the sender's class and
    // description and the method, as "<details>\n\nObject Class: <class>\nObject
    // Instance:<description>\nMethod:<method>". Logs "NSError: <code>: <description>" at level 0.
    static KxError errorWithLocalizedDetails(const QString &details, int code, const QString &method,
                                             const QString &senderClass, const QString &senderDescription);

    // "domain [code]: description", for logs.
    QString description() const;

    bool operator==(const KxError &o) const
    {
        return domain_ == o.domain_ && code_ == o.code_ && localizedDescription_ == o.localizedDescription_
            && userInfo_ == o.userInfo_;
    }

private:
    QString domain_;
    int code_ = 0;
    QString localizedDescription_;
    platform::Dict userInfo_;
};
