// The application's panels: the About panel, the inspector, the Preferences window and the
// dialog that opens a collection of another home.

#include "app/controller/ApplicationController.h"

#include "app/controller/VigilorControl.h"
#include "app/windows/GoogleAccountDialog.h"
#include "app/windows/OtherAccountDialog.h"
#include "app/windows/PrefsWindowController.h"
#include "app/windows/ServiceAccountFieldsDialog.h"
#include "app/windows/BmItemDocChildWindowController.h"
#include "app/windows/InspectorController.h"
#include "framework/widgets/AboutPanelController.h"
#include "framework/widgets/KxDocChildWindow.h"

#include <QApplication>
#include <QMainWindow>

// Shows the application's panels and connects the window classes to them. The inspector and the
// Preferences controller are made when first asked for and kept for later calls. The inspector
// follows the selection of the front item window, which updateInspectorSubject() passes on.
// installPanelHooks() must run before windows and services can ask for these dialogs;
// uninstallPanelHooks() takes the hooks back and drops both controllers.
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
    // Updated before the window is shown, so that it doesn't come up with the subject of an
    // earlier selection.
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
    // An unchanged subject still gets its fields refreshed, since its values may have been edited
    // meanwhile.
    if (subject != inspectorController_->subject())
        inspectorController_->setSubject(subject);
    else
        inspectorController_->updateFields();
    return subject;
}

// ---- Preferences and the other-account dialog -------------------------------------------------------

PrefsWindowController *ApplicationController::prefsController()
{
    auto *controller = qobject_cast<PrefsWindowController *>(prefsWindowController());
    if (!controller) {
        auto made = std::make_shared<PrefsWindowController>(vigilor_.get());
        // The raw pointer is taken before the move, which leaves made empty.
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
    GoogleTalker::askAccountInfo = GoogleAccountDialog::ask;
    // Static because install() is given its address, which must outlive this call.
    static ServiceAccountFieldsDialog serviceAccountDialog;
    ServiceAccountDialog::install(&serviceAccountDialog);
    BmItemDocChildWindowController::setPanels(this);
}

void ApplicationController::uninstallPanelHooks()
{
    ServiceAccountDialog::install(nullptr);
    // Cleared only if this controller is still the one registered, so another's registration
    // survives.
    if (BmItemDocChildWindowController::panels() == this)
        BmItemDocChildWindowController::setPanels(nullptr);
    inspectorController_.reset();
    setPrefsWindowController(nullptr);
}
