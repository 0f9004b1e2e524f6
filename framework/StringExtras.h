#pragma once

// Operations on strings and POSIX paths used across the system. Searches are literal and
// case-sensitive; index results are KxNotFound when nothing matches. Path operations work on
// "/"-separated strings and never touch the disk unless said.

#include "platform/CharacterSet.h"
#include "platform/Value.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// The platform's not-found index.
inline constexpr qsizetype KxNotFound = 2147483647;

// Replaces every occurrence of target in text; the number of replacements.
int KxReplaceOccurrencesOfString(QString &text, const QString &target, const QString &replacement);
// Replaces occurrences left to right without re-scanning inserted text.
QString KxStringByReplacingAllOccurrencesOfString(const QString &text, const QString &target, const QString &replacement);

// The ancestors of path strictly below ancestor, from the top down; empty when ancestor is
// never met on the way down.
QStringList KxPathAncestorsUpTo(const QString &path, const QString &ancestor);
// The text after the first "/"; empty when there is none.
QString KxPathRelativeToFirstComponent(const QString &path);
// path begins with ancestor, is longer, and continues with "/".
bool KxPathIsDescendantOf(const QString &path, const QString &ancestor);
// descendant equals path or begins with path followed by "/"; an empty path is nobody's
// ancestor.
bool KxPathIsOrIsAncestorOf(const QString &path, const QString &descendant);
// The entries of the directory in the file system's order, as full paths or names, less the
// excluded names and paths; nullopt when dir is not an existing directory. Reads the disk.
std::optional<QStringList> KxDirectoryContentsAsFullPaths(const QString &dir, bool fullPaths,
                                                           const QStringList &excludePaths = {},
                                                           const QStringList &excludeNames = {});

// An empty substring never occurs.
bool KxContainsString(const QString &text, const QString &substring);
bool KxIsMinimumLength(const QString &text, const platform::Value &minimum);
// At least 6 characters, the first "@" at an index no greater than length - 5, the first
// "." at an index no greater than length - 3.
bool KxIsValidEmail(const QString &text);

// Characters of the set removed, or each run of them replaced by one replacement. As with a
// scanner that skips white space, white space and line breaks at the start of the text and
// right after each run of set characters are dropped too.
QString KxStringByRemovingCharactersInSet(const QString &text, const platform::CharacterSet &set);
QString KxStringByReplacingCharactersInSet(const QString &text, const platform::CharacterSet &set,
                                           const QString &replacement);

// "<localised key> (<names>)".
QString KxStringByLocalizingAndThenAppendingInParenthesesList(const QString &key, const QStringList &names);
// The substring of the range, shortened to end at the end of the text.
QString KxSubstringSafelyWithRange(const QString &text, qsizetype location, qsizetype length);
// The text followed by U+2026.
QString KxEllipsize(const QString &text);
// Empty after trimming spaces and tabs (line breaks are not white here).
bool KxIsAllWhite(const QString &text);
// The first e-mail address written as the whole text between two tags; null when none.
QString KxParseForEmailInHTMLTags(const QString &html);
// The five XML entities and numeric character references replaced by their characters.
QString KxStringByDecodingXMLEntities(const QString &text);
// A Firefox quick-search address (ending in "%s") with every "%s" replaced by "Quendle".
QString KxStringByFixingFirefoxQuicksearch(const QString &url);
// The text without its final line feed; null when it does not end with one.
QString KxTrimNewlineFromEnd(const QString &text);
// Occurrences of substring wholly inside the range, overlapping ones counted.
int KxOccurrencesOfSubstring(const QString &text, const QString &substring, qsizetype location, qsizetype length);
// The text without its last n characters (n at most the length).
QString KxStringByRemovingLastCharacters(const QString &text, qsizetype n);
// A 4-character text packed into 32 bits (first character highest) from its Mac OS Roman
// bytes; 0 with a log line for other lengths.
uint32_t KxFourCharCodeValue(const QString &text);

// The string, or empty for null.
QString KxSafeString(const QString &text);
// The integer value as decimal text, or empty for a nil value.
QString KxSafeStringFromNumberInteger(const platform::Value &number);

// Each word's first letter in upper case and its other letters in lower case ("moved
// permanently" gives "Moved Permanently"); words are separated by white space.
QString KxCapitalizedString(const QString &text);
