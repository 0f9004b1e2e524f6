/*
 * Picks the reader or writer for a property list and leaves the parsing and the output to the
 * functions of each format. read() has sniff() judge the format from the leading bytes, while
 * write() goes by the format its caller names.
 */
#include "platform/PropertyList.h"

namespace platform {

static bool startsWithSkippingSpace(const QByteArray &data, char c)
{
    int i = 0;
    // A UTF-8 byte-order mark may precede text forms.
    if (data.startsWith("\xEF\xBB\xBF"))
        i = 3;
    while (i < data.size() && (data[i] == ' ' || data[i] == '\t' || data[i] == '\r' || data[i] == '\n'))
        ++i;
    // False when the data ends before anything but space is found.
    return i < data.size() && data[i] == c;
}

PlistFormat PropertyList::sniff(const QByteArray &data)
{
    // Tested on the raw bytes: with a space in front, "bplist00" is no longer binary and falls
    // through to OpenStep.
    if (data.startsWith("bplist00"))
        return PlistFormat::Binary;
    if (data.isEmpty())
        return PlistFormat::None;
    if (startsWithSkippingSpace(data, '<')) {
        // "<?xml", "<!DOCTYPE", "<plist" or a comment: XML. A bare "<hex data>" is OpenStep.
        int i = data.indexOf('<');
        if (i + 1 < data.size()) {
            const char next = data[i + 1];
            if (next == '?' || next == '!' || (next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z'))
                return PlistFormat::Xml;
        }
        return PlistFormat::OpenStep;
    }
    // Whatever is left counts as OpenStep, even space alone, so it is up to that reader to refuse
    // it.
    return PlistFormat::OpenStep;
}

const char *PropertyList::formatName(PlistFormat format)
{
    switch (format) {
    case PlistFormat::Xml: return "xml";
    case PlistFormat::Binary: return "binary";
    case PlistFormat::OpenStep: return "openstep";
    case PlistFormat::None: break;
    }
    return "none";
}

Value PropertyList::read(const QByteArray &data, PlistReadInfo *info, PlistError *error)
{
    PlistReadInfo local;
    PlistReadInfo &out = info ? *info : local;
    // Clears what an earlier read left in a reused info.
    out = PlistReadInfo{};
    const PlistFormat format = sniff(data);
    switch (format) {
    case PlistFormat::Binary: {
        Value v = readBinary(data, error, &out.binaryLayout);
        // A failed read leaves the format at None.
        if (!v.isNil())
            out.format = PlistFormat::Binary;
        return v;
    }
    case PlistFormat::Xml: return readXml(data, &out, error);
    case PlistFormat::OpenStep: {
        Value v = readOpenStep(data, error);
        if (!v.isNil())
            out.format = PlistFormat::OpenStep;
        return v;
    }
    case PlistFormat::None: break;
    }
    if (error)
        *error = PlistError{PlistError::NotAPropertyList, QStringLiteral("empty data"), 0};
    return {};
}

QByteArray PropertyList::write(const Value &value, PlistFormat format, const PlistXmlOptions &options,
                               PlistError *error)
{
    // No layout is passed, so key orders and copies learned by read() are not applied here;
    // options matter to XML only.
    if (format == PlistFormat::Binary)
        return writeBinary(value, error);
    return writeXml(value, options, error);
}

}  // namespace platform
