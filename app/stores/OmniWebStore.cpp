#include "app/stores/OmniWebStore.h"

#include "framework/KxLog.h"
#include "framework/KxTextFileDecoding.h"
#include "itemcore/BmItem.h"
#include "itemcore/UrlHelpers.h"
#include "platform/Bundle.h"
#include "platform/FileIO.h"
#include "platform/UserDefaults.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <functional>

using platform::Array;
using platform::Dict;
using platform::Value;

const QString OmniWebStore::kAnchorTagTextKey = QStringLiteral("omniwebanchortext");
const QString OmniWebStore::kListTagTextKey = QStringLiteral("omniweblisttext");

namespace {

const bool registered =
    (Store::registerStoreClass(QStringLiteral("OmniWebStore"), OmniWebStore::storeWithBmDoc), true);

const QString kLastCheckedTime = QStringLiteral("lastcheckedtime");
const QString kWordCount = QStringLiteral("wordcount");
const QString kCheckFrequency = QStringLiteral("checkfrequency");
const QString kStatus = QStringLiteral("omniwebstatus");
const QString kForms = QStringLiteral("omniwebforms");
const QString kValidator = QStringLiteral("validator");
const QString kDelegateClass = QStringLiteral("delegateclass");
const QString kArchiveDictionary = QStringLiteral("archivedictionary");
const QString kShortcut = QStringLiteral("shortcut");
const QString kLastVisitedDate = QStringLiteral("lastvisiteddate");
const QString kVisitCount = QStringLiteral("visitcount");
const QString &kAnchorTagText = OmniWebStore::kAnchorTagTextKey;
const QString &kListTagText = OmniWebStore::kListTagTextKey;

// History file keys.
const QString kHistoryVersion = QStringLiteral("historyVersion");
const QString kEntries = QStringLiteral("entries");
const QString kHistoryUrl = QStringLiteral("url");
const QString kNumberOfVisits = QStringLiteral("numberOfVisits");
const QString kTimeInterval = QStringLiteral("timeInterval");
const QString kTitle = QStringLiteral("title");
// Shortcut entry keys.
const QString kFormat = QStringLiteral("format");
const QString kMethod = QStringLiteral("method");
const QString kEntryName = QStringLiteral("name");

QString valueText(const Value &v)
{
    if (v.isString())
        return v.toString();
    if (v.isNumber())
        return QString::number(v.toInt());
    return v.debugDescription();
}

// An unquoted attribute value as written: what would end it or the tag is escaped by the
// codec; an "=" is escaped too when the value holds one of the attribute keys followed by
// "=", which the reader would otherwise take for that attribute.
QString unquotedValue(const QString &value)
{
    static const char *const keys[] = {"href=", "lastCheckedTime=", "wordCount=", "checkFrequency=", "status=",
                                       "forms=", "bookmarkid=", "validator=", "delegateClass=",
                                       "archiveDictionary="};
    QString escaped = NetscapeHtmlCodec::escapedAttributeValue(value, false, true);
    for (const char *key : keys) {
        if (escaped.contains(QLatin1String(key), Qt::CaseInsensitive)) {
            escaped.replace(QLatin1Char('='), QLatin1String("&#61;"));
            break;
        }
    }
    return escaped;
}

bool isStrictlyInside(const BmItem &item, bool (BmItem::*test)() const)
{
    for (const BmItem *p = item.parent(); p; p = p->parent())
        if ((p->*test)())
            return true;
    return false;
}

}  // namespace

OmniWebStore::OmniWebStore(const std::weak_ptr<StoreDocLink> &doc) : HtmlTypeStore(doc)
{
    filePropertiesBar_ = Value(Dict{});
    filePropertiesMenu_ = Value(Dict{});
    filePropertiesShared_ = Value(Dict{});
    Dict table;
    const platform::Bundle *bundle = platform::Bundle::mainBundle();
    const QString path =
        bundle ? bundle->pathForResource(QStringLiteral("AmpEscapes"), QStringLiteral("plist")) : QString();
    QByteArray data;
    if (!path.isEmpty() && platform::FileIO::readAll(path, &data)) {
        const Value plist = platform::PropertyList::read(data);
        if (plist.isDict())
            table = plist.dict();
    }
    if (table.isEmpty())
        KxLog(0, "No OmniWeb character reference table: references are written as numbers.");
    setOmniWebAmpEscapeNumbersFromSequences(table);
}

