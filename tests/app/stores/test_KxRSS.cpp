/*
 * Parses small feeds written out in the tests and checks the resulting header map, item maps and
 * failure codes, then the text helpers and the normalising of single items. KxRSS::parse works on
 * bytes alone, while initWithData also keeps a copy of what it could not read, so the test of the
 * latter redirects the state folder through the environment and puts it back at its end.
 */
#include "app/stores/KxRSS.h"
#include "framework/KxAlert.h"
#include "framework/KxAlertScriptedBackEnd.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

// Normalising is off unless asked for, so the tests see values as the parser stored them. A null
// result means failure, with the cause in the optional out parameter.
std::unique_ptr<KxRSS> parse(const char *xml, KxRSS::Failure *failure = nullptr, bool normalize = false)
{
    return KxRSS::parse(QByteArray(xml), normalize, failure);
}

TEST(KxRSS, HeaderStopsAtTheFirstItemAndLabelsJoin)
{
    const auto rss = parse(R"(<?xml version="1.0"?>
<!DOCTYPE rss [ <!ENTITY ext SYSTEM "file:///etc/passwd"> ]>
<rss version="2.0"><channel>
  <rss:title>First</rss:title><title>Second</title>
  <image><url>http://i/</url><rss:title>Logo</rss:title></image>
  <item><title>a</title><smh:bkmk_label>a</smh:bkmk_label><smh:bkmk_label>b</smh:bkmk_label>
        <smh:bkmk_label>c</smh:bkmk_label></item>
  <late>not in the header</late>
  <item><title>Tom &amp; &quot;Jerry&quot; &rsquo;s &#39; &ext; &bogus;</title><link><![CDATA[http://x/?a=1&b=2]]></link></item>
</channel></rss>)");
    ASSERT_TRUE(rss);
    EXPECT_EQ(rss->version(), QStringLiteral("2.0"));
    EXPECT_FALSE(rss->isRdf());
    // "rss:title" and "title" share one key, and the later one wins.
    EXPECT_EQ(rss->headerItems().value(QStringLiteral("title")), QStringLiteral("Second"));
    // Children of the image are stored under "image" plus their own name without the "rss:"
    // prefix, so the logo's title does not overwrite the channel's.
    EXPECT_EQ(rss->headerItems().value(QStringLiteral("imageurl")), QStringLiteral("http://i/"));
    EXPECT_EQ(rss->headerItems().value(QStringLiteral("imagetitle")), QStringLiteral("Logo"));
    // The key of the parent itself holds the tag names of its children run together, here "url"
    // and "rss:title" with prefix.
    EXPECT_EQ(rss->headerItems().value(QStringLiteral("image")), QStringLiteral("urlrss:title"));
    EXPECT_FALSE(rss->headerItems().contains(QStringLiteral("late")));
    ASSERT_EQ(rss->newsItems().size(), 2u);
    // Labels are the exception to the last one winning: repeated ones are joined with a comma and
    // a blank.
    EXPECT_EQ(rss->newsItems()[0].value(QStringLiteral("smh:bkmk_label")), QStringLiteral("a, b, c"));
    // Known entities decoded, blanks beside entities kept, others (and a declared external
    // one, never fetched) written back as they stand.
    EXPECT_EQ(rss->newsItems()[1].value(QStringLiteral("title")),
              QStringLiteral("Tom & \"Jerry\" \u2019s &#39; &ext; &bogus;"));
    // Text in CDATA is taken literally, so the bare "&" is neither an error nor the start of an
    // entity.
    EXPECT_EQ(rss->newsItems()[1].value(QStringLiteral("link")), QStringLiteral("http://x/?a=1&b=2"));
}

TEST(KxRSS, RdfItemsLiveBesideTheChannel)
{
    // Here the channel is closed before the first item, so items must also be accepted as its
    // siblings. The root has no version attribute, and "rdf" is reported instead.
    const auto rss = parse(R"(<rdf:RDF><channel><title>T</title></channel><item><title>one</title></item>
<item><title>two</title></item></rdf:RDF>)");
    ASSERT_TRUE(rss);
    EXPECT_EQ(rss->version(), QStringLiteral("rdf"));
    EXPECT_TRUE(rss->isRdf());
    ASSERT_EQ(rss->newsItems().size(), 2u);
    EXPECT_EQ(rss->newsItems()[1].value(QStringLiteral("title")), QStringLiteral("two"));
}

