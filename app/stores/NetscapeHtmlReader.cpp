// Reading the Netscape bookmark file: the token loop over the text, the records of the text
// each item was read from, and the whole file's reading.

#include "app/stores/NetscapeHtmlCodec.h"

#include "app/stores/NetscapeHtmlText.h"
#include "framework/KxTextFileDecoding.h"
#include "platform/ShareOut.h"
#include "platform/TextEncoding.h"

#include <QRandomGenerator>

using platform::Dict;
using platform::Value;
using namespace netscapehtml;

namespace {

// Whether bytes hold markup, an ASCII text of two characters or more starting with "<" (exact
// case): a search from one "<" to the next, quicker than a general search in markup, where
// "<" is frequent.
bool holdsMarkup(const QByteArray &bytes, const char *markup)
{
    const size_t len = std::strlen(markup);
    const char *p = bytes.constData();
    const char *const end = p + bytes.size();
    while (size_t(end - p) >= len) {
        p = static_cast<const char *>(std::memchr(p, '<', size_t(end - p) - len + 1));
        if (!p)
            return false;
        if (p[1] == markup[1] && std::memcmp(p, markup, len) == 0)
            return true;
        ++p;
    }
    return false;
}

template <typename Ch>
class Parser {
public:
    Parser(const Text<Ch> &text, const QString &endLine, Dict &props, NetscapeHtmlCodec::ParseOutcome &out)
        : t_(text), e_(endLine), props_(props), out_(out)
    {
        endTagA_ = QStringLiteral("</A>") + endLine;
    }

    bool run(qsizetype from);
    // Room for the records of about that many items.
    void reserve(qsizetype items)
    {
        table_.reserve(items * qsizetype(sizeof(Kept)));
        items_.reserve(size_t(items));
    }

    // Once the reading is over (whether it went through or not), the items made get their
    // normalised addresses and their records their signatures: work on each item apart, shared
    // out among a few threads for a large file (the tree is not touched otherwise meanwhile).
    void finishItems()
    {
        Kept *const records = reinterpret_cast<Kept *>(table_.data());
        const BmItem *const bar = out_.bar.get();
        // Enough items for a thread to be worth starting: a few ten thousand.
        platform::shareOut(count_, 16384, [this, records, bar](qsizetype from, qsizetype to) {
            for (qsizetype i = from; i < to; ++i) {
                BmItem *item = items_[size_t(i)];
                item->recomputeNormalizedURL();
                records[i].signature = keptSignature(*item, ItemValues(*item), item == bar);
            }
        });
    }

