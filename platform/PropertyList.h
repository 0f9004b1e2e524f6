#pragma once

// Property lists: reading XML, binary ("bplist00") and OpenStep text; writing XML in the
// layout of the original platform's own writer, and binary.
//
// Reading never fetches a DTD or expands an external entity, and input that is not a
// property list, is truncated, or nests too deep gives an error, never a crash or a hang.

#include "platform/Value.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstddef>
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

// The order in which a binary file listed the keys of its dictionaries, for each set of keys it
// did not list sorted (the platform's writer lists them in the order of its hash table), so that
// a dictionary is written back with its keys where they were. A set of keys met in two orders,
// or not met, is written sorted.
class PlistKeyOrders {
public:
    bool isEmpty() const { return sets_.empty(); }
    // A dictionary's keys in the order the file listed them.
    void learn(const QString *keys, size_t count);
    // Where d's entries (sorted by key) go: for each place in the file, the index of the entry
    // that goes there; null where the keys are written sorted.
    const std::vector<uint32_t> *orderOf(const Dict &d) const;
    // As a value: an array of the keys of each set, in the order read.
    Value toValue() const;
    static PlistKeyOrders fromValue(const Value &value);

private:
    struct KeySet {
        std::vector<QString> sorted;
        std::vector<uint32_t> order;  // empty when met in two orders
        std::vector<QString> firstMet;  // the keys in the order first met
    };
    const KeySet *find(uint64_t hash, const QString *const *sorted, size_t count) const;
    std::vector<KeySet> sets_;
    // The sets met last: most dictionaries are like one of the few before.
    size_t recent_[4] = {SIZE_MAX, SIZE_MAX, SIZE_MAX, SIZE_MAX};
    void met(size_t set);
    std::vector<std::pair<uint64_t, uint32_t>> index_;  // hash of the sorted keys -> set, kept sorted
};

// Values that a binary file held as separate objects though equal (the platform's writer unites
// values by their place in memory, so a program's separate copies of one text become separate
// objects): for each, which copy each use refers to, in the order the writer meets the uses.
class PlistCopies {
public:
    bool isEmpty() const { return entries_.empty(); }
    size_t size() const { return entries_.size(); }
    // value's uses, in the order of writing: the copy (0 the first met, 1 the next...) each is.
    void add(const Value &value, std::vector<uint32_t> copyOfUse);
    // The entry of value (a string, number, date or data), or -1.
    int find(const QString &s) const;
    int find(const Value &v) const;
    const std::vector<uint32_t> &copyOfUse(int entry) const { return entries_[size_t(entry)].second; }
    // As a value: an array of [value, [copy of each use]].
    Value toValue() const;
    static PlistCopies fromValue(const Value &value);

private:
    std::vector<std::pair<Value, std::vector<uint32_t>>> entries_;
    QHash<QString, int> strings_;
    QHash<QByteArray, int> others_;  // by type and bits
};

// What a binary property list's layout holds beyond its values, learned when it is read, so
// that it is written back as it was read.
struct PlistBinaryLayout {
    // true and false written once each, every use referring to that object (as some writers
    // do); otherwise as the platform's writer does it: an object for each use, every use
    // referring to the first.
    bool sharedBooleans = false;
    PlistKeyOrders keyOrders;
    PlistCopies copies;
    // The size of the file read: the room a copy written back starts with.
    qint64 bytes = 0;

    // As a value, for the file properties of a store, and back.
    Value toValue() const;
    static PlistBinaryLayout fromValue(const Value &value);
};

struct PlistReadInfo {
    PlistFormat format = PlistFormat::None;
    // XML only: the DOCTYPE public identifier found (empty when the file had none).
    QString doctypePublicId;
    // Binary only.
    PlistBinaryLayout binaryLayout;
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

// Writes size bytes over part of an output that a sink has taken already, at offset from the
// output's start. False stops the writing.
using PlistPatchSink = std::function<bool(qint64 offset, const char *bytes, size_t size)>;

struct PlistXmlOptions {
    // The DOCTYPE public identifier to write; by default the newer one.
    QString doctypePublicId = QString::fromLatin1(kPlistDoctypeNew);
    // Dates with a fraction of a second keep it, to the microsecond ("…T07:27:28.660000Z"):
    // for files of our own only, where a date read back must compare as it was written. Off,
    // dates are whole seconds, rounded down, as in Apple's layout.
    bool fractionalDates = false;
};

// A binary property list written by a caller that walks a tree of its own, in the platform's
// layout: objects numbered in the order met, a container before its children, a dictionary's
// keys before its values, each value's subtree whole before the next; strings, numbers, dates
// and data written once for each distinct value, containers once for each use. A container is
// opened with its count of children, which then come one by one: each a whole value, or a
// container opened and closed. A value or key given may be freed once its call has returned
// (a string met again is compared with what was written), so the tree never has to lie whole
// in memory as values. The output is made whole (a container's references are filled in as
// its children come) and goes out in one piece at the end.
class PlistBinaryStream {
public:
    // The output is kept whole, for take().
    explicit PlistBinaryStream(const PlistBinaryLayout &layout = {});
    // The output goes to sink at the end.
    explicit PlistBinaryStream(const PlistPieceSink &sink, const PlistBinaryLayout &layout = {});
    // The output goes to sink piece by piece as it is made, once it holds more objects than
    // one-byte or two-byte references could reach; the references to children that come after
    // their container's piece went are written through patch at the end.
    PlistBinaryStream(const PlistPieceSink &sink, const PlistPatchSink &patch, const PlistBinaryLayout &layout);
    // The output is compared with expected as it is made, and only a small part of it held:
    // finish() is true when it is the same; at the first difference the writing stops with the
    // error Stopped. expected must outlive the stream.
    PlistBinaryStream(const QByteArray &expected, const PlistBinaryLayout &layout);
    ~PlistBinaryStream();
    PlistBinaryStream(const PlistBinaryStream &) = delete;
    PlistBinaryStream &operator=(const PlistBinaryStream &) = delete;

