/*
 * Grows a bookmark tree from a seed: generate() divides the count among the root folders, fill()
 * spreads each share over leaves and nested folders, and the subclass's virtual methods make the
 * entries themselves. Each random choice draws on the one state_ through next(), so adding,
 * dropping or moving a draw changes what is generated after it. The word pools count too, since a
 * draw picks by index into them.
 */
#include "BookmarkGenerator.h"

#include <QStringList>

#include <algorithm>

using platform::Array;
using platform::Date;
using platform::Dict;
using platform::Value;

namespace {

QStringList list(std::initializer_list<const char *> items)
{
    QStringList out;
    for (const char *s : items)
        out << QString::fromUtf8(s);
    return out;
}

const QStringList &englishWords()
{
    static const QStringList w = list({
        "the", "news", "guide", "how", "to", "build", "best", "recipes", "travel", "music", "review", "open",
        "source", "linux", "kernel", "design", "notes", "weekly", "photo", "archive", "home", "garden", "science",
        "history", "city", "football", "daily", "learning", "complete", "introduction", "advanced", "tips",
        "for", "and", "with", "your", "world", "market", "report", "forum", "blog", "video", "free", "online",
        "tutorial", "documentation", "release", "project", "community", "support", "shop", "weather", "maps",
    });
    return w;
}

const QStringList &otherWords()
{
    static const QStringList w = list({
        "café", "été", "déjà", "façon", "première", "élève", "théâtre", "hôtel", "Übersicht", "Straße", "Größe",
        "Bücher", "schön", "Mädchen", "Новости", "погода", "книги", "музыка", "история", "東京", "ニュース",
        "天気", "料理", "レシピ", "新闻", "中文", "北京", "学习", "音乐", "مرحبا", "שלום", "ελληνικά",
        "😀", "🚀", "🎵", "📚", "—", "·", "«", "»",
    });
    return w;
}

const QStringList &hosts()
{
    static const QStringList w = list({
        "example", "news-daily", "wiki", "docs", "shop", "forum", "video", "maps", "blog", "mail", "cloud",
        "git", "music", "photos", "weather", "travel", "recipes", "science", "archive", "market",
    });
    return w;
}

const QStringList &tlds()
{
    static const QStringList w = list({"com", "org", "net", "de", "fr", "co.uk", "io", "jp", "ru", "edu"});
    return w;
}

const QStringList &folderNames()
{
    static const QStringList w = list({
        "Work", "Reading", "Recipes", "Travel", "Linux", "News", "Music", "Projects", "Archive", "Photos",
        "Shopping", "Research", "Voyages", "Bücher", "Новости", "料理", "Favourites", "Tools", "Later",
    });
    return w;
}

}  // namespace

uint64_t BookmarkGenerator::next()
{
    // splitmix64: the same sequence on every platform and compiler.
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    // The unsigned products wrap modulo 2^64, which the sequence relies on. Only the copy z is
    // mixed; state_ itself just moves on by the constant.
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

QString BookmarkGenerator::uuid()
{
    static const char hex[] = "0123456789ABCDEF";
    const uint64_t a = next(), b = next();
    QString s(36, Qt::Uninitialized);
    int bit = 0;
    for (int i = 0; i < 36; ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            s[i] = QLatin1Char('-');
            continue;
        }
        // bit counts the digits written, not the hyphens: the first 16 come from a, lowest four
        // bits first, and the 17th, at bit 64, starts b at shift 0.
        const uint64_t src = bit < 64 ? a : b;
        s[i] = QLatin1Char(hex[(src >> (bit % 64)) & 0xF]);
        bit += 4;
    }
    return s;
}

QString BookmarkGenerator::words(int count)
{
    QString out;
    // Drawn once per call, so about 70 in 100 calls stay purely English; in the others each word
    // has an even chance of coming from either pool.
    const bool mixed = chance(30);
    for (int i = 0; i < count; ++i) {
        if (i)
            out += QLatin1Char(' ');
        const QStringList &pool = mixed && chance(50) ? otherWords() : englishWords();
        QString w = pool[below(int(pool.size()))];
        // Scripts without case pass through toUpper() unchanged, and so does the first half of an
        // emoji's surrogate pair.
        if (i == 0 && !w.isEmpty())
            w[0] = w[0].toUpper();
        out += w;
    }
    return out;
}

