/*
 * Shows registry entries as a flat table whose columns come from one static list of key, heading
 * and kind. reload fills two parallel vectors, the records and their settings, and a row number
 * indexes both, so they must change together. Reading and editing branch on the column's kind:
 * text comes from the record, other values from the cached entry with the defaults behind it. An
 * edit goes through the record's setter first, and then the row's cached entry is fetched again.
 */
#include "app/windows/BrowfilesTableModel.h"

#include "app/windows/BrowfilesDicToBrowfilesArray.h"
#include "app/windows/StringCompareNumbersLast.h"
#include "framework/KxLocalizedString.h"
#include "framework/KxLog.h"

#include <algorithm>
#include <cstdlib>

using platform::Value;

namespace {

QString L(const char *key)
{
    return KxLocalized(key);
}

// A radio column's heading: its three choices.
QString choices(const char *a, const char *b, const char *c)
{
    return QStringLiteral("%1  |  %2  |  %3").arg(L(a), L(b), L(c));
}

// The title the collection records give an option of moves between collections, for no
// collections in particular.
QString genericTitle(bool (*option)(const Browfile *, const Browfile *, bool, QString *))
{
    // Only the title written through the pointer is used and the returned verdict is dropped; an
    // option passed here must accept null for both collections.
    QString title;
    option(nullptr, nullptr, false, &title);
    return title;
}

}  // namespace

BrowfilesTableModel::BrowfilesTableModel(QObject *parent) : QAbstractTableModel(parent), defaults_(Browfile::defaultDefaults())
{
}

const std::vector<BrowfilesTableModel::Column> &BrowfilesTableModel::columns()
{
    using K = Kind;
    // The list is built on the first call, so headings keep the language in force at that moment.
    // An entry's position is the model's column number, which columnOfKey returns.
    static const std::vector<Column> all = [] {
        return std::vector<Column>{
            {QStringLiteral("identifier"), L("collection"), K::Text},
            {QStringLiteral("browserv"), QStringLiteral("%1 / %2").arg(L("browser"), L("service")), K::Text},
            {QStringLiteral("profile"), QStringLiteral("%1 / Profile").arg(L("account")), K::Text},
            {QStringLiteral("filePath"), L("filePath"), K::Text},
            {QStringLiteral("openOnLaunch"), L("open"), K::Check},
            {QStringLiteral("sortOnLaunch"), L("080_sort"), K::Check},
            {QStringLiteral("analyzeOnLaunch"), L("080_analyze"), K::Check},
            {QStringLiteral("defaultSortSetting"), choices("sorted2", "sortedNot", "defaultSettingAsParent"), K::Radio},
            {QStringLiteral("defaultExpansion"), L("expansionDefault"), K::Choice},
            {QStringLiteral("browserVisit"), QStringLiteral("Safari  |  %1  |  %2").arg(L("browserVisitOwner"), L("browserVisitDefault")),
             K::Radio},
            {QStringLiteral("sortBy"), choices("name", "entireURL", "domainHostPath"), K::Radio},
            {QStringLiteral("sortFoldersAt"), choices("foldersAboveBookmarks", "bookmarksAboveFolders", "mixed"), K::Radio},
            {QStringLiteral("filterIgnoredPrefixes"), kxlog::format(KxLocalized("commonPrefixesCheckbox").toUtf8().constData(), {L("commonPrefixes")}), K::Check},
            {QStringLiteral("addParentNamesAsTags"), genericTitle(&Browfile::canAddParentNamesAsTagsBrowfile1), K::Tristate},
            {QStringLiteral("createFoldersFromTags"), genericTitle(&Browfile::canCreateFoldersFromTagsBrowfile1), K::Tristate},
            {QStringLiteral("makeBookmarksShared"), L("shared"), K::Tristate},
            {QStringLiteral("watchFile"), L("080_sort") + QStringLiteral(": ") + L("watchFileShort"), K::Check},
            {QStringLiteral("watchQuit"), L("080_sort") + QStringLiteral(": ") + L("watchQuitShort"), K::Check},
            {QStringLiteral("watchLogin"), L("080_sort") + QStringLiteral(": ") + L("logIn"), K::Check},
            {QStringLiteral("sortRoot"), L("sortRoot"), K::Check},
            {QStringLiteral("barkAfterSort"), L("bark"), K::Check},
            {QStringLiteral("showDupesIfAny"), L("showDupesIfAny"), K::Check},
            {QStringLiteral("ignoreDupesInDifferentCollections"), L("ignoreDupesInDifferentCollections"), K::Check},
        };
    }();
    return all;
}

