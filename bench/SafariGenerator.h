#pragma once

// Builds a large, realistic bookmarks property list in the layout of the browser's
// Bookmarks.plist, for benchmarks: a root list holding the bar, the menu and further
// folders, nested folders, and leaves with titles in several scripts, long URLs and, now
// and then, reading-list and sync entries. The same seed and count give the same tree.

#include "platform/Value.h"

#include <cstdint>

class SafariGenerator {
public:
    explicit SafariGenerator(uint64_t seed = 20260101) : state_(seed) {}

    // A root dictionary holding `bookmarks` leaves in all.
    platform::Value generate(int bookmarks);

private:
    uint64_t next();
    int below(int n) { return int(next() % uint64_t(n)); }
    bool chance(int percent) { return below(100) < percent; }

    QString uuid();
    QString words(int count);
    QString title();
    QString url();
    platform::Date date();
    platform::Value leaf();
    platform::Value folder(const QString &title, int &remaining, int depth);

    uint64_t state_;
};
