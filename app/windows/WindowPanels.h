#pragma once

// The application's shared panels as the windows of a document ask for them. The application
// controller hands its own in at launch (BmItemDocChildWindowController::setPanels); without
// one (a window on its own, in a test) a request shows nothing.

class WindowPanels {
public:
    virtual ~WindowPanels() = default;
    // Shows the inspector on the key window's selection.
    virtual void showInspector() = 0;
};
