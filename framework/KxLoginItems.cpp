/*
 * Treats the desktop entries in the user's autostart folder as login items, and lists, finds, adds
 * and removes them. A request reads the folder afresh, reduces each enabled entry to the program
 * its Exec line starts, and compares cleaned paths, so nothing is remembered between calls. Adding
 * writes an entry under a free or reusable file name; removing unlinks the entry that was found.
 * Writing and parsing mirror each other's quoting, which is what lets an entry made here be
 * recognised later as the same program.
 */
#include "framework/KxLoginItems.h"

#include "framework/KxLog.h"
#include "platform/Bundle.h"
#include "platform/FileIO.h"
#include "platform/StandardPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <unistd.h>
#include <vector>

namespace {

// The file is kept beside the program because removing an item means unlinking its entry, whose
// name need not resemble the program's.
struct LoginItem {
    QString file;        // the entry's file
    QString executable;  // the first word of its Exec line
};

QString autostartFolder()
{
    // Without a configuration folder the result stays empty, as adding the suffix would name a
    // folder at the root of the file system.
    const QString config = platform::StandardPaths::configHome();
    return config.isEmpty() ? QString() : config + QStringLiteral("/autostart");
}

// A desktop entry's string value: \s \n \t \r \\ stand for their characters.
QString unescapeValue(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A lone backslash at the end has nothing to escape and is copied as it is.
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const QChar n = value.at(++i);
        switch (n.unicode()) {
        case 's': out += QLatin1Char(' '); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 't': out += QLatin1Char('\t'); break;
        case 'r': out += QLatin1Char('\r'); break;
        // Covers the doubled backslash, and drops the backslash before a character with no special
        // meaning.
        default: out += n; break;
        }
    }
    return out;
}

// Only backslashes need escaping: addItem runs after isAcceptablePath has refused line breaks,
// tabs and other control characters.
QString escapeValue(const QString &value)
{
    QString out = value;
    out.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    return out;
}

// The program of an Exec line (already unescaped as a string value): a word in double
// quotes, in which a backslash takes the next character literally, or the text up to the
// first space; "%%" is a percent sign.
QString programOfExec(const QString &exec)
{
    QString word;
    const QString line = exec.trimmed();
    if (line.startsWith(QLatin1Char('"'))) {
        for (qsizetype i = 1; i < line.size(); ++i) {
            const QChar c = line.at(i);
            if (c == QLatin1Char('"'))
                break;
            if (c == QLatin1Char('\\') && i + 1 < line.size())
                word += line.at(++i);
            else
                word += c;
        }
    } else {
        // "/usr/bin/tool --quiet" gives "/usr/bin/tool". Backslashes have no special meaning in
        // this unquoted form.
        word = line.section(QLatin1Char(' '), 0, 0);
    }
    word.replace(QLatin1String("%%"), QLatin1String("%"));
    return word;
}

// The Exec line that starts exactly the program at path, with no arguments.
QString execForProgram(const QString &path)
{
    // Two layers of quoting are applied. A path /opt/a$b first becomes "/opt/a\$b" inside the
    // quotes, then escapeValue doubles the backslash. Reading undoes them in reverse order,
    // unescapeValue first and programOfExec second, so a change to one side needs the same change
    // on the other.
    QString quoted;
    for (const QChar c : path) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
    }
    return escapeValue(QLatin1Char('"') + quoted + QLatin1Char('"'));
}

// The program an enabled entry starts; empty for an entry that is disabled or deleted, or
// that is no application.
QString programOfEntry(const QByteArray &contents)
{
    // Only keys under the main group count; other groups, such as those for extra actions, may
    // have an Exec line of their own.
    bool inMainGroup = false;
    QString exec;
    // An entry that lacks the keys tested below counts as an enabled application.
    bool enabled = true;
    bool application = true;
    for (const QByteArray &raw : contents.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup)
            continue;
        // The first equals sign divides key from value, so a value may contain more of them.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = unescapeValue(line.mid(eq + 1).trimmed());
        // The last Exec line wins, but a single disabling line is final: a later Hidden=false does
        // not turn the entry on again.
        if (key == QLatin1String("Exec"))
            exec = value;
        else if (key == QLatin1String("Hidden") && value == QLatin1String("true"))
            enabled = false;
        else if (key == QLatin1String("X-GNOME-Autostart-enabled") && value == QLatin1String("false"))
            enabled = false;
        else if (key == QLatin1String("Type") && value != QLatin1String("Application"))
            application = false;
    }
    // An entry without an Exec line gives an empty program too. readLoginItems then leaves it out,
    // and newEntryFile regards its file as free to replace.
    return enabled && application ? programOfExec(exec) : QString();
}

