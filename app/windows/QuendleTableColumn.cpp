/*
 * Works out how a cell of a bookmark table looks and hands that look to Qt. cellStyle decides
 * everything from the item, the column and whether folders show; initStyleOption then copies its
 * answer over Qt's defaults before a cell is drawn. The fonts and colours are global objects,
 * which tableFont and containerBackground ensure before they read them. Edits pass through
 * setModelData, which holds back the outline's reset while the model is at work.
 */
#include "app/windows/QuendleTableColumn.h"

#include "app/document/BmDataSource.h"
#include "app/document/BmDoc.h"
#include "app/document/BmTreeEditor.h"
#include "app/windows/QuendleIcons.h"
#include "app/windows/QuendleOutlineView.h"
#include "framework/widgets/KxAppFontsAndColors.h"
#include "framework/widgets/KxLayoutHelpers.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QPainter>

namespace {

bool hierarchyShownBy(const QObject *parent)
{
    // The cast gives null for a parent of another type and for no parent at all, so a delegate
    // outside the outline counts as showing a flat list.
    const auto *view = qobject_cast<const QuendleOutlineView *>(parent);
    return view && view->dataSource() && view->dataSource()->displaysHierarchy();
}

}  // namespace

QuendleTableColumn::QuendleTableColumn(QObject *parent) : QStyledItemDelegate(parent)
{
}

int QuendleTableColumn::tableFontSize()
{
    const platform::Value v = platform::UserDefaults::standard().objectForKey(QStringLiteral("tableFontSize"));
    const int size = v.isNil() ? 11 : int(v.toInt());
    // Zero and negative sizes fall back to 11 as well, since a QFont needs a point size above
    // zero: a stored -3 gives 11.
    return size > 0 ? size : 11;
}

QFont QuendleTableColumn::tableFont(bool bold, bool italic)
{
    KxAppEnsureGlobalFontAndColorObjects();
    if (bold)
        return italic ? gKxAppFontTableBoldItalic : gKxAppFontTableBold;
    return italic ? gKxAppFontTableItalic : gKxAppFontTable;
}

QColor QuendleTableColumn::containerBackground(int depth, bool sorted)
{
    KxAppEnsureGlobalFontAndColorObjects();
    // A depth of 0 is treated like the top level, and everything from 3 on shares the light shade.
    if (depth <= 1)
        return sorted ? gKxAppDarkTurquoiseBackground : gKxAppDarkPurpleBackground;
    if (depth == 2)
        return sorted ? gKxAppMediumTurquoiseBackground : gKxAppMediumPurpleBackground;
    return sorted ? gKxAppLightTurquoiseBackground : gKxAppLightPurpleBackground;
}

QIcon QuendleTableColumn::imageNamed(const QString &name)
{
    using QuendleIcons::Kind;
    static const std::pair<const char *, Kind> kinds[] = {
        {"IconSorted", Kind::SortedFolder}, {"IconUnsorted", Kind::Folder}, {"BookmarkWhiteBkgnd", Kind::Bookmark},
        {"RSSWhiteBkgnd", Kind::Feed},      {"sticky", Kind::Shared},       {"person", Kind::Person},
        {"document", Kind::Document},
    };
    for (const auto &[key, kind] : kinds)
        if (name == QLatin1String(key))
            return QuendleIcons::icon(kind);
    return {};
}

QuendleTableColumn::CellStyle QuendleTableColumn::cellStyle(const BmItem &item, const QString &column,
                                                            bool hierarchyShown)
{
    CellStyle s;
    s.font = tableFont();
    const bool nameColumn = column == QLatin1String("name");
    if (item.isContainer()) {
        const bool sorted = item.sorted().toBool();
        if (nameColumn) {
            // Node types are compared by number: containers whose type comes before Folder get
            // italics on top of the bold.
            s.font = tableFont(true, item.nodeType() < BmItem::Folder);
            s.iconName = sorted ? QStringLiteral("IconSorted") : QStringLiteral("IconUnsorted");
        } else {
            s.grayText = true;
            if (column == QLatin1String("browservName"))
                s.iconName = QStringLiteral("document");
        }
        // The depth is the number of names in the lineage, so three names give 3 and the light
        // shade.
        const int depth = int(item.lineageNamesMinimumNodeType(BmItem::Bar, true).size());
        s.background = containerBackground(depth, sorted);
    } else if (item.isBookmark()) {
        if (column == QLatin1String("url"))
            s.font = tableFont(false, true);
        if (nameColumn) {
            const auto doc = BmTreeEditor::docOf(&item);
            const bool isPublic = doc && doc->browfile() && doc->browfile()->isPublic();
            if (isPublic)
                s.iconName = item.isshared().toBool() ? QStringLiteral("sticky") : QStringLiteral("person");
            else
                s.iconName = QStringLiteral("BookmarkWhiteBkgnd");
            s.overdrawsDisclosureTriangle = !hierarchyShown;
        } else if (column == QLatin1String("browservName")) {
            s.iconName = QStringLiteral("document");
        } else if (column == QLatin1String("url")) {
            const platform::Value &feed = item.feedurl();
            // An empty address counts as no feed, so the cell keeps its plain look.
            if (feed.isString() && !feed.toString().isEmpty())
                s.iconName = QStringLiteral("RSSWhiteBkgnd");
        }
    }
    return s;
}

void QuendleTableColumn::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    // Qt's defaults come first, because they would otherwise overwrite the font, background and
    // icon set below.
    QStyledItemDelegate::initStyleOption(option, index);
    const auto *model = qobject_cast<const BmDataSource *>(index.model());
    const BmItem *item = model ? model->itemAtIndex(index) : nullptr;
    if (!item)
        return;
    const CellStyle s = cellStyle(*item, BmDataSource::columnIdentifier(index.column()), hierarchyShownBy(parent()));
    option->font = s.font;
    // The metrics must follow the font: the icon's side is taken from them further down.
    option->fontMetrics = QFontMetrics(s.font);
    if (s.background.isValid())
        option->backgroundBrush = s.background;
    if (s.grayText) {
        // Over the light folder backgrounds the palette's disabled grey is too faint to read.
        const QColor gray = s.background.isValid() ? QColor(0x55, 0x55, 0x55)
                                                   : option->palette.color(QPalette::Disabled, QPalette::Text);
        option->palette.setColor(QPalette::Text, gray);
    }
    if (!s.iconName.isEmpty()) {
        option->icon = imageNamed(s.iconName);
        // Without this flag the style leaves no room for the icon and does not draw it.
        option->features |= QStyleOptionViewItem::HasDecoration;
        const int side = option->fontMetrics.height();
        option->decorationSize = QSize(side, side);
    }
}

QSize QuendleTableColumn::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // The height comes from the bold italic font whatever the cell's own font is, so plain and
    // bold rows are equally high.
    size.setHeight(int(KxRowHeightForFont(tableFont(true, true))) + 2);
    return size;
}

void QuendleTableColumn::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    // The edit refreshes the document's views from inside the model: the outline's reset
    // waits until the edit has returned.
    auto *view = qobject_cast<QuendleOutlineView *>(parent());
    if (!view) {
        QStyledItemDelegate::setModelData(editor, model, index);
        return;
    }
    // The count goes up here and down when call leaves scope, after the edit below. It has to be a
    // named object: a temporary would be gone before the edit began.
    QuendleOutlineView::ModelCall call(view);
    QStyledItemDelegate::setModelData(editor, model, index);
}
