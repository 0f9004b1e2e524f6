#pragma once

// Property lists: reading XML, binary ("bplist00") and OpenStep text; writing XML in the
// layout of the original platform's own writer, and binary.
//
// Reading never fetches a DTD or expands an external entity, and input that is not a
// property list, is truncated, or nests too deep gives an error, never a crash or a hang.

#include "platform/Value.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

enum class PlistFormat { None, Xml, Binary, OpenStep };

// The DOCTYPE public identifiers of XML property lists: older files (2005 and before)
// name the DTD with the maker's old name.
inline constexpr const char *kPlistDoctypeOld = "-//Apple Computer//DTD PLIST 1.0//EN";
inline constexpr const char *kPlistDoctypeNew = "-//Apple//DTD PLIST 1.0//EN";

struct PlistReadInfo {
    PlistFormat format = PlistFormat::None;
    // XML only: the DOCTYPE public identifier found (empty when the file had none).
    QString doctypePublicId;
};

struct PlistError {
    enum Code {
        None = 0,
        NotAPropertyList,  // unknown format, empty data
        Malformed,         // syntax error, bad offset, wrong type where a type is required
        Truncated,         // data ends early
        TooDeep,           // nesting deeper than kMaxDepth
        Cycle,             // binary: an object contains itself
        Unsupported,       // e.g. writing a value the format cannot hold
        Stopped,           // the pieces of an output were refused by whoever took them
    };
    Code code = None;
    QString message;     // for logs: what is wrong and where
    qint64 offset = -1;  // byte offset in the input where known

    bool ok() const { return code == None; }
};

// Takes the pieces of an output as they are made, in order: it takes the bytes in `piece` and
// leaves there a buffer for the next one (emptied: one it was given before, or none). False
// refuses the piece and stops the writing.
using PlistPieceSink = std::function<bool(QByteArray &piece)>;

struct PlistXmlOptions {
    // The DOCTYPE public identifier to write; by default the newer one.
    QString doctypePublicId = QString::fromLatin1(kPlistDoctypeNew);
};

// A binary property list written by a caller that walks a tree of its own, meeting the
// objects in the order writeBinary meets those of a tree of values: a dictionary's keys, then
// its values in key order, then the dictionary itself; an array's elements, then the array.
// Each call gives the id of the object (written now, or met before); `level` is the nesting
// level, 0 for the root. A value or key given may be freed (on any thread) once its call has
// returned: the stream keeps what it still needs of it, so the tree never has to lie whole in
// memory as values.
class PlistBinaryStream {
public:
    using Id = uint32_t;
    // The output is kept whole, for take().
    PlistBinaryStream();
    // The output goes to sink in pieces as it is made.
    explicit PlistBinaryStream(const PlistPieceSink &sink);
    ~PlistBinaryStream();
    PlistBinaryStream(const PlistBinaryStream &) = delete;
    PlistBinaryStream &operator=(const PlistBinaryStream &) = delete;

    // Values written whole, one after the other at one level, their ids appended to ids. What
    // was given in earlier calls may have been let go since.
    bool values(const Value *values, size_t count, int level, std::vector<Id> *ids);
    bool key(const QString &key, Id *id);
    // A dictionary (refs: its keys' ids, then its values') or an array whose children have
    // been written.
    bool container(Value::Type type, const std::vector<Id> &refs, int level, Id *id);
    // The end of the document, top being the root's object; with a sink, the last pieces go.
    bool finish(Id top);
    // Without a sink: the document, once finished.
    QByteArray take();
    const PlistError &error() const;

private:
    struct Writer;
    PlistPieceSink sink_;
    std::unique_ptr<Writer> w_;
    QByteArray output_;
    PlistError error_;
};

class PropertyList {
public:
    static constexpr int kMaxDepth = 512;

    // Sniffs the format and reads. On failure returns nil and fills *error.
    static Value read(const QByteArray &data, PlistReadInfo *info = nullptr, PlistError *error = nullptr);

    static Value readXml(const QByteArray &data, PlistReadInfo *info = nullptr, PlistError *error = nullptr);
    static Value readBinary(const QByteArray &data, PlistError *error = nullptr);
    static Value readOpenStep(const QByteArray &data, PlistError *error = nullptr);

    // Writers. Nil and the null marker cannot be written: they give an empty result and
    // an error of code Unsupported (as does a set of strings, written as an array by
    // callers that want it).
    static QByteArray writeXml(const Value &value, const PlistXmlOptions &options = {}, PlistError *error = nullptr);
    // The same handed to sink in pieces of a few megabytes as it is made, so that it never
    // lies whole in memory. False (with *error) when the value cannot be written or the sink
    // refused a piece.
    static bool writeXml(const Value &value, const PlistXmlOptions &options, const PlistPieceSink &sink,
                         PlistError *error = nullptr);
    static QByteArray writeBinary(const Value &value, PlistError *error = nullptr);
    // The same handed to sink in pieces as it is made (an output of up to 65,536 objects, whose
    // references are narrowed at the end, in one piece at the end).
    static bool writeBinary(const Value &value, const PlistPieceSink &sink, PlistError *error = nullptr);

    // Writes in the given format (Xml or Binary; OpenStep text cannot be written and
    // gives XML).
    static QByteArray write(const Value &value, PlistFormat format, const PlistXmlOptions &options = {},
                            PlistError *error = nullptr);

    static PlistFormat sniff(const QByteArray &data);
    static const char *formatName(PlistFormat format);
};

// XML property-list text for a caller that walks a tree of its own and writes it as it goes,
// in writeXml's layout (`indent` is the nesting level, 0 for the root value), so that the tree
// never has to lie whole in memory as values. Parts of one document written apart (each in a
// stream of its own, taken whole) join into the document's bytes in order.
class PlistXmlStream {
public:
    // The output is kept whole, for take().
    PlistXmlStream();
    // The output goes to sink in pieces of about pieceBytes (0: a few megabytes) as it is made,
    // each made in the buffer the sink gave back for the one before.
    explicit PlistXmlStream(const PlistPieceSink &sink, size_t pieceBytes = 0);
    ~PlistXmlStream();
    PlistXmlStream(const PlistXmlStream &) = delete;
    PlistXmlStream &operator=(const PlistXmlStream &) = delete;

    // The XML declaration, the DOCTYPE and the opening plist element; and its closing.
    void beginDocument(const PlistXmlOptions &options);
    void endDocument();
    // A whole value; false once anything could not be written (see error()).
    bool value(const Value &value, int indent);
    void key(const QString &key, int indent);
    // The opening and closing tags of a non-empty dictionary or array (an empty one is written
    // whole by value()); open() is false where the nesting is too deep.
    bool open(Value::Type container, int indent);
    void close(Value::Type container, int indent);
    // A piece of the document written apart, as it stands: with a sink, handed over after
    // what was written so far (piece is left holding the emptied buffer the sink gave back);
    // without, copied in.
    void pass(QByteArray &piece);
    // Bytes written and not yet handed over or taken.
    qsizetype pending() const;
    // With a sink: hands over what was written so far, as a piece of its own.
    void flush();

    const PlistError &error() const;
    // Without a sink: the output so far, the stream going on empty.
    QByteArray take();
    // With a sink: hands over the last piece; whether every piece was taken and all was written.
    bool finish();

private:
    struct Writer;
    PlistPieceSink sink_;
    std::unique_ptr<Writer> w_;
};

}  // namespace platform
