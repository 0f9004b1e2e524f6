#pragma once

// DeliciousParser: reads the service's XML replies. Each "post" element of a "posts/all" reply
// becomes a cached post (WebmarkMO) in the given context, marked with the collection's
// identifier; the "update" element of a "posts/update" reply gives the time of the account's
// last change. External entities are never resolved and entity expansion is bounded.

#include "framework/KxError.h"
#include "platform/Value.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace platform {
class ManagedObjectContext;
}

class DeliciousParser {
public:
    // True when the reply parsed without error. With insertPosts every "post" becomes a new
    // cached post in context (nothing is inserted without a context). *lastUpdateTime gets the
    // last "update" element's time; *error the parse error.
    static bool parseData(const QByteArray &data, bool insertPosts, platform::ManagedObjectContext *context,
                          const QString &browfileIdentifier, std::optional<platform::Date> *lastUpdateTime,
                          KxError *error);
    // Whether the reply to an addition or deletion says "done" (<result code="done"/> or
    // <result>done</result>); otherwise *error tells what it said.
    static bool replySaysDone(const QByteArray &data, KxError *error);
    // A time of the service ("2008-03-04T05:06:07Z", UTC); nullopt when unreadable.
    static std::optional<platform::Date> dateFromServiceTime(const QString &text);
};

// Whether a URL's scheme lies outside those a bookmark may be shared with publicly: http,
// https, ftp, news, feed, mms and irc (letter case counts).
bool DeliciousIsDangerous(const QString &url);