    // The next child of the open container (or the root): a whole value.
    bool value(const Value &value);
    // The next child: a dictionary with the keys of d (their values are not looked at), written
    // now. Its values are to come in the order *order gives (indexes into d's entries).
    bool openDict(const Dict &d, std::vector<uint32_t> *order);
    // The next child: an array of count elements.
    bool openArray(size_t count);
    // The end of the open container, all its children given.
    bool close();
    // The end of the document; with a sink, the pieces go.
    bool finish();
    // Without a sink: the document, once finished.
    QByteArray take();
    const PlistError &error() const;

private:
    struct Writer;
    PlistPieceSink sink_;
    PlistPatchSink patch_;
    std::unique_ptr<Writer> w_;
    QByteArray output_;
    PlistError error_;
};

// Takes the lists of a tree of entries as readXmlHandingOverLists and readBinaryHandingOverLists
// read them: the list's start (when begin is set), each element once read whole, then the
// list's end with its count. False from any of them stops the reading.
struct PlistListSink {
    std::function<bool(Value &&element)> element;
    std::function<bool(qsizetype count)> end;
    std::function<bool()> begin;
};

class PropertyList {
public:
    static constexpr int kMaxDepth = 512;

    // Sniffs the format and reads. On failure returns nil and fills *error.
    static Value read(const QByteArray &data, PlistReadInfo *info = nullptr, PlistError *error = nullptr);

    static Value readXml(const QByteArray &data, PlistReadInfo *info = nullptr, PlistError *error = nullptr);
    static Value readBinary(const QByteArray &data, PlistError *error = nullptr,
                            PlistBinaryLayout *layout = nullptr);
    static Value readOpenStep(const QByteArray &data, PlistError *error = nullptr);
    // An XML property list whose root is a tree of entries, each keeping its children in a list
    // under key (the root's list, and that of each dictionary among the elements of such a list,
    // at every level): each list is handed to sink as it is read, so that only a few entries are
    // held at a time. An element is handed over once read whole, its own list handed over before
    // it and left as the null marker in its place; after the elements, the list's end. The root
    // comes back with its list left so. A sink that refuses stops the reading (error Stopped).
    static Value readXmlHandingOverLists(const QByteArray &data, const QString &key, const PlistListSink &sink,
                                         PlistError *error = nullptr, PlistReadInfo *info = nullptr);
    // The same for a binary property list, walked in place over its objects: a dictionary
    // met again, or one whose list is not an array or whose key it holds twice, comes whole.
    static Value readBinaryHandingOverLists(const QByteArray &data, const QString &key, const PlistListSink &sink,
                                            PlistError *error = nullptr, PlistReadInfo *info = nullptr);

    // Writers. Nil and the null marker cannot be written: they give an empty result and
    // an error of code Unsupported (as does a set of strings, written as an array by
    // callers that want it).
    static QByteArray writeXml(const Value &value, const PlistXmlOptions &options = {}, PlistError *error = nullptr);
    // The same handed to sink in pieces of a few megabytes as it is made, so that it never
    // lies whole in memory. False (with *error) when the value cannot be written or the sink
    // refused a piece.
    static bool writeXml(const Value &value, const PlistXmlOptions &options, const PlistPieceSink &sink,
                         PlistError *error = nullptr);
    // Binary, in the platform's layout (see PlistBinaryStream); layout holds what a file read
    // said beyond its values.
    static QByteArray writeBinary(const Value &value, PlistError *error = nullptr,
                                  const PlistBinaryLayout &layout = {});
    // The same handed to sink, in one piece, once made.
    static bool writeBinary(const Value &value, const PlistPieceSink &sink, PlistError *error = nullptr,
                            const PlistBinaryLayout &layout = {});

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
