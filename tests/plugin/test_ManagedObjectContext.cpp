// The object-graph store on SQLite: a new file's layout, updates that count Z_OPT up and leave
// columns the model does not name alone, and NULL kept apart from 0.

#include "plugin/KxAppCoreDataStack.h"
#include "plugin/ManagedObjectContext.h"
#include "plugin/WebmarkMO.h"

#include <QTemporaryDir>

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace {

QString first(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    QString out;
    sqlite3_exec(db, sql, [](void *o, int, char **v, char **) {
        *static_cast<QString *>(o) = v[0] ? QString::fromUtf8(v[0]) : QStringLiteral("NULL");
        return 0;
    }, &out, nullptr);
    sqlite3_close(db);
    return out;
}

}  // namespace

TEST(ManagedObjectContext, SavesInTheObjectGraphLayout)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cache.sql"));
    KxError error;
    EXPECT_FALSE(platform::ManagedObjectContext::storeIsReadable(path));
    {
        auto context = platform::ManagedObjectContext::open(path, KxAppCoreDataStack::managedObjectModel(),
                                                            platform::ManagedObjectContext::Open::CreateIfMissing, &error);
        ASSERT_TRUE(context) << error.localizedDescription().toStdString();
        for (int i = 0; i < 2; ++i) {
            auto post = context->insertNewObject(QStringLiteral("Webmark"));
            post->setValueForKey(platform::Value(QStringLiteral("http://%1/").arg(i)), QStringLiteral("url"));
            post->setValueForKey(i == 0 ? platform::Value(false) : platform::Value(), QStringLiteral("isshared"));
        }
        ASSERT_TRUE(context->save(&error));
    }
    EXPECT_TRUE(platform::ManagedObjectContext::storeIsReadable(path));
    EXPECT_EQ(first(path, "SELECT Z_MAX FROM Z_PRIMARYKEY WHERE Z_NAME = 'Webmark'"), QStringLiteral("2"));
    EXPECT_FALSE(first(path, "SELECT Z_UUID FROM Z_METADATA").isEmpty());
    EXPECT_EQ(first(path, "SELECT ZISSHARED FROM ZWEBMARK WHERE Z_PK = 1"), QStringLiteral("0"));
    EXPECT_EQ(first(path, "SELECT ZISSHARED FROM ZWEBMARK WHERE Z_PK = 2"), QStringLiteral("NULL"));

    // A column another program added, and an update through the model.
    first(path, "ALTER TABLE ZWEBMARK ADD COLUMN ZOTHER VARCHAR; UPDATE ZWEBMARK SET ZOTHER = 'kept'");
    auto context = platform::ManagedObjectContext::open(path, KxAppCoreDataStack::managedObjectModel(),
                                                        platform::ManagedObjectContext::Open::ExistingOnly, &error);
    ASSERT_TRUE(context);
    const auto posts = context->fetch(QStringLiteral("Webmark"));
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_TRUE(posts[0]->valueForKey(QStringLiteral("isshared")).isBool());
    EXPECT_TRUE(posts[1]->valueForKey(QStringLiteral("isshared")).isNil());
    posts[0]->setValueForKey(platform::Value(QStringLiteral("Renamed")), QStringLiteral("name"));
    context->deleteObject(posts[1]);
    ASSERT_TRUE(context->save(&error));
    EXPECT_EQ(first(path, "SELECT Z_OPT FROM ZWEBMARK WHERE Z_PK = 1"), QStringLiteral("2"));
    EXPECT_EQ(first(path, "SELECT ZOTHER FROM ZWEBMARK WHERE Z_PK = 1"), QStringLiteral("kept"));
    EXPECT_EQ(first(path, "SELECT COUNT(*) FROM ZWEBMARK"), QStringLiteral("1"));
    EXPECT_EQ(posts[0]->objectIDURIString(),
              QStringLiteral("x-coredata://%1/Webmark/p1").arg(first(path, "SELECT Z_UUID FROM Z_METADATA")));

    // A file that is no store of this layout.
    const QString other = dir.filePath(QStringLiteral("other.sql"));
    first(other, "CREATE TABLE T (A INTEGER)");
    EXPECT_FALSE(platform::ManagedObjectContext::storeIsReadable(other));
    EXPECT_FALSE(platform::ManagedObjectContext::open(other, KxAppCoreDataStack::managedObjectModel(),
                                                      platform::ManagedObjectContext::Open::ExistingOnly, &error));
    EXPECT_FALSE(error.isNull());
}
