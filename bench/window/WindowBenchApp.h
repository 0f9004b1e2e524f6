#pragma once

// What a window benchmark process sets up before it opens a collection: settings in a
// temporary folder of their own, the application object, and the undoable tree edits the
// windows act through.

#include "bench/BenchProcess.h"
#include "app/document/BmTreeEditor.h"
#include "app/windows/BmItemDocChildWindowController.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QTemporaryDir>

#include <memory>

class WindowBenchApp {
public:
    WindowBenchApp(int &argc, char **argv) : settings_(settingsFolder()), app_(argc, argv)
    {
        platform::UserDefaults::setApplicationIdentifier(QStringLiteral("org.quendle.Quendle"));
        editor_.installAsTreeEdits();
        BmItemDocChildWindowController::setTreeEditor(&editor_);
    }

private:
    // The folder, made and named in the environment before the application reads it.
    static QTemporaryDir *settingsFolder()
    {
        auto *dir = new QTemporaryDir;
        qputenv("XDG_CONFIG_HOME", dir->path().toUtf8());
        bench::usePrivateRuntimeFolder(dir->path());
        return dir;
    }

    std::unique_ptr<QTemporaryDir> settings_;
    QApplication app_;
    BmTreeEditor editor_;
};
