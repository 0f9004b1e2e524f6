#pragma once

// What the tests learn from the application's own source tree.

#include <QMap>
#include <QRegularExpression>
#include <QString>

namespace testsupport {

// The string literals that the application's code (app/, framework/, watcher/, plugin/) passes
// to the calls named by the pattern: the pattern's first capture is the literal's text. Each
// text maps to the first source file (relative to the source tree) that passes it.
QMap<QString, QString> literalsPassedInSources(const QRegularExpression &call);

}  // namespace testsupport
