// The OmniWeb dialect of the Netscape bookmark file: its token loop, its writer, and the
// reading and writing of one of OmniWeb's files.

#include "app/stores/NetscapeHtmlCodec.h"

#include "app/stores/NetscapeHtmlText.h"
#include "framework/KxTextFileDecoding.h"
#include "platform/TextEncoding.h"

using platform::Dict;
using platform::Value;
using namespace netscapehtml;

namespace {

// The token loop of the OmniWeb dialect over decoded text. Tags are found as in the Netscape
// dialect; what a line holds (an anchor with or without address, an empty anchor, a list
// opened on the next line) decides between bookmark, folder and separator. The dialect has no
// heading: its header is everything up to the counter's line, and a heading tag after it is
// passed over like any tag the reader does not know.
class OmniWebParser {
public:
    OmniWebParser(const Text<char16_t> &text, const QString &endLine, Dict &props,
                  NetscapeHtmlCodec::OmniWebDialect &dialect, QChar collection, NetscapeHtmlCodec::ParseOutcome &out)
        : t_(text), e_(endLine), props_(props), d_(dialect), collection_(collection), out_(out)
    {
        endTagA_ = QStringLiteral("</A>") + endLine;
    }

    void run(qsizetype from);
    bool failed() const { return failed_; }

private:
    void append(const BmItemPtr &item)
    {
        item->setToQuendleParent(p_);
        last_ = item.get();
        lastDepth_ = pDepth_ + 1;
    }
    qsizetype lineEndFrom(qsizetype l) const
    {
        const qsizetype at = t_.findCI(e_, l);
        return at < 0 ? t_.size() : at;
    }
    // Whether the rest of the line from l (l not before the places asked before) holds
    // "></a>" outside double quotes, quotes counted from l. The line is looked at once: where
    // the closings stand and the quotes before each; l's own count goes along with l.
    bool emptyAnchorFrom(qsizetype l, qsizetype lineEnd);
    bool enterList()
    {
        p_ = last_;
        pDepth_ = lastDepth_;
        return depthAccepted(pDepth_, out_);
    }
    bool bookmark(qsizetype l);
    void description(qsizetype l);
    void folder(qsizetype l, bool h3Prefix);
    void separator(qsizetype l);

