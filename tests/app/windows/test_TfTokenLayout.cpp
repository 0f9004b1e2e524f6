// The tag cloud's layout with a measurer of fixed widths: sizes by count, the display
// order, the lines and the ellipsis.
#include "app/windows/TfTokenLayout.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// Every character 5 wide, a text as high as its font size (10 for the default size).
class FixedMeasurer : public TfTokenMeasurer {
public:
    // A size of 0 or less stands for the default font, 10 high. The width does not depend on the
    // size, so boxes can be worked out by hand: "work" at 18.25 is 20 wide and 18.25 high.
    QSizeF sizeOfText(const QString &text, double fontSize) const override
    {
        return {text.size() * 5.0, fontSize > 0 ? fontSize : 10.0};
    }
};

// Keeps the order given, unlike the layout's result: the index of the token being edited, passed
// to tfLayoutTokens(), counts in this order.
std::vector<TfCountedToken> tokens(std::initializer_list<std::pair<const char *, int>> list)
{
    std::vector<TfCountedToken> out;
    for (const auto &[text, count] : list)
        out.emplace_back(QString::fromUtf8(text), count);
    return out;
}

QStringList texts(const TfTokenLayout &layout)
{
    QStringList out;
    for (const FramedToken &t : layout.framedTokens)
        out << t.text();
    return out;
}

// The framed tokens grouped in lines: a line starts where x goes back to the left.
std::vector<std::vector<FramedToken>> lines(const TfTokenLayout &layout)
{
    std::vector<std::vector<FramedToken>> out;
    double lastX = 1e9;
    for (const FramedToken &t : layout.framedTokens) {
        // The comparison is <= and not <: two lines of one token each start at the same x, 1, and
        // would otherwise be taken for one line. The large start value of lastX makes the first
        // token open a line, so back() has a vector to work on.
        if (t.bounds().x() <= lastX)
            out.emplace_back();
        out.back().push_back(t);
        lastX = t.bounds().x();
    }
    return out;
}

TfTokenLayoutSettings wide(double width = 1000, double height = 1000)
{
    TfTokenLayoutSettings s;
    s.width = width;
    s.height = height;
    return s;
}

const FixedMeasurer measurer;

}  // namespace

TEST(TfTokenLayout, SizesGrowWithTheSquareOfTheRankAmongTheCounts)
{
    const auto layout =
        tfLayoutTokens(tokens({{"news", 9}, {"Apple", 9}, {"work", 4}, {"blog", 2}, {"mac", 2}}), -1, wide(), measurer);
    ASSERT_EQ(texts(layout), (QStringList{"Apple", "blog", "mac", "news", "work"}));  // alphabetical, any case
    std::map<QString, float> sizes;
    for (const FramedToken &t : layout.framedTokens)
        sizes[t.text()] = t.fontsize();
    // The size runs from 11 to 40 with the square of the relative rank, not of the count. 4 stands
    // halfway between the lowest and the highest rank: 11 + 29 * 0.5 * 0.5 = 18.25. By its value
    // it would stand at 2/7 of the way and come out smaller.
    EXPECT_FLOAT_EQ(sizes["news"], 40);
    EXPECT_FLOAT_EQ(sizes["Apple"], 40);
    EXPECT_FLOAT_EQ(sizes["work"], 18.25f);
    EXPECT_FLOAT_EQ(sizes["blog"], 11);
    EXPECT_FLOAT_EQ(sizes["mac"], 11);
    // The box: the text's width + size / 4 + 4 wide, its height + 4 high.
    const FramedToken &work = layout.framedTokens[4];
    EXPECT_DOUBLE_EQ(work.bounds().width(), 4 * 5 + 18.25 * 0.25 + 4);
    EXPECT_DOUBLE_EQ(work.bounds().height(), 18.25 + 4);
}

