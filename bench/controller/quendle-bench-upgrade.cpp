// The legacy settings upgrade on a large home: a registry of 500 collections (browsers'
// profiles, Google accounts with the old trade-mark identifiers, standalone files), each with
// the settings of its release, and 100,000 item properties. Two homes are upgraded:
//   from 3.1    the item properties kept in "itemProps"; the steps of 4.2.4 and 4.4 run;
//   from 2.0.4  the item properties as release 2's "falseAlarms" list, with the scheduled
//               sort in the crontab (a crontab tool on PATH that answers at once) and the
//               global sort settings; the steps of 3, 4.2.4 and 4.4 run. Safari's bookmarks
//               are missing: the name-tag conversion is not part of the measurement, and
//               the alert that says so answers itself.
// Each home is written to a settings file and read back before the clock starts (a launch
// has read the settings before it upgrades them); the time is that of the whole chain,
// with every write of the settings to disk. Prints one JSON line per home: the best and the
// median of five runs, in milliseconds.
// Run it with QT_QPA_PLATFORM=offscreen for a machine without a display.
#include "app/controller/ApplicationController.h"
#include "app/controller/LegacyPrefsUpgrade.h"
#include "framework/KxAppGlobals.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using platform::Array;
using platform::Dict;
using platform::Value;

