/*
 * Turns what a link check saw into the result dictionary: a verdict under "Fix", a code, a reason,
 * numbered advice and sometimes a proposed address. There is one entry point each for an answer, a
 * failure and a time-out, and no state is kept between calls. Both trail-based judgements start
 * from "Fix" 9 and let single cases soften it. The status of a followed redirect, carried in the
 * trail, outweighs the status of the final answer, so a 301 that ended in a 200 is still judged as
 * a 301.
 */
#include "app/document/LinkJudge.h"

#include "framework/KxLocalizedString.h"
#include "framework/KxLog.h"
#include "itemcore/UrlHelpers.h"

using platform::Array;
using platform::Dict;
using platform::Value;

namespace linkjudge {

const char *const kErrorDomain = "NSURLErrorDomain";

namespace {

// The table row a redirect status is judged by: permanent ones as 301, temporary ones as 302.
int redirectRow(int status)
{
    // Statuses other than these three come back unchanged, so 404 stays 404 and matches neither
    // redirect row.
    if (status == 308)
        return 301;
    if (status == 303 || status == 307)
        return 302;
    return status;
}

void appendAdvice(Array &advice, int number)
{
    advice.push_back(Value(int64_t(number)));
}

bool hasAdvice(const Array &advice, int number)
{
    for (const Value &v : advice)
        if (v.toInt() == number)
            return true;
    return false;
}

// The address of a host's front page, on the port the bookmark names.
QString frontPageOfHost(const urlhelp::UrlParts &n, const QString &host)
{
    QString page = n.scheme + QStringLiteral("://") + host;
    if (n.port)
        page += QLatin1Char(':') + QString::number(*n.port);
    return page;
}

// Empty when the address could not be parsed or has no host; callers then keep the proposal they
// had.
QString frontPage(const std::optional<urlhelp::UrlParts> &n)
{
    if (!n || !n->host)
        return QString();
    return frontPageOfHost(*n, *n->host);
}

// Judges a followed temporary redirect from u to p: 1 agree, 0 disagree, 2 unsure. May
// replace p by the site's front page and add advice.
int judge302(const QString &u, const std::optional<urlhelp::UrlParts> &n, QString &p, Array &advice)
{
    using namespace urlhelp;
    if (p.startsWith(u) && p != u)
        return 1;
    if (has_NotFound_Keyword(p)) {
        const QString front = frontPage(n);
        // p is the caller's proposal, so the front page set here is what ends up under
        // "urlProposed".
        if (!front.isEmpty())
            p = front;
        appendAdvice(advice, 7);
        return 2;
    }
    if (u == p)
        return 1;
    if (isKnownUnnecessaryRedirect(p))
        return 1;
    // Decided before the same-domain block, which would add advice 8; from here the advice stays
    // empty and the caller adds 12.
    if (sameHostPathButHTTPvsHTTPS(p, u))
        return 0;
    if (schemeIs_feed(p))
        return 0;
    if (looksLikeVacuumCleaner(p)) {
        appendAdvice(advice, 11);
        return 2;
    }
    if (pathAndQueryTooLong(p))
        return 1;
    if (urlHasSameDomainAs(u, p)) {
        // Added before the finer tests, so each same-domain outcome below carries advice 8,
        // whichever subtype it returns.
        appendAdvice(advice, 8);
        if (looksLikeParallelLoadedHostTo(p, u))
            return 1;
        if (!sameHostAs(p, u))
            return 0;
        if (!sameSchemeAs(p, u))
            return 0;
        // Host and scheme are the same by now, so only the path differs: an address that had no
        // path, or passes isProbablyOK, agrees, and the rest is unsure.
        if (!hasPath(u) || isProbablyOK(u))
            return 1;
        return 2;
    }
    return 0;
}

}  // namespace

// Each status accepted here must map to 301 or 302 in redirectRow, since judgeFailure recognises a
// failed redirect by those rows. 300 and 304 are not followed and are judged as plain answers.
bool isFollowedRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

Dict judgeAnswer(const CheckTrail &trail, int httpStatus, const QString &location)
{
    Array advice;
    int code;
    QString reason;
    const QString &u = trail.address;
    // A negative status means there was no HTTP answer: a file address then counts as 200 and
    // others as 0, and both end as "Fix" 3.
    if (httpStatus >= 0) {
        code = httpStatus;
        reason = reasonForStatus(code);
    } else {
        reason = KxLocalizedString(QStringLiteral("noCode"));
        code = u.startsWith(QLatin1String("file:"), Qt::CaseInsensitive) ? 200 : 0;
    }
    Dict result;
    result.insert(QStringLiteral("Fix"), Value(int64_t(9)));

    QString p;
    bool valid = false;
    if (httpStatus >= 0) {
        // The answer's own Location wins over the last address asked. An address without a scheme
        // is dropped, which makes a redirect count as malformed below.
        p = !location.isEmpty() ? location : trail.lastAsked;
        if (!p.isEmpty() && urlhelp::startsWithScheme(p)) {
            if (trail.feed)
                p = QStringLiteral("feed") + p.mid(4);
            valid = true;
        } else {
            p.clear();
        }
    }
    // Code and reason are replaced together: a 302 followed to a page answering 404 is judged as
    // 302, with the proposal worked out above.
    if (trail.firstStatus != 0) {
        code = trail.firstStatus;
        if (!trail.firstReason.isEmpty())
            reason = trail.firstReason;
    }

    const auto n = urlhelp::parseURL(u);
    auto setFix = [&result](int fix) { result.insert(QStringLiteral("Fix"), Value(int64_t(fix))); };
    auto needsRetest = [&result] { result.insert(QStringLiteral("NeedsRetest"), Value(true)); };
    const int row = redirectRow(code);
    // The order matters, as the negative tests are open downwards: -1200 must come before -1100,
    // and -1007 before the -1001 test that would also take it.
    if (code <= -1200) {
        appendAdvice(advice, 1);  // the user decides; a secure address is never made plain
    } else if (code <= -1100) {
        needsRetest();
        appendAdvice(advice, 3);
    } else if (code == -1007) {
        appendAdvice(advice, 9);
    } else if (code <= -1001) {
        needsRetest();
        appendAdvice(advice, 4);
    } else if (code == -1000) {
        appendAdvice(advice, 6);
    } else if (code == -999) {
        appendAdvice(advice, 5);
    } else if (code == 0 || (code >= 200 && code <= 299)) {
        setFix(3);
    } else if (row == 301) {
        if (valid) {
            // Provisional: the check after this chain takes it back when the redirect leads from
            // https to http.
            setFix(6);
        } else {
            // With no usable target there is nothing to propose, so the bookmark stays OK and is
            // marked for another test.
            setFix(3);
            needsRetest();
            KxLog(0, "Ignoring %@, due to code 301 or 302 but malformed redirect", KxLogPrivate(trail.name));
        }
    } else if (row == 302) {
        if (valid) {
            // 0 leaves the verdict to "subtype302", which judge302 supplies; it may also change p
            // and add advice.
            setFix(0);
            const int subtype = judge302(u, n, p, advice);
            result.insert(QStringLiteral("subtype302"), Value(int64_t(subtype)));
        } else {
            setFix(3);
            needsRetest();
            KxLog(0, "Ignoring %@, due to code 301 or 302 but malformed redirect", KxLogPrivate(trail.name));
        }
        // Advice 12 stands in when judge302 added none, and for a malformed redirect.
        if (advice.empty())
            appendAdvice(advice, 12);
    } else if (code == 403) {
        appendAdvice(advice, 10);
        appendAdvice(advice, 11);
    } else if (code == 404) {
        appendAdvice(advice, 7);
        const QString front = frontPage(n);
        if (!front.isEmpty())
            p = front;
        // Sites known to stupidWebmaster404 are reported as OK with code 200; the front page and
        // advice 7 and 15 stay in the result.
        if (urlhelp::stupidWebmaster404(u)) {
            setFix(3);
            code = 200;
        }
        appendAdvice(advice, 15);
    } else if (code >= 500 && code <= 503) {
        appendAdvice(advice, 13);
        appendAdvice(advice, 15);
    } else if (code <= 402) {
        // What is left up to 402, such as 304, 400 or 401. Higher codes not handled above, such as
        // 410 or 504, get advice 0.
        appendAdvice(advice, 10);
    } else {
        appendAdvice(advice, 0);
    }
    // A secure address is never replaced automatically by a plain one: the user decides.
    if (result.value(QStringLiteral("Fix")).toInt() == 6 && u.startsWith(QLatin1String("https:"), Qt::CaseInsensitive) &&
        p.startsWith(QLatin1String("http:"), Qt::CaseInsensitive)) {
        setFix(9);
        if (!hasAdvice(advice, 1))
            appendAdvice(advice, 1);
    }
    if (u.startsWith(QLatin1String("feed")))
        appendAdvice(advice, 14);

    // Written only now because the branches above may still change code, p and the advice.
    result.insert(QStringLiteral("code"), Value(int64_t(code)));
    result.insert(QStringLiteral("advice"), Value(advice));
    if (!p.isEmpty())
        result.insert(QStringLiteral("urlProposed"), Value(p));
    if (!reason.isEmpty())
        result.insert(QStringLiteral("reason"), Value(reason));
    return result;
}

// Judges a check that ended in an error code instead of an answer. The description becomes the
// reason unless an earlier status or a password demand supplies another.
Dict judgeFailure(const CheckTrail &trail, int c, const QString &description)
{
    QString reason;
    const int firstTryRow = redirectRow(trail.firstStatus);
    const bool afterRedirect = firstTryRow == 301 || firstTryRow == 302;
    // An earlier status replaces the error only if it was no redirect. After a 301 that led to an
    // unknown host, c stays -1003 and the redirect is dealt with further down.
    if (trail.firstStatus != 0 && c != -1007 && !afterRedirect) {
        KxLog(5, "Replacing new error %i with firstTry error %i for %@ (didFailWithError)", c, trail.firstStatus,
              KxLogPrivate(trail.name));
        c = trail.firstStatus;
        reason = trail.firstReason;
    } else if (c == -1012) {
        reason = KxLocalizedString(QStringLiteral("siteWantsPassword"));
    } else {
        reason = description;
    }
    Dict result;
    result.insert(QStringLiteral("Fix"), Value(int64_t(9)));
    result.insert(QStringLiteral("code"), Value(int64_t(c)));
    if (!reason.isEmpty())
        result.insert(QStringLiteral("reason"), Value(reason));
    result.insert(QStringLiteral("nsErrorDomain"), Value(QString::fromLatin1(kErrorDomain)));
    const QString &u = trail.address;
    Array advice;
    auto setFix = [&result](int fix) { result.insert(QStringLiteral("Fix"), Value(int64_t(fix))); };
    auto needsRetest = [&result] { result.insert(QStringLiteral("NeedsRetest"), Value(true)); };
    // The exact tests for -1012 and -1007 must come before the one for -1003 and below, which
    // would take them too. A code that matches no branch, such as -1, keeps "Fix" 9 and gets no
    // advice here.
    if (c <= -1200) {
        appendAdvice(advice, 1);
    } else if (c <= -1100) {
        needsRetest();
        appendAdvice(advice, 3);
    } else if (c == -1012) {
        setFix(3);
    } else if (c == -1007) {
        appendAdvice(advice, 9);
    } else if (c <= -1003) {
        needsRetest();
        appendAdvice(advice, 4);
    } else if (c == -1002) {
        // An address that cannot be checked over the network is not called broken; HeaderGetter
        // reports -1002 for schemes it does not ask.
        setFix(3);
        KxLog(5, "Unsupported address for %@: %@", KxLogPrivate(trail.name), KxLogAddress(u));
    } else if (c == -1001) {
        needsRetest();
        appendAdvice(advice, 4);
    } else if (c == -1000) {
        if (u.startsWith(QLatin1String("javascript:")))
            setFix(3);
        else
            appendAdvice(advice, 6);
    } else if (c == -999) {
        appendAdvice(advice, 5);
    }
    // Kept apart from the chain so that advice 2 is added to whatever the error code brought. The
    // proposal is the address the redirect led to, although asking it failed.
    if (afterRedirect) {
        appendAdvice(advice, 2);
        if (!trail.lastAsked.isEmpty())
            result.insert(QStringLiteral("urlProposed"), Value(trail.lastAsked));
        else
            KxLog(0, "No fallback address after a failed redirect for %@", KxLogPrivate(trail.name));
    } else if (c == -1004 || c == -1003) {
        // The parent domain may answer where its host did not; an IP address has none.
        const auto n = urlhelp::parseURL(u);
        const auto domain = urlhelp::domainOfURL(u);
        // Scheme and port are carried over from the bookmark, and only the host is exchanged for
        // the domain.
        if (n && !n->scheme.isEmpty() && domain && n->host && !urlhelp::hostIsIPAddress(*n->host))
            result.insert(QStringLiteral("urlProposed"), Value(frontPageOfHost(*n, *domain)));
    }
    result.insert(QStringLiteral("advice"), Value(advice));
    // Must come last, as it overrides what was gathered above and leaves only "Fix" 3 and the
    // reason. HeaderGetter asks a made-up address for such a bookmark, so its check is bound to
    // fail and arrive here.
    if (trail.falseAlarm) {
        setFix(3);
        result.insert(QStringLiteral("reason"), Value(KxLocalizedString(QStringLiteral("080_falseAlarm"))));
        for (const char *key : {"nsErrorDomain", "urlProposed", "code", "advice", "NeedsRetest"})
            result.remove(QString::fromLatin1(key));
    }
    return result;
}

// Takes no trail, so a time-out after a redirect is judged like one on the first request, with no
// proposed address.
Dict judgeTimeout()
{
    Dict result;
    result.insert(QStringLiteral("code"), Value(int64_t(-1001)));
    result.insert(QStringLiteral("reason"), Value(KxLocalizedString(QStringLiteral("1001Official"))));
    result.insert(QStringLiteral("Fix"), Value(int64_t(9)));
    result.insert(QStringLiteral("NeedsRetest"), Value(true));
    Array advice;
    appendAdvice(advice, 4);
    result.insert(QStringLiteral("advice"), Value(advice));
    return result;
}

QString reasonForStatus(int status)
{
    switch (status) {
    case 200: return QStringLiteral("no error");
    case 201: return QStringLiteral("created");
    case 204: return QStringLiteral("no content");
    case 300: return QStringLiteral("multiple choices");
    case 301: return QStringLiteral("moved permanently");
    case 302: return QStringLiteral("found");
    case 303: return QStringLiteral("see other");
    case 304: return QStringLiteral("not modified");
    case 307: return QStringLiteral("temporarily redirected");
    case 308: return QStringLiteral("permanently redirected");
    case 400: return QStringLiteral("bad request");
    case 401: return QStringLiteral("unauthorized");
    case 402: return QStringLiteral("payment required");
    case 403: return QStringLiteral("forbidden");
    case 404: return QStringLiteral("not found");
    case 405: return QStringLiteral("method not allowed");
    case 408: return QStringLiteral("request timed out");
    case 410: return QStringLiteral("no longer exists");
    case 500: return QStringLiteral("internal server error");
    case 501: return QStringLiteral("unimplemented");
    case 502: return QStringLiteral("bad gateway");
    case 503: return QStringLiteral("service unavailable");
    case 504: return QStringLiteral("gateway timed out");
    default: break;
    }
    // Unlisted statuses are named by their class, so 206 gives "success" and 418 "client error".
    // Whatever lies outside 100 to 499 ends as "server error", so the text is never empty.
    if (status >= 100 && status < 200)
        return QStringLiteral("informational");
    if (status >= 200 && status < 300)
        return QStringLiteral("success");
    if (status >= 300 && status < 400)
        return QStringLiteral("redirected");
    if (status >= 400 && status < 500)
        return QStringLiteral("client error");
    return QStringLiteral("server error");
}

// Codes without a text of their own share the last one. For -1 HeaderGetter's onError passes the
// network stack's own description instead.
QString descriptionForError(int code)
{
    switch (code) {
    case -999: return QStringLiteral("The request was cancelled.");
    case -1000: return QStringLiteral("The address is malformed.");
    case -1001: return QStringLiteral("The request timed out.");
    case -1002: return QStringLiteral("The address is not supported.");
    case -1003: return QStringLiteral("A server with the specified hostname could not be found.");
    case -1004: return QStringLiteral("Could not connect to the server.");
    case -1005: return QStringLiteral("The network connection was lost.");
    case -1007: return QStringLiteral("Too many redirects.");
    case -1009: return QStringLiteral("The Internet connection appears to be offline.");
    case -1011: return QStringLiteral("The server returned a bad response.");
    case -1012: return QStringLiteral("The server requires a password.");
    case -1100: return QStringLiteral("The file does not exist.");
    case -1200: return QStringLiteral("A secure connection to the server cannot be made.");
    case -1202: return QStringLiteral("The certificate for this server is invalid.");
    default: return QStringLiteral("An unknown error occurred.");
    }
}

}  // namespace linkjudge
