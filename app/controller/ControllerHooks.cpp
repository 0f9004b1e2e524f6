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
    return [what] { KxLog(3, "%s: no application controller is running", what); };
}

}  // namespace

std::function<void()> ControllerHooks::localizeQuitVigilorMenuItem;
std::function<void()> ControllerHooks::quitVigilorIfOldVersionRunning;
std::function<void(const std::optional<platform::Dict> &)> ControllerHooks::enableDisableVigilorAsNeeded;
std::function<bool()> ControllerHooks::vigilorIsRunning;
std::function<bool()> ControllerHooks::vigilorIsALoginItem;
std::function<void()> ControllerHooks::quitVigilor;
std::function<void()> ControllerHooks::transcribeOldPrefsIfNeeded;
std::function<void()> ControllerHooks::removeLegacyCronJob;
std::function<void()> ControllerHooks::updateInspectorSubject;
std::function<void()> ControllerHooks::updateInspectorFields;
std::function<void()> ControllerHooks::showInspector;
std::function<std::shared_ptr<BmItem>()> ControllerHooks::inspectorSubject;
std::function<void()> ControllerHooks::inspectorEndEditingAndClearSubject;
std::function<void()> ControllerHooks::showFindWindow;
std::function<void(const QString &, const QString &)> ControllerHooks::findWithPreset;
std::function<void(bool)> ControllerHooks::updateSearchResultsLockScroll;
std::function<void()> ControllerHooks::showPreferences;
std::function<void(const std::shared_ptr<BmDoc> &)> ControllerHooks::showAutoFixExplain;
std::function<void()> ControllerHooks::otherMacAccount;
std::function<void(const QString &)> ControllerHooks::newBookmarksDocument;
std::function<platform::Value(const QString &, const QStringList &, const platform::Dict &, const QStringList &)>
    ControllerHooks::reviewContactInfo;

namespace {
// The hooks start at their defaults.
const bool initialized = [] {
    ControllerHooks::resetToDefaults();
    return true;
}();
}  // namespace

void ControllerHooks::resetToDefaults()
{
    localizeQuitVigilorMenuItem = [] {
        if (ApplicationController *app = ApplicationController::shared())
            app->localizeQuitVigilorMenuItem();
    };
    quitVigilorIfOldVersionRunning = [] { ApplicationController::quitVigilorIfOldVersionRunning(); };
    enableDisableVigilorAsNeeded = [](const std::optional<platform::Dict> &userInfo) {
        ApplicationController::enableDisableVigilorAsNeeded(userInfo);
    };
    vigilorIsRunning = [] { return ApplicationController::vigilorIsRunning(); };
    vigilorIsALoginItem = [] { return ApplicationController::vigilorIsALoginItem(); };
    quitVigilor = [] { ApplicationController::quitOtherApp(); };
    transcribeOldPrefsIfNeeded = [] { ApplicationController::transcribeOldPrefsIfNeeded(); };
    removeLegacyCronJob = [] { ApplicationController::removeLegacyCronJobFromCrontab(); };
    // Called on every window and selection change: nothing to say without an inspector.
    updateInspectorSubject = [] {};
    updateInspectorFields = [] {};
    showInspector = withoutController("showInspector");
    inspectorSubject = [] { return std::shared_ptr<BmItem>(); };
    inspectorEndEditingAndClearSubject = [] {};
    showFindWindow = withoutController("showFindWindow");
    findWithPreset = [](const QString &selector, const QString &argument) {
        KxLog(3, "findWithPreset %@ %@: no application controller is running", selector, argument);
    };
    updateSearchResultsLockScroll = [](bool) {};
    showPreferences = withoutController("showPreferences");
    showAutoFixExplain = [](const std::shared_ptr<BmDoc> &) {
        KxLog(3, "showAutoFixExplain: no application controller is running");
    };
    otherMacAccount = withoutController("otherMacAccount");
    newBookmarksDocument = [](const QString &browser) {
        if (ApplicationController *app = ApplicationController::shared())
            app->newBookmarksDocument(browser);
    };
    reviewContactInfo = KxContactInfoReviewer::infoWithDisplayText;
}
