// The dialog that opens a browser's collection of another home: the volumes it offers, the
// homes and browsers it finds on them, and the collection it opens, whose identifier reads
// back to the same home.
#include "AppControllerTestEnv.h"
#include "../../itemcore/QtPrinting.h"

#include "app/windows/OtherAccountDialog.h"
#include "app/stores/CollectionRoots.h"

#include <QComboBox>
#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs the dialog without a user by means of two queues. The hook notes what each pop-up offers in
// offered and selects the next entry of choices, while the answers queued in the back end press
// the buttons. Both queues must follow the dialog's own order: the volume, then the home if the
// volume has several places to look, then the browser.
class OtherAccountDialogTest : public AppControllerTestEnv {
protected:
    void SetUp() override
    {
        AppControllerTestEnv::SetUp();
        OtherAccountDialog::beforeEachChoice() = [this](QComboBox *popUp) {
            QStringList items;
            for (int i = 0; i < popUp->count(); ++i)
                items << popUp->itemText(i);
            offered << items.join(QLatin1Char(','));
            if (!choices.isEmpty()) {
                // A name that is not offered gives -1 and leaves the pop-up on its current item,
                // though it is still used up from choices. The test then fails on what was offered
                // or opened.
                const int at = popUp->findText(choices.takeFirst());
                if (at >= 0)
                    popUp->setCurrentIndex(at);
            }
        };
    }
    void TearDown() override
    {
        // The hook is static and its lambda holds this, so it would call into a destroyed fixture
        // if it were left set.
        OtherAccountDialog::beforeEachChoice() = nullptr;
        AppControllerTestEnv::TearDown();
    }
    // Returns the path of the file it wrote, which the tests compare with definingFilePath() of
    // what was opened.
    QString safariIn(const QString &home)
    {
        return write(home + QStringLiteral("/Library/Safari/Bookmarks.plist"), testsupport::readFile(safariFixture()));
    }
    // Collects what the dialog hands to its callback; an empty result means that nothing was
    // opened.
    std::vector<BrowfilePtr> run()
    {
        std::vector<BrowfilePtr> opened;
        OtherAccountDialog::run([&opened](const BrowfilePtr &b) { opened.push_back(b); });
        return opened;
    }
    QStringList offered;  // the pop-up's items at each choice
    QStringList choices;  // the items to choose, in order
};

}  // namespace

TEST_F(OtherAccountDialogTest, MountTableGivesRealFileSystemsOnly)
{
    // The doubled backslash puts \040 into the data, the octal form in which the mount table
    // writes a space. Some lines have a shared: field before the dash and some have none, so the
    // file system type cannot be found by counting fields from the left. /boot is ext4 like the
    // volume that is kept, so the type alone does not decide either.
    const QByteArray table =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "23 22 0:21 / /proc rw - proc proc rw\n"
        "24 22 0:22 / /run rw shared:5 - tmpfs tmpfs rw\n"
        "25 22 8:17 / /media/me/Back\\040Up rw shared:9 - ext4 /dev/sdb1 rw\n"
        "26 22 8:2 / /boot rw - ext4 /dev/sda2 rw\n"
        "27 22 8:33 / /srv/archive rw - xfs /dev/sdc1 rw\n"
        "garbage line\n";
    EXPECT_EQ(CollectionRoots::mountPointsFromMountInfo(table),
              (QStringList{QStringLiteral("/media/me/Back Up"), QStringLiteral("/srv/archive")}));
}

