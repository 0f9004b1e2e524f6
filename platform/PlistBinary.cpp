// Binary property lists: reader and writer. (Being written.)
#include "platform/PropertyList.h"

namespace platform {

Value PropertyList::readBinary(const QByteArray &, PlistError *error)
{
    if (error)
        *error = PlistError{PlistError::Unsupported, QStringLiteral("binary reader missing"), -1};
    return {};
}

QByteArray PropertyList::writeBinary(const Value &, PlistError *error)
{
    if (error)
        *error = PlistError{PlistError::Unsupported, QStringLiteral("binary writer missing"), -1};
    return {};
}

}  // namespace platform
