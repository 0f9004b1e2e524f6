/*
 * Turns entries of a fixed table of search attributes into criteria objects, and maps between menu
 * positions, operators and titles. The per-index lookups all read the same table through one
 * bounds-checked helper, and listedWithKeyIndex combines them into a ready criterion. The
 * constructor passes its key through setKey, which decides the kinds of item the criterion can
 * exclude. The tree searcher later reads that decision along with the type, operator and value.
 */
#include "app/document/QuendleSearchCriterion.h"

#include "framework/KxLocalizedString.h"

#include <QLatin1String>

#include <algorithm>

namespace {

struct ListedKey {
    const char *key;
    const char *displayedKey;
    int type;
    // Has to occur in possibleOpsForType(type); otherwise defaultOpIndexForKeyIndex cannot find it
    // and falls back to position 0.
    int defaultOp;
    int defaultValue;
};

// A row's position is its public index, so reordering rows changes what a caller's stored or menu
// index means. kListedKeyCount must grow or shrink with the rows, because it bounds every lookup.
constexpr ListedKey kListedKeys[QuendleSearchCriterion::kListedKeyCount] = {
    {"visitcount", "001_Camino_visitCount", QuendleSearchCriterion::kNumber, QuendleSearchCriterion::kAny,
     QuendleSearchCriterion::kNoValue},
    {"code", "verifyCode", QuendleSearchCriterion::kNumber, QuendleSearchCriterion::kEqual, 404},
    {"adddate", "002_Firefox_added", QuendleSearchCriterion::kDate, QuendleSearchCriterion::kAny,
     QuendleSearchCriterion::kNoValue},
    {"lastmodifieddate", "002_Firefox_lastModified", QuendleSearchCriterion::kDate, QuendleSearchCriterion::kAny,
     QuendleSearchCriterion::kNoValue},
    {"lastvisiteddate", "002_Firefox_lastVisited", QuendleSearchCriterion::kDate, QuendleSearchCriterion::kAny,
     QuendleSearchCriterion::kNoValue},
};

const ListedKey *listedKey(int index)
{
    return index >= 0 && index < QuendleSearchCriterion::kListedKeyCount ? &kListedKeys[index] : nullptr;
}

}  // namespace

QuendleSearchCriterion::QuendleSearchCriterion(const QString &key, int type, int op, int value)
    : type_(type), op_(op), value_(value)
{
    setKey(key);
}

// The match is case-sensitive against lower-case names, which is why the factories below
// lower-case their keys first. On a new criterion an unknown key leaves validFor_ at 0, and the
// searcher then skips the criterion for every item.
void QuendleSearchCriterion::setKey(const QString &key)
{
    key_ = key;
    static const struct {
        const char *key;
        int validFor;
    } table[] = {
        {"falsealarm", kValidForBookmarks},
        {"alloweddupe", kValidForBookmarks},
        {"code", kValidForBookmarks},
        {"adddate", kValidForBookmarks | kValidForContainers},
        {"lastmodifieddate", kValidForBookmarks | kValidForContainers},
        {"lastvisiteddate", kValidForBookmarks},
        {"autotab", kValidForContainers},
        {"dockmenu", kValidForContainers},
        {"isshared", kValidForBookmarks},
        {"sorted", kValidForContainers},
        {"visitcount", kValidForBookmarks},
    };
    for (const auto &row : table)
        if (key == QLatin1String(row.key)) {
            validFor_ = row.validFor;
            return;
        }
}

// The result is compared with an item's age in seconds: kLast7Days gives 7 * 86400 = 604800.
double QuendleSearchCriterion::secondsOfDateOp(int op)
{
    switch (op) {
    case kLast60Minutes:
        return 3600;
    case kLast24Hours:
        return 86400;
    case kLast7Days:
        return 604800;
    case kLast30Days:
        return 2592000;
    case kLast90Days:
        return 7776000;
    case kLast365Days:
        return 31536000;
    default:
        return 0;
    }
}

QString QuendleSearchCriterion::description() const
{
    // Type and operator are printed in hexadecimal, so kLast7Days (48) reads 0x30. All five texts
    // go into one arg call, so a "%4" inside a key is not taken for a placeholder.
    return QStringLiteral("QuendleSearchCriterion:\n   QuendleCriterionType = 0x%1\n   key = %2\n   displayedKey = %3\n"
                          "   QuendleSearchOp = 0x%4\n   value = %5")
        .arg(QString::number(type_, 16), key_, displayedKey_, QString::number(op_, 16), QString::number(value_));
}

QString QuendleSearchCriterion::keyForKeyIndex(int index)
{
    const ListedKey *k = listedKey(index);
    return k ? QString::fromLatin1(k->key) : QString();
}

QString QuendleSearchCriterion::displayedKeyForKeyIndex(int index)
{
    const ListedKey *k = listedKey(index);
    return k ? QString::fromLatin1(k->displayedKey) : QString();
}

