#pragma once

// A temporary home for the application controller's tests: this user's Safari and Firefox
// collections, scripted alert answers, hooks that record what the controller asked of the
// rest of the application, and one controller made and launched on demand.

#include "../document/DocumentTestEnv.h"

#include "support/TestSupport.h"
#include "app/controller/ApplicationController.h"
#include "app/stores/CollectionServices.h"
#include "app/controller/ControllerWindows.h"
#include "app/controller/VigilorControl.h"
#include "app/windows/MenuItemTags.h"
#include "app/controller/QuendleInitialize.h"
#include "framework/KxAppHooks.h"
#include "platform/Bundle.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <functional>
#include <optional>

class AppControllerTestEnv : public DocumentTestEnv {
protected:
    // The watcher as the system has it, except for what a test puts in place: the answer of
    // isRunning, and what runs instead of the requirement check or the crontab's edit.
    class TestVigilor : public VigilorControl {
    public:
        std::optional<bool> running;
        std::function<void()> requirementCheck;
        std::function<void()> cronRemoval;

        bool isRunning() const override { return running ? *running : system_->isRunning(); }
        bool isALoginItem() const override { return system_->isALoginItem(); }
        void enableDisableAsNeeded(const std::optional<platform::Dict> &userInfo) override
        {
            requirementCheck ? requirementCheck() : system_->enableDisableAsNeeded(userInfo);
        }
        void removeLegacyCronJob() override { cronRemoval ? cronRemoval() : system_->removeLegacyCronJob(); }

    private:
        std::shared_ptr<VigilorControl> system_ = VigilorControl::system();
    };

    // Windows of the controller that keep what they were asked instead of showing anything;
    // the contact review is declined.
    class RecordingWindows : public ControllerWindows {
    public:
        std::vector<std::shared_ptr<BmDoc>> advisories;
        QStringList presets;
        platform::Dict reviewedMisc;
        QStringList reviewedAttachments;

        void showAutoFixExplain(const std::shared_ptr<BmDoc> &doc) override { advisories.push_back(doc); }
        void findWithPreset(const QString &selector, const QString &argument) override
        {
            presets << selector + QLatin1Char(' ') + argument;
        }
        platform::Value reviewContactInfo(const QString &, const QStringList &, const platform::Dict &misc,
                                          const QStringList &attachments) override
        {
            reviewedMisc = misc;
            reviewedAttachments = attachments;
            return platform::Value();
        }
    };

    static QString safariFixture()
    {
        return testsupport::realworldFixturesDir()
             + QStringLiteral("/safari/safari8-2015-defaults-readinglist.bookmarks.plist");
    }
    static QByteArray firefoxFile()
    {
        return "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<TITLE>Bookmarks</TITLE>\n<H1>Bookmarks</H1>\n<DL><p>\n"
               "    <DT><A HREF=\"http://zeta.example/\">Zeta</A>\n"
               "    <DT><A HREF=\"http://alpha.example/\">Alpha</A>\n</DL><p>\n";
    }

    void SetUp() override
    {
        DocumentTestEnv::SetUp();
        // The launch keeps the settings in the domain of the running bundle.
        platform::UserDefaults::setApplicationIdentifier(platform::Bundle::mainBundle()->bundleIdentifier());
        ASSERT_REALWORLD_FIXTURE(safariFixture());
        safariPath = write(home() + QStringLiteral("/Library/Safari/Bookmarks.plist"),
                           testsupport::readFile(safariFixture()));
        write(home() + QStringLiteral("/.mozilla/firefox/profiles.ini"),
              "[Profile0]\nName=default\nIsRelative=1\nPath=p\n");
        firefoxPath = write(home() + QStringLiteral("/.mozilla/firefox/p/bookmarks.html"), firefoxFile());

        // Not the build tree's watcher, which another test may be running.
        QuendleSetVigilorExecutablePathForTesting(root + QStringLiteral("/libexec/quendle/Vigilor"));
        KxAppHooks::terminateApplication = [this] { ++terminations; };
        ApplicationController::openURLInBrowser() = [this](const QString &url, const QString &browser, bool) {
            visited << url + QLatin1Char('|') + browser;
        };
    }

    void TearDown() override
    {
        controller.reset();
        QuendleSetVigilorExecutablePathForTesting(QString());
        KxAppHooks::resetToDefaults();
        ApplicationController::openURLInBrowser() = [](const QString &, const QString &, bool) {};
        DocumentTestEnv::TearDown();
    }

    // Records the running version, so that the launch is not a first run.
    static void setNotFirstRun()
    {
        const platform::Value version =
            platform::Bundle::mainBundle()->objectForInfoDictionaryKey(QStringLiteral("CFBundleShortVersionString"));
        platform::UserDefaults::standard().setObject(version, QStringLiteral("versionString"));
    }

    // Launches the controller. The test session's keyring is shared by the tests that run at
    // once, so only a test that asks for it lists the web-service accounts saved there.
    // A controller on this test's watcher and windows (null windows: the controller's own).
    void makeController() { controller = std::make_unique<ApplicationController>(vigilor, windows); }

    ApplicationController &launch(bool withKeychain = false)
    {
        makeController();
        EXPECT_TRUE(controller->init());
        if (!withKeychain)
            CollectionServices::keychainAccountsForHost = [](const QString &) { return QStringList(); };
        controller->applicationDidFinishLaunching();
        return *controller;
    }

    QMenu *menuTagged(int tag) const { return submenuOfItemWithTag(controller->mainMenu(), tag); }
    QMenu *fileSubmenu(int tag) const { return submenuOfItemWithTag(controller->fileMenu(), tag); }
    // Opens a menu as the user does: it fills and validates itself.
    static QMenu *opened(QMenu *menu)
    {
        if (menu)
            emit menu->aboutToShow();
        return menu;
    }
    QAction *item(const QString &actionName) const
    {
        return menuItemWithActionName(controller->mainMenu(), actionName);
    }
    // Chooses the item of this home's browsers whose title starts with the name.
    std::shared_ptr<BmDoc> openFromFileMenu(const QString &browser)
    {
        QMenu *mine = opened(fileSubmenu(ApplicationController::kTagAccountMacMy));
        EXPECT_TRUE(mine);
        for (QAction *a : mine->actions()) {
            if (a->text().startsWith(browser)) {
                a->trigger();
                return QuendleDocumentController::sharedDocumentController().documentWithIdentifier(
                    Browfile::allBrowfilesThisHomeLogTo(nullptr).at(size_t(menuItemTag(a)))->identifier());
            }
        }
        ADD_FAILURE() << "no item for " << browser.toStdString();
        return {};
    }
    static const std::vector<std::shared_ptr<BmDoc>> &openDocs()
    {
        return QuendleDocumentController::sharedDocumentController().bookmarksDocuments();
    }

    std::shared_ptr<TestVigilor> vigilor = std::make_shared<TestVigilor>();
    std::shared_ptr<ControllerWindows> windows;
    std::unique_ptr<ApplicationController> controller;
    QString safariPath, firefoxPath;
    int terminations = 0;
    QStringList visited;
};