void OmniWebStore::setOmniWebAmpEscapeNumbersFromSequences(const Dict &table)
{
    numbersFromSequences_ = table;
    sequencesFromNumbers_.clear();
    for (const auto &[name, number] : table)
        if (number.isNumber())
            sequencesFromNumbers_.insert(QString::number(number.toInt()), Value(name));
}

Dict *OmniWebStore::mutableFilePropertiesForFixture(int fixture)
{
    Value *v = fixture == kFixtureBar    ? &filePropertiesBar_
               : fixture == kFixtureMenu ? &filePropertiesMenu_
               : fixture == kFixtureShared ? &filePropertiesShared_
                                           : nullptr;
    if (!v)
        return nullptr;
    if (!v->isDict())
        *v = Value(Dict{});
    return &v->mutableDict();
}

// ------------------------------------------------------------------ counters

int &OmniWebStore::nextIDForFixture(int fixture)
{
    switch (fixture) {
    case kFixtureBar: return nextBarID_;
    case kFixtureMenu: return nextMenuID_;
    case kFixtureShared: return nextSharedID_;
    default: return otherFixtureID_;
    }
}

QString OmniWebStore::nextIDStringForFixture(int fixture) const
{
    switch (fixture) {
    case kFixtureBar: return QString::number(nextBarID_);
    case kFixtureMenu: return QString::number(nextMenuID_);
    case kFixtureShared: return QString::number(nextSharedID_);
    default: return QString::number(fixture);
    }
}

void OmniWebStore::setNextID(int nextID, int fixture)
{
    if (fixture >= kFixtureBar && fixture <= kFixtureShared)
        nextIDForFixture(fixture) = nextID;
}

QString OmniWebStore::identifierPrefix() const
{
    const BrowfilePtr record = browfile();
    if (!record || record->storeMedia() == Browfile::kStoreMediaThisHome)
        return QString();
    return record->identifier();
}

QString OmniWebStore::newOmniWebIDForBmItem(const BmItem &item)
{
    QString id;
    auto numbered = [&](const char *prefix, int fixture) {
        int &next = nextIDForFixture(fixture);
        id = QLatin1String(prefix) + QString::number(next);
        ++next;
    };
    if (isStrictlyInside(item, &BmItem::isBookmarksBar))
        numbered("OWB:", kFixtureBar);
    else if (isStrictlyInside(item, &BmItem::isBookmarksMenu))
        numbered("OWM:", kFixtureMenu);
    else if (item.isBookmarksBar())
        id = QStringLiteral("OXB:1");
    else if (item.isBookmarksMenu())
        id = QStringLiteral("OXM:1");
    else if (item.isBookmarksShared())
        id = QStringLiteral("OXS:1");
    else
        numbered("OWS:", kFixtureShared);
    return identifierPrefix() + id;
}

// ------------------------------------------------------------------ character references

bool OmniWebStore::isOmniWebDisallowedCharacter(char16_t c)
{
    return c > 126 || c == u'<' || c == u'>' || c == u'&' || c == u'"' || c == u'\n' || c == u'\r';
}

QString OmniWebStore::ampEscapeSequenceForChar(char16_t c) const
{
    const Value &name = sequencesFromNumbers_.value(QString::number(int(c)));
    if (name.isString())
        return QLatin1Char('&') + name.toString() + QLatin1Char(';');
    return QStringLiteral("&#%1;").arg(int(c));
}

QString OmniWebStore::stringByEncodingWithAmpEscapes(const QString &text) const
{
    const char16_t *s = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && !isOmniWebDisallowedCharacter(s[i]))
        ++i;
    if (i == n)
        return text;
    QString out;
    out.reserve(n + 16);
    out.append(QStringView(s, i));
    for (; i < n; ++i) {
        if (isOmniWebDisallowedCharacter(s[i]))
            out += ampEscapeSequenceForChar(s[i]);
        else
            out += QChar(s[i]);
    }
    return out;
}