// The enabled login items in the order of their file names; false with an errno value when
// the folder cannot be read (a missing folder holds no items).
bool readLoginItems(std::vector<LoginItem> *items, int *error)
{
    items->clear();
    const QString folder = autostartFolder();
    // Having no configuration folder at all is an error, whereas an autostart folder that does not
    // exist yet is an empty list.
    if (folder.isEmpty()) {
        *error = ENOENT;
        return false;
    }
    const QFileInfo info(folder);
    if (!info.exists())
        return true;
    if (!info.isDir() || !info.isReadable()) {
        *error = info.isDir() ? EACCES : ENOTDIR;
        return false;
    }
    // Sorting by name fixes which entry lastIndexOf picks when several start the same program.
    const QStringList names = QDir(folder).entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name);
    for (const QString &name : names) {
        const QString file = folder + QLatin1Char('/') + name;
        QByteArray contents;
        QString message;
        // One unreadable entry is logged and passed over, so it does not make the whole listing
        // fail.
        if (!platform::FileIO::readAll(file, &contents, &message)) {
            KxLog(0, "Login items: skipping unreadable %@: %@", file, message);
            continue;
        }
        const QString program = programOfEntry(contents);
        if (!program.isEmpty())
            items->push_back({file, program});
    }
    return true;
}

// Works on the text alone: "/opt//app/../app/x" becomes "/opt/app/x", but symbolic links are not
// resolved. Two paths that reach one program through different links therefore count as different.
QString normalised(const QString &path)
{
    return path.isEmpty() ? QString() : QDir::cleanPath(path);
}

// The index of the last item that starts exactly path; -1 when none.
int lastIndexOf(const std::vector<LoginItem> &items, const QString &path)
{
    // An empty path matches nothing. When several entries start the program the last one is taken,
    // so one delete request removes one entry and leaves the others.
    const QString wanted = normalised(path);
    int found = -1;
    for (size_t i = 0; i < items.size(); ++i) {
        if (!wanted.isEmpty() && normalised(items[i].executable) == wanted)
            found = int(i);
    }
    return found;
}

// Prefers the identifier of the bundle the program belongs to, else its file name. Anything but
// ASCII letters, digits, dots, hyphens and underscores turns into an underscore: "My App" gives
// "My_App".
QString entryBaseName(const QString &path)
{
    QString base;
    if (const platform::Bundle *bundle = platform::Bundle::bundleForExecutable(path))
        base = bundle->bundleIdentifier();
    if (base.isEmpty())
        base = QFileInfo(path).fileName();
    for (QChar &c : base) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('.') && c != QLatin1Char('-') &&
            c != QLatin1Char('_'))
            c = QLatin1Char('_');
    }
    // A leading dot would make a hidden file, which the folder listing in readLoginItems leaves
    // out. ".tool" becomes "login-item.tool".
    if (base.isEmpty() || base.startsWith(QLatin1Char('.')))
        base.prepend(QStringLiteral("login-item"));
    return base;
}

// A file for a new entry: <base>.desktop, or <base>-<n>.desktop when another application's
// entry has that name.
QString newEntryFile(const QString &folder, const QString &base)
{
    // For the base "tool" the names tried are tool.desktop, tool-2.desktop, tool-3.desktop and so
    // on.
    for (int n = 1;; ++n) {
        const QString file = folder + QLatin1Char('/') + base +
                             (n == 1 ? QString() : QLatin1Char('-') + QString::number(n)) + QStringLiteral(".desktop");
        // exists() follows links and says false for one whose target is gone; the second test
        // keeps such a name from counting as free.
        if (!QFileInfo::exists(file) && !QFileInfo(file).isSymLink())
            return file;
        QByteArray contents;
        // An entry that cannot be read keeps its name, and the next number is tried.
        if (platform::FileIO::readAll(file, &contents) && programOfEntry(contents).isEmpty())
            return file;  // a disabled or deleted entry of that name: ours to replace
    }
}

