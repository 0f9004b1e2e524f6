/*
 * Takes addresses apart, escapes and decodes them, brings them to a normal form for matching,
 * orders them and judges one against another. scanURL does the reading: it checks the characters
 * and returns offsets only, and both parseURL, which copies the parts out, and normalizedURL build
 * on it. Tests that need one part of an address go through parseURL, so a text that does not parse
 * generally makes them answer false; others search the raw text. The attribute scanners near the
 * end stand apart and work on markup by counting double quotes. Apart from a collator kept per
 * thread, nothing is remembered between calls.
 */
#include "itemcore/UrlHelpers.h"

#include "framework/KxLog.h"

#include <QCollator>
#include <QCryptographicHash>
#include <QStringDecoder>

namespace urlhelp {

// A const object at namespace scope is internal to its file unless it was declared extern before,
// so these definitions rely on the header's extern lines, and the array size has to agree in both
// places.
const char *const kVacuumCleanerHosts[6] = {
    "sedoparking.com", "parkingcrew.net", "bodis.com",
    "above.com",       "domainsponsor.com", "searchportal.information.com",
};
const char *const kFeedProxyHost = "feedproxy.google.com";
const char *const kDeliciousDomain = "delicious.com";

namespace {

inline bool isAlnum(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// Returns -1 for a character that is no hex digit, so callers test for a negative result before
// they combine two digits: "4" and "a" give 4 * 16 + 10 = 74.
inline int hexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// Characters RFC 2396 allows in a URL reference: unreserved, reserved, "%" (of an escape)
// and "#" (of the fragment). Brackets are let through for IPv6 hosts.
struct UrlCharTable {
    // Indexed by character code and sized for ASCII, so a caller has to keep codes from 128 up
    // away from it, as isUrlChar does.
    bool ok[128] = {};
    constexpr UrlCharTable()
    {
        for (int c = '0'; c <= '9'; ++c)
            ok[c] = true;
        for (int c = 'a'; c <= 'z'; ++c)
            ok[c] = true;
        for (int c = 'A'; c <= 'Z'; ++c)
            ok[c] = true;
        for (const char *p = "-_.!~*'();/?:@&=+$,%#[]"; *p; ++p)
            ok[int(*p)] = true;
    }
};
constexpr UrlCharTable kUrlChars;

inline bool isUrlChar(char16_t c)
{
    return c < 128 && kUrlChars.ok[c];
}

// Characters that escaping leaves as they are (brackets are escaped: RFC 2396 excludes them).
inline bool isLegalUnescaped(char16_t c)
{
    // "%" counts as legal, so escapes already present are not escaped a second time: "a%20b c"
    // becomes "a%20b%20c".
    return isUrlChar(c) && c != u'[' && c != u']';
}

const QCollator &caseInsensitiveCollator()
{
    // Each thread builds its own collator on its first call and keeps it, so no lock is needed. A
    // later change of the default locale does not reach a collator already built.
    thread_local QCollator collator = [] {
        QLocale locale;
        // The C locale carries no language's sorting rules, so US English stands in for it.
        if (locale.language() == QLocale::C)
            locale = QLocale(QLocale::English, QLocale::UnitedStates);
        QCollator c(locale);
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator;
}

QString encodeWith(const QString &r, const QString &leave, const QString &also)
{
    QString out;
    out.reserve(r.size());
    static const char kHex[] = "0123456789ABCDEF";
    for (qsizetype i = 0; i < r.size(); ++i) {
        const QChar c = r.at(i);
        const char16_t u = c.unicode();
        bool escape = !isLegalUnescaped(u);
        if (!leave.isEmpty() && leave.contains(c))
            escape = false;
        // Tested after leave, so a character named in both texts is escaped.
        if (!also.isEmpty() && also.contains(c))
            escape = true;
        if (!escape) {
            out += c;
            continue;
        }
        // The UTF-8 bytes of the character (a surrogate pair together).
        qsizetype len = 1;
        if (c.isHighSurrogate() && i + 1 < r.size() && r.at(i + 1).isLowSurrogate())
            len = 2;
        const QByteArray bytes = r.mid(i, len).toUtf8();
        for (char b : bytes) {
            out += QLatin1Char('%');
            out += QLatin1Char(kHex[(uchar(b) >> 4) & 0xF]);
            out += QLatin1Char(kHex[uchar(b) & 0xF]);
        }
        // Steps over the low surrogate, whose bytes went out together with its partner's; neither
        // half has a UTF-8 form of its own.
        i += len - 1;
    }
    return out;
}

}  // namespace

namespace {

// Where the parts of a URL lie in its text (offsets and lengths), without copying.
struct UrlSpans {
    // Offsets count UTF-16 units of the scanned text and mean nothing without it. A length of 0
    // here stands for no scheme, while host and query have flags of their own, because a query may
    // be present and empty.
    qsizetype schemeLen = 0;  // the scheme is at 0
    bool hasHost = false;
    qsizetype hostAt = 0, hostLen = 0;
    std::optional<int> port;
    qsizetype pathAt = 0, pathLen = 0;  // raw (escapes not decoded)
    bool hasQuery = false;
    qsizetype queryAt = 0, queryLen = 0;
};

std::optional<UrlSpans> scanURL(QStringView r)
{
    const char16_t *s = r.utf16();
    const qsizetype n = r.size();
    qsizetype hashes = 0;
    qsizetype fragmentAt = n;
    // This pass settles the characters for the whole text, fragment included, so the steps below
    // can take ASCII and well-formed escapes for granted.
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i];
        if (!isUrlChar(c))
            return std::nullopt;
        if (c == u'%') {
            if (i + 2 >= n || hexValue(s[i + 1]) < 0 || hexValue(s[i + 2]) < 0)
                return std::nullopt;
        } else if (c == u'#') {
            if (++hashes > 1)
                return std::nullopt;
            // Without a "#" fragmentAt stays n, so it serves as the end of everything else in
            // either case.
            fragmentAt = i;
        }
    }

    UrlSpans u;
    qsizetype pos = 0;
    // Scheme: a letter, then letters, digits, "+", "-", "."; ended by ":".
    if (n > 0 && ((s[0] >= u'a' && s[0] <= u'z') || (s[0] >= u'A' && s[0] <= u'Z'))) {
        // When no ":" follows these characters, schemeLen and pos stay 0 and the text is read as a
        // relative reference: "a/b" is all path.
        qsizetype i = 1;
        while (i < fragmentAt && (isAlnum(s[i]) || s[i] == u'+' || s[i] == u'-' || s[i] == u'.'))
            ++i;
        if (i < fragmentAt && s[i] == u':') {
            u.schemeLen = i;
            pos = i + 1;
        }
    }
    qsizetype pathEnd = fragmentAt;
    for (qsizetype i = pos; i < fragmentAt; ++i) {
        if (s[i] == u'?') {
            u.hasQuery = true;
            u.queryAt = i + 1;
            u.queryLen = fragmentAt - i - 1;
            pathEnd = i;
            break;
        }
    }

    if (pos + 1 < pathEnd && s[pos] == u'/' && s[pos + 1] == u'/') {
        const qsizetype authStart = pos + 2;
        qsizetype authEnd = authStart;
        while (authEnd < pathEnd && s[authEnd] != u'/')
            ++authEnd;
        qsizetype hostStart = authStart;
        // Searching backwards finds the last "@", so user information that holds one itself is
        // still skipped whole.
        for (qsizetype i = authEnd - 1; i >= authStart; --i) {
            if (s[i] == u'@') {
                hostStart = i + 1;
                break;
            }
        }
        qsizetype hostEnd = authEnd;
        qsizetype portStart = -1;
        // A bracketed IPv6 host has colons of its own, so a port is accepted only right behind
        // "]": "[::1]:80" gives the host "[::1]", brackets kept, and port 80.
        if (hostStart < authEnd && s[hostStart] == u'[') {
            qsizetype close = hostStart;
            while (close < authEnd && s[close] != u']')
                ++close;
            if (close == authEnd)
                return std::nullopt;
            hostEnd = close + 1;
            if (hostEnd < authEnd) {
                if (s[hostEnd] != u':')
                    return std::nullopt;
                portStart = hostEnd + 1;
            }
        } else {
            for (qsizetype i = authEnd - 1; i >= hostStart; --i) {
                if (s[i] == u':') {
                    hostEnd = i;
                    portStart = i + 1;
                    break;
                }
            }
        }
        // A colon with nothing behind it, as in "host:", leaves the port unset rather than 0, and
        // the colon is not part of the host.
        if (portStart >= 0 && portStart < authEnd) {
            int port = 0;
            for (qsizetype i = portStart; i < authEnd; ++i) {
                // The size is tested before each further digit is added, which keeps the number
                // far from overflowing an int however many digits follow.
                if (s[i] < u'0' || s[i] > u'9' || port > 65535)
                    return std::nullopt;
                port = port * 10 + (s[i] - u'0');
            }
            u.port = port;
        }
        if (hostEnd > hostStart) {
            u.hasHost = true;
            u.hostAt = hostStart;
            u.hostLen = hostEnd - hostStart;
        }
        pos = authEnd;
    }
    u.pathAt = pos;
    u.pathLen = pathEnd - pos;
    return u;
}

// The path as the helpers compare it: escapes decoded, no trailing "/" (but "/" stays).
QString decodedPath(QStringView raw)
{
    QString path = raw.toString();
    // Escapes can be well formed and still not spell UTF-8, as in "/%E9"; such a path stays as
    // written.
    if (path.contains(QLatin1Char('%'))) {
        if (std::optional<QString> decoded = decodeAllPercentEscapes(path))
            path = *decoded;
    }
    // Done after decoding, so an escaped slash at the end counts too: "/a%2F" gives "/a". A single
    // slash goes, not a run of them.
    if (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

}  // namespace

std::optional<UrlParts> parseURL(const QString &r)
{
    const std::optional<UrlSpans> u = scanURL(r);
    if (!u)
        return std::nullopt;
    UrlParts parts;
    parts.scheme = r.left(u->schemeLen);
    if (u->hasHost)
        parts.host = r.mid(u->hostAt, u->hostLen);
    parts.port = u->port;
    parts.path = decodedPath(QStringView(r).mid(u->pathAt, u->pathLen));
    if (u->hasQuery)
        parts.query = r.mid(u->queryAt, u->queryLen);
    return parts;
}

QString encodePercentEscapesPerRFC2396(const QString &r)
{
    return encodeWith(r, QString(), QString());
}

// Decoding first brings different spellings together: "%7ea b" and "~a b" both give "~a%20b".
QString encodePercentEscapesStrictlyPerRFC2396(const QString &r)
{
    std::optional<QString> decoded = decodeAllPercentEscapes(r);
    if (!decoded)
        return r;
    return encodeWith(*decoded, QString(), QString());
}

QString encodePercentEscapesPerRFC2396ButNot(const QString &r, const QString &leave, const QString &also)
{
    return encodeWith(r, leave, also);
}

// The bytes of neighbouring escapes are gathered and decoded as one run, because a character may
// need several: "%C3%A9" yields the bytes C3 and A9, together "é". A plain character or the end of
// the text closes the run.
std::optional<QString> decodeAllPercentEscapes(const QString &r)
{
    if (!r.contains(QLatin1Char('%')))
        return r;
    QByteArray bytes;
    bytes.reserve(r.size());
    QString out;
    // False means that the gathered bytes are not whole UTF-8 characters, as in "%C3x", where the
    // x cuts a two-byte character short.
    const auto flush = [&]() -> bool {
        if (bytes.isEmpty())
            return true;
        // Stateless turns an unfinished sequence at the end of the bytes into an error; a decoder
        // with state would hold it back and wait for more input.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // decode() does its work only when its result becomes a QString, so hasError() has to be
        // asked after this line.
        QString text = decoder.decode(bytes);
        if (decoder.hasError())
            return false;
        out += text;
        bytes.clear();
        return true;
    };
    for (qsizetype i = 0; i < r.size(); ++i) {
        const char16_t c = r.at(i).unicode();
        if (c == u'%') {
            // An escape needs two characters behind the "%": in "abc%4" i is 3, and 3 + 2 reaches
            // the size 5, so the whole text is refused.
            if (i + 2 >= r.size())
                return std::nullopt;
            const int hi = hexValue(r.at(i + 1).unicode());
            const int lo = hexValue(r.at(i + 2).unicode());
            if (hi < 0 || lo < 0)
                return std::nullopt;
            bytes += char(hi * 16 + lo);
            i += 2;
        } else {
            if (!flush())
                return std::nullopt;
            out += QChar(c);
        }
    }
    if (!flush())
        return std::nullopt;
    return out;
}

namespace {

// URL characters that need no second look in an address: not the escape, fragment and
// IPv6 bracket characters.
inline bool isPlainUrlChar(char16_t c)
{
    return isUrlChar(c) && c != u'%' && c != u'#' && c != u'[' && c != u']';
}

// The normal form of the common address, "scheme://host/path?query" of plain characters with
// nothing to drop or decode (no user, port, escape, fragment, doubled or trailing "/", index
// page or empty query): the address itself with its host in lower case. False for any other
// address, which takes the general way.
bool plainNormalizedURL(const QString &r, QString *out)
{
    // Whatever is accepted here must come out exactly as the general code of normalizedURL would
    // write it, so a rule changed there needs its counterpart here.
    const char16_t *s = reinterpret_cast<const char16_t *>(r.constData());
    const qsizetype n = r.size();
    if (n == 0 || !((s[0] >= u'a' && s[0] <= u'z') || (s[0] >= u'A' && s[0] <= u'Z')))
        return false;
    qsizetype i = 1;
    while (i < n && (isAlnum(s[i]) || s[i] == u'+' || s[i] == u'-' || s[i] == u'.'))
        ++i;
    const QStringView scheme(s, i);
    // The length test stands first and keeps the three reads inside the text. The general way
    // rewrites feed to http and leaves javascript alone, so neither may pass here.
    if (i + 2 >= n || s[i] != u':' || s[i + 1] != u'/' || s[i + 2] != u'/' || scheme == QLatin1String("feed") ||
        scheme == QLatin1String("javascript"))
        return false;
    const qsizetype hostStart = i + 3;
    bool upper = false;
    for (i = hostStart; i < n && s[i] != u'/' && s[i] != u'?'; ++i) {
        const char16_t c = s[i];
        if (!isPlainUrlChar(c) || c == u'@' || c == u':')
            return false;
        upper |= c >= u'A' && c <= u'Z';
    }
    const qsizetype hostEnd = i;
    // The general way drops a final dot from the host and gives an address without path a "/", so
    // both cases are left to it. The test against n also guards the read of s[hostEnd].
    if (hostEnd == hostStart || s[hostEnd - 1] == u'.' || hostEnd == n || s[hostEnd] != u'/')
        return false;
    qsizetype lastSlash = hostEnd;
    for (i = hostEnd + 1; i < n && s[i] != u'?'; ++i) {
        const char16_t c = s[i];
        if (!isPlainUrlChar(c))
            return false;
        if (c == u'/') {
            if (s[i - 1] == u'/')
                return false;
            lastSlash = i;
        }
    }
    const qsizetype pathEnd = i;
    if (pathEnd - hostEnd > 1 && s[pathEnd - 1] == u'/')
        return false;
    const QStringView last(s + lastSlash + 1, pathEnd - lastSlash - 1);
    if (last == QLatin1String("index.htm") || last == QLatin1String("index.html"))
        return false;
    if (pathEnd < n) {
        // A "?" with nothing behind it is dropped by the general way.
        if (pathEnd + 1 == n)
            return false;
        for (i = pathEnd + 1; i < n; ++i)
            if (!isPlainUrlChar(s[i]))
                return false;
    }
    *out = r;
    if (upper) {
        // data() detaches out from r, so the caller's text keeps its capitals. Without capitals
        // this step is skipped and both go on sharing one text.
        char16_t *o = reinterpret_cast<char16_t *>(out->data());
        for (i = hostStart; i < hostEnd; ++i)
            if (o[i] >= u'A' && o[i] <= u'Z')
                o[i] = char16_t(o[i] + 32);
    }
    return true;
}

}  // namespace

QString normalizedURL(const QString &r)
{
    if (r.isEmpty())
        return r;
    if (QString plain; plainNormalizedURL(r, &plain))
        return plain;
    // A bare "#" at the end goes even when the rest does not parse. A fragment with text drops out
    // later, since no span covers it.
    const qsizetype tLen = r.back() == QLatin1Char('#') ? r.size() - 1 : r.size();
    const QStringView t = QStringView(r).left(tLen);
    const std::optional<UrlSpans> u = scanURL(t);
    const QStringView scheme = u ? t.left(u->schemeLen) : QStringView();
    if (!u || scheme == QLatin1String("javascript") || !u->hasHost)
        return tLen == r.size() ? r : t.toString();  // not a URL, a script, or not hierarchical

    // One buffer, written in place: this runs over every address of a collection.
    QString out(t.size() + 16, Qt::Uninitialized);
    char16_t *const o = reinterpret_cast<char16_t *>(out.data());
    qsizetype k = 0;
    // Copies without a bounds check. The output can outgrow t only by the "/" of an empty path and
    // the ":" written for an address without scheme, so the 16 spare places are enough; a new rule
    // that lengthens the text has to keep to that.
    const auto put = [&](QStringView v) {
        std::copy(v.utf16(), v.utf16() + v.size(), o + k);
        k += v.size();
    };
    put(scheme == QLatin1String("feed") ? QStringView(u"http") : scheme);
    put(u"://");
    const char16_t *host = t.utf16() + u->hostAt;
    qsizetype hostLen = u->hostLen;
    if (hostLen > 0 && (host[hostLen - 1] == u'.' || host[hostLen - 1] == u'#' || host[hostLen - 1] == u':'))
        --hostLen;
    for (qsizetype i = 0; i < hostLen; ++i) {
        const char16_t c = host[i];  // URL characters are ASCII
        o[k++] = (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
    }
    if (u->port) {
        // scanURL stops a port before it can pass six significant digits, so eight places hold it.
        // The digits come out last first and are written back in reverse; the do loop makes port 0
        // give "0".
        char16_t digits[8];
        int nd = 0;
        int port = *u->port;
        do {
            digits[nd++] = char16_t(u'0' + port % 10);
            port /= 10;
        } while (port > 0);
        o[k++] = u':';
        while (nd > 0)
            o[k++] = digits[--nd];
    }

    // The path: decoded, without trailing "/", doubled slashes collapsed, an index page
    // dropped; empty becomes "/".
    QString decodedStore;
    // With an escape present, path becomes a view into decodedStore, which therefore has to live
    // as long as path. The path is not escaped again: "/a%20b" gives "/a b", so the result is a
    // key for matching and need not parse.
    QStringView path = t.mid(u->pathAt, u->pathLen);
    if (path.contains(QLatin1Char('%'))) {
        decodedStore = decodedPath(path);
        path = decodedStore;  // never longer than the escaped text, so the buffer holds it
    } else if (path.size() > 1 && path.back() == QLatin1Char('/')) {
        path.chop(1);
    }
    char16_t *const w = reinterpret_cast<char16_t *>(out.data());
    const qsizetype lastSlash = path.lastIndexOf(QLatin1Char('/'));
    const QStringView last = path.mid(lastSlash + 1);
    const bool isIndex = last == QLatin1String("index.htm") || last == QLatin1String("index.html");
    const qsizetype pathStart = k;
    for (const QChar qc : path) {
        const char16_t c = qc.unicode();
        if (c == u'/' && k > pathStart && w[k - 1] == u'/')
            continue;
        w[k++] = c;
    }
    // Takes back the page name and then the slash before it: "/docs/index.html" shrinks to
    // "/docs", and "/index.html" to nothing, which the next step turns into "/".
    if (isIndex) {
        while (k > pathStart && w[k - 1] != u'/')
            --k;
        if (k > pathStart)
            --k;
    }
    if (k == pathStart)
        w[k++] = u'/';
    // The query is appended to the QString itself, which may move its text, so o and w must not be
    // used from here on.
    out.truncate(k);

    if (u->hasQuery && u->queryLen > 0) {
        const QStringView query = t.mid(u->queryAt, u->queryLen);
        out += QLatin1Char('?');
        // Without escapes the strict re-escaping leaves a query of URL characters as it is.
        if (query.contains(QLatin1Char('%')) || query.contains(QLatin1Char('[')) || query.contains(QLatin1Char(']')))
            out += encodePercentEscapesStrictlyPerRFC2396(query.toString());
        else
            out += query;
    }
    return out == r ? r : out;  // an address already in normal form shares its text
}

bool containsUnquotedUnescapedApostrophe(const QString &r)
{
    const QStringList pieces = r.split(QLatin1Char('"'));
    // Splitting at the double quotes puts the text outside them into the pieces with even index:
    // for a="it's" b the apostrophe sits in piece 1 and is passed over.
    for (qsizetype i = 0; i < pieces.size(); i += 2) {
        const QString piece = pieces.at(i).trimmed();
        if (piece.contains(QLatin1Char('\''))) {
            KxLog(0, "Found illegal unescaped apostrophe in \"%@\"", KxLogPrivate(piece));
            return true;
        }
    }
    return false;
}

platform::Dict queries(const QString &r)
{
    platform::Dict result;
    // When decoding fails the raw text is split instead, so "a=%zz" still gives the key "a" with
    // the value "%zz".
    const QString decoded = decodeAllPercentEscapes(r).value_or(r);
    for (const QString &piece : decoded.split(QLatin1Char('&'))) {
        const QStringList kv = piece.split(QLatin1Char('='));
        if (kv.size() < 2)
            continue;
        result.insert(kv.at(0), platform::Value(kv.at(1)));
    }
    return result;
}

int compareByDomainHostPathWith(const QString &r, const QString &a)
{
    const std::optional<UrlParts> ur = parseURL(r);
    if (!ur) {
        KxLog(4, "compareByDomainHostPath: cannot parse %@", KxLogAddress(r));
        return -1;
    }
    const std::optional<UrlParts> ua = parseURL(a);
    if (!ua) {
        KxLog(4, "compareByDomainHostPath: cannot parse %@", KxLogAddress(a));
        return 1;
    }
    if (!ur->host) {
        KxLog(4, "compareByDomainHostPath: no host in %@", KxLogAddress(r));
        return -1;
    }
    if (!ua->host) {
        KxLog(4, "compareByDomainHostPath: no host in %@", KxLogAddress(a));
        return 1;
    }
    const QCollator &collator = caseInsensitiveCollator();
    const QStringList lr = ur->host->split(QLatin1Char('.'));
    const QStringList la = ua->host->split(QLatin1Char('.'));
    qsizetype ir = lr.size() - 1;
    qsizetype ia = la.size() - 1;
    for (; ir >= 0 && ia >= 0; --ir, --ia) {
        const int c = collator.compare(lr.at(ir), la.at(ia));
        if (c != 0)
            return c < 0 ? -1 : 1;
    }
    if (ir >= 0)
        return 1;
    if (ia >= 0)
        return -1;
    if (ur->path.isEmpty() && !ua->path.isEmpty())
        return -1;
    if (ua->path.isEmpty() && !ur->path.isEmpty())
        return 1;
    const int c = collator.compare(ur->path, ua->path);
    // The collator promises only the sign of its result, which is narrowed here to -1, 0 or 1.
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool hostIsIPAddress(const QString &host)
{
    if (host.startsWith(QLatin1Char('[')) || host.contains(QLatin1Char(':')))
        return true;
    const QStringList labels = host.split(QLatin1Char('.'));
    if (labels.size() != 4)
        return false;
    for (const QString &label : labels) {
        if (label.isEmpty() || label.size() > 3)
            return false;
        for (const QChar c : label)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
    }
    return true;
}

std::optional<QString> domainOfURL(const QString &r)
{
    const std::optional<UrlParts> u = parseURL(r);
    if (!u || !u->host)
        return std::nullopt;
    if (hostIsIPAddress(*u->host))
        return *u->host;
    const QStringList labels = u->host->split(QLatin1Char('.'));
    if (labels.size() <= 2)
        return *u->host;
    return labels.at(labels.size() - 2) + QLatin1Char('.') + labels.last();
}

// Two addresses without a domain are not taken as equal. Letter case counts, since parseURL keeps
// the host as written.
bool urlHasSameDomainAs(const QString &r, const QString &a)
{
    const std::optional<QString> dr = domainOfURL(r);
    const std::optional<QString> da = domainOfURL(a);
    return dr && da && *dr == *da;
}

// Looks at the decoded path alone, so a word in the host or query has no effect. "found" and "not"
// may stand apart and in either order, which covers "/page-not-found" as well as "/notfound".
bool has_NotFound_Keyword(const QString &r)
{
    const std::optional<UrlParts> u = parseURL(r);
    if (!u)
        return false;
    const QString &p = u->path;
    const auto has = [&](const char *w) { return p.contains(QLatin1String(w), Qt::CaseInsensitive); };
    return has("error") || has("moved") || has("404") || (has("found") && has("not"));
}

bool startsWithScheme(const QString &r)
{
    return r.startsWith(QLatin1String("http://")) || r.startsWith(QLatin1String("https://"))
        || r.startsWith(QLatin1String("feed://")) || r.startsWith(QLatin1String("ftp://"));
}

// Searches the whole text, so a listed host inside a path or query counts as well.
bool looksLikeVacuumCleaner(const QString &r)
{
    if (r.contains(QLatin1String("domainpark")))
        return true;
    for (const char *host : kVacuumCleanerHosts)
        if (r.contains(QLatin1String(host)))
            return true;
    return false;
}

// The first two words are sought anywhere, even in a text that does not parse; the two id
// parameters count only inside a parsed query.
bool isKnownUnnecessaryRedirect(const QString &r)
{
    if (r.contains(QLatin1String(kFeedProxyHost)) || r.contains(QLatin1String("URLCheck"), Qt::CaseInsensitive))
        return true;
    const std::optional<UrlParts> u = parseURL(r);
    return u && u->query
        && (u->query->contains(QLatin1String("sessionid="), Qt::CaseInsensitive)
            || u->query->contains(QLatin1String("requestid="), Qt::CaseInsensitive));
}

bool isProbablyOK(const QString &r)
{
    return r.contains(QLatin1String("topnews"), Qt::CaseInsensitive)
        || r.contains(QLatin1String("headlines"), Qt::CaseInsensitive)
        || r.contains(QLatin1String("today"), Qt::CaseInsensitive);
}

bool stupidWebmaster404(const QString &r)
{
    return r.contains(QLatin1String(kDeliciousDomain));
}

// Adds the decoded path and the query as written, without the "?", so "%20" counts as one
// character in the path but three in the query. Exactly 55 is not yet too long.
bool pathAndQueryTooLong(const QString &r)
{
    const std::optional<UrlParts> u = parseURL(r);
    if (!u)
        return false;
    return u->path.size() + (u->query ? u->query->size() : 0) > 55;
}

bool schemeIs_feed(const QString &r)
{
    const std::optional<UrlParts> u = parseURL(r);
    return u && u->scheme == QLatin1String("feed");
}

// Ports are not compared, and hosts that differ only in letter case are different.
bool sameHostAs(const QString &r, const QString &a)
{
    const std::optional<UrlParts> ur = parseURL(r);
    const std::optional<UrlParts> ua = parseURL(a);
    return ur && ua && ur->host && ua->host && *ur->host == *ua->host;
}

// Two addresses without a scheme do not count as having the same one.
bool sameSchemeAs(const QString &r, const QString &a)
{
    const std::optional<UrlParts> ur = parseURL(r);
    const std::optional<UrlParts> ua = parseURL(a);
    return ur && ua && !ur->scheme.isEmpty() && ur->scheme == ua->scheme;
}

// The root path "/" has size 1 and counts as no path.
bool hasPath(const QString &r)
{
    const std::optional<UrlParts> u = parseURL(r);
    return u && u->path.size() > 1;
}

bool sameHostPathButHTTPvsHTTPS(const QString &r, const QString &a)
{
    const std::optional<UrlParts> ur = parseURL(r);
    const std::optional<UrlParts> ua = parseURL(a);
    if (!ur || !ua || !ur->host || !ua->host || *ur->host != *ua->host || ur->path != ua->path)
        return false;
    const QLatin1String http("http"), https("https");
    return (ur->scheme == http && ua->scheme == https) || (ur->scheme == https && ua->scheme == http);
}

bool looksLikeParallelLoadedHostTo(const QString &r, const QString &a)
{
    const std::optional<UrlParts> ua = parseURL(a);
    const std::optional<UrlParts> ur = parseURL(r);
    const QString hostA = ua && ua->host ? *ua->host : QString();
    const QString hostR = ur && ur->host ? *ur->host : QString();

    if (hostA.size() >= 2 && hostR.size() >= 2) {
        qsizetype last = 0;
        for (qsizetype len = 1; len < hostA.size() && len < hostR.size(); ++len) {
            last = len;
            const QStringView pa = QStringView(hostA).left(len);
            if (pa != QStringView(hostR).left(len) || pa.contains(QLatin1Char('.')))
                break;
        }
        if (last > 0 && hostR.at(last - 1).isDigit() && hostR.at(last - 1).unicode() < 128)
            return true;
    }

    const QStringList la = hostA.split(QLatin1Char('.'));
    const QStringList lr = hostR.split(QLatin1Char('.'));
    qsizetype ia = la.size() - 1, ir = lr.size() - 1;
    for (; ia >= 0 && ir >= 0; --ia, --ir)
        if (la.at(ia) != lr.at(ir))
            return false;
    // A's labels must be used up while R has some left; equal hosts end together and give false.
    return ia < 0 && ir >= 0;
}

bool isEqualExceptForQueryToString(const QString &r, const QString &a)
{
    const std::optional<UrlParts> ur = parseURL(r);
    const std::optional<UrlParts> ua = parseURL(a);
    // Two equal addresses without a query are answered with false, since there is no query to
    // differ in.
    if (!ur || !ua || !ur->query || !ua->query)
        return false;
    const qsizetype pr = r.indexOf(*ur->query);
    const qsizetype pa = a.indexOf(*ua->query);
    if (pr < 0 || pa < 0)
        return false;
    return QStringView(r).left(pr) == QStringView(a).left(pa);
}

qsizetype locationOfUnquotedSubstring(const QString &r, const QString &text)
{
    if (text.isEmpty())
        return kNotFound;
    // The quotes before each place found are counted on from the last one, once.
    qsizetype from = 0;
    qsizetype counted = 0;
    bool odd = false;
    for (;;) {
        const qsizetype at = r.indexOf(text, from, Qt::CaseInsensitive);
        if (at < 0)
            return kNotFound;
        // odd holds whether an odd number of quotes lies before at, which means inside quotes. For
        // href= in a="href=x" href=y the first place, 3, has one quote before it; the second, 11,
        // adds the closing one, so 11 is returned.
        odd ^= QStringView(r).mid(counted, at - counted).count(QLatin1Char('"')) % 2 != 0;
        counted = at;
        if (!odd)
            return at;
        // Moving on by one character rather than by the length of text also finds overlapping
        // places.
        from = at + 1;
    }
}

// For the key ID in ID="x" the probe is found at 0, the value starts at 0 + 4 and ends at the
// closing quote at 5. The probe's own quote lies behind the place found, so it does not upset the
// quote count.
std::optional<AttributeValuePlace> attributeValuePlace(const QString &r, const QString &key, bool quoted)
{
    const QString probe = key + (quoted ? QLatin1String("=\"") : QLatin1String("="));
    const qsizetype at = locationOfUnquotedSubstring(r, probe);
    if (at == kNotFound)
        return std::nullopt;
    const qsizetype start = at + probe.size();
    qsizetype end = r.indexOf(quoted ? QLatin1Char('"') : QLatin1Char(' '), start);
    // A quoted value needs its closing quote to count as found, while an unquoted one runs to the
    // next blank or to the end of the text.
    if (end < 0 && quoted)
        return std::nullopt;
    if (end < 0)
        end = r.size();
    return AttributeValuePlace{at, start, end};
}

std::optional<QString> unquotedAttributeValueForKey(const QString &r, const QString &key)
{
    const std::optional<AttributeValuePlace> place = attributeValuePlace(r, key, false);
    return place ? std::optional<QString>(r.mid(place->start, place->end - place->start)) : std::nullopt;
}

std::optional<QString> quotedAttributeValueForKey(const QString &r, const QString &key)
{
    const std::optional<AttributeValuePlace> place = attributeValuePlace(r, key, true);
    return place ? std::optional<QString>(r.mid(place->start, place->end - place->start)) : std::nullopt;
}

QString md5HashAsLowercaseHex(const QString &r)
{
    return QString::fromLatin1(QCryptographicHash::hash(r.toUtf8(), QCryptographicHash::Md5).toHex());
}

}  // namespace urlhelp
