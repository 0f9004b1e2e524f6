/*
 * Turns the bytes of an RSS or RDF feed into header and item entries of string pairs, with a small
 * one-pass reader of its own. KxRSS::parse() runs Reader over the data, picks one channel and
 * moves its results into a new KxRSS; initWithData() wraps it and, for unparseable data, keeps a
 * capped copy on disk and alerts the user. Inside Reader, parse() scans the markup and drives
 * open(), text(), entity() and close(), which share one stack of frames. Frames hold views into
 * the caller's bytes until an element closes. With normalize set, each item is tidied as its end
 * tag is reached.
 */
#include "app/stores/KxRSS.h"

#include "framework/KxAlert.h"
#include "framework/KxLog.h"
#include "framework/StringExtras.h"
#include "platform/FileIO.h"
#include "platform/StandardPaths.h"
#include "platform/UserAccount.h"

#include <QDateTime>
#include <QFile>
#include <QHash>

#include <cstring>
#include <unistd.h>

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A colon counts as a name character, so "rss:item" and "smh:bkmk_label" are each scanned as one
// name.
bool isNameChar(char c)
{
    return !isSpace(c) && c != '>' && c != '/' && c != '=' && c != '<' && c != '"' && c != '\'' && c != '&'
        && c != ';';
}

// The element's name without a leading "rss:".
QByteArrayView keyOf(QByteArrayView name)
{
    return name.startsWith("rss:") ? name.sliced(4) : name;
}

// The value of an attribute in a tag's raw attribute text; null when absent.
QString attributeValue(QByteArrayView attrs, QByteArrayView attributeName)
{
    qsizetype k = 0;
    while (k < attrs.size()) {
        while (k < attrs.size() && isSpace(attrs[k]))
            ++k;
        const qsizetype nameStart = k;
        while (k < attrs.size() && attrs[k] != '=' && !isSpace(attrs[k]))
            ++k;
        const QByteArrayView name = attrs.sliced(nameStart, k - nameStart);
        while (k < attrs.size() && (isSpace(attrs[k]) || attrs[k] == '='))
            ++k;
        // A name with no quoted value after it ends the whole search with null, so attributes
        // further on are not looked at.
        if (k >= attrs.size() || (attrs[k] != '"' && attrs[k] != '\''))
            return {};
        const char quote = attrs[k++];
        const qsizetype valueStart = k;
        while (k < attrs.size() && attrs[k] != quote)
            ++k;
        if (name == attributeName)
            return QString::fromUtf8(attrs.sliced(valueStart, k - valueStart));
        ++k;
    }
    return {};
}

