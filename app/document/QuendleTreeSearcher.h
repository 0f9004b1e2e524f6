#pragma once

// QuendleTreeSearcher: finds the items of a tree that match a text and criteria. Only its
// interface is here so far: a search logs that searching is not available and finds nothing.

#include "itemcore/BmItem.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QuendleSearchCriterion;

class QuendleTreeSearcher {
public:
    using Criteria = std::vector<std::shared_ptr<QuendleSearchCriterion>>;
    static BmItemList searchFor(int searchForBits, const QString &targetString, const QStringList &stringKeys,
                                int stringRule, const Criteria &otherCriteria, const BmItemPtr &root);
};
