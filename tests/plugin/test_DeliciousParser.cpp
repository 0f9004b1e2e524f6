// The service's replies read into cached posts, the cached posts as bookmarks and their
// comparison with bookmarks, and replies that try to make the reader fetch or expand.

#include "FakeDelicious.h"

#include "itemcore/BmItem.h"
#include "plugin/DeliciousParser.h"
#include "plugin/KxAppCoreDataStack.h"
#include "plugin/ManagedObjectContext.h"
#include "plugin/WebmarkMO.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using platform::Value;

namespace {

// Feeds reply XML to DeliciousParser::parseData, which fills a managed object context kept in a
// temporary directory, and then checks the Webmark objects fetched back from it. SetUp opens a new
// context for each test, so nothing cached carries over from one test to the next. The parse()
// helper expects success and records a test failure otherwise, so tests of replies that may be
// refused call parseData themselves. The later tests cover what lies around the parse: network
// traffic, entity growth, the scheme check and what is logged.
class DeliciousParserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        KxError error;
        context = platform::ManagedObjectContext::open(dir.filePath(QStringLiteral("cache.sql")),
                                                       KxAppCoreDataStack::managedObjectModel(),
                                                       platform::ManagedObjectContext::Open::CreateIfMissing, &error);
        ASSERT_TRUE(context) << error.localizedDescription().toStdString();
    }
    // Returns every Webmark in the context, not just those of this reply, so a second call in one
    // test would fetch from the same store. Callers index the result in the order of the posts in
    // the reply.
    std::vector<WebmarkMOPtr> parse(const QByteArray &xml, KxError *error = nullptr)
    {
        KxError e;
        // EXPECT, because gtest's ASSERT macros cannot be used in a function that returns a value.
        // After a failure the fetch below still runs, so callers assert the size before indexing.
        EXPECT_TRUE(DeliciousParser::parseData(xml, true, context.get(), QStringLiteral("Delicious:alice"), nullptr, &e))
            << e.localizedDescription().toStdString();
        if (error)
            *error = e;
        std::vector<WebmarkMOPtr> out;
        for (const auto &o : context->fetch(QStringLiteral("Webmark")))
            out.push_back(WebmarkMO::cast(o));
        return out;
    }
    QTemporaryDir dir;
    // Declared after dir so that it is destroyed first: the store is closed before its directory
    // is removed.
    std::unique_ptr<platform::ManagedObjectContext> context;
};

// The lines go in as they are, so callers must escape attribute values themselves.
QByteArray posts(const QByteArray &lines)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<posts user=\"alice\">\n" + lines + "</posts>\n";
}

}  // namespace