// The text of an entity reference: the known ones decoded, any other written back as it
// stands. Pieces are views of the data or of constant text, valid for the whole parse.
void entityPieces(QByteArrayView name, QByteArrayView out[3], int *n)
{
    static const struct {
        const char *name;
        const char *text;
    } known[] = {{"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"amp", "&"}, {"apos", "'"},
                 {"rsquo", "\xE2\x80\x99"}, {"lsquo", "\xE2\x80\x98"}};
    for (const auto &k : known)
        if (name == k.name) {
            out[0] = QByteArrayView(k.text);
            *n = 1;
            return;
        }
    // Numeric references take this path too: &#39; is appended as "&", "#39" and ";", so the value
    // holds the same five characters again.
    out[0] = QByteArrayView("&");
    out[1] = name;
    out[2] = QByteArrayView(";");
    *n = 3;
}

// Reads a document in one pass. Each open element is a frame; the elements whose values are
// reported (the channel's header elements, the image's, the items') collect their values as
// they go: the texts of their direct children, the known entities decoded, and the names of
// their child elements.
class Reader {
public:
    // The order matters: collects() takes HeaderField and every role after it, except Item, as
    // collecting. Where a new role is placed decides whether its text is kept.
    enum Role : uint8_t { Ignore, Top, Channel, HeaderField, HeaderImage, ImageField, Item, ItemField };

    // What one channel element gave (the last of each name wins).
    struct ChannelResult {
        bool seen = false;
        bool headerDone = false;
        KxRSS::Entry header;
        std::vector<KxRSS::Entry> items;
    };

    // Only a pointer into data is kept, so the bytes must stay alive and unchanged while the
    // reader works. Offsets are 32-bit, so data must be smaller than 2 GiB.
    explicit Reader(const QByteArray &data, bool normalize)
        : d_(data.constData()), n_(int32_t(data.size())), normalize_(normalize)
    {
        // Frame 0 belongs to no element: it stays an Ignore frame and acts as the root's parent,
        // so frames_[depth_] is valid at depth 0 as well.
        frames_.resize(64);
    }

    bool parse();

    bool isRdf = false;
    bool sawTop = false;
    QString version;
    ChannelResult channels[2];  // "channel", "rss:channel"
    std::vector<KxRSS::Entry> rdfItems;

private:
    struct Frame {
        int32_t off = 0, len = 0;  // the name
        Role role = Ignore;
        uint8_t channel = 0;
        bool lastWasEntity = false;
        // The value collected so far: one piece kept as a view, more copied together.
        int pieces = 0;
        QByteArrayView single;
        QByteArray buffer;
        void reset()
        {
            pieces = 0;
            buffer.clear();
            lastWasEntity = false;
        }
        // The first piece costs no copy; a second one moves the value into buffer. "Tom &amp;
        // Jerry" arrives as "Tom ", "&" and " Jerry": the first stays a view, the second makes the
        // buffer "Tom &", the third completes "Tom & Jerry".
        void append(QByteArrayView piece)
        {
            if (pieces == 0) {
                single = piece;
            } else {
                if (pieces == 1)
                    buffer = single.toByteArray();
                buffer.append(piece);
            }
            ++pieces;
        }
        // An element with no pieces gives an empty string, not null, so it can be told from a
        // missing key, for which Entry::value() gives null.
        QString value() const
        {
            return pieces == 0 ? QStringLiteral("") : QString::fromUtf8(pieces == 1 ? single : QByteArrayView(buffer));
        }
        bool collects() const { return role >= HeaderField && role != Item; }
    };

    QByteArrayView name(const Frame &f) const { return QByteArrayView(d_ + f.off, f.len); }
    int32_t find(const char *what, int32_t from) const
    {
        const qsizetype at = QByteArrayView(d_ + from, n_ - from).indexOf(QByteArrayView(what));
        return at < 0 ? -1 : int32_t(from + at);
    }
    // The ">" that ends a tag, from `from` on: quoted text does not count, nor, with brackets,
    // anything inside [ ] (a declaration's internal subset). n_ when there is none.
    int32_t tagEnd(int32_t from, bool brackets) const
    {
        // For <!DOCTYPE rss [<!ENTITY a "b">]> with brackets set, "[" raises depth to 1, so the
        // first ">" is passed over; "]" brings it back to 0 and the last ">" is returned. Without
        // brackets depth stays 0 and only quotes hide a ">".
        int depth = 0;
        char quote = 0;
        for (int32_t j = from; j < n_; ++j) {
            const char x = d_[j];
            if (quote) {
                if (x == quote)
                    quote = 0;
            } else if (x == '"' || x == '\'') {
                quote = x;
            } else if (brackets && (x == '[' || x == ']')) {
                depth += x == '[' ? 1 : -1;
            } else if (x == '>' && depth <= 0) {
                return j;
            }
        }
        return n_;
    }
    // Names repeat in item after item, so each is converted once and then shared. The lookup wraps
    // the bytes without copying them; only a new name is copied into the hash. The reference
    // returned points into keys_, so use it before another call that may insert.
    const QString &key(QByteArrayView name)
    {
        const QByteArrayView k = keyOf(name);
        auto it = keys_.constFind(QByteArray::fromRawData(k.data(), k.size()));
        if (it == keys_.constEnd())
            it = keys_.insert(k.toByteArray(), QString::fromUtf8(k));
        return *it;
    }

    void open(int32_t nameOff, int32_t nameLen, QByteArrayView attrs);
    void close();
    void text(int32_t off, int32_t len, bool white, bool beforeEntity)
    {
        Frame &f = frames_[size_t(depth_)];
        if (!f.collects())
            return;
        // Text made only of white space is layout between elements, and is dropped; beside
        // an entity reference it is part of the text ("a &amp; b").
        if (white && !beforeEntity && !f.lastWasEntity)
            return;
        f.append(QByteArrayView(d_ + off, len));
        f.lastWasEntity = false;
    }
    void entity(QByteArrayView entityName)
    {
        Frame &f = frames_[size_t(depth_)];
        if (!f.collects())
            return;
        QByteArrayView pieces[3];
        int n = 0;
        entityPieces(entityName, pieces, &n);
        for (int i = 0; i < n; ++i)
            f.append(pieces[i]);
        f.lastWasEntity = true;
    }

    const char *d_;
    int32_t n_;
    bool normalize_;
    std::vector<Frame> frames_;
    int depth_ = 0;
    KxRSS::Entry item_;
    QHash<QByteArray, QString> keys_;
};

// Pushes a frame whose role follows from the parent's role and the element's name. Below a plain
// field or an ignored element everything is Ignore: such frames still have to match their end
// tags, but their text is dropped.
void Reader::open(int32_t nameOff, int32_t nameLen, QByteArrayView attrs)
{
    Frame &parent = frames_[size_t(depth_)];
    const QByteArrayView elementName(d_ + nameOff, nameLen);
    // For <title>Big <b>News</b></title> the title collects "Big " and then the name "b"; "News"
    // falls to the ignored inner frame, so the value is "Big b".
    if (parent.collects()) {
        parent.append(elementName);  // a child element gives its name to the value
        parent.lastWasEntity = false;
    }
    Role role = Ignore;
    uint8_t channel = parent.channel;
    switch (parent.role) {
    case Ignore:
        if (depth_ == 0) {
            if (elementName == "rss") {
                role = Top;
                version = attributeValue(attrs, "version");
            } else if (elementName == "rdf:RDF") {
                role = Top;
                isRdf = true;
            }
            sawTop = role == Top;
        }
        break;
    case Top:
        if (elementName == "channel" || elementName == "rss:channel") {
            role = Channel;
            channel = elementName == "channel" ? 0 : 1;
            channels[channel] = ChannelResult();
            channels[channel].seen = true;
        } else if (isRdf && keyOf(elementName) == "item") {
            role = Item;
        }
        break;
    case Channel: {
        ChannelResult &c = channels[channel];
        const QByteArrayView k = keyOf(elementName);
        // The first item ends the header: a title or link standing after it directly under the
        // channel is not stored. In an RDF document an item here stays ignored, since there the
        // items are taken from beside the channel, under the root.
        if (k == "item") {
            c.headerDone = true;
            if (!isRdf)
                role = Item;
        } else if (!c.headerDone) {
            role = k == "image" ? HeaderImage : HeaderField;
        }
        break;
    }
    case HeaderImage:
        role = ImageField;
        break;
    case Item:
        role = ItemField;
        break;
    default:
        break;
    }
    // One item_ is enough because items do not nest: an "item" inside an item is just another
    // ItemField.
    if (role == Item)
        item_ = KxRSS::Entry();
    ++depth_;
    // Growing the stack may move the frames, so parent must not be used from here on, and f is
    // taken only after the resize.
    if (size_t(depth_) >= frames_.size())
        frames_.resize(frames_.size() * 2);
    Frame &f = frames_[size_t(depth_)];
    f.reset();
    f.off = nameOff;
    f.len = nameLen;
    f.role = role;
    f.channel = channel;
}

// Stores the innermost frame's value where its role says, then pops the frame. depth_ must be
// above 0: parse() checks that for an end tag, and open() has just raised it for an empty element.
void Reader::close()
{
    Frame &f = frames_[size_t(depth_)];
    switch (f.role) {
    case HeaderField:
    case HeaderImage:
        channels[f.channel].header.insert(key(name(f)), f.value());
        break;
    case ImageField:
        // In a header, <image><url>u</url></image> stores "imageurl" = "u" when url closes, and
        // then "image" = "url", the child's name, when image closes.
        channels[f.channel].header.insert(QStringLiteral("image") + key(name(f)), f.value());
        break;
    case ItemField: {
        const QString &k = key(name(f));
        QString v = f.value();
        // Labels "work" and "news" end up as "work, news"; any other field that repeats keeps its
        // last value.
        if (k == QLatin1String("smh:bkmk_label") && item_.contains(k))
            item_.appendToValue(k, QStringLiteral(", ") + v);  // all labels in one string
        else
            item_.insert(k, v);
        break;
    }
    case Item:
        // Normalizing has to wait for the item's end tag: link and title may be derived from the
        // description, which can come after them.
        if (normalize_)
            KxRSS::normalizeRSSItem(item_);
        (isRdf ? rdfItems : channels[f.channel].items).push_back(std::move(item_));
        item_ = KxRSS::Entry();
        break;
    default:
        break;
    }
    --depth_;
}

// Returns true only for a single root element with all tags matched and closed. An unfinished
// construct, an end tag that does not fit, a second root or text outside the root gives false at
// once. Channels and items gathered up to then remain in the reader, so use them only after true.
bool Reader::parse()
{
    int32_t i = 0;
    bool sawRoot = false;
    while (i < n_) {
        const char c = d_[i];
        if (c == '<') {
            if (i + 1 >= n_)
                return false;
            const char c1 = d_[i + 1];
            if (c1 == '?') {
                const int32_t end = find("?>", i + 2);
                if (end < 0)
                    return false;
                i = end + 2;
            } else if (c1 == '!') {
                if (QByteArrayView(d_ + i, n_ - i).startsWith("<!--")) {
                    const int32_t end = find("-->", i + 4);
                    if (end < 0)
                        return false;
                    i = end + 3;
                } else if (QByteArrayView(d_ + i, n_ - i).startsWith("<![CDATA[")) {
                    const int32_t end = find("]]>", i + 9);
                    if (end < 0)
                        return false;
                    // CDATA is appended as it stands, with white space kept and entities not
                    // decoded. This is how HTML in a description survives with its tags:
                    // <![CDATA[<b>x</b>]]> adds "<b>x</b>".
                    if (depth_ > 0 && frames_[size_t(depth_)].collects()) {
                        frames_[size_t(depth_)].append(QByteArrayView(d_ + i + 9, end - (i + 9)));
                        frames_[size_t(depth_)].lastWasEntity = false;
                    }
                    i = end + 3;
                } else {
                    // A document type declaration, its internal subset included: skipped.
                    // Nothing declared there is ever expanded or fetched.
                    const int32_t j = tagEnd(i + 2, true);
                    if (j >= n_)
                        return false;
                    i = j + 1;
                }
            } else if (c1 == '/') {
                int32_t j = i + 2;
                while (j < n_ && isNameChar(d_[j]))
                    ++j;
                const QByteArrayView closing(d_ + i + 2, j - (i + 2));
                while (j < n_ && d_[j] != '>')
                    ++j;
                // The end tag must name the innermost open element exactly, prefix included:
                // </item> does not close <rss:item>.
                if (j >= n_ || depth_ == 0 || name(frames_[size_t(depth_)]) != closing)
                    return false;
                close();
                i = j + 1;
            } else {
                int32_t j = i + 1;
                while (j < n_ && isNameChar(d_[j]))
                    ++j;
                if (j == i + 1)
                    return false;
                if (depth_ == 0 && sawRoot)
                    return false;  // a second root element
                const int32_t nameEnd = j;
                j = tagEnd(j, false);
                if (j >= n_)
                    return false;
                // For "<br/>" starting at 0, nameEnd is 3 and j is 4; the "/" at 3 marks the
                // element as empty, and the attribute text gets length 4 - 1 - 3 = 0. An empty
                // element is opened and closed at once, so it still stores an empty value.
                const bool empty = d_[j - 1] == '/';
                if (depth_ == 0)
                    sawRoot = true;
                open(i + 1, nameEnd - (i + 1), QByteArrayView(d_ + nameEnd, (empty ? j - 1 : j) - nameEnd));
                if (empty)
                    close();
                i = j + 1;
            }
        } else if (c == '&') {
            int32_t j = i + 1;
            // A name may have at most 63 characters, none of them white space, "&" or "<". In
            // "AT&T news" the scan stops at the space without finding ";", so the ampersand is
            // taken as text and scanning resumes at the "T".
            while (j < n_ && j - i < 64 && d_[j] != ';' && d_[j] != '&' && d_[j] != '<' && !isSpace(d_[j]))
                ++j;
            if (j < n_ && d_[j] == ';' && j > i + 1) {
                if (depth_ > 0)
                    entity(QByteArrayView(d_ + i + 1, j - (i + 1)));
                i = j + 1;
            } else {
                // A bare ampersand: kept as text.
                if (depth_ > 0)
                    text(i, 1, false, false);
                i = i + 1;
            }
        } else {
            int32_t j = i;
            bool white = true;
            while (j < n_ && d_[j] != '<' && d_[j] != '&') {
                if (white && !isSpace(d_[j]))
                    white = false;
                ++j;
            }
            // Passing on whether "&" comes next lets text() keep a lone space before a reference,
            // as between the two in "&lt; &gt;".
            if (depth_ > 0)
                text(i, j - i, white, j < n_ && d_[j] == '&');
            else if (!white)
                return false;  // text outside the root element
            i = j;
        }
    }
    // Data with only comments or white space have no root and fail here, as does a root that was
    // never closed.
    return sawRoot && depth_ == 0;
}

}  // namespace

