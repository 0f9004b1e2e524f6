#include "framework/widgets/KxHelpBook.h"

#include "framework/KxAppHooks.h"
#include "framework/KxAppInitialize.h"
#include "framework/KxLog.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTimer>

#include <syslog.h>

bool KxHelpBook::openAnchor(const QString &anchors)
{
    const QStringList parts = anchors.split(QLatin1Char('|'));
    if (parts.size() == 1)
        return openOne(parts.at(0));
    if (parts.size() == 2)
        return openAnchorNeighboring(parts.at(0), parts.at(1));
    KxLog(3, "KxHelpBook: %@ names more than two anchors", anchors);
    return false;
}

bool KxHelpBook::openAnchorNeighboring(const QString &anchor, const QString &neighbour)
{
    const bool opened = openOne(neighbour);
    syslog(LOG_NOTICE, "Attempting to work around Apple Bug 4212853.  Supposedly this bug was fixed in Leopard.");
    // The event loop goes on meanwhile.
    QTimer::singleShot(2000, [anchor] { openOne(anchor); });
    return opened;
}

bool KxHelpBook::openPage(const QString &page)
{
    return KxAppOpenHelpPage(page);
}

QUrl KxHelpBook::urlForAnchor(const QString &anchor)
{
    const QString folder = KxAppHelpBookFolder();
    if (anchor.isEmpty() || folder.isEmpty())
        return {};
    const QRegularExpression named(QStringLiteral("\\b(?:id|name)\\s*=\\s*[\"']%1[\"']")
                                       .arg(QRegularExpression::escape(anchor)),
                                   QRegularExpression::CaseInsensitiveOption);
    QStringList pages;
    QDirIterator it(folder, {QStringLiteral("*.html"), QStringLiteral("*.htm")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        pages << it.next();
    pages.sort();
    for (const QString &page : pages) {
        QFile file(page);
        if (file.open(QIODevice::ReadOnly) && QString::fromUtf8(file.readAll()).contains(named)) {
            QUrl url = QUrl::fromLocalFile(page);
            url.setFragment(anchor);
            return url;
        }
    }
    return {};
}

bool KxHelpBook::openOne(const QString &anchor)
{
    const QUrl url = urlForAnchor(anchor);
    if (url.isEmpty()) {
        KxLog(3, "KxHelpBook: no page of the help book has the anchor %@", anchor);
        return false;
    }
    return KxAppHooks::openURL && KxAppHooks::openURL(url);
}
