// Netscape bookmark file bench.
//
//   quendle-bench-netscape generate COUNT FILE   writes a Firefox bookmarks.html with COUNT
//                                                bookmarks in folders, with separators,
//                                                descriptions and the toolbar folder
//   quendle-bench-netscape open FILE             reads it as a load does: read, decode, parse,
//                                                build the tree, render it again as read and
//                                                compare with the bytes; exit 0 when identical
//
// Time the "open" command as a whole process and compare it with tokenize_html.py on the
// same file.

#include "app/stores/NetscapeHtmlCodec.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <random>

namespace {

QByteArray generate(int count)
{
    std::mt19937 rng(20061024);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    static const char *const words[] = {"news", "Linux", "recipes", "the", "music", "weather", "travel",
                                        "photos", "C++", "maps", "books", "science", "Ärzte", "café",
                                        "日本語", "garden", "code", "history", "&", "sports"};
    auto title = [&](int words_) {
        QByteArray t;
        for (int w = 0; w < words_; ++w) {
            if (w)
                t += ' ';
            t += words[pick(20)];
        }
        return t.replace("&", "&amp;");
    };
    QByteArray out;
    out.reserve(qsizetype(count) * 170 + 4096);
    out += "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
           "<!-- This is an automatically generated file.\n"
           "     It will be read and overwritten.\n"
           "     DO NOT EDIT! -->\n"
           "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
           "<TITLE>Bookmarks</TITLE>\n"
           "<H1 LAST_MODIFIED=\"1177541029\">Bookmarks</H1>\n\n<DL><p>\n";
    int made = 0;
    int id = 0;
    int depth = 1;
    auto indent = [&]() { return QByteArray(depth * 4, ' '); };
    auto bookmark = [&]() {
        const int date = 1000000000 + pick(170000000);
        out += indent() + "<DT><A HREF=\"http://www." + title(1).replace(" ", "") + QByteArray::number(made) +
               ".example.com/p" + QByteArray::number(pick(100000)) + ".html?q=" +
               QByteArray::number(made) + "\" ADD_DATE=\"" + QByteArray::number(date) + "\" LAST_VISIT=\"" +
               QByteArray::number(date + pick(1000000)) + (pick(8) == 0 ? "\" LAST_CHARSET=\"UTF-8" : "") +
               "\" ID=\"rdf:#$" +
               QByteArray::number(++id, 36) + "\">" + title(2 + pick(3)) + "</A>\n";
        if (pick(10) == 0)
            out += "<DD>" + title(4 + pick(8)) + (pick(3) == 0 ? "\n" + title(3) : QByteArray()) + "\n";
        ++made;
    };
    auto openFolder = [&](const QByteArray &extra, const QByteArray &name) {
        out += indent() + "<DT><H3 ADD_DATE=\"1177541020\" LAST_MODIFIED=\"1177541040\"" + extra + " ID=\"rdf:#$" +
               QByteArray::number(++id, 36) + "\">" + name + "</H3>\n";
        out += indent() + "<DL><p>\n";
        ++depth;
    };
    auto closeFolder = [&]() {
        --depth;
        out += indent() + "</DL><p>\n";
    };
    openFolder(" PERSONAL_TOOLBAR_FOLDER=\"true\"", "Bookmarks Toolbar Folder");
    for (int i = 0; i < 12 && made < count; ++i)
        bookmark();
    closeFolder();
    while (made < count) {
        openFolder(QByteArray(), title(1 + pick(3)));
        const int n = 20 + pick(150);
        for (int i = 0; i < n && made < count; ++i) {
            if (pick(40) == 0)
                out += indent() + "<HR>\n";
            if (pick(60) == 0 && depth < 6) {
                openFolder(QByteArray(), title(2));
                for (int k = 0; k < 10 && made < count; ++k)
                    bookmark();
                closeFolder();
            }
            if (made < count)  // the nested folder may have made the last one
                bookmark();
        }
        closeFolder();
    }
    out += "</DL><p>\n";
    return out;
}

int open(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        return 2;
    }
    // Mapped, as a large file is best read.
    const uchar *mapped = file.map(0, file.size());
    const QByteArray bytes = mapped ? QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), file.size())
                                    : file.readAll();
    platform::Dict props;
    NetscapeHtmlCodec::ParseOutcome outcome = NetscapeHtmlCodec::parseData(&bytes, props);
    if (outcome.result != 0) {
        std::fprintf(stderr, "parse result %d\n", outcome.result);
        return 1;
    }
    NetscapeHtmlCodec::installBar(*outcome.root, outcome.bar);
    if (!NetscapeHtmlCodec::readBackIsIdentical(*outcome.root, props, bytes)) {
        std::fprintf(stderr, "read-back differs\n");
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("generate")) {
        QFile file(args[3]);
        if (!file.open(QIODevice::WriteOnly) || file.write(generate(args[2].toInt())) < 0)
            return 2;
        return 0;
    }
    if (args.size() == 3 && args[1] == QLatin1String("open"))
        return open(args[2]);
    std::fprintf(stderr, "usage: %s generate COUNT FILE | open FILE\n", argv[0]);
    return 2;
}