KxRSS::Entry::Entry(std::initializer_list<std::pair<QString, QString>> entries)
{
    for (const auto &[key, value] : entries)
        insert(key, value);
}

// A linear search through pairs kept in order of first insertion. insert() uses it to overwrite an
// existing key in place, so a repeated key keeps its position and takes the new value.
qsizetype KxRSS::Entry::find(const QString &key) const
{
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].first == key)
            return qsizetype(i);
    return -1;
}

QString KxRSS::Entry::value(const QString &key) const
{
    const qsizetype at = find(key);
    return at < 0 ? QString() : entries_[size_t(at)].second;
}

void KxRSS::Entry::insert(const QString &key, const QString &value)
{
    const qsizetype at = find(key);
    if (at >= 0) {
        entries_[size_t(at)].second = value;
        return;
    }
    if (entries_.empty())
        entries_.reserve(8);
    entries_.emplace_back(key, value);
}

void KxRSS::Entry::appendToValue(const QString &key, const QString &more)
{
    const qsizetype at = find(key);
    if (at < 0)
        insert(key, more);
    else
        entries_[size_t(at)].second += more;
}

std::unique_ptr<KxRSS> KxRSS::initWithTitle(const QString &title, const QString &description)
{
    std::unique_ptr<KxRSS> rss(new KxRSS);
    rss->headerItems_.insert(QStringLiteral("title"), title);
    rss->headerItems_.insert(QStringLiteral("description"), description);
    rss->version_ = QStringLiteral("synthetic");
    return rss;
}