TEST_F(OtherAccountDialogTest, VolumesAreOfferedOnlyWhenTheUserMaySearchThem)
{
    const uid_t me = getuid();
    const gid_t myGroup = getgid();
    // The owner and group are handed to userMaySearch() as arguments, so the test can play other
    // users' directories without changing who owns them.
    const uid_t someoneElse = me + 4242;
    const gid_t otherGroup = myGroup + 4242;
    struct Case {
        const char *name;
        mode_t mode;
        uid_t uid;
        gid_t gid;
        bool searchable;
    };
    // In each row at most one execute bit applies to the caller. With 0070 and the caller's group
    // it is the group's, so the directory may be searched; with another group none applies. In the
    // last row the owner may read and write but not search, which is not enough.
    const Case cases[] = {
        {"others-x", 0701, someoneElse, otherGroup, true},
        {"owner-x", 0700, me, otherGroup, true},
        {"owner-x-not-mine", 0700, someoneElse, otherGroup, false},
        {"group-x", 0070, someoneElse, myGroup, true},
        {"group-x-other-group", 0070, someoneElse, otherGroup, false},
        {"none", 0600, me, myGroup, false},
    };
    for (const Case &c : cases) {
        const QString path = root + QStringLiteral("/perm/") + QLatin1String(c.name);
        ASSERT_TRUE(QDir().mkpath(path));
        // chmod sets the exact mode, whereas mkpath is subject to the umask. The mode goes back to
        // 0755 after the check so that the directory can be cleared away.
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), c.mode), 0);
        EXPECT_EQ(OtherAccountDialog::userMaySearch(path, c.uid, c.gid), c.searchable) << c.name;
        ::chmod(QFile::encodeName(path).constData(), 0755);
    }

    // The local volume, a mounted one outside the mount roots, the mount roots' entries; no
    // hidden names, none the user may not search.
    QDir().mkpath(root + QStringLiteral("/media/USB"));
    QDir().mkpath(root + QStringLiteral("/media/.hidden"));
    QDir().mkpath(root + QStringLiteral("/media/Locked"));
    ::chmod(QFile::encodeName(root + QStringLiteral("/media/Locked")).constData(), 0600);
    QDir().mkpath(root + QStringLiteral("/srv/Archive"));
    CollectionRoots roots = CollectionRoots::current();
    // Only the mount list is replaced. The other roots stay as the environment set them, which is
    // how USB under media is still found.
    roots.volumeMounts = {root + QStringLiteral("/srv/Archive")};
    CollectionRoots::setCurrent(roots);
    QStringList names;
    for (const OtherAccountDialog::Volume &v : OtherAccountDialog::volumes())
        names << v.name;
    // The order counts too: this computer first, then the mounted volume, then the entry from the
    // mount roots.
    EXPECT_EQ(names, (QStringList{QStringLiteral("thishost"), QStringLiteral("Archive"), QStringLiteral("USB")}));
    ::chmod(QFile::encodeName(root + QStringLiteral("/media/Locked")).constData(), 0755);
}

TEST_F(OtherAccountDialogTest, AVolumeWithoutUsersIsAHomeAndOnlyItsBrowsersAreOffered)
{
    const QString volume = root + QStringLiteral("/media/MacHD");
    const QString file = safariIn(volume);
    // The folder of Opera's preferences exists, yet it must not be enough for Opera to be offered:
    // the second pop-up below lists Safari alone.
    write(volume + QStringLiteral("/Library/Preferences/Opera Preferences/Other"), "x");  // no Opera bookmarks
    choices = {QStringLiteral("MacHD"), QStringLiteral("Safari")};
    backEnd().queueAnswer(1);
    backEnd().queueAnswer(1);
    // Two choices suffice, as the volume itself is the home and no pop-up for homes comes between
    // volume and browser.
    const auto opened = run();
    ASSERT_EQ(opened.size(), 1u) << transcript().toStdString();
    EXPECT_EQ(offered.value(1), QStringLiteral("Safari"));
    EXPECT_EQ(opened.front()->definingFilePath(), file);
    EXPECT_EQ(opened.front()->storeMedia(), int(Browfile::kStoreMediaOtherHome));
    const QString id = opened.front()->identifier();
    // With no home to name, the identifier holds just the volume and the browser. A home would
    // stand between them, as in :Backup:alice:Safari.
    EXPECT_EQ(id, QStringLiteral(":MacHD:Safari"));
    const BrowfilePtr back = Browfile::browfileWithIdentifier(id, false);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->definingFilePath(), file);
}

