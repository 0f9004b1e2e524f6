#pragma once

// The shared part of the generators of large, realistic bookmark property lists for
// benchmarks: a seeded random source, titles in several scripts, long URLs, dates, and the
// spread of the leaves over the bar, the menu and further root folders with nested folders.
// A subclass lays the entries out as its browser writes them. The same seed and count give
// the same tree.

#include "platform/Value.h"

#include <cstdint>

class BookmarkGenerator {
public:
    explicit BookmarkGenerator(uint64_t seed) : state_(seed) {}
    virtual ~BookmarkGenerator() = default;

    // A root dictionary holding `bookmarks` leaves in all.
    platform::Value generate(int bookmarks);

protected:
    enum class FolderRole { Bar, Menu, Other };

    uint64_t next();
    int below(int n) { return int(next() % uint64_t(n)); }
    bool chance(int percent) { return below(100) < percent; }

    QString uuid();
    QString words(int count);
    QString title();
    QString url();
    // 2010 to 2026, with fractional seconds.
    platform::Date date();

    virtual QString barTitle() const = 0;
    virtual QString menuTitle() const = 0;
    // One bookmark entry.
    virtual platform::Value leaf() = 0;
    // Now and then an entry that is no bookmark among a folder's children; nil for none.
    virtual platform::Value filler() { return {}; }
    virtual platform::Value folder(const QString &title, platform::Array children, FolderRole role) = 0;
    // top: the bar, the menu and the further root folders, in that order.
    virtual platform::Value root(platform::Array top) = 0;

private:
    platform::Value fill(const QString &title, int &remaining, int depth, FolderRole role);

    uint64_t state_;
};
