/*
 * Walks the tree below a root and collects the items that pass a text rule and a set of typed
 * criteria. searchFor builds a searcher, which resolves the attribute names and reads the clock
 * once, and then runs searchFromRoot. Each item of a wanted kind goes through passes, where the
 * text test comes before the criteria, and is appended to the matches if it succeeds. Both tests
 * read attributes through valueForGetter, which prefers a stored value to a computed one.
 */
#include "app/document/QuendleTreeSearcher.h"

#include "app/document/QuendleSearchCriterion.h"
#include "app/stores/Store.h"
#include "framework/KxLog.h"
#include "itemcore/BmDocLink.h"

#include <QStringList>

using platform::Value;

namespace {

// The attribute names whose getters are not all lower case; every other getter names its
// attribute as it is spelt.
const QHash<QString, QString> &camelCasedAttributes()
{
    static const QHash<QString, QString> names = {
        {QStringLiteral("urlproposed"), QStringLiteral("urlProposed")},
        {QStringLiteral("parentname"), QStringLiteral("parentName")},
        {QStringLiteral("otherid"), QStringLiteral("otherID")},
        {QStringLiteral("lastcharset"), QStringLiteral("lastCharSet")},
        {QStringLiteral("nodetype"), QStringLiteral("nodeType")},
    };
    return names;
}

// The attributes an item works out when it stores none.
bool isComputedAttribute(const QString &attribute)
{
    return attribute == QLatin1String("parentName") || attribute == QLatin1String("urlnormalized")
        || attribute == QLatin1String("nodeType") || attribute == QLatin1String("index");
}

}  // namespace

// Keys arrive in lower case while attribute lookup uses the exact spelling; a key missing from the
// table is returned unchanged.
QString QuendleTreeSearcher::attributeNameForGetter(const QString &key)
{
    return camelCasedAttributes().value(key, key);
}

namespace {

// The item's answer to the getter of an attribute (its name as attributeNameForGetter gives
// it): the stored value without a copy, else the computed one kept in `computed`.
const Value &valueForGetter(const BmItem &item, const QString &attribute, Value &computed)
{
    // The result may refer to the item's own value or to computed, so callers must keep both
    // alive, and the item unmodified, while they use it.
    const Value &stored = item.objectForKey(attribute);
    if (!stored.isNil() || !isComputedAttribute(attribute))
        return stored;
    computed = item.valueForKey(attribute);
    return computed;
}

}  // namespace

double QuendleTreeSearcher::now()
{
    return clock ? clock() : platform::Date::now().seconds;
}

// The lower-casing tests the parameter stringRule, because the member stringRule_ is declared
// after targetString_ and is not yet initialised at that point. now_ is taken once, so every item
// is measured against the same instant, and a replacement clock must be set before construction.
QuendleTreeSearcher::QuendleTreeSearcher(int searchForBits, const QString &targetString, const QStringList &stringKeys,
                                         int stringRule, Criteria otherCriteria, BmItemPtr root)
    : searchFor_(searchForBits),
      targetString_((stringRule & kIgnoreCase) ? targetString.toLower() : targetString),
      stringRule_(stringRule),
      otherCriteria_(std::move(otherCriteria)),
      searchRoot_(std::move(root)),
      now_(now())
{
    for (const QString &k : stringKeys) {
        stringKeys_.append(k.toLower());
        stringAttributes_.append(attributeNameForGetter(stringKeys_.back()));
    }
    // Reads the member, since the parameter has been moved from. A null criterion adds an empty
    // name to keep this list index for index with otherCriteria_, as passesCriteria relies on.
    for (const auto &c : otherCriteria_)
        criterionAttributes_.append(c ? attributeNameForGetter(c->key()) : QString());
    if (KxLogWants(5)) {
        QStringList criteria;
        for (const auto &c : otherCriteria_)
            criteria.append(c ? c->description() : QStringLiteral("<nil>"));
        KxLog(5,
              "init QuendleTreeSearcher with:\nroot name = %@\ntargetString = \"%@\"\nstringKeys = %@\n stringRule = "
              "0x%x\n searchFor = 0x%x\notherCriteria = %@",
              searchRoot_ ? searchRoot_->name() : QString(), targetString_, stringKeys_.join(QStringLiteral(", ")),
              stringRule_, searchFor_, criteria.join(QStringLiteral("\n")));
    }
}

BmItemList QuendleTreeSearcher::searchFor(int searchForBits, const QString &targetString, const QStringList &stringKeys,
                                          int stringRule, const Criteria &otherCriteria, const BmItemPtr &root)
{
    if (!root)
        return {};
    QuendleTreeSearcher searcher(searchForBits, targetString, stringKeys, stringRule, otherCriteria, root);
    searcher.searchFromRoot(*root);
    return searcher.matches_;
}

// Each entry pairs a container with the index of its next child. For a root holding A (with b
// inside) and c, the order is A, b, c. The entries are raw pointers and positions, so the tree
// must not change during the walk.
void QuendleTreeSearcher::searchFromRoot(const BmItem &item)
{
    // Every item under item, in tree order, with a list of open containers in place of the
    // call stack so a tree of any depth is searched.
    std::vector<std::pair<const BmItem *, size_t>> open{{&item, 0}};
    while (!open.empty()) {
        auto &[container, next] = open.back();
        if (next == container->children().size()) {
            open.pop_back();
            continue;
        }
        // Advancing next before descending makes the parent resume at the following sibling.
        const BmItemPtr &child = container->children()[next++];
        if (isCandidate(*child, searchFor_))
            searchItem(child);
        // Containers are entered even when they are not candidates or failed the test, since their
        // contents may match. This must stay the last step: emplace_back can reallocate the vector
        // and invalidate the container and next references.
        if (child->isContainer())
            open.emplace_back(child.get(), 0);
    }
}

