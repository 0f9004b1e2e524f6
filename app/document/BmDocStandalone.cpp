// Opening a bookmark file or an OmniWeb folder the user names as a standalone collection,
// revert to the file, and the rename of the document's file.

#include "app/document/BmAppControllerServices.h"
#include "app/document/BmDoc.h"
#include "app/document/BmDocLoader.h"
#include "app/document/BmWindowServices.h"
#include "app/document/StandaloneFormat.h"
#include "app/stores/CollectionServices.h"
#include "framework/ArrayExtras.h"
#include "framework/KxAlert.h"
#include "framework/KxLocalizedString.h"
#include "framework/KxLog.h"
#include "platform/FileIO.h"

#include <QDir>
#include <QFileInfo>

namespace {

// OmniWeb's three bookmark files, in the order a folder is searched for one.
const char *const kOmniWebFileNames[] = {"Favorites.html", "Bookmarks.html", "Published.html"};

QString latin1(const char *s)
{
    return QString::fromLatin1(s);
}

// Every field of the shared alert that this message depends on is set, with the help anchor and
// the two spare buttons set to null strings, because the alert is one object used for many
// questions and could still hold the text or buttons of the last one.
void alertNotAnOmniWebFolder()
{
    QStringList quoted;
    for (const char *name : kOmniWebFileNames)
        quoted << QStringLiteral("\"%1\"").arg(latin1(name));
    // Needs all three names in the list. The result reads: "Favorites.html", "Bookmarks.html",
    // and/or "Published.html". with the full stop at the end.
    const QString names =
        quoted[0] + QStringLiteral(", ") + quoted[1] + QStringLiteral(", and/or ") + quoted[2] + QLatin1Char('.');
    KxAlert &alert = KxAlert::sharedAlert();
    alert.setIconStyle(2);
    alert.setShowsProgressBar(false);
    alert.setHelpAnchor(QString());
    alert.setTitleText(QStringLiteral("Cannot open the selected folder"));
    alert.setSmallText(QStringLiteral("Quendle can open folders of OmniWeb bookmarks only.\n\nSuch a folder must contain "
                                      "at least one of the three possible OmniWeb bookmarks files, named: ") +
                       names);
    alert.setFirstButtonTitle(KxLocalizedString(QStringLiteral("ok")));
    alert.setSecondButtonTitle(QString());
    alert.setThirdButtonTitle(QString());
    alert.display();
    alert.show();
    alert.runModalDialog();
    alert.goAway();
}

void alertNotRecognized()
{
    const QString application = CollectionServices::applicationName();
    KxAlert::runModalDialogTitle(
        KxLocalizedString(QStringLiteral("noRecognize%0%1%2"), "@@@", application,
                          KxListNamesUsingAndBeforeLastItem(Browfile::supportedBrowsers(), true), application),
        QString());
}

}  // namespace

std::shared_ptr<BmDoc> BmDoc::bmDocForOpening()
{
    return std::shared_ptr<BmDoc>(new BmDoc());
}