int addItem(const QString &path, int *error)
{
    const QString folder = autostartFolder();
    // Cleared first, so that a value found after a failed mkpath is not left over from an earlier
    // call; if it is still zero, EIO is reported instead.
    errno = 0;
    if (!QDir().mkpath(folder)) {
        *error = errno ? errno : EIO;
        KxLog(0, "Login items: could not create %@", folder);
        return kKxLoginItemFailed;
    }
    const QString program = normalised(path);
    // The display name loses its last extension: "tool.bin" becomes "tool". If nothing is left,
    // the whole path serves as the name.
    const QString name = QFileInfo(program).completeBaseName();
    // Both texts go in through a single arg() call, so a "%2" inside the program's name is not
    // taken for a placeholder.
    const QString contents = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\n"
                                            "NoDisplay=true\nX-GNOME-Autostart-enabled=true\n")
                                 .arg(escapeValue(name.isEmpty() ? program : name), execForProgram(program));
    const QString file = newEntryFile(folder, entryBaseName(program));
    QString message;
    if (!platform::FileIO::writeAtomically(file, contents.toUtf8(), &message)) {
        *error = EIO;
        KxLog(0, "Login items: could not write %@: %@", file, message);
        return kKxLoginItemFailed;
    }
    return kKxLoginItemAdded;
}

// The path must be absolute, since the entry is started later from a working directory that is not
// known here. A line break in it would end the Exec line and begin a new key.
bool isAcceptablePath(const QString &path)
{
    if (!path.startsWith(QLatin1Char('/')))
        return false;
    for (const QChar c : path) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;  // no line of the entry may be broken
    }
    return true;
}

}  // namespace

bool KxLoginItemPathsWithAppName(const QString &appName, QStringList *paths)
{
    std::vector<LoginItem> items;
    int error = 0;
    if (!readLoginItems(&items, &error)) {
        KxLog(0, "Login Items AE failed in KxGetLoginItemsPathsWithAppName, err %i", error);
        return false;
    }
    QStringList found;
    for (const LoginItem &item : items) {
        // Compares the file name without its last extension, with regard to case: "/opt/x/Foo.bin"
        // matches "Foo" but not "foo".
        if (QFileInfo(item.executable).completeBaseName() == appName)
            found << item.executable;
    }
    // Reached only after a successful reading; on failure the caller's list is left as it was.
    if (paths)
        *paths = found;
    return true;
}

int KxTryIsLoginItem(const QString &path, bool *isLoginItem, int *error)
{
    std::vector<LoginItem> items;
    int err = 0;
    const bool ok = readLoginItems(&items, &err);
    if (error)
        *error = err;
    // Also set to false when the folder could not be read, so a caller has to look at the result
    // code to tell "no" from "unknown".
    if (isLoginItem)
        *isLoginItem = ok && lastIndexOf(items, path) >= 0;
    if (!ok) {
        KxLog(0, "Login Items AE failed, err %i", err);
        return kKxLoginItemFailed;
    }
    return kKxLoginItemAnswered;
}

// Adding a program that is already listed, or deleting one that is not, changes nothing and
// returns kKxLoginItemNothingToDo with an error of 0. The hide argument has no effect.
int KxTryAddDeleteUserLoginItem(const QString &path, bool hide, bool add, int *error)
{
    Q_UNUSED(hide);
    std::vector<LoginItem> items;
    int err = 0;
    int result = kKxLoginItemNothingToDo;
    int index = -1;
    if (!readLoginItems(&items, &err)) {
        result = kKxLoginItemFailed;
    } else {
        index = lastIndexOf(items, path);
        KxLog(5, "KxAddDeleteUserLoginItem: err=%i, iOurIndex=%i, doAdd=%i", err, index, add);
        if (index < 0 && add) {
            KxLog(5, "Adding login item");
            // Checked only when adding, so an entry that was found can be removed whatever its
            // path looks like.
            if (!isAcceptablePath(path)) {
                err = EINVAL;
                result = kKxLoginItemFailed;
            } else {
                result = addItem(path, &err);
            }
        } else if (index >= 0 && !add) {
            KxLog(5, "Removing login item");
            if (::unlink(QFile::encodeName(items[size_t(index)].file).constData()) == 0) {
                result = kKxLoginItemRemoved;
            } else {
                // Read straight after the failed unlink, before another call can overwrite it.
                err = errno;
                result = kKxLoginItemFailed;
            }
        }
    }
    if (result == kKxLoginItemFailed)
        KxLog(0, "Login Items AE failed, err %i", err);
    if (error)
        *error = err;
    return result;
}

int KxIsLoginItem(const QString &path, bool *isLoginItem)
{
    return KxTryIsLoginItem(path, isLoginItem);
}

int KxAddDeleteUserLoginItem(const QString &path, bool hide, bool add)
{
    // Without this test an empty path would match no item, and a delete request would report that
    // there was nothing to do instead of a failure.
    if (path.isEmpty())
        return kKxLoginItemFailed;
    return KxTryAddDeleteUserLoginItem(path, hide, add);
}