    const Text<char16_t> &t_;
    const QString &e_;
    Dict &props_;
    NetscapeHtmlCodec::OmniWebDialect &d_;
    QChar collection_;
    NetscapeHtmlCodec::ParseOutcome &out_;
    QString endTagA_;
    BmItem *p_ = nullptr;
    BmItem *last_ = nullptr;
    int pDepth_ = 0;     // the folders p_ stands in
    int lastDepth_ = 0;  // the folders last_ stands in
    qsizetype pos_ = 0;
    bool failed_ = false;
    // The line emptyAnchorFrom looked at: its end, the place its quotes are counted to and
    // their parity there, and for each parity the last closing with quotes of that parity
    // before it (-1: none).
    qsizetype lineEnd_ = -1;
    qsizetype countedTo_ = 0;
    bool oddQuotes_ = false;
    qsizetype lastClosing_[2] = {-1, -1};
    ReaderNotes notes_;
};

bool OmniWebParser::emptyAnchorFrom(qsizetype l, qsizetype lineEnd)
{
    auto closingAt = [this](qsizetype i) {
        return t_.at(i) == u'>' && t_.at(i + 1) == u'<' && t_.at(i + 2) == u'/' && upperAscii(t_.at(i + 3)) == u'A' &&
               t_.at(i + 4) == u'>';
    };
    if (lineEnd != lineEnd_ || l < countedTo_) {
        lineEnd_ = lineEnd;
        countedTo_ = l;
        oddQuotes_ = false;
        lastClosing_[0] = lastClosing_[1] = -1;
        bool odd = false;
        for (qsizetype i = l; i + 5 <= lineEnd; ++i) {
            const char16_t c = t_.at(i);
            if (closingAt(i))
                lastClosing_[odd] = i;
            odd ^= c == u'"';
        }
    }
    for (; countedTo_ < l; ++countedTo_)
        oddQuotes_ ^= t_.at(countedTo_) == u'"';
    return lastClosing_[oddQuotes_] >= l;
}

// Index of the first ">" of s at or after from that lies outside double quotes, or -1.
qsizetype unquotedGreaterThan(const QString &s, qsizetype from)
{
    bool inQuotes = false;
    for (qsizetype i = from; i < s.size(); ++i) {
        if (s[i] == u'"')
            inQuotes = !inQuotes;
        else if (s[i] == u'>' && !inQuotes)
            return i;
    }
    return -1;
}

bool OmniWebParser::bookmark(qsizetype l)
{
    qsizetype end = t_.findCI(endTagA_, l);
    if (end < 0)
        end = t_.size();
    const QString capture = t_.str(l, end);
    BmItemPtr item = BmItem::bmItemNodeType(BmItem::Bookmark);
    append(item);
    const qsizetype gt = unquotedGreaterThan(capture, 0);
    if (gt < 0) {
        out_.failureName = QStringLiteral("Can't find closing > on token");
        out_.failureReason = QStringLiteral("Corrupt file.  tagEnd=%1.  Maybe the following item has a name which "
                                            "begins with an invalid UTF-8 sequence or a stray (unpaired) "
                                            "double-quote?\n\n%2")
                                 .arg(kNotFound)
                                 .arg(capture.left(1024));
        return false;
    }
    item->setName(Value(d_.stringByDecodingAmpEscapes(capture.mid(gt + 1))));
    d_.setValueOfBmItem(*item, capture.left(gt), collection_);
    // A line is a bookmark by its address: one whose value the reader cannot take is empty.
    if (item->objectForKey(BmItem::kUrl).isNil())
        item->setUrl(Value(QString()));
    pos_ = end + 1;
    return true;
}

void OmniWebParser::description(qsizetype l)
{
    qsizetype start = 0, end = 0;
    QString text = descriptionText(t_, l, e_, &start, &end, notes_);
    // One before the first item describes none: the collection itself has no description.
    if (last_ != out_.root.get())
        last_->setComments(Value(d_.stringByDecodingAmpEscapes(text)));
    pos_ = end;
}

void OmniWebParser::folder(qsizetype l, bool h3Prefix)
{
    static const QString endTag = QStringLiteral("</H3>");
    qsizetype end = h3Prefix ? t_.findCI(endTag, l) : lineEndFrom(l);
    if (end < 0)
        end = t_.size();
    const QString capture = t_.str(l, end);
    BmItemPtr item = BmItem::bmItemNodeType(BmItem::Folder);
    append(item);
    const qsizetype anchor = capture.indexOf(QLatin1String("<a"));
    const QString prefix = anchor < 0 ? capture : capture.left(anchor);
    if (anchor >= 0) {
        qsizetype gt = capture.indexOf(u'>', anchor);
        if (gt < 0)
            gt = capture.size();
        d_.setValueOfBmItem(*item, capture.mid(anchor, gt - anchor), collection_);
        qsizetype nameEnd = capture.indexOf(QLatin1String("</a>"), gt);
        if (nameEnd < 0)
            nameEnd = capture.size();
        // An empty name is none: a folder without one is written with an empty anchor.
        if (nameEnd > gt + 1)
            item->setName(Value(d_.stringByDecodingAmpEscapes(capture.mid(gt + 1, nameEnd - gt - 1))));
    }
    if (!prefix.endsWith(QLatin1String("<h3>")))
        item->setObject(QStringLiteral("noH3Tags"), Value(true));
    pos_ = end + 1;
}

void OmniWebParser::separator(qsizetype l)
{
    static const QString emptyAnchorEnd = QStringLiteral("></A>");
    KxLog(5, "Separator!");
    BmItemPtr item = BmItem::bmItemNodeType(BmItem::Separator);
    append(item);
    item->setName(Value(separatorName()));
    qsizetype end = t_.findCI(emptyAnchorEnd, l);
    if (end < 0)
        end = t_.size();
    d_.setValueOfBmItem(*item, t_.str(l, end), collection_);
    // A separator has no address (written, one would make it a bookmark); an address in its
    // tag stays in the tag's text kept with it.
    item->removeObjectForKey(BmItem::kUrl);
    pos_ = std::min(end + emptyAnchorEnd.size(), t_.size());
}

void OmniWebParser::run(qsizetype from)
{
    pos_ = from;
    p_ = out_.root.get();
    last_ = p_;
    const qsizetype n = t_.size();
    while (pos_ < n) {
        const std::optional<TagStart> tag = nextTagStart(t_, pos_);
        if (!tag)
            break;
        const auto [l, c1, c2] = *tag;
        const bool anchor = c1 == u'A' && c2 == u' ';

        // What the rest of the line holds.
        static const QString anchorOpen = QStringLiteral("<a ");
        static const QString href = QStringLiteral("href=");
        const qsizetype lineEnd = lineEndFrom(l);
        bool noHref = true;
        const qsizetype a = t_.findExact(anchorOpen, l);
        if (a >= 0 && a < lineEnd) {
            qsizetype i = a + 3;
            while (i < lineEnd && QChar(t_.at(i)).isSpace())
                ++i;
            noHref = !(i + href.size() <= lineEnd && t_.equals(i, i + href.size(), "href="));
        }
        const bool emptyAnchor = emptyAnchorFrom(l, lineEnd);
        const qsizetype next = lineEnd + e_.size();
        const bool listFollows = next + 3 <= n && t_.equals(next, next + 3, "<dl");

        if (anchor && !noHref && !listFollows) {
            if (!bookmark(l)) {
                failed_ = true;
                return;
            }
        } else if (c1 == u'D' && c2 == u'D') {
            description(l);
        } else if ((c1 == u'H' && c2 == u'3') || listFollows || (anchor && noHref && !emptyAnchor)) {
            folder(l, c1 == u'H' && c2 == u'3');
        } else if (c1 == u'D' && c2 == u'L') {
            // The tag's attributes run to its ">", or to the next tag when that comes first
            // (the writer escapes "<" in them).
            qsizetype gt = t_.find(u'>', l);
            const qsizetype nextTag = t_.find(u'<', l + 1);
            if (gt < 0)
                gt = n;
            if (nextTag >= 0)
                gt = std::min(gt, nextTag);
            if (last_->isContainer()) {
                d_.setValueOfBmItem(*last_, t_.str(l, gt), collection_);
                if (!enterList()) {
                    failed_ = true;
                    return;
                }
            } else {
                ++notes_.listsAfterLeaves;
            }
            pos_ = l + 1;
        } else if (c1 == u'/' && c2 == u'D') {
            if (BmItem *up = p_->parent())
                p_ = up, --pDepth_;
            else
                ++notes_.extraListEnds;
            pos_ = l + 1;
        } else if (c1 == u'B' && c2 == u'O') {
            KxLog(5, "OmniWeb Bookmark Marker!");
            const qsizetype gt = t_.find(u'>', l);
            pos_ = gt < 0 ? n : gt + 1;
        } else if ((c1 == u'H' && c2 == u'R') || ((anchor || (c1 == u'A' && c2 == u'>')) && noHref)) {
            separator(l);
        } else if (c1 == u'/' && c2 == u'B') {
            props_.insert(NetscapeHtmlCodec::kFileFooter, Value(t_.str(l, n)));
            break;
        } else {
            pos_ = passUnknownTag(t_, *tag, notes_);
        }
    }
}

class OmniWebWriter {
public:
    OmniWebWriter(const Dict &props, const NetscapeHtmlCodec::OmniWebDialect &dialect, int fixture, const BmItem *root,
                  bool restoring)
        : props_(props), d_(dialect), fixture_(fixture), root_(root), restoring_(restoring)
    {
        // The file's own line end throughout, for a save too: its footer is written as read.
        const Value &endLine = props.value(NetscapeHtmlCodec::kEndLine);
        e_ = endLine.isString() && !endLine.toString().isEmpty() ? endLine.toString() : QStringLiteral("\n");
    }

