/*
 * Checks three small helpers on their own: sharing out button widths, ordering names so those
 * starting with a digit come last, and copying a string set into an array. The width test covers
 * both the plain arithmetic and real QPushButton objects, which are resized in place.
 */
#include "app/windows/FitTextNice.h"
#include "app/windows/HelpWithSets.h"
#include "app/windows/StringCompareNumbersLast.h"

#include <gtest/gtest.h>

#include <QPushButton>

#include <algorithm>

TEST(FitTextNice, SharesTheTotalWidthByLabelWidth)
{
    // The total of 100 is split 10:30, so the shares are 100 * 10/40 = 25 and 100 * 30/40 = 75.
    EXPECT_EQ(fitTextNiceWidths({50, 50}, {10, 30}), (QList<double>{25, 75}));
    EXPECT_EQ(fitTextNiceWidths({40, 60, 20}, {0, 0, 0}), (QList<double>{40, 60, 20}));  // no labels: unchanged

    QPushButton all(QStringLiteral("All")), bookmarks(QStringLiteral("Bookmarks and Folders"));
    all.resize(100, 20);
    bookmarks.resize(100, 20);
    fitTextNice({&all, &bookmarks});
    // Widget widths are whole pixels, so rounding the shares may move the sum by one.
    EXPECT_NEAR(all.width() + bookmarks.width(), 200, 1);
    EXPECT_GT(bookmarks.width(), 2 * all.width());
}

TEST(CompareNumbersLast, DigitsAfterLettersEachGroupInCaseInsensitiveOrder)
{
    struct Case {
        QString s;
        bool number;
    };
    const Case cases[] = {{QString(), false},
                          {QStringLiteral("abc"), false},
                          {QStringLiteral("3 Bookmarks"), true},
                          {QString(QChar(0x0663)) + QStringLiteral("x"), true},  // Arabic-Indic three
                          {QString(QChar(0x216B)), false}};                     // Roman twelve: no decimal digit
    for (const Case &c : cases)
        EXPECT_EQ(beginsWithNumber(c.s), c.number) << c.s.toStdString();

    QStringList names = {QStringLiteral("2nd"), QStringLiteral("safari"), QStringLiteral("10 sites"),
                         QStringLiteral("Camino"), QStringLiteral("1st"), QStringLiteral("Opera")};
    // std::sort needs a strict less-than, so equal names must yield false; hence the test for a
    // negative result.
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return localizedCaseInsensitiveCompareNumbersLast(a, b) < 0;
    });
    // Digits compare as text, not by value: "10 sites" precedes "1st" because '0' sorts before
    // 's'.
    EXPECT_EQ(names, (QStringList{QStringLiteral("Camino"), QStringLiteral("Opera"), QStringLiteral("safari"),
                                  QStringLiteral("10 sites"), QStringLiteral("1st"), QStringLiteral("2nd")}));
    EXPECT_EQ(localizedCaseInsensitiveCompareNumbersLast(QStringLiteral("ABC"), QStringLiteral("abc")), 0);
}

TEST(HelpWithSets, ArrayHoldsEveryMemberOnce)
{
    const platform::StringSet tags = {QStringLiteral("news"), QStringLiteral("work"), QStringLiteral("mac")};
    platform::Array array = arrayWithSet(tags);
    // Checked before the set is rebuilt, since inserting into a set would hide duplicates.
    ASSERT_EQ(array.size(), 3u);
    platform::StringSet back;
    for (const platform::Value &v : array)
        back.insert(v.toString());
    EXPECT_EQ(back, tags);
    addObjectsFromSet(array, {QStringLiteral("more")});
    EXPECT_EQ(array.back().toString(), QStringLiteral("more"));
}
