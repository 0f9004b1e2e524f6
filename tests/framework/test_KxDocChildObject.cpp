#include "framework/KxDocChildObject.h"
#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

namespace {

void postWillClose(const void *doc)
{
    platform::NotificationCenter::defaultCenter().postNotificationName(
        QString::fromLatin1(KxDocChildObject::kDocumentWillClose), doc);
}

}  // namespace

TEST(KxDocChildObject, HoldsItsDocumentWeaklyAndUnregistersWhenGone)
{
    auto doc = std::make_shared<int>(1);
    const void *key = doc.get();
    auto &center = platform::NotificationCenter::defaultCenter();
    const qsizetype before = center.observationCount();
    {
        KxDocChildObject child(doc, key);
        EXPECT_EQ(center.observationCount(), before + 1);
        doc.reset();
        EXPECT_FALSE(child.doc());
    }
    EXPECT_EQ(center.observationCount(), before);
    postWillClose(key);  // nobody left to call
}
