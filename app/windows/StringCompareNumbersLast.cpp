/*
 * Orders two names so that those beginning with a digit come last. The digit test decides when
 * only one of them has a digit in front; otherwise a collator does.
 */
#include "app/windows/StringCompareNumbersLast.h"

#include <QCollator>
#include <QLocale>

namespace {

const QCollator &caseInsensitiveCollator()
{
    // Made once for each thread, with the default locale of that moment; a later change of it is
    // not picked up.
    thread_local const QCollator collator = [] {
        QCollator c{QLocale()};
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator;
}

}  // namespace

bool beginsWithNumber(const QString &s)
{
    if (s.isEmpty())
        return false;
    // A digit outside the first plane is a surrogate pair.
    const char32_t first = s.at(0).isHighSurrogate() && s.size() > 1 ? QChar::surrogateToUcs4(s.at(0), s.at(1))
                                                                       : char32_t(s.at(0).unicode());
    return QChar::category(first) == QChar::Number_DecimalDigit;
}

int localizedCaseInsensitiveCompareNumbersLast(const QString &a, const QString &b)
{
    const bool aNumber = beginsWithNumber(a);
    const bool bNumber = beginsWithNumber(b);
    if (aNumber == bNumber) {
        const int order = caseInsensitiveCollator().compare(a, b);
        return order < 0 ? -1 : order > 0 ? 1 : 0;
    }
    // "2 cats" against "zebra" gives 1, whatever the collator would say.
    return aNumber ? 1 : -1;
}
