// The application's panels: the About panel, the inspector, the Preferences window and the
// dialog that opens a collection of another home.

#include "app/controller/ApplicationController.h"

#include "app/controller/ControllerHooks.h"
#include "app/windows/GoogleAccountDialog.h"
#include "app/windows/OtherAccountDialog.h"
#include "app/windows/PrefsWindowController.h"
#include "app/windows/VigilorState.h"
#include "app/windows/BmItemDocChildWindowController.h"
#include "app/windows/InspectorController.h"
#include "framework/widgets/AboutPanelController.h"
#include "framework/widgets/KxDocChildWindow.h"

#include <QApplication>
#include <QMainWindow>

void ApplicationController::orderFrontCustomAboutPanel()
{
    AboutPanelController::sharedInstance().showPanel();
}

// ---- Inspector --------------------------------------------------------------------------------------

void ApplicationController::inspector()
{
    if (!inspectorController_)
        inspectorController_ = std::make_unique<InspectorController>();
    inspectorController_->window();
    updateInspectorSubject();
    inspectorController_->showWindow();
}

bool ApplicationController::inspectorShowing() const
{
    return inspectorController_ && inspectorController_->isWindowVisible();
}

BmItemPtr ApplicationController::updateInspectorSubject()
{
    if (!inspectorController_)
        return nullptr;
    // The key window's controller when it has a selection (a document window), else the
    // frontmost document window's: the inspector itself never is one.
    BmItemDocChildWindowController *controller = frontItemWindowController();
    const BmItemPtr subject = controller ? controller->selectedObject() : nullptr;
    if (subject != inspectorController_->subject())
        inspectorController_->setSubject(subject);
    else
        inspectorController_->updateFields();
    return subject;
}

// ---- Preferences and the other-account dialog -------------------------------------------------------

namespace {

// The watcher's state as Preferences shows it.
class ControllerVigilorState : public VigilorState {
public:
    bool isRunning() const override { return ControllerHooks::vigilorIsRunning(); }
    bool isALoginItem() const override { return ControllerHooks::vigilorIsALoginItem(); }
};

}  // namespace

PrefsWindowController *ApplicationController::prefsController()
{
    auto *controller = qobject_cast<PrefsWindowController *>(prefsWindowController());
    if (!controller) {
        static const ControllerVigilorState vigilor;
        auto made = std::make_shared<PrefsWindowController>(&vigilor);
        controller = made.get();
        setPrefsWindowController(std::move(made));
    }
    return controller;
}

void ApplicationController::otherMacAccount()
{
    OtherAccountDialog::run([this](const BrowfilePtr &browfile) { openBmDocForBrowfile(browfile, true, true); });
}

void ApplicationController::installPanelHooks()
{
    ControllerHooks::showPreferences = [this] { prefsController()->showWindow(); };
    GoogleTalker::askAccountInfo = GoogleAccountDialog::ask;
    ControllerHooks::otherMacAccount = [this] { otherMacAccount(); };
    ControllerHooks::showInspector = [this] { inspector(); };
    BmItemDocChildWindowController::setPanels(this);
}

void ApplicationController::uninstallPanelHooks()
{
    ControllerHooks::showInspector = [] {};
    if (BmItemDocChildWindowController::panels() == this)
        BmItemDocChildWindowController::setPanels(nullptr);
    ControllerHooks::showPreferences = [] {};
    ControllerHooks::otherMacAccount = [] {};
    inspectorController_.reset();
    setPrefsWindowController(nullptr);
}
