/*
 * Both fonts are copies of the plain table font in which only the point size is changed.
 */
#include "app/windows/ReportFonts.h"

#include "app/windows/QuendleTableColumn.h"

namespace {

QFont tableFontAt(int points)
{
    QFont font = QuendleTableColumn::tableFont();
    font.setPointSize(points);
    return font;
}

}  // namespace

QFont reportFont()
{
    return tableFontAt(11);
}

QFont helvetica12Font()
{
    return tableFontAt(12);
}
