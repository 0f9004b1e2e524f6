#pragma once

// KxDocChildObject: the base of a document's auxiliary objects (freshness state, duplicate
// finder, link verifier, outline data source). The document owns its children; a child holds
// the document weakly and forgets it as soon as "KxDocumentWillClose" is posted for it, so a
// late timer or delayed call of a child finds no document instead of a closing one.

#include <QString>

#include <memory>

class KxDocChildObject {
public:
    static constexpr const char *kDocumentWillClose = "KxDocumentWillClose";

    // docKey is the object that "KxDocumentWillClose" names for this document (the document's
    // own address); a null document registers for that name from any object.
    KxDocChildObject(std::weak_ptr<void> doc, const void *docKey);
    virtual ~KxDocChildObject();
    KxDocChildObject(const KxDocChildObject &) = delete;
    KxDocChildObject &operator=(const KxDocChildObject &) = delete;

    // The document, or null once it announced that it closes (or when there never was one).
    std::shared_ptr<void> doc() const { return doc_.lock(); }
    bool hasDoc() const { return !doc_.expired(); }

    // The "KxDocumentWillClose" handler: drops the document and nothing else. An override
    // must drop it too (or call this).
    virtual void docWillClose();

private:
    std::weak_ptr<void> doc_;
};
