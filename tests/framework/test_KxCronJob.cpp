/*
 * Checks how crontab text becomes jobs and how a job becomes a line again. Reading gives a list in
 * which each entry is either a parsed job or the plain text of a line; the tests change a copy of
 * a job, append it and compare the resulting bytes. A fake crontab tool or a temporary file stands
 * in for the real crontabs, and a scripted alert back end records what the user would be told.
 * Appending depends on reading the present contents first, so a failed listing has to prevent the
 * write. The last test runs the real tool, but just to list.
 */
#include <gtest/gtest.h>

#include "support/FakeCrontab.h"
#include "framework/KxAlert.h"
#include "framework/KxAlertScriptedBackEnd.h"
#include "framework/KxCronJob.h"
#include "framework/KxLocalizedString.h"
#include "platform/UserAccount.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

using testsupport::FakeCrontab;

namespace {

// Gives "nil" for a field without a value, so a comparison can tell a failed parse from an empty
// list, which gives an empty text.
QString joined(const KxCronJob::Field &field)
{
    return field ? KxCronJob::crontabFieldFromArray(*field) : QStringLiteral("nil");
}

// Null both for an index past the end and for an entry that is plain text, so callers check the
// pointer before using it.
const KxCronJob *jobAt(const std::vector<KxCrontabEntry> &entries, size_t i)
{
    return i < entries.size() ? std::get_if<KxCronJob>(&entries[i]) : nullptr;
}

class KxCronJobTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto backEnd = std::make_unique<KxAlertScriptedBackEnd>();
        alerts_ = backEnd.get();
        KxAlert::sharedAlert().setBackEnd(std::move(backEnd));
    }
    void TearDown() override
    {
        // The path override would otherwise outlast the test and point into a deleted directory.
        KxSetSystemCrontabPathForTesting(QString());
        KxAlert::sharedAlert().setBackEnd(std::make_unique<KxAlertScriptedBackEnd>());
    }
    KxAlertScriptedBackEnd *alerts_ = nullptr;
};

}  // namespace

TEST(KxCronJobFields, FieldsParseToTheirValues)
{
    struct Case {
        const char *field;
        const char *expected;  // the values, "*" for the star, "nil" for a parse error
    };
    // Ranges are expanded, so "1,5-7,30" becomes five values. A descending range such as "7-5"
    // parses but holds nothing, whereas steps, names and empty pieces are errors. 59 is the
    // highest value accepted here, which also keeps "0-2000000000" from being expanded into a huge
    // list.
    for (const Case &c : {Case{"1,5-7,30", "1,5,6,7,30"}, Case{"*/15", "nil"}, Case{"0-30/15", "nil"}, Case{"7-5", ""},
                          Case{"*", "*"}, Case{"mon", "nil"}, Case{"1,,2", "nil"}, Case{"0-2000000000", "nil"},
                          Case{"59", "59"}, Case{"60", "nil"}}) {
        const auto parsed = KxCronJob::arrayFromCrontabField(QString::fromLatin1(c.field));
        // The star is tested before the values because the parser leaves it unexpanded: what it
        // stands for depends on the field, and the setters below fill in the range.
        const QString got = !parsed ? QStringLiteral("nil")
                          : parsed->star ? QStringLiteral("*")
                                         : KxCronJob::crontabFieldFromArray(parsed->values);
        EXPECT_EQ(got, QString::fromLatin1(c.expected)) << c.field;
    }

    KxCronJob job;
    EXPECT_TRUE(job.setDaysFromCronField(QStringLiteral("1-7")));
    // Cron's 7 is Sunday like 0, so 1-7 turns into 1 to 6 and 0, which then comes out in rising
    // order.
    EXPECT_EQ(joined(job.days()), QStringLiteral("0,1,2,3,4,5,6"));
    EXPECT_TRUE(job.setDaysFromCronField(QStringLiteral("*")));
    EXPECT_EQ(joined(job.days()), QStringLiteral("0,1,2,3,4,5,6"));
    EXPECT_TRUE(job.setDaysFromCronField(QStringLiteral("0,7")));
    // Both numbers become 0 and the duplicate is kept.
    EXPECT_EQ(joined(job.days()), QStringLiteral("0,0"));
    EXPECT_TRUE(job.setDatesFromCronField(QStringLiteral("*")));
    // Dates start at 1, unlike days of the week, so their star gives the 31 values 1 to 31.
    EXPECT_EQ(job.dates()->size(), 31);
    EXPECT_EQ(job.dates()->first(), 1);
    EXPECT_FALSE(job.setMinutesFromCronField(QStringLiteral("*/15")));
    // After a refused text the field has no value, which differs from an empty list.
    EXPECT_FALSE(job.minutes().has_value());
    EXPECT_EQ(KxCronJob::crontabFieldFromArray({0, 15, 30, 45}), QStringLiteral("0,15,30,45"));
}

