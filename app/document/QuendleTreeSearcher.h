#pragma once

// QuendleTreeSearcher: one search over the tree below a root. It walks the tree in pre-order
// (a container before its contents; the root itself is never tested), tests bookmarks and/or
// containers against a text rule applied to a list of attribute keys and against typed
// criteria, and keeps the items that pass every test. A searcher lives for one call of
// searchFor.
//
// The text rule: 0x1000 ignores case; the comparison bits (mask 0xE000) are 0x2000 contains,
// 0x4000 equals, 0x6000 begins with, 0x8000 ends with. A rule of 0x1000 or less makes no text
// test. An empty target passes any non-nil value, except under equals, where the value must
// be empty.

#include "itemcore/BmItem.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QuendleSearchCriterion;

class QuendleTreeSearcher {
public:
    enum : int { kSearchBookmarks = 1, kSearchContainers = 2 };
    enum : int {
        kIgnoreCase = 0x1000,
        kContains = 0x2000,
        kEquals = 0x4000,
        kBeginsWith = 0x6000,
        kEndsWith = 0x8000,
        kCompareMask = 0xE000,
    };
    using Criteria = std::vector<std::shared_ptr<QuendleSearchCriterion>>;

    QuendleTreeSearcher(int searchForBits, const QString &targetString, const QStringList &stringKeys, int stringRule,
                        Criteria otherCriteria, BmItemPtr root);

    // The matching items below root, in pre-order.
    static BmItemList searchFor(int searchForBits, const QString &targetString, const QStringList &stringKeys,
                                int stringRule, const Criteria &otherCriteria, const BmItemPtr &root);

    void searchFromRoot(const BmItem &item);
    void searchItem(const BmItemPtr &item);
    // The test of searchItem, without keeping the item: the text test and every criterion.
    bool passes(const BmItem &item);
    // Its parts: whether the rule tests texts at all, whether one text passes it (an item
    // passes when one of its keys' texts does), and the criteria.
    bool testsText() const { return stringRule_ > kIgnoreCase; }
    bool textPasses(const QString &text) const;
    bool passesCriteria(const BmItem &item) const;
    bool hasCriteria() const { return !otherCriteria_.empty(); }
    // The text the test reads for a key of an item (a tag set joined by its store's
    // delimiter); false when the key has no text.
    bool textOfKey(const BmItem &item, const QString &key, QString &text);
    // Whether the walk tests an item of this kind (bookmarks and containers by the bits;
    // never a separator).
    static bool isCandidate(const BmItem &item, int searchForBits);
    // The attribute a lower-case getter name reads ("urlproposed" reads "urlProposed").
    static QString attributeNameForGetter(const QString &key);

    const QString &targetString() const { return targetString_; }
    const QStringList &stringKeys() const { return stringKeys_; }
    const Criteria &otherCriteria() const { return otherCriteria_; }
    const BmItemPtr &searchRoot() const { return searchRoot_; }
    const BmItemList &matches() const { return matches_; }

    // The clock of the date criteria (seconds since 2001); replaceable for tests.
    static double now();
    static inline double (*clock)() = nullptr;

private:
    bool passesStringTest(const BmItem &item);
    QString tagDelimiterFor(const BmItem &item);

    int searchFor_;
    QString targetString_;
    QStringList stringKeys_;
    // The attributes the keys and the criteria read, in their order.
    QStringList stringAttributes_;
    QStringList criterionAttributes_;
    int stringRule_;
    Criteria otherCriteria_;
    BmItemPtr searchRoot_;
    BmItemList matches_;
    double now_;
    QHash<QString, QString> delimiterOfStoreClass_;
};
