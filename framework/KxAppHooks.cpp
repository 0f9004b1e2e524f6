/*
 * Gives each hook its starting function and a way back to it. The defaults are private to this
 * file, and the static initialisers and resetToDefaults both name them, so a changed default must
 * be changed in both places. The font and colour hooks start empty; calling an empty std::function
 * throws, so a caller has to test them first.
 */
#include "framework/KxAppHooks.h"

#include "framework/KxLog.h"
#include "platform/Bundle.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QProcess>
#include <QStandardPaths>

namespace {

const platform::Bundle *defaultMainBundle()
{
    return platform::Bundle::mainBundle();
}

const platform::Bundle *defaultFrameworkBundle()
{
    return platform::Bundle::bundleNamed(QStringLiteral("KxApp"));
}

uint32_t defaultLaunchModifierFlags()
{
    return 0;
}

bool defaultOpenURL(const QUrl &url)
{
    // QUrl counts relative text such as "help/index.html" as valid, so the scheme needs a test of
    // its own.
    if (!url.isValid() || url.scheme().isEmpty()) {
        KxLog(0, "Not an address to open: %@", KxLogAddress(url.toString()));
        return false;
    }
    // The address is one argument of its own, started without a shell; with a scheme it cannot
    // pass for an option.
    const QString address = url.toString(QUrl::FullyEncoded);
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    // A true result says that xdg-open started, not that the address was shown.
    if (opener.isEmpty() || !QProcess::startDetached(opener, {address})) {
        KxLog(0, "Could not open %@ with xdg-open", KxLogAddress(address));
        return false;
    }
    return true;
}

void defaultTerminateApplication()
{
    // Without an application object there is no event loop to end, and the call does nothing.
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
}

}  // namespace

std::function<const platform::Bundle *()> KxAppHooks::mainBundle = defaultMainBundle;
std::function<const platform::Bundle *()> KxAppHooks::frameworkBundle = defaultFrameworkBundle;
std::function<uint32_t()> KxAppHooks::launchModifierFlags = defaultLaunchModifierFlags;
std::function<void()> KxAppHooks::createGlobalFontObjects;
std::function<void()> KxAppHooks::createGlobalColorObjects;
std::function<bool(const QUrl &url)> KxAppHooks::openURL = defaultOpenURL;
std::function<void()> KxAppHooks::terminateApplication = defaultTerminateApplication;

void KxAppHooks::resetToDefaults()
{
    mainBundle = defaultMainBundle;
    frameworkBundle = defaultFrameworkBundle;
    launchModifierFlags = defaultLaunchModifierFlags;
    createGlobalFontObjects = nullptr;
    createGlobalColorObjects = nullptr;
    openURL = defaultOpenURL;
    terminateApplication = defaultTerminateApplication;
}
