#include <gtest/gtest.h>

#include "QtPrinting.h"

#include "itemcore/UrlHelpers.h"

using namespace urlhelp;

TEST(UrlHelpers, NormalizedURL)
{
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"", ""},
        {"HTTP://WWW.Example.COM/Path", "HTTP://www.example.com/Path"},  // scheme kept, host lowered
        {"http://example.com/dir/index.html#frag", "http://example.com/dir"},
        {"http://example.com/index.htm", "http://example.com/"},
        {"http://example.com", "http://example.com/"},
        {"http://example.com/", "http://example.com/"},
        {"feed://example.com/rss.xml", "http://example.com/rss.xml"},
        {"http://example.com:8080/x", "http://example.com:8080/x"},
        {"http://example.com//a//b/", "http://example.com/a/b"},
        {"http://example.com/a/", "http://example.com/a"},
        {"http://example.com/s?q=a%20b", "http://example.com/s?q=a%20b"},
        {"http://example.com/s?q=a%41", "http://example.com/s?q=aA"},
        {"http://example.com/s?", "http://example.com/s"},
        {"http://user:secret@Example.com./p", "http://example.com/p"},
        {"http://Example.com./p", "http://example.com/p"},  // the host's final dot, without a user
        {"http://example.com./", "http://example.com/"},
        {"http://example.com/p%20q", "http://example.com/p q"},  // the path is compared decoded
        {"javascript:alert('x')#", "javascript:alert('x')"},
        {"mailto:someone@example.com", "mailto:someone@example.com"},
        {"not a url#", "not a url"},
        {"http://example.com/a b", "http://example.com/a b"},
        {"https://Sub.EXAMPLE.com/A/b.html?Q=1&r=/x", "https://sub.example.com/A/b.html?Q=1&r=/x"},
        {"http://example.com/a/index.html?x=1", "http://example.com/a?x=1"},
        {"http://example.com/index.html/", "http://example.com/"},
        {"http://example.com/a?b#", "http://example.com/a?b"},
        {"http://example.com?q", "http://example.com/?q"},
        {"http://Example.com/a//b?q", "http://example.com/a/b?q"},
        {"http://[::1]/a", "http://[::1]/a"},
        {"x-y.z+w://Host.example/p", "x-y.z+w://host.example/p"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(normalizedURL(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(UrlHelpers, RedirectJudgements)
{
    const QString path54 = "/" + QString(53, 'p');
    const QString exactly55 = "http://h.example" + path54 + "?a";           // 54 + 1
    const QString exactly56 = "http://h.example" + path54 + "?ab";          // 54 + 2
    const struct {
        const char *what;
        bool got;
        bool expected;
    } cases[] = {
        {"NotFound.html is not found", has_NotFound_Keyword("http://x.example/NotFound.html"), true},
        {"found.html alone", has_NotFound_Keyword("http://x.example/found.html"), false},
        {"error path", has_NotFound_Keyword("http://x.example/Error/page"), true},
        {"404 path", has_NotFound_Keyword("http://x.example/404.html"), true},
        {"keyword in host only", has_NotFound_Keyword("http://error.example/"), false},
        {"55 is not too long", pathAndQueryTooLong(exactly55), false},
        {"56 is too long", pathAndQueryTooLong(exactly56), true},
        {"parking host", looksLikeVacuumCleaner("http://www.sedoparking.com/x"), true},
        {"domainpark", looksLikeVacuumCleaner("http://x.example/domainpark.cgi"), true},
        {"ordinary host", looksLikeVacuumCleaner("http://x.example/"), false},
        {"session id in query", isKnownUnnecessaryRedirect("http://x.example/a?SessionID=1"), true},
        {"session id in path", isKnownUnnecessaryRedirect("http://x.example/sessionid=1/"), false},
        {"URL check", isKnownUnnecessaryRedirect("http://x.example/urlcheck"), true},
        {"feed proxy", isKnownUnnecessaryRedirect("http://feedproxy.google.com/x"), true},
        {"daily page", isProbablyOK("http://x.example/TopNews"), true},
        {"other page", isProbablyOK("http://x.example/news"), false},
        {"bookmark service", stupidWebmaster404("http://delicious.com/u"), true},
        {"http scheme", startsWithScheme("http://x"), true},
        {"upper-case scheme", startsWithScheme("HTTP://x"), false},
        {"feed scheme", schemeIs_feed("feed://x.example/"), true},
        {"has path", hasPath("http://x.example/a"), true},
        {"root path only", hasPath("http://x.example/"), false},
        {"same host", sameHostAs("http://x.example/a", "https://x.example/b"), true},
        {"same scheme", sameSchemeAs("http://x.example/a", "http://y.example/"), true},
        {"http vs https", sameHostPathButHTTPvsHTTPS("http://x.example/a/", "https://x.example/a"), true},
        {"both http", sameHostPathButHTTPvsHTTPS("http://x.example/a", "http://x.example/a"), false},
        {"digit twins", looksLikeParallelLoadedHostTo("http://www2.x.com/", "http://www1.x.com/"), true},
        {"subdomain of", looksLikeParallelLoadedHostTo("http://www.x.com/", "http://x.com/"), true},
        {"reverse subdomain", looksLikeParallelLoadedHostTo("http://x.com/", "http://www.x.com/"), false},
        {"equal hosts", looksLikeParallelLoadedHostTo("http://x.com/", "http://x.com/"), false},
        {"one-char hosts: labels", looksLikeParallelLoadedHostTo("http://a.b/", "http://b/"), true},
        {"other host", looksLikeParallelLoadedHostTo("http://y.com/", "http://x.com/"), false},
        {"same but query", isEqualExceptForQueryToString("http://x.example/a?b=1", "http://x.example/a?b=2"), true},
        {"differ before query", isEqualExceptForQueryToString("http://x.example/a?b=1", "http://x.example/c?b=2"),
         false},
        {"no query", isEqualExceptForQueryToString("http://x.example/a", "http://x.example/a"), false},
        {"same domain", urlHasSameDomainAs("http://a.x.com/", "http://b.x.com/"), true},
        {"apostrophe outside quotes", containsUnquotedUnescapedApostrophe("<A HREF=\"x\">it's</A>"), true},
        {"apostrophe inside quotes", containsUnquotedUnescapedApostrophe("<A HREF=\"it's\">x</A>"), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.got, c.expected) << c.what;

    EXPECT_EQ(domainOfURL("http://Www.Example.com/x"), QString("Example.com"));
    EXPECT_EQ(domainOfURL("http://a.b.example.co/x"), QString("example.co"));
    EXPECT_EQ(domainOfURL("http://localhost:8080/"), QString("localhost"));
    EXPECT_EQ(domainOfURL("http://127.0.0.1:9/refused"), QString("127.0.0.1"));
    EXPECT_EQ(domainOfURL("http://[::1]:9/"), QString("[::1]"));
    EXPECT_EQ(domainOfURL("http://1.2.3.example/"), QString("3.example"));
    EXPECT_EQ(domainOfURL("no url here"), std::nullopt);
    EXPECT_EQ(domainOfURL("file:///tmp/x"), std::nullopt);

    EXPECT_EQ(compareByDomainHostPathWith("http://b.example.com/x", "http://a.example.com/x"), 1);
    EXPECT_EQ(compareByDomainHostPathWith("http://example.com/a", "http://EXAMPLE.org/a"), -1);
    EXPECT_EQ(compareByDomainHostPathWith("http://www.x.com/", "http://x.com/"), 1);
    EXPECT_EQ(compareByDomainHostPathWith("http://x.com/A", "http://X.com/a"), 0);
    EXPECT_EQ(compareByDomainHostPathWith("not a url", "http://x.com/"), -1);
    EXPECT_EQ(compareByDomainHostPathWith("http://x.com/", "not a url"), 1);
}

TEST(UrlHelpers, EscapingAndQueries)
{
    EXPECT_EQ(encodePercentEscapesPerRFC2396(QString::fromUtf8("a b/\xc3\xa9?x=1&y=[2]#f")),
              "a%20b/%C3%A9?x=1&y=%5B2%5D#f");
    EXPECT_EQ(encodePercentEscapesPerRFC2396(QString::fromUtf16(u"\U0001F600")), "%F0%9F%98%80");
    EXPECT_EQ(encodePercentEscapesStrictlyPerRFC2396("a%20b c%41"), "a%20b%20cA");
    EXPECT_EQ(encodePercentEscapesStrictlyPerRFC2396("bad%E9"), "bad%E9");  // not UTF-8: unchanged
    EXPECT_EQ(encodePercentEscapesPerRFC2396ButNot("a b&c=d", " ", "&="), "a b%26c%3Dd");
    EXPECT_EQ(decodeAllPercentEscapes("a%20b%C3%A9"), QString::fromUtf8("a b\xc3\xa9"));
    EXPECT_EQ(decodeAllPercentEscapes("a%E9"), std::nullopt);
    EXPECT_EQ(decodeAllPercentEscapes("a%2"), std::nullopt);
    EXPECT_EQ(decodeAllPercentEscapes("plain"), QString("plain"));

    const platform::Dict q = queries("a=1&b=x%20y&c&a=3");
    EXPECT_EQ(q.size(), 2);
    EXPECT_EQ(q["a"].toString(), "3");
    EXPECT_EQ(q["b"].toString(), "x y");

    EXPECT_EQ(md5HashAsLowercaseHex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(md5HashAsLowercaseHex("http://example.com/"), "a6bf1757fff057f266b697df9cf176fd");
}

TEST(UrlHelpers, AttributeScanners)
{
    const QString tag = "<A HREF=\"http://x.example/?ID=3\" TITLE=\"say ID=\" id=\"real\">";
    EXPECT_EQ(quotedAttributeValueForKey(tag, "ID"), QString("real"));
    EXPECT_EQ(quotedAttributeValueForKey(tag, "href"), QString("http://x.example/?ID=3"));
    EXPECT_EQ(quotedAttributeValueForKey(tag, "NAME"), std::nullopt);
    EXPECT_EQ(quotedAttributeValueForKey("KEY=\"open", "KEY"), std::nullopt);
    // Keys match ignoring case and word boundaries.
    EXPECT_EQ(quotedAttributeValueForKey("XID=\"v\"", "id"), QString("v"));

    EXPECT_EQ(unquotedAttributeValueForKey("<DL delegateClass=Foo archiveDictionary=Bar>", "archiveDictionary"),
              QString("Bar>"));
    EXPECT_EQ(unquotedAttributeValueForKey("a=1 b=2", "b"), QString("2"));
    EXPECT_EQ(unquotedAttributeValueForKey("a=1 b=", "b"), QString(""));
    EXPECT_EQ(unquotedAttributeValueForKey("a=1", "b"), std::nullopt);

    EXPECT_EQ(locationOfUnquotedSubstring("x \"y\" y", "Y"), 6);
    EXPECT_EQ(locationOfUnquotedSubstring("\"y\"", "y"), kNotFound);
}
