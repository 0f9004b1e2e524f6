/*
 * Runs real command-line tools through KxDoShellTask and checks the status, both output streams
 * and the alert shown when a tool cannot start. Outputs are filled with marker text first, which
 * tells an output set to empty from one left alone. A call that waits fills them before it
 * returns; one that does not wait gives kKxTaskNoStatus, and the test then keeps the event loop
 * running. The start-failure test puts a scripted back end into the shared alert and reads its
 * transcript.
 */
#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "framework/KxAlert.h"
#include "framework/KxAlertScriptedBackEnd.h"
#include "framework/KxLocalizedString.h"
#include "framework/KxTask.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Alert texts are checked by their keys: no strings table.
const bool kNoStringsTable = [] {
    // Runs during static initialisation, before the tests start. A lookup that finds nothing
    // leaves the key as the text, which is why an alert below reads insufficientResources.
    KxSetLocalizedStringsLookup([](const QString &) -> std::optional<QString> { return std::nullopt; });
    return true;
}();

QString tool(const char *name)
{
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

// Runs the event loop until cond holds (a started tool needs it to be fed and reaped).
template <typename Cond>
bool eventually(Cond cond)
{
    // Gives up after 1000 waits of 10 ms, about ten seconds. The condition is evaluated once more
    // at the end, so it must be repeatable.
    for (int i = 0; i < 1000 && !cond(); ++i)
        QTest::qWait(10);
    return cond();
}

}  // namespace

TEST(KxTask, RunsToolsWithArgumentsInputAndDirectory)
{
    QTemporaryDir dir;
    // The length is given because the data holds a zero byte that would end a C string: 9 + 1 + 1
    // + 5 = 16 bytes.
    const QByteArray binary("line one\n\0\xff tail", 16);
    struct Case {
        const char *name;
        QString path;
        QStringList arguments;
        QString directory;
        std::optional<QByteArray> input;
        int status;
        QByteArray output;
        bool errorsExpected;
    };
    // printf repeats its format for each argument, so five arguments give five pieces, each ended
    // by a bar. pwd prints the resolved folder, hence the canonical path in case the temporary
    // folder is reached through a link.
    const std::vector<Case> cases = {
        {"input comes back", tool("cat"), {}, {}, binary, 0, binary, false},
        // Characters a shell would act on reach the tool as they are.
        {"no shell", tool("printf"), {"%s|", "$(touch x)", "a b", ";", "*", "`id`"}, dir.path(), std::nullopt, 0,
         "$(touch x)|a b|;|*|`id`|", false},
        {"working folder", tool("pwd"), {}, QFileInfo(dir.path()).canonicalFilePath(), std::nullopt, 0,
         QFileInfo(dir.path()).canonicalFilePath().toUtf8() + "\n", false},
        {"exit status 1", tool("false"), {}, {}, std::nullopt, 1, "", false},
        {"standard error", tool("ls"), {dir.filePath("missing")}, {}, std::nullopt, 2, "", true},
    };
    for (const Case &c : cases) {
        ASSERT_FALSE(c.path.isEmpty()) << c.name;
        QByteArray out = "stale";
        QByteArray err = "stale";
        const QByteArray *input = c.input ? &*c.input : nullptr;
        const int status = KxDoShellTask(c.path, c.arguments, c.directory, input, &out, &err, true);
        EXPECT_EQ(status, c.status) << c.name;
        EXPECT_EQ(out, c.output) << c.name;
        EXPECT_EQ(!err.isEmpty(), c.errorsExpected) << c.name << ": " << err.toStdString();
    }
    // The printf case ran in this folder, so a shell acting on $(touch x) would have left x here.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("x")));
}

