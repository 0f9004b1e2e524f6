/*
 * Sorts URL strings into feeds, JavaScript and the rest, and turns newlines in titles into spaces.
 */
#include "plugin/ShiiraURLKinds.h"

bool HMIsJavaScriptURLString(const QString &string)
{
    return string.startsWith(QLatin1String("javascript:"));
}

bool HMIsRSSURL(const QUrl &url)
{
    if (url.isEmpty() || !url.isValid())
        return false;
    if (url.scheme() == QLatin1String("feed"))
        return true;
    const QString path = url.path();
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // The last path segment needs a name before its dot: in "/a/news.xml" the slash is at 2 and
    // the dot at 7, which passes, while "/a/.xml" has its dot at 3 and fails.
    if (dot <= slash + 1)
        return false;
    const QString extension = path.mid(dot + 1);
    return extension == QLatin1String("xml") || extension == QLatin1String("rdf");
}

bool HMIsRSSURLString(const QString &string)
{
    return !string.isEmpty() && HMIsRSSURL(QUrl(string));
}

QString HMTitleCleanedOfNewLines(const QString &title)
{
    if (!title.contains(QChar(0x0A)))
        return title;
    QString cleaned = title;
    cleaned.replace(QChar(0x0A), QChar(0x20));
    return cleaned;
}