// Finds the file whose bytes identify the browser, then hands them to loadDataRepresentation. For
// a folder, documentFilePath_ keeps the folder's path while the bytes come from the bookmark file
// found inside it. The path has to be stored first, since loadDataRepresentation receives no path
// and reads it from that field.
bool BmDoc::loadFileWrapperRepresentation(const QString &path, const QString &typeName)
{
    documentFilePath_ = path;
    // The early returns below leave this at -1; a new value is set once loadDataRepresentation has
    // come as far as making the record.
    lastOpenResult_ = -1;
    QString type = typeName;
    QString file = path;
    const bool isFolder = QFileInfo(path).isDir();
    if (isFolder) {
        file.clear();
        // The first name present wins: a folder with Bookmarks.html and Published.html is judged
        // by Bookmarks.html. One file is enough, as its bytes serve to recognise the browser.
        for (const char *name : kOmniWebFileNames) {
            const QString candidate = QDir(path).filePath(latin1(name));
            if (QFileInfo(candidate).isFile()) {
                file = candidate;
                break;
            }
        }
        if (file.isEmpty()) {
            alertNotAnOmniWebFolder();
            return false;
        }
        // The caller's type was given for the folder, so it is replaced by the type of the file
        // that is really read.
        type = QLatin1String(StandaloneFormat::kTypeHtml);
    }
    QByteArray data;
    if (!platform::FileIO::readAll(file, &data)) {
        bool gotData = true;
        BmDocLoader::dataWithContentsOfFile(file, &gotData);  // tells the user why
        return false;
    }
    // An empty file is refused with a log entry and no alert, before the format is examined.
    if (data.isEmpty()) {
        KxLog(3, "%@ is empty", file);
        return false;
    }
    if (isFolder && StandaloneFormat::browserNameOfData(data, type) != QLatin1String("OmniWeb")) {
        // A folder is opened as OmniWeb's only: another format's file in it is not recognised.
        KxLog(5, "User selected to open a standalone %@ file", QStringLiteral("[Browser not recognized]"));
        alertNotRecognized();
        return false;
    }
    return loadDataRepresentation(data, type);
}

// The bytes serve only to name the browser. The tree itself is loaded by loadBookmarksFile from
// the record built here, which takes its location from documentFilePath_, so that field must be
// set before the call.
bool BmDoc::loadDataRepresentation(const QByteArray &data, const QString &typeName)
{
    const QString browser = StandaloneFormat::browserNameOfData(data, typeName);
    KxLog(5, "User selected to open a standalone %@ file",
          browser.isEmpty() ? QStringLiteral("[Browser not recognized]") : browser);
    if (browser.isEmpty()) {
        alertNotRecognized();
        return false;
    }
    const QString path = documentFilePath_;
    if (path.isEmpty()) {
        KxLog(0, "No file to open as a standalone %@ collection", browser);
        return false;
    }
    // A tag in the file's comment names the collection the file was before; a copy of a
    // tagged file does not take the original's identity. A file opened before but never saved
    // has no tag yet: the registry knows it by its path.
    const int64_t index = Browfile::acceptedStandaloneIndexFromCommentsForPath(path);
    // An index of 0 or less means that no tag was accepted for this path, and the identifier then
    // comes from the registry.
    const QString identifier = index > 0 ? Browfile::standaloneIdentifierWithIndex(index)
                                         : Browfile::registeredStandaloneIdentifierForPath(path);
    const BrowfilePtr record = Browfile::initWithBrowservName(browser, QString(), Browfile::kStoreMediaStandalone,
                                                              QString(), identifier, path);
    // This value stands when no record could be made; loadBookmarksFile replaces it otherwise.
    int result = kOpenNoRecord;
    if (record) {
        setUpWithBrowfile(record);
        result = loadBookmarksFile();
    }
    lastOpenResult_ = result;
    // The outcome is graded, and the return value tells only part of it. With 0 the path is
    // registered, the window shown, the document noted as recent and true returned. With 2 the
    // path is registered and the window shown, but the document is not noted and false is
    // returned. A caller that needs the difference has to look at lastOpenResult_.
    if (result <= 2 && browfile_)
        browfile_->registerStandalonePath();
    if (result <= 2)
        showWindow();
    if (result <= 0)
        if (BmAppControllerServices *app = BmAppControllerServices::installed())
            app->noteRecentDocument(*this);
    return result == 0;
}

// ---- Revert -------------------------------------------------------------------------------------

