#pragma once

// A temporary world for the collection tests: a home, a folder of other homes, a mount root,
// settings files in a temporary configuration folder, and the collection hooks reset (with
// no application installed unless a test says so).

#include "app/stores/Browfile.h"
#include "app/stores/CollectionRoots.h"
#include "app/stores/CollectionServices.h"
#include "framework/KxAlert.h"
#include "framework/KxAlertScriptedBackEnd.h"
#include "platform/UserDefaults.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <memory>

#include <gtest/gtest.h>

class CollectionTestEnv : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        root = tmp.path();
        savedConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/config")).toUtf8());
        platform::UserDefaults::resetForTesting();
        platform::UserDefaults::setApplicationIdentifier(QStringLiteral("org.quendle.Quendle"));

        CollectionRoots roots;
        roots.home = root + QStringLiteral("/home/me");
        roots.homesRoot = root + QStringLiteral("/home");
        roots.mountRoots = {root + QStringLiteral("/media"), root + QStringLiteral("/mnt")};
        roots.localVolume = QStringLiteral("thishost");
        QDir().mkpath(roots.home);
        QDir().mkpath(root + QStringLiteral("/media"));
        CollectionRoots::setCurrent(roots);

        CollectionServices::resetToDefaults();
        Browfile::setDocuments(nullptr);
        CollectionServices::applicationPathForBundleIdentifier = [this](const QString &bundleIdentifier) {
            return installed.contains(bundleIdentifier) ? QStringLiteral("/usr/bin/") + bundleIdentifier : QString();
        };
    }

    void TearDown() override
    {
        CollectionServices::resetToDefaults();
        Browfile::setDocuments(nullptr);
        CollectionRoots::resetToSystem();
        platform::UserDefaults::resetForTesting();
        if (savedConfig.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", savedConfig);
    }

    QString home() const { return CollectionRoots::current().home; }

    // Gives the shared alert a fresh scripted back end (no answers, empty transcript).
    static KxAlertScriptedBackEnd *installScriptedAlert()
    {
        auto owned = std::make_unique<KxAlertScriptedBackEnd>();
        KxAlertScriptedBackEnd *script = owned.get();
        KxAlert::sharedAlert().setBackEnd(std::move(owned));
        return script;
    }

    // Writes a file (making its folders) and answers its path.
    QString write(const QString &path, const QByteArray &bytes = QByteArray("x"))
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        file.write(bytes);
        return path;
    }

    QTemporaryDir tmp;
    QString root;
    QByteArray savedConfig;
    QSet<QString> installed;  // bundle identifiers of the applications "installed"
};
