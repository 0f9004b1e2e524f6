// The application as a user meets it: the built Quendle on a virtual display (Xvfb, with a
// window manager) in a home of its own holding real browser files, driven by keys (xdotool).
// It must quit when told to, show its questions with their buttons, and send window commands
// to the window in front.
#include "support/SleepCopy.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

namespace {

// A virtual display of its own, with a window manager; gone with the object.
class VirtualDisplay {
public:
    VirtualDisplay()
    {
        // The server picks a free display itself (with its own lock) and names it on the
        // descriptor given: here its standard output.
        server_.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                                QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                                                QStringLiteral("tcp")});
        if (!server_.waitForStarted(10000))
            return;
        QByteArray number;
        testsupport::waitUntil([&] {
            number += server_.readAllStandardOutput();
            return number.contains('\n') || server_.state() != QProcess::Running;
        }, 20000);
        bool ok = false;
        const int n = number.trimmed().toInt(&ok);
        if (ok && server_.state() == QProcess::Running)
            name_ = QStringLiteral(":%1").arg(n);
        if (name_.isEmpty())
            return;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), name_);
        windowManager_.setProcessEnvironment(env);
        windowManager_.start(QStringLiteral("openbox"), {});
        windowManager_.waitForStarted(10000);
        QThread::msleep(500);
    }
    ~VirtualDisplay()
    {
        for (QProcess *p : {&windowManager_, &server_}) {
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(5000)) {
                    p->kill();
                    p->waitForFinished();
                }
            }
        }
    }
    QString name() const { return name_; }

private:
    QProcess server_, windowManager_;
    QString name_;
};

class QuendleOnDisplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char *tool : {"Xvfb", "xdotool", "openbox", "dbus-run-session"}) {
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) {
                if (qEnvironmentVariableIsSet("QUENDLE_TEST_SESSION"))
                    FAIL() << tool << " is missing: scripts/deps installs it";
                GTEST_SKIP() << tool << " is missing";
            }
        }
        executable_ = qEnvironmentVariable("QUENDLE_BUILD_DIR") + QStringLiteral("/bin/Quendle");
        ASSERT_TRUE(QFileInfo(executable_).isExecutable()) << executable_.toStdString();
        ASSERT_TRUE(home_.isValid());
        display_ = std::make_unique<VirtualDisplay>();
        ASSERT_FALSE(display_->name().isEmpty()) << "no virtual display";

        // This home's Firefox collection, a real file written by Firefox; a saved Safari file.
        const QString realworld = testsupport::realworldFixturesDir();
        firefoxFile_ = home(".mozilla/firefox/p/bookmarks.html");
        ASSERT_TRUE(copy(realworld + QStringLiteral("/netscape-html/firefox46-export-nested.html"), firefoxFile_));
        ASSERT_TRUE(put(home(".mozilla/firefox/profiles.ini"),
                                           "[Profile0]\nName=default\nIsRelative=1\nPath=p\nDefault=1\n"));
        standaloneFile_ = home("Documents/saved-bookmarks.html");
        ASSERT_TRUE(copy(realworld + QStringLiteral("/netscape-html/firefox3-tests-places-glue-minimal.html"),
                         standaloneFile_));
        // Not a first run: the settings hold the version that runs.
        ASSERT_TRUE(put(
            home(".config/quendle/org.quendle.Quendle.plist"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
            "<plist version=\"1.0\">\n<dict>\n\t<key>versionString</key>\n\t<string>5.0.0</string>\n</dict>\n</plist>\n"));
    }
    void TearDown() override
    {
        stop(quendle_);
        stop(browser_);
        display_.reset();
    }

    QString home(const char *relative) const { return home_.filePath(QString::fromUtf8(relative)); }
    static bool put(const QString &path, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        return testsupport::writeFile(path, bytes);
    }
    static bool copy(const QString &from, const QString &to)
    {
        QDir().mkpath(QFileInfo(to).absolutePath());
        return QFile::copy(from, to);
    }
    static void stop(QProcess &p)
    {
        if (p.state() == QProcess::NotRunning)
            return;
        p.kill();
        p.waitForFinished(10000);
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home_.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home(".config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home(".local/share"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home(".cache"));
        QDir().mkpath(home("runtime"));
        QFile::setPermissions(home("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home("runtime"));
        env.insert(QStringLiteral("DISPLAY"), display_->name());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // The browsers this home has: those in its own bin folder first.
        env.insert(QStringLiteral("PATH"), home("bin") + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
        return env;
    }

    // Starts Quendle with a session bus of its own, as a desktop session starts it.
    void launch(const QStringList &files = {}, const QString &executable = QString())
    {
        quendle_.setProcessEnvironment(environment());
        quendle_.setProcessChannelMode(QProcess::MergedChannels);
        quendle_.start(QStringLiteral("dbus-run-session"),
                       QStringList{QStringLiteral("--"), executable.isEmpty() ? executable_ : executable} + files);
        ASSERT_TRUE(quendle_.waitForStarted(30000));
    }
    bool ended(int withinMs)
    {
        return quendle_.state() == QProcess::NotRunning || quendle_.waitForFinished(withinMs);
    }
    QString output() { return QString::fromUtf8(quendle_.readAll()).right(3000); }

    QString xdotool(const QStringList &args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display_->name());
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("xdotool"), args);
        p.waitForFinished(20000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    // The visible window whose title matches, once it shows (empty when none in time).
    QString window(const QString &titlePattern, int withinMs = 30000)
    {
        QString id;
        testsupport::waitUntil([&] {
            id = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                          titlePattern})
                     .split(QLatin1Char('\n'))
                     .last();
            return !id.isEmpty();
        }, withinMs);
        return id;
    }
    // Brings the window to the front and types the keys there.
    void keys(const QString &windowId, const QStringList &keys)
    {
        xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), windowId});
        QThread::msleep(300);
        for (const QString &key : keys) {
            xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), key});
            QThread::msleep(300);
        }
    }
    bool windowGone(const QString &titlePattern, int withinMs = 10000)
    {
        return testsupport::waitUntil([&] {
            return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                            titlePattern})
                .isEmpty();
        }, withinMs);
    }

    QTemporaryDir home_;
    std::unique_ptr<VirtualDisplay> display_;
    QString executable_, firefoxFile_, standaloneFile_;
    QProcess quendle_, browser_;
};

}  // namespace

