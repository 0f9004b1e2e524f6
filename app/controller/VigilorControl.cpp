/*
 * Adapts the static watcher functions and the crontab cleanup to the virtual VigilorControl
 * interface; the adapter holds no state, so calls are forwarded straight through and separate
 * instances from system() answer alike.
 */
#include "app/controller/VigilorControl.h"

#include "app/controller/LegacyPrefsUpgrade.h"
#include "app/controller/VigilorSystemControl.h"

namespace {

class SystemVigilorControl : public VigilorControl {
public:
    bool isRunning() const override { return VigilorSystemControl::isRunning(); }
    bool isALoginItem() const override { return VigilorSystemControl::isALoginItem(); }
    void enableDisableAsNeeded(const std::optional<platform::Dict> &userInfo) override
    {
        VigilorSystemControl::enableDisableAsNeeded(userInfo);
    }
    void removeLegacyCronJob() override { LegacyPrefsUpgrade::removeLegacyCronJobFromCrontab(); }
};

}  // namespace

std::shared_ptr<VigilorControl> VigilorControl::system()
{
    return std::make_shared<SystemVigilorControl>();
}
