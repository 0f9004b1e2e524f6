/*
 * Swaps a lone space for a visible symbol and back by comparing whole values, so "a b" passes
 * unchanged.
 */
#include "app/windows/ShowSpaceCharacter.h"

#include "framework/KxLocalizedString.h"

QString ShowSpaceCharacter::transformedValue(const QString &value)
{
    return value == QLatin1String(" ") ? KxLocalized("spaceCharacterShow") : value;
}

QString ShowSpaceCharacter::reverseTransformedValue(const QString &value)
{
    return value == KxLocalized("spaceCharacterShow") ? QStringLiteral(" ") : value;
}