// Equal counts leave no spread to rank by, and the largest size is taken; a lone token of count 1
// is the same case. A fixed size overrides the ranking, so counts of 30, 3 and 1 all get 11.
TEST(TfTokenLayout, EqualCountsGetTheLargestSizeAndAFixedSizeWins)
{
    for (const auto &layout : {tfLayoutTokens(tokens({{"a", 3}, {"b", 3}, {"c", 3}}), -1, wide(), measurer),
                               tfLayoutTokens(tokens({{"a", 1}}), -1, wide(), measurer)})
        for (const FramedToken &t : layout.framedTokens)
            EXPECT_FLOAT_EQ(t.fontsize(), 40) << t.text().toStdString();

    TfTokenLayoutSettings fixed = wide();
    fixed.fixedFontSize = 11;
    for (const FramedToken &t :
         tfLayoutTokens(tokens({{"a", 30}, {"b", 3}, {"c", 1}}), -1, fixed, measurer).framedTokens)
        EXPECT_FLOAT_EQ(t.fontsize(), 11) << t.text().toStdString();
}

TEST(TfTokenLayout, AtMostNTokensKeepsTheHighestCountsShownAlphabetically)
{
    TfTokenLayoutSettings s = wide();
    s.maxTokensToDisplay = 3;
    const auto layout = tfLayoutTokens(tokens({{"j", 1}, {"i", 2}, {"h", 3}, {"g", 9}, {"f", 5}, {"e", 5},
                                               {"d", 5}, {"c", 1}, {"b", 2}, {"a", 1}}),
                                       -1, s, measurer);
    // 9, then the three counts of 5 in text order: d and e.
    EXPECT_EQ(texts(layout), (QStringList{"d", "e", "g"}));
    // Tokens left out by the maximum do not count as truncated; that list is for tokens that found
    // no room in the cloud.
    EXPECT_TRUE(layout.truncatedTokens.empty());
}

TEST(TfTokenLayout, EveryLineButTheLastFillsTheWidth)
{
    TfTokenLayoutSettings s = wide(120, 1000);
    s.fixedFontSize = 10;
    std::vector<TfCountedToken> many;
    for (const char *t : {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta", "iota", "kappa",
                          "lambda", "mu"})
        many.emplace_back(QString::fromLatin1(t), 1);
    const auto layout = tfLayoutTokens(many, -1, s, measurer);
    const auto ls = lines(layout);
    ASSERT_GE(ls.size(), 3u);
    for (size_t i = 0; i + 1 < ls.size(); ++i) {
        // The spare width of a full line goes into its gaps, so the last box ends at width + 1,
        // matching the start at x = 1. Sharing out the width makes the sum inexact, hence the
        // tolerance.
        EXPECT_NEAR(ls[i].back().bounds().right(), s.width + 1, 1e-6) << "line " << i;
        EXPECT_DOUBLE_EQ(ls[i].front().bounds().x(), 1);
    }
    // The last line keeps gaps of 2.
    const auto &last = ls.back();
    for (size_t i = 1; i < last.size(); ++i)
        EXPECT_DOUBLE_EQ(last[i].bounds().x(), last[i - 1].bounds().right() + 2);
    // Lines follow each other 2 apart, each token centred in its line.
    EXPECT_DOUBLE_EQ(ls[0].front().bounds().y(), 2 + 1);
    // A line is 10 + 4 = 14 high. The second one starts at 2 + 14 + 2 = 18, and its boxes sit 1
    // further down. Three lines would make a content height of 2 + 42 + 4 = 48.
    EXPECT_DOUBLE_EQ(ls[1].front().bounds().y(), 2 + 14 + 2 + 1);
    EXPECT_DOUBLE_EQ(layout.contentHeight, 2 + ls.size() * 14 + (ls.size() - 1) * 2);
}

TEST(TfTokenLayout, ALineOfOneTokenWiderThanTheCloudStandsAlone)
{
    TfTokenLayoutSettings s = wide(40, 1000);
    s.fixedFontSize = 10;
    const auto layout = tfLayoutTokens(tokens({{"averyverylongtag", 1}, {"b", 1}, {"c", 1}}), -1, s, measurer);
    const auto ls = lines(layout);
    ASSERT_EQ(ls.size(), 2u);
    ASSERT_EQ(ls[0].size(), 1u);
    EXPECT_DOUBLE_EQ(ls[0][0].bounds().x(), 1);
    EXPECT_GT(ls[0][0].bounds().right(), s.width);  // sticks out
    // A line of one token has no gaps to share the spare width among, and dividing by their number
    // would give a position that is not finite. The long tag's box is 16 * 5 + 2.5 + 4 = 86.5 wide
    // in a cloud of 40.
    for (const FramedToken &t : layout.framedTokens) {
        EXPECT_TRUE(std::isfinite(t.bounds().x()));
        EXPECT_TRUE(std::isfinite(t.bounds().y()));
    }
}

