/*
 * Builds, searches, converts and joins lists of strings and paths, and rewrites path selections in
 * place. The searches are linear scans that stop at the first match, leaving path comparison to
 * the shared path helpers. Only the last function reads the disk: it turns a selected folder into
 * its separate entries so that one path below it can be left out.
 */
#include "framework/ArrayExtras.h"

#include "framework/KxLocalizedString.h"

platform::Array KxArrayOfIntegers(int first, int last)
{
    platform::Array result;
    // The 64-bit counter can pass last even when last is the largest int, where an int counter
    // would overflow.
    for (int64_t i = first; i <= last; ++i)
        result.push_back(platform::Value(i));
    return result;
}

qsizetype KxIndexOfPathWhichIsOrIsAncestorOf(const QStringList &paths, const QString &path)
{
    for (qsizetype i = 0; i < paths.size(); ++i)
        if (KxPathIsOrIsAncestorOf(paths[i], path))
            return i;
    return KxNotFound;
}

qsizetype KxIndexOfPathWhichIsDescendantOf(const QStringList &paths, const QString &path)
{
    for (qsizetype i = 0; i < paths.size(); ++i)
        if (KxPathIsDescendantOf(paths[i], path))
            return i;
    return KxNotFound;
}

qsizetype KxIndexOfStringWhichHasPrefix(const QStringList &strings, const QString &prefix)
{
    for (qsizetype i = 0; i < strings.size(); ++i)
        if (strings[i].startsWith(prefix))
            return i;
    return KxNotFound;
}

QStringList KxLowercaseStringArray(const QStringList &strings)
{
    QStringList result;
    for (const QString &s : strings)
        result << s.toLower();
    return result;
}

QStringList KxStringsFromNumbers(const platform::Array &numbers)
{
    QStringList result;
    for (const platform::Value &v : numbers) {
        // Booleans share the integer branch, so true becomes "1". Seventeen significant digits
        // identify a double exactly, at the price of texts such as "0.10000000000000001" for 0.1.
        if (v.isString())
            result << v.toString();
        else if (v.isBool() || v.isInteger())
            result << QString::number(v.toInt());
        else if (v.isReal())
            result << QString::number(v.toDouble(), 'g', 17);
        else
            result << v.debugDescription();
    }
    return result;
}

QStringList KxArrayByTrimmingWhitespaceFromStringsAndRemovingEmptyStrings(const QStringList &strings)
{
    QStringList result;
    for (const QString &s : strings) {
        qsizetype start = 0, end = s.size();
        while (start < end && (s[start] == u' ' || s[start] == u'\t'))
            ++start;
        while (end > start && (s[end - 1] == u' ' || s[end - 1] == u'\t'))
            --end;
        result << s.mid(start, end - start);
    }
    return result;
}

QString KxListNamesOnePerLine(const QStringList &names)
{
    return names.join(QLatin1Char('\n'));
}

QString KxListNamesUsingAndBeforeLastItem(const QStringList &names, bool andBeforeLast)
{
    // This return also keeps an empty list away from names.last() below.
    if (!andBeforeLast || names.size() < 2)
        return names.join(QStringLiteral(", "));
    const QString word = KxLocalizedStringForKey(QStringLiteral("andEndList"));
    const QString joint = word.isEmpty() ? QStringLiteral(" ") : QLatin1Char(' ') + word + QLatin1Char(' ');
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + joint + names.last();
}

void KxRemoveAllDescendantsOfPath(QStringList &paths, const QString &path)
{
    // The trailing slash spares path itself and siblings that merely share its start: removing
    // below "/a/b" keeps "/a/bc".
    const QString prefix = path + QLatin1Char('/');
    paths.removeIf([&](const QString &p) { return p.startsWith(prefix); });
}

void KxRemovePathAndAnyAncestorsAddingOtherChildren(QStringList &paths, const QString &path, const QString &ancestor)
{
    for (const QString &a : KxPathAncestorsUpTo(path, ancestor))
        KxAddIfNotAlreadyIn(paths, a);
    // Going backwards keeps the indices still to be visited valid, since removals and appended
    // entries only affect positions from i on. With "/a" selected, path "/a/b/c" and ancestor
    // "/a", the list becomes "/a", "/a/b"; "/a/b" then gives way to its entries except "/a/b/c",
    // and "/a" to its entries except "/a/b".
    for (qsizetype i = paths.size() - 1; i >= 0; --i) {
        const QString element = paths[i];
        if (!KxPathIsOrIsAncestorOf(element, path))
            continue;
        paths.removeAt(i);
        // An element whose directory can't be listed is already removed and gets no replacement.
        const std::optional<QStringList> entries = KxDirectoryContentsAsFullPaths(element, true);
        if (!entries)
            continue;
        for (const QString &entry : *entries)
            if (!KxPathIsOrIsAncestorOf(entry, path))
                paths << entry;
    }
}
