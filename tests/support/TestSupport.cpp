/*
 * Gives tests their folders, whole-file reads and writes, a wait that keeps Qt's event loop
 * turning, the English texts and a measure of how running time grows. The fixture folders and the
 * strings table are found from sourceDir(), so one environment variable, or else the current
 * directory, moves them together. Only the real-world fixtures can be pointed elsewhere on their
 * own.
 */
#include "support/TestSupport.h"

#include "framework/KxLocalizedString.h"
#include "platform/StringsTable.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <limits>

namespace testsupport {

QString sourceDir()
{
    const QByteArray env = qgetenv("QUENDLE_SOURCE_DIR");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    return QDir::currentPath();
}

QString fixturesDir()
{
    return sourceDir() + QStringLiteral("/tests/fixtures");
}

QString realworldFixturesDir()
{
    const QByteArray env = qgetenv("QUENDLE_REALWORLD_FIXTURES");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    return QDir::cleanPath(sourceDir() + QStringLiteral("/../shared/fixtures/realworld"));
}

int runAllTests()
{
    const int result = RUN_ALL_TESTS();
    const ::testing::UnitTest *tests = ::testing::UnitTest::GetInstance();
    // When no test was selected both counts are 0 and equal, so the check above 0 keeps an empty
    // run from passing as skipped.
    if (result == 0 && tests->test_to_run_count() > 0 && tests->skipped_test_count() == tests->test_to_run_count())
        std::printf("%s\n", kAllTestsSkippedLine);
    return result;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads the same as an empty one.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}

bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        // Asked once more, as the condition may have come true since the loop's test.
        if (deadline.hasExpired())
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents() alone can leave objects passed to deleteLater() alive when no outer
        // event loop runs.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(5);
    }
    return true;
}

EnglishStrings::EnglishStrings()
{
    const QByteArray data =
        readFile(sourceDir() + QStringLiteral("/resources/share/Quendle/en.lproj/Localizable.strings"));
    QString error;
    const platform::StringsTable table = platform::StringsTable::fromData(data, &error);
    loaded_ = !data.isEmpty() && error.isEmpty() && !table.isEmpty();
    // The lookup outlives this constructor, so it holds its own copy of the table. It is installed
    // even when loading failed, hence loaded().
    KxSetLocalizedStringsLookup([table](const QString &key) -> std::optional<QString> {
        if (const QString *text = table.find(key))
            return *text;
        return std::nullopt;
    });
}

EnglishStrings::~EnglishStrings()
{
    KxSetLocalizedStringsLookup({});
}

double growthRatio(const std::function<void(int n)> &work, int n, int factor)
{
    // The thread's processor time, so that time the thread spends waiting for a processor
    // on a busy machine does not count.
    auto cpuNow = [] {
        timespec t{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
    };
    auto best = [&work, &cpuNow](int size) {
        qint64 fastest = std::numeric_limits<qint64>::max();
        for (int run = 0; run < 3; ++run) {
            const qint64 start = cpuNow();
            work(size);
            fastest = std::min(fastest, cpuNow() - start);
        }
        // At least 1 ns, so that the ratio never divides by zero.
        return double(std::max<qint64>(fastest, 1));
    };
    // The smallest of a few ratios: a busy machine slows single runs down, never an algorithm
    // up, so a quadratic one shows in every ratio.
    double ratio = std::numeric_limits<double>::max();
    // Work runs 18 times in all: 3 attempts, 2 sizes, 3 runs each, so it must be repeatable. With
    // factor 8, 2 ms growing to 16 ms gives 8, to 128 ms gives 64.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const double small = best(n);
        ratio = std::min(ratio, best(n * factor) / small);
    }
    return ratio;
}

}  // namespace testsupport
