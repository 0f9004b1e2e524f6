#include "framework/widgets/KxHelpBook.h"

#include "framework/KxAppInitialize.h"

bool KxHelpBook::openAnchor(const QString &anchors)
{
    return KxAppOpenHelpPage(anchors);
}

bool KxHelpBook::openAnchorNeighboring(const QString &anchor, const QString &neighbour)
{
    return KxAppOpenHelpPage(anchor + QLatin1Char('|') + neighbour);
}

bool KxHelpBook::openPage(const QString &page)
{
    return KxAppOpenHelpPage(page);
}

QUrl KxHelpBook::urlForAnchor(const QString &anchor)
{
    return KxAppHelpBookPlace(anchor);
}