TEST(KxTask, InputSurvivesAToolThatEndsEarly)
{
    // Far more than a pipe holds, to a tool that reads none of it or only a little.
    const QByteArray input(8 * 1024 * 1024, 'q');
    QByteArray out;
    // The tool ends with input still unwritten; the result must be its own status 0, not the
    // broken write.
    EXPECT_EQ(KxDoShellTask(tool("true"), {}, {}, &input, &out, nullptr, true), 0);
    EXPECT_TRUE(out.isEmpty());
    EXPECT_EQ(KxDoShellTask(tool("head"), {"-c", "3"}, {}, &input, &out, nullptr, true), 0);
    EXPECT_EQ(out, "qqq");
    // Still here: no SIGPIPE ended this process.
}

TEST(KxTask, BothStreamsDrainTogether)
{
    // ls complains about every missing name (far more than a pipe holds) before it lists
    // the one that exists: a reader that read the output to its end first would stall it.
    QTemporaryDir dir;
    QFile file(dir.filePath("present"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    QStringList arguments;
    for (int i = 0; i < 5000; ++i)
        arguments << dir.filePath(QStringLiteral("missing-%1").arg(i));
    arguments << dir.filePath("present");
    QByteArray out;
    QByteArray err;
    EXPECT_EQ(KxDoShellTask(tool("ls"), arguments, {}, nullptr, &out, &err, true), 2);
    EXPECT_EQ(out, dir.filePath("present").toUtf8() + "\n");
    EXPECT_EQ(err.count('\n'), 5000);
    // 5000 messages pass 131072 bytes once they average 27 bytes, and that is twice the 64 KiB a
    // Linux pipe holds by default.
    EXPECT_GT(err.size(), 128 * 1024);
}

TEST(KxTask, AToolThatCannotStartIsReportedAndTheApplicationRunsOn)
{
    auto backEnd = std::make_unique<KxAlertScriptedBackEnd>();
    // The raw pointer is taken before the move, because the alert owns the back end afterwards. It
    // is valid only while the alert keeps that back end.
    KxAlertScriptedBackEnd *answers = backEnd.get();
    KxAlert::sharedAlert().setBackEnd(std::move(backEnd));

    QTemporaryDir dir;
    const QString notExecutable = dir.filePath("crontab");
    QFile file(notExecutable);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The script has content but no execute permission, so this path fails at the start although
    // the file exists.
    file.write("#!/bin/sh\n");
    file.close();

    for (const QString &path : {QStringLiteral("/nonexistent/usr/bin/crontab"), notExecutable}) {
        testsupport::LogCapture log(0);
        QByteArray out = "untouched";
        EXPECT_EQ(KxDoShellTask(path, {"-l"}, {}, nullptr, &out, nullptr, true), kKxTaskNoStatus) << path.toStdString();
        // A tool that never ran leaves the caller's output alone, unlike one that ran and printed
        // nothing.
        EXPECT_EQ(out, "untouched");
        EXPECT_TRUE(log.contains(QStringLiteral("KxDoShellTask: NSTask %1 (-l) failed.").arg(path)))
            << log.text().toStdString();
        ASSERT_FALSE(answers->transcript().isEmpty());
        const QString asked = QStringLiteral("failed: %1 (-l) | insufficientResources").arg(path);
        EXPECT_TRUE(answers->transcript().last().startsWith(asked))
            << answers->transcript().last().toStdString();
        EXPECT_FALSE(KxAlert::sharedAlert().isVisible());
    }
    EXPECT_EQ(answers->transcript().size(), 2);
    EXPECT_EQ(KxAlert::sharedAlert().configurationCount(), 0);
}

TEST(KxTask, WithoutWaitReturnsAtOnceAndTheToolRunsOn)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("written");
    const QByteArray input = "given to a tool nobody waits for";
    QByteArray out = "untouched";
    QByteArray err = "untouched";
    EXPECT_EQ(KxDoShellTask(tool("tee"), {target}, {}, &input, &out, &err, false), kKxTaskNoStatus);
    EXPECT_EQ(out, "untouched");
    EXPECT_EQ(err, "untouched");
    // The target may be absent or half written at first, so the condition reopens it until the
    // whole input is there. That also proves the input was delivered after the call had returned.
    EXPECT_TRUE(eventually([&] {
        QFile f(target);
        return f.open(QIODevice::ReadOnly) && f.readAll() == input;
    }));
}
