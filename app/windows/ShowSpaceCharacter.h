#pragma once

// ShowSpaceCharacter: shows a value that is exactly one space as a visible symbol (the
// localised "spaceCharacterShow") and turns that symbol back into a space. Any other value
// passes unchanged both ways, a text that merely contains the symbol too.

#include <QString>

class ShowSpaceCharacter {
public:
    static QString transformedValue(const QString &value);
    static QString reverseTransformedValue(const QString &value);
};
