/*
 * Exercises the SQLite table store on a real file in a temporary folder: column definitions,
 * stored values, error reports and the controller's own database. Tests write values by key,
 * identifier and table, and read them back through the same interface. Failures do not come back
 * as results but reach the shared alert, so the scripted back end's transcript is where the tests
 * look for errors, and an empty transcript counts as success. The fixture installs that back end
 * before it opens the database, so that an error while opening is recorded too.
 */
#include <gtest/gtest.h>

#include "framework/KxAlert.h"
#include "framework/KxAlertScriptedBackEnd.h"
#include "framework/KxAppController.h"
#include "framework/KxAppDatabase.h"

#include <QDir>
#include <QTemporaryDir>

using platform::Array;
using platform::Dict;
using platform::Value;

namespace {

class KxAppDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        auto backEnd = std::make_unique<KxAlertScriptedBackEnd>();
        // The alert owns the back end after the move below; this pointer serves to read the
        // transcript and to clear it.
        alerts_ = backEnd.get();
        KxAlert::sharedAlert().setBackEnd(std::move(backEnd));
        db_ = KxAppDatabase::openAtPath(dir_.filePath(QStringLiteral("Database")));
        ASSERT_TRUE(db_);
    }
    // The fresh back end replaces the one this test used, so no queued answer or transcript is
    // left for others. alerts_ must not be used after this.
    void TearDown() override { KxAlert::sharedAlert().setBackEnd(std::make_unique<KxAlertScriptedBackEnd>()); }

    const QStringList &alerts() const { return alerts_->transcript(); }

    QTemporaryDir dir_;
    KxAlertScriptedBackEnd *alerts_ = nullptr;
    std::unique_ptr<KxAppDatabase> db_;
};

}  // namespace

TEST(KxAppDatabaseColumns, DefinitionsAreQuotedNamesAndPlainTypes)
{
    // The identifier column comes first even when no other columns are asked for, and values are
    // looked up by it.
    EXPECT_EQ(KxAppDatabaseKeysAndTypesFromArray({}), QStringLiteral("identifier INTEGER PRIMARY KEY"));
    // Each entry is a column name and a type. The name is put in quotes and the type is passed on
    // as it stands, so the type is the part that has to be checked.
    EXPECT_EQ(KxAppDatabaseKeysAndTypesFromArray({QStringLiteral("name text"), QStringLiteral("size varchar(20)")}),
              QStringLiteral("identifier INTEGER PRIMARY KEY,\"name\" text,\"size\" varchar(20)"));
    // The whole entry is the name here, spaces included, and the type is fixed as blob. A double
    // quote within a name is doubled, which is how SQL writes it inside a quoted name.
    EXPECT_EQ(KxAppDatabaseKeysAndBlobsFromArray({QStringLiteral("a"), QStringLiteral("say \"hi\"")}),
              QStringLiteral("identifier INTEGER PRIMARY KEY,\"a\" blob,\"say \"\"hi\"\"\" blob"));
    // A type that is more than a type is refused whole.
    for (const char *bad : {"a text); drop table t; --", "a text default 'x'", "a blob, b blob"})
        EXPECT_TRUE(KxAppDatabaseKeysAndTypesFromArray({QString::fromLatin1(bad)}).isNull()) << bad;
    // An empty column name makes the whole definition null, just as a bad type does.
    EXPECT_TRUE(KxAppDatabaseKeysAndBlobsFromArray({QString()}).isNull());
}

