// A Google collection end to end: opened from the fake service, edited with undo, saved back,
// undone and saved again.

#include "DocumentTestEnv.h"

#include "../stores/FakeGoogleService.h"

#include "app/stores/GoogleStore.h"
#include "support/LogCapture.h"

#include <QTest>

using platform::Value;

namespace {

class GoogleCollectionTest : public DocumentEditTestEnv {
protected:
    void SetUp() override
    {
        DocumentEditTestEnv::SetUp();
        ASSERT_TRUE(fakegoogle::Service::trustCertificate());
        service = std::make_unique<fakegoogle::Service>();
        session = std::make_unique<fakegoogle::Session>(*service, root + QStringLiteral("/Cookies"));
        session->loggedIn();
    }
    void TearDown() override
    {
        closeDocs();
        session.reset();
        service.reset();
        DocumentEditTestEnv::TearDown();
    }

    // What the service holds and what the document holds, in one form.
    static QStringList serviceState(const QList<fakegoogle::Bookmark> &bookmarks)
    {
        QStringList list;
        for (const fakegoogle::Bookmark &b : bookmarks)
            list << b.url + QLatin1Char('|') + b.title + QLatin1Char('|') + b.labels.join(QLatin1Char(','));
        list.sort();
        return list;
    }
    static QStringList documentState(const BmDoc &doc)
    {
        QStringList list;
        for (const BmItemPtr &b : doc.root()->children()) {
            QStringList tags = b->tags().values();
            tags.sort();
            list << b->url() + QLatin1Char('|') + b->name() + QLatin1Char('|') + tags.join(QLatin1Char(','));
        }
        list.sort();
        return list;
    }
    void save(BmDoc &doc)
    {
        doc.saveDocument();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !doc.isSaving(); }, 20000)) << transcript().toStdString();
        EXPECT_FALSE(doc.isDocumentEdited());
    }

    std::unique_ptr<fakegoogle::Service> service;
    std::unique_ptr<fakegoogle::Session> session;
};

TEST_F(GoogleCollectionTest, EditsSaveToTheServiceAndUndoSavesBack)
{
    service->add(QStringLiteral("https://a.example/"), QStringLiteral("Alpha"), {QStringLiteral("one")});
    service->add(QStringLiteral("https://b.example/"), QStringLiteral("Beta"));
    service->add(QStringLiteral("https://c.example/"), QStringLiteral("Gamma"), {QStringLiteral("old")});
    const QStringList first = serviceState(service->bookmarks);

    const BrowfilePtr record = Browfile::browfileEasyBuiltinWithBrowservName(QStringLiteral("Google"), service->email);
    ASSERT_TRUE(record);
    const std::shared_ptr<BmDoc> doc = BmDoc::bmDocWithBrowfile(record);
    ASSERT_TRUE(doc);
    docs.push_back(doc);
    ASSERT_EQ(doc->loadBookmarksFile(), 0) << transcript().toStdString();
    EXPECT_EQ(documentState(*doc), first);

    const BmItemPtr root = doc->root();
    step([&] { editor.changeObjectProperty(BmItem::kName, find(root, QStringLiteral("Alpha")), Value(QStringLiteral("Alpha 2"))); });
    step([&] { editor.parentingAction(BmTreeEditor::kRemove, {find(root, QStringLiteral("Beta"))}, {}, {}); });
    BmItemPtr added = BmItem::bmItemNodeType(BmItem::Bookmark);
    added->setName(Value(QStringLiteral("Delta")));
    added->setUrl(Value(QStringLiteral("https://d.example/")));
    step([&] { editor.parentingAction(BmTreeEditor::kAdd, {added}, {root}, {3}); });
    step([&] {
        editor.changeObjectProperty(BmItem::kTags, find(root, QStringLiteral("Gamma")),
                                    Value(platform::StringSet{QStringLiteral("new")}));
    });
    EXPECT_TRUE(doc->isDocumentEdited());

    save(*doc);
    EXPECT_EQ(serviceState(service->bookmarks), documentState(*doc));
    EXPECT_EQ(serviceState(service->bookmarks),
              QStringList({QStringLiteral("https://a.example/|Alpha 2|one"), QStringLiteral("https://c.example/|Gamma|new"),
                           QStringLiteral("https://d.example/|Delta|")}));

    for (int i = 0; i < 4; ++i)
        undo.undo();
    EXPECT_EQ(documentState(*doc), first);
    save(*doc);
    EXPECT_EQ(serviceState(service->bookmarks), first);
}

