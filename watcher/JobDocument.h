#pragma once

// What a job does with the document of its collection. The watcher's jobs go through this
// interface: BmDocJobDocument drives a real BmDoc under the headless policy; tests give
// documents that record what was asked of them.

#include "app/stores/Browfile.h"

#include <memory>

class BmDoc;

class JobDocument {
public:
    virtual ~JobDocument() = default;
    // Whether the collection needs sorting; for a collection not yet loaded this compares the
    // file's modification date with the last sorted save, reading nothing of the file.
    virtual bool sortingIsStale() = 0;
    // Reads the collection: 0 (or less) when it loaded, else the load's error code;
    // kCollectionBusy when another process holds the collection (after a brief wait).
    virtual int load() = 0;
    static constexpr int kCollectionBusy = 190;
    virtual void sort() = 0;
    // Writes the collection back; true only when it was written.
    virtual bool save() = 0;
    // Looks for duplicates now, on this thread, leaving out allowed pairs; answers the number
    // of pairs found.
    virtual int findDuplicatePairs() = 0;
    // The job is over: the document lets go of its tree and its undo steps.
    virtual void release() = 0;
};

class BmDocJobDocument : public JobDocument {
public:
    // Null when the collection gives no document.
    static std::shared_ptr<JobDocument> make(const BrowfilePtr &browfile);

    explicit BmDocJobDocument(std::shared_ptr<BmDoc> doc) : doc_(std::move(doc)) {}
    bool sortingIsStale() override;
    int load() override;
    void sort() override;
    bool save() override;
    int findDuplicatePairs() override;
    void release() override;

private:
    std::shared_ptr<BmDoc> doc_;
};