TEST(TfTokenLayout, WithoutAScrollViewTheLastLineEndsWithTheEllipsis)
{
    // Boxes of 5 x 3 + 2.5 + 4 = 21.5 by 14: four to a line of 100, room for two lines.
    TfTokenLayoutSettings s = wide(100, 20);
    s.fixedFontSize = 10;
    std::vector<TfCountedToken> many;
    for (int i = 0; i < 12; ++i)
        many.emplace_back(QStringLiteral("t%1").arg(i, 2, 10, QLatin1Char('0')), 12 - i);
    const auto layout = tfLayoutTokens(many, -1, s, measurer);
    const QStringList shown = texts(layout);
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.back(), QString(QChar(0x2026)));
    EXPECT_EQ(layout.framedTokens.back().count(), 0);
    // The ellipsis (5 + 4 = 9 wide) took the place of the last token of its line: that one
    // is listed nowhere; the tokens of the lines that did not fit are the truncated ones.
    QStringList truncated;
    for (const TfCountedToken &t : layout.truncatedTokens)
        truncated << t.text();
    // Seven tokens and the ellipsis are shown: 8 - 1, plus 1 for t07 that the ellipsis replaced,
    // plus the 4 truncated ones, make the 12 given.
    EXPECT_EQ(shown.size() - 1 + 1 + truncated.size(), 12);
    EXPECT_EQ(truncated.front(), QStringLiteral("t08"));
    EXPECT_EQ(truncated.back(), QStringLiteral("t11"));
    EXPECT_FALSE(shown.contains(QStringLiteral("t07")));
    EXPECT_FALSE(layout.ellipsisDidNotFit);
    EXPECT_DOUBLE_EQ(layout.height, 20);
}

TEST(TfTokenLayout, InAScrollViewTheCloudGrowsToItsContentOrTakesTheViewsHeight)
{
    TfTokenLayoutSettings s = wide(100, 20);
    s.fixedFontSize = 10;
    s.scrollViewHeight = 30;
    std::vector<TfCountedToken> many;
    for (int i = 0; i < 12; ++i)
        many.emplace_back(QStringLiteral("t%1").arg(i, 2, 10, QLatin1Char('0')), 1);
    auto layout = tfLayoutTokens(many, -1, s, measurer);
    EXPECT_EQ(layout.framedTokens.size(), 12u);  // no ellipsis
    // At most four boxes fit a width of 100, so twelve make at least three lines: 2 + 3 * 14 + 2 *
    // 2 = 48, more than the view's 30. The cloud then takes its content's height, whereas in a
    // view of 300 it fills the view.
    EXPECT_TRUE(layout.verticalScroller);
    EXPECT_DOUBLE_EQ(layout.height, layout.contentHeight);
    EXPECT_GT(layout.height, 30);

    s.scrollViewHeight = 300;
    layout = tfLayoutTokens(many, -1, s, measurer);
    EXPECT_FALSE(layout.verticalScroller);
    EXPECT_DOUBLE_EQ(layout.height, 300);
}

TEST(TfTokenLayout, ATokenTypedAsTheFirstOneLeavesRoomForTheFocusRing)
{
    const auto all = tokens({{"b", 1}, {"c", 1}, {"a", 1}});
    auto layout = tfLayoutTokens(all, 2, wide(), measurer);
    // The 2 counts in the list as given, where "a" is last; sorted, it comes first, and the line
    // starts at 5 and not 1. Editing "c", which ends up last, leaves the start at 1.
    EXPECT_EQ(layout.indexOfFramedTokenBeingEdited, 0);
    EXPECT_DOUBLE_EQ(layout.framedTokens[0].bounds().x(), 5);
    layout = tfLayoutTokens(all, 1, wide(), measurer);
    EXPECT_EQ(layout.indexOfFramedTokenBeingEdited, 2);
    EXPECT_DOUBLE_EQ(layout.framedTokens[0].bounds().x(), 1);
}
