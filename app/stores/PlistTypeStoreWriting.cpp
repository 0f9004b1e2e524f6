// PlistTypeStore: writing the document's tree back, as values, as XML or binary output made
// piece by piece, and the comparisons of the read-back test.
#include "app/stores/PlistTypeStore.h"

#include "framework/KxLog.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>
#include <unordered_map>

using platform::Array;
using platform::Dict;
using platform::PlistFormat;
using platform::Value;

namespace {

const QString &childrenKey()
{
    return PlistTypeStore::childrenKey();
}

}  // namespace

namespace {

// The entries of item's children that convert to something, with their items.
std::vector<std::pair<Value, const BmItem *>> convertedChildren(const BmItem &item, const PlistTypeStore &store,
                                                                 PlistTypeStore::ItemToStoreConverter convert)
{
    std::vector<std::pair<Value, const BmItem *>> copies;
    copies.reserve(item.children().size());
    for (const BmItemPtr &kid : item.children()) {
        Value copy = convert(*kid, store);
        if (!copy.isNil())
            copies.emplace_back(std::move(copy), kid.get());
    }
    return copies;
}

// Makes room in parent for children written as they come, as storeTreeOf attaches them: a
// non-empty list it holds already is taken out (its elements come first), and an empty one
// holds the children's place in key order.
Value placeChildren(Dict &parent)
{
    Value existing;
    if (Value *list = parent.find_value(childrenKey()); list && list->isArray() && list->count() > 0)
        existing = std::move(*list);
    parent.insert(childrenKey(), Value(Array{}));
    return existing;
}

// Whether read holds the keys and values of parent (whose children were placed by
// placeChildren), the children's list compared by compareList.
template <typename CompareList>
bool equalDictsWithChildren(const Dict &read, const Dict &parent, CompareList &&compareList)
{
    if (read.size() != parent.size())
        return false;
    // Both are sorted by key.
    auto at = read.begin();
    for (const auto &[key, value] : parent) {
        if (at->first != key || !(key == childrenKey() ? compareList(at->second) : at->second == value))
            return false;
        ++at;
    }
    return true;
}

}  // namespace

Value PlistTypeStore::storeTreeOf(const BmItem &item, Value entry, ItemToStoreConverter convert) const
{
    if (item.children().empty() || !entry.isDict())
        return entry;  // an item that converts to nothing takes its children with it
    std::vector<std::pair<Value, const BmItem *>> copies = convertedChildren(item, *this, convert);
    if (copies.empty())
        return entry;
    // Attached as moveToNewPlistParent attaches them, all at once, after a list held already.
    Dict &parent = entry.mutableDict();
    Value existing = placeChildren(parent);
    Array list;
    if (existing.isArray())
        list = std::move(existing.mutableArray());
    list.reserve(list.size() + copies.size());
    for (auto &[copy, kid] : copies)
        list.push_back(storeTreeOf(*kid, std::move(copy), convert));
    parent.insert(childrenKey(), Value(std::move(list)));
    return entry;
}