// Tells two failures apart: empty or malformed data are Unparseable, while well-formed data
// without a known root or a channel are NoChannel. It shows and writes nothing itself, and failure
// may be null.
std::unique_ptr<KxRSS> KxRSS::parse(const QByteArray &data, bool normalize, Failure *failure)
{
    auto fail = [failure](Failure f) {
        if (failure)
            *failure = f;
        return std::unique_ptr<KxRSS>();
    };
    if (failure)
        *failure = Failure::None;
    if (data.isEmpty())
        return fail(Failure::Unparseable);
    Reader reader(data, normalize);
    if (!reader.parse())
        return fail(Failure::Unparseable);
    // The channel: "channel" inside the root "rss" (or "rdf:RDF" for RSS 1.0), else
    // "rss:channel".
    Reader::ChannelResult *channel = reader.channels[0].seen ? &reader.channels[0]
        : reader.channels[1].seen                             ? &reader.channels[1]
                                                              : nullptr;
    if (!reader.sawTop || !channel)
        return fail(Failure::NoChannel);
    std::unique_ptr<KxRSS> rss(new KxRSS);
    rss->flRdf_ = reader.isRdf;
    rss->headerItems_ = std::move(channel->header);
    rss->newsItems_ = std::move(reader.isRdf ? reader.rdfItems : channel->items);
    rss->version_ = reader.isRdf ? QStringLiteral("rdf") : reader.version;
    return rss;
}

