/*
 * Makes sure the SortBy entry in the [HotListWindow] section of an Opera preferences file is -1,
 * and prepares an alert when the file had to change. The Browfile overload of preWriteForOpera
 * gathers folder, words and browser name; the other one picks the file, decodes it, lets
 * ensureSortByMyOrder edit the text in memory, then encodes and writes it. Each step that fails
 * ends the run with its own Outcome. A file that already has the value is not written, and caption
 * and message are filled only after a successful write.
 */
#include "app/stores/OperaPreferencesEdit.h"

#include "app/stores/Browfile.h"
#include "framework/KxLocalizedString.h"
#include "framework/KxLog.h"
#include "framework/KxTextFileDecoding.h"
#include "platform/FileIO.h"
#include "platform/TextEncoding.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kSection = QStringLiteral("[HotListWindow]");
const QString kSortByKey = QStringLiteral("SortBy");
// Used whole only where no SortBy entry exists; an entry with another value keeps its text up to
// "=". A different value would therefore also have to go into the "-1" comparison and the in-place
// rewrite in ensureSortByMyOrder.
const QString kDesiredLine = QStringLiteral("SortBy=-1");

// Strips only spaces and tabs, at both ends. A line of nothing but blanks gives an empty string,
// which is how ensureSortByMyOrder recognises the end of a section.
QString trimmedBlanks(const QString &line)
{
    qsizetype from = 0, to = line.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (from < to && blank(line[from]))
        ++from;
    while (to > from && blank(line[to - 1]))
        --to;
    return line.mid(from, to - from);
}

bool isSectionHeader(const QString &line)
{
    // Only the opening bracket counts, so a line such as "[View" also ends the section before it.
    return trimmedBlanks(line).startsWith(QLatin1Char('['));
}

// The key of a "key=value" line, without surrounding blanks; empty without "=".
QString keyOfLine(const QString &line, qsizetype *equals)
{
    // The first "=" splits the line, so a value may itself contain "=". Without one, *equals is
    // set to -1.
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (equals)
        *equals = eq;
    return eq < 0 ? QString() : trimmedBlanks(line.left(eq));
}

// The number a name carries: its digits after trimming every non-digit from both ends.
int64_t numberInName(const QString &name)
{
    qsizetype from = 0, to = name.size();
    while (from < to && !name[from].isDigit())
        ++from;
    while (to > from && !name[to - 1].isDigit())
        --to;
    // Whatever lies between the first and last digit must be a whole number: "Opera 10
    // Preferences" gives 10, but "Opera 9.5 Preferences" leaves "9.5", which fails to convert and
    // gives 0, as does a name without digits.
    bool ok = false;
    const int64_t n = name.mid(from, to - from).toLongLong(&ok);
    return ok ? n : 0;
}

}  // namespace

// The last qualifying entry wins, so the result depends on the order of entries; the caller passes
// them sorted by name. "operaprefs.ini" is taken only if no numbered name qualifies. An empty
// result means no file was found.
QString OperaPreferencesEdit::preferencesFileName(const QStringList &entries)
{
    QString chosen;
    for (const QString &name : entries)
        if (name.contains(QLatin1String(" Preferences")) && numberInName(name) >= 1)
            chosen = name;
    if (chosen.isEmpty() && entries.contains(QStringLiteral("operaprefs.ini")))
        chosen = QStringLiteral("operaprefs.ini");
    return chosen;
}

bool OperaPreferencesEdit::ensureSortByMyOrder(QString *text, const QString &lineEnd)
{
    QStringList lines = text->split(lineEnd);
    const bool endsWithLineEnd = text->isEmpty() || text->endsWith(lineEnd);
    // Splitting "a\n" gives "a" and an empty piece after the final line end. That piece is no
    // line, and an entry added at the end of the list would otherwise land behind it.
    if (endsWithLineEnd)
        lines.removeLast();

    qsizetype header = -1;
    for (qsizetype i = 0; i < lines.size() && header < 0; ++i)
        if (trimmedBlanks(lines[i]) == kSection)
            header = i;
    if (header < 0) {
        // No section: add it at the end, never the line into another section.
        KxLog(4, "Did not find desiredLine = %@", kDesiredLine);
        KxLog(5, "No %@ section.  Adding it in.", kSection);
        QString added;
        if (!text->isEmpty()) {
            if (!endsWithLineEnd)
                added += lineEnd;
            // Puts an empty line before the new section unless there is one already: both "a=1"
            // and "a=1\n" become "a=1\n\n[HotListWindow]\nSortBy=-1\n".
            if (!text->endsWith(lineEnd + lineEnd) && *text != lineEnd)
                added += lineEnd;
        }
        added += kSection + lineEnd + kDesiredLine + lineEnd;
        *text += added;
        return true;
    }

    // The section runs to the first empty line, the next section or the end.
    qsizetype end = header + 1;
    qsizetype sortBy = -1;
    while (end < lines.size() && !trimmedBlanks(lines[end]).isEmpty() && !isSectionHeader(lines[end])) {
        qsizetype eq = -1;
        if (keyOfLine(lines[end], &eq) == kSortByKey) {
            if (trimmedBlanks(lines[end].mid(eq + 1)) == QLatin1String("-1"))
                return false;
            if (sortBy < 0)
                sortBy = end;
        }
        ++end;
    }
    KxLog(4, "Did not find desiredLine = %@", kDesiredLine);
    if (sortBy < 0) {
        KxLog(5, "No SortBy.  Adding it in.");
        // At this point end is the line that stopped the scan, so the entry joins the section's
        // last lines, ahead of any separating empty line. With the section last in the file, end
        // equals the list size and the entry is appended.
        lines.insert(end, kDesiredLine);
    } else {
        KxLog(5, "Found SortBy= but it is not =-1.");
        qsizetype eq = -1;
        keyOfLine(lines[sortBy], &eq);
        // Keeps the key's spelling and blanks: "SortBy = 3" becomes "SortBy =-1".
        lines[sortBy] = lines[sortBy].left(eq + 1) + QStringLiteral("-1");
    }
    *text = lines.join(lineEnd);
    if (endsWithLineEnd && !lines.isEmpty())
        *text += lineEnd;
    KxLog(5, "After fixing, hotListString =\n%@", lines.mid(header, end - header + 1).join(QLatin1Char('\n')));
    return true;
}