    // The records of the items' text (see Kept), in reading order, in the table they are kept
    // in, signed by finishItems. Answers the table, its records only.
    QByteArray finishTable(const Source &src)
    {
        // Lists still open at the end of the text have no end of their own.
        for (const qsizetype at : open_)
            if (at >= 0)
                rec(at).unclosed = true;
        // An item whose record may not be used loses its place in the table.
        for (qsizetype i = 0; i < count_; ++i) {
            Kept &k = rec(i);
            if (!k.usable || !src.holds(k.ownStart, k.ownEnd) || !src.holds(k.closeStart, k.closeEnd)) {
                k.signature = 0;
                k.source = -1;
                items_[size_t(i)]->removeObjectForKey(NetscapeHtmlCodec::kKeptTextKey);
            }
        }
        table_.resize(count_ * qsizetype(sizeof(Kept)));
        table_.squeeze();
        return std::move(table_);
    }
    qsizetype headerEnd() const { return count_ == 0 ? lastEnd_ : headerEnd_; }
    qsizetype trailerStart() const { return lastEnd_; }
    void setReading(qint32 reading) { reading_ = reading; }

private:
    // Past the blanks and one line end at p (and a "<p>" first when paragraph is set); p
    // itself when no line end follows the blanks.
    qsizetype finishLine(qsizetype p, bool paragraph = false) const
    {
        const qsizetype n = t_.size();
        p = std::min(p, n);
        if (paragraph && p + 2 < n && t_.at(p) == u'<' && upperAscii(t_.at(p + 1)) == u'P' && t_.at(p + 2) == u'>')
            p += 3;
        qsizetype q = p;
        while (q < n && (t_.at(q) == u' ' || t_.at(q) == u'\t'))
            ++q;
        if (q < n && t_.at(q) == u'\r')
            return q + 1 < n && t_.at(q + 1) == u'\n' ? q + 2 : q + 1;
        if (q < n && t_.at(q) == u'\n')
            return q + 1;
        return p;
    }
    // Where the text of the list tag at l ends: after its ">" and the "<p>" and line end that
    // follow, or, for a tag left open, where the next tag begins (the scan reads that tag).
    qsizetype listTagEnd(qsizetype l) const
    {
        const qsizetype gt = t_.find(u'>', l);
        const qsizetype next = t_.find(u'<', l + 1);
        if (next >= 0 && (gt < 0 || next < gt))
            return next;
        return finishLine(gt < 0 ? t_.size() : gt + 1, true);
    }
    // Whether a description tag follows at p, after blanks and line ends: the item made
    // just before it gets room for it in its attributes.
    bool descriptionFollows(qsizetype p) const
    {
        const qsizetype n = t_.size();
        while (p < n && (t_.at(p) == u' ' || t_.at(p) == u'\t' || t_.at(p) == u'\n' || t_.at(p) == u'\r'))
            ++p;
        return p + 2 < n && t_.at(p) == u'<' && upperAscii(t_.at(p + 1)) == u'D' && upperAscii(t_.at(p + 2)) == u'D';
    }
    bool empty() const { return count_ == 0; }
    Kept &rec(qsizetype i) { return reinterpret_cast<Kept *>(table_.data())[i]; }
    Kept &back() { return rec(count_ - 1); }
    BmItem *itemOf(qsizetype i) const { return items_[size_t(i)]; }
    // Starts the record of a new item; answers the item's attribute that locates it.
    Value startRec(BmItem *item, qsizetype l)
    {
        keepTextWithLast(l);
        if (empty())
            headerEnd_ = lastEnd_;
        // The table grows within room made ahead, a stretch at a time (so the memory touched
        // stays about that of the records made).
        constexpr qsizetype kRecord = qsizetype(sizeof(Kept));
        const qsizetype size = (count_ + 1) * kRecord;
        if (size > table_.size()) {
            if (size > table_.capacity())
                table_.reserve(std::max<qsizetype>(table_.capacity() * 2, 64 * kRecord));
            table_.resize(std::min(table_.capacity(), size + 1024 * kRecord));
        }
        items_.push_back(item);
        Kept &rec = reinterpret_cast<Kept *>(table_.data())[count_];
        const int children = p_->numberOfChildren();
        rec = Kept{lastEnd_, lastEnd_, 0, 0, 0, quintptr(p_),
                   quintptr(children >= 2 ? p_->children()[size_t(children - 2)].get() : nullptr), reading_, false,
                   stray_, lastEnd_ <= l, false};
        if (reopened_)
            rec.writeApart();
        stray_ = reopened_ = false;
        return Value(qint64(reading_) << 32 | count_++);
    }
    // A list opened again after its end: its folder is written whole, and the markup, which
    // would open the list of whatever stands before it, is written as read nowhere else.
    void reopened()
    {
        back().usable = false;
        noteStray();
        reopened_ = true;
    }
    void noteStray()
    {
        if (!empty())
            stray_ = true;
    }
    // Whether the last item's own text ends where the text read so far ends.
    bool lastIsOpen(const BmItem *item)
    {
        return !empty() && itemOf(count_ - 1) == item && back().ownEnd == lastEnd_ && !back().hasList;
    }
    void endOwn(qsizetype end)
    {
        back().ownEnd = std::max(end, lastEnd_);
        lastEnd_ = back().ownEnd;
        claim_ = count_ - 1;
        claimIsClose_ = false;
    }
    // Text that belongs to no item before the first item is the file's header.
    void extendHeader(qsizetype end)
    {
        if (empty())
            lastEnd_ = std::max(lastEnd_, end);
    }
    // Text outside tags at the start of the text of what comes next, but for blanks before its
    // first tag, would run into a description written before it (a description runs to the
    // next tag, with its line ends): it goes with the text before it, up to its line end.
    void keepTextWithLast(qsizetype to)
    {
        if (lastEnd_ == checkedAt_)
            return;  // looked at already, with nothing to take
        checkedAt_ = lastEnd_;
        qsizetype lt = t_.find(u'<', lastEnd_);
        if (lt < 0 || lt > to)
            lt = to;
        qsizetype last = -1;
        for (qsizetype i = lastEnd_; i < lt; ++i) {
            const char16_t c = t_.at(i);
            if (c != u' ' && c != u'\t')
                last = i + 1;
        }
        if (last < 0)
            return;
        lastEnd_ = std::min(finishLine(last), lt);
        if (claim_ >= 0)
            (claimIsClose_ ? rec(claim_).closeEnd : rec(claim_).ownEnd) = lastEnd_;
    }

