#pragma once

// QuendleSearchCriterion: one typed condition of a search on an attribute of the items (how
// often visited, the verification code, when added, a yes/no flag). The tree searcher reads
// its key, type, operator and value, and applies it only to the kinds of item it is valid for,
// which follows from the key.

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QuendleSearchCriterion {
public:
    enum Type : int { kString = 0, kDate = 1, kNumber = 2, kBool = 3 };
    // Operators. Dates: within the last hour, day, week, 30, 90, 365 days.
    enum Op : int {
        kAny = 0,
        kYes = 2,
        kNo = 4,
        kLast60Minutes = 16,
        kLast24Hours = 32,
        kLast7Days = 48,
        kLast30Days = 64,
        kLast90Days = 80,
        kLast365Days = 96,
        kEqual = 256,
        kLess = 512,
        kGreater = 768,
        kLessOrEqual = 1024,
        kGreaterOrEqual = 1280,
    };
    static constexpr int kNoValue = 2147483647;
    // validFor bits.
    enum : int { kValidForContainers = 1, kValidForBookmarks = 2 };

    QuendleSearchCriterion() = default;
    QuendleSearchCriterion(const QString &key, int type, int op, int value = kNoValue);

    const QString &key() const { return key_; }
    // Sets the key and recomputes which kinds of item the criterion applies to (a key outside
    // the known ones leaves that as it was).
    void setKey(const QString &key);
    const QString &displayedKey() const { return displayedKey_; }
    void setDisplayedKey(const QString &k) { displayedKey_ = k; }
    int validFor() const { return validFor_; }
    int type() const { return type_; }
    void setType(int type) { type_ = type; }
    int op() const { return op_; }
    void setOp(int op) { op_ = op; }
    int value() const { return value_; }
    void setValue(int value) { value_ = value; }

    bool canExcludeBookmarks() const { return (validFor_ & kValidForBookmarks) != 0; }
    bool canExcludeContainers() const { return (validFor_ & kValidForContainers) != 0; }

    // The seconds of a date operator (0 for any other operator).
    static double secondsOfDateOp(int op);

    QString description() const;

    // ---- The listed keys (the Find window's criterion rows), indexed 0 to 4: visit count,
    // verification code, date added, date last modified, date last visited. An index outside
    // 0 to 4 gives an empty key and displayed key, type string, operator any, no value.
    static constexpr int kListedKeyCount = 5;
    static QString keyForKeyIndex(int index);
    // The localisation key of the key's text.
    static QString displayedKeyForKeyIndex(int index);
    static int typeForKeyIndex(int index);
    static int defaultOpForKeyIndex(int index);
    static int defaultValueForKeyIndex(int index);
    // The position of the key's default operator among the operators of its type.
    static int defaultOpIndexForKeyIndex(int index);
    // The displayed keys of indexes 0 to 4 (localisation keys).
    static QStringList allOtherDisplayedKeys();
    // The operators of a type (0 string: the text rules, 1 date, 2 number, 3 bool) in menu
    // order, and their titles (localised; the text rules' titles are localisation keys the
    // caller looks up).
    static std::vector<int> possibleOpsForType(int type);
    static QStringList possibleDisplayOpsForType(int type);
    // The operator at a menu position of a type; any (0) outside the list.
    static int opAtIndex(int position, int type);

    // A criterion of a listed key with its default operator and value; the displayed key is
    // the localised text.
    static std::shared_ptr<QuendleSearchCriterion> listedWithKeyIndex(int index);
    static std::shared_ptr<QuendleSearchCriterion> newDefaultListedCriterion() { return listedWithKeyIndex(0); }
    // The yes/no criterion of a three-state box: null for the mixed state (-1), else "yes"
    // for on (1) and "no" for off.
    static std::shared_ptr<QuendleSearchCriterion> boolWithState(int state, const QString &key);

private:
    QString key_;
    QString displayedKey_;
    int validFor_ = 0;
    int type_ = kString;
    int op_ = kAny;
    int value_ = kNoValue;
};
