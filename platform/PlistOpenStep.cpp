// OpenStep text property lists: reader. (Being written.)
#include "platform/PropertyList.h"

namespace platform {

Value PropertyList::readOpenStep(const QByteArray &, PlistError *error)
{
    if (error)
        *error = PlistError{PlistError::Unsupported, QStringLiteral("OpenStep reader missing"), -1};
    return {};
}

}  // namespace platform