TEST_F(KxAppDatabaseTest, NestedValuesRoundTripAndASecondKeyUpdatesTheSameRow)
{
    EXPECT_TRUE(db_->allTableNames().isEmpty());
    db_->createTableOfBlobsNamed(QStringLiteral("items"), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    EXPECT_EQ(db_->allTableNames(), QStringList{QStringLiteral("items")});
    // The table has an identifier and three blob columns, yet the count is 0 until there is a row.
    // It must not be used to find out how an empty table is laid out.
    EXPECT_EQ(db_->numberOfColumnsInTableNamed(QStringLiteral("items")), 0);  // no rows yet

    // One value of each kind that has to survive storing, including text outside ASCII, bytes that
    // begin with a zero, and an empty array inside a dictionary. The explicit length 3 keeps the
    // zero byte from ending the array early.
    const Value nested(Dict{{QStringLiteral("name"), Value(QStringLiteral("Zürich \u2122"))},
                            {QStringLiteral("list"), Value(Array{Value(int64_t(1)), Value(2.5), Value(true)})},
                            {QStringLiteral("when"), Value::date(86400.0)},
                            {QStringLiteral("bytes"), Value(QByteArray("\0\1\2", 3))},
                            {QStringLiteral("inner"), Value(Dict{{QStringLiteral("x"), Value(Array{})}})}});
    db_->setObject(nested, QStringLiteral("a"), 7, QStringLiteral("items"));
    // Row 7 exists by now, so this has to update it. A second row, or a replaced one that lost
    // column a, would fail the checks below.
    db_->setObject(Value(QStringLiteral("second")), QStringLiteral("b"), 7, QStringLiteral("items"));
    EXPECT_EQ(db_->objectForKey(QStringLiteral("a"), 7, QStringLiteral("items")), nested);
    EXPECT_EQ(db_->objectForKey(QStringLiteral("b"), 7, QStringLiteral("items")), Value(QStringLiteral("second")));

    // One row: the column never set reads empty.
    EXPECT_EQ(db_->allIdentifiersInTableNamed(QStringLiteral("items")), std::vector<int32_t>{7});
    const Array rows = db_->debugReadAllDataInTable(QStringLiteral("items"));
    ASSERT_EQ(rows.size(), 1u);
    const Array row = rows[0].array();
    // Identifier, a, b and c make four columns, so index 1 is a and index 3 is c, the column not
    // set for this row.
    ASSERT_EQ(row.size(), 4u);
    EXPECT_EQ(row[1], nested);
    EXPECT_EQ(row[3], Value(QStringLiteral("NoData")));

    // Never stored: nil, and no alert.
    EXPECT_TRUE(db_->objectForKey(QStringLiteral("a"), 8, QStringLiteral("items")).isNil());
    EXPECT_TRUE(db_->objectForKey(QStringLiteral("c"), 7, QStringLiteral("items")).isNil());
    EXPECT_TRUE(alerts().isEmpty()) << alerts().join(QLatin1Char('\n')).toStdString();

    // Items added whole, and removed.
    db_->addNewItemWithIdentifier(9, Dict{{QStringLiteral("a"), Value(int64_t(1))}, {QStringLiteral("c"), Value(QStringLiteral("z"))}},
                                  QStringLiteral("items"));
    EXPECT_EQ(db_->objectForKey(QStringLiteral("c"), 9, QStringLiteral("items")), Value(QStringLiteral("z")));
    db_->removeItem(7, QStringLiteral("items"));
    // Removing item 7 takes its whole row away and leaves item 9 alone.
    EXPECT_EQ(db_->allIdentifiersInTableNamed(QStringLiteral("items")), std::vector<int32_t>{9});
    db_->removeTableNamed(QStringLiteral("items"));
    EXPECT_TRUE(db_->allTableNames().isEmpty());
    EXPECT_TRUE(alerts().isEmpty()) << alerts().join(QLatin1Char('\n')).toStdString();
}

TEST_F(KxAppDatabaseTest, AMissingTableIsReportedThroughTheAlertAndNothingIsStored)
{
    // One call on a missing table raises two alerts, the report from 13 before the one from 5. The
    // table is not created on the way.
    db_->setObject(Value(int64_t(1)), QStringLiteral("a"), 1, QStringLiteral("nosuch"));
    ASSERT_EQ(alerts().size(), 2) << alerts().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(alerts().at(0).startsWith(QStringLiteral("sorry | SQL error from 13.\n  12: no such table")))
        << alerts().at(0).toStdString();
    EXPECT_TRUE(alerts().at(1).startsWith(QStringLiteral("sorry | SQL error from 5.\n"))) << alerts().at(1).toStdString();
    EXPECT_TRUE(db_->allTableNames().isEmpty());
}

TEST_F(KxAppDatabaseTest, AValueThatCannotBeBoundLeavesTheStoredOneInPlace)
{
    db_->createTableOfBlobsNamed(QStringLiteral("items"), {QStringLiteral("a"), QStringLiteral("b")});
    db_->setObject(Value(QStringLiteral("kept")), QStringLiteral("a"), 1, QStringLiteral("items"));
    for (const Value &bad : {Value(), Value::null()}) {
        // Cleared in each round, so that the count of one alert belongs to this value alone.
        alerts_->clearTranscript();
        db_->setObject(bad, QStringLiteral("a"), 1, QStringLiteral("items"));
        ASSERT_EQ(alerts().size(), 1);
        EXPECT_TRUE(alerts().at(0).contains(QStringLiteral("from 8."))) << alerts().at(0).toStdString();
        // The refused value must not blank the column: what was stored before the failed call is
        // still there.
        EXPECT_EQ(db_->objectForKey(QStringLiteral("a"), 1, QStringLiteral("items")), Value(QStringLiteral("kept")));
    }
    // A new item with a value that cannot be bound is not made at all.
    alerts_->clearTranscript();
    // The value for a could be stored but the one for b cannot. The item is refused as a whole, so
    // no row 2 with half its values appears.
    db_->addNewItemWithIdentifier(2, Dict{{QStringLiteral("a"), Value(int64_t(1))}, {QStringLiteral("b"), Value::null()}},
                                  QStringLiteral("items"));
    EXPECT_EQ(alerts().size(), 1);
    EXPECT_EQ(db_->allIdentifiersInTableNamed(QStringLiteral("items")), std::vector<int32_t>{1});
}

TEST_F(KxAppDatabaseTest, HostileNamesStayNames)
{
    // The quote after the t would end a quoted name if it were not doubled, and the rest would
    // then run as SQL and drop the table items.
    const QString hostile = QStringLiteral("t\"; DROP TABLE items; --");
    db_->createTableOfBlobsNamed(QStringLiteral("items"), {QStringLiteral("a")});
    db_->setObject(Value(int64_t(5)), QStringLiteral("a"), 1, QStringLiteral("items"));

    db_->createTableOfBlobsNamed(hostile, {hostile});
    // The same text serves as table name and column name, which covers the quoting in both places
    // for writing and for reading.
    db_->setObject(Value(QStringLiteral("v")), hostile, 3, hostile);
    EXPECT_EQ(db_->objectForKey(hostile, 3, hostile), Value(QStringLiteral("v")));
    EXPECT_TRUE(alerts().isEmpty()) << alerts().join(QLatin1Char('\n')).toStdString();

    // A key that is no column is an error, not a statement of its own.
    EXPECT_TRUE(db_->objectForKey(QStringLiteral("a FROM items; DROP TABLE items; --"), 1, QStringLiteral("items")).isNil());
    EXPECT_EQ(alerts().size(), 1);
    db_->removeTableNamed(hostile);
    EXPECT_EQ(db_->allTableNames(), QStringList{QStringLiteral("items")});
    // The table and its value survive both attempts, and removing the oddly named table took away
    // just that one.
    EXPECT_EQ(db_->objectForKey(QStringLiteral("a"), 1, QStringLiteral("items")), Value(int64_t(5)));
}

TEST_F(KxAppDatabaseTest, TheControllerOpensItsDatabaseInApplicationSupportOnce)
{
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    // Points application support into the temporary folder, so that the controller does not open
    // the user's real database.
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir_.filePath(QStringLiteral("data"))));
    {
        // The inner block destroys the controller before the environment is put back.
        KxAppController controller;
        KxAppDatabase *database = controller.database();
        ASSERT_TRUE(database);
        // The second call returns the same object, so the database is opened once and then kept.
        EXPECT_EQ(controller.database(), database);
        EXPECT_TRUE(database->filePathName().startsWith(dir_.filePath(QStringLiteral("data/"))));
        EXPECT_TRUE(database->filePathName().endsWith(QStringLiteral("/Database")));
        EXPECT_EQ(controller.db(), database->db());
        EXPECT_TRUE(KxAppDatabase::versionString().startsWith(QStringLiteral("Using SQLite version 3.")));
    }
    qputenv("XDG_DATA_HOME", saved);
}