QString OmniWebStore::stringCharacterByConvertingAmpInnerSequence(const QString &inner) const
{
    int code = 0;
    if (inner.startsWith(u'#') && inner.size() >= 2) {
        // The decimal value of the digits that lead the rest ("x41" has none: 0).
        qint64 n = 0;
        for (qsizetype i = 1; i < inner.size() && inner[i].isDigit() && inner[i].unicode() < 128; ++i) {
            n = n * 10 + (inner[i].unicode() - u'0');
            if (n > 0x7fffffff)
                break;
        }
        code = int(n & 0xffff);
    } else {
        code = int(numbersFromSequences_.value(inner).toInt()) & 0xffff;
    }
    if (code == 0)
        return QLatin1Char('&') + inner + QLatin1Char(';');
    return QString(QChar(char16_t(code)));
}

QString OmniWebStore::stringByDecodingAmpEscapes(const QString &text) const
{
    qsizetype amp = text.indexOf(u'&');
    if (amp < 0)
        return text;
    QString out = text;
    while (amp >= 0) {
        const qsizetype semicolon = out.indexOf(u';', amp + 1);
        if (semicolon < 0) {
            KxLog(0, "Found ampersand at %i without any following semicolon in OmniWeb string on next line:\n%@",
                  int(amp), KxLogPrivate(out));
            break;
        }
        const QString replacement = stringCharacterByConvertingAmpInnerSequence(out.mid(amp + 1, semicolon - amp - 1));
        out.replace(amp, semicolon - amp + 1, replacement);
        amp = out.indexOf(u'&', amp + replacement.size());
    }
    return out;
}

// ------------------------------------------------------------------ attributes

namespace {

// The attributes the store reads from a tag, in the order it writes them: a line's anchor
// holds the first eight and is read for all, a list tag holds and is read for the last two
// (other attributes of a list tag are kept with its text).
struct TagKey {
    const char *name;
    bool quoted;
    const QString *property;  // null for the address and the identifier
};
const TagKey kTagKeys[] = {
    {"href", true, nullptr},
    {"lastCheckedTime", false, &kLastCheckedTime},
    {"wordCount", false, &kWordCount},
    {"checkFrequency", false, &kCheckFrequency},
    {"status", false, &kStatus},
    {"forms", false, &kForms},
    {"bookmarkid", false, nullptr},
    {"validator", true, &kValidator},
    {"delegateClass", false, &kDelegateClass},
    {"archiveDictionary", false, &kArchiveDictionary},
};
constexpr int kTagKeyCount = int(std::size(kTagKeys));
constexpr int kHrefKey = 0, kBookmarkIDKey = 6, kAnchorKeyCount = 8;

// The text of a tag after its name ("<a" or "<dl") when the name is followed by a blank or
// nothing else; none for other tags, and for text that holds a tag's beginning, a line end
// or a quote left open (which would be read as markup of their own, or would take in what
// follows, where the tag is written again).
std::optional<QString> attributesAfterTagName(const QString &tag, bool *list)
{
    for (const bool isList : {false, true}) {
        const qsizetype n = isList ? 3 : 2;
        if (tag.size() < n || !tag.startsWith(isList ? QLatin1String("<dl") : QLatin1String("<a"), Qt::CaseInsensitive))
            continue;
        if (tag.size() > n && tag[n] != u' ' && tag[n] != u'\t' && tag[n] != u'\n' && tag[n] != u'\r')
            return std::nullopt;
        if (tag.indexOf(u'<', 1) >= 0 || tag.contains(u'\n') || tag.contains(u'\r') || tag.count(u'"') % 2 != 0)
            return std::nullopt;
        *list = isList;
        return tag.mid(n);
    }
    return std::nullopt;
}

// Where each attribute the store knows stands in a tag's text as the reader finds it, in
// the order of the text; none when two overlap (a value holding another's key).
struct KnownPlace {
    int key;
    urlhelp::AttributeValuePlace place;
    qsizetype end;  // after the value and its closing quote
};
std::optional<std::vector<KnownPlace>> knownPlaces(const QString &text, bool list, bool separator)
{
    std::vector<KnownPlace> places;
    // A separator has no address: one in its tag is kept as it stands.
    for (int k = list ? kAnchorKeyCount : separator ? kHrefKey + 1 : 0; k < kTagKeyCount; ++k)
        if (const auto p = urlhelp::attributeValuePlace(text, QLatin1String(kTagKeys[k].name), kTagKeys[k].quoted))
            places.push_back({k, *p, p->end + (kTagKeys[k].quoted ? 1 : 0)});
    std::sort(places.begin(), places.end(),
              [](const KnownPlace &a, const KnownPlace &b) { return a.place.key < b.place.key; });
    for (size_t i = 1; i < places.size(); ++i)
        if (places[i].place.key < places[i - 1].end)
            return std::nullopt;
    return places;
}

}  // namespace

