#include <gtest/gtest.h>

#include "framework/KxEmailer.h"

#include <QUrl>
#include <QUrlQuery>

// Texts from outside (a subject, a body with a problem report) cannot end their field or
// add header fields to the message.
TEST(KxEmailer, FieldsArePercentEncoded)
{
    const QString subject = QStringLiteral("Hi&bcc=evil@example.org\r\nCc: evil@example.org");
    const QString body = QStringLiteral("a=1&b=2?#x \u00e9\nsecond line");
    const QString url = KxEmailer::mailtoURL(QStringLiteral("support@example.org"), subject, body);
    EXPECT_TRUE(url.startsWith(QStringLiteral("mailto:support@example.org?subject=Hi%26bcc%3Devil%40example.org%0D%0ACc")));
    EXPECT_EQ(url.count(QLatin1Char('&')), 1);
    EXPECT_EQ(url.count(QLatin1Char('?')), 1);
    EXPECT_FALSE(url.contains(QLatin1Char('#')));
    EXPECT_FALSE(url.contains(QLatin1Char('\n')));

    // What a mail program reads back is the texts unchanged.
    const QUrlQuery query(QUrl(url).query());
    EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded), subject);
    EXPECT_EQ(query.queryItemValue("body", QUrl::FullyDecoded), body);
    EXPECT_FALSE(query.hasQueryItem("bcc"));

    QString opened;
    KxEmailer::setOpenerForTesting([&](const QString &u) {
        opened = u;
        return true;
    });
    EXPECT_TRUE(KxEmailer::emailTo(QStringLiteral("a@b.org"), QStringLiteral("s"), QStringLiteral("b")));
    KxEmailer::setOpenerForTesting({});
    EXPECT_EQ(opened, QStringLiteral("mailto:a@b.org?subject=s&body=b"));
}
