#include "app/document/QuendleSearchCriterion.h"

#include <QLatin1String>

QuendleSearchCriterion::QuendleSearchCriterion(const QString &key, int type, int op, int value)
    : type_(type), op_(op), value_(value)
{
    setKey(key);
}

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
    return QStringLiteral("QuendleSearchCriterion:\n   QuendleCriterionType = 0x%1\n   key = %2\n   displayedKey = %3\n"
                          "   QuendleSearchOp = 0x%4\n   value = %5")
        .arg(QString::number(type_, 16), key_, displayedKey_, QString::number(op_, 16), QString::number(value_));
}
