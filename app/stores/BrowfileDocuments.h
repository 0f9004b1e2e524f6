#pragma once

// BrowfileDocuments: what a collection record asks of the documents open on collections. The
// record lies below the documents, so the document layer hands its answers in at start-up
// (Browfile::setDocuments); until then, and in a process without documents, a record has no
// open document and tells no one of its changed settings.

#include <QString>
#include <QUrl>

#include <memory>

class BmDoc;
class Browfile;

class BrowfileDocuments {
public:
    virtual ~BrowfileDocuments() = default;
    // The open bookmarks document whose record equals the given one, if any.
    virtual std::shared_ptr<BmDoc> openDocumentFor(const Browfile &browfile) const = 0;
    // The sorting rules of the document's collection changed.
    virtual void sortingRulesChanged(BmDoc &doc) const = 0;
    // The document's collection was switched between folders and the flat list.
    virtual void displayHierarchyChanged(BmDoc &doc, bool on) const = 0;
    // The document's own display name (its record's, where the record has no file to name it
    // after) and file address.
    virtual QString displayName(const BmDoc &doc) const = 0;
    virtual QUrl fileURL(const BmDoc &doc) const = 0;
};