TEST_F(OtherAccountDialogTest, HomesWithoutAccountsOrReadableLibrariesOpenNothing)
{
    // Users holds only Shared.
    QDir().mkpath(root + QStringLiteral("/media/Empty/Users/Shared"));
    choices = {QStringLiteral("Empty")};
    backEnd().queueAnswer(1);
    backEnd().queueAnswer(0);
    EXPECT_TRUE(run().empty());
    EXPECT_TRUE(transcript().contains(QStringLiteral("No home folder"))) << transcript().toStdString();

    // A home whose Library cannot be read: the advice, nothing opens.
    backEnd().clearTranscript();
    const QString library = root + QStringLiteral("/media/Server/Users/bob/Library");
    // The collection must be written before the Library loses its permissions, since nothing could
    // be created in it afterwards.
    safariIn(root + QStringLiteral("/media/Server/Users/bob"));
    ::chmod(QFile::encodeName(library).constData(), 0);
    choices = {QStringLiteral("Server"), QStringLiteral("bob")};
    backEnd().queueAnswer(1);
    backEnd().queueAnswer(1);
    backEnd().queueAnswer(1);
    EXPECT_TRUE(run().empty());
    EXPECT_TRUE(transcript().contains(QStringLiteral("cannot read this account's home folder"))) << transcript().toStdString();
    ::chmod(QFile::encodeName(library).constData(), 0755);

    // OK with no volume to choose is a cancel.
    CollectionRoots roots = CollectionRoots::current();
    // Both roots lead to a folder that does not exist, so neither mounted volumes nor this
    // computer's own homes can be offered.
    roots.mountRoots = {root + QStringLiteral("/nothing")};
    roots.homesRoot = root + QStringLiteral("/nothing/home");
    CollectionRoots::setCurrent(roots);
    backEnd().queueAnswer(1);
    EXPECT_TRUE(run().empty());
}

// A volume mounted inside another: a collection on it is named by the inner volume, the one
// whose file system holds it, whatever order the mount table lists them in.
TEST_F(OtherAccountDialogTest, ACollectionOnANestedVolumeIsNamedByThatVolume)
{
    const QString outer = root + QStringLiteral("/srv/Data");
    const QString inner = outer + QStringLiteral("/Backup");
    const QString file = safariIn(inner + QStringLiteral("/home/alice"));
    CollectionRoots roots = CollectionRoots::current();
    // The inner volume comes first in the list. The file lies below both paths, so a lookup that
    // let the later match win would name it after Data instead of Backup.
    roots.volumeMounts = {inner, outer};
    CollectionRoots::setCurrent(roots);

    launch();
    choices = {QStringLiteral("Backup"), QStringLiteral("alice"), QStringLiteral("Safari")};
    backEnd().queueAnswer(1);
    backEnd().queueAnswer(1);
    backEnd().queueAnswer(1);
    // Goes through the application's own command rather than run(), so the collection becomes a
    // document that can be looked up by its identifier.
    controller->otherMacAccount();
    const QString id = QStringLiteral(":Backup:alice:Safari");
    const auto doc = QuendleDocumentController::sharedDocumentController().documentWithIdentifier(id);
    ASSERT_TRUE(doc) << transcript().toStdString();
    EXPECT_EQ(doc->browfile()->definingFilePath(), file);
}

TEST_F(OtherAccountDialogTest, TheChosenCollectionOpensAndItsIdentifierReadsBackToTheSameHome)
{
    // Homes in "home", as on a Linux volume, on a volume mounted outside the mount roots.
    const QString volume = root + QStringLiteral("/srv/Data");
    const QString file = safariIn(volume + QStringLiteral("/home/alice"));
    // zed has no bookmarks at all but is offered as a home all the same; browsers are looked for
    // only once a home is chosen.
    QDir().mkpath(volume + QStringLiteral("/home/zed"));
    CollectionRoots roots = CollectionRoots::current();
    roots.volumeMounts = {volume};
    CollectionRoots::setCurrent(roots);

    launch();
    choices = {QStringLiteral("Data"), QStringLiteral("alice"), QStringLiteral("Safari")};
    backEnd().queueAnswer(1);
    backEnd().queueAnswer(1);
    backEnd().queueAnswer(1);
    controller->otherMacAccount();
    EXPECT_EQ(offered.value(1), QStringLiteral("alice,zed"));
    const QString id = QStringLiteral(":Data:alice:Safari");
    const auto doc = QuendleDocumentController::sharedDocumentController().documentWithIdentifier(id);
    ASSERT_TRUE(doc) << transcript().toStdString();
    EXPECT_EQ(doc->browfile()->definingFilePath(), file);
    // The identifier holds only the volume's name, so reading it back depends on the roots set
    // above to find the folder that Data stands for.
    const BrowfilePtr back = Browfile::browfileWithIdentifier(id, false);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->definingFilePath(), file);
}