// The name is made from the user's name and a count of whole seconds, so two calls within the same
// second give the same path. The count is shifted by a constant and is not a Unix time.
QString KxRSS::badDataPath()
{
    const qint64 seconds = QDateTime::currentSecsSinceEpoch() - 978307200;
    return QStringLiteral("%1/GoogleBad.%2.%3.data")
        .arg(platform::StandardPaths::stateDirectory(QStringLiteral("quendle")),
             platform::UserAccount::userName(getuid()))
        .arg(seconds);
}

std::unique_ptr<KxRSS> KxRSS::initWithData(const QByteArray &data, bool normalize, Failure *failure)
{
    Failure why = Failure::None;
    std::unique_ptr<KxRSS> rss = parse(data, normalize, &why);
    if (failure)
        *failure = why;
    // A missing channel also returns here, with a null result and no alert; only unparseable data
    // go on to be kept and reported.
    if (why != Failure::Unparseable)
        return rss;
    // The data hold the user's bookmarks: kept for a look later where only the user reads
    // them, and no more of them than a look needs.
    QString kept;
    if (!data.isEmpty()) {
        const QString path = badDataPath();
        QString error;
        // kept is set only after the write succeeded, so the alert below never names a file that
        // was not written.
        if (platform::FileIO::writePrivately(path, data.left(kBadDataCapBytes), &error))
            kept = path;
        else
            KxLog(0, "Could not keep the data Google sent: %@", error);
    }
    KxLog(0, "Could not parse RSS data (%i bytes)", int(data.size()));
    QString text = QStringLiteral("Could not parse data from Google containing some bookmarks.\n\nSome of your Google "
                                  "Bookmarks may be missing.");
    if (!kept.isEmpty())
        text += QStringLiteral("\n\nThe data Google sent were kept in %1 (readable by you alone).").arg(kept);
    KxAlert::runModalDialogTitle(QStringLiteral(""), text, {}, 1);
    return {};
}

