#include "framework/widgets/KxDesktopOpener.h"

#include "framework/KxAlert.h"
#include "framework/KxAppHooks.h"
#include "framework/KxLocalizedString.h"
#include "framework/KxLog.h"

#include <QDesktopServices>

void KxDesktopOpener::install()
{
    KxAppHooks::openURL = open;
}

bool KxDesktopOpener::open(const QUrl &url)
{
    if (!url.isValid() || url.scheme().isEmpty()) {
        KxLog(0, "Not an address to open: %@", KxLogAddress(url.toString()));
        return false;
    }
    if (QDesktopServices::openUrl(url))
        return true;
    KxLog(0, "Nothing on this system opened %@", KxLogAddress(url.toString(QUrl::FullyEncoded)));
    KxAlert::runModalDialogTitle(failureTitle(url), failureText());
    return false;
}

QString KxDesktopOpener::failureTitle(const QUrl &url)
{
    const QString shown = url.isLocalFile() ? url.toLocalFile() : url.toDisplayString();
    return KxLocalizedString(QStringLiteral("nothingOpens%0"), "@", shown);
}

QString KxDesktopOpener::failureText()
{
    return KxLocalizedString(QStringLiteral("nothingOpensHowTo"));
}