int BrowfilesTableModel::columnOfKey(const QString &key)
{
    const auto &all = columns();
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].key == key)
            return int(i);
    // An unknown key gives -1, which must be checked before it is used as an index into columns().
    return -1;
}

void BrowfilesTableModel::reload()
{
    beginResetModel();
    // Records and settings are both taken from this one value, so a row's two halves describe the
    // same state of the registry.
    const Value registry = Browfile::dicOfBrowfileDicsFromUserDefaults();
    browfiles_ = BrowfilesDicToBrowfilesArray::transformedValue(registry);
    // Sorted once by identifier; each identifier is made once.
    std::vector<std::pair<QString, BrowfilePtr>> keyed;
    keyed.reserve(browfiles_.size());
    // std::move is only a cast here: the pointer is moved inside emplace_back, after identifier()
    // has been called on it.
    for (BrowfilePtr &b : browfiles_)
        keyed.emplace_back(b->identifier(), std::move(b));
    // Being stable, the sort leaves identifiers that compare as equal in the registry's key order.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) {
        return localizedCaseInsensitiveCompareNumbersLast(a.first, b.first) < 0;
    });
    browfiles_.clear();
    entries_.clear();
    // Both vectors grow in the same pass, which keeps index i on the same collection in each.
    for (auto &[id, b] : keyed) {
        entries_.push_back(registry[id].dict());
        browfiles_.push_back(std::move(b));
    }
    endResetModel();
}

BrowfilePtr BrowfilesTableModel::browfileAt(int row) const
{
    // A row outside the list gives null, the case that data, setData and editable test for before
    // they go on.
    return row >= 0 && size_t(row) < browfiles_.size() ? browfiles_[size_t(row)] : nullptr;
}

int BrowfilesTableModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and the cells of a flat table have no children.
    return parent.isValid() ? 0 : int(browfiles_.size());
}

int BrowfilesTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(columns().size());
}

Value BrowfilesTableModel::settingAt(int row, const QString &key) const
{
    if (row < 0 || size_t(row) >= entries_.size())
        return {};
    const Value &v = entries_[size_t(row)].value(key);
    // Only a nil value falls back to the default. A row out of range has returned an empty value
    // before this, without consulting the defaults.
    return v.isNil() ? defaults_.value(key) : v;
}

// Both flags and setData ask this, so what the view offers and what an edit accepts follow the
// same rule.
bool BrowfilesTableModel::editable(int row, const Column &column) const
{
    const BrowfilePtr b = browfileAt(row);
    if (!b || column.kind == Kind::Text)
        return false;
    if (column.key == QLatin1String("watchFile"))
        return b->canWatchFile();
    // The watcher's own settings, for the collections it handles.
    if (column.key == QLatin1String("watchQuit") || column.key == QLatin1String("watchLogin")
        || column.key == QLatin1String("barkAfterSort") || column.key == QLatin1String("showDupesIfAny"))
        return b->canVigilor();
    return true;
}

Qt::ItemFlags BrowfilesTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const Column &column = columns()[size_t(index.column())];
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    // A setting that can't be edited loses ItemIsEnabled and is drawn greyed, while a text column
    // stays enabled because it is read-only by nature.
    if (!editable(index.row(), column))
        return column.kind == Kind::Text ? f : Qt::ItemIsSelectable;
    switch (column.kind) {
    case Kind::Check:
        return f | Qt::ItemIsUserCheckable;
    case Kind::Tristate:
        return f | Qt::ItemIsUserCheckable | Qt::ItemIsUserTristate;
    case Kind::Radio:
    case Kind::Choice:
        return f | Qt::ItemIsEditable;
    case Kind::Text:
        break;
    }
    return f;
}

