/*
 * Turns the service's XML replies into cached posts, a change time or a yes-or-no answer, and
 * holds the scheme check for addresses. Parsing is streamed: parseData inserts each post into the
 * caller's context as its element is read, so a reply that breaks off midway has already left
 * objects there. Saving or rolling back is the caller's job. Both readers cap entity expansion at
 * the same limit, and both kinds of time, a post's and an update's, go through
 * dateFromServiceTime.
 */
#include "plugin/DeliciousParser.h"

#include "framework/KxLog.h"
#include "framework/StringExtras.h"
#include "itemcore/UrlHelpers.h"
#include "plugin/ManagedObjectContext.h"
#include "plugin/WebmarkMO.h"

#include <QDateTime>
#include <QXmlStreamReader>

using platform::Value;

namespace {
const QString kPost = QStringLiteral("post");
const QString kUpdate = QStringLiteral("update");
// More than any reply of the service needs; a reply that expands entities beyond it is an
// error, not a memory hog.
constexpr int kEntityExpansionLimit = 4096;
}  // namespace

bool DeliciousIsDangerous(const QString &url)
{
    for (const char *scheme : {"http://", "https://", "ftp://", "news://", "feed://", "mms://", "irc://"})
        if (url.startsWith(QLatin1String(scheme)))
            return false;
    return true;
}

// Only the first "result" element counts, and reading stops there. On success *error is left as it
// was, unlike in parseData, which clears it at the start.
bool DeliciousParser::replySaysDone(const QByteArray &data, KxError *error)
{
    QXmlStreamReader reader(data);
    reader.setEntityExpansionLimit(kEntityExpansionLimit);
    QString said;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement || reader.name() != QLatin1String("result"))
            continue;
        said = reader.attributes().value(QLatin1String("code")).toString();
        // The code attribute takes precedence; the element's text is consulted only when that
        // attribute is missing or empty.
        if (said.isEmpty())
            said = reader.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        break;
    }
    if (said == QLatin1String("done"))
        return true;
    if (error) {
        // Broken XML is reported ahead of whatever was read, and a reply without any answer
        // becomes "no result".
        const QString text = reader.hasError() ? reader.errorString() : said.isEmpty() ? QStringLiteral("no result") : said;
        *error = KxError(QStringLiteral("DeliciousStore.result"), 1,
                         QStringLiteral("Delicious did not do it: %1").arg(text));
    }
    return false;
}

std::optional<platform::Date> DeliciousParser::dateFromServiceTime(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    QDateTime t = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
    if (!t.isValid())
        return std::nullopt;
    // The quoted Z in the format is mere text, so the parsed value counts as local time. This
    // relabels it without shifting the clock fields: 05:06:07 stays 05:06:07, now in UTC. Without
    // it the result would be off by the machine's UTC offset.
    t.setTimeSpec(Qt::UTC);
    return platform::Date::fromUnix(double(t.toSecsSinceEpoch()));
}

bool DeliciousParser::parseData(const QByteArray &data, bool insertPosts, platform::ManagedObjectContext *context,
                                const QString &browfileIdentifier, std::optional<platform::Date> *lastUpdateTime,
                                KxError *error)
{
    if (error)
        *error = KxError();
    // An empty reply counts as success: nothing is inserted and *lastUpdateTime keeps what the
    // caller put there.
    if (data.isEmpty())
        return true;
    QXmlStreamReader reader(data);
    reader.setNamespaceProcessing(false);
    reader.setEntityExpansionLimit(kEntityExpansionLimit);
    // No entity resolver: an external entity is never fetched, its reference stays unresolved.
    reader.setEntityResolver(nullptr);
    const QString entity = QString::fromLatin1(WebmarkMO::kEntityName);
    int hashMismatches = 0;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = reader.name();
        const QXmlStreamAttributes attributes = reader.attributes();
        if (insertPosts && name == kPost) {
            // The XML reader has decoded the entities: "AT&amp;amp;T" is "AT&amp;T", as the
            // user typed it.
            auto attribute = [&](const char *key) { return attributes.value(QLatin1String(key)).toString(); };
            const QString href = attribute("href");
            const QString description = attribute("description");
            const QString extended = attribute("extended");
            const QString tag = attribute("tag");
            const QString hash = attribute("hash");
            const std::optional<platform::Date> time = dateFromServiceTime(attribute("time"));
            const bool shared = attribute("shared") != QLatin1String("no");
            const WebmarkMOPtr post = context ? WebmarkMO::cast(context->insertNewObject(entity)) : WebmarkMOPtr();
            // Without a context the post is skipped but reading goes on, so XML errors further
            // down are still found.
            if (!post)
                continue;
            // A missing attribute is stored as a null value, whereas one that is present but empty
            // is stored as an empty string.
            post->setValueForKey(attributes.hasAttribute(QLatin1String("description")) ? Value(description) : Value(),
                                 QStringLiteral("name"));
            post->setValueForKey(attributes.hasAttribute(QLatin1String("href")) ? Value(href) : Value(),
                                 QStringLiteral("url"));
            if (!extended.isEmpty())
                post->setValueForKey(Value(extended), QStringLiteral("comments"));
            if (time)
                post->setValueForKey(Value(*time), QStringLiteral("adddate"));
            // "system:unfiled" is dropped only when it is the entire tag text; such a post gets no
            // tagString.
            if (attributes.hasAttribute(QLatin1String("tag")) && tag != QLatin1String("system:unfiled"))
                post->setValueForKey(Value(tag), QStringLiteral("tagString"));
            const QString computed = urlhelp::md5HashAsLowercaseHex(href);
            // A mismatch, which includes a post without a hash, is only counted. The post stays,
            // with the service's hash rather than the computed one.
            if (computed != hash)
                ++hashMismatches;
            post->setValueForKey(attributes.hasAttribute(QLatin1String("hash")) ? Value(hash) : Value(),
                                 QStringLiteral("urlhash"));
            // Anything but "no", even a missing attribute, counts as shared. A private post holds
            // null here, not false.
            post->setValueForKey(shared ? Value(true) : Value(), QStringLiteral("isshared"));
            post->setValueForKey(Value(browfileIdentifier), QStringLiteral("browfileidentifier"));
        } else if (name == kUpdate) {
            const std::optional<platform::Date> time =
                dateFromServiceTime(attributes.value(QLatin1String("time")).toString());
            // Each further "update" element overwrites the result, and one with an unreadable time
            // resets it to nullopt.
            if (lastUpdateTime)
                *lastUpdateTime = time;
        }
    }
    // Counted, never listed: the posts' texts are the user's.
    if (hashMismatches > 0)
        KxLog(0, "Warning: the Delicious hashes of %i posts do not match their addresses", hashMismatches);
    if (reader.hasError()) {
        const KxError parseError(QStringLiteral("DeliciousParser"), int(reader.error()),
                                 QStringLiteral("%1 (line %2, column %3)")
                                     .arg(reader.errorString())
                                     .arg(reader.lineNumber())
                                     .arg(reader.columnNumber()));
        KxLog(0, "Parsing Error: %@", parseError.localizedDescription());
        if (error)
            *error = parseError;
        // Posts read before the error are still in the context; syncStoreFromWebServer rolls them
        // back.
        return false;
    }
    return true;
}
