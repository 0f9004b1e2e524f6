#include <gtest/gtest.h>

#include "framework/KxLog.h"
#include "support/LogCapture.h"

#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTemporaryDir>

TEST(KxLog, FormatsDirectivesInOrder)
{
    struct Case {
        const char *fmt;
        std::vector<kxlog::Arg> args;
        const char *expected;
    };
    const std::vector<Case> cases = {
        {"version is:%i.%i.%i", {2, 5, 1}, "version is:2.5.1"},
        {"%@ has %d items", {QStringLiteral("Bar"), 3}, "Bar has 3 items"},
        {"%12f|", {3.25}, "    3.250000|"},
        {"%.2f %s %%", {0.5, "x"}, "0.50 x %"},
        {"%ld %lu", {-7L, 7UL}, "-7 7"},
        {"%@", {platform::Value(platform::Array{1, "a"})}, "(1, \"a\")"},
        {"missing %@", {}, "missing %@"},
        {"%x", {255}, "ff"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(kxlog::format(c.fmt, c.args), QString::fromUtf8(c.expected)) << c.fmt;
}

TEST(KxLog, LevelGatesAndFileLinesHaveTheTimingColumns)
{
    QTemporaryDir dir;
    QFile file(dir.filePath("log.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    gLogFileHandle = &file;
    gLaunchDateTime = platform::Date::now();
    gLogging = 0;
    KxLog(0, "always %i", 1);
    KxLog(1, "never");
    KxLog(-1, "negative");
    gLogging = 5;
    KxLog(5, "trace");
    gLogFileHandle = nullptr;
    gLogging = 0;
    file.close();

    QFile in(dir.filePath("log.txt"));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(in.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    const QRegularExpression re(QStringLiteral(R"(^\+\+\+ \d\d:\d\d:\d\d\.\d\d\d \( +\d+\.\d{6}\): always 1$)"));
    EXPECT_TRUE(re.match(lines[0]).hasMatch()) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith("): negative"));
    EXPECT_TRUE(lines[2].endsWith("): trace"));
    // The elapsed field is 12 characters wide.
    EXPECT_EQ(lines[0].indexOf(')') - lines[0].indexOf('(') - 1, 12);
}

// A bookmark's own text reaches only a log file the user opened, never the system log; an
// address loses its user, password, query and fragment wherever it goes.
TEST(KxLog, BookmarkTextStaysOutOfTheSystemLog)
{
    QFile *saved = gLogFileHandle;
    gLogFileHandle = nullptr;  // the system log
    EXPECT_EQ(kxlog::format("moved %@", {KxLogPrivate(QStringLiteral("My Bank"))}), QStringLiteral("moved <private>"));
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("log")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    gLogFileHandle = &file;
    EXPECT_EQ(kxlog::format("moved %@", {KxLogPrivate(QStringLiteral("My Bank"))}), QStringLiteral("moved My Bank"));
    gLogFileHandle = saved;

    const std::pair<const char *, const char *> addresses[] = {
        {"https://joe:secret@bank.example:8443/acct/view?id=42&token=x#top", "https://bank.example:8443/acct/view"},
        {"http://example.org/", "http://example.org/"},
        {"no address at all", "<private>"},
        // Without a host, all after the scheme is the sender's text.
        {"javascript:alert('PIN 4321')", "javascript:<private>"},
        {"file:///home/joe/Bank%20PIN.txt", "file:<private>"},
        {"mailto:joe@bank.example?subject=PIN", "mailto:<private>"},
        {"data:text/html,<b>PIN 4321</b>", "data:<private>"},
    };
    for (const auto &[address, logged] : addresses)
        EXPECT_EQ(KxLogAddress(QString::fromUtf8(address)), QString::fromUtf8(logged)) << address;
}

// Every floor writes to the one log: the platform's messages and the framework's reach the same
// file through Qt's category "quendle", messages of other categories do not, and Qt's logging
// rules can silence the log.
TEST(KxLog, EveryFloorWritesThroughTheOneCategory)
{
    const testsupport::LogCapture log(0);
    platform::logMessage(0, "from the platform %i", 1);
    KxLog(0, "from the framework");
    const QLoggingCategory other("quendle.tests.other");
    qCWarning(other, "from another category");
    QLoggingCategory::setFilterRules(QStringLiteral("quendle.info=false"));
    KxLog(0, "silenced");
    QLoggingCategory::setFilterRules(QString());
    KxLog(0, "heard again");

    EXPECT_TRUE(log.contains(QStringLiteral("): from the platform 1\n"))) << log.text().toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("): from the framework\n")));
    EXPECT_FALSE(log.contains(QStringLiteral("from another category")));
    EXPECT_FALSE(log.contains(QStringLiteral("silenced")));
    EXPECT_TRUE(log.contains(QStringLiteral("): heard again\n")));
}
