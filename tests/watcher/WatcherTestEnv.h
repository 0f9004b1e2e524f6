#pragma once

// What the watcher's tests share: the collection world of the store tests (a temporary home
// and settings), a clock whose time moves only when the test says so, and job documents that
// record what the jobs ask of them.

#include "../app/stores/CollectionTestEnv.h"
#include "support/FakeJobClock.h"
#include "support/LogCapture.h"

#include "app/document/BmDocPolicy.h"
#include "framework/KxAppGlobals.h"
#include "watcher/AppController.h"
#include "watcher/JobDocument.h"

#include <QStringList>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

// What a fake document does, per collection identifier.
struct FakeDocPlan {
    bool stale = true;
    int loadResult = 0;
    bool saves = true;
    int duplicatePairs = 0;
};

// Records every call as "<identifier> <call>" with the time of the clock.
class FakeJobDocument : public JobDocument {
public:
    FakeJobDocument(QString id, FakeDocPlan plan, QStringList *calls, const FakeJobClock *clock)
        : id_(std::move(id)), plan_(plan), calls_(calls), clock_(clock)
    {
    }
    bool sortingIsStale() override { return note("stale?"), plan_.stale; }
    int load() override { return note("load"), plan_.loadResult; }
    void sort() override { note("sort"); }
    bool save() override { return note("save"), plan_.saves; }
    int findDuplicatePairs() override { return note("dupes"), plan_.duplicatePairs; }
    void release() override { note("release"); }

private:
    void note(const char *call) { calls_->append(QStringLiteral("%1 %2 @%3").arg(id_, QLatin1String(call)).arg(clock_->now)); }
    QString id_;
    FakeDocPlan plan_;
    QStringList *calls_;
    const FakeJobClock *clock_;
};

class WatcherTestEnv : public CollectionTestEnv {
protected:
    void SetUp() override
    {
        CollectionTestEnv::SetUp();
        BmDocPolicy::install(std::make_shared<BmDocHeadlessPolicy>());
        savedUpgradeState = gUpgradeState;
        gUpgradeState = 0;
        clock = std::make_shared<FakeJobClock>();
    }
    void TearDown() override
    {
        controller.reset();
        gUpgradeState = savedUpgradeState;
        BmDocPolicy::install(nullptr);
        CollectionTestEnv::TearDown();
    }

    // The controller with fakes for everything outside; real inotify and /proc watchers only
    // when asked.
    AppController &makeController(bool watchers = false)
    {
        AppController::Environment env;
        env.clock = clock;
        env.makeDocument = [this](const BrowfilePtr &b) -> std::shared_ptr<JobDocument> {
            return std::make_shared<FakeJobDocument>(b->identifier(), plans[b->identifier()], &calls, clock.get());
        };
        env.applicationIsRunning = [this](const QString &id) { return runningApps.contains(id); };
        env.quendleIsRunning = [this] { return quendleRunning; };
        env.playSound = [this](const QString &name) { return sounds.append(name), true; };
        env.launchQuendle = [this] { return ++quendleLaunches, 0; };
        env.terminate = [this] { ++terminations; };
        env.makeWatchers = watchers;
        controller = std::make_unique<AppController>(std::move(env));
        return *controller;
    }

    BrowfilePtr safari() const { return Browfile::browfileEasyBuiltinWithBrowservName(QStringLiteral("Safari"), {}); }
    BrowfilePtr camino() const { return Browfile::browfileEasyBuiltinWithBrowservName(QStringLiteral("Camino"), {}); }
    // Only the calls of that kind, without times ("Safari load").
    QStringList callsOf(const QString &what) const
    {
        QStringList out;
        for (const QString &c : calls)
            if (c.contains(QLatin1Char(' ') + what + QLatin1Char(' ')))
                out << c;
        return out;
    }
    QStringList handedOver() const
    {
        QStringList out;
        for (const platform::Value &v : platform::UserDefaults::objectForKeyInDomain(
                                            QString::fromLatin1(AppController::kBrowfilesWithDupesKey),
                                            QString::fromLatin1(AppController::kQuendleBundleIdentifier))
                                            .array())
            out << v.toString();
        return out;
    }

    std::shared_ptr<FakeJobClock> clock;
    std::unique_ptr<AppController> controller;
    std::map<QString, FakeDocPlan> plans;
    QStringList calls;
    QStringList runningApps;
    QStringList sounds;
    bool quendleRunning = false;
    int quendleLaunches = 0;
    int terminations = 0;
    int savedUpgradeState = 0;
};
