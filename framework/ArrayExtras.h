#pragma once

// Operations on lists: generic ones as templates over std::vector and QList (any container
// with begin/end/insert/erase/push_back), and ones on lists of strings and paths. "Present"
// means equal (==) to an element; "nil" is what KxIsNil says. Indices are KxNotFound when
// nothing matches.

#include "framework/KxNil.h"
#include "framework/StringExtras.h"
#include "platform/Value.h"

#include <QStringList>

#include <algorithm>
#include <iterator>
#include <vector>

// Equal as multisets: same count, every element matched to a distinct equal element.
template <typename List>
bool KxIsEqualToIgnoringOrder(const List &a, const List &b)
{
    if (std::size(a) != std::size(b))
        return false;
    std::vector<bool> used(std::size(b), false);
    for (const auto &x : a) {
        bool matched = false;
        qsizetype i = 0;
        for (const auto &y : b) {
            if (!used[size_t(i)] && x == y) {
                used[size_t(i)] = true;
                matched = true;
                break;
            }
            ++i;
        }
        if (!matched)
            return false;
    }
    return true;
}

template <typename List>
List KxArrayByReversingOrder(const List &list)
{
    return List(std::rbegin(list), std::rend(list));
}

// first, first + 1, ... last; empty when first > last.
platform::Array KxArrayOfIntegers(int first, int last);

// Index of the first path that is the argument or its ancestor / a descendant of it.
qsizetype KxIndexOfPathWhichIsOrIsAncestorOf(const QStringList &paths, const QString &path);
qsizetype KxIndexOfPathWhichIsDescendantOf(const QStringList &paths, const QString &path);
// Index of the first string with the prefix.
qsizetype KxIndexOfStringWhichHasPrefix(const QStringList &strings, const QString &prefix);

QStringList KxLowercaseStringArray(const QStringList &strings);
// Each element's text: numbers in decimal, strings as they are.
QStringList KxStringsFromNumbers(const platform::Array &numbers);
// Spaces and tabs trimmed from both ends. Despite the name, strings that become empty keep
// their place.
QStringList KxArrayByTrimmingWhitespaceFromStringsAndRemovingEmptyStrings(const QStringList &strings);

// Names joined by line feeds.
QString KxListNamesOnePerLine(const QStringList &names);
// Names joined by ", "; with andBeforeLast and two or more names, the last is preceded by
// " <localised andEndList> " instead (a single space when that localisation is empty).
QString KxListNamesUsingAndBeforeLastItem(const QStringList &names, bool andBeforeLast);
inline QString KxListNames(const QStringList &names)
{
    return KxListNamesUsingAndBeforeLastItem(names, false);
}

// --- Changing lists ---

// Removes every element equal to an element of others.
template <typename List>
void KxRemoveObjects(List &list, const List &others)
{
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const auto &x) { return std::find(others.begin(), others.end(), x) != others.end(); }),
               list.end());
}

// Nil: false. Absent: inserted at min(count, index), true. Present at min(count - 1,
// index): nothing, false. Present elsewhere: moved to min(count after removal, index),
// false.
template <typename List, typename T>
bool KxAddIfNotAlreadyIn(List &list, const T &object, size_t index)
{
    if (KxIsNil(object))
        return false;
    const auto it = std::find(list.begin(), list.end(), object);
    const size_t count = size_t(std::size(list));
    if (it == list.end()) {
        list.insert(list.begin() + qsizetype(std::min(count, index)), object);
        return true;
    }
    const size_t at = size_t(it - list.begin());
    if (at == std::min(count - 1, index))
        return false;
    list.erase(it);
    list.insert(list.begin() + qsizetype(std::min(size_t(std::size(list)), index)), object);
    return false;
}

// Nil or present: false; otherwise appended, true.
template <typename List, typename T>
bool KxAddIfNotAlreadyIn(List &list, const T &object)
{
    if (KxIsNil(object) || std::find(list.begin(), list.end(), object) != list.end())
        return false;
    list.push_back(object);
    return true;
}

template <typename List>
void KxAddIfNotAlreadyInObjects(List &list, const List &objects)
{
    for (const auto &x : objects)
        KxAddIfNotAlreadyIn(list, x);
}

// Nil or absent: false; otherwise the first equal element is removed, true.
template <typename List, typename T>
bool KxRemoveIfIn(List &list, const T &object)
{
    if (KxIsNil(object))
        return false;
    const auto it = std::find(list.begin(), list.end(), object);
    if (it == list.end())
        return false;
    list.erase(it);
    return true;
}

template <typename List, typename T>
bool KxCleanlyAddRemove(List &list, bool add, const T &object)
{
    return add ? KxAddIfNotAlreadyIn(list, object) : KxRemoveIfIn(list, object);
}

// Appends unless nil.
template <typename List, typename T>
void KxAddSafely(List &list, const T &object)
{
    if (!KxIsNil(object))
        list.push_back(object);
}

// Appends the object, or the substitute when the object is nil.
template <typename List, typename T>
void KxAddObjectOrIfNil(List &list, const T &object, const T &substitute)
{
    list.push_back(KxIsNil(object) ? substitute : object);
}

// Removes every element that begins with path followed by "/".
void KxRemoveAllDescendantsOfPath(QStringList &paths, const QString &path);

// For a list of selected paths: adds the ancestors of path strictly below ancestor, then,
// from the last element to the first, replaces every element that is path or one of its
// ancestors by the entries of its directory that are not (appended at the end, not
// revisited). Reads the disk.
void KxRemovePathAndAnyAncestorsAddingOtherChildren(QStringList &paths, const QString &path, const QString &ancestor);