namespace {

// A dictionary whose children go in its key's place, written by writeElements(indent) inside
// the list; without elements, the list is written empty.
template <typename WriteElements>
bool writeXmlOfDict(platform::PlistXmlStream &out, const Dict &parent, int indent, bool hasElements,
                    WriteElements &&writeElements)
{
    if (!out.open(Value::Type::Dict, indent))
        return false;
    for (const auto &[key, value] : parent) {
        out.key(key, indent + 1);
        if (key != childrenKey() || !hasElements) {
            if (!out.value(value, indent + 1))
                return false;
            continue;
        }
        if (!out.open(Value::Type::Array, indent + 1) || !writeElements(indent + 2))
            return false;
        out.close(Value::Type::Array, indent + 1);
    }
    out.close(Value::Type::Dict, indent);
    return true;
}

// What storeTreeOf makes for item, written as it is made: the children are converted before
// their parent is written (an entry whose children all convert to nothing is written as it
// is), and each child's subtree is written by writeKid(kid, entry, indent), in order.
template <typename WriteKid>
bool writeXmlOfEntry(platform::PlistXmlStream &out, const PlistTypeStore &store, const BmItem &item, Value entry,
                     int indent, PlistTypeStore::ItemToStoreConverter convert, WriteKid &&writeKid)
{
    if (item.children().empty() || !entry.isDict())
        return out.value(entry, indent);
    std::vector<std::pair<Value, const BmItem *>> copies = convertedChildren(item, store, convert);
    if (copies.empty())
        return out.value(entry, indent);
    Dict &parent = entry.mutableDict();
    const Value existing = placeChildren(parent);
    return writeXmlOfDict(out, parent, indent, true, [&](int elementIndent) {
        if (existing.isArray()) {
            for (const Value &element : existing.array())
                if (!out.value(element, elementIndent))
                    return false;
        }
        for (auto &[copy, kid] : copies)
            if (!writeKid(*kid, std::move(copy), elementIndent))
                return false;
        return true;
    });
}

// The items of a subtree; the count of each item with children goes into sizes. Walked with a
// list of its own in place of the call stack, so a tree of any depth is counted.
size_t countSubtree(const BmItem &top, std::unordered_map<const BmItem *, size_t> &sizes)
{
    // Each item with children is met twice: on the way down (its children pushed after it)
    // and, marked, on the way up, when its children's counts are in.
    std::vector<std::pair<const BmItem *, bool>> pending{{&top, false}};
    std::vector<size_t> counts;  // the running count of each item on the way down
    while (!pending.empty()) {
        const auto [item, up] = pending.back();
        pending.pop_back();
        const BmItemList &kids = item->children();
        if (up) {
            const size_t count = counts.back();
            counts.pop_back();
            sizes.emplace(item, count);
            if (!counts.empty())
                counts.back() += count;
            continue;
        }
        if (kids.empty()) {
            if (!counts.empty())
                counts.back() += 1;
            continue;
        }
        counts.push_back(1);
        pending.emplace_back(item, true);
        for (auto it = kids.rbegin(); it != kids.rend(); ++it)
            pending.emplace_back(it->get(), false);
    }
    return sizes.count(&top) ? sizes[&top] : 1;
}

// The size of the pieces of an XML output.
constexpr size_t kXmlPieceBytes = size_t(512) << 10;

}  // namespace

bool PlistTypeStore::writeXmlOfItem(platform::PlistXmlStream &out, const BmItem &item, Value entry, int indent,
                                    ItemToStoreConverter convert) const
{
    return writeXmlOfEntry(out, *this, item, std::move(entry), indent, convert,
                           [&](const BmItem &kid, Value kidEntry, int kidIndent) {
                               return writeXmlOfItem(out, kid, std::move(kidEntry), kidIndent, convert);
                           });
}

