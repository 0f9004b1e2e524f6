// Whole-process measurement of key presses in a large collection. Prints one JSON line.
//   quendle-bench-keys [BOOKMARKS [PRESSES]]   generates a Safari collection of BOOKMARKS
//       bookmarks (100000 by default), opens it as the application does (the application
//       controller with its menus and its filter of every key, the main window, the
//       inspector open, every folder expanded), selects the first row and presses Down PRESSES times (200 by
//       default), each press handled to the end (the outline's selection, the inspector's
//       fields) before the next. It reports the processor time of the presses
//       (keys_cpu_ms, the whole process's, and per key) and the wall time, and counts the
//       opens of files and folders under /proc during the presses (proc_opens): a key press
//       must not look at the process table.
// Run it with QT_QPA_PLATFORM=offscreen for a machine without a display.
#include "SafariGenerator.h"

#include "app/controller/ApplicationController.h"
#include "app/document/BmDoc.h"
#include "app/document/QuendleDocumentController.h"
#include "app/windows/MainWindowController.h"
#include "app/windows/QuendleOutlineView.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>

// ---- Opens under /proc, counted where the libraries open files (these definitions come
// before the C library's for every library of the process).
namespace {
std::atomic<long> gProcOpens{0};
void notePath(const char *path)
{
    if (path && std::strncmp(path, "/proc/", 6) == 0)
        ++gProcOpens;
}
template <class Fn>
Fn next(const char *name)
{
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}
}  // namespace

// The mode argument is there only when the flags create a file.
#define QUENDLE_COUNTED_OPEN(name, DirParam, dirArg)                                 \
    int name(DirParam const char *path, int flags, ...)                              \
    {                                                                                \
        notePath(path);                                                              \
        va_list ap;                                                                  \
        va_start(ap, flags);                                                         \
        const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? mode_t(va_arg(ap, int)) : 0; \
        va_end(ap);                                                                  \
        static auto real = next<int (*)(DirParam const char *, int, ...)>(#name);     \
        return real(dirArg path, flags, mode);                                       \
    }
#define QUENDLE_NO_DIR
#define QUENDLE_DIR int dir,
#define QUENDLE_DIR_ARG dir,

extern "C" {
QUENDLE_COUNTED_OPEN(open, QUENDLE_NO_DIR, QUENDLE_NO_DIR)
QUENDLE_COUNTED_OPEN(open64, QUENDLE_NO_DIR, QUENDLE_NO_DIR)
QUENDLE_COUNTED_OPEN(openat, QUENDLE_DIR, QUENDLE_DIR_ARG)
QUENDLE_COUNTED_OPEN(openat64, QUENDLE_DIR, QUENDLE_DIR_ARG)
DIR *opendir(const char *path)
{
    notePath(path);
    static auto real = next<DIR *(*)(const char *)>("opendir");
    return real(path);
}
}

namespace {

double processCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

}  // namespace

int main(int argc, char **argv)
{
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    const int presses = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;

    // A home, settings and runtime folder of the bench's own.
    QTemporaryDir dir;
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString path = dir.path() + QLatin1Char('/') + QLatin1String(name);
        QDir().mkpath(path);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv(name, path.toUtf8());
    }
    qputenv("HOME", dir.path().toUtf8());
    QApplication app(argc, argv);
    platform::UserDefaults::setApplicationIdentifier(QStringLiteral("org.quendle.Quendle"));
    MainWindowController::installAsMainWindowMaker();

    SafariGenerator generator(20260101);
    const QByteArray bytes = platform::PropertyList::write(generator.generate(count), platform::PlistFormat::Binary);
    const QString path = dir.path() + QStringLiteral("/Bookmarks.plist");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return 1;
    f.close();

    ApplicationController controller;
    if (!controller.init())
        return 1;
    const auto docs = controller.openFiles({path});
    if (docs.empty() || !docs.front()) {
        std::fprintf(stderr, "quendle-bench-keys: cannot open %s\n", qPrintable(path));
        return 1;
    }
    auto *main = dynamic_cast<MainWindowController *>(docs.front()->mainWindowController().get());
    if (!main) {
        std::fprintf(stderr, "quendle-bench-keys: no main window\n");
        return 1;
    }
    QuendleOutlineView *outline = main->bookmarksOutlineView();
    docs.front()->showWindow();
    // Every folder open: each Down goes to the next row.
    main->expandOutlineToDepth(7);
    controller.inspector();
    outline->setFocus();
    outline->setCurrentIndex(outline->model()->index(0, 0));
    QCoreApplication::processEvents();
    QTest::qWait(200);

    const long procBefore = gProcOpens.load();
    const double cpuBefore = processCpuMs();
    const auto wallBefore = std::chrono::steady_clock::now();
    for (int i = 0; i < presses; ++i) {
        QTest::keyClick(outline, Qt::Key_Down);
        QCoreApplication::processEvents();
    }
    const double cpu = processCpuMs() - cpuBefore;
    const double wall =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallBefore).count();
    const long procOpens = gProcOpens.load() - procBefore;
    const int row = outline->currentIndex().row();

    std::printf("{\"bookmarks\": %d, \"presses\": %d, \"keys_cpu_ms\": %.1f, \"cpu_ms_per_key\": %.3f, "
                "\"keys_wall_ms\": %.1f, \"proc_opens\": %ld, \"current_row\": %d}\n",
                count, presses, cpu, cpu / presses, wall, procOpens, row);
    std::fflush(stdout);
    // The documents go before the application object does.
    for (const auto &doc : docs)
        doc->close();
    QuendleDocumentController::sharedDocumentController().removeAllForTesting();
    return 0;
}