QString BookmarkGenerator::title()
{
    QString t = words(2 + below(5));
    if (chance(40))
        t += (chance(50) ? QStringLiteral(" | ") : QString::fromUtf8(" – ")) + words(1 + below(2));
    return t;
}

QString BookmarkGenerator::url()
{
    QString u = chance(90) ? QStringLiteral("https://") : QStringLiteral("http://");
    if (chance(50))
        u += QStringLiteral("www.");
    u += hosts()[below(int(hosts().size()))] + QLatin1Char('.') + tlds()[below(int(tlds().size()))];
    const int segments = 1 + below(3);
    for (int i = 0; i < segments; ++i) {
        u += QLatin1Char('/');
        if (chance(25))
            u += QString::number(next() % 1000000);
        else
            u += englishWords()[below(int(englishWords().size()))] + QLatin1Char('-')
                + englishWords()[below(int(englishWords().size()))];
    }
    if (chance(10))
        u += QStringLiteral("/caf%C3%A9-%E6%9D%B1%E4%BA%AC");
    if (chance(20)) {
        u += QStringLiteral("?utm_source=newsletter&utm_medium=email&id=") + QString::number(next() % 100000000);
        // Now and then a very long tracking or session token.
        const int tokens = chance(6) ? 4 + below(24) : below(2);
        // Each token is two draws in hex, at most 32 digits, so the longest run of 27 tokens adds
        // 989 characters with its names.
        for (int i = 0; i < tokens; ++i)
            u += QStringLiteral("&t%1=").arg(i) + QString::number(next(), 16) + QString::number(next(), 16);
    }
    if (chance(10))
        u += QStringLiteral("#section-") + QString::number(below(50));
    return u;
}

Date BookmarkGenerator::date()
{
    // Runs from 300,000,000 to just under 820,000,000 seconds, which gives the years in the header
    // when counted from the start of 2001; the second draw adds the microseconds.
    return Date{300000000.0 + double(next() % 520000000) + double(next() % 1000000) / 1000000.0};
}

// Takes its share out of remaining, which the caller reads back to learn how many leaves were
// placed. At depth 0 it takes everything; deeper it takes 5 to 204, or what is left if that is
// less.
Value BookmarkGenerator::fill(const QString &folderTitle, int &remaining, int depth, FolderRole role)
{
    // This folder's share of the leaves still to place, with subfolders taking parts of it.
    int budget = depth == 0 ? remaining : std::min(remaining, 5 + below(200));
    remaining -= budget;
    Array children;
    while (budget > 0) {
        // Fillers are extra children and leave budget alone, so the count of leaves stays exact.
        Value extra = filler();
        if (!extra.isNil())
            children.push_back(std::move(extra));
        if (depth < 5 && budget > 20 && chance(5)) {
            // A subfolder is offered half the budget and may use less. With budget 100, sub starts
            // at 50; if the subfolder takes 30, sub comes back as 20 and budget drops by 50 - 20
            // to 70.
            int sub = budget / 2;
            const int before = sub;
            children.push_back(
                fill(folderNames()[below(int(folderNames().size()))], sub, depth + 1, FolderRole::Other));
            budget -= before - sub;
        } else {
            children.push_back(leaf());
            --budget;
        }
    }
    return folder(folderTitle, std::move(children), role);
}

Value BookmarkGenerator::generate(int bookmarks)
{
    // rest absorbs what the integer divisions drop, so the three always add up to bookmarks: 110
    // gives 5, 55 and 50. Below 20 the bar gets no leaves but is still made, as root() expects it
    // first.
    int bar = bookmarks / 20;
    int menu = bookmarks / 2;
    int rest = bookmarks - bar - menu;
    Array top;
    top.push_back(fill(barTitle(), bar, 0, FolderRole::Bar));
    top.push_back(fill(menuTitle(), menu, 0, FolderRole::Menu));
    for (int i = 0; rest > 0; ++i) {
        int share = std::min(rest, 500 + below(4000));
        rest -= share;
        // The running number keeps titles distinct when the same folder name is drawn twice.
        top.push_back(fill(folderNames()[below(int(folderNames().size()))] + QLatin1Char(' ')
                               + QString::number(i + 1),
                           share, 0, FolderRole::Other));
    }
    return root(std::move(top));
}
