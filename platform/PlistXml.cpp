// XML property lists: reader and writer. (Being written.)
#include "platform/PropertyList.h"

namespace platform {

Value PropertyList::readXml(const QByteArray &, PlistReadInfo *, PlistError *error)
{
    if (error)
        *error = PlistError{PlistError::Unsupported, QStringLiteral("XML reader missing"), -1};
    return {};
}

QByteArray PropertyList::writeXml(const Value &, const PlistXmlOptions &, PlistError *error)
{
    if (error)
        *error = PlistError{PlistError::Unsupported, QStringLiteral("XML writer missing"), -1};
    return {};
}

}  // namespace platform
