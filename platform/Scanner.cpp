/*
 * Reads a text from front to back, one piece at a time. Each scan starts at the index skipped()
 * returns, measures its match with local indices, and writes location_ only once it has succeeded,
 * so a failed scan can be followed by a different one from the same place. The text handed out
 * through into is optional and never includes the skipped characters before it.
 */
#include "platform/Scanner.h"

#include <algorithm>
#include <climits>

namespace platform {

Scanner::Scanner(const QString &text) : text_(text) {}

qsizetype Scanner::skipped() const
{
    qsizetype i = location_;
    while (i < text_.size() && skip_.contains(text_[i]))
        ++i;
    return i;
}

bool Scanner::isAtEnd() const
{
    return skipped() >= text_.size();
}

bool Scanner::scanString(const QString &s, QString *into)
{
    const qsizetype start = skipped();
    // The length check keeps mid() from returning a shortened piece near the end of the text.
    if (s.isEmpty() || start + s.size() > text_.size())
        return false;
    if (QStringView(text_).mid(start, s.size()).compare(s, caseSensitive_ ? Qt::CaseSensitive : Qt::CaseInsensitive) != 0)
        return false;
    if (into)
        *into = text_.mid(start, s.size());
    location_ = start + s.size();
    return true;
}

bool Scanner::scanUpToString(const QString &s, QString *into)
{
    const qsizetype start = skipped();
    if (start >= text_.size())
        return false;
    // An empty s counts as not found, so the scan runs to the end. With "  ab;c" and ";", start is
    // 2 and end 4: "ab" is handed out and the location stops on the semicolon.
    qsizetype end = s.isEmpty() ? -1 : text_.indexOf(s, start, caseSensitive_ ? Qt::CaseSensitive : Qt::CaseInsensitive);
    if (end < 0)
        end = text_.size();
    if (end == start)
        return false;
    if (into)
        *into = text_.mid(start, end - start);
    location_ = end;
    return true;
}

bool Scanner::scanCharactersFromSet(const CharacterSet &set, QString *into)
{
    // Skipping comes first, so leading characters that are in both the skip set and this set are
    // lost.
    const qsizetype start = skipped();
    qsizetype end = start;
    while (end < text_.size() && set.contains(text_[end]))
        ++end;
    if (end == start)
        return false;
    if (into)
        *into = text_.mid(start, end - start);
    location_ = end;
    return true;
}

bool Scanner::scanUpToCharactersFromSet(const CharacterSet &set, QString *into)
{
    const qsizetype start = skipped();
    qsizetype end = start;
    while (end < text_.size() && !set.contains(text_[end]))
        ++end;
    if (end == start)
        return false;
    if (into)
        *into = text_.mid(start, end - start);
    location_ = end;
    return true;
}

bool Scanner::scanInt(int *value)
{
    const qsizetype start = skipped();
    qsizetype end = start;
    if (end < text_.size() && (text_[end] == u'-' || text_[end] == u'+'))
        ++end;
    // Marks where digits must begin; a sign alone leaves end here and fails.
    const qsizetype digits = end;
    while (end < text_.size() && text_[end] >= u'0' && text_[end] <= u'9')
        ++end;
    if (end == digits)
        return false;
    // Out-of-range values saturate, as the platform's scanner does.
    bool ok = false;
    const qlonglong v = QStringView(text_).mid(start, end - start).toLongLong(&ok);
    // "3000000000" fits a qlonglong and is clamped to INT_MAX; a number too long even for that
    // clears ok, and its sign picks the limit.
    if (value)
        *value = !ok ? (text_[start] == u'-' ? INT_MIN : INT_MAX) : int(std::clamp<qlonglong>(v, INT_MIN, INT_MAX));
    location_ = end;
    return true;
}

}  // namespace platform
