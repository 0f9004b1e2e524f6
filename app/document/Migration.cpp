/*
 * Holds the settings of one migration between two bookmark collections, runs it in one or both
 * directions, and keeps it as a document. init collects the known collections and starts watching
 * for opened documents; setUpValues or loadDataRepresentation then fills in the two identifiers
 * and the flags. Later changes pass through valueDidChange, which applies the rules between flags,
 * stores the values as defaults and tells the window. executeShowGUI copies the settings into
 * execution_ and hands that to the replaceable engine. The object must be owned by a shared_ptr,
 * since it hands out references to itself.
 */
#include "app/document/Migration.h"

#include "app/document/BmAppControllerServices.h"
#include "app/document/BmDoc.h"
#include "app/document/QuendleDocumentController.h"
#include "app/stores/IdentifierStringExtras.h"
#include "framework/KxAlert.h"
#include "framework/KxAppInitialize.h"
#include "framework/KxLocalizedCount.h"
#include "framework/KxLocalizedString.h"
#include "framework/KxLog.h"
#include "framework/KxUndoManager.h"
#include "platform/FileIO.h"
#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QFileInfo>

using platform::Dict;
using platform::Value;

namespace {

QString L(const char *key)
{
    return QString::fromLatin1(key);
}

// Null until the services are installed, so callers test it before use.
BmAppControllerServices *app()
{
    return BmAppControllerServices::installed();
}

}  // namespace

// This list decides which flags exist: setBoolValue ignores a key that is not in it, and saving
// and loading walk it. A new flag has to be added here to be kept at all.
const QStringList &Migration::allBoolKeys()
{
    static const QStringList keys = {L(kBilateral),        L(kMerge),
                                     L(kAvoidDupes),       L(kFavorDestination),
                                     L(kAddParentNamesAsTags), L(kCreateFoldersFromTags),
                                     L(kMakeSharedSource), L(kMakeSharedDestin),
                                     L(kCreateFoldersMultiple)};
    return keys;
}

// Returns a reference to a static function object, so assigning to the result replaces the engine
// for later runs. windowMaker and savePanel work the same way but start empty, and their callers
// test for that.
std::function<MigrationResult(const MigrationExecution &)> &Migration::engine()
{
    static std::function<MigrationResult(const MigrationExecution &)> f = &MigrationEngine::migrateMigration;
    return f;
}

std::function<std::shared_ptr<MigrationWindowLink>(const std::shared_ptr<Migration> &)> &Migration::windowMaker()
{
    static std::function<std::shared_ptr<MigrationWindowLink>(const std::shared_ptr<Migration> &)> f;
    return f;
}

std::function<QString(const QString &)> &Migration::savePanel()
{
    static std::function<QString(const QString &)> f;
    return f;
}

// ---------------------------------------------------------------- making

std::shared_ptr<Migration> Migration::init()
{
    // The shared_ptr has to own the object before observeOpenDocuments runs, because that call
    // takes a weak pointer to it. The identifiers and flags are still unset on return.
    std::shared_ptr<Migration> m(new Migration());
    m->rebuildBrowfiles();
    // A migration needs two different collections. Code further down relies on this check when it
    // reads browfiles_[0] and browfiles_[1] directly.
    if (m->browfiles_.size() < 2) {
        const QString text =
            m->browfiles_.empty()
                ? KxLocalized("migrationCannotNone")
                : KxLocalizedString(QStringLiteral("migrationCannotOnly%i%@"), "i@", int(m->browfiles_.size()),
                                    m->browfiles_.front()->displayName());
        KxAlert::runModalDialogTitle(QString(), text, {KxLocalized("ok")}, 2);
        KxLog(0, "Cannot init Migration since < 2 browfiles available on disk");
        return {};
    }
    m->fixBoomerangs_ = true;
    m->observeOpenDocuments();
    return m;
}

