/*
 * Rewrites one old prefix of collection identifiers and tests a string's first character against a
 * set; neither function changes its arguments.
 */
#include "app/stores/IdentifierStringExtras.h"

QString convertGoogleLegacy(const QString &identifier)
{
    static const QString legacy = QStringLiteral("Google Bookmarks") + QChar(0x2122);
    if (!identifier.startsWith(legacy))
        return identifier;
    return QStringLiteral("Google") + identifier.mid(legacy.size());
}

bool beginsWithCharacterFromSet(const QString &text, const platform::CharacterSet &set)
{
    return !text.isEmpty() && set.contains(text.at(0));
}
