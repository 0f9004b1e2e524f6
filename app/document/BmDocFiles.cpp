// The collection's files as the document last read or wrote them, so that neither a load nor
// a save writes over what another program put there since.

#include "app/document/BmDoc.h"
#include "platform/FileIO.h"

QStringList BmDoc::collectionFilePaths() const
{
    if (!store_)
        return {};
    if (!store_->filePath().isEmpty())
        return {store_->filePath()};
    QStringList paths;
    if (isOmniWeb_)
        for (const QString &path : {store_->filePathBar(), store_->filePathMenu(), store_->filePathShared()})
            if (!path.isEmpty())
                paths << path;
    return paths;
}

void BmDoc::noteFileState(const QHash<QString, platform::FileIO::Identity> &written)
{
    QHash<QString, platform::FileIO::Identity> states;
    for (const QString &path : collectionFilePaths()) {
        if (written.contains(path))
            states.insert(path, written.value(path));
        else if (written.isEmpty() && readIdentities_.contains(path))
            states.insert(path, readIdentities_.value(path));
        else if (!written.isEmpty() && fileStates_.contains(path))
            states.insert(path, fileStates_.value(path));  // a part the save left alone
        else
            states.insert(path, platform::FileIO::identityOf(path));
    }
    fileStates_ = std::move(states);
    // A write during a load (a repair writing the file back) is what the load's end notes.
    for (auto it = written.begin(); it != written.end(); ++it)
        readIdentities_.insert(it.key(), it.value());
}

void BmDoc::noteFileStateNow()
{
    fileStates_.clear();
    for (const QString &path : collectionFilePaths())
        fileStates_.insert(path, platform::FileIO::identityOf(path));
}

bool BmDoc::fileChangedSinceReadOrWrite() const
{
    // Never read nor written: the files have changed when one is there now.
    for (const QString &path : collectionFilePaths()) {
        const platform::FileIO::Identity now = platform::FileIO::identityOf(path);
        if (fileStates_.isEmpty() ? now.exists : now != fileStates_.value(path))
            return true;
    }
    return false;
}

