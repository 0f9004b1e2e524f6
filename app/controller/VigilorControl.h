#pragma once

// VigilorControl: the application's hold on the background watcher as the system gives it:
// whether it runs and starts at login (VigilorState), bringing its login item and running
// state in line with the collections' watch settings, and taking the scheduled sort of the
// releases before the watcher out of the user's crontab. The application controller works on
// the system's unless another is handed in at its construction; a test hands in one that
// answers and counts as it is told.

#include "app/windows/VigilorState.h"
#include "platform/Value.h"

#include <memory>
#include <optional>

class VigilorControl : public VigilorState {
public:
    // Brings the watcher's login item and running state in line with the collections' watch
    // settings ("VigilorPossibleRequirementChange" and its user information).
    virtual void enableDisableAsNeeded(const std::optional<platform::Dict> &userInfo) = 0;
    virtual void removeLegacyCronJob() = 0;

    // The system's: the application controller's watcher control and the crontab.
    static std::shared_ptr<VigilorControl> system();
};
