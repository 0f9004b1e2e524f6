// Sorting of a tree by a collection's settings (part of BmItem).
//
// Which containers are sorted: the root by "sortRoot", the bar by "sortBar", the menu by
// "sortMenu"; the shared collection and folders by their own "sorted" value when one is
// stored, else by "defaultSortSetting" (sorted, not sorted, or as the parent). With
// "sortCollectionsTop" the root keeps its collections at the top: bar, menu, shared.
//
// Inside a sorted container the runs between separators are sorted one by one (separators
// stay where they are). Sorting by name: names beginning with a blank come first and names
// beginning with "~" last; folders go first, last or mixed in by "sortFoldersAt"; the
// user's ignored name prefixes are skipped when "filterIgnoredPrefixes" is on. Names compare
// the way people read them: locale-aware, case-insensitive, numbers by value. Sorting by
// address compares the bookmarks' URLs (or domain, host and path) with folders first by
// name. Items that compare equal keep their order.

#include "itemcore/BmDocLink.h"
#include "itemcore/BmItem.h"
#include "itemcore/UrlHelpers.h"

#include <QCollator>

#include <algorithm>
#include <utility>
#include <vector>

using platform::Value;

namespace {

QCollator &sortCollator()
{
    thread_local QCollator collator = [] {
        // The C locale would compare code points; people expect their language's order,
        // and English stands in for a locale that names none.
        QLocale locale;
        if (locale.language() == QLocale::C)
            locale = QLocale(QLocale::English, QLocale::UnitedStates);
        QCollator c(locale);
        c.setCaseSensitivity(Qt::CaseInsensitive);
        c.setNumericMode(true);
        c.setIgnorePunctuation(false);
        return c;
    }();
    return collator;
}

}  // namespace

struct BmItem::SortContext {
    const BmSortSettings &settings;
    QStringList prefixes;  // ignored prefixes, longest first
    explicit SortContext(const BmSortSettings &s) : settings(s)
    {
        if (s.filterIgnoredPrefixes) {
            for (const QString &p : s.ignoredPrefixes)
                if (!p.isEmpty())
                    prefixes << p;
            std::stable_sort(prefixes.begin(), prefixes.end(),
                             [](const QString &a, const QString &b) { return a.size() > b.size(); });
        }
    }
};

namespace {
using SortContext = BmItem::SortContext;

struct Entry {
    QString collated;  // compared by the collator (empty for a bookmark in the domain order)
    QString address;   // for the domain-host-path order
    int group;         // 0 forced top, 1 normal, 2 forced bottom
    int rank;      // folder placement
    int original;
};

bool effectiveSorted(const BmItem &item, const BmSortSettings &s, bool parentSorted)
{
    switch (item.nodeType()) {
    case BmItem::Root:
        return s.sortRoot;
    case BmItem::Bar:
        return s.sortBar;
    case BmItem::Menu:
        return s.sortMenu;
    default:
        break;
    }
    if (!item.isContainer())
        return false;
    const Value &forced = item.sorted();
    if (!forced.isNil())
        return forced.toBool();
    if (item.nodeType() == BmItem::Shared)
        return s.sortRoot;
    switch (s.defaultSortSetting) {
    case BmSortSettings::DefaultNotSorted:
        return false;
    case BmSortSettings::DefaultAsParent:
        return parentSorted;
    default:
        return true;
    }
}

QString nameKey(const SortContext &ctx, QString name, int *group)
{
    *group = 1;
    if (name.startsWith(QLatin1Char(' '))) {
        *group = 0;
    } else if (name.startsWith(QLatin1Char('~'))) {
        *group = 2;
        while (name.startsWith(QLatin1Char('~')))
            name.remove(0, 1);
    }
    qsizetype lead = 0;
    while (lead < name.size() && name.at(lead) == QLatin1Char(' '))
        ++lead;
    if (lead)
        name.remove(0, lead);
    for (const QString &p : ctx.prefixes) {
        if (name.size() > p.size() && name.startsWith(p, Qt::CaseInsensitive)) {
            name.remove(0, p.size());
            break;
        }
    }
    return name;
}

void sortRun(BmItemList &children, size_t begin, size_t end, const SortContext &ctx)
{
    if (end - begin < 2)
        return;
    const BmSortSettings &s = ctx.settings;
    QCollator &collator = sortCollator();
    std::vector<Entry> entries;
    entries.reserve(end - begin);
    for (size_t i = begin; i < end; ++i) {
        const BmItem &item = *children[i];
        const bool container = item.isContainer();
        int group = 1;
        int rank = 0;
        QString text;
        if (s.sortBy == BmSortSettings::ByName) {
            text = nameKey(ctx, item.name(), &group);
            if (s.sortFoldersAt == BmSortSettings::FoldersFirst)
                rank = container ? 0 : 1;
            else if (s.sortFoldersAt == BmSortSettings::FoldersLast)
                rank = container ? 1 : 0;
        } else {
            rank = container ? (s.sortFoldersAt == BmSortSettings::FoldersLast ? 1 : 0)
                             : (s.sortFoldersAt == BmSortSettings::FoldersLast ? 0 : 1);
            text = container ? item.name() : item.url();
        }
        const bool byDomain = s.sortBy == BmSortSettings::ByDomainHostPath && !container;
        entries.push_back(Entry{byDomain ? QString() : text, byDomain ? text : QString(), group, rank, int(i - begin)});
    }
    const bool byDomain = s.sortBy == BmSortSettings::ByDomainHostPath;
    // The collator compares two names directly: most comparisons are settled by the first few
    // characters, where a sort key would be made from every character of every name.
    std::stable_sort(entries.begin(), entries.end(), [byDomain, &collator](const Entry &a, const Entry &b) {
        if (a.group != b.group)
            return a.group < b.group;
        if (a.rank != b.rank)
            return a.rank < b.rank;
        if (byDomain && !a.address.isEmpty() && !b.address.isEmpty())
            return urlhelp::compareByDomainHostPathWith(a.address, b.address) < 0;
        return collator.compare(a.collated, b.collated) < 0;
    });
    BmItemList sorted;
    sorted.reserve(end - begin);
    for (const Entry &e : entries)
        sorted.push_back(std::move(children[begin + size_t(e.original)]));
    std::move(sorted.begin(), sorted.end(), children.begin() + std::ptrdiff_t(begin));
}

}  // namespace