TEST_F(DeliciousParserTest, PostsBecomeCachedPosts)
{
    // The first post gets the true MD5 of its address, while the second gets a hash that cannot
    // match and the third has none.
    const QByteArray hash = urlhelp::md5HashAsLowercaseHex(QStringLiteral("http://a.example/")).toUtf8();
    const auto found = parse(posts(
        "<post href=\"http://a.example/\" hash=\"" + hash + "\" description=\"Unfiled\" tag=\"system:unfiled\" "
        "time=\"2008-07-31T15:44:54Z\" extended=\"\" shared=\"no\"/>\n"
        "<post href=\"http://b.example/\" hash=\"0000\" description=\"Tom &amp;amp; Jerry\" tag=\"x  y\" shared=\"yes\" "
        "extended=\"notes\"/>\n"
        "<post href=\"http://c.example/\" description=\"No shared\" tag=\"z\" time=\"garbage\"/>\n"
        "<update time=\"2008-08-02T11:55:35Z\"/>\n"));
    // Four elements give three objects: the update element among the posts makes no post.
    ASSERT_EQ(found.size(), 3u);
    const WebmarkMO &a = *found[0];
    EXPECT_EQ(a.name(), QStringLiteral("Unfiled"));
    EXPECT_TRUE(a.valueForKey(QStringLiteral("tagString")).isNil());    // "system:unfiled"
    // Not shared is stored as no value rather than as false. The comparison at the end of this
    // test depends on that difference.
    EXPECT_TRUE(a.valueForKey(QStringLiteral("isshared")).isNil());     // shared="no"
    EXPECT_TRUE(a.valueForKey(QStringLiteral("comments")).isNil());     // empty extended
    // 2008-07-31 is day 14091 after the epoch, and 15:44:54 is 56694 seconds: 14091 * 86400 +
    // 56694 = 1217519094.
    EXPECT_EQ(a.valueForKey(QStringLiteral("adddate")).toDate().toUnix(), 1217519094.0);
    EXPECT_EQ(a.urlhash(), QString::fromLatin1(hash));
    EXPECT_EQ(a.valueForKey(QStringLiteral("browfileidentifier")).toString(), QStringLiteral("Delicious:alice"));
    const WebmarkMO &b = *found[1];
    EXPECT_EQ(b.name(), QStringLiteral("Tom &amp; Jerry"));  // decoded once: the text as the user typed it
    EXPECT_EQ(b.urlhash(), QStringLiteral("0000"));     // the service's hash, even when it does not match
    // The two spaces between the tags must not yield an empty third tag.
    EXPECT_EQ(b.tags(), (platform::StringSet{"x", "y"}));
    EXPECT_TRUE(b.valueForKey(QStringLiteral("isshared")).toBool());
    EXPECT_EQ(b.valueForKey(QStringLiteral("comments")).toString(), QStringLiteral("notes"));
    const WebmarkMO &c = *found[2];
    EXPECT_TRUE(c.valueForKey(QStringLiteral("isshared")).toBool());  // no shared attribute
    EXPECT_TRUE(c.valueForKey(QStringLiteral("adddate")).isNil());    // an unreadable time

    // The cached post as a bookmark, and compared with bookmarks.
    const BmItemPtr item = b.bmItem();
    EXPECT_EQ(item->nodeType(), BmItem::Bookmark);
    // The identifier comes from the stored hash, not from the address, whose MD5 would have 32
    // digits.
    EXPECT_EQ(item->persistentidentifier(), QStringLiteral("0000"));
    EXPECT_EQ(item->tags(), (platform::StringSet{"x", "y"}));
    EXPECT_TRUE(b.supportedAttributesAreEqualToBmItem(*item));
    item->setName(QStringLiteral("Other"));
    EXPECT_FALSE(b.supportedAttributesAreEqualToBmItem(*item));
    // The bookmark is a separate object: renaming it leaves the cached post as it was.
    EXPECT_EQ(b.name(), QStringLiteral("Tom &amp; Jerry"));
    const BmItemPtr fromA = a.bmItem();
    fromA->setTags(Value(platform::StringSet{}));
    EXPECT_TRUE(a.supportedAttributesAreEqualToBmItem(*fromA));  // no tags equals an empty set
    fromA->setIsshared(Value(false));
    EXPECT_FALSE(a.supportedAttributesAreEqualToBmItem(*fromA));  // absent is not NO
    // Back to no value, so that isshared cannot be the difference the update below reports.
    fromA->setIsshared(Value());
    fromA->setFalsealarm(Value(true));
    // The result is false although the flag is written to the cached post, as the next line
    // checks.
    EXPECT_FALSE(found[0]->updatePropertiesToMatchBmItem(*fromA));  // a flag the service does not keep
    EXPECT_TRUE(found[0]->valueForKey(QStringLiteral("falsealarm")).toBool());
}

TEST_F(DeliciousParserTest, RecordedRepliesParse)
{
    const QString folder = testsupport::realworldFixturesDir() + QStringLiteral("/delicious");
    const QStringList files = QDir(folder).entryList(QDir::Files);
    // A missing or empty folder gives an empty list, and the loop would then pass without checking
    // a file.
    ASSERT_GE(files.size(), 10);
    for (const QString &name : files) {
        SCOPED_TRACE(name.toStdString());
        // Fresh for each file, so a time read from an earlier reply cannot satisfy the check
        // below.
        std::optional<platform::Date> update;
        KxError error;
        EXPECT_TRUE(DeliciousParser::parseData(testsupport::readFile(folder + QLatin1Char('/') + name), true,
                                               context.get(), QStringLiteral("Delicious:alice"), &update, &error))
            << error.localizedDescription().toStdString();
        if (name.contains(QLatin1String("update"))) {
            EXPECT_TRUE(update.has_value());
        }
    }
    // The first post of posts/all, whose description holds a non-ASCII dash.
    const auto all = context->fetch(QStringLiteral("Webmark"), [](const platform::ManagedObject &o) {
        return o.valueForKey(QStringLiteral("url")).toString() == QLatin1String("http://github.com/blog/120-new-to-git");
    });
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(WebmarkMO::cast(all.front())->name(), QStringLiteral("New to Git? \u2014 GitHub"));
    KxError error;
    EXPECT_TRUE(DeliciousParser::replySaysDone(
        testsupport::readFile(folder + QStringLiteral("/delicious-v1-2008-posts-add.xml")), &error));
    EXPECT_TRUE(DeliciousParser::replySaysDone(
        testsupport::readFile(folder + QStringLiteral("/delicious-v1-2008-tags-rename.xml")), &error));
    EXPECT_FALSE(DeliciousParser::replySaysDone(
        testsupport::readFile(folder + QStringLiteral("/delicious-v1-2008-bundles-set-error.xml")), &error));
    EXPECT_TRUE(error.localizedDescription().contains(QLatin1String("bundle name")));
}