TEST(KxCronJobFields, DaysOfTheWeekHaveNames)
{
    // 0 and 7 share one name, and 8, the first number past the week, has none.
    EXPECT_EQ(KxLocalizedDayOfWeekFromCronNumber(7), KxLocalizedDayOfWeekFromCronNumber(0));
    EXPECT_EQ(KxLocalizedDayOfWeekFromCronNumber(0), KxLocalizedString(QStringLiteral("weekdaySun")));
    EXPECT_EQ(KxLocalizedDayOfWeekFromCronNumber(8), QString());
    EXPECT_EQ(KxLocalizedDaysOfWeekFromCronNumbers({1, 6}),
              (QStringList{KxLocalizedString(QStringLiteral("weekdayMon")), KxLocalizedString(QStringLiteral("weekdaySat"))}));
}

TEST_F(KxCronJobTest, TheUserCrontabReadsAsJobsAndLinesAndAJobWritesBackAfterThem)
{
    FakeCrontab crontab;
    // The sample mixes a comment with non-ASCII text, a switched-off job, an active job, a line
    // separated by spaces and a blank line.
    const QByteArray before = "# m h dom mon dow command \xc3\xa9t\xc3\xa9\n"
                              "#nightly sort 30\t4\t*\t*\t1-5\t/opt/tools/sorter\n"
                              "15\t*\t1,15\t*\t*\t/usr/bin/true\n"
                              "*/5 * * * * /usr/bin/spaces\n"
                              "\n";
    crontab.setCurrent(before);
    const std::vector<KxCrontabEntry> entries = KxCronJob::readCronJobsFromWhichCrontab(KxUserCrontab, QStringLiteral("someone"));
    // Five line ends split the text into six pieces; the last is the empty text after the final
    // line end.
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(std::get<QString>(entries[0]), QStringLiteral("# m h dom mon dow command \u00e9t\u00e9"));
    const KxCronJob *off = jobAt(entries, 1);
    ASSERT_TRUE(off);
    // In "#nightly sort 30" the last word is the minutes field, and what stands between the # and
    // that word is the job's comment.
    EXPECT_EQ(off->commentOut(), QStringLiteral("nightly sort"));
    EXPECT_EQ(joined(off->minutes()), QStringLiteral("30"));
    EXPECT_EQ(joined(off->days()), QStringLiteral("1,2,3,4,5"));
    // The command is divided at its last slash into directory and file name.
    EXPECT_EQ(off->directory(), QStringLiteral("/opt/tools"));
    EXPECT_EQ(off->filename(), QStringLiteral("sorter"));
    // A user crontab has no user column, so the name comes from the argument of the read call.
    EXPECT_EQ(off->user(), QStringLiteral("someone"));
    const KxCronJob *active = jobAt(entries, 2);
    ASSERT_TRUE(active);
    // A null comment marks an active job.
    EXPECT_TRUE(active->commentOut().isNull());
    EXPECT_EQ(joined(active->dates()), QStringLiteral("1,15"));
    // A line not taken as a job is kept as text, so its wording isn't lost.
    EXPECT_EQ(std::get<QString>(entries[3]), QStringLiteral("*/5 * * * * /usr/bin/spaces"));
    EXPECT_EQ(std::get<QString>(entries[5]), QString());

    // A job written with a comment reads back as that job; the lines before stay as they were.
    KxCronJob job = *off;
    job.setCommentOut(QStringLiteral("weekly"));
    job.setDaysFromCronField(QStringLiteral("0"));
    ASSERT_TRUE(job.appendToFileWhichCrontab(KxUserCrontab));
    // The white space at the end of the old text is replaced by one blank line before the job. The
    // stars of the original come back as full lists, because the job stores the values and not the
    // star, and the path is now in single quotes.
    EXPECT_EQ(crontab.installed(),
              before.trimmed() + "\n\n#weekly 30\t4\t1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,"
                                 "27,28,29,30,31\t1,2,3,4,5,6,7,8,9,10,11,12\t0\t'/opt/tools/sorter'\n");
    const auto again = KxCronJob::readCronJobsFromWhichCrontab(KxUserCrontab, QStringLiteral("someone"));
    // The crontab ends with a line end: an empty text after the job.
    ASSERT_GE(again.size(), 2u);
    EXPECT_EQ(std::get<QString>(again.back()), QString());
    // The final entry is the empty text, so the job is the one before it.
    const KxCronJob *written = jobAt(again, again.size() - 2);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->commentOut(), QStringLiteral("weekly"));
    // Comparing whole lines covers the fields together and shows that the quotes around the path
    // were removed on reading.
    EXPECT_EQ(written->crontabLine(KxUserCrontab), job.crontabLine(KxUserCrontab));
}