    void noteApostrophe(const QString &raw)
    {
        if (raw.contains(u'\''))
            out_.apostropheTexts.append(raw);
    }
    void append(const BmItemPtr &item)
    {
        item->setToQuendleParent(p_);
        t_item_ = item.get();
        tDepth_ = pDepth_ + 1;
    }
    // The list of item t_item_ opens: false (the reading fails) past the deepest nesting read.
    bool enterList()
    {
        p_ = t_item_;
        pDepth_ = tDepth_;
        return depthAccepted(pDepth_, out_);
    }
    bool bookmark(qsizetype l);
    void description(qsizetype l);
    void folder(qsizetype l);
    void heading(qsizetype l);
    void separator(qsizetype l);

    const Text<Ch> &t_;
    const QString &e_;
    Dict &props_;
    NetscapeHtmlCodec::ParseOutcome &out_;
    QString endTagA_;
    BmItem *p_ = nullptr;       // current parent
    BmItem *t_item_ = nullptr;  // last item made
    int pDepth_ = 0;            // the folders p_ stands in
    int tDepth_ = 0;            // the folders t_item_ stands in
    qsizetype pos_ = 0;
    QByteArray table_;  // the records, Kept after Kept
    std::vector<BmItem *> items_;  // the item of each record
    qsizetype count_ = 0;
    qint32 reading_ = 0;
    std::vector<qsizetype> open_;  // the records of the folders whose lists are open (-1: none)
    qsizetype lastEnd_ = 0;        // where the text of the next item starts
    qsizetype headerEnd_ = 0;
    bool stray_ = false;  // markup to no effect since the last item's text
    qsizetype claim_ = -1;       // the record whose text ends at lastEnd_ (-1: the header's, or none)
    bool claimIsClose_ = false;  // its list's end, not its own text
    qsizetype checkedAt_ = -1;   // where keepTextWithLast last looked
    bool headingRead_ = false;
    bool reopened_ = false;  // a list opened again since the last item's text
    ReaderNotes notes_;
};

template <typename Ch>
bool Parser<Ch>::bookmark(qsizetype l)
{
    // The end tag is looked for after the "<A" at l.
    qsizetype end = t_.findCI(endTagA_, l + 1);
    if (end < 0)
        end = t_.size();
    const qsizetype gt = t_.tagEnd(l, end);
    BmItemPtr item = BmItem::bmItemNodeType(BmItem::Bookmark);
    append(item);
    if (gt < 0) {
        startRec(item.get(), l);
        out_.failureName = QStringLiteral("Can't find closing > on token");
        out_.failureReason = QStringLiteral("Corrupt file.  tagEnd=%1.  Maybe the following item has a name which "
                                            "begins with an invalid UTF-8 sequence or a stray (unpaired) "
                                            "double-quote?\n\n%2")
                                 .arg(kNotFound)
                                 .arg(t_.str(l, end).left(1024));
        return false;
    }
    Value kept = startRec(item.get(), l);
    back().unclosed = end == t_.size();
    const QString raw = t_.str(gt + 1, end);
    noteApostrophe(raw);
    setItemAttributes(*item, AttrValues<Ch>(t_, l, gt), Value(decodeEscapes(raw, true)), std::move(kept),
                      descriptionFollows(end + endTagA_.size()));
    endOwn(std::min(t_.size(), end + endTagA_.size()));
    pos_ = end + 1;
    return true;
}

template <typename Ch>
void Parser<Ch>::description(qsizetype l)
{
    qsizetype start = 0, end = 0;
    QString text = descriptionText(t_, l, e_, &start, &end, notes_);
    noteApostrophe(text);
    t_item_->setComments(Value(decodeEscapes(text, false)));
    // The description's text runs to the end of its last line; the blanks after it indent what
    // follows (whatever is written after it).
    while (end > start && (t_.at(end - 1) == u' ' || t_.at(end - 1) == u'\t'))
        --end;
    if (lastIsOpen(t_item_)) {
        endOwn(end);
    } else if (empty()) {
        extendHeader(end);
    } else {
        // A description apart from its item's text would describe whatever is written before
        // it: its item is written with its description, as an item moved is, and the text from
        // the last item's up to the description's end is left out. (What that text may hold
        // besides is markup to no effect, or a list opened again after its end, whose folder
        // is written whole.)
        back().writeApart();
        lastEnd_ = std::max(lastEnd_, end);
        claim_ = -1;
    }
    pos_ = std::max(pos_, end);
}

template <typename Ch>
void Parser<Ch>::folder(qsizetype l)
{
    static const QString endTag = QStringLiteral("</H3>");
    qsizetype end = t_.findCI(endTag, l);
    if (end < 0)
        end = t_.size();
    qsizetype gt = t_.find(u'>', l);
    if (gt < 0 || gt > end)
        gt = end;
    BmItemPtr item = BmItem::bmItemNodeType(BmItem::Folder);
    append(item);
    Value kept = startRec(item.get(), l);
    back().unclosed = end == t_.size();
    const QString raw = gt < end ? t_.str(gt + 1, end) : QString();
    if (KxLogWants(5))
        KxLog(5, "Container:%@", KxLogPrivate(raw));
    noteApostrophe(raw);
    const AttrValues<Ch> attrs(t_, l, gt);
    setItemAttributes(*item, attrs, Value(decodeEscapes(raw, true)), std::move(kept),
                      descriptionFollows(end + endTag.size()));
    if (!out_.bar && attrs.isTrue(kPersonalToolbarFolder)) {
        out_.bar = item;
        props_.insert(NetscapeHtmlCodec::kPositionBar, Value(p_->numberOfChildren() - 1));
    }
    endOwn(finishLine(end + endTag.size()));
    pos_ = end + 1;
}

template <typename Ch>
void Parser<Ch>::heading(qsizetype l)
{
    static const QString endTag = QStringLiteral("</H1>");
    KxLog(5, "File Header!");
    qsizetype gt = t_.find(u'>', l);
    if (gt < 0)
        gt = t_.size();
    // The heading of the header names the collection; another, or one after the first item, is
    // markup to no effect (a save writes a heading of its own before the items).
    if (headingRead_ || !empty()) {
        const qsizetype end = t_.findCI(endTag, std::min(gt + 1, t_.size()));
        pos_ = (end < 0 ? t_.size() : end) + 1;
        noteStray();
        return;
    }
    headingRead_ = true;
    const AttrValues<Ch> attrs(t_, l, gt);
    if (attrs.has(kLastModified))
        props_.insert(NetscapeHtmlCodec::kFileHeaderLastModifiedDate, attrs.date(kLastModified));
    const qsizetype end = readFileSubheader(t_, std::min(gt + 1, t_.size()), props_, *out_.root);
    extendHeader(finishLine(end + endTag.size()));
    pos_ = end + 1;
}

template <typename Ch>
void Parser<Ch>::separator(qsizetype l)
{
    KxLog(5, "Separator!");
    BmItemPtr item = BmItem::bmItemNodeType(BmItem::Separator);
    append(item);
    Value kept = startRec(item.get(), l);
    qsizetype gt = t_.find(u'>', l);
    if (gt < 0)
        gt = t_.size();
    setItemAttributes(*item, AttrValues<Ch>(t_, l, gt), Value(separatorName()), std::move(kept));
    endOwn(finishLine(gt + 1));
    pos_ = gt + 1;
}

template <typename Ch>
bool Parser<Ch>::run(qsizetype from)
{
    pos_ = from;
    lastEnd_ = std::min(from + 1, t_.size());  // the title, up to its end tag, is the header's
    p_ = out_.root.get();
    t_item_ = p_;
    const qsizetype n = t_.size();
    while (pos_ < n) {
        const std::optional<TagStart> tag = nextTagStart(t_, pos_);
        if (!tag)
            break;
        const auto [l, c1, c2] = *tag;
        // "<A>" is a bookmark without attributes (written so for one without address).
        if (c1 == u'A' && (c2 == u' ' || c2 == u'>')) {
            if (!bookmark(l))
                return false;
        } else if (c1 == u'D' && c2 == u'D') {
            description(l);
        } else if (c1 == u'H' && c2 == u'3') {
            folder(l);
        } else if (c1 == u'D' && c2 == u'L') {
            const qsizetype lineEnd = listTagEnd(l);
            if (t_item_->isContainer()) {
                if (t_item_ == out_.root.get()) {
                    extendHeader(lineEnd);
                } else if (p_ != t_item_) {
                    const bool own = lastIsOpen(t_item_);
                    if (own)
                        endOwn(lineEnd);
                    else if (!empty() && itemOf(count_ - 1) == t_item_)
                        reopened();
                    open_.push_back(own ? count_ - 1 : -1);
                    if (own)
                        back().hasList = true;
                } else {
                    noteStray();
                }
                if (!enterList())
                    return false;
            } else {
                ++notes_.listsAfterLeaves;
                noteStray();
            }
            pos_ = l + 1;
        } else if (c1 == u'/' && c2 == u'D') {
            // A list end beyond the root's own closes nothing: what follows stays at root level.
            if (BmItem *up = p_->parent()) {
                p_ = up;
                --pDepth_;
                const qsizetype at = open_.empty() ? -1 : open_.back();
                if (!open_.empty())
                    open_.pop_back();
                keepTextWithLast(l);
                if (at >= 0) {
                    Kept &rec = this->rec(at);
                    rec.closeStart = lastEnd_;
                    if (stray_)
                        rec.usable = false;
                    stray_ = false;
                    rec.closeEnd = std::max(lastEnd_, listTagEnd(l));
                    lastEnd_ = rec.closeEnd;
                    claim_ = at;
                    claimIsClose_ = true;
                }
            } else {
                keepTextWithLast(l);
                ++notes_.extraListEnds;
                noteStray();
            }
            pos_ = l + 1;
        } else if (c1 == u'H' && c2 == u'1') {
            heading(l);
        } else if (c1 == u'B' && c2 == u'O') {
            KxLog(5, "OmniWeb Bookmark Marker!");
            const qsizetype gt = t_.find(u'>', l);
            pos_ = gt < 0 ? n : gt + 1;
            extendHeader(finishLine(pos_));
        } else if (c1 == u'H' && c2 == u'R') {
            separator(l);
        } else if (c1 == u'/' && c2 == u'B') {
            props_.insert(NetscapeHtmlCodec::kFileFooter, Value(t_.str(l, n)));
            break;
        } else {
            pos_ = passUnknownTag(t_, *tag, notes_);
        }
    }
    keepTextWithLast(n);
    return true;
}

// Reads the file from the header on; false when the file has no title end.
template <typename Ch>
bool parseText(const Text<Ch> &t, const QString &endLine, Dict &props, NetscapeHtmlCodec::ParseOutcome &out)
{
    static const QString titleEnd = QStringLiteral("</TITLE>");
    const qsizetype titleAt = t.findCI(titleEnd, 0);
    if (titleAt < 0) {
        out.result = NetscapeHtmlCodec::kResultCorrupt;
        out.failureName = QStringLiteral("No title");
        out.failureReason = QStringLiteral("Corrupt file.  The file has no </TITLE> and so no header.");
        return false;
    }
    QString header = t.str(0, titleAt) + titleEnd;
    if (endLine != KxLineEndingLF)
        header.replace(endLine, KxLineEndingLF);
    if (KxLogWants(5))
        KxLog(5, "fileHeader = %@", header);
    props.insert(NetscapeHtmlCodec::kFileHeader, Value(header));

    Parser<Ch> parser(t, endLine, props, out);
    // The records of all items in one table; an item holds the reading and its place in it.
    const qint32 reading = qint32(QRandomGenerator::global()->generate() & 0x7fffffff);
    parser.setReading(reading);
    // Room for the records up front (a guess by size; untouched room costs no memory, and
    // what is left over is given back at the end).
    parser.reserve(t.size() / 128 + 16);
    // The scan goes on at the last character of the title end tag.
    const bool read = parser.run(titleAt + titleEnd.size() - 1);
    parser.finishItems();
    if (!read) {
        out.result = NetscapeHtmlCodec::kResultCorrupt;
        return false;
    }

    Source src;
    src.size = t.size();
    QByteArray table = parser.finishTable(src);
    props.insert(NetscapeHtmlCodec::kSourceReading, Value(qint64(reading)));
    props.insert(NetscapeHtmlCodec::kSourceKept, Value(std::move(table)));
    props.insert(NetscapeHtmlCodec::kSourceHeaderEnd, Value(qint64(parser.headerEnd())));
    props.insert(NetscapeHtmlCodec::kSourceTrailerStart, Value(qint64(parser.trailerStart())));
    return true;
}

}  // namespace

