#pragma once

// VigilorState: what the windows show of the background watcher, whether it runs and whether
// it starts at login. The application controller hands its own to the windows that show it;
// a test hands in one that answers what it is told.

class VigilorState {
public:
    virtual ~VigilorState() = default;
    virtual bool isRunning() const = 0;
    virtual bool isALoginItem() const = 0;
};