namespace {

constexpr int kCollections = 500;
constexpr int kItemProperties = 100000;
const QString kDomain = QStringLiteral("org.quendle.Quendle");

QString uuid(int i)
{
    // Stable from run to run, spread like real identifiers.
    return QUuid::createUuidV5(QUuid(), QString::number(i)).toString(QUuid::WithoutBraces).toUpper();
}

Dict legacyRegistry()
{
    Dict registry;
    for (int i = 0; i < kCollections; ++i) {
        QString id;
        Dict entry{{QStringLiteral("keySortBy"), Value(int64_t(i % 3))},
                   {QStringLiteral("keySortFoldersAt"), Value(int64_t(i % 2))},
                   {QStringLiteral("keyFilterIgnoredPrefixes"), Value(true)},
                   {QStringLiteral("keyBookmarksPriorSecsSince2001"), Value(250000000.0 + i)},
                   {QStringLiteral("ignoredPrefixes"),
                    Value(Array{Value(QStringLiteral("The ")), Value(QStringLiteral("A %1 ").arg(i % 7))})},
                   {QStringLiteral("openOnLaunch"), Value(i % 5 == 0)},
                   {QStringLiteral("sortOnLaunch"), Value(false)},
                   {QStringLiteral("watchFile"), Value(false)}};
        if (i % 5 == 1) {
            id = QStringLiteral("Google Bookmarks\u2122.user%1@example.com").arg(i);
            entry.insert(QStringLiteral("AddParentTags"), Value(int64_t(1)));
        } else if (i % 5 == 2) {
            id = QStringLiteral("SI%1").arg(i);
            entry.insert(QStringLiteral("browserName"), Value(QStringLiteral("Firefox")));
            entry.insert(QStringLiteral("filePath"), Value(QStringLiteral("/home/me/Documents/bookmarks-%1.html").arg(i)));
        } else {
            id = QStringLiteral("Firefox.profile%1").arg(i);
        }
        registry.insert(id, Value(entry));
    }
    return registry;
}

Dict home(bool release2)
{
    Dict settings{{QStringLiteral("Browfiles"), Value(legacyRegistry())},
                  {QStringLiteral("versionString"), Value(QString::fromLatin1(release2 ? "2.0.4" : "3.1"))},
                  {QStringLiteral("NSWindow Frame windowPrefs"), Value(QStringLiteral("{{0, 0}, {400, 300}}"))},
                  {QStringLiteral("NSWindow Frame MainSafari"), Value(QStringLiteral("{{0, 0}, {800, 600}}"))}};
    if (release2) {
        Array alarms;
        alarms.reserve(kItemProperties);
        for (int i = 0; i < kItemProperties; ++i)
            alarms.push_back(Value(Dict{{QStringLiteral("uuid"), Value(uuid(i))},
                                        {QStringLiteral("url"), Value(QStringLiteral("http://site%1.example/").arg(i))}}));
        settings.insert(QStringLiteral("falseAlarms"), Value(alarms));
        for (const char *key : {"sortBy", "sortFoldersAt", "sortBar", "sortMenu", "invisibleTagsBar", "sortOnLaunch"})
            settings.insert(QString::fromLatin1(key), Value(int64_t(1)));
    } else {
        Dict itemProps;
        for (int i = 0; i < kItemProperties; ++i)
            itemProps.insert(uuid(i), Value(Dict{{QStringLiteral("FA"), Value(true)},
                                                 {QStringLiteral("BSN"), Value(QStringLiteral("Safari"))}}));
        settings.insert(QStringLiteral("itemProps"), Value(itemProps));
    }
    return settings;
}

double runOnce(const QByteArray &file, bool release2)
{
    platform::UserDefaults::resetForTesting();
    platform::UserDefaults::setApplicationIdentifier(kDomain);
    QFile out(platform::UserDefaults::pathForDomain(kDomain));
    out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    out.write(file);
    out.close();
    // Read, as the launch reads it.
    platform::UserDefaults::standard().objectForKey(QStringLiteral("versionString"));
    gPreviousVersion = release2 ? KxVersion{2, 0, 4} : KxVersion{3, 1, 0};
    gUpgradeState = 3;

    const auto start = std::chrono::steady_clock::now();
    if (qEnvironmentVariableIsSet("QUENDLE_BENCH_STEPS")) {
        auto t = start;
        auto lap = [&t](const char *what) {
            const auto now = std::chrono::steady_clock::now();
            std::fprintf(stderr, "  %s %.1f ms\n", what, std::chrono::duration<double, std::milli>(now - t).count());
            t = now;
        };
        if (release2) {
            LegacyPrefsUpgrade::upgradeFromQuendle1or2to3();
            lap("3");
        }
        LegacyPrefsUpgrade::upgradeTo4_2_4();
        lap("4.2.4");
        LegacyPrefsUpgrade::upgradeTo4_4();
        lap("4.4");
    } else {
        LegacyPrefsUpgrade::transcribeOldPrefsIfNeeded();
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    qputenv("HOME", QFile::encodeName(dir.filePath(QStringLiteral("home"))));
    QDir().mkpath(dir.filePath(QStringLiteral("config/quendle")));
    QDir().mkpath(dir.filePath(QStringLiteral("home")));
    // A crontab tool that answers at once with the scheduled sort of release 2.
    const QString bin = dir.filePath(QStringLiteral("bin"));
    QDir().mkpath(bin);
    QFile tool(bin + QStringLiteral("/crontab"));
    tool.open(QIODevice::WriteOnly);
    tool.write("#!/bin/sh\n[ \"$1\" = -l ] && printf '30\\t4\\t*\\t*\\t*\\t/A/Ordinex.app/Contents/MacOS/Ordinex -v1\\n'\n"
               "[ \"$1\" = - ] && cat >/dev/null\nexit 0\n");
    tool.close();
    tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("PATH", QFile::encodeName(bin) + ':' + qgetenv("PATH"));

    for (bool release2 : {false, true}) {
        const QByteArray file = platform::PropertyList::writeXml(Value(home(release2)));
        std::vector<double> ms;
        for (int run = 0; run < 5; ++run)
            ms.push_back(runOnce(file, release2));
        std::sort(ms.begin(), ms.end());
        std::printf("{\"home\": \"%s\", \"collections\": %d, \"item_properties\": %d, \"settings_file_bytes\": %lld, "
                    "\"best_ms\": %.1f, \"median_ms\": %.1f}\n",
                    release2 ? "2.0.4" : "3.1", kCollections, kItemProperties, static_cast<long long>(file.size()),
                    ms.front(), ms[ms.size() / 2]);
    }
    return 0;
}