bool BmItem::isSortedEffective(const BmSortSettings &settings) const
{
    // Ancestors decide only through "as parent"; walk up only as far as needed, then back
    // down, without recursion however deep the item lies.
    if (settings.defaultSortSetting != BmSortSettings::DefaultAsParent)
        return effectiveSorted(*this, settings, true);
    std::vector<const BmItem *> chain;
    for (const BmItem *i = this; i; i = i->parent_)
        chain.push_back(i);
    bool sorted = true;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        sorted = effectiveSorted(**it, settings, sorted);
    return sorted;
}

platform::Value BmItem::sortedKeyIfForced() const
{
    if (!isContainer())
        return Value();
    return sorted();
}

void BmItem::sortTree()
{
    const std::shared_ptr<BmDocLink> doc = bmDoc();
    sortTree(doc ? doc->sortSettings() : BmSortSettings());
}

void BmItem::sortTree(const BmSortSettings &settings)
{
    const SortContext ctx(settings);
    // Each container's sort moves its own children only: the containers are gathered first,
    // each with whether it is sorted, then sorted one by one.
    std::vector<std::pair<BmItem *, bool>> containers;
    gatherContainersToSort(ctx, isSortedEffective(settings), containers);
    for (const auto &[container, sorted] : containers)
        container->sortChildren(ctx, sorted);
}

void BmItem::gatherContainersToSort(const SortContext &ctx, bool sorted,
                                    std::vector<std::pair<BmItem *, bool>> &containers)
{
    // Depth first, in the order a recursive walk would take, with a list of its own in place
    // of the call stack: a tree of any depth is gathered.
    std::vector<std::pair<BmItem *, bool>> pending{{this, sorted}};
    while (!pending.empty()) {
        const auto [container, containerSorted] = pending.back();
        pending.pop_back();
        containers.emplace_back(container, containerSorted);
        const BmItemList &kids = container->children_;
        for (auto it = kids.rbegin(); it != kids.rend(); ++it)
            if ((*it)->isContainer() && !(*it)->children_.empty())
                pending.emplace_back(it->get(), effectiveSorted(**it, ctx.settings, containerSorted));
    }
}

void BmItem::sortChildren(const SortContext &ctx, bool sorted)
{
    const BmSortSettings &s = ctx.settings;
    size_t start = 0;
    if (isRoot() && s.sortCollectionsTop) {
        std::stable_partition(children_.begin(), children_.end(),
                              [](const BmItemPtr &c) { return c->isCollection(); });
        while (start < children_.size() && children_[start]->isCollection())
            ++start;
        // Bar, then menu, then shared collection.
        std::stable_sort(children_.begin(), children_.begin() + std::ptrdiff_t(start),
                         [](const BmItemPtr &a, const BmItemPtr &b) { return a->nodeType() < b->nodeType(); });
    }
    if (sorted) {
        size_t runStart = start;
        for (size_t i = start; i <= children_.size(); ++i) {
            if (i == children_.size() || children_[i]->isSeparator()) {
                sortRun(children_, runStart, i, ctx);
                runStart = i + 1;
            }
        }
    }
    if (const auto doc = followingDoc())
        doc->treeDidReplaceChildren(*this);
}
