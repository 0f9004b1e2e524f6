#pragma once

#include "platform/UserDefaults.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace testsupport {

// Folder of the source tree (for tests/fixtures/) and of the shared real-world fixtures.
QString sourceDir();
QString fixturesDir();           // tests/fixtures
QString realworldFixturesDir();  // ../shared/fixtures/realworld beside the checkout

// The real-world fixtures are part of the suite, never optional: scripts/test stops before the
// run when their folder is missing, and a test run on its own fails here, naming the path.
#define ASSERT_REALWORLD_FIXTURE(path)                                                          \
    ASSERT_TRUE(QFileInfo::exists(path))                                                        \
        << "real-world fixture missing: " << QString(path).toStdString()                       \
        << " (the folder ../shared/fixtures/realworld beside the checkout, or $QUENDLE_REALWORLD_FIXTURES)"

// Runs every test. When all the tests that ran were skipped (and none failed), says so on a
// line of its own, which CTest reports as a skipped test rather than a passed one.
int runAllTests();
inline constexpr const char *kAllTestsSkippedLine = "All tests of this program were skipped.";

QByteArray readFile(const QString &path);
bool writeFile(const QString &path, const QByteArray &bytes);

// Runs the event loop until the condition holds or the time is up; answers whether it held.
// (Qt's QTRY_ macros report their failures only inside a Qt Test run, never to GoogleTest.)
bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 10000);

// While it lives, the application's texts come from its English strings table as it ships
// (read from the source tree), so that a test can state the texts a user reads; the tests
// otherwise see the keys themselves. The main bundle's table is back when it goes, also when
// an assertion ends the test early.
class EnglishStrings {
public:
    EnglishStrings();
    ~EnglishStrings();
    EnglishStrings(const EnglishStrings &) = delete;
    EnglishStrings &operator=(const EnglishStrings &) = delete;
    bool loaded() const { return loaded_; }

private:
    bool loaded_ = false;
};

// How much longer work takes on an input `factor` times as large: the processor time of work(n *
// factor) over that of work(n), each the best of a few runs, the smallest of a few such
// ratios. A linear algorithm gives about
// factor, a quadratic one about factor squared. Make n large enough that work(n) takes a
// few milliseconds.
double growthRatio(const std::function<void(int n)> &work, int n, int factor = 8);

// A test with its own settings folder ($XDG_CONFIG_HOME, restored afterwards) and fresh
// settings whose own domain is the one given.
class SettingsTest : public ::testing::Test {
protected:
    explicit SettingsTest(QString domain) : domain_(std::move(domain)) {}

    void SetUp() override
    {
        ASSERT_TRUE(home_.isValid());
        savedConfigHome_ = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home_.path()));
        platform::UserDefaults::resetForTesting();
        platform::UserDefaults::setApplicationIdentifier(domain_);
    }
    void TearDown() override
    {
        platform::UserDefaults::resetForTesting();
        if (savedConfigHome_.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", savedConfigHome_);
    }

    QTemporaryDir home_;

private:
    QString domain_;
    QByteArray savedConfigHome_;
};

}  // namespace testsupport
