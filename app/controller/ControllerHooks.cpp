/*
 * Defines the static hook slots and fills them with their defaults while the program's static
 * objects are being set up. By default the watcher, cron and contact-review hooks forward to real
 * code, while the window hooks only log. A replacement assigned to a slot takes effect at the next
 * call through it and lasts until it is assigned again or resetToDefaults() overwrites it.
 */
#include "app/controller/ControllerHooks.h"

#include "framework/widgets/KxContactInfoReviewer.h"

#include "app/controller/ApplicationController.h"

#include "app/controller/QuendleInitialize.h"
#include "framework/KxLog.h"

namespace {

// The windows behind these hooks belong to the application controller, which installs its
// own while it runs; without one (a test of a single window, a program without windows)
// the request is only logged.
std::function<void()> withoutController(const char *what)
{
    // The lambda keeps the pointer, not a copy of the text, so the argument must outlive the hook;
    // the string literals passed here do.
    return [what] { KxLog(3, "%s: no application controller is running", what); };
}

}  // namespace

std::function<void(const std::optional<platform::Dict> &)> ControllerHooks::enableDisableVigilorAsNeeded;
std::function<bool()> ControllerHooks::vigilorIsRunning;
std::function<bool()> ControllerHooks::vigilorIsALoginItem;
std::function<void()> ControllerHooks::removeLegacyCronJob;
std::function<void()> ControllerHooks::showInspector;
std::function<void()> ControllerHooks::showFindWindow;
std::function<void(const QString &, const QString &)> ControllerHooks::findWithPreset;
std::function<void()> ControllerHooks::showPreferences;
std::function<void(const std::shared_ptr<BmDoc> &)> ControllerHooks::showAutoFixExplain;
std::function<void()> ControllerHooks::otherMacAccount;
std::function<platform::Value(const QString &, const QStringList &, const platform::Dict &, const QStringList &)>
    ControllerHooks::reviewContactInfo;

namespace {
// The hooks start at their defaults.
const bool initialized = [] {
    // This must stay below the definitions above: objects of one source file are initialized in
    // order, and a std::function must be constructed before it is assigned to.
    ControllerHooks::resetToDefaults();
    return true;
}();
}  // namespace

void ControllerHooks::resetToDefaults()
{
    enableDisableVigilorAsNeeded = [](const std::optional<platform::Dict> &userInfo) {
        ApplicationController::enableDisableVigilorAsNeeded(userInfo);
    };
    vigilorIsRunning = [] { return ApplicationController::vigilorIsRunning(); };
    vigilorIsALoginItem = [] { return ApplicationController::vigilorIsALoginItem(); };
    removeLegacyCronJob = [] { ApplicationController::removeLegacyCronJobFromCrontab(); };
    showInspector = withoutController("showInspector");
    showFindWindow = withoutController("showFindWindow");
    // withoutController() makes hooks without parameters, so this one needs its own lambda, which
    // also logs the preset and argument asked for.
    findWithPreset = [](const QString &selector, const QString &argument) {
        KxLog(3, "findWithPreset %@ %@: no application controller is running", selector, argument);
    };
    showPreferences = withoutController("showPreferences");
    showAutoFixExplain = [](const std::shared_ptr<BmDoc> &) {
        KxLog(3, "showAutoFixExplain: no application controller is running");
    };
    otherMacAccount = withoutController("otherMacAccount");
    reviewContactInfo = KxContactInfoReviewer::infoWithDisplayText;
}
