#include "framework/KxError.h"
#include "platform/Bundle.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

TEST(KxError, DetailedErrorNamesWhereItFailedAndIsLogged)
{
    testsupport::LogCapture log(0);
    const KxError e = KxError::errorWithLocalizedDetails(QString(), 230, QStringLiteral("writeBookmarksTrial:"),
                                                         QStringLiteral("BmDoc"), QStringLiteral("<BmDoc Safari>"));
    const QString expected =
        QStringLiteral("unspecified\n\nObject Class: BmDoc\nObject Instance:<BmDoc Safari>\nMethod:writeBookmarksTrial:");
    EXPECT_EQ(e.localizedDescription(), expected);
    EXPECT_EQ(e.code(), 230);
    ASSERT_TRUE(platform::Bundle::mainBundle());
    EXPECT_EQ(e.domain(), platform::Bundle::mainBundle()->bundleIdentifier());
    EXPECT_TRUE(log.contains(QStringLiteral("NSError: 230: ") + expected));
    {
        // The details may hold the user's bookmarks: the system log gets where it failed alone.
        testsupport::LogCapture system(0, testsupport::LogCapture::As::SystemLog);
        KxError::errorWithLocalizedDetails(QStringLiteral("My bank <https://joe:hunter2@bank.example/>"), 229,
                                           QStringLiteral("m:"), QStringLiteral("BmDoc"), QStringLiteral("d"));
        EXPECT_EQ(system.text(), QStringLiteral("NSError: 229: <private> (BmDoc m:)"));
    }

    // Placeholders in the details stay as they are.
    const KxError odd = KxError::errorWithLocalizedDetails(QStringLiteral("100% %1 done"), 1, QStringLiteral("m"),
                                                           QStringLiteral("C"), QStringLiteral("d"));
    EXPECT_TRUE(odd.localizedDescription().startsWith(QStringLiteral("100% %1 done\n\nObject Class: C\n")));
}