    // The line end the file is written with.
    const QString &endLine() const { return e_; }

    void item(const BmItem &i);
    QString out;

private:
    // A container begun: its next child, and whether its list was opened.
    struct Open {
        const BmItem *item;
        size_t next;
        bool list;
    };
    // Writes the beginning of i; a container is left open in open.
    void begin(const BmItem &i, std::vector<Open> &open);
    // The end of a container begun.
    void end(const Open &o);
    // Whether a container is written with a list: when it holds items, was read with one or
    // has list attributes.
    static bool hasList(const BmItem &i)
    {
        return !i.children().empty() || !i.objectForKey(QStringLiteral("omniweblisttext")).isNil() ||
               !i.objectForKey(QStringLiteral("archivedictionary")).isNil() ||
               !i.objectForKey(QStringLiteral("delegateclass")).isNil();
    }
    void description(const BmItem &i)
    {
        const Value &c = i.objectForKey(kKeyComments);
        if (c.isNil())
            return;
        out += QLatin1String("<dd>");
        out += d_.stringByEncodingWithAmpEscapes(valueText(c));
        out += e_;
    }

    const Dict &props_;
    const NetscapeHtmlCodec::OmniWebDialect &d_;
    int fixture_;
    const BmItem *root_;
    bool restoring_;  // in the encoding read; otherwise a save, in UTF-8
    QString e_;
};

void OmniWebWriter::item(const BmItem &top)
{
    // Depth first with a list of open containers in place of the call stack, so a tree of any
    // depth is written.
    std::vector<Open> open;
    begin(top, open);
    while (!open.empty()) {
        Open &o = open.back();
        if (o.next < o.item->children().size()) {
            begin(*o.item->children()[o.next++], open);  // o may move from here on
            continue;
        }
        const Open done = o;
        open.pop_back();
        end(done);
    }
}

void OmniWebWriter::begin(const BmItem &i, std::vector<Open> &open)
{
    const uint32_t type = i.nodeType();
    if (type == BmItem::Bookmark) {
        out += QLatin1String("<dt><a");
        d_.appendAllAvailableOptionalAttributes(i, out);
        out += u'>';
        out += d_.stringByEncodingWithAmpEscapes(i.name());
        out += QLatin1String("</a>");
        out += e_;
        description(i);
        return;
    }
    if (type == BmItem::Separator) {
        out += QLatin1String("<dt><a");
        d_.appendAllAvailableOptionalAttributes(i, out);
        out += QLatin1String("></a>");
        out += e_;
        description(i);
        return;
    }
    if (type > BmItem::kMaxContainerType) {
        KxLog(0, "In creating XML data, found unknown tree node type");
        return;
    }
    if (&i == root_) {
        const Value &headerValue = props_.value(NetscapeHtmlCodec::kFileHeader);
        if (headerValue.isString()) {
            QString header = headerValue.toString();
            const QString next = d_.nextIDStringForFixture(fixture_);
            // A save is written in UTF-8: a charset declared otherwise (before the counter)
            // would misread it.
            if (!restoring_) {
                qsizetype counter = header.indexOf(QLatin1String("nextId="));
                if (counter < 0)
                    counter = header.size();
                header = headerDeclaringUtf8(header.left(counter), false) + header.mid(counter);
            }
            if (!next.isNull())
                header.replace(QLatin1String("NEXT_ID_PLACEHOLDER"), next);
            out += header;
        }
    } else {
        const bool h3 = !i.objectForKey(QStringLiteral("noH3Tags")).toBool();
        QString attributes;
        d_.appendAllAvailableOptionalAttributes(i, attributes);
        const QString name = d_.stringByEncodingWithAmpEscapes(i.name());
        // A line without a heading tag is a folder's by itself only when its anchor has a
        // name and attributes, the first not an address; otherwise the list must follow on
        // the next line, and the description comes after it.
        const QStringView first = QStringView(attributes).trimmed();
        const bool lineIsFolder = h3 || (!name.isEmpty() && attributes.startsWith(u' ') &&
                                         !first.startsWith(QLatin1String("href=")));
        out += QLatin1String("<dt>");
        if (h3)
            out += QLatin1String("<h3>");
        out += QLatin1String("<a");
        out += attributes;
        out += u'>';
        out += name;
        out += QLatin1String("</a>");
        if (h3)
            out += QLatin1String("</h3>");
        out += e_;
        if (lineIsFolder)
            description(i);
        const bool list = hasList(i) || !lineIsFolder;
        if (list) {
            out += QLatin1String("<dl");
            d_.appendDLAttributes(i, out);
            out += u'>';
            out += e_;
        }
        if (!lineIsFolder)
            description(i);
        open.push_back({&i, 0, list});
        return;
    }
    const bool list = hasList(i);
    if (list) {
        out += QLatin1String("<dl");
        d_.appendDLAttributes(i, out);
        out += u'>';
        out += e_;
    }
    open.push_back({&i, 0, list});
}

void OmniWebWriter::end(const Open &o)
{
    if (o.list) {
        out += QLatin1String("</dl>");
        out += e_;
    }
}

}  // namespace