bool PlistTypeStore::storeLayoutRestoringAsRead(bool restoringAsRead, StoreLayout *layout)
{
    const auto doc = bmDoc();
    const BmItemPtr root = doc ? doc->root() : BmItemPtr();
    const ItemToStoreConverter convert = reformatQuendleToStore();
    if (!root || !convert) {
        KxLog(0, "%@: no tree to write", className());
        return false;
    }
    layout->convert = convert;

    using Element = StoreLayout::Element;
    Element bar, menu;
    std::vector<Element> &kids = layout->elements;
    kids.reserve(root->children().size() + 4);
    for (const BmItemPtr &child : root->children()) {
        Element element{convert(*child, *this), child.get()};
        if (child->isBookmarksBar())
            bar = std::move(element);
        else if (child->isBookmarksMenu())
            menu = std::move(element);
        else if (!element.entry.isNil())
            kids.push_back(std::move(element));
    }

    const Value &properties = fileProperties();
    const Array &proxies = properties[kProxyCollections].array();
    const Value &proxyPositions = properties[kPositionsProxies];
    if (restoringAsRead) {
        std::vector<std::pair<int64_t, Element>> pending;
        const auto addPending = [&pending](Element &element, const Value &recorded) {
            const int64_t position = recorded.isNil() ? 0 : recorded.toInt();
            if (!element.entry.isNil() && position != kPositionNone)
                pending.emplace_back(position, std::move(element));
        };
        addPending(bar, properties[kPositionBar]);
        addPending(menu, properties[kPositionMenu]);
        for (size_t i = 0; i < proxies.size(); ++i)
            pending.emplace_back(proxyPositions.at(qsizetype(i)).toInt(), Element{proxies[i], nullptr});
        std::stable_sort(pending.begin(), pending.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        for (auto &[position, element] : pending) {
            const int64_t at = std::clamp<int64_t>(position, 0, int64_t(kids.size()));
            kids.insert(kids.begin() + at, std::move(element));
        }
    } else {
        for (const Value &proxy : proxies)
            kids.insert(kids.begin(), Element{proxy, nullptr});
        if (!menu.entry.isNil())
            kids.insert(kids.begin(), std::move(menu));
        if (!bar.entry.isNil())
            kids.insert(kids.begin(), std::move(bar));
    }

    layout->rootAttributes = properties[kRootAttributes].dict();
    layout->writeChildren = !(kids.empty() && properties[kRootChildrenAbsent].toBool());

    // Binary where the file was read so, else XML.
    const int recorded = int(properties[kPlistFormat].toInt());
    if (recorded == int(PlistFormat::OpenStep))
        KxLog(1, "%@: the file was read in the old text form, which cannot be written; writing XML", className());
    layout->format = recorded == int(PlistFormat::Binary) ? PlistFormat::Binary : PlistFormat::Xml;
    if (properties[kPlistDoctype].isString())
        layout->options.doctypePublicId = properties[kPlistDoctype].toString();
    layout->binaryLayout = platform::PlistBinaryLayout::fromValue(properties[kPlistBinaryLayout]);
    return true;
}

template <typename WriteItem>
bool PlistTypeStore::writeXmlOfLayout(const StoreLayout &layout, platform::PlistXmlStream &out,
                                      WriteItem &&writeItem) const
{
    out.beginDocument(layout.options);
    Dict root = layout.rootAttributes;
    if (!layout.writeChildren) {
        if (!out.value(Value(root), 0))
            return false;
    } else {
        placeChildren(root);
        const bool written = writeXmlOfDict(out, root, 0, !layout.elements.empty(), [&](int indent) {
            for (const StoreLayout::Element &element : layout.elements)
                if (!(element.item ? writeItem(*element.item, element.entry, indent) : out.value(element.entry, indent)))
                    return false;
            return true;
        });
        if (!written)
            return false;
    }
    out.endDocument();
    return out.error().ok();
}

bool PlistTypeStore::writeXmlOfLayout(const StoreLayout &layout, platform::PlistXmlStream &out) const
{
    return writeXmlOfLayout(layout, out, [&](const BmItem &item, const Value &entry, int indent) {
        return writeXmlOfItem(out, item, entry, indent, layout.convert);
    });
}

struct PlistTypeStore::BinaryRun {
    platform::PlistBinaryStream &out;
    ItemToStoreConverter convert;
    std::unordered_map<const BmItem *, size_t> sizes;
    size_t budget;

    size_t sizeOf(const BmItem &item) const
    {
        const auto found = sizes.find(&item);
        return found == sizes.end() ? 1 : found->second;
    }
};

namespace {

// The items of a subtree of two thousand items or fewer are made into values before they are
// written: the values of a run of siblings take this many items at most.
constexpr size_t kBinaryRunItems = 2048;

}  // namespace

bool PlistTypeStore::writeBinaryOfChildren(BinaryRun &run,
                                           std::vector<std::pair<Value, const BmItem *>> &children) const
{
    // A subtree larger than a run is opened; a smaller one is made into values, written whole
    // and let go.
    for (auto &[entry, item] : children) {
        if (item && run.sizeOf(*item) > run.budget) {
            if (!writeBinaryOfItem(run, *item, std::move(entry)))
                return false;
            continue;
        }
        const Value value = item ? storeTreeOf(*item, std::move(entry), run.convert) : std::move(entry);
        if (!run.out.value(value))
            return false;
    }
    return true;
}

bool PlistTypeStore::writeBinaryOfItem(BinaryRun &run, const BmItem &item, Value entry) const
{
    // What storeTreeOf makes, met in the order the writer walks it. A tree made deeper than a
    // property list may be stops where the writer refuses a container, however deep it goes on.
    std::vector<std::pair<Value, const BmItem *>> copies;
    if (entry.isDict())
        copies = convertedChildren(item, *this, run.convert);
    if (copies.empty())
        return run.out.value(entry);
    Dict &parent = entry.mutableDict();
    std::vector<std::pair<Value, const BmItem *>> elements;
    if (const Value existing = placeChildren(parent); existing.isArray())
        for (const Value &element : existing.array())
            elements.emplace_back(element, nullptr);
    std::move(copies.begin(), copies.end(), std::back_inserter(elements));
    copies = {};
    return writeBinaryOfDict(run, parent, elements);
}

bool PlistTypeStore::writeBinaryOfDict(BinaryRun &run, const Dict &parent,
                                       std::vector<std::pair<Value, const BmItem *>> &elements) const
{
    // The dictionary's keys are written as it opens; then its values in the same order, the
    // children in their key's place.
    std::vector<uint32_t> order;
    if (!run.out.openDict(parent, &order))
        return false;
    for (const uint32_t index : order) {
        const auto &[key, value] = parent.begin()[index];
        if (key != childrenKey()) {
            if (!run.out.value(value))
                return false;
            continue;
        }
        if (!run.out.openArray(elements.size()) || !writeBinaryOfChildren(run, elements) || !run.out.close())
            return false;
    }
    return run.out.close();
}

bool PlistTypeStore::writeBinaryOfLayout(const StoreLayout &layout, platform::PlistBinaryStream &out) const
{
    BinaryRun run{out, layout.convert, {}, kBinaryRunItems};
    std::vector<std::pair<Value, const BmItem *>> elements;
    elements.reserve(layout.elements.size());
    for (const StoreLayout::Element &element : layout.elements) {
        if (element.item)
            countSubtree(*element.item, run.sizes);
        elements.emplace_back(element.entry, element.item);
    }
    Dict root = layout.rootAttributes;
    if (!layout.writeChildren) {
        if (!out.value(Value(root)))
            return false;
    } else {
        placeChildren(root);
        if (!writeBinaryOfDict(run, root, elements))
            return false;
    }
    return out.finish();
}

QByteArray PlistTypeStore::storeDataFromTreeRestoringAsRead(bool restoringAsRead)
{
    StoreLayout layout;
    if (!storeLayoutRestoringAsRead(restoringAsRead, &layout))
        return {};
    platform::PlistError error;
    QByteArray data;
    if (layout.format == PlistFormat::Binary) {
        platform::PlistBinaryStream out(layout.binaryLayout);
        if (writeBinaryOfLayout(layout, out))
            data = out.take();
        error = out.error();
    } else {
        platform::PlistXmlStream out;
        if (writeXmlOfLayout(layout, out))
            data = out.take();
        error = out.error();
    }
    if (!error.ok()) {
        KxLog(0, "%@: cannot serialise the tree: %@", className(), error.message);
        return {};
    }
    return data;
}

bool PlistTypeStore::writeStoreDataFromTree(bool restoringAsRead, const platform::PlistPieceSink &sink,
                                            const platform::PlistPatchSink &patch)
{
    StoreLayout layout;
    if (!storeLayoutRestoringAsRead(restoringAsRead, &layout))
        return false;
    bool ok;
    platform::PlistError error;
    if (layout.format == PlistFormat::Binary) {
        std::optional<platform::PlistBinaryStream> stream;
        if (patch)
            stream.emplace(sink, patch, layout.binaryLayout);
        else
            stream.emplace(sink, layout.binaryLayout);
        platform::PlistBinaryStream &out = *stream;
        ok = writeBinaryOfLayout(layout, out);
        error = out.error();
    } else {
        platform::PlistXmlStream out(sink, kXmlPieceBytes);
        ok = writeXmlOfLayout(layout, out);
        ok = out.finish() && ok;
        error = out.error();
    }
    // A sink that stops taking pieces (a comparison that found a difference) is no fault.
    if (!ok && error.code != platform::PlistError::Stopped)
        KxLog(0, "%@: cannot serialise the tree: %@", className(), error.message);
    return ok;
}

bool PlistTypeStore::writesBackIdentically(const QByteArray &bytes)
{
    if (platform::PropertyList::sniff(bytes) == PlistFormat::Binary) {
        StoreLayout layout;
        if (!storeLayoutRestoringAsRead(true, &layout))
            return false;
        if (layout.format == PlistFormat::Binary) {
            // Compared as it is made: only a small part of the output is ever held.
            platform::PlistBinaryStream out(bytes, layout.binaryLayout);
            return writeBinaryOfLayout(layout, out);
        }
    }
    qsizetype at = 0;
    const bool made = writeStoreDataFromTree(true, [&](QByteArray &piece) {
        if (piece.size() > bytes.size() - at
            || std::memcmp(piece.constData(), bytes.constData() + at, size_t(piece.size())) != 0)
            return false;
        at += piece.size();
        return true;
    });
    return made && at == bytes.size();
}

bool PlistTypeStore::equalsStoreTreeOf(const Value &read, const BmItem &item, Value entry,
                                       ItemToStoreConverter convert) const
{
    // What storeTreeOf makes, compared level by level as it would be made.
    if (item.children().empty() || !entry.isDict())
        return read == entry;
    std::vector<std::pair<Value, const BmItem *>> copies = convertedChildren(item, *this, convert);
    if (copies.empty())
        return read == entry;
    if (!read.isDict())
        return false;
    Dict &parent = entry.mutableDict();
    const Value existing = placeChildren(parent);
    const auto compareList = [&](const Value &list) {
        const Array none;
        const Array &before = existing.isArray() ? existing.array() : none;
        if (!list.isArray() || size_t(list.count()) != before.size() + copies.size())
            return false;
        const Array &elements = list.array();
        if (!std::equal(before.begin(), before.end(), elements.begin()))
            return false;
        for (size_t i = 0; i < copies.size(); ++i)
            if (!equalsStoreTreeOf(elements[before.size() + i], *copies[i].second, std::move(copies[i].first), convert))
                return false;
        return true;
    };
    return equalDictsWithChildren(read.dict(), parent, compareList);
}

bool PlistTypeStore::storeTreeRestoringAsReadEquals(const Value &read)
{
    StoreLayout layout;
    if (!storeLayoutRestoringAsRead(true, &layout))
        return false;
    Dict root = layout.rootAttributes;
    if (!layout.writeChildren)
        return read == Value(root);
    if (!read.isDict())
        return false;
    placeChildren(root);
    return equalDictsWithChildren(read.dict(), root, [&](const Value &list) {
        if (!list.isArray() || size_t(list.count()) != layout.elements.size())
            return false;
        const Array &elements = list.array();
        for (size_t i = 0; i < elements.size(); ++i) {
            const StoreLayout::Element &element = layout.elements[i];
            if (!(element.item ? equalsStoreTreeOf(elements[i], *element.item, element.entry, layout.convert)
                               : elements[i] == element.entry))
                return false;
        }
        return true;
    });
}

namespace {

// What the file written as read holds, in the order in which readXmlHandingOverLists hands
// over its lists: each element once whole (its own list before it, the null marker in its
// place), each list's end, and the root last. An item's entry and its children are made as
// storeTreeOf makes them, one list at a time, when the reading comes to them.
class ListsAsWritten {
public:
    struct Node {
        Value value;
        const BmItem *item = nullptr;  // with item, value is its entry
    };
    enum class Kind { Element, End, Root, None };

    ListsAsWritten(const PlistTypeStore &store, PlistTypeStore::ItemToStoreConverter convert)
        : store_(store), convert_(convert)
    {
    }
    void begin(std::vector<Node> nodes, Value root) { stack_.push_back({std::move(nodes), 0, false, std::move(root)}); }

    // The next thing the file must hold: its kind, and the element or root (kind Element or
    // Root) or the list's count (End).
    Kind next(Value *value, qsizetype *count)
    {
        while (!stack_.empty()) {
            Frame &top = stack_.back();
            if (top.next < top.nodes.size()) {
                Node node = std::move(top.nodes[top.next++]);
                std::vector<Node> kids;
                Value parent;
                if (!expand(node, &kids, &parent)) {
                    *value = std::move(node.value);
                    return Kind::Element;
                }
                stack_.push_back({std::move(kids), 0, false, std::move(parent)});
                continue;
            }
            if (!top.ended) {
                top.ended = true;
                *count = qsizetype(top.nodes.size());
                return Kind::End;
            }
            *value = std::move(top.parent);
            stack_.pop_back();
            return stack_.empty() ? Kind::Root : Kind::Element;
        }
        return Kind::None;
    }

private:
    struct Frame {
        std::vector<Node> nodes;
        size_t next = 0;
        bool ended = false;
        Value parent;  // with the null marker for its list
    };

    // Whether node holds a list that is handed over: its elements as nodes, and the node
    // itself with the null marker in the list's place.
    bool expand(Node &node, std::vector<Node> *kids, Value *parent) const
    {
        if (!node.value.isDict())
            return false;
        std::vector<std::pair<Value, const BmItem *>> copies;
        if (node.item && !node.item->children().empty())
            copies = convertedChildren(*node.item, store_, convert_);
        // An item's converted children follow a list its entry held first, as storeTreeOf
        // attaches them; an entry without any, or a value kept whole, hands over its own list.
        Value list = node.value[childrenKey()];
        if (copies.empty() && !list.isArray())
            return false;
        Dict &dict = node.value.mutableDict();
        if (!copies.empty())
            list = placeChildren(dict);
        for (const Value &element : list.array())
            kids->push_back({element, nullptr});
        for (auto &[copy, kid] : copies)
            kids->push_back({std::move(copy), kid});
        dict.insert(childrenKey(), Value::null());
        *parent = std::move(node.value);
        return true;
    }

    const PlistTypeStore &store_;
    PlistTypeStore::ItemToStoreConverter convert_;
    std::vector<Frame> stack_;
};

}  // namespace

bool PlistTypeStore::readBackEqualsInValue(const QByteArray &bytes)
{
    if (platform::PropertyList::sniff(bytes) != PlistFormat::Xml) {
        platform::PlistError error;
        const Value read = platform::PropertyList::read(bytes, nullptr, &error);
        return error.ok() && !read.isNil() && storeTreeRestoringAsReadEquals(read);
    }
    StoreLayout layout;
    if (!storeLayoutRestoringAsRead(true, &layout))
        return false;
    ListsAsWritten expected(*this, layout.convert);
    Dict root = layout.rootAttributes;
    Value rootAsWritten;
    if (layout.writeChildren) {
        std::vector<ListsAsWritten::Node> elements;
        elements.reserve(layout.elements.size());
        for (StoreLayout::Element &element : layout.elements)
            elements.push_back({std::move(element.entry), element.item});
        root.insert(childrenKey(), Value::null());
        expected.begin(std::move(elements), Value(std::move(root)));
    } else {
        rootAsWritten = Value(std::move(root));
    }
    using Kind = ListsAsWritten::Kind;
    Value want;
    qsizetype count = 0;
    platform::PlistListSink sink;
    sink.element = [&](Value &&element) { return expected.next(&want, &count) == Kind::Element && element == want; };
    sink.end = [&](qsizetype n) { return expected.next(&want, &count) == Kind::End && n == count; };
    platform::PlistError error;
    const Value read = platform::PropertyList::readXmlHandingOverLists(bytes, childrenKey(), sink, &error);
    if (!error.ok() || read.isNil())
        return false;
    if (layout.writeChildren)
        return expected.next(&want, &count) == Kind::Root && read == want;
    return read == rootAsWritten;
}
