/*
 * Supplies the windows that really open: of() wraps a controller in OwnWindows, which passes each
 * request on to the advisory, to that controller's Find window or to the framework's contact
 * reviewer.
 */
#include "app/controller/ControllerWindows.h"

#include "app/controller/ApplicationController.h"
#include "app/windows/AutoFixExplainController.h"
#include "app/windows/SearchController.h"
#include "framework/KxLog.h"
#include "framework/widgets/KxContactInfoReviewer.h"

namespace {

class OwnWindows : public ControllerWindows {
public:
    explicit OwnWindows(ApplicationController &controller) : controller_(controller) {}

    void showAutoFixExplain(const std::shared_ptr<BmDoc> &doc) override { AutoFixExplainController::runShared(doc); }
    void findWithPreset(const QString &selector, const QString &argument) override
    {
        // The Find window is fetched from the controller at each request, not at construction. A
        // refused preset is logged, and the caller is not told.
        if (!controller_.searchController().performPreset(selector, argument))
            KxLog(0, "findWithPreset: no preset %@", selector);
    }
    platform::Value reviewContactInfo(const QString &displayText, const QStringList &apps, const platform::Dict &misc,
                                      const QStringList &attachments) override
    {
        return KxContactInfoReviewer::infoWithDisplayText(displayText, apps, misc, attachments);
    }

private:
    // Not owned, so the controller must outlive this object.
    ApplicationController &controller_;
};

}  // namespace

std::unique_ptr<ControllerWindows> ControllerWindows::of(ApplicationController &controller)
{
    return std::make_unique<OwnWindows>(controller);
}
