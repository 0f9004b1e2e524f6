/*
 * Works out a tag cloud without drawing it. tfLayoutTokens picks the tokens by count, has
 * tfTokenFontSizes turn their counts into sizes, sorts the survivors alphabetically and fills
 * lines from left to right. A full line is held back as the waiting line while the next one fills,
 * then layoutLine gives its boxes their final places and appends them to the result. Tokens are
 * handled as indexes into the caller's vector, so the collation keys and editedToken stay valid
 * through both sorts.
 */
#include "app/windows/TfTokenLayout.h"

#include <QCollator>
#include <QCollatorSortKey>

#include <algorithm>
#include <numeric>

namespace {

struct Line {
    std::vector<FramedToken> tokens;
    double top = 2;
    double height = 0;
    // Sum of the box widths plus 2 between neighbours, set when the line is full; spreadGap relies
    // on those 2s being in it.
    double used = 0;
};

// Places a line's tokens from the left, centred in the line's height.
void layoutLine(Line &line, double gap, bool focusRingFirst, std::vector<FramedToken> &out)
{
    // The larger start leaves room at the left for the focus ring around the first token.
    double x = focusRingFirst ? 5 : 1;
    for (FramedToken &t : line.tokens) {
        QRectF b = t.bounds();
        b.moveTo(x, line.top + 1 + (line.height - b.height()) * 0.5);
        t.setBounds(b);
        x += b.width() + gap;
        out.push_back(t);
    }
}

// The gap that spreads a finished line over the width. A line of one token has nothing to
// spread.
double spreadGap(const Line &line, double width)
{
    const auto n = double(line.tokens.size());
    // Three boxes of 50 in a width of 200 have used 154; the 46 left over make 23 for each of two
    // gaps, plus the 2 already counted, so 25.
    return n > 1 ? (width - line.used) / (n - 1) + 2 : 2;
}

}  // namespace

QHash<int, float> tfTokenFontSizes(const std::vector<TfCountedToken> &tokensByCount, float minFontSize,
                                   float maxFontSize, float fixedFontSize)
{
    QHash<int, int> grades;
    int previous = 0;
    int grade = -1;
    for (const TfCountedToken &t : tokensByCount) {
        // Counts arrive highest first, so nothing after a 0 needs a size, and tokens with that
        // count get no entry.
        if (t.count() == 0)
            break;
        if (grade < 0 || t.count() != previous) {
            grades.insert(t.count(), ++grade);
            previous = t.count();
        }
    }
    const int distinct = int(grades.size());
    // The divisor below is the grade of the lowest count, so that count gets exactly the minimum.
    // A single distinct count keeps 1, which gives it the maximum and avoids dividing by 0.
    const int m = distinct >= 2 ? distinct - 1 : distinct;
    QHash<int, float> sizes;
    for (auto it = grades.cbegin(); it != grades.cend(); ++it) {
        if (fixedFontSize > 0) {
            sizes.insert(it.key(), fixedFontSize);
            continue;
        }
        // Counts 9, 4 and 1 with sizes 11 to 40 have grades 0, 1 and 2 and m = 2, so u is 1, 0.5
        // and 0 and the sizes are 40, 18.25 and 11.
        const auto u = float(double(m - it.value()) / double(m));
        sizes.insert(it.key(), u * u * (maxFontSize - minFontSize) + minFontSize);
    }
    return sizes;
}