// Quit with a collection window open ends the process; so does Quit with only the start
// window.
TEST_F(QuendleOnDisplay, QuitEndsTheProcessWithACollectionOpenAndWithOnlyTheStartWindow)
{
    launch({standaloneFile_});
    const QString main = window(QStringLiteral("saved-bookmarks"));
    ASSERT_FALSE(main.isEmpty()) << output().toStdString();
    keys(main, {QStringLiteral("ctrl+q")});
    EXPECT_TRUE(ended(10000)) << "Quit with a collection window open did not end the process";
    EXPECT_EQ(quendle_.exitCode(), 0) << output().toStdString();
    stop(quendle_);

    launch();
    const QString start = window(QStringLiteral("^Quendle$"));
    ASSERT_FALSE(start.isEmpty()) << output().toStdString();
    keys(start, {QStringLiteral("ctrl+q")});
    EXPECT_TRUE(ended(10000)) << "Quit with only the start window did not end the process";
    EXPECT_EQ(quendle_.exitCode(), 0) << output().toStdString();
}

// An edited document at Quit: the question shows its buttons, and "Don't Save" (the third,
// reached by Tab from Cancel) lets the process end with the file as it was.
TEST_F(QuendleOnDisplay, QuitWithAnEditedDocumentAnsweredDontSaveEnds)
{
    const QByteArray before = testsupport::readFile(standaloneFile_);
    launch({standaloneFile_});
    const QString main = window(QStringLiteral("saved-bookmarks"));
    ASSERT_FALSE(main.isEmpty()) << output().toStdString();
    // The second row (a bookmark) clicked and deleted: the document is edited.
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), main});
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), main, QStringLiteral("120"), QStringLiteral("122"),
             QStringLiteral("click"), QStringLiteral("1")});
    keys(main, {QStringLiteral("BackSpace")});
    ASSERT_FALSE(window(QStringLiteral("saved-bookmarks.*\\*"), 5000).isEmpty()) << "the document is not edited";
    keys(main, {QStringLiteral("ctrl+q")});
    const QString question = window(QStringLiteral("^Quendle$"), 15000);
    ASSERT_FALSE(question.isEmpty()) << "no question about the unsaved changes: " << output().toStdString();
    keys(question, {QStringLiteral("Tab"), QStringLiteral("space")});
    EXPECT_TRUE(ended(10000)) << "Quit answered Don't Save did not end the process";
    EXPECT_EQ(testsupport::readFile(standaloneFile_), before);
}

// Opening this home's Firefox collection while a program named firefox runs: the question
// shows its buttons, and Escape ("Don't Load") answers it; Ctrl+W with Find in front closes
// Find and the start window stays.
TEST_F(QuendleOnDisplay, OpeningWhileTheBrowserRunsAsksAndCtrlWClosesFind)
{
    // The collection opens at launch; a copy of sleep named firefox is running.
    ASSERT_TRUE(put(
        home(".config/quendle/org.quendle.Quendle.plist"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n<dict>\n\t<key>Browfiles</key>\n\t<dict>\n\t\t<key>Firefox.default</key>\n"
        "\t\t<dict>\n\t\t\t<key>browserName</key>\n\t\t\t<string>Firefox</string>\n"
        "\t\t\t<key>openOnLaunch</key>\n\t\t\t<true/>\n\t\t</dict>\n\t</dict>\n"
        "\t<key>versionString</key>\n\t<string>5.0.0</string>\n</dict>\n</plist>\n"));
    QDir().mkpath(home("bin"));
    ASSERT_TRUE(testsupport::copySleepTo(home("bin/firefox")));
    browser_.start(home("bin/firefox"), {QStringLiteral("120")});
    ASSERT_TRUE(browser_.waitForStarted());

    launch();
    // The question, with its own window title.
    const QString question = window(QStringLiteral("^Quendle$"));
    ASSERT_FALSE(question.isEmpty()) << output().toStdString();
    keys(question, {QStringLiteral("Escape")});
    EXPECT_TRUE(windowGone(QStringLiteral("Opening|Processing")));
    EXPECT_EQ(quendle_.state(), QProcess::Running) << output().toStdString();

    // The application still answers: Find opens, and Ctrl+W closes it.
    const QString start = window(QStringLiteral("^Quendle$"));
    ASSERT_FALSE(start.isEmpty());
    keys(start, {QStringLiteral("ctrl+f")});
    const QString find = window(QStringLiteral("^Find"));
    ASSERT_FALSE(find.isEmpty()) << output().toStdString();
    keys(find, {QStringLiteral("ctrl+w")});
    EXPECT_TRUE(windowGone(QStringLiteral("^Find")));
    EXPECT_EQ(quendle_.state(), QProcess::Running);
    const QString after = window(QStringLiteral("^Quendle$"));
    ASSERT_FALSE(after.isEmpty());
    keys(after, {QStringLiteral("ctrl+q")});
    EXPECT_TRUE(ended(10000));
}
