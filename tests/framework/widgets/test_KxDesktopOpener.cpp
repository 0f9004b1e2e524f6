#include "framework/widgets/KxDesktopOpener.h"

#include "framework/KxAlert.h"
#include "framework/KxAlertScriptedBackEnd.h"
#include "framework/KxAppHooks.h"
#include "framework/KxProcesses.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QTemporaryDir>

namespace {

// Takes the addresses a URL handler is given.
class Catcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened << url; }
};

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

// Pages, help pages and mail addresses go to the desktop's own services, and the framework's
// way to the desktop leads there too.
TEST_F(KxDesktopOpenerTest, AddressesGoToTheDesktopsServices)
{
    Catcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
    EXPECT_TRUE(KxOpenWithDesktop(QStringLiteral("http://127.0.0.1:8765/page")));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened.first(), QUrl(QStringLiteral("http://127.0.0.1:8765/page")));
    EXPECT_TRUE(backEnd().transcript().isEmpty());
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

#include "test_KxDesktopOpener.moc"