std::shared_ptr<Migration> Migration::openFile(const QString &path)
{
    // Paths are compared in absolute form, the form in which filePath_ is stored, so a relative
    // path to an open file finds the open migration instead of making a second one.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    for (const auto &open : QuendleDocumentController::sharedDocumentController().migrationDocuments())
        if (open->filePath() == absolute) {
            open->showWindow();
            return open;
        }
    QByteArray data;
    QString error;
    if (!platform::FileIO::readAll(absolute, &data, &error)) {
        KxLog(0, "Cannot read migration file %@: %@", absolute, error);
        KxAlert::runModalDialogTitle(KxLocalized("couldNotOpenMigration"), absolute, {KxLocalized("ok")}, 1);
        return {};
    }
    const std::shared_ptr<Migration> m = init();
    if (!m)
        return {};
    // The path is set before loading because the load's error messages show it. If the load fails,
    // m goes out of scope here and its destructor ends the observation.
    m->filePath_ = absolute;
    if (!m->loadDataRepresentation(data))
        return {};
    return m;
}

Migration::~Migration()
{
    // The observer is registered under this object's address, so it has to go before the address
    // can be used by another object.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

void Migration::observeOpenDocuments()
{
    // The callback holds only a weak pointer: a strong one would keep the migration alive for as
    // long as it is registered, and the destructor that removes it would never run.
    const std::weak_ptr<Migration> weak = weak_from_this();
    platform::NotificationCenter::defaultCenter().addObserver(
        this,
        [weak](const platform::Notification &) {
            if (const auto m = weak.lock())
                m->rebuildBrowfilesMenusAndDependentControlViews();
        },
        L(QuendleDocumentController::kArrayOfOpenBmDocsDidChange));
}

void Migration::setUpValues()
{
    // While settingUp_ is true, valueDidChange returns at once. Otherwise the rules would run, and
    // defaults be written, for a half-filled set of flags.
    settingUp_ = true;
    const Dict last = platform::UserDefaults::standard().dictionaryForKey(L(kLastValuesKey));
    const auto &open = QuendleDocumentController::sharedDocumentController().bookmarksDocuments();
    QString source, destination;
    // With two or more documents open, the first two become source and destination and the stored
    // pair is ignored.
    if (open.size() >= 2) {
        source = open[0]->identifier();
        destination = open[1]->identifier();
    } else {
        source = last.value(L(kSource)).toString();
        destination = last.value(L(kDestination)).toString();
        // The stored pair is used only if both sides are built in and listed. If just the
        // destination is gone, both sides are replaced by the first two collections, so a stored
        // side is never paired with a default one.
        if (!isBuiltinBrowfileIdentifier(source) || !isBuiltinBrowfileIdentifier(destination) ||
            indexOfBrowfileWithIdentifier(source) < 0 || indexOfBrowfileWithIdentifier(destination) < 0) {
            source = browfiles_[0]->identifier();
            destination = browfiles_[1]->identifier();
        }
    }
    const bool fix = fixBoomerangs_;
    fixBoomerangs_ = false;
    identifierSource_ = source;
    identifierDestination_ = destination;
    fixBoomerangs_ = fix;
    setAllBoolInstanceValuesFaultlesslyFromDictionary(last);
    // A first migration merges: replacing everything in a collection is never a choice the
    // user did not make.
    if (!last.value(L(kMerge)).isBool())
        flags_[L(kMerge)] = true;
    settingUp_ = false;
    // One call now applies the rules to the complete set and stores it. It also marks the
    // migration as edited, so edited_ is cleared after it, not before.
    valueDidChange({}, {});
    edited_ = false;
}

// ---------------------------------------------------------------- values

bool Migration::boolValue(const QString &key) const
{
    // A flag that was never set reads as false.
    const auto it = flags_.find(key);
    return it != flags_.end() && it->second;
}

void Migration::setBoolValue(const QString &key, bool value, const QString &fromControl)
{
    if (!allBoolKeys().contains(key))
        return;
    flags_[key] = value;
    valueDidChange(key, fromControl);
}

void Migration::setIdentifierSource(const QString &identifier, const QString &fromControl)
{
    setIdentifier(identifierSource_, identifierDestination_, identifier, L(kSource), fromControl);
}

void Migration::setIdentifierDestination(const QString &identifier, const QString &fromControl)
{
    setIdentifier(identifierDestination_, identifierSource_, identifier, L(kDestination), fromControl);
}

// side refers to one of the two identifier members and other to its opposite. When both would name
// the same collection, the opposite side moves on to the next one. With collections A, B, C and A
// to B chosen, setting the source to B makes the destination C.
void Migration::setIdentifier(QString &side, const QString &other, const QString &identifier, const QString &key,
                              const QString &fromControl)
{
    side = identifier;
    if (fixBoomerangs_ && !identifier.isEmpty() && identifier == other) {
        const QString next = identifierOfNextBrowfileAfterBrowfileWithIdentifier(identifier);
        // The address of side tells which member was passed, so that the other one is moved and
        // the new choice stays.
        if (&side == &identifierSource_)
            identifierDestination_ = next;
        else
            identifierSource_ = next;
    }
    valueDidChange(key, fromControl);
}

// A missing key or a value of another type turns the flag off instead of keeping its old value.
// Both callers set settingUp_ first, so the call to valueDidChange for each key does nothing.
void Migration::setAllBoolInstanceValuesFaultlesslyFromDictionary(const Dict &dictionary)
{
    for (const QString &key : allBoolKeys()) {
        const Value &v = dictionary.value(key);
        flags_[key] = v.isBool() && v.toBool();
        valueDidChange(key, {});
    }
}

void Migration::valueDidChange(const QString &key, const QString &fromControl)
{
    if (settingUp_)
        return;
    // setBoolValue calls back into this method, so the depth counts nested changes. Only the
    // outermost call stores the values and tells the window, once the rules have settled. The
    // nesting ends because the bilateral rule only turns flags on and the folder rules only turn
    // them off.
    ++changeDepth_;
    // The rules; each switch is a change of its own and comes back here.
    if (bilateral())
        for (const char *k : {kMerge, kAvoidDupes, kFavorDestination})
            if (fromControl != L(k) && !boolValue(L(k)))
                setBoolValue(L(k), true);
    const BrowfilePtr s = browfileWithIdentifier(identifierSource_);
    const BrowfilePtr d = browfileWithIdentifier(identifierDestination_);
    // A change made from either of the two folder controls skips both checks below in this pass,
    // so the user's click is not undone at once.
    const bool fromFolderOptions =
        fromControl == L(kAddParentNamesAsTags) || fromControl == L(kCreateFoldersFromTags);
    if (!fromFolderOptions && boolValue(L(kAddParentNamesAsTags)) &&
        !Browfile::canAddParentNamesAsTagsBrowfile1(s.get(), d.get(), bilateral(), nullptr))
        setBoolValue(L(kAddParentNamesAsTags), false);
    if (!fromFolderOptions && boolValue(L(kCreateFoldersFromTags)) &&
        !Browfile::canCreateFoldersFromTagsBrowfile1(s.get(), d.get(), bilateral(), nullptr))
        setBoolValue(L(kCreateFoldersFromTags), false);
    --changeDepth_;
    if (changeDepth_ > 0)
        return;
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    // The stored values are shared by all migrations: the last one changed supplies the starting
    // values that setUpValues reads.
    defaults.setObject(Value(dictionaryRepresentation()), L(kLastValuesKey));
    defaults.synchronize();
    edited_ = true;
    (void)key;
    if (window_)
        window_->migrationValuesDidChange();
}

Dict Migration::dictionaryRepresentation() const
{
    Dict d;
    // A side not chosen yet is left out, while each flag is written even when false.
    if (!identifierSource_.isNull())
        d.insert(L(kSource), Value(identifierSource_));
    if (!identifierDestination_.isNull())
        d.insert(L(kDestination), Value(identifierDestination_));
    for (const QString &key : allBoolKeys())
        d.insert(key, Value(boolValue(key)));
    return d;
}

QString Migration::description() const
{
    return QStringLiteral("Migration with ivars:\n%1")
        .arg(QString::fromUtf8(platform::PropertyList::writeXml(Value(dictionaryRepresentation()))));
}

QString Migration::descriptionExecution() const
{
    const MigrationExecution &e = execution_;
    return QStringLiteral("Migration which will ^execute^ with ivars:\nsource = %1\ndestin = %2\n")
               .arg(e.source ? e.source->identifier() : QStringLiteral("(null)"),
                    e.destination ? e.destination->identifier() : QStringLiteral("(null)")) +
           QStringLiteral("merge = %1\navoidDupes = %2\nfavorDestination = %3\ncopyEmptyFolders = %4\n"
                          "addParentNamesAsTags = %5\ncreateFoldersFromTags = %6\ncreateFoldersMultiple = %7\n"
                          "makeShared = %8\n")
               .arg(int(e.merge))
               .arg(int(e.avoidDupes))
               .arg(int(e.favorDestination))
               .arg(int(e.copyEmptyFolders))
               .arg(int(e.addParentNamesAsTags))
               .arg(int(e.createFoldersFromTags))
               .arg(int(e.createFoldersMultiple))
               .arg(int(e.makeShared));
}

// ---------------------------------------------------------------- collections

int Migration::indexOfBrowfileWithIdentifier(const QString &identifier) const
{
    for (size_t i = 0; i < browfiles_.size(); ++i)
        if (browfiles_[i]->identifier() == identifier)
            return int(i);
    return -1;
}

QString Migration::identifierOfNextBrowfileAfterBrowfileWithIdentifier(const QString &identifier) const
{
    if (browfiles_.empty())
        return {};
    // An unknown identifier has index -1, so the next one is the first. With three collections,
    // index 2 gives (2 + 1) % 3 = 0 and wraps to the start.
    const int i = indexOfBrowfileWithIdentifier(identifier);
    return browfiles_[size_t(i + 1) % browfiles_.size()]->identifier();
}

BrowfilePtr Migration::browfileWithIdentifier(const QString &identifier) const
{
    const int i = indexOfBrowfileWithIdentifier(identifier);
    return i < 0 ? nullptr : browfiles_[size_t(i)];
}

// Only adds collections whose identifier is not listed yet. Existing entries keep their objects
// and positions, also when allBrowfilesKnown no longer names them.
void Migration::rebuildBrowfiles()
{
    for (const BrowfilePtr &b : QuendleDocumentController::allBrowfilesKnown())
        if (b && indexOfBrowfileWithIdentifier(b->identifier()) < 0)
            browfiles_.push_back(b);
}

void Migration::rebuildBrowfilesMenusAndDependentControlViews()
{
    rebuildBrowfiles();
    // The window hears of the new list before the values, so its menus can already hold the
    // collections that the values name.
    if (window_)
        window_->migrationBrowfilesDidChange();
    if (browfiles_.size() < 2) {
        close();
        return;
    }
    const bool fix = fixBoomerangs_;
    fixBoomerangs_ = false;
    // A side that is not in the list, or not set yet, falls back to a fixed position: the first
    // for the source, the second for the destination. The members are written directly, so this
    // neither stores defaults nor marks the migration as edited.
    if (indexOfBrowfileWithIdentifier(identifierSource_) < 0)
        identifierSource_ = browfiles_[0]->identifier();
    if (indexOfBrowfileWithIdentifier(identifierDestination_) < 0)
        identifierDestination_ = browfiles_[1]->identifier();
    fixBoomerangs_ = fix;
    if (window_)
        window_->migrationValuesDidChange();
}

// Works out titles and enabled states from the current values on each call and changes nothing, so
// the window can ask again after any notice.
Migration::ControlState Migration::controlState() const
{
    ControlState c;
    const BrowfilePtr s = browfileWithIdentifier(identifierSource_);
    const BrowfilePtr d = browfileWithIdentifier(identifierDestination_);
    const QString sName = s ? s->displayName() : QString();
    const QString dName = d ? d->displayName() : QString();
    c.titleUnilateral = KxLocalizedString(QStringLiteral("migrateUnilateral%@%@"), "@@", sName, dName);
    c.titleBilateral = KxLocalizedString(QStringLiteral("migrateBilateral%@%@"), "@@", sName, dName);
    c.titleReplace = KxLocalizedString(QStringLiteral("deleteAllInBmDocSoLikeBmDoc"), "@@", dName, sName);
    c.titleMerge = KxLocalizedString(QStringLiteral("mergeBmDocIntoBmDoc"), "@@", sName, dName);
    c.titleSharedSource = KxLocalizedString(QStringLiteral("sharedCopyingTo%0"), "@", sName);
    c.titleSharedDestin = KxLocalizedString(QStringLiteral("sharedCopyingTo%0"), "@", dName);
    c.mergeEnabled = !bilateral();
    // A collection that removes duplicates by itself matters only when it is written to. The
    // destination always is; the source only in a bilateral run. In that case the box shows as on
    // and is disabled, whatever the stored flag says.
    c.avoidDupesShownOn = (d && d->silentlyRemovesDuplicates()) || (s && s->silentlyRemovesDuplicates() && bilateral());
    // A bilateral run forces merge and favorDestination on in valueDidChange, so their controls
    // are disabled for it.
    c.favorEnabled = merge() && c.mergeEnabled;
    c.avoidDupesEnabled = c.favorEnabled && !c.avoidDupesShownOn;
    c.favorTextsEnabled = merge();
    c.favorText3Enabled = avoidDupes() || c.avoidDupesShownOn;
    c.addParentNamesAsTagsEnabled =
        Browfile::canAddParentNamesAsTagsBrowfile1(s.get(), d.get(), bilateral(), &c.titleAddParentNamesAsTags);
    c.createFoldersFromTagsEnabled =
        Browfile::canCreateFoldersFromTagsBrowfile1(s.get(), d.get(), bilateral(), &c.titleCreateFoldersFromTags);
    c.createFoldersMultipleEnabled = boolValue(L(kCreateFoldersFromTags)) && c.createFoldersFromTagsEnabled;
    // The source's sharing option needs a bilateral run, since only the way back writes to the
    // source.
    c.sharedSourceEnabled = bilateral() && s && s->isPublic();
    c.sharedDestinEnabled = d && d->isPublic();
    return c;
}

// ---------------------------------------------------------------- running

BrowfilePtr Migration::executionBrowfile(const QString &identifier) const
{
    // Looks in the current list first, not in browfiles_, which may still hold an object from
    // before its document was closed or reopened. An unlisted collection is looked up by its
    // identifier.
    for (const BrowfilePtr &b : QuendleDocumentController::allBrowfilesKnown())
        if (b && b->identifier() == identifier)
            return b;
    return Browfile::browfileWithIdentifier(identifier, true);
}

bool Migration::executeShowGUI(bool show)
{
    // Events are processed during the run, and one of them may close this migration. This
    // reference keeps the object alive until the method returns.
    const std::shared_ptr<Migration> keep = shared_from_this();
    const BrowfilePtr s = executionBrowfile(identifierSource_);
    const BrowfilePtr d = executionBrowfile(identifierDestination_);
    execution_ = MigrationExecution();
    execution_.merge = merge();
    execution_.avoidDupes = avoidDupes();
    execution_.favorDestination = favorDestination();
    execution_.addParentNamesAsTags = boolValue(L(kAddParentNamesAsTags));
    execution_.createFoldersFromTags = boolValue(L(kCreateFoldersFromTags));
    execution_.createFoldersMultiple = boolValue(L(kCreateFoldersMultiple));
    // Empty folders are copied in a one-way run only.
    execution_.copyEmptyFolders = !bilateral();

    const auto runDirection = [&](const BrowfilePtr &from, const BrowfilePtr &to, bool second) {
        // The target document is opened first and the migration window shown after it, so the
        // progress display is not left behind the new window.
        if (show && app() && to)
            app()->openBmDocForBrowfile(to, true, true);
        if (show && window_)
            window_->showWindow();
        execution_.source = from;
        execution_.destination = to;
        KxLog(5, "%@", descriptionExecution());
        if (window_)
            window_->setMigrating(true, second);
        // Lets the window draw its migrating state before the engine takes over this thread.
        QCoreApplication::processEvents();
        // If either collection was not found the engine is not called, and a default
        // MigrationResult stands for this direction.
        const MigrationResult r = from && to ? engine()(execution_) : MigrationResult();
        if (window_)
            window_->setMigrating(false, second);
        return r;
    };

    // Each direction uses the sharing flag of the collection it writes to: the destination's on
    // the way out, the source's on the way back.
    execution_.makeShared = boolValue(L(kMakeSharedDestin));
    const MigrationResult first = runDirection(s, d, false);
    MigrationResult second;
    if (bilateral()) {
        execution_.makeShared = boolValue(L(kMakeSharedSource));
        // The way back runs even if the first direction failed; the two results are reported
        // separately.
        second = runDirection(d, s, true);
    }

    if (show) {
        QString text;
        if (s && d) {
            const QString one = migrationResultMessage(*s, *d, first.copied, first.ignored, first.deleted, first.success);
            text = bilateral() ? QStringLiteral("\n%1\n\n\n%2").arg(one, migrationResultMessage(*d, *s, second.copied,
                                                                                              second.ignored,
                                                                                              second.deleted,
                                                                                              second.success))
                               : one;
        } else {
            text = KxLocalized("failed") + QStringLiteral(": ") + KxLocalized("migration");
        }
        KxAlert::runModalDialogTitle(KxLocalized("migration"), text, {KxLocalized("ok")}, 2);
    } else {
        // A run without a window shows no message and leaves its counts here. Keys ending in 1
        // belong to the first direction, those ending in 2 to the way back.
        resultStatistics_ = Dict();
        const auto put = [this](const char *key, int n) { resultStatistics_.insert(L(key), Value(int64_t(n))); };
        put("nCopied1", first.copied);
        put("nDeleted1", first.deleted);
        put("nIgnored1", first.ignored);
        put("nCopied2", second.copied);
        put("nDeleted2", second.deleted);
        put("nIgnored2", second.ignored);
    }
    // One successful direction is enough to name the undo step, since it may have changed
    // something. The arrow in the name is double-headed for a bilateral run.
    if (KxUndoManager *undo = undoManager(); undo && s && d && (first.success || second.success))
        undo->setActionName(QStringLiteral("%1 %2%3%4")
                                .arg(KxLocalized("080_migrate"), s->displayName(),
                                     QString(QChar(bilateral() ? 0x21D4 : 0x21D2)), d->displayName()));
    // Stricter than the undo test: a bilateral run counts as successful only if both directions
    // were.
    return first.success && (!bilateral() || second.success);
}

int Migration::handleMigrateScriptCommand(QString *errorText)
{
    // Script setters allow both sides to be equal, so equality is caught here, before anything is
    // run.
    if (identifierSource_ == identifierDestination_) {
        if (errorText)
            *errorText = QStringLiteral("Source and destination must be different.");
        return kErrorSameCollection;
    }
    if (!executeShowGUI(false)) {
        if (errorText)
            *errorText = QStringLiteral("Could not migrate.");
        return kErrorFailed;
    }
    return 0;
}

// ---------------------------------------------------------------- script properties

bool Migration::isBuiltinBrowfileIdentifier(const QString &identifier)
{
    for (const BrowfilePtr &b : Browfile::allBrowfilesBuiltinLogTo(nullptr))
        if (b->identifier() == identifier)
            return true;
    return false;
}

QString Migration::scriptableBrowfileIdentifier(const QString &name)
{
    // One short script name stands for an identifier ending in ".default"; scriptName turns it
    // back. A null result means that the name is not a built-in collection, and the setters turn
    // that into an error.
    const QString identifier = name == QLatin1String("Firefox") ? QStringLiteral("Firefox.default") : name;
    return isBuiltinBrowfileIdentifier(identifier) ? identifier : QString();
}

static QString scriptName(const QString &identifier)
{
    return identifier == QLatin1String("Firefox.default") ? QStringLiteral("Firefox") : identifier;
}

QString Migration::scriptSource() const
{
    return scriptName(identifierSource_);
}

QString Migration::scriptDestination() const
{
    return scriptName(identifierDestination_);
}

int Migration::setScriptSource(const QString &name, QString *errorText)
{
    const QString identifier = scriptableBrowfileIdentifier(name);
    if (identifier.isNull()) {
        if (errorText)
            *errorText = QStringLiteral("Bookmarks are not available for %1.").arg(name);
        return kErrorNotAvailable;
    }
    // The automatic move of the other side is off for scripts. Otherwise a script that names the
    // same collection twice would have its first choice silently changed, and would get no error
    // from handleMigrateScriptCommand.
    fixBoomerangs_ = false;
    setIdentifierSource(identifier);
    fixBoomerangs_ = true;
    return 0;
}

int Migration::setScriptDestination(const QString &name, QString *errorText)
{
    const QString identifier = scriptableBrowfileIdentifier(name);
    if (identifier.isNull()) {
        if (errorText)
            *errorText = QStringLiteral("Bookmarks are not available for %1.").arg(name);
        return kErrorNotAvailable;
    }
    // As for the source, the script's earlier choice of the other side must stay as it is.
    fixBoomerangs_ = false;
    setIdentifierDestination(identifier);
    fixBoomerangs_ = true;
    return 0;
}

// ---------------------------------------------------------------- texts

QString Migration::migrationResultMessage(const Browfile &source, const Browfile &destination, int copied,
                                          int ignored, int deleted, bool success)
{
    QString text =
        QStringLiteral("%1 %2 %3:\n").arg(source.displayName(), QString(QChar(0x27A0)), destination.displayName());
    if (!success)
        return text + KxLocalized("failed") + QStringLiteral(": ") + KxLocalized("migration");
    // The copied count is shown even when it is 0, while the other two appear only when they are
    // not. With 5 copied, 0 deleted and 2 ignored the text has two counts. The two optional texts
    // take the collection names in opposite order: destination first for deleted, source first for
    // ignored.
    text += KxLocalizedString(KxLocalizedKeyForCount(QStringLiteral("n_BookmarksCopied"), copied), "i", copied);
    if (deleted)
        text += QStringLiteral("  ") + KxLocalizedString(KxLocalizedKeyForCount(QStringLiteral("n_ExistingDeletedDupes%0%1%2"), deleted), "i@@", deleted,
                                                         destination.displayName(), source.displayName());
    if (ignored)
        text += QStringLiteral("  ") + KxLocalizedString(KxLocalizedKeyForCount(QStringLiteral("n_NotCopiedDupes%0%1%2"), ignored), "i@@", ignored,
                                                         source.displayName(), destination.displayName());
    return text;
}

void Migration::alertNotAvailableBrowserIdentifier(const QString &identifier)
{
    QString text;
    // A collection outside the built-in table is described from its stored entry, with its name,
    // identifier and file path, so the user can see which file was expected.
    if (Browfile::storeMediaForIdentifier(identifier) != 0) {
        const Dict entry = Browfile::browfileDictionaryFromUserDefaultsForIdentifier(identifier);
        text = QStringLiteral("%1 (%2)\n%3")
                   .arg(entry.value(QStringLiteral("browserName")).toString(), identifier,
                        entry.value(QStringLiteral("filePath")).toString());
    } else {
        text = KxLocalizedString(QStringLiteral("browser%@NotAvailable"), "@", identifier);
    }
    KxAlert::runModalDialogTitle(KxLocalized("notFound"), text, {KxLocalized("ok")}, 1);
}

// ---------------------------------------------------------------- file

QString Migration::displayName() const
{
    // Only the last suffix is dropped: "a.b.c" is shown as "a.b".
    if (!filePath_.isEmpty())
        return QFileInfo(filePath_).completeBaseName();
    return KxLocalized("untitledMigration");
}

QByteArray Migration::dataRepresentationOfType(const QString &type) const
{
    // The assertion stops a debug build only; in a release build the test below returns empty
    // data, which writeToFile treats as a failure.
    Q_ASSERT_X(type == QLatin1String(kDocumentType), "Migration", "Unknown document type");
    if (type != QLatin1String(kDocumentType))
        return {};
    return platform::PropertyList::writeBinary(Value(dictionaryRepresentation()));
}

bool Migration::loadDataRepresentation(const QByteArray &data)
{
    loadedFromFile_ = true;
    platform::PlistError error;
    const Value value = platform::PropertyList::read(data, nullptr, &error);
    if (!value.isDict()) {
        KxLog(0, "Not a migration: %@", filePath_);
        KxAlert::runModalDialogTitle(KxLocalized("couldNotOpenMigration"), filePath_, {KxLocalized("ok")}, 1);
        return false;
    }
    const Dict &dict = value.dict();
    // Both identifiers are converted before any lookup, so the searches, messages and stored
    // members all use the converted form.
    const QString source = convertGoogleLegacy(dict.value(L(kSource)).toString());
    const QString destination = convertGoogleLegacy(dict.value(L(kDestination)).toString());

    // A collection kept outside the built-in table joins the list once its document opens.
    const auto openOutside = [](const QString &identifier) {
        // Built-in collections, an empty identifier and a run without application services give
        // false here. The caller goes on and lets the check for missing sides decide.
        if (identifier.isEmpty() || Browfile::storeMediaForIdentifier(identifier) == 0 || !app())
            return false;
        const BrowfilePtr b = Browfile::browfileWithIdentifier(identifier, true);
        return b && app()->openBmDocForBrowfile(b, false, true) != nullptr;
    };
    bool sourceOpened = false, destinationTried = false, destinationOpened = false;
    if (indexOfBrowfileWithIdentifier(source) < 0)
        sourceOpened = openOutside(source);
    if (indexOfBrowfileWithIdentifier(destination) < 0) {
        destinationTried = !destination.isEmpty() && Browfile::storeMediaForIdentifier(destination) != 0;
        destinationOpened = openOutside(destination);
    }
    if (destinationOpened || (!destinationTried && sourceOpened))
        rebuildBrowfiles();

    bool missing = false;
    // Both sides are checked before giving up, so the user hears of each missing collection in one
    // attempt. The identifiers and flags are still untouched at this point.
    for (const QString &side : {source, destination})
        if (indexOfBrowfileWithIdentifier(side) < 0) {
            alertNotAvailableBrowserIdentifier(side);
            missing = true;
        }
    if (missing)
        return false;
    settingUp_ = true;
    const bool fix = fixBoomerangs_;
    fixBoomerangs_ = false;
    identifierSource_ = source;
    identifierDestination_ = destination;
    fixBoomerangs_ = fix;
    setAllBoolInstanceValuesFaultlesslyFromDictionary(dict);
    // No valueDidChange follows, unlike in setUpValues: opening a file leaves the stored defaults
    // alone, and the rules between flags first run at the next change.
    settingUp_ = false;
    edited_ = false;
    return true;
}

bool Migration::writeToFile(const QString &path, QString *error)
{
    const QByteArray data = dataRepresentationOfType(QLatin1String(kDocumentType));
    if (data.isEmpty() || !platform::FileIO::writeAtomically(path, data, error))
        return false;
    // The path and the edited state change only after a successful write, so a failed save leaves
    // the document marked as edited.
    filePath_ = QFileInfo(path).absoluteFilePath();
    edited_ = false;
    if (window_)
        window_->migrationValuesDidChange();
    return true;
}

bool Migration::saveDocument()
{
    // saveDocumentAs calls back here, but only after it has set a path, so the two methods cannot
    // call each other endlessly.
    if (filePath_.isEmpty())
        return saveDocumentAs();
    QString error;
    if (writeToFile(filePath_, &error))
        return true;
    KxLog(0, "Cannot write migration %@: %@", filePath_, error);
    KxAlert::runModalDialogTitle(KxLocalized("couldNotSaveMigration"), filePath_ + QStringLiteral("\n\n") + error,
                                 {KxLocalized("ok")}, 1);
    return false;
}

bool Migration::saveDocumentAs()
{
    const QString suggested = filePath_.isEmpty() ? displayName() + QLatin1Char('.') + L(kFileExtension) : filePath_;
    // Without a save panel the path stays empty, which is treated like a cancelled one.
    QString path = savePanel() ? savePanel()(suggested) : QString();
    if (path.isEmpty())
        return false;
    // A name typed without a suffix gets the document's own; a suffix that is already there is
    // kept.
    if (QFileInfo(path).suffix().isEmpty())
        path += QLatin1Char('.') + L(kFileExtension);
    const QString old = filePath_;
    filePath_ = QFileInfo(path).absoluteFilePath();
    if (saveDocument())
        return true;
    // The new path was set only for the attempt. Putting the old one back keeps the next save, and
    // the displayed name, on the earlier file.
    filePath_ = old;
    return false;
}

bool Migration::askToSaveBeforeClosing()
{
    if (!edited_)
        return true;
    const int answer = KxAlert::askToSaveChangesOfDocument(displayName());
    if (answer == 0)
        return false;
    // True means that closing may go on. Answer 0 stops it, 1 saves first and goes on only if that
    // worked, and another answer drops the changes.
    return answer != 1 || saveDocument();
}

void Migration::close()
{
    // Removing the migration from the controller may release the last other reference, so this one
    // keeps the object alive for the lines below.
    const std::shared_ptr<Migration> keep = shared_from_this();
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    QuendleDocumentController::sharedDocumentController().removeMigration(this);
    // window_ is emptied before the window closes, so a call back into this object during the
    // close finds no window to notify or close again.
    if (const std::shared_ptr<MigrationWindowLink> w = std::move(window_))
        w->closeWindow();
}

// ---------------------------------------------------------------- window

void Migration::showWindow()
{
    // The window is made when first needed and then reused. With no window maker set, nothing is
    // shown.
    if (!window_ && windowMaker())
        window_ = windowMaker()(shared_from_this());
    if (window_) {
        window_->migrationBrowfilesDidChange();
        window_->migrationValuesDidChange();
        window_->showWindow();
    }
}

KxUndoManager *Migration::undoManager() const
{
    return app() ? app()->undoManager() : nullptr;
}

void Migration::help() const
{
    KxAppOpenHelpPage(QStringLiteral("Migrate.html"));
}