void OmniWebStore::setValueOfBmItem(BmItem &item, const QString &attributeText, QChar collection)
{
    // Values take back the references they are written with.
    const bool listTag = attributeText.startsWith(QLatin1String("<dl"), Qt::CaseInsensitive);
    for (int k = listTag ? kAnchorKeyCount : 0; k < kTagKeyCount; ++k) {
        const TagKey &key = kTagKeys[k];
        const std::optional<QString> raw =
            key.quoted ? urlhelp::quotedAttributeValueForKey(attributeText, QLatin1String(key.name))
                       : urlhelp::unquotedAttributeValueForKey(attributeText, QLatin1String(key.name));
        if (!raw)
            continue;
        const QString v = NetscapeHtmlCodec::decodedAttributeValue(*raw);
        if (k == kHrefKey) {
            item.setUrl(Value(v));
        } else if (k == kBookmarkIDKey) {
            const char *prefix = collection == u'F'   ? "OWB:"
                                 : collection == u'B' ? "OWM:"
                                 : collection == u'P' ? "OWS:"
                                                      : "???:";
            item.setPersistentidentifier(Value(identifierPrefix() + QLatin1String(prefix) + v));
        } else {
            item.setObject(*key.property, Value(v));
        }
    }
    // The whole text of an anchor or a list tag is kept: attributes the store does not know
    // are written back from it, in their places.
    bool list = false;
    if (const std::optional<QString> attributes = attributesAfterTagName(attributeText, &list))
        item.setObject(list ? kListTagText : kAnchorTagText, Value(*attributes));
}

// The value of one of the attributes the store knows that the item is written with; null for
// none. A bookmark always has an address (empty when it has none): that makes its line a
// bookmark's.
std::optional<QString> OmniWebStore::tagValueOfBmItem(const BmItem &item, int key) const
{
    if (key == kHrefKey) {
        const Value &url = item.objectForKey(BmItem::kUrl);
        if (url.isNil() && !item.isBookmark())
            return std::nullopt;
        return url.isNil() ? QString() : valueText(url);
    }
    if (key == kBookmarkIDKey) {
        const Value &pid = item.objectForKey(BmItem::kPersistentIdentifier);
        if (pid.isNil())
            return std::nullopt;
        const BrowfilePtr record = browfile();
        const int media = record ? record->storeMedia() : Browfile::kStoreMediaThisHome;
        const qsizetype skip = media == Browfile::kStoreMediaThisHome     ? 4
                               : media == Browfile::kStoreMediaStandalone ? 9
                                                                         : record->identifier().size() + 4;
        return valueText(pid).mid(skip);
    }
    const Value &v = item.objectForKey(*kTagKeys[key].property);
    if (v.isNil())
        return std::nullopt;
    return valueText(v);
}