int QuendleSearchCriterion::typeForKeyIndex(int index)
{
    const ListedKey *k = listedKey(index);
    return k ? k->type : kString;
}

int QuendleSearchCriterion::defaultOpForKeyIndex(int index)
{
    const ListedKey *k = listedKey(index);
    return k ? k->defaultOp : kAny;
}

int QuendleSearchCriterion::defaultValueForKeyIndex(int index)
{
    const ListedKey *k = listedKey(index);
    return k ? k->defaultValue : kNoValue;
}

// For index 1 the default is kEqual, second in the number list, so the answer is 1. An index
// outside the table has type string, whose list has no kAny, and the answer is 0.
int QuendleSearchCriterion::defaultOpIndexForKeyIndex(int index)
{
    const std::vector<int> ops = possibleOpsForType(typeForKeyIndex(index));
    const auto it = std::find(ops.begin(), ops.end(), defaultOpForKeyIndex(index));
    return it == ops.end() ? 0 : int(it - ops.begin());
}

QStringList QuendleSearchCriterion::allOtherDisplayedKeys()
{
    QStringList keys;
    // The empty text returned past the last row ends the loop, so a row with an empty displayed
    // key would cut the list short there.
    for (int i = 0; !displayedKeyForKeyIndex(i).isEmpty(); ++i)
        keys.append(displayedKeyForKeyIndex(i));
    return keys;
}

// Positions here must match those in possibleDisplayOpsForType: a menu shows the titles, and
// opAtIndex turns the chosen position back into an operator through this list. Adding or moving an
// entry means changing both.
std::vector<int> QuendleSearchCriterion::possibleOpsForType(int type)
{
    switch (type) {
    case kString:
        // These equal the comparison bits of the tree searcher's text rule, in the order contains,
        // equals, begins with, ends with.
        return {0x2000, 0x4000, 0x6000, 0x8000};
    case kDate:
        return {kAny, kLast60Minutes, kLast24Hours, kLast7Days, kLast30Days, kLast90Days, kLast365Days};
    case kNumber:
        return {kAny, kEqual, kLess, kGreater, kLessOrEqual, kGreaterOrEqual};
    case kBool:
        return {kAny, kYes, kNo};
    default:
        return {};
    }
}

QStringList QuendleSearchCriterion::possibleDisplayOpsForType(int type)
{
    const auto formatted = [](const char *key, int n) {
        return KxLocalizedString(QString::fromLatin1(key), "i", n);
    };
    const QString orText = KxLocalized("or");
    switch (type) {
    case kString:
        return {QStringLiteral("compareContains"), QStringLiteral("compareIs"), QStringLiteral("compareBeginsWith"),
                QStringLiteral("compareEndsWith")};
    case kDate:
        return {KxLocalized("any"),           formatted("last#Minutes", 60), formatted("last#Hours", 24),
                formatted("last#Days", 7),    formatted("last#Days", 30),    formatted("last#Days", 90),
                formatted("last#Days", 365)};
    case kNumber:
        // With "or" as the localised word, the last two titles read "< or =" and "> or =",
        // matching kLessOrEqual and kGreaterOrEqual.
        return {KxLocalized("any"),
                QStringLiteral("="),
                QStringLiteral("<"),
                QStringLiteral(">"),
                QStringLiteral("< %1 =").arg(orText),
                QStringLiteral("> %1 =").arg(orText)};
    case kBool:
        return {KxLocalized("any"), KxLocalized("yes"), KxLocalized("no")};
    default:
        return {};
    }
}

// Position 3 of the date type gives kLast7Days, for instance.
int QuendleSearchCriterion::opAtIndex(int position, int type)
{
    const std::vector<int> ops = possibleOpsForType(type);
    return position >= 0 && size_t(position) < ops.size() ? ops[size_t(position)] : kAny;
}

// Index 1 gives a number criterion on "code" with kEqual and 404, valid for bookmarks. An index
// outside the table still gives an object, not null, with an empty key and validFor 0.
std::shared_ptr<QuendleSearchCriterion> QuendleSearchCriterion::listedWithKeyIndex(int index)
{
    auto c = std::make_shared<QuendleSearchCriterion>(keyForKeyIndex(index).toLower(), typeForKeyIndex(index),
                                                      defaultOpForKeyIndex(index), defaultValueForKeyIndex(index));
    c->setDisplayedKey(KxLocalizedString(displayedKeyForKeyIndex(index)));
    return c;
}

std::shared_ptr<QuendleSearchCriterion> QuendleSearchCriterion::boolWithState(int state, const QString &key)
{
    // The searcher skips null criteria, so a mixed box puts no condition on the items.
    if (state == -1)
        return nullptr;
    auto c = std::make_shared<QuendleSearchCriterion>(key.toLower(), kBool, state == 1 ? kYes : kNo, 0);
    c->setDisplayedKey(QString(QLatin1String("")));
    return c;
}
