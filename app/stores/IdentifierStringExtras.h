#pragma once

// Small string operations on collection identifiers.

#include "platform/CharacterSet.h"

#include <QString>

// Identifiers of the Google collection written by early releases began with the service's
// old name, "Google Bookmarks" and the trademark sign; they become "Google" followed by the
// rest. Any other string comes back unchanged.
QString convertGoogleLegacy(const QString &identifier);

// Whether the first character of text belongs to the set; an empty text begins with none.
bool beginsWithCharacterFromSet(const QString &text, const platform::CharacterSet &set);
