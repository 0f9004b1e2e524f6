#include <gtest/gtest.h>

#include "framework/KxAppHooks.h"
#include "framework/KxAppInitialize.h"
#include "platform/Bundle.h"
#include "platform/PropertyList.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <climits>

namespace {

struct VersionCase {
    const char *text;  // nullptr: no text
    KxVersion expected;
};

}  // namespace

TEST(KxSeparateVersionString, Table)
{
    const VersionCase cases[] = {
        {nullptr, {0, 0, 0}},
        {"", {0, 0, 0}},
        {"4.2.1", {4, 2, 1}},
        {"4.2", {4, 2, 0}},
        {"4", {4, 0, 0}},
        {"Version 4.2", {4, 2, 0}},   // the last word before the first dot
        {"Quendle 1 2.3", {2, 3, 0}},
        {"4.2b3", {4, 2, 0}},
        {"4.2.1b3", {4, 2, 1}},
        {"5b2", {5, 0, 0}},
        {"beta", {0, 0, 0}},
        {"1.2.3.4", {1, 2, 3}},       // pieces after the third are ignored
        {" -3. +4. 7x", {-3, 4, 7}},  // white space and sign before a piece's number
        {"4 .2", {0, 2, 0}},          // a trailing space leaves an empty last word
        {"99999999999.1", {INT_MAX, 1, 0}},
    };
    for (const VersionCase &c : cases) {
        const QString text = c.text ? QString::fromUtf8(c.text) : QString();
        EXPECT_EQ(KxSeparateVersionString(text), c.expected) << (c.text ? c.text : "(null)");
    }
}

TEST(KxUpgradeState, Table)
{
    struct Case {
        const char *previous;
        const char *current;
        int state;
    };
    const Case cases[] = {
        {nullptr, "4.2", 5},     // nothing recorded: first run
        {"0.0.7", "4.2", 5},     // 0.0 with any third number counts as none
        {"0.9", "1.0", 3},       // a previous major of 0 with a minor is a real version
        {"3.9", "4.0", 3},
        {"4.1.2", "4.2", 2},
        {"4.2", "4.2.1", 1},
        {"4.2.1", "4.2.1", 0},
        {"4.3", "4.2", 0},
        {"5.0.3", "4.1.0", 2},   // a higher previous major is no downgrade: minor still counts
        {"5.1.0", "4.1.2", 1},
        {"4.2.1b3", "4.2.1", 0},
    };
    for (const Case &c : cases) {
        const KxVersion previous = KxSeparateVersionString(c.previous ? QString::fromUtf8(c.previous) : QString());
        const KxVersion current = KxSeparateVersionString(QString::fromUtf8(c.current));
        EXPECT_EQ(KxUpgradeState(previous, current), c.state)
            << (c.previous ? c.previous : "(none)") << " -> " << c.current;
    }
}

class KxAppResourcesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        QDir().mkpath(dir_.filePath("en.lproj"));
        ASSERT_TRUE(testsupport::writeFile(dir_.filePath("en.lproj/Localizable.strings"),
                                           "\"aboutApp%@\" = \"About %@\";\n\"file\" = \"File\";\n"));
        bundle_ = std::make_unique<platform::Bundle>("Fake", dir_.path(), QString(),
                                                     platform::Dict{{"CFBundleExecutable", "Quendle"}});
        KxAppHooks::mainBundle = [this] { return bundle_.get(); };
    }
    void TearDown() override { KxAppHooks::resetToDefaults(); }

    QTemporaryDir dir_;
    std::unique_ptr<platform::Bundle> bundle_;
};

TEST_F(KxAppResourcesTest, MenuTitles)
{
    EXPECT_EQ(KxAppLocalizedMenuTitle("aboutThisApp"), "About Quendle");
    EXPECT_EQ(KxAppLocalizedMenuTitle("file"), "File");
    EXPECT_EQ(KxAppLocalizedMenuTitle("window"), "window");
    // Without a text the key itself is the format.
    EXPECT_EQ(KxAppLocalizedMenuTitle("quitThisApp"), "quitAppQuendle");
}

TEST_F(KxAppResourcesTest, DefaultDefaultsOfABundle)
{
    EXPECT_FALSE(KxDefaultDefaultsForBundle(nullptr));
    EXPECT_FALSE(KxDefaultDefaultsForBundle(bundle_.get()));  // none

    // Read whole and parsed (the property-list facade sniffs the format).
    const platform::Value written(platform::Dict{{"tableFontSize", 12}, {"name", "x"}});
    const QString path = dir_.filePath("DefaultDefaults.plist");
    ASSERT_TRUE(testsupport::writeFile(path, platform::PropertyList::writeXml(written)));
    const auto values = KxDefaultDefaultsForBundle(bundle_.get());
    ASSERT_TRUE(values);
    EXPECT_EQ(values->value("tableFontSize").toInt(), 12);
    EXPECT_EQ(values->value("name").toString(), "x");

    // Unreadable or not a dictionary: nothing.
    ASSERT_TRUE(testsupport::writeFile(path, "<plist><dict><key>a</key>"));
    EXPECT_FALSE(KxDefaultDefaultsForBundle(bundle_.get()));
    const platform::Value array(platform::Array{1, 2});
    ASSERT_TRUE(testsupport::writeFile(path, platform::PropertyList::writeXml(array)));
    EXPECT_FALSE(KxDefaultDefaultsForBundle(bundle_.get()));
}

// The framework's own resources ship with the build.
TEST(KxAppResources, FrameworkDefaultDefaultsInstalled)
{
    const auto values = KxDefaultDefaultsForBundle(platform::Bundle::bundleNamed("KxApp"));
    ASSERT_TRUE(values);
    EXPECT_TRUE(values->value("forumURL").isString());
}