TEST_F(GoogleCollectionTest, SidePropertiesOfANewBookmarkAreKeptUnderTheIdentifierTheServiceGives)
{
    service->add(QStringLiteral("https://a.example/"), QStringLiteral("Alpha"));
    const BrowfilePtr record = Browfile::browfileEasyBuiltinWithBrowservName(QStringLiteral("Google"), service->email);
    const std::shared_ptr<BmDoc> doc = BmDoc::bmDocWithBrowfile(record);
    docs.push_back(doc);
    ASSERT_EQ(doc->loadBookmarksFile(), 0) << transcript().toStdString();
    BmItemPtr added = BmItem::bmItemNodeType(BmItem::Bookmark);
    added->setName(Value(QStringLiteral("Beta")));
    added->setUrl(Value(QStringLiteral("https://b.example/")));
    added->setFalsealarm(Value(true));
    step([&] { editor.parentingAction(BmTreeEditor::kAdd, {added}, {doc->root()}, {1}); });

    save(*doc);
    // The mass import gave no identifier; a download of the small account did.
    const QString id = added->persistentidentifier();
    ASSERT_FALSE(id.isEmpty()) << transcript().toStdString();
    EXPECT_EQ(id, service->bookmarks.last().id);
    EXPECT_EQ(service->requestsTo(QStringLiteral("/bookmarks/lookup")).size(), 2);
    const platform::Dict props = platform::UserDefaults::standard().dictionaryForKey(QStringLiteral("itemProps"));
    EXPECT_TRUE(props.value(id).dict().value(QStringLiteral("FA")).toBool());
}

// A new bookmark the service never gives an identifier for fails the save with the user told
// its name and address; the system log, even at the verbose level, only counts it.
TEST_F(GoogleCollectionTest, BookmarksLeftWithoutAnIdentifierAreCountedNotListedInTheLog)
{
    service->add(QStringLiteral("https://a.example/"), QStringLiteral("Alpha"));
    const QString url = QStringLiteral("https://joe:hunter2@bank.example/acct?id=99");
    service->refusedUrls << url;
    const BrowfilePtr record = Browfile::browfileEasyBuiltinWithBrowservName(QStringLiteral("Google"), service->email);
    const std::shared_ptr<BmDoc> doc = BmDoc::bmDocWithBrowfile(record);
    docs.push_back(doc);
    ASSERT_EQ(doc->loadBookmarksFile(), 0) << transcript().toStdString();
    BmItemPtr added = BmItem::bmItemNodeType(BmItem::Bookmark);
    added->setName(Value(QStringLiteral("My bank PIN 4321")));
    added->setUrl(Value(url));
    added->setFalsealarm(Value(true));  // a side property, kept under the identifier
    step([&] { editor.parentingAction(BmTreeEditor::kAdd, {added}, {doc->root()}, {1}); });

    testsupport::LogCapture log(5, testsupport::LogCapture::As::SystemLog);
    doc->saveDocument();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !doc->isSaving(); }, 20000)) << transcript().toStdString();
    EXPECT_TRUE(added->persistentidentifier().isEmpty());
    EXPECT_TRUE(transcript().contains(QLatin1String("My bank PIN 4321"))) << transcript().toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("1 items still have no identifier"))) << log.text().toStdString();
    for (const char *secret : {"My bank", "PIN 4321", "joe", "hunter2", "bank.example", "id=99"})
        EXPECT_FALSE(log.contains(QLatin1String(secret))) << secret << "\n" << log.text().toStdString();
}

}  // namespace