QVariant BrowfilesTableModel::data(const QModelIndex &index, int role) const
{
    const BrowfilePtr b = index.isValid() ? browfileAt(index.row()) : nullptr;
    if (!b)
        return {};
    const Column &column = columns()[size_t(index.column())];
    if (column.kind == Kind::Text) {
        // The collection by its name; its identifier (the registry's key) in the tool tip.
        if (role == Qt::ToolTipRole && column.key == QLatin1String("identifier"))
            return b->identifier();
        if (role != Qt::DisplayRole)
            return {};
        if (column.key == QLatin1String("identifier"))
            return b->displayName();
        if (column.key == QLatin1String("browserv"))
            return b->browservDisplayName();
        if (column.key == QLatin1String("profile"))
            return b->profileName();
        // Of the text columns only filePath is left at this point; a new text column needs its own
        // test above, or it would show the path.
        return b->definingFilePath();
    }
    const Value v = settingAt(index.row(), column.key);
    switch (column.kind) {
    case Kind::Check:
        return role == Qt::CheckStateRole ? QVariant(v.toBool() ? Qt::Checked : Qt::Unchecked) : QVariant();
    case Kind::Tristate:
        if (role != Qt::CheckStateRole)
            return {};
        // Numbers from 0 up are definite: 1 is checked and 0 unchecked. A negative number or a
        // value that is no number shows as partially checked, matching the -1 that setData stores.
        return v.isNumber() && v.toInt() >= 0 ? QVariant(v.toInt() == 1 ? Qt::Checked : Qt::Unchecked)
                                              : QVariant(Qt::PartiallyChecked);
    case Kind::Radio:
        // The number is given for EditRole alone, so a default delegate, which draws DisplayRole,
        // leaves the cell blank.
        return role == Qt::EditRole ? QVariant(int(v.toInt())) : QVariant();
    case Kind::Choice:
        if (role == Qt::EditRole)
            return int(v.toInt());
        // Zero and negative numbers read as the "lastSetting" text, and 3 reads as "3".
        if (role == Qt::DisplayRole)
            return v.toInt() <= 0 ? L("lastSetting") : QString::number(v.toInt());
        return {};
    case Kind::Text:
        break;
    }
    return {};
}

bool BrowfilesTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const BrowfilePtr b = index.isValid() ? browfileAt(index.row()) : nullptr;
    if (!b)
        return false;
    const Column &column = columns()[size_t(index.column())];
    // Views respect flags, but other code can call setData directly, so the rule is applied again
    // here.
    if (!editable(index.row(), column))
        return false;
    Value v;
    switch (column.kind) {
    case Kind::Check:
        if (role != Qt::CheckStateRole)
            return false;
        // The value must be a check state: Qt::Checked is 2, so a plain true, which converts to 1,
        // would be stored as off.
        v = Value(value.toInt() == Qt::Checked);
        break;
    case Kind::Tristate:
        if (role != Qt::CheckStateRole)
            return false;
        // The three check states map as 2 to 1, 0 to 0, and 1 (partially checked) to -1.
        v = Value(value.toInt() == Qt::Checked ? 1 : value.toInt() == Qt::Unchecked ? 0 : -1);
        break;
    case Kind::Radio:
    case Kind::Choice:
        if (role != Qt::EditRole)
            return false;
        v = Value(value.toInt());
        break;
    case Kind::Text:
        return false;
    }
    // When the setter refuses, the cached entry is left alone and no change is announced, so the
    // view keeps the old value.
    if (!b->setValueForKey(v, column.key))
        return false;
    // The record wrote the registry: keep the row's copy as it stands now.
    entries_[size_t(index.row())] = Browfile::browfileDictionaryFromUserDefaultsForIdentifier(b->identifier());
    // The signal spans the whole row, because the entry fetched again may differ in more than the
    // edited column.
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), columnCount() - 1));
    return true;
}

QVariant BrowfilesTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || size_t(section) >= columns().size())
        return QAbstractTableModel::headerData(section, orientation, role);
    const Column &column = columns()[size_t(section)];
    // The tool tip gives the heading unbroken, whatever line break the display text gets below.
    if (role == Qt::ToolTipRole)
        return column.heading;
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // A long heading of a narrow column (a check box) takes two lines, broken at the space
    // nearest its middle, so that the column need not be as wide as the whole heading.
    const QString &heading = column.heading;
    if ((column.kind != Kind::Check && column.kind != Kind::Tristate) || heading.size() <= 16)
        return heading;
    qsizetype best = -1;
    // For "Sort the root folder", 20 characters with the middle at 10, the spaces at 4, 8 and 13
    // lie 6, 2 and 3 away, so the break falls at 8. On a tie the strict comparison keeps the
    // earlier space.
    for (qsizetype i = 0; i < heading.size(); ++i)
        if (heading.at(i) == QLatin1Char(' ') && (best < 0 || std::abs(i - heading.size() / 2) < std::abs(best - heading.size() / 2)))
            best = i;
    // The newline takes the place of the chosen space; a heading without spaces stays on one line.
    return best < 0 ? heading : heading.left(best) + QLatin1Char('\n') + heading.mid(best + 1);
}
