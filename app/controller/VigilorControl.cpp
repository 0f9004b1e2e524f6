#include "app/controller/VigilorControl.h"

#include "app/controller/ApplicationController.h"

namespace {

class SystemVigilorControl : public VigilorControl {
public:
    bool isRunning() const override { return ApplicationController::vigilorIsRunning(); }
    bool isALoginItem() const override { return ApplicationController::vigilorIsALoginItem(); }
    void enableDisableAsNeeded(const std::optional<platform::Dict> &userInfo) override
    {
        ApplicationController::enableDisableVigilorAsNeeded(userInfo);
    }
    void removeLegacyCronJob() override { ApplicationController::removeLegacyCronJobFromCrontab(); }
};

}  // namespace

std::shared_ptr<VigilorControl> VigilorControl::system()
{
    return std::make_shared<SystemVigilorControl>();
}
