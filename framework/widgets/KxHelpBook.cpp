/*
 * Hands anchors and pages alike, unchanged, to KxAppOpenHelpPage and returns its answer.
 */
#include "framework/widgets/KxHelpBook.h"

#include "framework/KxAppInitialize.h"

bool KxHelpBook::openAnchor(const QString &anchors)
{
    return KxAppOpenHelpPage(anchors);
}

bool KxHelpBook::openPage(const QString &page)
{
    return KxAppOpenHelpPage(page);
}
