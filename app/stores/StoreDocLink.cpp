/*
 * Turns a date into file text, counting from 1970 when the collection's record asks for it and
 * from 2001 otherwise, also without a record.
 */
#include "app/stores/StoreDocLink.h"

#include "framework/FixedNumberFormat.h"

QString StoreDocLink::formattedTimeIntervalWithDate(const platform::Value &date, std::optional<int> format) const
{
    if (!date.isDate())
        return {};
    const BrowfilePtr record = browfile();
    const bool since1970 = record && record->dateRef1970Not2001();
    const double seconds = since1970 ? date.toDate().toUnix() : date.toDate().seconds;
    return KxStringByFixedNumberFormat(QString::asprintf("%f", seconds), format);
}
