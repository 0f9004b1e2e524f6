#pragma once

// The layout of a tag cloud as a function of its tokens, its settings, its size and a
// measurer of texts: which tokens show, the font size of each, their boxes in lines and
// the tokens cut off by the ellipsis. The cloud widget draws what this answers; tests call
// it with a measurer of fixed widths.
//
// Tokens are sized by how often they occur: the most frequent get the maximum size, the
// least frequent the minimum, falling off with the square of their rank among the
// distinct counts. They are shown alphabetically in lines from the left; every line but
// the last is spread over the whole width. A cloud that is not in a scroll view and runs
// out of height ends its last line with an ellipsis token standing for the rest.

#include "app/windows/FramedToken.h"

#include <QHash>

#include <vector>

struct TfTokenLayoutSettings {
    // At most this many tokens, those with the highest counts; negative: no limit.
    int maxTokensToDisplay = -1;
    float minFontSize = 11;
    float maxFontSize = 40;
    // Above 0: every token has this size.
    float fixedFontSize = 0;
    // Boxes hold "text [count]".
    bool appendCounts = false;
    double width = 0;
    double height = 0;
    // In a scroll view the cloud grows to its content (no ellipsis); this is the scroll
    // view's height then. Negative: not in a scroll view.
    double scrollViewHeight = -1;
};

struct TfTokenLayout {
    // The shown tokens in display order, with their boxes.
    std::vector<FramedToken> framedTokens;
    // The tokens the ellipsis stands for, in display order.
    std::vector<TfCountedToken> truncatedTokens;
    // The display position of the token being typed, -1 when none shows.
    int indexOfFramedTokenBeingEdited = -1;
    // Count to font size.
    QHash<int, float> fontSizes;
    // The bottom of the last line.
    double contentHeight = 0;
    // The height the cloud takes, and whether its scroll view shows a vertical scroller.
    double height = 0;
    bool verticalScroller = false;
    // Set when a line could not hold the ellipsis even emptied.
    bool ellipsisDidNotFit = false;
};

// Count to font size for tokens in countCompare order (highest count first); the walk
// stops at a count of 0.
QHash<int, float> tfTokenFontSizes(const std::vector<TfCountedToken> &tokensByCount, float minFontSize,
                                   float maxFontSize, float fixedFontSize);

// editedToken: the position in tokens of the token being typed, -1 for none.
TfTokenLayout tfLayoutTokens(const std::vector<TfCountedToken> &tokens, int editedToken,
                             const TfTokenLayoutSettings &settings, const TfTokenMeasurer &measurer);
