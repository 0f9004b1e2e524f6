#include "itemcore/UrlHelpers.h"

#include "framework/KxLog.h"

#include <QCollator>
#include <QCryptographicHash>
#include <QStringDecoder>

namespace urlhelp {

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
inline bool isUrlChar(char16_t c)
{
    if (c >= 128)
        return false;
    if (isAlnum(c))
        return true;
    switch (c) {
    case u'-': case u'_': case u'.': case u'!': case u'~': case u'*': case u'\'': case u'(': case u')':
    case u';': case u'/': case u'?': case u':': case u'@': case u'&': case u'=': case u'+': case u'$':
    case u',': case u'%': case u'#': case u'[': case u']':
        return true;
    default:
        return false;
    }
}

// Characters that escaping leaves as they are (brackets are escaped: RFC 2396 excludes them).
inline bool isLegalUnescaped(char16_t c)
{
    return isUrlChar(c) && c != u'[' && c != u']';
}

const QCollator &caseInsensitiveCollator()
{
    thread_local QCollator collator = [] {
        QLocale locale;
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
        i += len - 1;
    }
    return out;
}

}  // namespace

std::optional<UrlParts> parseURL(const QString &r)
{
    const char16_t *s = reinterpret_cast<const char16_t *>(r.constData());
    const qsizetype n = r.size();
    qsizetype hashes = 0;
    qsizetype fragmentAt = n;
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
            fragmentAt = i;
        }
    }

    UrlParts parts;
    qsizetype pos = 0;
    // Scheme: a letter, then letters, digits, "+", "-", "."; ended by ":".
    if (n > 0 && ((s[0] >= u'a' && s[0] <= u'z') || (s[0] >= u'A' && s[0] <= u'Z'))) {
        qsizetype i = 1;
        while (i < fragmentAt && (isAlnum(s[i]) || s[i] == u'+' || s[i] == u'-' || s[i] == u'.'))
            ++i;
        if (i < fragmentAt && s[i] == u':') {
            parts.scheme = r.left(i);
            pos = i + 1;
        }
    }
    qsizetype end = fragmentAt;
    qsizetype queryAt = -1;
    for (qsizetype i = pos; i < end; ++i) {
        if (s[i] == u'?') {
            queryAt = i;
            break;
        }
    }
    const qsizetype pathEnd = queryAt >= 0 ? queryAt : end;
    if (queryAt >= 0)
        parts.query = r.mid(queryAt + 1, end - queryAt - 1);

    if (pos + 1 < pathEnd && s[pos] == u'/' && s[pos + 1] == u'/') {
        qsizetype authStart = pos + 2;
        qsizetype authEnd = authStart;
        while (authEnd < pathEnd && s[authEnd] != u'/')
            ++authEnd;
        qsizetype hostStart = authStart;
        for (qsizetype i = authEnd - 1; i >= authStart; --i) {
            if (s[i] == u'@') {
                hostStart = i + 1;
                break;
            }
        }
        qsizetype hostEnd = authEnd;
        qsizetype portStart = -1;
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
        if (portStart >= 0 && portStart < authEnd) {
            int port = 0;
            for (qsizetype i = portStart; i < authEnd; ++i) {
                if (s[i] < u'0' || s[i] > u'9' || port > 65535)
                    return std::nullopt;
                port = port * 10 + (s[i] - u'0');
            }
            parts.port = port;
        }
        if (hostEnd > hostStart)
            parts.host = r.mid(hostStart, hostEnd - hostStart);
        pos = authEnd;
    }

    QString path = r.mid(pos, pathEnd - pos);
    if (path.contains(QLatin1Char('%'))) {
        if (std::optional<QString> decoded = decodeAllPercentEscapes(path))
            path = *decoded;
    }
    if (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    parts.path = path;
    return parts;
}

QString encodePercentEscapesPerRFC2396(const QString &r)
{
    return encodeWith(r, QString(), QString());
}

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

