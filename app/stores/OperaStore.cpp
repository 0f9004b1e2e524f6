/*
 * Puts the hotlist codec behind the store interface. Reading keeps the bytes, lets the codec build
 * the root item and fill in the file properties, then hands the root to the document; writing
 * renders the document's root with those same properties.
 */
#include "app/stores/OperaStore.h"

#include "app/stores/OperaHotlistCodec.h"
#include "framework/KxLog.h"
#include "itemcore/BmItem.h"

namespace {
const bool registered = (Store::registerStoreClass(QStringLiteral("OperaStore"), OperaStore::storeWithBmDoc), true);
}  // namespace

QString OperaStore::operaCommentsEndLine() const
{
    return OperaHotlistCodec::operaCommentsEndLine();
}

int64_t OperaStore::nextOperaID()
{
    return ++highestOperaID_;
}

void OperaStore::pushNextOperaIDPast(int64_t n)
{
    // The mark is raised but not lowered: after passing 40 the next number is 41, and passing 12
    // later changes nothing.
    if (highestOperaID_ < n)
        highestOperaID_ = n;
}

int OperaStore::getFromData(const QByteArray &data)
{
    (void)registered;
    data_ = data;
    return parse();
}

QByteArray OperaStore::storeDataRestoreAsRead(bool restoreAsRead)
{
    (void)restoreAsRead;
    return generate();
}

int OperaStore::parse()
{
    BmItemPtr root;
    platform::Dict properties = fileProperties().dict();
    const int result = OperaHotlistCodec::parse(data_, &root, &properties);
    setFileProperties(properties);
    const QString lineEnd = properties[QStringLiteral("endLine")].toString();
    if (!lineEnd.isEmpty())
        endLine_ = lineEnd;
    // A failure code or a missing root leaves the document's tree alone, though properties and
    // line end are already taken over.
    if (result > 0 || !root)
        return result;
    if (const auto doc = bmDoc())
        doc->setTreeWithRoot(root, true, nullptr, nullptr, nullptr);
    return result;
}

QByteArray OperaStore::generate()
{
    const auto doc = bmDoc();
    const BmItemPtr root = doc ? doc->root() : nullptr;
    if (!root) {
        KxLog(0, "OperaStore: no tree to write");
        return {};
    }
    return OperaHotlistCodec::generate(*root, fileProperties().dict());
}
