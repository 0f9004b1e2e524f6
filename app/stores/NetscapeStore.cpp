#include "app/stores/NetscapeStore.h"

#include "app/stores/Browfile.h"
#include "app/stores/NetscapeHtmlCodec.h"
#include "framework/KxLog.h"

int NetscapeStore::fillBmDoc(const QByteArray *data, const QByteArray *, const QByteArray *, const QByteArray *)
{
    NetscapeHtmlCodec::ParseOutcome outcome = NetscapeHtmlCodec::parseData(data, mutableFileProperties());
    const std::shared_ptr<StoreDocLink> doc = bmDoc();
    if (outcome.repairFirefoxSeparators && doc)
        doc->set_4_2_14_firefoxRepairYES();
    int result = outcome.result;
    if (result != 0 && result != NetscapeHtmlCodec::kResultNoData)
        alertUserCorruptBookmarksWithPath(filePath(), outcome.failureName, outcome.failureReason, result);
    if (result == 0 && !outcome.apostropheTexts.isEmpty()) {
        // The fix offered for raw apostrophes is to let the browser rewrite its own file; a
        // file of another home or a standalone file cannot be fixed that way, and the reader
        // keeps its apostrophes as they stand, so it is read as it is.
        const BrowfilePtr record = browfile();
        if (record && record->storeMedia() != Browfile::kStoreMediaThisHome)
            KxLog(3, "Raw apostrophes in %@, which is not this user's browser file: read as they stand", filePath());
        else
            result = alertApostrophesWithPath(filePath(), outcome.apostropheTexts);
    }
    if (result != 0)
        return result;
    if (doc)
        doc->setTreeWithRoot(outcome.root, true, outcome.bar, nullptr, nullptr);
    return 0;
}

std::optional<QByteArray> NetscapeStore::browserXMLDataFromRoot(const BmItem &root,
                                                                const platform::Dict &fileProperties,
                                                                bool restoringAsRead, int)
{
    return NetscapeHtmlCodec::browserXMLDataFromRoot(root, fileProperties, restoringAsRead);
}

bool NetscapeStore::readBackIsIdentical(const BmItem &root, const platform::Dict &fileProperties,
                                        const QByteArray &bytesRead)
{
    return NetscapeHtmlCodec::readBackIsIdentical(root, fileProperties, bytesRead);
}
