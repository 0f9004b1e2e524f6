#include "framework/widgets/KxDesktopOpener.h"

#include "framework/KxAlert.h"
#include "framework/KxAlertScriptedBackEnd.h"
#include "framework/KxAppHooks.h"
#include "framework/KxProcesses.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

class KxDesktopOpenerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KxAlert::sharedAlert().setBackEnd(std::make_unique<KxAlertScriptedBackEnd>());
        KxDesktopOpener::install();
    }
    void TearDown() override { KxAppHooks::resetToDefaults(); }
    static KxAlertScriptedBackEnd &backEnd()
    {
        return dynamic_cast<KxAlertScriptedBackEnd &>(KxAlert::sharedAlert().backEnd());
    }
};

}  // namespace

// Pages, help pages and mail addresses go to the desktop's opener, xdg-open; when it finds
// nothing to open the address with (its exit code says so) the user is told, and what to do.
TEST_F(KxDesktopOpenerTest, AddressesGoToTheDesktopsOpenerWhoseFailureIsTold)
{
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    const QString opened = bin.filePath(QStringLiteral("opened"));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", (bin.path() + QLatin1Char(':')).toLocal8Bit() + path);
    struct Case {
        const char *exit;
        bool told;
    };
    for (const Case c : {Case{"0", false}, Case{"3", true}}) {
        SCOPED_TRACE(c.exit);
        QFile script(bin.filePath(QStringLiteral("xdg-open")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Written aside and renamed, so that the file is whole when it appears.
        const QByteArray target = QFile::encodeName(opened);
        script.write("#!/bin/sh\nprintf '%s' \"$1\" > \"" + target + ".part\" && mv \"" + target + ".part\" \"" + target
                     + "\"\nexit " + c.exit + "\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::remove(opened);
        backEnd().clearTranscript();

        EXPECT_TRUE(KxOpenWithDesktop(QStringLiteral("http://127.0.0.1:8765/page")));
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 10000 && (!QFileInfo::exists(opened) || (c.told && backEnd().transcript().isEmpty())))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::processEvents();
        QFile got(opened);
        ASSERT_TRUE(got.open(QIODevice::ReadOnly));
        EXPECT_EQ(got.readAll(), QByteArray("http://127.0.0.1:8765/page"));
        const QString said = backEnd().transcript().join(QLatin1Char('\n'));
        EXPECT_EQ(said.contains(KxDesktopOpener::failureText()), c.told) << said.toStdString();
    }
    qputenv("PATH", path);
}

// With nothing on the system that opens it (no xdg-open, no browser on the path) the user is
// told so, and what to do, instead of nothing happening.
TEST_F(KxDesktopOpenerTest, NothingToOpenItSaysSo)
{
    QTemporaryDir empty;
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", empty.path().toLocal8Bit());
    for (const char *name : {"BROWSER", "DEFAULT_BROWSER", "XDG_CURRENT_DESKTOP", "KDE_FULL_SESSION", "DESKTOP_SESSION"})
        qunsetenv(name);
    backEnd().clearTranscript();
    const bool opened = KxDesktopOpener::open(QUrl(QStringLiteral("http://127.0.0.1:9/nowhere")));
    qputenv("PATH", path);
    EXPECT_FALSE(opened);
    const QString said = backEnd().transcript().join(QLatin1Char('\n'));
    EXPECT_TRUE(said.contains(KxDesktopOpener::failureTitle(QUrl(QStringLiteral("http://127.0.0.1:9/nowhere")))))
        << said.toStdString();
    EXPECT_TRUE(said.contains(KxDesktopOpener::failureText())) << said.toStdString();
}

