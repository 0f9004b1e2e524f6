#pragma once

// The framework's global values. All are zero, empty or nil when the library is loaded. The
// executable writes gAppName (right after the controller's designated initialiser has
// returned), and gLogging, gLogFileHandle and gLaunchDateTime (framework/KxLog.h, in its
// handleLaunchVariables override); the launch (KxAppController, KxAppInitialize) writes the
// others. After launch they are only read, from any thread.

#include "framework/KxLog.h"
#include "platform/Value.h"

#include <QString>

#include <cstdint>

// A version as three numbers, as KxSeparateVersionString reads "4.2.1".
struct KxVersion {
    int major = 0;
    int minor = 0;
    int patch = 0;

    bool operator==(const KxVersion &) const = default;
};

// The application's display name; the framework never writes it.
extern QString gAppName;
// Whether the process has a user interface (the watcher has none).
extern bool gGotGUI;
// The version recorded under the user default "versionString" at launch (0.0.0 when none).
extern KxVersion gPreviousVersion;
// 5 first run, 3 new major version, 2 new minor version, 1 new patch version, 0 otherwise;
// the main application may turn 5 into 4 (first run after the earlier product).
extern int gUpgradeState;
// The main bundle's "CFBundleVersion".
extern QString gCFBundleVersion;
// The localised text of "000_language": the code of the localisation in use.
extern QString gLanguageCode;
// The main bundle's "CFBundleHelpBookName"; null when that is not a string.
extern QString gCFHelpBookName;

// The shared numbers: YES, NO, -1 (mixed) and 2147483647 (none). Made by KxAppInitialize;
// nil before.
extern platform::Value oYES;
extern platform::Value oNO;
extern platform::Value oMIXED;
extern platform::Value oNIL;

// Keyboard modifier flags as handleLaunchVariables receives them.
inline constexpr uint32_t KxShiftKeyMask = 1u << 17;
inline constexpr uint32_t KxControlKeyMask = 1u << 18;
inline constexpr uint32_t KxAlternateKeyMask = 1u << 19;  // Option, Alt
inline constexpr uint32_t KxCommandKeyMask = 1u << 20;    // Command, Ctrl on this desktop
