#pragma once

// OmniWebStore: OmniWeb's three bookmark files in one folder, "Favorites.html" (the bar),
// "Bookmarks.html" (the menu) and "Published.html" (the shared collection), read into one
// tree and written back each into its own file in OmniWeb's HTML layout. It keeps OmniWeb's
// item identifiers with a counter per file, writes names and descriptions with OmniWeb's
// character references, and exchanges visit data with OmniWeb's "History.plist" and keyword
// shortcuts with OmniWeb's preferences.

#include "app/stores/HtmlTypeStore.h"
#include "app/stores/NetscapeHtmlCodec.h"
#include "platform/PropertyList.h"

class OmniWebStore : public HtmlTypeStore, public NetscapeHtmlCodec::OmniWebDialect {
public:
    // Fixtures: the three files.
    enum : int { kFixtureBar = 1, kFixtureMenu = 2, kFixtureShared = 3 };
    static constexpr const char *kPreferencesDomain = "com.omnigroup.OmniWeb5";
    static constexpr const char *kShortcutsKey = "OW5AddressShortcuts";
    static constexpr const char *kHistoryFileName = "History.plist";
    // Item attributes holding the text of the anchor and of the list tag an item was read
    // from (after the tag's name): the attributes the store does not know are written back
    // from it, in their places.
    static const QString kAnchorTagTextKey, kListTagTextKey;

    static StorePtr storeWithBmDoc(const std::weak_ptr<StoreDocLink> &doc) { return make<OmniWebStore>(doc); }
    QString className() const override { return QStringLiteral("OmniWebStore"); }

    // The per-file properties of the three files.
    platform::Value filePropertiesBar() const override { return filePropertiesBar_; }
    platform::Value filePropertiesMenu() const override { return filePropertiesMenu_; }
    platform::Value filePropertiesShared() const override { return filePropertiesShared_; }
    void setFilePropertiesBar(const platform::Value &v) { filePropertiesBar_ = v; }
    void setFilePropertiesMenu(const platform::Value &v) { filePropertiesMenu_ = v; }
    void setFilePropertiesShared(const platform::Value &v) { filePropertiesShared_ = v; }
    // The properties of fixture 1, 2 or 3 (null for any other).
    platform::Dict *mutableFilePropertiesForFixture(int fixture);

    // Reference tables and counters.
    // The characters written as references: "<", ">", "&", the double quote, the line ends
    // (which would end the line a name or description stands on), code 127 and every code
    // above it.
    static bool isOmniWebDisallowedCharacter(char16_t c);
    const platform::Dict &omniWebAmpEscapeNumbersFromSequences() const { return numbersFromSequences_; }
    const platform::Dict &omniWebAmpEscapeSequencesFromNumbers() const { return sequencesFromNumbers_; }
    void setOmniWebAmpEscapeNumbersFromSequences(const platform::Dict &table);
    int nextOmniWebBarID() const { return nextBarID_; }
    int nextOmniWebMenuID() const { return nextMenuID_; }
    int nextOmniWebSharedID() const { return nextSharedID_; }
    const platform::Value &omniWebHistoryVersion() const { return historyVersion_; }
    platform::PlistFormat omniWebHistoryFormat() const { return historyFormat_; }

    // The dialect: counters, references and attributes.
    QString nextIDStringForFixture(int fixture) const override;
    void setNextID(int nextID, int fixture) override;
    QString stringByEncodingWithAmpEscapes(const QString &text) const override;
    QString stringByDecodingAmpEscapes(const QString &text) const override;
    void setValueOfBmItem(BmItem &item, const QString &attributeText, QChar collection) override;
    void appendAllAvailableOptionalAttributes(const BmItem &item, QString &out) const override;
    void appendDLAttributes(const BmItem &item, QString &out) const override;
    // The value of the tag attribute numbered key (see the table in the source) that the item
    // is written with; none when it has none.
    std::optional<QString> tagValueOfBmItem(const BmItem &item, int key) const;
    // The attributes of an anchor (list: of a list tag), each with a leading blank.
    void appendTagAttributes(const BmItem &item, bool list, QString &out) const;
    QString ampEscapeSequenceForChar(char16_t c) const;
    QString stringCharacterByConvertingAmpInnerSequence(const QString &inner) const;