void BmDoc::revert()
{
    // Holds the document alive to the end of the method: close() may release the last other
    // reference, and browfile_ and storeMedia() are still used after it. The document must already
    // be owned by a shared pointer.
    const std::shared_ptr<BmDoc> keep = shared_from_this();
    if (store_)
        store_->trashCache();
    // The tree is not reloaded in place. This document closes, and the application controller is
    // asked to open one for the same record, so the close has to come first.
    close();
    if (BmAppControllerServices *app = BmAppControllerServices::installed()) {
        app->openBmDocForBrowfile(browfile_, true, true);
        if (storeMedia() >= Browfile::kStoreMediaOtherHome)
            app->noteRecentDocument(*this);
    }
}

void BmDoc::revertDocumentToSaved()
{
    // Raised before the question is asked and lowered on both ways out: below when the user
    // declines, and in revertToContentsOfURL just before the revert itself.
    makeDirtyForRevert_ = true;
    const QString name = displayName();
    const int answer = KxAlert::runModalDialogTitle(
        QStringLiteral("Do you want to revert to the most recently saved version of the document \u201c%1\u201d?")
            .arg(name),
        QStringLiteral("Your current changes will be lost."),
        {KxLocalizedString(QStringLiteral("revert")), KxLocalizedString(QStringLiteral("cancel"))});
    // 1 stands for the first button, revert. Any other answer counts as a refusal.
    if (answer != 1) {
        // Declined: the document is as edited as it was before.
        makeDirtyForRevert_ = false;
        return;
    }
    revertToContentsOfURL(browfile_ ? browfile_->definingFilePath() : QString(), QString());
}

// Both arguments are ignored: revert() works from browfile_, so the path passed in does not choose
// what is opened.
bool BmDoc::revertToContentsOfURL(const QString &, const QString &)
{
    makeDirtyForRevert_ = false;
    revert();
    return true;
}

bool BmDoc::revertToSavedFromFile(const QString &, const QString &)
{
    revert();
    return true;
}

// ---- Rename ---------------------------------------------------------------------------------------

void BmDoc::setLastComponentOfFileName(const QString &name)
{
    KxLog(0, "BmDoc got setLastComponentOfFileName.  This method is untested!");
    // The name must be a single path component. A slash, "." or ".." would make the joined path
    // point to another folder instead of a sibling of the old one.
    if (!browfile_ || storeMedia() <= 1 || name.isEmpty() || name.contains(QLatin1Char('/')) ||
        name == QLatin1String(".") || name == QLatin1String(".."))
        return;
    // Swaps the last component and keeps the folder: "/a/Old.html" with the name "New.html"
    // becomes "/a/New.html". An empty path stays empty, so a location that was not set does not
    // come into being here.
    auto renamed = [&name](const QString &path) {
        return path.isEmpty() ? path : QFileInfo(path).dir().filePath(name);
    };
    if (isOmniWeb_) {
        // The collection is the folder: it takes the new name, and each of the three files
        // keeps its own inside it (one name for all three would make them one file).
        const QString oldFolder = browfile_->filePathParent();
        if (oldFolder.isEmpty())
            return;
        const QString newFolder = renamed(oldFolder);
        // With "/a/Omni" renamed to "/a/New", "/a/Omni/Favorites.html" loses its first 7
        // characters and becomes "/a/New/Favorites.html". The slash in the test keeps
        // "/a/Omni2/Favorites.html" from matching, and a file outside the folder keeps its path.
        auto moved = [&](const QString &path) {
            return path.startsWith(oldFolder + QLatin1Char('/')) ? newFolder + path.mid(oldFolder.size()) : path;
        };
        browfile_->setFilePathParent(newFolder);
        browfile_->setFilePathBar(moved(browfile_->filePathBar()));
        browfile_->setFilePathMenu(moved(browfile_->filePathMenu()));
        browfile_->setFilePathShared(moved(browfile_->filePathShared()));
        // Follows the rename only when the document was opened by the folder itself.
        if (documentFilePath_ == oldFolder)
            documentFilePath_ = newFolder;
        return;
    }
    const QString path = renamed(browfile_->filePath());
    browfile_->setFilePath(path);
    if (!documentFilePath_.isEmpty())
        documentFilePath_ = path;
}
