#include "FirefoxGenerator.h"

using platform::Array;
using platform::Dict;
using platform::Value;

namespace {

QString escaped(const QString &text)
{
    QString out = text;
    out.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    out.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    out.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    out.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    return out;
}

void writeChildren(const Array &children, int depth, QString &out)
{
    const QString indent(depth * 4, QLatin1Char(' '));
    for (const Value &child : children) {
        const Dict &d = child.dict();
        if (d.contains(QStringLiteral("children"))) {
            out += indent + QStringLiteral("<DT><H3 ADD_DATE=\"%1\"%2>%3</H3>\n")
                                .arg(d.value(QStringLiteral("added")).toInt())
                                .arg(d.value(QStringLiteral("toolbar")).toBool()
                                         ? QStringLiteral(" PERSONAL_TOOLBAR_FOLDER=\"true\"")
                                         : QString(),
                                     escaped(d.value(QStringLiteral("title")).toString()));
            out += indent + QStringLiteral("<DL><p>\n");
            writeChildren(d.value(QStringLiteral("children")).array(), depth + 1, out);
            out += indent + QStringLiteral("</DL><p>\n");
        } else {
            out += indent + QStringLiteral("<DT><A HREF=\"%1\" ADD_DATE=\"%2\">%3</A>\n")
                                .arg(escaped(d.value(QStringLiteral("url")).toString()))
                                .arg(d.value(QStringLiteral("added")).toInt())
                                .arg(escaped(d.value(QStringLiteral("title")).toString()));
        }
    }
}

}  // namespace

Value FirefoxGenerator::leaf()
{
    Dict d;
    d.insert(QStringLiteral("title"), title());
    QString address = url();
    if (nextShared_ < shared_.size() && below(100) < sharePercent_)
        address = shared_.at(nextShared_++);
    d.insert(QStringLiteral("url"), address);
    d.insert(QStringLiteral("added"), int64_t(date().toUnix()));
    return d;
}

Value FirefoxGenerator::folder(const QString &folderTitle, Array children, FolderRole role)
{
    Dict d;
    d.insert(QStringLiteral("title"), folderTitle);
    d.insert(QStringLiteral("children"), std::move(children));
    d.insert(QStringLiteral("added"), int64_t(date().toUnix()));
    if (role == FolderRole::Bar)
        d.insert(QStringLiteral("toolbar"), true);
    return d;
}

Value FirefoxGenerator::root(Array top)
{
    // The menu's contents stand at the top of the file, as Firefox writes them.
    Array children;
    for (Value &folder : top) {
        if (folder.dict().value(QStringLiteral("title")).toString() == menuTitle()) {
            for (const Value &c : folder.dict().value(QStringLiteral("children")).array())
                children.push_back(c);
        } else {
            children.push_back(std::move(folder));
        }
    }
    return Dict{{QStringLiteral("children"), std::move(children)}};
}

QByteArray FirefoxGenerator::html(const Value &root)
{
    QString out = QStringLiteral(
        "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
        "<!-- This is an automatically generated file.\n"
        "     It will be read and overwritten.\n"
        "     DO NOT EDIT! -->\n"
        "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
        "<TITLE>Bookmarks</TITLE>\n"
        "<H1>Bookmarks</H1>\n\n"
        "<DL><p>\n");
    writeChildren(root.dict().value(QStringLiteral("children")).array(), 1, out);
    out += QStringLiteral("</DL><p>\n");
    return out.toUtf8();
}