// A tag's attributes: those it was read with in their places and as read, each value the
// store knows brought up to date (gone when the item no longer has it), then the values the
// item gained, in the store's order.
void OmniWebStore::appendTagAttributes(const BmItem &item, bool list, QString &out) const
{
    // Folders and separators end their tag at the first ">", quoted or not.
    const bool cutAtGt = !item.isBookmark();
    auto escaped = [cutAtGt](int key, const QString &v) {
        return kTagKeys[key].quoted ? NetscapeHtmlCodec::escapedAttributeValue(v, true, cutAtGt) : unquotedValue(v);
    };
    const Value &keptValue = item.objectForKey(list ? kListTagText : kAnchorTagText);
    QString kept = keptValue.isString() ? keptValue.toString() : QString();
    std::optional<std::vector<KnownPlace>> places = knownPlaces(kept, list, item.isSeparator());
    if (!places) {
        // Values of known attributes overlap: the tag is written anew.
        kept.clear();
        places.emplace();
    }
    bool present[kTagKeyCount] = {};
    qsizetype from = 0;
    for (const KnownPlace &p : *places) {
        present[p.key] = true;
        const std::optional<QString> v = tagValueOfBmItem(item, p.key);
        if (!v) {
            // Gone, with the blanks before it.
            qsizetype cut = p.place.key;
            while (cut > from && (kept[cut - 1] == u' ' || kept[cut - 1] == u'\t'))
                --cut;
            out += QStringView(kept).mid(from, cut - from);
            from = p.end;
            continue;
        }
        out += QStringView(kept).mid(from, p.place.start - from);
        const QString raw = kept.mid(p.place.start, p.place.end - p.place.start);
        out += NetscapeHtmlCodec::decodedAttributeValue(raw) == *v ? raw : escaped(p.key, *v);
        from = p.place.end;
    }
    out += QStringView(kept).mid(from);
    // A bookmark or separator has only its anchor for all of them.
    const int gainedEnd = list || !item.isContainer() ? kTagKeyCount : kAnchorKeyCount;
    for (int k = list ? kAnchorKeyCount : 0; k < gainedEnd; ++k) {
        if (present[k] || (k == kHrefKey && item.isSeparator()))
            continue;
        const std::optional<QString> v = tagValueOfBmItem(item, k);
        if (!v)
            continue;
        out += QLatin1Char(' ') + QLatin1String(kTagKeys[k].name) + QLatin1Char('=');
        out += kTagKeys[k].quoted ? QLatin1Char('"') + escaped(k, *v) + QLatin1Char('"') : escaped(k, *v);
    }
}

void OmniWebStore::appendAllAvailableOptionalAttributes(const BmItem &item, QString &out) const
{
    appendTagAttributes(item, false, out);
}

void OmniWebStore::appendDLAttributes(const BmItem &item, QString &out) const
{
    appendTagAttributes(item, true, out);
}

// ------------------------------------------------------------------ files

int OmniWebStore::fillBmDoc(const QByteArray *, const QByteArray *dataBar, const QByteArray *dataMenu,
                            const QByteArray *dataShared)
{
    struct File {
        int fixture;
        const QByteArray *data;
        QString path;
        const char *name;
        const char *rootID;
        NetscapeHtmlCodec::ParseOutcome outcome;
    };
    File files[3] = {
        {kFixtureBar, dataBar, filePathBar(), "Favorites.html", "OXB:1", {}},
        {kFixtureMenu, dataMenu, filePathMenu(), "Bookmarks.html", "OXM:1", {}},
        {kFixtureShared, dataShared, filePathShared(), "Published.html", "OXS:1", {}},
    };
    int result = 0;
    int failure = 0;
    bool anyRead = false;
    for (File &f : files) {
        // Without a record the file's own name gives the identifiers' prefix.
        const QString path = f.path.isEmpty() ? QLatin1String(f.name) : f.path;
        Dict &props = *mutableFilePropertiesForFixture(f.fixture);
        props.clear();
        f.outcome = NetscapeHtmlCodec::parseOmniWebData(f.data, props, *this, f.fixture, path);
        f.outcome.root->setPersistentidentifier(Value(QLatin1String(f.rootID)));
        const int r = f.outcome.result;
        if (r == 0) {
            anyRead = true;
        } else if (r != NetscapeHtmlCodec::kResultNoData) {
            alertUserCorruptBookmarksWithPath(path, f.outcome.failureName, f.outcome.failureReason, r);
            if (failure == 0 || r < failure)
                failure = r;
        }
        if (r != 0 && (result == 0 || r < result))
            result = r;
    }
    // A file that is there but cannot be read would come in empty or cut short, and a save
    // would then write that back over it: the whole load fails instead. A missing file is an
    // empty collection.
    if (failure != 0)
        return failure;
    if (!anyRead)
        return result;
    if (const std::shared_ptr<StoreDocLink> doc = bmDoc())
        doc->setTreeWithRoot(BmItem::bmItemNodeType(BmItem::Root), true, files[0].outcome.root,
                             files[1].outcome.root, files[2].outcome.root);
    return 0;
}

