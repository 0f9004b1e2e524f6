#pragma once

// KxRSS: an RSS 0.9x/2.0 or RSS 1.0 (RDF) document read into plain containers: the channel's
// header elements, one dictionary per news item and a version string. It knows nothing of
// bookmarks; the Google store reads the service's own elements ("smh:...") from the items.
//
// The reader is a small tolerant tokenizer over the bytes that keeps no tree: it makes the
// values of the elements it reports as it meets them. Entity references stay as they are
// written unless they are one of the few it knows (so "&#39;" reaches the caller as
// written); a document type declaration is skipped and no entity is ever fetched or expanded
// from one. Element names lose a leading "rss:" wherever they are used as keys.

#include <QByteArray>
#include <QString>

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

class KxRSS {
public:
    // The elements of a header or an item, name to value, in the order first met: a few
    // entries each, so a flat list looked through in order.
    class Entry {
    public:
        Entry() = default;
        Entry(std::initializer_list<std::pair<QString, QString>> entries);
        // The value, or an empty string when absent.
        QString value(const QString &key) const;
        bool contains(const QString &key) const { return find(key) >= 0; }
        // Sets the value (a later value of the same key replaces the earlier one).
        void insert(const QString &key, const QString &value);
        // Appends to the value of the key (inserting it when absent).
        void appendToValue(const QString &key, const QString &more);
        qsizetype size() const { return qsizetype(entries_.size()); }
        const std::vector<std::pair<QString, QString>> &entries() const { return entries_; }

    private:
        qsizetype find(const QString &key) const;
        std::vector<std::pair<QString, QString>> entries_;
    };

    // Why a parse gave no reader.
    enum class Failure {
        None,
        Unparseable,  // no data, or not well-formed
        NoChannel,    // "RSSCreateHeaderDictionaryFailed": "Couldn't find the channel tree."
        NoItems,      // "RSSCreateItemsArrayFailed": "Couldn't find the news items."
    };

    // A reader without a document: header {title, description}, no items, version "synthetic".
    static std::unique_ptr<KxRSS> initWithTitle(const QString &title, const QString &description);
    // Parses the data. Unparseable data (empty, or not well-formed) is written to the desktop
    // and the user is told, as the Google store expects; the result is then null. A document
    // without channel or items gives null with the failure set, and tells nobody.
    static std::unique_ptr<KxRSS> initWithData(const QByteArray &data, bool normalize, Failure *failure = nullptr);
    // The same without the desktop file and the alert.
    static std::unique_ptr<KxRSS> parse(const QByteArray &data, bool normalize, Failure *failure = nullptr);

    const Entry &headerItems() const { return headerItems_; }
    const std::vector<Entry> &newsItems() const { return newsItems_; }
    const QString &version() const { return version_; }
    bool isRdf() const { return flRdf_; }

    // Fills in a missing title and link of an ordinary news item.
    static void normalizeRSSItem(Entry &item);

    // Where unparseable data is kept (its first kBadDataCapBytes, mode 0600): the user's state
    // folder, GoogleBad.<user>.<seconds since 2001>.data.
    static constexpr qsizetype kBadDataCapBytes = qsizetype(4) << 20;
    static QString badDataPath();

private:
    KxRSS() = default;

    Entry headerItems_;
    std::vector<Entry> newsItems_;
    QString version_;
    bool flRdf_ = false;
};

// The string operations of the item normalisation.
namespace rsshelp {
QString trimWhiteSpace(const QString &s);
// The first n blank-separated words, joined by one blank; the string itself with n or fewer.
QString ellipsizeAfterNWords(const QString &s, int n);
bool stringIsEmpty(const QString &s);
// Markup removed by a depth counter that is never reset; a closing ">" that brings it to 0
// leaves one blank.
QString stripHTML(const QString &s);
}  // namespace rsshelp
