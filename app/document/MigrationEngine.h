#pragma once

// MigrationEngine: one direction of a migration. It takes the source collection's tree,
// turns it into items that fit the destination (folders or tags, bar, menu and shared
// collection, Opera's bar folder, feed addresses, tag delimiters), settles the bookmarks to
// the same site on both sides as the options say, and replaces the destination document's
// contents as one undoable step.
//
// The options are the migration's execution values (MigrationExecution), set by the
// migration document before each direction. Destinations with folders get the source's
// structure fitted to them (toHierarchicalBmDoc); destinations organised by tags alone get a
// flat list of bookmarks (toNonhierarchicalBmDoc).
//
// The counts: copied is the number of source bookmarks staged for the destination; ignored
// the source bookmarks left out because the destination had their site already; deleted the
// destination bookmarks removed because the source brought their site.
//
// Main thread only: it edits the destination document's tree.

#include "app/stores/Browfile.h"

#include <QString>

#include <memory>

class BmDoc;
class BmTreeEditor;

struct MigrationExecution {
    BrowfilePtr source;
    BrowfilePtr destination;
    bool merge = false;
    bool avoidDupes = false;
    bool favorDestination = false;
    bool copyEmptyFolders = false;
    bool addParentNamesAsTags = false;
    bool createFoldersFromTags = false;
    bool createFoldersMultiple = false;
    bool makeShared = false;
};

struct MigrationResult {
    int copied = 0;
    int ignored = 0;
    int deleted = 0;
    bool success = false;
};

class MigrationEngine {
public:
    // Opens the two collections' documents (no window, alerting on failure; source first)
    // through the installed application services and runs the worker that fits the
    // destination. Fails with zero counts when either cannot be opened or there is no
    // application to open them.
    static MigrationResult migrateMigration(const MigrationExecution &execution);

    // The two workers on open documents; editor registers the undoable replacement of the
    // destination's tree (hierarchical destinations).
    static MigrationResult toNonhierarchicalBmDoc(const MigrationExecution &execution, const BmDoc &source,
                                                  const std::shared_ptr<BmDoc> &destination);
    static MigrationResult toHierarchicalBmDoc(const MigrationExecution &execution, const BmDoc &source,
                                               const std::shared_ptr<BmDoc> &destination, BmTreeEditor &editor);
};