TEST_F(KxCronJobTest, AJobIsNotWrittenWhenTheCrontabCannotBeReadOrAFieldWouldBreakTheLine)
{
    // A complete job, so that each failure below comes from the one thing that block changes.
    KxCronJob job;
    job.setMinutesFromCronField(QStringLiteral("0"));
    job.setHoursFromCronField(QStringLiteral("3"));
    job.setDatesFromCronField(QStringLiteral("*"));
    job.setMonthsFromCronField(QStringLiteral("*"));
    job.setDaysFromCronField(QStringLiteral("*"));
    job.setDirectory(QStringLiteral("/usr/bin"));
    job.setFilename(QStringLiteral("true"));
    {
        FakeCrontab crontab;
        crontab.setCurrent("1\t2\t*\t*\t*\t/keep/me\n");
        crontab.failListing();
        // Installing replaces the whole crontab. If the old text can't be read, writing the job
        // alone would lose the /keep/me line.
        EXPECT_FALSE(job.appendToFileWhichCrontab(KxUserCrontab));
        EXPECT_EQ(crontab.installs(), 0);
    }
    {
        FakeCrontab crontab;
        // A line end would split the job into two lines and a tab would shift its columns. Each
        // round starts from a fresh copy, so one bad field is tried at a time.
        for (const QString &bad : {QStringLiteral("a\nb"), QStringLiteral("a\tb"), QStringLiteral("a\rb")}) {
            KxCronJob broken = job;
            broken.setCommentOut(bad);
            EXPECT_FALSE(broken.appendToFileWhichCrontab(KxUserCrontab));
            broken = job;
            broken.setFilename(bad);
            EXPECT_FALSE(broken.appendToFileWhichCrontab(KxUserCrontab));
            broken = job;
            broken.setUser(bad);
            // The user is checked through the system format, as the user crontab's line doesn't
            // contain it.
            EXPECT_TRUE(broken.crontabLine(KxSystemCrontab).isNull());
        }
        EXPECT_EQ(crontab.installs(), 0);
        // No crontab yet: the job is the whole of the new one.
        EXPECT_TRUE(job.appendToFileWhichCrontab(KxUserCrontab));
        EXPECT_EQ(crontab.installed(), QByteArray("0\t3\t1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,"
                                                  "26,27,28,29,30,31\t1,2,3,4,5,6,7,8,9,10,11,12\t0,1,2,3,4,5,6\t'/usr/bin/true'\n"));
    }
    {
        // A path with a space, a quote, a percent sign or a semicolon is one word of the
        // command, as it stands: cron would make a bare % a line break, and the shell would
        // split or end the command at the others.
        FakeCrontab crontab;
        KxCronJob odd = job;
        odd.setDirectory(QStringLiteral("/opt/my tools"));
        odd.setFilename(QStringLiteral("it's 100%; rm -rf ~"));
        EXPECT_TRUE(odd.appendToFileWhichCrontab(KxUserCrontab));
        // Inside single quotes an apostrophe can't be escaped, so the quoting is closed, an
        // escaped quote added and the quoting opened again: it's becomes it'\''s. The percent sign
        // gets a backslash for cron, while the semicolon and the tilde need nothing more than the
        // quotes.
        EXPECT_TRUE(crontab.installed().endsWith("\t'/opt/my tools/it'\\''s 100\\%; rm -rf ~'\n")) << crontab.installed().constData();
        const auto read = KxCronJob::readCronJobsFromWhichCrontab(KxUserCrontab, platform::UserAccount::currentUserName());
        ASSERT_FALSE(read.empty());
        const KxCronJob *back = std::get_if<KxCronJob>(&read.front());
        ASSERT_TRUE(back);
        // Reading undoes both kinds of escaping; otherwise each further read and write would add
        // another layer.
        EXPECT_EQ(back->directory(), odd.directory());
        EXPECT_EQ(back->filename(), odd.filename());
    }
    {
        // No tool at all: nothing to read, nothing written, and the application runs on.
        FakeCrontab none(false);
        EXPECT_TRUE(KxCrontabToolPath().isEmpty());
        EXPECT_EQ(KxReadUserCrontabForCurrentUser(), QString());
        EXPECT_FALSE(job.appendToFileWhichCrontab(KxUserCrontab));
        EXPECT_TRUE(alerts_->transcript().isEmpty());
    }
}