int OmniWebStore::loadOmniWebFiles()
{
    const QString paths[3] = {filePathBar(), filePathMenu(), filePathShared()};
    std::optional<QByteArray> data[3];
    for (int i = 0; i < 3; ++i) {
        if (paths[i].isEmpty() || !QFileInfo::exists(paths[i]))
            continue;
        QByteArray bytes;
        QString error;
        if (!platform::FileIO::readAll(paths[i], &bytes, &error)) {
            KxLog(0, "OmniWeb bookmarks file cannot be read: %@ %@", paths[i], error);
            alertUserCorruptBookmarksWithPath(paths[i], QString(), error, KxDecodeTextFileFailed);
            return KxDecodeTextFileFailed;
        }
        data[i] = std::move(bytes);
    }
    auto ptr = [](const std::optional<QByteArray> &d) { return d ? &*d : nullptr; };
    return fillBmDoc(nullptr, ptr(data[0]), ptr(data[1]), ptr(data[2]));
}

QString OmniWebStore::defaultFileHeaderForFixture(int fixture)
{
    const char *title = fixture == kFixtureBar ? "Favorites" : fixture == kFixtureMenu ? "Bookmarks" : "Published";
    return QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\n"
                          "<html>\n<head>\n"
                          "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">\n"
                          "<title>%1</title>\n</head>\n<body>\n"
                          "<bookmarkInfo nextId=NEXT_ID_PLACEHOLDER>\n")
        .arg(QLatin1String(title));
}

std::optional<QByteArray> OmniWebStore::browserXMLDataFromRoot(const BmItem &root, const Dict &fileProperties,
                                                               bool restoringAsRead, int fixture)
{
    if (fixture < kFixtureBar || fixture > kFixtureShared)
        return std::nullopt;
    if (fileProperties.value(NetscapeHtmlCodec::kFileHeader).isString())
        return NetscapeHtmlCodec::omniWebDataFromRoot(root, fileProperties, restoringAsRead, *this, fixture);
    // A collection never read from a file: OmniWeb's own header, so that OmniWeb reads the
    // file and the counter is kept.
    Dict props = fileProperties;
    QString header = defaultFileHeaderForFixture(fixture);
    const Value &endLine = fileProperties.value(NetscapeHtmlCodec::kEndLine);
    if (endLine.isString() && !endLine.toString().isEmpty())
        header.replace(QLatin1Char('\n'), endLine.toString());
    props.insert(NetscapeHtmlCodec::kFileHeader, Value(header));
    return NetscapeHtmlCodec::omniWebDataFromRoot(root, props, restoringAsRead, *this, fixture);
}

// ------------------------------------------------------------------ history

QString OmniWebStore::historyPath() const
{
    const BrowfilePtr record = browfile();
    if (!record || record->filePathParent().isEmpty())
        return QString();
    return record->filePathParent() + QLatin1Char('/') + QLatin1String(kHistoryFileName);
}

std::optional<Array> OmniWebStore::omniWebHistoriesFromDisk()
{
    historyFormat_ = platform::PlistFormat::None;
    historyVersion_ = Value();
    const QString path = historyPath();
    QByteArray data;
    if (path.isEmpty() || !QFileInfo::exists(path) || !platform::FileIO::readAll(path, &data))
        return std::nullopt;
    platform::PlistReadInfo info;
    const Value plist = platform::PropertyList::read(data, &info);
    if (!plist.isDict() || !plist[kEntries].isArray()) {
        KxLog(0, "OmniWeb history file cannot be read: %@", path);
        return std::nullopt;
    }
    historyFormat_ = info.format;
    historyVersion_ = plist[kHistoryVersion];
    return plist[kEntries].array();
}

