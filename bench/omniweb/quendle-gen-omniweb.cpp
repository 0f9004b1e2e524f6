// Writes a folder of OmniWeb bookmark files of any size for benchmarks.
// Usage: quendle-gen-omniweb [-n BOOKMARKS] [--seed N] FOLDER
//
// The folder gets the three files: "Favorites.html" (the bar, a tenth of the bookmarks),
// "Published.html" (the shared collection, a twentieth) and "Bookmarks.html" (the rest, in
// folders with nested folders, separators and descriptions). Items carry OmniWeb's attributes
// (bookmarkid, lastCheckedTime, status, a validator now and then), names and descriptions use
// its character references, and each header's nextId is one past the file's last identifier.
// The same seed and count give the same files; there are exactly BOOKMARKS bookmarks in all.
// Time the whole process of "quendle-bench open OmniWeb FOLDER" on the folder.

#include "GeneratorCommandLine.h"

#include <QByteArray>
#include <QDir>
#include <QString>

#include <random>

namespace {

class OmniWebFile {
public:
    OmniWebFile(std::mt19937 &rng, const char *title) : rng_(rng), title_(title) {}

    // count bookmarks, in folders when inFolders.
    QByteArray make(int count, bool inFolders)
    {
        body_.reserve(qsizetype(count) * 190 + 1024);
        // An empty collection has no list at all.
        if (count > 0)
            body_ += "<dl>\n";
        int made = 0;
        if (!inFolders) {
            while (made < count)
                bookmark(made);
        }
        while (made < count) {
            openFolder(words(1 + pick(3)), pick(4) != 0);
            const int n = 20 + pick(150);
            for (int i = 0; i < n && made < count; ++i) {
                if (pick(40) == 0)
                    body_ += "<dt><a bookmarkid=" + QByteArray::number(++id_) + "></a>\n";
                if (pick(60) == 0) {
                    openFolder(words(2), true);
                    for (int k = 0; k < 10 && made < count; ++k)
                        bookmark(made);
                    body_ += "</dl>\n";
                    if (made == count)
                        break;
                }
                bookmark(made);
            }
            body_ += "</dl>\n";
        }
        if (count > 0)
            body_ += "</dl>\n";
        body_ += "</bookmarkInfo>\n</body>\n</html>\n";
        return "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\n<html>\n<head>\n"
               "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">\n<title>" +
               QByteArray(title_) + "</title>\n</head>\n<body>\n<bookmarkInfo nextId=" + QByteArray::number(id_ + 1) +
               ">\n" + body_;
    }

private:
    int pick(int n) { return int(rng_() % unsigned(n)); }
    // Words as OmniWeb writes them: "&" and every character above 127 as references.
    QByteArray words(int count)
    {
        static const char *const kWords[] = {"news", "Linux", "recipes", "the", "music", "weather", "travel",
                                             "photos", "C++", "maps", "books", "science", "&Auml;rzte",
                                             "caf&eacute;", "&#26085;&#26412;", "garden", "code", "history",
                                             "&amp;", "sports", "&quot;quoted&quot;", "&lt;tag&gt;"};
        QByteArray t;
        for (int w = 0; w < count; ++w) {
            if (w)
                t += ' ';
            t += kWords[pick(int(std::size(kWords)))];
        }
        return t;
    }
    void openFolder(const QByteArray &name, bool h3)
    {
        const QByteArray anchor = "<a bookmarkid=" + QByteArray::number(++id_) + ">" + name + "</a>";
        body_ += "<dt>" + (h3 ? "<h3>" + anchor + "</h3>" : anchor) + "\n";
        if (pick(5) == 0)
            body_ += "<dd>" + words(3 + pick(6)) + "\n";
        body_ += pick(30) == 0 ? QByteArray("<dl delegateClass=OWRSSFeedDelegate>\n") : QByteArray("<dl>\n");
    }
    void bookmark(int &made)
    {
        body_ += "<dt><a href=\"http://www.site" + QByteArray::number(pick(20000)) + ".example.com/p" +
                 QByteArray::number(pick(100000)) + ".html?q=" + QByteArray::number(made) + "&amp;r=1\"";
        // In OmniWeb's own order of the attributes.
        const bool checked = pick(3) != 0;
        const bool counted = pick(5) == 0;
        if (checked)
            body_ += " lastCheckedTime=" + QByteArray::number(1100000000 + pick(200000000));
        if (counted)
            body_ += " wordCount=" + QByteArray::number(pick(5000));
        if (checked)
            body_ += " checkFrequency=86400 status=" + QByteArray::number(pick(4));
        if (counted)
            body_ += " forms=" + QByteArray::number(pick(3));
        body_ += " bookmarkid=" + QByteArray::number(++id_);
        if (pick(12) == 0)
            body_ += " validator=\"W/&quot;" + QByteArray::number(pick(1 << 20), 16) + "&quot;\"";
        body_ += ">" + words(2 + pick(3)) + "</a>\n";
        if (pick(10) == 0)
            body_ += "<dd>" + words(4 + pick(8)) + "\n";
        ++made;
    }

    std::mt19937 &rng_;
    const char *title_;
    QByteArray body_;
    int id_ = 0;
};

}  // namespace

int main(int argc, char **argv)
{
    GeneratorCommandLine commandLine("quendle-gen-omniweb", "[-n BOOKMARKS] [--seed N] FOLDER", 20050830);
    if (!commandLine.parse(argc, argv))
        return 2;
    const int count = commandLine.count;
    const QString folder = QString::fromLocal8Bit(commandLine.output);
    if (!QDir().mkpath(folder))
        return commandLine.fail(QStringLiteral("cannot make %1").arg(folder));
    std::mt19937 rng(unsigned(commandLine.seed));
    const int bar = count / 10;
    const int shared = count / 20;
    const struct {
        const char *name;
        const char *title;
        int count;
        bool inFolders;
    } files[] = {{"Favorites.html", "Favorites", bar, false},
                 {"Bookmarks.html", "Bookmarks", count - bar - shared, true},
                 {"Published.html", "Published", shared, false}};
    for (const auto &f : files) {
        const QByteArray bytes = OmniWebFile(rng, f.title).make(f.count, f.inFolders);
        if (!commandLine.write(QDir(folder).filePath(QLatin1String(f.name)), bytes))
            return 1;
    }
    return 0;
}
