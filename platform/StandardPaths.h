#pragma once

// The user's standard folders, as the desktop names them (XDG base directories).
//
// Application Support is $XDG_DATA_HOME (~/.local/share when unset); an application keeps
// its files in a folder of its own name there. Nothing here creates a folder.

#include <QString>

namespace platform {

class StandardPaths {
public:
    static QString homeDirectory();
    // $XDG_DATA_HOME, or ~/.local/share.
    static QString applicationSupportDirectory();
    // The folder `name` in the Application Support folder; empty for an empty name or one
    // that is not a single folder name.
    static QString applicationSupportDirectory(const QString &name);
    // $XDG_CONFIG_HOME, or ~/.config.
    static QString configHome();
    // The folder `name` in $XDG_STATE_HOME (~/.local/state when unset or not absolute): where
    // a program keeps its logs and what it kept to look at later, private to the user.
    static QString stateDirectory(const QString &name);
    // Temporary items: $TMPDIR, or /tmp.
    static QString temporaryDirectory();
    // The user's runtime folder ($XDG_RUNTIME_DIR; without it, a private folder Qt makes
    // under the temporary folder): what lives only as long as the user's processes.
    static QString runtimeDirectory();
};

}  // namespace platform
