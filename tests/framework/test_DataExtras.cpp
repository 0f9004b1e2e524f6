/*
 * Checks that reading a file yields its full content or an error text, and that a recursive tree
 * walk visits nodes in the expected order.
 */
#include <gtest/gtest.h>

#include "framework/DataExtras.h"
#include "framework/TreeWalking.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>

TEST(DataExtras, ReadsWholeFilesAndExplainsFailures)
{
    QTemporaryDir dir;
    const QByteArray content(200000, 'q');
    ASSERT_TRUE(testsupport::writeFile(dir.filePath("f"), content));
    ASSERT_TRUE(testsupport::writeFile(dir.filePath("empty"), QByteArray()));
    // A marker text, to show that successful reads leave the error string alone.
    QString error = QStringLiteral("untouched");
    EXPECT_EQ(KxDataWithContentsOfFile(dir.filePath("f"), &error), content);
    const auto empty = KxDataWithContentsOfFile(dir.filePath("empty"), &error);
    // An empty file is a success holding no bytes, distinct from the empty optional of a failure.
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isEmpty());
    EXPECT_EQ(error, QStringLiteral("untouched"));

    EXPECT_FALSE(KxDataWithContentsOfFile(dir.filePath("missing"), &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("NSPOSIXErrorDomain [2]:\n\n"))) << error.toStdString();
    // A directory fails with 21, the Linux code EISDIR.
    EXPECT_FALSE(KxDataWithContentsOfFile(dir.path(), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("[21]")));
}

TEST(TreeWalking, PreOrder)
{
    struct N {
        QString name;
        std::vector<N> children;
    };
    const N tree{"a", {{"b", {{"c", {}}}}, {"d", {}}}};
    QStringList seen;
    KxOnEachNodeRecursively(tree, [](const N &n) { return n.children; }, [&](const N &n) { seen << n.name; });
    // A parent precedes its children, and "c" below "b" comes before the sibling "d".
    EXPECT_EQ(seen, QStringList({"a", "b", "c", "d"}));
}
