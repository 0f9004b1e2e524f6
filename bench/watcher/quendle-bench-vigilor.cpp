// The watcher's jobs on generated Safari collections, run through the watcher's own job
// machinery (AppController with its documents under the headless policy; the timers fire
// as soon as they are due):
//   memory  JOBS jobs (default 1000) on a 10,000-bookmark collection; before each job the
//           collection is written back unsorted, so every job reads, sorts and writes it.
//           Prints the resident memory after the first job and after the last.
//   time    one job on a 100,000-bookmark collection: the best and the median of five.
// Usage: quendle-bench-vigilor [JOBS]. Prints one JSON line per measurement.
#include "SafariGenerator.h"

#include "app/document/BmDocPolicy.h"
#include "app/stores/CollectionRoots.h"
#include "framework/KxAppGlobals.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "watcher/AppController.h"
#include "watcher/JobDocument.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

// Fires every timer at once, in order.
class ImmediateClock : public JobClock {
public:
    TimerId startTimer(double, std::function<void()> fire) override
    {
        due_.emplace_back(++next_, std::move(fire));
        return next_;
    }
    void cancelTimer(TimerId id) override
    {
        due_.erase(std::remove_if(due_.begin(), due_.end(), [id](const auto &t) { return t.first == id; }), due_.end());
    }
    void runDue()
    {
        while (!due_.empty()) {
            auto t = std::move(due_.front());
            due_.erase(due_.begin());
            t.second();
        }
    }

private:
    TimerId next_ = 0;
    std::vector<std::pair<TimerId, std::function<void()>>> due_;
};

long residentKiB()
{
    FILE *f = std::fopen("/proc/self/statm", "r");
    long pages = 0, resident = 0;
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Writes the unsorted collection again, dated after the last sorted save.
void rewrite(const QString &path, const QByteArray &bytes, int serial)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
    f.close();
    const struct timespec times[2] = {{0, UTIME_OMIT}, {2000000000 + serial, 0}};
    utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int jobs = argc > 1 ? std::max(2, atoi(argv[1])) : 1000;
    QTemporaryDir tmp;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(tmp.path() + QStringLiteral("/config")));
    platform::UserDefaults::setApplicationIdentifier(QStringLiteral("org.quendle.Quendle"));
    CollectionRoots roots;
    roots.home = tmp.path() + QStringLiteral("/home");
    roots.homesRoot = tmp.path();
    CollectionRoots::setCurrent(roots);
    gLogging = 0;
    BmDocPolicy::install(std::make_shared<BmDocHeadlessPolicy>());

    auto clock = std::make_shared<ImmediateClock>();
    AppController::Environment env;
    env.clock = clock;
    env.makeDocument = [](const BrowfilePtr &b) { return BmDocJobDocument::make(b); };
    env.applicationIsRunning = [](const QString &) { return false; };
    env.quendleIsRunning = [] { return false; };
    env.playSound = [](const QString &) { return false; };
    env.launchQuendle = [] { return 0; };
    env.terminate = [] {};
    env.makeWatchers = false;
    AppController controller(std::move(env));

    const BrowfilePtr safari = Browfile::browfileEasyBuiltinWithBrowservName(QStringLiteral("Safari"), QString());
    QDir().mkpath(QFileInfo(safari->filePath()).absolutePath());
    const auto runJob = [&] {
        controller.tryJobs({safari}, 1.0);
        clock->runDue();
    };

    {
        const QByteArray unsorted = platform::PropertyList::write(SafariGenerator(7).generate(10000),
                                                                  platform::PlistFormat::Binary);
        int sorted = 0;
        long afterFirst = 0;
        for (int i = 0; i < jobs; ++i) {
            rewrite(safari->filePath(), unsorted, i);
            runJob();
            QFile f(safari->filePath());
            f.open(QIODevice::ReadOnly);
            sorted += f.readAll() != unsorted;
            if (i == 0)
                afterFirst = residentKiB();
        }
        const long afterLast = residentKiB();
        std::printf("{\"bench\":\"vigilor-memory\",\"bookmarks\":10000,\"jobs\":%d,\"jobsThatSorted\":%d,"
                    "\"rssAfterFirstKiB\":%ld,\"rssAfterLastKiB\":%ld,\"growthPercent\":%.1f}\n",
                    jobs, sorted, afterFirst, afterLast, 100.0 * double(afterLast - afterFirst) / double(afterFirst));
        std::fflush(stdout);
    }
    {
        const QByteArray unsorted = platform::PropertyList::write(SafariGenerator(11).generate(100000),
                                                                  platform::PlistFormat::Binary);
        std::vector<double> ms;
        for (int i = 0; i < 5; ++i) {
            rewrite(safari->filePath(), unsorted, 100000 + i);
            const auto t0 = std::chrono::steady_clock::now();
            runJob();
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        }
        std::sort(ms.begin(), ms.end());
        std::printf("{\"bench\":\"vigilor-job\",\"bookmarks\":100000,\"bestMs\":%.1f,\"medianMs\":%.1f}\n", ms[0], ms[2]);
    }
    return 0;
}
