#pragma once

// The questions of a tree edit whose items pass between collections of different kinds:
// whether folder names become tags (into a collection without folders), whether tags become
// folders (from a collection without folders), and whether bookmarks become shared (into a
// public collection). Each has a remembered answer in the settings of one of the two
// collections (1 yes, 0 no, -1 ask); the user may store an answer there with the alert's
// "don't ask again" box. Main thread only; the questions are modal.

#include <optional>

class Browfile;

struct BmTreeEditAnswers {
    bool parentNamesAsTags = false;
    bool foldersFromTags = false;
    bool makeShared = false;
};

// The answers for an edit from source (null: the items come from no collection) into
// destination (null: no collection gains items); nullopt when the user cancelled.
std::optional<BmTreeEditAnswers> askTreeEditQuestions(const Browfile *source, const Browfile *destination);