TEST(KxRSS, FailuresAreToldApart)
{
    struct Case {
        const char *xml;
        KxRSS::Failure failure;
    };
    // Text that is empty, cut off, wrongly nested or without tags is Unparseable. NoChannel needs
    // well-formed XML, and a channel under a root such as "feed" does not count.
    for (const Case &c : {Case{"", KxRSS::Failure::Unparseable}, Case{"<rss><channel>", KxRSS::Failure::Unparseable},
                          Case{"<rss><channel></rss>", KxRSS::Failure::Unparseable},
                          Case{"just text", KxRSS::Failure::Unparseable},
                          Case{"<rss version=\"2.0\"><other/></rss>", KxRSS::Failure::NoChannel},
                          Case{"<feed><channel/></feed>", KxRSS::Failure::NoChannel}}) {
        // Set anew for each case, so a code left from the case before cannot pass for this one.
        KxRSS::Failure failure = KxRSS::Failure::None;
        EXPECT_FALSE(parse(c.xml, &failure)) << c.xml;
        EXPECT_EQ(failure, c.failure) << c.xml;
    }
}

TEST(KxRSS, StringHelpers)
{
    using namespace rsshelp;
    // Each closed tag leaves one blank; a stray ">" hides text until a "<" evens the count.
    EXPECT_EQ(stripHTML(QStringLiteral("<b>bold</b> text")), QStringLiteral(" bold  text"));
    // The count starts at 0 and text shows only there. The first ">" takes it to -1 and hides " b
    // ", "<" brings it back to 0 so that "i" shows, and the last ">" hides "c".
    EXPECT_EQ(stripHTML(QStringLiteral("a > b <i>c")), QStringLiteral("a i"));
    EXPECT_EQ(ellipsizeAfterNWords(QStringLiteral("one two three"), 5), QStringLiteral("one two three"));
    // Despite its name the helper adds no dots; the normalised title further down ends in them.
    EXPECT_EQ(ellipsizeAfterNWords(QStringLiteral("a b c d e f g"), 5), QStringLiteral("a b c d e"));
    EXPECT_TRUE(stringIsEmpty(QStringLiteral(" \t")));
    EXPECT_FALSE(stringIsEmpty(QStringLiteral(" x")));
}

TEST(KxRSS, NormalisationFillsTitlesAndShortensLongOnes)
{
    KxRSS::Entry empty;
    KxRSS::normalizeRSSItem(empty);
    EXPECT_EQ(empty.value(QStringLiteral("title")), QStringLiteral("Untitled"));

    // Twelve words and no description: the full title moves to the description, so nothing is lost
    // when the title is cut to seven words and dots.
    KxRSS::Entry longTitle{{QStringLiteral("title"), QStringLiteral("one two three four five six seven eight nine ten eleven twelve")}};
    KxRSS::normalizeRSSItem(longTitle);
    EXPECT_EQ(longTitle.value(QStringLiteral("description")),
              QStringLiteral("one two three four five six seven eight nine ten eleven twelve"));
    EXPECT_EQ(longTitle.value(QStringLiteral("title")), QStringLiteral("one two three four five six seven..."));

    // With no link or title of its own, the item takes both from the anchor in its description:
    // the address from href, the title from the anchor's text without the words after it.
    KxRSS::Entry linkInDescription{{QStringLiteral("description"), QStringLiteral("<a href=\"http://l/\">Here</a> more")}};
    KxRSS::normalizeRSSItem(linkInDescription);
    EXPECT_EQ(linkInDescription.value(QStringLiteral("link")), QStringLiteral("http://l/"));
    EXPECT_EQ(linkInDescription.value(QStringLiteral("title")), QStringLiteral("Here"));
}

}  // namespace

// Data that cannot be read are kept for a look later where only the user reads them: in the
// state folder, mode 0600, their first few megabytes; nothing goes to the desktop.
TEST(KxRSS, UnreadableDataAreKeptPrivatelyAndCapped)
{
    QTemporaryDir home;
    // Null if the variable is unset, which the end of the test tells apart from set but empty.
    const QByteArray savedState = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", (home.path() + QStringLiteral("/state")).toUtf8());
    // Alerts go to a script, so none can wait for a user.
    KxAlert::sharedAlert().setBackEnd(std::make_unique<KxAlertScriptedBackEnd>());
    // The unclosed tags make the data unparseable. With their 14 bytes the whole is 1014 bytes
    // over the cap, so an exact size below proves the cut.
    const QByteArray data = QByteArray("<rss><channel>") + QByteArray(KxRSS::kBadDataCapBytes + 1000, 'x');
    KxRSS::Failure failure = KxRSS::Failure::None;
    EXPECT_FALSE(KxRSS::initWithData(data, false, &failure));
    EXPECT_EQ(failure, KxRSS::Failure::Unparseable);
    const QDir folder(home.path() + QStringLiteral("/state/quendle"));
    const QStringList kept = folder.entryList({QStringLiteral("GoogleBad.*")}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    const QFileInfo info(folder.filePath(kept.front()));
    EXPECT_EQ(info.size(), KxRSS::kBadDataCapBytes);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(info.filePath()).constData(), &st), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(folder.path()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    if (savedState.isNull())
        qunsetenv("XDG_STATE_HOME");
    else
        qputenv("XDG_STATE_HOME", savedState);
}