TfTokenLayout tfLayoutTokens(const std::vector<TfCountedToken> &tokens, int editedToken,
                             const TfTokenLayoutSettings &settings, const TfTokenMeasurer &measurer)
{
    TfTokenLayout layout;
    const int n = int(tokens.size());

    // The order by count uses the texts' collation keys, made once.
    const QCollator &collator = tfTextCollator();
    std::vector<QCollatorSortKey> keys;
    keys.reserve(n);
    for (const TfCountedToken &t : tokens)
        keys.push_back(collator.sortKey(t.text()));
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        if (tokens[a].count() != tokens[b].count())
            return tokens[a].count() > tokens[b].count();
        return keys[a].compare(keys[b]) < 0;
    });
    // Must come between the two sorts: the order is still by count here, so the cut drops the
    // rarest tokens. A limit of 0 leaves an empty cloud.
    if (settings.maxTokensToDisplay >= 0 && settings.maxTokensToDisplay < n)
        order.resize(settings.maxTokensToDisplay);

    std::vector<TfCountedToken> byCount;
    byCount.reserve(order.size());
    for (int i : order)
        byCount.push_back(tokens[i]);
    layout.fontSizes = tfTokenFontSizes(byCount, settings.minFontSize, settings.maxFontSize, settings.fixedFontSize);

    // Display order: alphabetical.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return keys[a].compare(keys[b]) < 0; });

    const double W = settings.width;
    const double H = settings.height;
    const bool inScrollView = settings.scrollViewHeight >= 0;
    layout.framedTokens.reserve(order.size());
    Line current;
    Line waiting;
    bool hasWaiting = false;
    bool ringFirst = false;
    bool cutOff = false;
    double lastTop = 0, lastHeight = 0;
    auto place = [&](Line &line, double gap) {
        layoutLine(line, gap, ringFirst, layout.framedTokens);
        ringFirst = false;
        lastTop = line.top;
        lastHeight = line.height;
    };
    double x = 0;
    for (int i = 0; i < int(order.size()); ++i) {
        const TfCountedToken &token = tokens[order[i]];
        const bool edited = order[i] == editedToken;
        const float size = FramedToken::fontSizeForToken(token, layout.fontSizes);
        const QSizeF box = FramedToken::boxSizeForToken(token, size, settings.appendCounts, measurer);
        if (edited && i == 0)
            ringFirst = true;
        // A line that is still empty takes its token even when the box is wider than the cloud.
        if (x + 2 + box.width() > W && x > 0) {
            if (hasWaiting) {
                place(waiting, spreadGap(waiting, W));
                hasWaiting = false;
            }
            // Tests the line just filled, not the next one. With H 50 and boxes 20 high, lines end
            // at 22, 44 and 66, so the third line gets the ellipsis if more tokens follow.
            if (!inScrollView && current.top + current.height > H) {
                // The rest is cut off: the ellipsis ends this line.
                for (int j = i; j < int(order.size()); ++j)
                    layout.truncatedTokens.push_back(tokens[order[j]]);
                const TfCountedToken ellipsis = TfCountedToken::ellipsisToken();
                const QSizeF ellipsisBox = FramedToken::boxSizeForToken(ellipsis, 0, settings.appendCounts, measurer);
                while (x + 2 + ellipsisBox.width() > W) {
                    if (current.tokens.empty()) {
                        layout.ellipsisDidNotFit = true;
                        break;
                    }
                    // Taking out the only token leaves x at -2, so the loop test then compares the
                    // ellipsis alone with the width.
                    x -= current.tokens.back().bounds().width() + 2;
                    // The waiting line has been placed by now, so framedTokens plus this line's
                    // tokens count up to the display position of the token about to go.
                    if (layout.indexOfFramedTokenBeingEdited
                        == int(layout.framedTokens.size() + current.tokens.size()) - 1)
                        layout.indexOfFramedTokenBeingEdited = -1;
                    current.tokens.pop_back();
                }
                current.tokens.emplace_back(ellipsis, 0.0f, QRectF(QPointF(0, 0), ellipsisBox));
                current.height = std::max(current.height, ellipsisBox.height());
                cutOff = true;
                break;
            }
            current.used = x;
            waiting = std::move(current);
            hasWaiting = true;
            current = Line();
            current.top = waiting.top + waiting.height + 2;
            x = 0;
        }
        if (edited)
            layout.indexOfFramedTokenBeingEdited = i;
        current.tokens.emplace_back(token, size, QRectF(QPointF(0, 0), box));
        if (x > 0)
            x += 2;
        x += box.width();
        current.height = std::max(current.height, box.height());
    }
    if (hasWaiting && !cutOff)
        place(waiting, spreadGap(waiting, W));
    // The last line, with or without an ellipsis, keeps the plain gap of 2.
    if (!current.tokens.empty())
        place(current, 2);

    layout.contentHeight = layout.framedTokens.empty() ? 0 : lastTop + lastHeight;
    if (inScrollView) {
        layout.verticalScroller = layout.contentHeight > settings.scrollViewHeight;
        layout.height = layout.verticalScroller ? layout.contentHeight : settings.scrollViewHeight;
    } else {
        layout.height = H;
    }
    return layout;
}
