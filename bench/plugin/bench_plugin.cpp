// The plug-in's two large tasks: opening a Shiira database of 100,000 bookmarks and saving it
// back, and opening a Delicious account of 10,000 posts from a fresh cache (posts/all from a
// service on 127.0.0.1, parsing, caching, making the items).

#include "app/document/LoopbackHttpServer.h"
#include "app/stores/StoreTestDoc.h"
#include "framework/KxAppGlobals.h"
#include "itemcore/BmItem.h"
#include "itemcore/UrlHelpers.h"
#include "platform/UserDefaults.h"
#include "plugin/DeliciousClock.h"
#include "plugin/DeliciousStore.h"
#include "plugin/DeliciousTalker.h"
#include "plugin/KorvelStores.h"
#include "plugin/KxAppCoreDataStack.h"
#include "plugin/ShiiraStore.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

namespace {

// One temporary folder serves the whole process: the databases, the settings and the cache
// folders. It is made at the first call and removed when the static is destroyed at exit.
QTemporaryDir &tmp()
{
    static QTemporaryDir dir;
    return dir;
}

// A Shiira database: the root, the bar and the menu, and count bookmarks in folders of 100
// (half under the bar, half at the top level).
QString makeShiira(int count)
{
    const QString path = tmp().filePath(QStringLiteral("template.sql"));
    // The library may call a benchmark function several times while it settles on an iteration
    // count, and CREATE TABLE would fail on a database left by an earlier call.
    QFile::remove(path);
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    // The BEGIN here is matched by the COMMIT after the loop. One transaction for all rows spares
    // SQLite a commit, with its wait for the disk, on every insert.
    sqlite3_exec(db,
                 "BEGIN;"
                 "CREATE TABLE Z_PRIMARYKEY (Z_ENT INTEGER PRIMARY KEY, Z_NAME VARCHAR, Z_SUPER INTEGER, Z_MAX INTEGER);"
                 "CREATE TABLE Z_METADATA (Z_VERSION INTEGER PRIMARY KEY, Z_UUID VARCHAR(255), Z_PLIST BLOB);"
                 "CREATE TABLE ZBOOKMARK (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZISMUTABLE INTEGER,"
                 " ZINDEX INTEGER, ZISAUTOTAB INTEGER, ZPARENT INTEGER, ZBROWSER VARCHAR, ZTITLE VARCHAR, ZTYPE VARCHAR,"
                 " ZURLSTRING VARCHAR);"
                 "INSERT INTO Z_METADATA VALUES (1, 'B0B1C2D3-E4F5-4607-8899-AABBCCDDEEFF', NULL);"
                 "INSERT INTO ZBOOKMARK VALUES (1, 1, 1, 1, NULL, NULL, NULL, 'Shiira', 'Root', 'Root', NULL);"
                 "INSERT INTO ZBOOKMARK VALUES (2, 1, 1, 1, 0, NULL, 1, 'Shiira', 'Bar', 'BookmarksBar', NULL);"
                 "INSERT INTO ZBOOKMARK VALUES (3, 1, 1, 1, 1, NULL, 1, 'Shiira', 'Menu', 'BookmarksMenu', NULL);",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt *s = nullptr;
    // The seven parameters are, in order, the key, the index within the parent, the auto-tab flag,
    // the parent's key, the title, the type and the address.
    sqlite3_prepare_v2(db, "INSERT INTO ZBOOKMARK VALUES (?, 1, 1, 1, ?, ?, ?, 'Shiira', ?, ?, ?)", -1, &s, nullptr);
    // Keys 1 to 3 belong to the root, the bar and the menu. The bar and the menu also hold indexes
    // 0 and 1 under the root, so topIndex starts at 2.
    qint64 pk = 4;
    qint64 folder = 0;
    int inFolder = 0;
    int topIndex = 2;
    int barIndex = 0;
    for (int i = 0; i < count; ++i) {
        // A folder takes its key just before its bookmarks: the first folder is 4, its bookmarks
        // are 5 to 104, and the next folder is 105. With 100,000 bookmarks, 500 folders go under
        // the bar (indexes 0 to 499) and 500 under the root (indexes 2 to 501).
        if (i % 100 == 0) {
            folder = pk++;
            const bool underBar = i < count / 2;
            // A statement must be reset before it is bound again. Resetting keeps the old
            // bindings, so folders and bookmarks each bind all seven parameters; otherwise a
            // folder would inherit the address of the bookmark before it.
            sqlite3_reset(s);
            sqlite3_bind_int64(s, 1, folder);
            sqlite3_bind_int(s, 2, underBar ? barIndex++ : topIndex++);
            sqlite3_bind_int(s, 3, 0);
            sqlite3_bind_int64(s, 4, underBar ? 2 : 1);
            const QByteArray title = "Folder " + QByteArray::number(i / 100);
            // SQLITE_TRANSIENT makes SQLite take its own copy, as the title is a local. The
            // literal type name lives as long as the program and can be passed as static.
            sqlite3_bind_text(s, 5, title.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(s, 6, "Folder", -1, SQLITE_STATIC);
            sqlite3_bind_null(s, 7);
            sqlite3_step(s);
            inFolder = 0;
        }
        sqlite3_reset(s);
        sqlite3_bind_int64(s, 1, pk++);
        sqlite3_bind_int(s, 2, inFolder++);
        sqlite3_bind_null(s, 3);
        sqlite3_bind_int64(s, 4, folder);
        const QByteArray title = "Page " + QByteArray::number(i) + " \xc3\xa9t\xc3\xa9";
        const QByteArray url = "http://site" + QByteArray::number(i % 20000) + ".example.com/path/" + QByteArray::number(i);
        sqlite3_bind_text(s, 5, title.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 6, "HTML", -1, SQLITE_STATIC);
        sqlite3_bind_text(s, 7, url.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_step(s);
    }
    // The statement has to go before the close, since sqlite3_close refuses a connection that
    // still has one.
    sqlite3_finalize(s);
    // Z_MAX records the highest key in use. For 100,000 bookmarks that is 3 + 1,000 folders +
    // 100,000 = 101,003.
    const QByteArray max = "INSERT INTO Z_PRIMARYKEY VALUES (1, 'Bookmark', 0, " + QByteArray::number(pk - 1) + "); COMMIT;";
    sqlite3_exec(db, max.constData(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return path;
}

void BM_ShiiraOpenAndSave(benchmark::State &state)
{
    const QString templatePath = makeShiira(int(state.range(0)));
    const QString path = tmp().filePath(QStringLiteral("Shiira.sql"));
    for (auto _ : state) {
        state.PauseTiming();
        // Saving works on the file itself, so each pass starts from a new copy of the template.
        // QFile::copy does not overwrite, hence the removal first.
        QFile::remove(path);
        QFile::copy(templatePath, path);
        auto doc = std::make_shared<StoreTestDoc>();
        doc->record = Browfile::browfileEasyBuiltinWithBrowservName(QStringLiteral("Shiira"), QString());
        doc->record->setFilePath(path);
        const StorePtr store = KorvelStoreWithClassName(QStringLiteral("ShiiraStore"), doc);
        state.ResumeTiming();
        // Only the fetch and the put are timed. The fetch reports failure by its return value, the
        // put through the store's error.
        if (store->fetch() != 0)
            state.SkipWithError("fetch failed");
        store->put();
        if (store->error())
            state.SkipWithError("put failed");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// Wall-clock time is used because waiting for the disk does not show up as CPU time.
BENCHMARK(BM_ShiiraOpenAndSave)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The number in the path keeps every address different, although hosts repeat after 5,000 posts.
// Each hash is the MD5 of that post's own address. The ampersand is escaped for XML, and every
// third post, from 0 on, carries notes.
QByteArray postsAll(int count)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<posts user=\"alice\" tag=\"\" total=\""
                   + QByteArray::number(count) + "\">\n";
    for (int i = 0; i < count; ++i) {
        const QString href = QStringLiteral("http://site%1.example.com/path/%2").arg(i % 5000).arg(i);
        xml += "  <post href=\"" + href.toUtf8() + "\" hash=\"" + urlhelp::md5HashAsLowercaseHex(href).toUtf8()
             + "\" description=\"Page " + QByteArray::number(i) + " &amp; more\" tag=\"tag" + QByteArray::number(i % 50)
             + " common\" time=\"2008-07-31T15:44:54Z\" extended=\"" + (i % 3 ? QByteArray() : QByteArray("notes"))
             + "\"/>\n";
    }
    return xml + "</posts>\n";
}

// The document stand-in of the bench: it keeps the items the store makes of its cache.
void BM_DeliciousOpenFromFreshCache(benchmark::State &state)
{
    const QByteArray reply = postsAll(int(state.range(0)));
    // The handler holds the reply by reference, which works because the reply is declared first
    // and so outlives the server. A request for anything other than posts/all gets the short
    // update answer.
    loopback::Server server([&](const loopback::Request &r) {
        loopback::Answer a;
        a.body = r.path.contains("posts/all") ? reply : QByteArray("<update time=\"2008-08-02T11:55:35Z\"/>");
        return a;
    });
    // The shared clock is fixed at zero, so what is read from it does not depend on when the
    // benchmark runs.
    DeliciousClock::shared().now = [] { return platform::Date{0}; };
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        qputenv("XDG_DATA_HOME", tmp().filePath(QStringLiteral("data%1").arg(n++)).toUtf8());
        KxAppCoreDataStack::resetForTesting();
        // The defaults outlive a pass, so a value stored under this key would otherwise carry over
        // into the next one.
        platform::UserDefaults::standard().removeObject(QString::fromLatin1(DeliciousStore::kLastPostsAllKey));
        auto doc = std::make_shared<StoreTestDoc>();
        doc->record = Browfile::browfileEasyBuiltinWithBrowservName(QStringLiteral("Delicious"), QString());
        doc->record->setProfileName(QStringLiteral("alice"));
        // Sends the store's requests to the loopback server instead of the public service.
        doc->record->setPrefObject(platform::Value(QString::fromLatin1(server.base()) + QStringLiteral("/v1/")),
                                   QStringLiteral("serviceAddress"));
        const StorePtr made = KorvelStoreWithClassName(QStringLiteral("DeliciousStore"), doc);
        // The reference cast throws if the maker returns another kind of store. The pointer above
        // keeps the store alive; this is only a view of it.
        auto &store = dynamic_cast<DeliciousStore &>(*made);
        store.setServerPassword(QStringLiteral("secret"));
        state.ResumeTiming();
        store.syncStoreFromWebServer();
        BmItemPtr root = BmItem::bmItemNodeType(BmItem::Root);
        BmItemList items;
        // Making the items is timed too, as part of opening the account.
        for (const WebmarkMOPtr &post : store.webmarksWithPredicate())
            items.push_back(post->bmItem());
        root->setChildren(std::move(items));
        // The count catches a sync that reports no error but yields too few or too many posts.
        if (store.error() || root->numberOfChildren() != state.range(0))
            state.SkipWithError("open failed");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DeliciousOpenFromFreshCache)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    gAppName = QStringLiteral("Quendle");
    // The settings folder is redirected before the defaults are first used, so the benchmarks do
    // not touch the user's own settings.
    qputenv("XDG_CONFIG_HOME", tmp().filePath(QStringLiteral("config")).toUtf8());
    platform::UserDefaults::setApplicationIdentifier(QStringLiteral("org.quendle.Quendle"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