TEST_F(DeliciousParserTest, EntitiesAreNeitherFetchedNorExpandedWithoutBound)
{
    FakeDelicious fake;
    // The entity points at the fake server itself, so any attempt to load it would show up in the
    // server's records.
    const QByteArray external = "<?xml version=\"1.0\"?>\n<!DOCTYPE posts [<!ENTITY e SYSTEM \""
                              + fake.base().toUtf8() + "posts/all\">]>\n<posts><post href=\"http://x/\" description=\"&e;\"/></posts>";
    KxError error;
    // The result is ignored on purpose: the parser may accept or refuse this reply, as long as it
    // requests nothing.
    DeliciousParser::parseData(external, true, context.get(), QStringLiteral("D"), nullptr, &error);
    // A request of our own after the parse: a fetch of the entity would have reached the
    // server first.
    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> marker(manager.get(QNetworkRequest(QUrl(fake.base() + QStringLiteral("marker")))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return marker->isFinished(); }, 10000));
    ASSERT_FALSE(fake.server.seen.isEmpty());
    EXPECT_TRUE(fake.server.seen.first().path.endsWith("/marker")) << fake.server.seen.first().path.constData();
    EXPECT_EQ(fake.server.requests(), 1);
    // Counted apart from requests, so that a connection opened without a request would be noticed
    // too.
    EXPECT_EQ(fake.server.connections(), 1);

    QByteArray bomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE posts [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">";
    QByteArray previous = "a";
    // Each entity holds ten references to the one before: b is 10 copies of a's text, c is 100,
    // and k, the tenth step, would be 10^10.
    for (char name = 'b'; name <= 'k'; ++name) {
        bomb += "<!ENTITY " + QByteArray(1, name) + " \"" + QByteArray("&" + previous + ";").repeated(10) + "\">";
        previous = QByteArray(1, name);
    }
    bomb += "]>\n<posts><post href=\"http://x/\" description=\"&k;\"/></posts>";
    EXPECT_FALSE(DeliciousParser::parseData(bomb, true, context.get(), QStringLiteral("D"), nullptr, &error));
    EXPECT_FALSE(error.isNull());

    // A reply cut off inside a tag. Only the result is checked, since error may still hold the
    // failure from above.
    EXPECT_FALSE(DeliciousParser::parseData("<posts><post href=", true, context.get(), QStringLiteral("D"), nullptr, &error));
}

TEST(DeliciousDanger, SchemesThatMayBeShared)
{
    const std::pair<const char *, bool> cases[] = {
        {"http://a/", false}, {"https://a/", false}, {"ftp://a/", false}, {"feed://a/", false},
        {"HTTP://a/", true},  {"javascript:x", true}, {"", true},         {"file:///etc", true},
    };
    for (const auto &[url, dangerous] : cases)
        EXPECT_EQ(DeliciousIsDangerous(QString::fromLatin1(url)), dangerous) << url;
}

// A reply whose hashes do not match its addresses is logged as a count, never with the
// posts' texts.
TEST_F(DeliciousParserTest, MismatchedHashesAreCountedNotListedInTheLog)
{
    // Must exist before the parse, whose log lines it is to catch.
    testsupport::LogCapture log(0);
    const auto found = parse(posts("<post href=\"http://bank.example/?acct=99\" hash=\"c0ffee\" description=\"My bank PIN 4321\"/>\n"
                                   "<post href=\"http://b.example/\" hash=\"beef\" description=\"Second\"/>\n"));
    // A wrong hash does not cost a post its place in the cache.
    ASSERT_EQ(found.size(), 2u);
    EXPECT_TRUE(log.contains(QStringLiteral("2 posts"))) << log.text().toStdString();
    // Pieces of both posts: titles, an address's query and a hash.
    for (const char *secret : {"My bank", "PIN 4321", "acct", "Second", "c0ffee"})
        EXPECT_FALSE(log.contains(QLatin1String(secret))) << secret;
}