NetscapeHtmlCodec::ParseOutcome NetscapeHtmlCodec::parseData(const QByteArray *data, Dict &props)
{
    ParseOutcome out;
    out.root = BmItem::bmItemNodeType(BmItem::Root);
    if (!data) {
        out.result = kResultNoData;
        return out;
    }
    // The decoder checks the bytes and names their encoding; a UTF-8 or ASCII file is then read
    // in place, any other is turned into text first.
    platform::StringEncoding stated = platform::kNoStringEncoding;
    platform::StringEncoding used = platform::kNoStringEncoding;
    QString endLine = KxLineEndingLF;
    const int decoded = KxDecodeTextFileData(data, nullptr, &stated, &used, &endLine);
    props.insert(kStringEncodingStated, Value(stated));
    props.insert(kStringEncodingUsed, Value(used));
    props.insert(kEndLine, Value(endLine));
    const bool inPlace = used == platform::kUTF8StringEncoding || used == platform::kASCIIStringEncoding;
    QString text;
    if (decoded == 0 && !inPlace && !platform::TextEncoding::decode(*data, used, &text)) {
        KxLog(0, "Bookmarks text does not decode again with encoding %@", KxHumanReadableStringEncoding(used));
        out.result = KxDecodeTextFileFailed;
        return out;
    }
    static const char kSeparatorWithID[] = "<HR ID=";
    if (decoded == 0 &&
        (inPlace ? holdsMarkup(*data, kSeparatorWithID) : text.contains(QLatin1String(kSeparatorWithID)))) {
        out.repairFirefoxSeparators = true;
        KxLog(0, "Will repair Firefox bookmarks with identifiers in separators.");
    }
    if (decoded != 0) {
        out.result = decoded;
        return out;
    }

    props.remove(kFileHeaderLastModifiedDate);
    for (const QString *key : {&kSourceText, &kSourceReading, &kSourceKept, &kSourceHeaderEnd, &kSourceTrailerStart})
        props.remove(*key);
    const bool parsed =
        inPlace ? parseText(Text<char>(data->constData(), data->size()), endLine, props, out)
                : parseText(Text<char16_t>(reinterpret_cast<const char16_t *>(text.utf16()), text.size()), endLine,
                            props, out);
    if (!parsed)
        return out;
    // The text read, shared with the caller's bytes or the decoded text, for the items' kept text.
    // Bytes the caller only lends (raw data, a mapped file) are copied: the properties outlive them.
    const bool lent = !data->isEmpty() && data->capacity() == 0;  // holds no memory of its own
    props.insert(kSourceText, !inPlace ? Value(text) : lent ? Value(QByteArray(data->constData(), data->size()))
                                                            : Value(*data));
    KxLog(5, "Parsing file data complete.");
    return out;
}

void NetscapeHtmlCodec::installBar(BmItem &root, const BmItemPtr &bar)
{
    if (!bar)
        return;
    bar->setNodeType(BmItem::Bar);
    bar->moveToQuendleParentAtIndex(&root, 0);
}