std::optional<QString> decodeAllPercentEscapes(const QString &r)
{
    if (!r.contains(QLatin1Char('%')))
        return r;
    QByteArray bytes;
    bytes.reserve(r.size());
    QString out;
    const auto flush = [&]() -> bool {
        if (bytes.isEmpty())
            return true;
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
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

QString normalizedURL(const QString &r)
{
    if (r.isEmpty())
        return r;
    QString t = r;
    if (t.endsWith(QLatin1Char('#')))
        t.chop(1);
    std::optional<UrlParts> u = parseURL(t);
    if (!u || u->scheme == QLatin1String("javascript") || !u->host)
        return t;  // not a URL, a script, or not hierarchical: kept as it is

    QString out;
    out.reserve(t.size() + 1);
    out += u->scheme == QLatin1String("feed") ? QStringLiteral("http") : u->scheme;
    out += QLatin1String("://");
    QString host = u->host->toLower();
    if (host.endsWith(QLatin1Char('.')) || host.endsWith(QLatin1Char('#')) || host.endsWith(QLatin1Char(':')))
        host.chop(1);
    out += host;
    if (u->port) {
        out += QLatin1Char(':');
        out += QString::number(*u->port);
    }
    QString path = u->path;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QStringView last = slash >= 0 ? QStringView(path).mid(slash + 1) : QStringView(path);
    const bool isIndex = last == QLatin1String("index.htm") || last == QLatin1String("index.html");
    while (path.contains(QLatin1String("//")))
        path.replace(QLatin1String("//"), QLatin1String("/"));
    if (isIndex)
        path.truncate(path.lastIndexOf(QLatin1Char('/')) < 0 ? 0 : path.lastIndexOf(QLatin1Char('/')));
    if (path.isEmpty())
        path = QStringLiteral("/");
    out += path;
    if (u->query) {
        const QString query = encodePercentEscapesStrictlyPerRFC2396(*u->query);
        if (!query.isEmpty()) {
            out += QLatin1Char('?');
            out += query;
        }
    }
    return out == r ? r : out;  // an address already in normal form shares its text
}

bool containsUnquotedUnescapedApostrophe(const QString &r)
{
    const QStringList pieces = r.split(QLatin1Char('"'));
    for (qsizetype i = 0; i < pieces.size(); i += 2) {
        const QString piece = pieces.at(i).trimmed();
        if (piece.contains(QLatin1Char('\''))) {
            KxLog(0, "Found illegal unescaped apostrophe in \"%@\"", piece);
            return true;
        }
    }
    return false;
}

platform::Dict queries(const QString &r)
{
    platform::Dict result;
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
        KxLog(4, "compareByDomainHostPath: cannot parse %@", r);
        return -1;
    }
    const std::optional<UrlParts> ua = parseURL(a);
    if (!ua) {
        KxLog(4, "compareByDomainHostPath: cannot parse %@", a);
        return 1;
    }
    if (!ur->host) {
        KxLog(4, "compareByDomainHostPath: no host in %@", r);
        return -1;
    }
    if (!ua->host) {
        KxLog(4, "compareByDomainHostPath: no host in %@", a);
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
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::optional<QString> domainOfURL(const QString &r)
{
    const std::optional<UrlParts> u = parseURL(r);
    if (!u || !u->host)
        return std::nullopt;
    const QStringList labels = u->host->split(QLatin1Char('.'));
    if (labels.size() <= 2)
        return *u->host;
    return labels.at(labels.size() - 2) + QLatin1Char('.') + labels.last();
}

bool urlHasSameDomainAs(const QString &r, const QString &a)
{
    const std::optional<QString> dr = domainOfURL(r);
    const std::optional<QString> da = domainOfURL(a);
    return dr && da && *dr == *da;
}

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

bool looksLikeVacuumCleaner(const QString &r)
{
    if (r.contains(QLatin1String("domainpark")))
        return true;
    for (const char *host : kVacuumCleanerHosts)
        if (r.contains(QLatin1String(host)))
            return true;
    return false;
}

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

bool sameHostAs(const QString &r, const QString &a)
{
    const std::optional<UrlParts> ur = parseURL(r);
    const std::optional<UrlParts> ua = parseURL(a);
    return ur && ua && ur->host && ua->host && *ur->host == *ua->host;
}

bool sameSchemeAs(const QString &r, const QString &a)
{
    const std::optional<UrlParts> ur = parseURL(r);
    const std::optional<UrlParts> ua = parseURL(a);
    return ur && ua && !ur->scheme.isEmpty() && ur->scheme == ua->scheme;
}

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
    return ia < 0 && ir >= 0;
}

bool isEqualExceptForQueryToString(const QString &r, const QString &a)
{
    const std::optional<UrlParts> ur = parseURL(r);
    const std::optional<UrlParts> ua = parseURL(a);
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
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = r.indexOf(text, from, Qt::CaseInsensitive);
        if (at < 0)
            return kNotFound;
        if (QStringView(r).left(at).count(QLatin1Char('"')) % 2 == 0)
            return at;
        from = at + 1;
    }
}

std::optional<QString> unquotedAttributeValueForKey(const QString &r, const QString &key)
{
    const QString probe = key + QLatin1Char('=');
    const qsizetype at = locationOfUnquotedSubstring(r, probe);
    if (at == kNotFound)
        return std::nullopt;
    const qsizetype start = at + probe.size();
    qsizetype end = r.indexOf(QLatin1Char(' '), start);
    if (end < 0)
        end = r.size();
    return r.mid(start, end - start);
}

std::optional<QString> quotedAttributeValueForKey(const QString &r, const QString &key)
{
    const QString probe = key + QLatin1String("=\"");
    const qsizetype at = locationOfUnquotedSubstring(r, probe);
    if (at == kNotFound)
        return std::nullopt;
    const qsizetype start = at + probe.size();
    const qsizetype end = r.indexOf(QLatin1Char('"'), start);
    if (end < 0)
        return std::nullopt;
    return r.mid(start, end - start);
}

QString md5HashAsLowercaseHex(const QString &r)
{
    return QString::fromLatin1(QCryptographicHash::hash(r.toUtf8(), QCryptographicHash::Md5).toHex());
}

}  // namespace urlhelp
