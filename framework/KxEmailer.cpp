/*
 * Builds a mailto address from three separately encoded texts and passes it to the replacement
 * opener if one is set, otherwise to the desktop.
 */
#include "framework/KxEmailer.h"
#include "framework/KxProcesses.h"

#include "framework/KxLog.h"

#include <QProcess>
#include <QUrl>

namespace {

std::function<bool(const QString &)> &opener()
{
    // Built on the first call and returned by reference, so the setter can assign to it.
    static std::function<bool(const QString &)> f;
    return f;
}

QString encoded(const QString &text, const QByteArray &keep = QByteArray())
{
    // Percent-encoding yields ASCII alone, so Latin-1 loses nothing: "a&b" becomes "a%26b".
    return QString::fromLatin1(QUrl::toPercentEncoding(text, keep));
}

}  // namespace

QString KxEmailer::mailtoURL(const QString &to, const QString &subject, const QString &body)
{
    // The address keeps its "@" and "," (several recipients) readable; nothing else of it
    // can start a query.
    return QStringLiteral("mailto:") + encoded(to, "@,") + QStringLiteral("?subject=") + encoded(subject)
        + QStringLiteral("&body=") + encoded(body);
}

bool KxEmailer::emailTo(const QString &to, const QString &subject, const QString &body)
{
    const QString url = mailtoURL(to, subject, body);
    if (opener())
        return opener()(url);
    return KxOpenWithDesktop(url);
}

void KxEmailer::setOpenerForTesting(std::function<bool(const QString &)> f)
{
    opener() = std::move(f);
}