NetscapeHtmlCodec::ParseOutcome NetscapeHtmlCodec::parseOmniWebData(const QByteArray *data, Dict &props,
                                                                    OmniWebDialect &dialect, int fixture,
                                                                    const QString &path)
{
    ParseOutcome out;
    out.root = BmItem::bmItemNodeType(BmItem::Root);
    if (!data) {
        out.result = kResultNoData;
        return out;
    }
    const QString fileName = path.mid(path.lastIndexOf(u'/') + 1);
    const QChar collection = fileName.isEmpty() ? QChar() : fileName.at(0);

    QString text;
    platform::StringEncoding stated = platform::kNoStringEncoding;
    platform::StringEncoding used = platform::kNoStringEncoding;
    QString endLine = KxLineEndingLF;
    const int decoded = KxDecodeTextFileData(data, &text, &stated, &used, &endLine);
    props.insert(kStringEncodingStated, Value(stated));
    props.insert(kStringEncodingUsed, Value(used));
    props.insert(kEndLine, Value(endLine));
    if (decoded != 0) {
        out.result = decoded;
        return out;
    }
    props.remove(kFileHeaderLastModifiedDate);

    // The header: all before "nextId=", the counter as a placeholder, the rest of its line.
    const Text<char16_t> t(reinterpret_cast<const char16_t *>(text.utf16()), text.size());
    static const QString nextIdKey = QStringLiteral("nextId=");
    const qsizetype at = text.indexOf(nextIdKey);
    if (at < 0) {
        out.result = kResultCorrupt;
        out.failureName = QStringLiteral("No nextId");
        out.failureReason = QStringLiteral("Corrupt file.  The file has no nextId= and so no header.");
        return out;
    }
    const qsizetype numberStart = at + nextIdKey.size();
    qsizetype numberEnd = numberStart;
    if (numberEnd < t.size() && (t.at(numberEnd) == u'-' || t.at(numberEnd) == u'+'))
        ++numberEnd;
    while (numberEnd < t.size() && t.at(numberEnd) >= u'0' && t.at(numberEnd) <= u'9')
        ++numberEnd;
    dialect.setNextID(intValue(t, numberStart, numberEnd), fixture);
    qsizetype lineEnd = text.indexOf(endLine, numberEnd);
    if (lineEnd < 0)
        lineEnd = text.size();
    // Its line ends as read, which need not all be the file's own.
    const QString header = text.left(at) + nextIdKey + QStringLiteral("NEXT_ID_PLACEHOLDER") +
                           text.mid(numberEnd, lineEnd - numberEnd) + endLine;
    if (KxLogWants(5))
        KxLog(5, "fileHeader = %@", header);
    props.insert(kFileHeader, Value(header));

    OmniWebParser parser(t, endLine, props, dialect, collection, out);
    parser.run(lineEnd);
    if (parser.failed()) {
        out.result = kResultCorrupt;
        return out;
    }
    KxLog(5, "Parsing file data complete.");
    return out;
}

std::optional<QByteArray> NetscapeHtmlCodec::omniWebDataFromRoot(const BmItem &root, const Dict &props,
                                                                 bool restoringAsRead, const OmniWebDialect &dialect,
                                                                 int fixture)
{
    OmniWebWriter writer(props, dialect, fixture, &root, restoringAsRead);
    writer.item(root);
    const Value &footer = props.value(kFileFooter);
    if (footer.isString())
        writer.out += footer.toString();
    else
        writer.out += QStringLiteral("</bookmarkInfo>\n</body>\n</html>\n").replace(u'\n', writer.endLine());

    platform::StringEncoding encoding = platform::kUTF8StringEncoding;
    if (restoringAsRead) {
        const Value &used = props.value(kStringEncodingUsed);
        if (used.isNumber() && platform::TextEncoding::isSupported(platform::StringEncoding(used.toInt())))
            encoding = platform::StringEncoding(used.toInt());
    }
    QByteArray bytes;
    if (!platform::TextEncoding::encode(writer.out, encoding, &bytes)) {
        KxLog(0, "Bookmarks text cannot be written in encoding %@", KxHumanReadableStringEncoding(encoding));
        return std::nullopt;
    }
    return bytes;
}