Dict OmniWebStore::omniWebVisitHistoryFromDisk()
{
    Dict visits;
    const std::optional<Array> entries = omniWebHistoriesFromDisk();
    if (!entries)
        return visits;
    for (const Value &entry : *entries) {
        if (!entry.isDict())
            continue;
        const QString url = entry[kHistoryUrl].toString();
        if (url.isEmpty())
            continue;
        Dict visit;
        const Value &interval = entry[kTimeInterval];
        if (!interval.isNil())
            visit.insert(kLastVisitedDate, Value::date(double(interval.toInt())));
        const Value &count = entry[kNumberOfVisits];
        if (!count.isNil())
            visit.insert(kVisitCount, count);
        visits.insert(url, Value(std::move(visit)));
    }
    return visits;
}

bool OmniWebStore::writeOmniWebVisitHistoryDictionary(const Dict &visits)
{
    std::optional<Array> read = omniWebHistoriesFromDisk();
    if (!read)
        return false;
    Array entries = std::move(*read);
    for (const auto &[url, visitValue] : visits) {
        const Value &date = visitValue[kLastVisitedDate];
        const Value &count = visitValue[kVisitCount];
        Value interval;
        if (date.isDate())
            interval = Value(QString::number(qint64(std::trunc(date.toDate().seconds + 0.5))));
        const QString &address = url;  // a structured binding is no lambda capture for every compiler
        auto found = std::find_if(entries.begin(), entries.end(),
                                  [&](const Value &e) { return e.isDict() && e[kHistoryUrl].toString() == address; });
        if (found != entries.end()) {
            Dict entry = found->dict();
            if (!count.isNil())
                entry.insert(kNumberOfVisits, count);
            if (!interval.isNil())
                entry.insert(kTimeInterval, interval);
            *found = Value(std::move(entry));
        } else {
            Dict entry;
            entry.insert(kHistoryUrl, Value(url));
            if (!interval.isNil())
                entry.insert(kTimeInterval, interval);
            if (!count.isNil())
                entry.insert(kNumberOfVisits, count);
            entry.insert(kTitle, Value(QStringLiteral("unknownName")));
            entries.insert(entries.begin(), Value(std::move(entry)));
        }
    }
    Dict plist;
    if (!historyVersion_.isNil())
        plist.insert(kHistoryVersion, historyVersion_);
    plist.insert(kEntries, Value(std::move(entries)));
    platform::PlistError error;
    const QByteArray data = platform::PropertyList::write(Value(std::move(plist)), historyFormat_, {}, &error);
    QString writeError;
    if (!error.ok() || !platform::FileIO::writeAtomically(historyPath(), data, &writeError)) {
        KxLog(0, "OmniWeb history file not written: %@ %@ %@", historyPath(), error.message, writeError);
        return false;
    }
    return true;
}

// ------------------------------------------------------------------ shortcuts

Dict OmniWebStore::omniWebShortcutsFromPreferences()
{
    Dict byURL;
    const Value domain = platform::UserDefaults::persistentDomainForName(QLatin1String(kPreferencesDomain));
    const Value &shortcuts = domain.isDict() ? domain[kShortcutsKey] : domain;
    if (!shortcuts.isDict())
        return byURL;
    for (const auto &[keyword, entry] : shortcuts.dict()) {
        const Value &format = entry.isDict() ? entry[kFormat] : entry;
        if (format.isString() && !byURL.contains(format.toString()))
            byURL.insert(format.toString(), Value(keyword));
    }
    return byURL;
}

