#pragma once

// What kind of page a Shiira bookmark's URL names, and the line breaks Shiira keeps out of
// titles.

#include <QString>
#include <QUrl>

// Whether the string begins with "javascript:" (letter case counts).
bool HMIsJavaScriptURLString(const QString &string);
// Whether the URL's scheme is "feed" or its path ends in ".xml" or ".rdf" (letter case counts).
bool HMIsRSSURL(const QUrl &url);
bool HMIsRSSURLString(const QString &string);
// A title with each line feed made a space (carriage returns and next-lines stay).
QString HMTitleCleanedOfNewLines(const QString &title);
