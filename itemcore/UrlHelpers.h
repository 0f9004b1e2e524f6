#pragma once

// URL operations on texts shared by the stores, the link verification and the item model.
// R is the text worked on, A the second text where there is one. None keeps state; all are
// safe on any thread.
//
// Parsing a text follows RFC 2396: a text holding characters a URL cannot hold (a blank,
// for instance) does not parse. Of a parsed URL, the query is the text between "?" and "#"
// as written; the path has its escapes decoded and no trailing "/" (the root path stays "/",
// a URL without path has the empty path). Comparisons are exact unless said otherwise.

#include "platform/Value.h"

#include <QString>

#include <optional>

namespace urlhelp {

// The parts of a text parsed as a URL.
struct UrlParts {
    QString scheme;               // as written
    std::optional<QString> host;  // as written (letter case kept); nullopt without authority
    std::optional<int> port;
    QString path;                 // decoded, without trailing "/" (see above)
    std::optional<QString> query; // as written, without "?"
};
std::optional<UrlParts> parseURL(const QString &r);

// 1. Every character RFC 2396 does not allow, as %XX per UTF-8 byte.
QString encodePercentEscapesPerRFC2396(const QString &r);
// 2. All escapes decoded, then escaped as in 1; R unchanged when decoding fails.
QString encodePercentEscapesStrictlyPerRFC2396(const QString &r);
// 3. As 1, but the characters of leave are never escaped and those of also always are.
QString encodePercentEscapesPerRFC2396ButNot(const QString &r, const QString &leave, const QString &also);
// 4. Every escape decoded (UTF-8); nullopt when the escapes are malformed or no valid text.
std::optional<QString> decodeAllPercentEscapes(const QString &r);
// 5. The text that identifies a bookmark's address when bookmarks are matched.
QString normalizedURL(const QString &r);
// 6. YES when an apostrophe occurs outside double quotes (logged at level 0).
bool containsUnquotedUnescapedApostrophe(const QString &r);
// 7. key=value pairs split at "&" after decoding; pieces without "=" are passed over.
platform::Dict queries(const QString &r);
// 8. -1, 0, 1 ordering by domain, host and path.
int compareByDomainHostPathWith(const QString &r, const QString &a);
// 9.
bool urlHasSameDomainAs(const QString &r, const QString &a);
// 10. The host reduced to its last two labels; nullopt when R does not parse or has no host.
// An IP address has no parent domain: it is its own.
std::optional<QString> domainOfURL(const QString &r);
// Whether a host as written in an address is an IPv4 or IPv6 address rather than a name.
bool hostIsIPAddress(const QString &host);
// 11.-18. Tests the link verification uses to judge a redirect.
bool has_NotFound_Keyword(const QString &r);
bool startsWithScheme(const QString &r);
bool looksLikeVacuumCleaner(const QString &r);
bool isKnownUnnecessaryRedirect(const QString &r);
bool isProbablyOK(const QString &r);
bool stupidWebmaster404(const QString &r);
bool pathAndQueryTooLong(const QString &r);
bool schemeIs_feed(const QString &r);
// 19.-24.
bool sameHostAs(const QString &r, const QString &a);
bool sameSchemeAs(const QString &r, const QString &a);
bool hasPath(const QString &r);
bool sameHostPathButHTTPvsHTTPS(const QString &r, const QString &a);
bool looksLikeParallelLoadedHostTo(const QString &r, const QString &a);
bool isEqualExceptForQueryToString(const QString &r, const QString &a);
// 25.-27. Attribute scanners of the HTML readers.
std::optional<QString> unquotedAttributeValueForKey(const QString &r, const QString &key);
std::optional<QString> quotedAttributeValueForKey(const QString &r, const QString &key);
// Where those two find the value of key: the key's place, the value's start and its end (for
// a quoted value, at its closing quote); none when they find none.
struct AttributeValuePlace {
    qsizetype key, start, end;
};
std::optional<AttributeValuePlace> attributeValuePlace(const QString &r, const QString &key, bool quoted);
qsizetype locationOfUnquotedSubstring(const QString &r, const QString &text);  // 2147483647 when none
// 28. MD5 of the UTF-8 bytes as 32 lower-case hex digits.
QString md5HashAsLowercaseHex(const QString &r);

constexpr qsizetype kNotFound = 2147483647;

// The built-in host names of the redirect tests (settings of this implementation).
extern const char *const kVacuumCleanerHosts[6];
extern const char *const kFeedProxyHost;
extern const char *const kDeliciousDomain;

}  // namespace urlhelp