bool OmniWebStore::writeOmniWebShortcutDictionary(const Dict &shortcuts)
{
    // The preferences are this user's: only this user's own OmniWeb collection may change
    // them, never a collection of another home, a server or a standalone copy.
    const BrowfilePtr record = browfile();
    if (!record || record->storeMedia() != Browfile::kStoreMediaThisHome) {
        KxLog(5, "OmniWeb shortcuts left alone: the collection is not this user's own.");
        return false;
    }
    const QString domainName = QLatin1String(kPreferencesDomain);
    const Value domainValue = platform::UserDefaults::persistentDomainForName(domainName);
    Dict domain = domainValue.isDict() ? domainValue.dict() : Dict{};
    const Value &oldValue = domain[kShortcutsKey];
    const Dict old = oldValue.isDict() ? oldValue.dict() : Dict{};

    Dict updated;
    for (const auto &[keyword, entry] : old)
        if (entry.isDict() && !entry[kEntryName].isNil())
            updated.insert(keyword, entry);
    for (const auto &[url, keyword] : shortcuts) {
        Value entry;
        for (const auto &[oldKeyword, oldEntry] : old) {
            if (oldEntry.isDict() && oldEntry[kFormat].isString() && oldEntry[kFormat].toString() == url) {
                entry = oldEntry;
                break;
            }
        }
        if (entry.isNil())
            entry = Value(Dict{{kFormat, Value(url)}, {kMethod, Value(QStringLiteral("GET"))}});
        updated.insert(valueText(keyword), entry);
    }
    domain.insert(QLatin1String(kShortcutsKey), Value(std::move(updated)));
    if (!platform::UserDefaults::setPersistentDomain(domain, domainName) ||
        !platform::UserDefaults::synchronizeDomain(domainName)) {
        KxLog(0, "OmniWeb shortcuts could not be written.");
        return false;
    }
    return true;
}

void OmniWebStore::addOmniWebShortcutToBmItem(BmItem &item, const Dict &shortcuts)
{
    const QString url = item.url();
    if (url.isEmpty())
        return;
    const Value &keyword = shortcuts.value(url);
    if (!keyword.isNil())
        item.setObject(kShortcut, keyword);
}

void OmniWebStore::addOmniWebShortcutFromBmItem(const BmItem &item, Dict &shortcuts)
{
    const Value &keyword = item.objectForKey(kShortcut);
    const QString url = item.url();
    if (!keyword.isNil() && !url.isEmpty())
        shortcuts.insert(url, keyword);
}

void OmniWebStore::addOmniWebVisitHistoryFromBmItem(const BmItem &item, Dict &visits)
{
    const QString url = item.url();
    const Value &date = item.objectForKey(kLastVisitedDate);
    const Value &count = item.objectForKey(kVisitCount);
    if (url.isEmpty() || (date.isNil() && count.isNil()))
        return;
    Dict visit;
    if (!date.isNil())
        visit.insert(kLastVisitedDate, date);
    if (!count.isNil())
        visit.insert(kVisitCount, count);
    visits.insert(url, Value(std::move(visit)));
}

void OmniWebStore::addOmniWebVisitHistoryToBmItem(BmItem &item, const Dict &visits)
{
    const QString url = item.url();
    if (url.isEmpty() || !visits.contains(url))
        return;
    const Value &visit = visits.value(url);
    item.setObject(kLastVisitedDate, visit[kLastVisitedDate]);
    item.setObject(kVisitCount, visit[kVisitCount]);
}

void OmniWebStore::addOmniWebExtrasToTree(BmItem &root, const Dict &shortcuts)
{
    const Dict visits = omniWebVisitHistoryFromDisk();
    root.visitTree([&](BmItem &item) {
        addOmniWebShortcutToBmItem(item, shortcuts);
        addOmniWebVisitHistoryToBmItem(item, visits);
    });
}

void OmniWebStore::writeOmniWebExtrasFromTree(const BmItem &root)
{
    // The walk only reads the items.
    BmItem &tree = const_cast<BmItem &>(root);
    Dict shortcuts;
    tree.visitTree([&](BmItem &item) { addOmniWebShortcutFromBmItem(item, shortcuts); });
    writeOmniWebShortcutDictionary(shortcuts);
    Dict visits;
    tree.visitTree([&](BmItem &item) { addOmniWebVisitHistoryFromBmItem(item, visits); });
    writeOmniWebVisitHistoryDictionary(visits);
}
