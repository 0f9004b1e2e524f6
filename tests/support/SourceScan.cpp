/*
 * Walks four folders of the source tree, reads each .cpp and .h file whole and gathers what the
 * caller's pattern captures.
 */
#include "support/SourceScan.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>

namespace testsupport {

QMap<QString, QString> literalsPassedInSources(const QRegularExpression &call)
{
    QMap<QString, QString> found;
    const QDir source(sourceDir());
    for (const char *folder : {"app", "framework", "watcher", "plugin"}) {
        QDirIterator it(source.filePath(QLatin1String(folder)), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString text = QString::fromUtf8(readFile(path));
            for (auto m = call.globalMatch(text); m.hasNext();) {
                // A pattern without a capture group gives a null string here, so its matches would
                // share one empty key.
                const QString literal = m.next().captured(1);
                // The first file met keeps the entry; QDirIterator promises no order within a
                // folder.
                if (!found.contains(literal))
                    found.insert(literal, source.relativeFilePath(path));
            }
        }
    }
    return found;
}

}  // namespace testsupport