void QuendleTreeSearcher::searchItem(const BmItemPtr &item)
{
    if (passes(*item))
        matches_.push_back(item);
}

bool QuendleTreeSearcher::passes(const BmItem &item)
{
    if (stringRule_ > kIgnoreCase && !passesStringTest(item))
        return false;
    return passesCriteria(item);
}

bool QuendleTreeSearcher::isCandidate(const BmItem &item, int searchForBits)
{
    if (item.isBookmark())
        return (searchForBits & kSearchBookmarks) != 0;
    return item.isContainer() && (searchForBits & kSearchContainers) != 0;
}

// Looks up the store once per store class and keeps the answer for this searcher's lifetime. An
// empty delimiter is kept too, so items without a document or store do not repeat the lookup.
QString QuendleTreeSearcher::tagDelimiterFor(const BmItem &item)
{
    const auto doc = item.bmDoc();
    const QString storeClass = doc ? doc->storeClass() : QString();
    auto it = delimiterOfStoreClass_.constFind(storeClass);
    if (it != delimiterOfStoreClass_.constEnd())
        return *it;
    QString delimiter;
    if (const StorePtr store = storeClass.isEmpty() ? nullptr : Store::storeWithClassName(storeClass, {}))
        delimiter = store->tagDelimiter();
    delimiterOfStoreClass_.insert(storeClass, delimiter);
    return delimiter;
}

// On false, text keeps its previous content, so the result must be checked before text is read.
// Numbers and dates are not converted and count as having no text.
bool QuendleTreeSearcher::textOfKey(const BmItem &item, const QString &attribute, QString &text)
{
    Value computed;
    const Value &v = valueForGetter(item, attribute, computed);
    if (const QString *stored = v.stringIf()) {
        text = *stored;
        return true;
    }
    if (!v.isSet())
        return false;  // nil, or nothing that reads as text
    text = Store::tagStringFromSet(v.set(), tagDelimiterFor(item));
    return true;
}

bool QuendleTreeSearcher::textPasses(const QString &text) const
{
    // Rule 0x5000 splits into 0x4000, equals, and 0x1000, ignore case.
    const int compare = stringRule_ & kCompareMask;
    if (targetString_.isEmpty())
        return compare != kEquals || text.isEmpty();
    // Ignoring case compares without making a lower-case copy of every value.
    const Qt::CaseSensitivity cs = (stringRule_ & kIgnoreCase) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    switch (compare) {
    case kContains:
        return text.contains(targetString_, cs);
    case kEquals:
        return text.compare(targetString_, cs) == 0;
    case kBeginsWith:
        return text.startsWith(targetString_, cs);
    case kEndsWith:
        return text.endsWith(targetString_, cs);
    default:
        return false;
    }
}

// One matching key is enough. With an empty key list nothing matches, even for an empty target.
bool QuendleTreeSearcher::passesStringTest(const BmItem &item)
{
    QString text;
    for (const QString &attribute : stringAttributes_)
        if (textOfKey(item, attribute, text) && textPasses(text))
            return true;
    return false;
}

bool QuendleTreeSearcher::passesCriteria(const BmItem &item) const
{
    const bool isBookmark = item.isBookmark();
    bool passes = true;
    for (qsizetype i = 0; i < qsizetype(otherCriteria_.size()); ++i) {
        const auto &c = otherCriteria_[size_t(i)];
        if (!c)
            continue;
        // A criterion that does not apply to this kind of item is skipped, which counts as
        // passing: a "visitcount" condition never rejects a container.
        if (isBookmark ? !c->canExcludeBookmarks() : !c->canExcludeContainers())
            continue;
        Value computed;
        const Value &v = valueForGetter(item, criterionAttributes_.at(i), computed);
        bool ok = true;
        switch (c->type()) {
        case QuendleSearchCriterion::kNumber: {
            // Without this check a missing value would take part in the comparison; an item with
            // no number fails instead.
            if (v.isNil()) {
                ok = false;
                break;
            }
            const double x = v.toDouble();
            const double y = c->value();
            switch (c->op()) {
            case QuendleSearchCriterion::kEqual:
                ok = x == y;
                break;
            case QuendleSearchCriterion::kLess:
                ok = x < y;
                break;
            case QuendleSearchCriterion::kGreater:
                ok = x > y;
                break;
            case QuendleSearchCriterion::kLessOrEqual:
                ok = x <= y;
                break;
            case QuendleSearchCriterion::kGreaterOrEqual:
                ok = x >= y;
                break;
            default:
                ok = false;
            }
            break;
        }
        case QuendleSearchCriterion::kBool: {
            // A missing flag counts as off, so "no" accepts items that never stored it. Any
            // operator besides yes and no leaves ok true.
            const bool flag = !v.isNil() && v.toBool();
            if (c->op() == QuendleSearchCriterion::kYes)
                ok = flag;
            else if (c->op() == QuendleSearchCriterion::kNo)
                ok = !flag;
            break;
        }
        case QuendleSearchCriterion::kDate: {
            const double limit = QuendleSearchCriterion::secondsOfDateOp(c->op());
            // The limit is inclusive. Under kLast24Hours an item dated 3600 seconds ago passes and
            // one dated 90000 seconds ago fails, as 90000 > 86400. A missing date fails.
            ok = v.isDate() && limit > 0 && now_ - v.toDate().seconds <= limit;
            break;
        }
        default:
            break;  // a text criterion is not tested here
        }
        if (!ok)
            passes = false;
    }
    return passes;
}
