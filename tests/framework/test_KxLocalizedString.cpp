#include <gtest/gtest.h>

#include "framework/KxLocalizedString.h"

#include <QHash>

namespace {

class KxLocalizedStringTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        static const QHash<QString, QString> table = {
            {QStringLiteral("contacting%0"), QStringLiteral("Contacting %0\u2026")},
            {QStringLiteral("twice"), QStringLiteral("%0 and %0 again")},
            {QStringLiteral("three"), QStringLiteral("%0/%1/%2")},
            {QStringLiteral("empty"), QString("")},
        };
        KxSetLocalizedStringsLookup([](const QString &key) -> std::optional<QString> {
            const auto it = table.constFind(key);
            if (it == table.constEnd())
                return std::nullopt;
            return *it;
        });
    }
    void TearDown() override { KxSetLocalizedStringsLookup({}); }
};

}  // namespace

TEST_F(KxLocalizedStringTest, LookupAndPlaceholders)
{
    struct Case {
        const char *what;
        QString result;
        const char *expected;
    };
    const QString nilString;
    const std::vector<Case> cases = {
        {"untranslated key, no codes", KxLocalizedString("no such key %0"), "no such key %0"},
        {"placeholders of the key itself", KxLocalizedString("%0 items", "i", 3), "3 items"},
        {"table text", KxLocalizedString("contacting%0", "@", QStringLiteral("example.org")),
         "Contacting example.org\u2026"},
        {"empty translation is a translation", KxLocalizedString("empty"), ""},
        {"nil string", KxLocalizedString("contacting%0", "@", nilString), "Contacting <nil>\u2026"},
        {"nullptr", KxLocalizedString("contacting%0", "@", nullptr), "Contacting <nil>\u2026"},
        {"double has six decimals", KxLocalizedString("%0 s", "f", 2.5), "2.500000 s"},
        {"negative integer", KxLocalizedString("%0", "i", -42), "-42"},
        {"placeholder twice", KxLocalizedString("twice", "@", "x"), "x and x again"},
        {"unknown code takes no argument", KxLocalizedString("three", "d@i", "a", 7),
         "<KxLocalizedString unknown code>/a/7"},
        {"placeholder without a code stays", KxLocalizedString("three", "@@", "a", "b"), "a/b/%2"},
        {"replacement holding %1 stays as it is", KxLocalizedString("three", "@@@", "%1", "b", "c"), "%1/b/c"},
        {"replacement holding a later placeholder", KxLocalizedString("three", "@@@", "a", "%2", "c"), "a/%2/c"},
        {"%1 also hits %10", KxLocalizedString("%1 %10", "@@", "a", "b"), "b b0"},
        {"no codes, empty string", KxLocalizedString("%0", ""), "%0"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.result, QString::fromUtf8(c.expected)) << c.what;
}

TEST(KxLocalizedStringNoTable, KeyIsTheText)
{
    KxSetLocalizedStringsLookup({});
    EXPECT_EQ(KxLocalizedStringForKey(QStringLiteral("ok")), QStringLiteral("ok"));
    EXPECT_EQ(KxLocalizedString("%0 of %1", "ii", 1, 2), QStringLiteral("1 of 2"));
}