QString OperaPreferencesEdit::alertCaption(const QString &path)
{
    // Both values go into one arg call, so a "%1" or "%2" within the path is not taken for a
    // placeholder.
    return QStringLiteral("%1: %2").arg(KxLocalizedStringForKey(QStringLiteral("file")), path);
}

QString OperaPreferencesEdit::alertMessage(const platform::Dict &operaStrings, const QString &browserName)
{
    auto word = [&](const char *key) { return operaStrings[key].toString(); };
    const QStringList path{browserName,          KxLocalizedStringForKey(QStringLiteral("mainMenu")),
                           word("Bookmarks"),    word("ManageBookmarks"),
                           word("View"),         word("SortByMyOrder")};
    return KxLocalizedStringForKey(QStringLiteral("operaChangedPrefs1")) + QStringLiteral("\n\n") +
           path.join(QStringLiteral(" > ")) + QStringLiteral("\n\n") +
           KxLocalizedStringForKey(QStringLiteral("operaChangedPrefs2"));
}

OperaPreferencesEdit::Result OperaPreferencesEdit::preWriteForOpera(Browfile &browfile)
{
    if (browfile.storeMedia() != Browfile::kStoreMediaThisHome) {
        Result result;
        result.outcome = Outcome::NotThisHome;
        return result;
    }
    return preWriteForOpera(browfile.filePathParent(), browfile.localizedStrings(), browfile.browservDisplayName());
}

OperaPreferencesEdit::Result OperaPreferencesEdit::preWriteForOpera(const QString &folder,
                                                                    const platform::Dict &operaStrings,
                                                                    const QString &browserName)
{
    Result result;
    KxLog(5, "Prolog preWriteForOpera");
    const QDir dir(folder);
    // The empty name needs its own test, because QDir treats it as the current directory.
    if (folder.isEmpty() || !dir.exists() || !QFileInfo(folder).isReadable()) {
        KxLog(0, "Cant read Opera directory to get Opera Preferences");
        result.outcome = Outcome::NoFolder;
        return result;
    }
    KxLog(5, "Searching candidate Opera Preferences files");
    const QString name = preferencesFileName(dir.entryList(QDir::Files | QDir::Hidden, QDir::Name));
    if (name.isEmpty()) {
        KxLog(0, "Cant find Opera Preferences file.");
        result.outcome = Outcome::NoFile;
        return result;
    }
    // Set before reading, so that Unreadable and all later outcomes also carry the path.
    result.path = dir.filePath(name);
    KxLog(5, "Selected Opera Preferences filename = \"%@\".", name);
    KxLog(5, "prefs filePath = \"%@\".", result.path);

    QByteArray data;
    QString text, lineEnd;
    platform::StringEncoding stated = platform::kNoStringEncoding, used = platform::kNoStringEncoding;
    if (!platform::FileIO::readAll(result.path, &data)
        || KxDecodeTextFileData(data, &text, &stated, &used, &lineEnd) != 0) {
        result.outcome = Outcome::Unreadable;
        return result;
    }
    KxLog(5, "Read file data %i bytes.", int(data.size()));
    KxLog(5, "Parsing file decoded using %i into %i chars.", int(used), int(text.size()));
    // A text without line ends still needs a separator; splitting at an empty string would cut it
    // into single characters.
    if (lineEnd.isEmpty())
        lineEnd = QStringLiteral("\n");

    if (!ensureSortByMyOrder(&text, lineEnd)) {
        result.outcome = Outcome::AlreadySet;
        return result;
    }
    QByteArray out;
    // Encodes with the encoding the decoder actually used, not the stated one, so the untouched
    // lines stay in the encoding they were read in.
    if (!platform::TextEncoding::encode(text, used, &out)) {
        result.outcome = Outcome::WriteFailed;
        result.error = QStringLiteral("The text cannot be encoded in the file's encoding");
        KxLog(0, "Could not overwrite Opera Prefs: %@", result.error);
        return result;
    }
    if (!platform::FileIO::writeAtomically(result.path, out, &result.error)) {
        result.outcome = Outcome::WriteFailed;
        KxLog(0, "Could not overwrite Opera Prefs: %@", result.error);
        return result;
    }
    result.outcome = Outcome::Written;
    KxLog(5, "Wrote prefs back to disk .");
    KxLog(5, "Will alert user.");
    result.caption = alertCaption(result.path);
    result.message = alertMessage(operaStrings, browserName);
    KxLog(5, "Assembled caption:\n%@", result.caption);
    KxLog(5, "Assembled msg:\n%@", result.message);
    return result;
}
