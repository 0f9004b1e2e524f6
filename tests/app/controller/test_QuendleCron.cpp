// The scheduled sort of early releases in the user's crontab: the days of a line, which lines
// are taken for one, and their removal, which never harms a crontab it could not read.
#include <gtest/gtest.h>

#include "support/FakeCrontab.h"
#include "app/controller/QuendleCron.h"
#include "framework/KxAlert.h"
#include "framework/KxAlertScriptedBackEnd.h"

using testsupport::FakeCrontab;

namespace {

// A comment naming the program, two scheduled-sort lines (the second of Ordinex), blank
// lines, a UTF-8 line, a job that runs something else with the program's name in it. "Quendle"
// stands for the running program's name.
const QByteArray kCrontabTemplate = "# Quendle's '/Applications/Quendle.app/Contents/MacOS/QuendleBackground' -v1 ran here\n"
                            "\n"
                            "30\t4\t*\t*\t1-5\t'/Applications/My Apps/Quendle.app/Contents/MacOS/QuendleBackground' -v2\n"
                            "0\t9\t*\t*\t*\t/usr/bin/b\xc3\xa4""ckup --n\xc3\xb6te='caf\xc3\xa9' # \xe2\x98\x95\n"
                            "\n"
                            "15\t22\t*\t*\t0,7\t'/Applications/Ordinex.app/Contents/MacOS/Ordinex' -v1\n"
                            "5\t1\t*\t*\t*\t/usr/local/bin/archive /Applications/Quendle.app\n"
                            "\n";

QByteArray forThisProgram(QByteArray bytes)
{
    return bytes.replace("Quendle", QuendleCronExecutableName().toUtf8());
}

}  // namespace

TEST(QuendleCron, DaysOfTheWeekFieldsGiveTheirMask)
{
    struct Case {
        const char *field;
        int mask;
    };
    for (const Case &c : {Case{"*", 127}, Case{"1-5", 62}, Case{"0,7", 1}, Case{"6-7", 65}, Case{"3", 8},
                          Case{"5-1", 0}, Case{"0-2000000000", 127}}) {
        EXPECT_EQ(QuendleCronDaysMaskFromField(QString::fromLatin1(c.field)), c.mask) << c.field;
    }
}

TEST(QuendleCron, OnlyLinesOfTheScheduledSortsShapeAreTaken)
{
    const QString exe = QStringLiteral("Quendle");
    for (const char *line : {"30\t4\t*\t*\t1-5\t'/A/Quendle.app/Contents/MacOS/QuendleBackground' -v2",
                             "30\t4\t*\t*\t*\t/A/Quendle.app/Contents/MacOS/Quendle -v0",
                             "1\t2\t*\t*\t6\t'/x/Ordinex.app/Contents/MacOS/Ordinex'"})
        EXPECT_TRUE(QuendleCronIsLegacyLine(line, exe)) << line;
    for (const char *line : {"#30\t4\t*\t*\t1-5\t'/A/Quendle.app/Contents/MacOS/QuendleBackground' -v2",
                             "30 4 * * 1-5 '/A/Quendle.app/Contents/MacOS/QuendleBackground' -v2",
                             "5\t1\t*\t*\t*\t/usr/local/bin/archive /Applications/Quendle.app",
                             "5\t1\t*\t*\t*\t/usr/bin/QuendleBackgroundCheck -v1",
                             "*/5\t1\t*\t*\t*\t'/A/Quendle.app/Contents/MacOS/QuendleBackground' -v2",
                             "30\t4\t*\t*\t1-5\t'/A/Quendle.app/Contents/MacOS/QuendleBackground' -v2; rm -rf ~"})
        EXPECT_FALSE(QuendleCronIsLegacyLine(line, exe)) << line;
}

TEST(QuendleCron, TheScheduledLinesGoAndEveryOtherLineStaysByteForByte)
{
    const QByteArray kCrontab = forThisProgram(kCrontabTemplate);
    const ScheduledSortInfo info = QuendleCronScheduledSortInfoFromCrontab(kCrontab, QuendleCronExecutableName());
    EXPECT_TRUE(info.foundScheduledLine);
    // The first scheduled line in the file is the scheduled run.
    EXPECT_EQ(info.minute, 30);
    EXPECT_EQ(info.hour, 4);
    EXPECT_EQ(info.days, 62);
    EXPECT_EQ(info.verbosity, 2);

    auto backEnd = std::make_unique<KxAlertScriptedBackEnd>();
    KxAlertScriptedBackEnd *alerts = backEnd.get();
    KxAlert::sharedAlert().setBackEnd(std::move(backEnd));
    {
        FakeCrontab crontab;
        crontab.setCurrent(kCrontab);
        QuendleCronRemoveLegacyJob();
        ASSERT_EQ(crontab.installs(), 1);
        EXPECT_EQ(crontab.installed().toStdString(),
                  forThisProgram("# Quendle's '/Applications/Quendle.app/Contents/MacOS/QuendleBackground' -v1 ran here\n"
                             "0\t9\t*\t*\t*\t/usr/bin/b\xc3\xa4""ckup --n\xc3\xb6te='caf\xc3\xa9' # \xe2\x98\x95\n"
                             "5\t1\t*\t*\t*\t/usr/local/bin/archive /Applications/Quendle.app\n").toStdString());
        // Nothing left to take out: no rewrite.
        QuendleCronRemoveLegacyJob();
        EXPECT_EQ(crontab.installs(), 1);
    }
    {
        // A listing that fails leaves the crontab alone.
        FakeCrontab crontab;
        crontab.setCurrent(kCrontab);
        crontab.failListing();
        EXPECT_EQ(QuendleCronReadScheduledSortInfo().days, 0);
        QuendleCronRemoveLegacyJob();
        EXPECT_EQ(crontab.installs(), 0);
    }
    {
        // No crontab, and no crontab tool: nothing to remove, and nothing asked.
        FakeCrontab crontab;
        QuendleCronRemoveLegacyJob();
        EXPECT_EQ(crontab.installs(), 0);
        FakeCrontab none(false);
        EXPECT_FALSE(QuendleCronReadScheduledSortInfo().listed);
        QuendleCronRemoveLegacyJob();
    }
    EXPECT_TRUE(alerts->transcript().isEmpty()) << alerts->transcript().join(QLatin1Char('\n')).toStdString();
    KxAlert::sharedAlert().setBackEnd(std::make_unique<KxAlertScriptedBackEnd>());
}