// Fills the gaps of an item in a fixed order: the description is trimmed first because the link
// and title fall back on it. Afterwards the item always has all three keys, though description and
// link may be empty.
void KxRSS::normalizeRSSItem(Entry &item)
{
    using namespace rsshelp;
    const QString description = trimWhiteSpace(item.value(QStringLiteral("description")));
    item.insert(QStringLiteral("description"), description);
    const bool hasDescription = !description.isEmpty();

    QString link = item.value(QStringLiteral("link"));
    if (stringIsEmpty(link) && hasDescription) {
        // For <a href="a.html">Home</a> the second piece starts right after the opening quote, and
        // its part up to the next quote is "a.html". Without any href the link becomes empty.
        const QStringList pieces = description.split(QStringLiteral("href=\""));
        link = pieces.size() >= 2 ? pieces.at(1).section(QLatin1Char('"'), 0, 0) : QString();
    }
    item.insert(QStringLiteral("link"), trimWhiteSpace(link));

    QString title = trimWhiteSpace(stripHTML(item.value(QStringLiteral("title"))));
    if (title.isEmpty()) {
        if (hasDescription) {
            // Takes the text between the first ">" and the next "<": the same <a
            // href="a.html">Home</a> gives "Home". If nothing is left, the first five words of the
            // stripped description are used, and "..." is added even when there are fewer.
            const qsizetype gt = description.indexOf(QLatin1Char('>'));
            if (gt >= 0) {
                const qsizetype lt = description.indexOf(QLatin1Char('<'), gt + 1);
                title = trimWhiteSpace(stripHTML(description.mid(gt + 1, lt < 0 ? -1 : lt - gt - 1)));
            }
            if (title.isEmpty())
                title = trimWhiteSpace(ellipsizeAfterNWords(trimWhiteSpace(stripHTML(description)), 5))
                    + QStringLiteral("...");
        }
        title = trimWhiteSpace(stripHTML(title));
        // Reached only without a description, since the fallback above yields at least "...".
        if (title.isEmpty())
            title = QStringLiteral("Untitled");
    }
    // With no description to lose, a title over 50 characters is moved there whole, and the title
    // itself is cut to seven words and "...".
    if (!hasDescription && title.size() > 50) {
        item.insert(QStringLiteral("description"), title);
        title = ellipsizeAfterNWords(trimWhiteSpace(stripHTML(title)), 7) + QStringLiteral("...");
    }
    item.insert(QStringLiteral("title"), title);

    // A cheap test for a possible entity reference. The title keeps its raw form, and the decoded
    // one goes under its own key; tags are stripped after decoding so that any it brings out are
    // removed too.
    if (title.contains(QLatin1Char('&')) && title.contains(QLatin1Char(';'))) {
        QString converted = trimWhiteSpace(stripHTML(KxStringByDecodingXMLEntities(title)));
        item.insert(QStringLiteral("convertedTitle"), converted.isEmpty() ? QStringLiteral("Untitled") : converted);
    }
}

namespace rsshelp {

QString trimWhiteSpace(const QString &s)
{
    return s.trimmed();
}

// Splits at single spaces, so doubled spaces count as empty words. "a b c" with n = 2 gives "a b";
// the dots are left to the caller.
QString ellipsizeAfterNWords(const QString &s, int n)
{
    const QStringList words = s.split(QLatin1Char(' '));
    if (words.size() <= n)
        return s;
    return words.mid(0, n).join(QLatin1Char(' '));
}

bool stringIsEmpty(const QString &s)
{
    return s.isEmpty() || trimWhiteSpace(s).isEmpty();
}

// Each outermost tag leaves one space so that words do not run together: "one<br>two" becomes "one
// two". Tags at the ends leave spaces there, which the callers trim.
QString stripHTML(const QString &s)
{
    QString out;
    out.reserve(s.size());
    int depth = 0;
    for (const QChar c : s) {
        if (c == QLatin1Char('<')) {
            ++depth;
        } else if (c == QLatin1Char('>')) {
            --depth;
            if (depth == 0)
                out += QLatin1Char(' ');
        } else if (depth == 0) {
            out += c;
        }
    }
    return out;
}

}  // namespace rsshelp
