#include "framework/widgets/KxDesktopOpener.h"

#include "framework/KxAlert.h"
#include "framework/KxAppHooks.h"
#include "framework/KxLocalizedString.h"
#include "framework/KxLog.h"

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>

#include <memory>

namespace {

// How long after xdg-open starts its failure still means that nothing opened the address (a
// browser it started may end with an error much later, which is not ours to report).
constexpr qint64 kOpenerVerdictMs = 15000;

void tellNothingOpened(const QUrl &url)
{
    KxLog(0, "Nothing on this system opened %@", KxLogAddress(url.toString(QUrl::FullyEncoded)));
    KxAlert::runModalDialogTitle(KxDesktopOpener::failureTitle(url), KxDesktopOpener::failureText());
}

}  // namespace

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
    // The desktop's opener, run here so that its answer is heard: xdg-open that finds no
    // program for the address (no browser installed) says so by its exit code, where Qt, which
    // starts it detached, would hear nothing.
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (xdgOpen.isEmpty()) {
        if (QDesktopServices::openUrl(url))
            return true;
        tellNothingOpened(url);
        return false;
    }
    // The process outlives this call and, while a browser it started runs, may outlive the
    // application: it is never stopped from here, and goes when it ends.
    auto *opener = new QProcess;
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    QObject::connect(opener, &QProcess::finished, opener, [opener, url, started](int code, QProcess::ExitStatus status) {
        opener->deleteLater();
        if ((status != QProcess::NormalExit || code != 0) && started->elapsed() < kOpenerVerdictMs)
            tellNothingOpened(url);
    });
    QObject::connect(opener, &QProcess::errorOccurred, opener, [opener, url](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        opener->deleteLater();
        tellNothingOpened(url);
    });
    opener->setProcessChannelMode(QProcess::ForwardedChannels);
    opener->start(xdgOpen, {url.toString(QUrl::FullyEncoded)});
    return true;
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
