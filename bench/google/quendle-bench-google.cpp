// quendle-bench-google generate COUNT PATH   writes an RSS feed of COUNT bookmarks as the
//                                           service sends them (about 500 bytes each)
// quendle-bench-google rss PATH              reads the feed with the RSS reader; prints the
//                                           item count and the time
// quendle-bench-google download COUNT        downloads an account of COUNT bookmarks from the
//                                           fake service on 127.0.0.1 into an open document
//                                           and prints the time of the load

#include "bench/BenchProcess.h"
#include "FakeGoogleService.h"

#include "app/document/BmDoc.h"
#include "app/stores/Browfile.h"
#include "app/stores/KxRSS.h"
#include "framework/KxAlert.h"
#include "framework/KxAlertScriptedBackEnd.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

double msSince(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

// Everything is computed from the index, so the same count gives the same account on each run.
// Bookmark 5, for example, gets id 100005, site5, label5 and topic5, and no annotation, since 5 is
// not a multiple of 4.
QList<fakegoogle::Bookmark> account(int count)
{
    QList<fakegoogle::Bookmark> list;
    list.reserve(count);
    for (int i = 0; i < count; ++i) {
        fakegoogle::Bookmark b;
        b.id = QString::number(100000 + i);
        // One arg(i) fills both %2 markers. Bookmark 1000 lands on site 3 (1000 % 997) with 1000
        // both in its path and in its id parameter.
        b.url = QStringLiteral("https://site%1.example.com/path/to/page/%2?ref=feed&id=%2").arg(i % 997).arg(i);
        b.title = QStringLiteral("Bookmark %1 about things & stuff, it's fine").arg(i);
        // 13 and 7 share no factor, so the label pairs repeat only after 91 bookmarks.
        b.labels = {QStringLiteral("label%1").arg(i % 13), QStringLiteral("topic%1").arg(i % 7)};
        if (i % 4 == 0)
            b.annotation = QStringLiteral("A note on bookmark %1 with <angle> brackets and \"quotes\".").arg(i);
        list.append(b);
    }
    return list;
}

int generate(int count, const char *path)
{
    fakegoogle::Service service(false);
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(service.rss(account(count)));
    return 0;
}

int readFeed(const char *path)
{
    // The clock starts before the file is opened, so the figure covers opening, mapping and
    // parsing.
    const auto start = std::chrono::steady_clock::now();
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    // The file's bytes where they lie: the reader takes them without a copy.
    const uchar *mapped = file.map(0, file.size());
    // The array made by fromRawData only points into the mapping, which ends with the QFile. The
    // file is declared first and therefore outlives both data and rss; keep that order. If mapping
    // fails, the bytes are read into memory instead.
    const QByteArray data = mapped ? QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), file.size())
                                   : file.readAll();
    const std::unique_ptr<KxRSS> rss = KxRSS::parse(data, false);
    if (!rss)
        return 1;
    std::printf("{\"bench\":\"rss\",\"bytes\":%lld,\"items\":%zu,\"ms\":%.1f}\n", static_cast<long long>(data.size()),
                rss->newsItems().size(), msSince(start));
    return 0;
}

int download(int argc, char **argv, int count)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp;
    // The settings folder is redirected into the temporary folder before the document classes are
    // used, so the run keeps away from the user's own configuration.
    qputenv("XDG_CONFIG_HOME", tmp.filePath(QStringLiteral("config")).toUtf8());
    bench::usePrivateRuntimeFolder(tmp.path());
    platform::UserDefaults::setApplicationIdentifier(QStringLiteral("org.quendle.Quendle"));
    KxAlert::sharedAlert().setBackEnd(std::make_unique<KxAlertScriptedBackEnd>());
    if (!fakegoogle::Service::trustCertificate())
        return 1;
    fakegoogle::Service service;
    service.bookmarks = account(count);
    fakegoogle::Session session(service, tmp.filePath(QStringLiteral("Cookies")));
    session.loggedIn();
    const BrowfilePtr record = Browfile::browfileEasyBuiltinWithBrowservName(QStringLiteral("Google"), service.email);
    const std::shared_ptr<BmDoc> doc = BmDoc::bmDocWithBrowfile(record);
    // The account, the service, the session and the document exist by now, so only
    // loadBookmarksFile is timed.
    const auto start = std::chrono::steady_clock::now();
    const int result = doc->loadBookmarksFile();
    const double ms = msSince(start);
    // Only direct children of the root are counted, and a missing root counts as 0.
    const int loaded = doc->root() ? doc->root()->numberOfChildren() : 0;
    std::printf("{\"bench\":\"download\",\"bookmarks\":%d,\"pages\":%lld,\"result\":%d,\"ms\":%.1f}\n", loaded,
                static_cast<long long>(service.requests.size()), result, ms);
    doc->close();
    // Success needs both a zero result and the full count: 4999 loaded of 5000 exits with 1,
    // although the JSON line has been printed.
    return result == 0 && loaded == count ? 0 : 1;
}

}  // namespace

// The argument count must match exactly. Exit status 2 means wrong usage, 1 a failed command.
int main(int argc, char **argv)
{
    if (argc == 4 && !std::strcmp(argv[1], "generate"))
        return generate(std::atoi(argv[2]), argv[3]);
    if (argc == 3 && !std::strcmp(argv[1], "rss"))
        return readFeed(argv[2]);
    if (argc == 3 && !std::strcmp(argv[1], "download"))
        return download(argc, argv, std::atoi(argv[2]));
    std::fprintf(stderr, "usage: %s generate COUNT PATH | rss PATH | download COUNT\n", argv[0]);
    return 2;
}