    // Loading: parses the three files (null data: the file is missing) and gives the document
    // a tree whose bar, menu and shared collections are the three files. A missing file comes
    // in as an empty collection; a file that cannot be decoded or parsed fails the whole load
    // with its code (the document keeps nothing of it). 231 when all three are missing.
    int fillBmDoc(const QByteArray *data, const QByteArray *dataBar, const QByteArray *dataMenu,
                  const QByteArray *dataShared) override;
    // Reads the record's three files and loads them: a file that does not exist is passed as
    // no data; one that exists but cannot be read fails the load with 234.
    int loadOmniWebFiles();
    // The bytes of file 1, 2 or 3 for the collection under root. A file never read (a new
    // collection) is written with OmniWeb's own header.
    std::optional<QByteArray> browserXMLDataFromRoot(const BmItem &root, const platform::Dict &fileProperties,
                                                     bool restoringAsRead, int fixture) override;
    // The header of a file that was never read, with "NEXT_ID_PLACEHOLDER" for the counter.
    static QString defaultFileHeaderForFixture(int fixture);

    // Identifiers.
    QString newOmniWebIDForBmItem(const BmItem &item);

    // History and shortcuts.
    std::optional<platform::Array> omniWebHistoriesFromDisk();
    platform::Dict omniWebVisitHistoryFromDisk();
    // Writes the keyword shortcuts (URL to keyword) into OmniWeb's preferences; only for this
    // user's own OmniWeb collection (false otherwise, and when the write fails).
    bool writeOmniWebShortcutDictionary(const platform::Dict &shortcuts);
    // Writes the visit data (URL to {"lastvisiteddate", "visitcount"}) into "History.plist";
    // false when the history could not be read or written.
    bool writeOmniWebVisitHistoryDictionary(const platform::Dict &visits);
    static void addOmniWebShortcutToBmItem(BmItem &item, const platform::Dict &shortcuts);
    static void addOmniWebShortcutFromBmItem(const BmItem &item, platform::Dict &shortcuts);
    static void addOmniWebVisitHistoryFromBmItem(const BmItem &item, platform::Dict &visits);
    static void addOmniWebVisitHistoryToBmItem(BmItem &item, const platform::Dict &visits);
    // This user's OmniWeb shortcuts as URL to keyword.
    static platform::Dict omniWebShortcutsFromPreferences();

    // What the document does around a load and a save: after a load, the shortcuts and the
    // visit data go onto the items; after a save, they are written back from the tree.
    void addOmniWebExtrasToTree(BmItem &root, const platform::Dict &shortcuts);
    void writeOmniWebExtrasFromTree(const BmItem &root);

protected:
    explicit OmniWebStore(const std::weak_ptr<StoreDocLink> &doc);  // initWithBmDoc
    friend class Store;

private:
    int &nextIDForFixture(int fixture);
    // The document identifier put in front of identifiers of a collection that is not the
    // browser's own file of this user; empty for that one.
    QString identifierPrefix() const;
    QString historyPath() const;

    platform::Value filePropertiesBar_;
    platform::Value filePropertiesMenu_;
    platform::Value filePropertiesShared_;
    int nextBarID_ = 1;
    int nextMenuID_ = 1;
    int nextSharedID_ = 1;
    int otherFixtureID_ = 0;
    platform::PlistFormat historyFormat_ = platform::PlistFormat::None;
    platform::Dict sequencesFromNumbers_;
    platform::Dict numbersFromSequences_;
    platform::Value historyVersion_;
};