TEST_F(KxCronJobTest, TheSystemCrontabIsReadDirectlyAndWrittenWhereTheUserMay)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("crontab"));
    KxSetSystemCrontabPathForTesting(path);
    // The file doesn't exist yet: the text is null and the list of jobs empty, without an error.
    EXPECT_TRUE(KxReadSystemCrontab().isNull());
    EXPECT_TRUE(KxCronJob::readCronJobsFromWhichCrontab(KxSystemCrontab, QString()).empty());

    ASSERT_TRUE(testsupport::writeFile(path, "SHELL=/bin/sh\n17\t*\t*\t*\t*\troot\t/usr/sbin/hourly\n"));
    const auto entries = KxCronJob::readCronJobsFromWhichCrontab(KxSystemCrontab, QString());
    // The setting line, the job and the empty text after the last line end.
    ASSERT_EQ(entries.size(), 3u);
    const KxCronJob *hourly = jobAt(entries, 1);
    ASSERT_TRUE(hourly);
    // In the system crontab the sixth column is the user and the command follows it.
    EXPECT_EQ(hourly->user(), QStringLiteral("root"));
    EXPECT_EQ(hourly->filename(), QStringLiteral("hourly"));

    KxCronJob job = *hourly;
    job.setUser(QStringLiteral("nobody"));
    // The temporary file is writable, so the plain write is enough and no alert is raised.
    ASSERT_TRUE(job.appendToFileWhichCrontab(KxSystemCrontab));
    EXPECT_TRUE(testsupport::readFile(path).endsWith("\n\n17\t0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23\t"
                                                     "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31\t1,2,3,4,5,6,7,8,9,10,11,12\t0,1,2,3,4,5,6"
                                                     "\tnobody\t'/usr/sbin/hourly'\n"))
        << testsupport::readFile(path).toStdString();
    EXPECT_TRUE(alerts_->transcript().isEmpty());
}

TEST(KxCrontabTool, TheRealToolListsThisUsersCrontab)
{
    // A missing tool fails the test instead of skipping it.
    ASSERT_FALSE(KxCrontabToolPath().isEmpty()) << "no crontab tool installed (the cron package)";
    // Only a listing: the user's real crontab is never written by a test.
    QByteArray bytes;
    // The listed bytes are not compared, since they depend on the account that runs the test.
    EXPECT_TRUE(KxListUserCrontab(&bytes));
}
