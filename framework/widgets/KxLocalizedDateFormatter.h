#pragma once

// KxLocalizedDateFormatter: dates shown in the user's locale with a date style and a time
// style. It only formats: reading a date back from text is not supported.

#include "platform/Value.h"

#include <QString>

class KxLocalizedDateFormatter {
public:
    enum Style { NoStyle, ShortStyle, MediumStyle, LongStyle, FullStyle };

    KxLocalizedDateFormatter(Style dateStyle, Style timeStyle);

    // A date gives its text; any other value its description.
    QString stringForObjectValue(const platform::Value &value) const;
    // Always false, with "unimplemented" as the error.
    bool getObjectValue(platform::Value *value, const QString &text, QString *errorDescription) const;

private:
    QString format_;
};
