#include <gtest/gtest.h>

#include "framework/KxDocInPrefs.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

using platform::Dict;
using platform::UserDefaults;
using platform::Value;

namespace {

const QString kDomain = QStringLiteral("org.quendle.DocInPrefsTest");

class KxDocInPrefsTest : public testsupport::SettingsTest {
protected:
    KxDocInPrefsTest() : SettingsTest(kDomain) {}

    // The aggregate as the settings file holds it.
    Value onDisk(const QString &aggregateKey) const
    {
        const Value all = platform::PropertyList::read(testsupport::readFile(UserDefaults::pathForDomain(kDomain)));
        return all.isDict() ? all.dict().value(aggregateKey) : Value();
    }
};

}  // namespace

TEST_F(KxDocInPrefsTest, AttributesFallBackToDefaults)
{
    KxDocInPrefs doc("docs", "one", Dict{{"width", 300}, {"shown", true}});
    EXPECT_EQ(doc.integerForKey("width"), 300);
    EXPECT_TRUE(doc.boolForKey("shown"));
    EXPECT_FALSE(doc.boolForKey("absent"));
    EXPECT_EQ(doc.integerForKey("absent"), 0);
    EXPECT_TRUE(doc.objectForKey("absent").isNil());

    doc.setInteger(512, "width");
    doc.setBool(false, "shown");
    doc.setBool(true, "flag");
    doc.setObject(Value("text"), "name");
    EXPECT_EQ(doc.integerForKey("width"), 512);
    EXPECT_FALSE(doc.boolForKey("shown"));  // a stored NO hides the default YES
    EXPECT_TRUE(doc.boolForKey("flag"));
    EXPECT_EQ(doc.objectForKey("name"), Value("text"));
    // Written to disk at once, under aggregate and document.
    const Dict expected{{"width", 512}, {"shown", false}, {"flag", true}, {"name", "text"}};
    EXPECT_EQ(onDisk("docs"), Value(Dict{{"one", expected}}));

    doc.removeObjectForKey("width");
    EXPECT_EQ(doc.integerForKey("width"), 300);
    doc.setObject(Value(), "name");  // nil removes
    EXPECT_TRUE(doc.objectForKey("name").isNil());
    EXPECT_EQ(onDisk("docs"), Value(Dict{{"one", Dict{{"shown", false}, {"flag", true}}}}));
}

TEST_F(KxDocInPrefsTest, DocumentsShareTheAggregate)
{
    KxDocInPrefs one("docs", "one", {});
    KxDocInPrefs two("docs", "two", {});
    one.setInteger(1, "n");
    two.setInteger(2, "n");
    EXPECT_EQ(one.integerForKey("n"), 1);
    EXPECT_EQ(two.integerForKey("n"), 2);

    one.removeAllAttributes();
    EXPECT_EQ(one.integerForKey("n"), 0);
    EXPECT_EQ(two.integerForKey("n"), 2);
    EXPECT_EQ(onDisk("docs"), Value(Dict{{"two", Dict{{"n", 2}}}}));

    // Removing from a document or aggregate that does not exist changes nothing.
    KxDocInPrefs other("others", "x", {});
    other.removeObjectForKey("n");
    other.removeAllAttributes();
    EXPECT_TRUE(UserDefaults::standard().objectForKey("others").isNil());
    one.removeObjectForKey("n");
    EXPECT_EQ(onDisk("docs"), Value(Dict{{"two", Dict{{"n", 2}}}}));
}

TEST_F(KxDocInPrefsTest, ASettingOfAnotherTypeIsReplaced)
{
    UserDefaults::standard().setObject(Value("not a dictionary"), "docs");
    KxDocInPrefs doc("docs", "one", Dict{{"n", 7}});
    EXPECT_EQ(doc.integerForKey("n"), 7);
    doc.removeObjectForKey("n");
    EXPECT_EQ(UserDefaults::standard().objectForKey("docs"), Value("not a dictionary"));
    doc.setInteger(3, "n");
    EXPECT_EQ(doc.integerForKey("n"), 3);
}
