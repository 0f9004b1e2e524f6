#include <gtest/gtest.h>

#include "framework/KxBase64Codec.h"
#include "framework/KxPathAliaser.h"

#include <QFile>
#include <QTemporaryDir>

TEST(KxBase64Codec, LineLayout)
{
    struct Case {
        int bytes;
        QList<int> lineLengths;
        const char *ending;
    };
    // 57 bytes fill one 76-character line exactly; one more byte starts a second line of
    // 4 characters with two padding characters.
    const std::vector<Case> cases = {
        {1, {4}, "=="}, {3, {4}, nullptr}, {57, {76}, nullptr}, {58, {76, 4}, "=="}, {114, {76, 76}, nullptr},
        {200, {76, 76, 76, 40}, "="},
    };
    for (const Case &c : cases) {
        QByteArray data;
        for (int i = 0; i < c.bytes; ++i)
            data += char(i * 7 + 3);
        const QString text = KxBase64StringFromData(data);
        const QStringList lines = text.split(QLatin1Char('\n'));
        QList<int> lengths;
        for (const QString &l : lines)
            lengths << int(l.size());
        EXPECT_EQ(lengths, c.lineLengths) << c.bytes;
        EXPECT_FALSE(text.endsWith(QLatin1Char('\n')));
        if (c.ending) {
            EXPECT_TRUE(text.endsWith(QLatin1String(c.ending)) && !text.endsWith(QLatin1String(c.ending) + QLatin1Char('=')))
                << c.bytes;
        }
        EXPECT_EQ(KxBase64DataFromData(data), text.toLatin1());
        EXPECT_EQ(KxBase64DecodedData(text), data) << c.bytes;
    }
    EXPECT_TRUE(KxBase64StringFromData(QByteArray()).isNull());
    EXPECT_TRUE(KxBase64DataFromData(QByteArray("")).isNull());
}

TEST(KxBase64Codec, DecodingAndStrings)
{
    const QByteArray bytes("Many hands make light work.");
    const QString flat = QStringLiteral("TWFueSBoYW5kcyBtYWtlIGxpZ2h0IHdvcmsu");
    EXPECT_EQ(KxBase64DecodedData(flat), bytes);
    EXPECT_EQ(KxBase64DecodedData(QStringLiteral("TWFueSBo\nYW5kcyBt\r\n  YWtlIGxp\tZ2h0IHdvcmsu\n")), bytes);
    EXPECT_EQ(KxBase64DecodedData(QString("")), QByteArray(""));
    EXPECT_FALSE(KxBase64DecodedData(QStringLiteral("TWFu<eSBo")));
    EXPECT_FALSE(KxBase64DecodedData(QStringLiteral("TWF\u00e9")));

    EXPECT_EQ(KxBase64StringFromString(QStringLiteral("Man")), QStringLiteral("TWFu"));
    EXPECT_TRUE(KxBase64StringFromString(QStringLiteral("caf\u00e9")).isNull());
    EXPECT_EQ(KxBase64DecodedString(QStringLiteral("TWFu")), QStringLiteral("Man"));
    EXPECT_FALSE(KxBase64DecodedString(KxBase64StringFromData(QByteArray("\xff"))));
    EXPECT_EQ(KxBase64CharacterSet().size(), 65);
}

TEST(KxBase64Codec, AliasRecordPathAndHeaderSizeCheck)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("profile"));
    ASSERT_TRUE(QDir().mkpath(path));
    const QByteArray record = KxPathAliaser::aliasDataForPath(path);
    ASSERT_FALSE(record.isEmpty());

    // One line or the writer's 76-character lines: both resolve.
    const QString oneLine = QString::fromLatin1(record.toBase64());
    EXPECT_EQ(KxPathFromBase64EncodedAliasRecord(oneLine), path);
    EXPECT_EQ(KxPathFromBase64EncodedAliasRecord(KxBase64StringFromData(record)), path);

    // Extra bytes after the record (more than padding explains) or a cut record.
    EXPECT_TRUE(KxPathFromBase64EncodedAliasRecord(QString::fromLatin1((record + QByteArray(6, 'x')).toBase64())).isNull());
    EXPECT_TRUE(KxPathFromBase64EncodedAliasRecord(QString::fromLatin1(record.left(record.size() - 8).toBase64())).isNull());
    EXPECT_TRUE(KxPathFromBase64EncodedAliasRecord(QStringLiteral("not base64!")).isNull());
    // Padding explains at most three bytes past the record: four are refused, whatever
    // number of stray bytes and padding makes them up (records of three lengths, so that
    // every padding is met).
    for (const QString &name : {QStringLiteral("p"), QStringLiteral("pq"), QStringLiteral("pqr")}) {
        const QString other = dir.filePath(name);
        ASSERT_TRUE(QDir().mkpath(other));
        const QByteArray r = KxPathAliaser::aliasDataForPath(other);
        for (int stray = 1; stray <= 4; ++stray) {
            const QString text = QString::fromLatin1((r + QByteArray(stray, 'x')).toBase64());
            const qsizetype past = 3 * text.size() / 4 - r.size();
            EXPECT_EQ(KxPathFromBase64EncodedAliasRecord(text).isNull(), past > 3) << stray << " stray bytes";
        }
    }

    // The root folder is given as the empty string.
    const QString root = KxPathFromBase64EncodedAliasRecord(QString::fromLatin1(KxPathAliaser::aliasDataForPath("/").toBase64()));
    EXPECT_FALSE(root.isNull());
    EXPECT_TRUE(root.isEmpty());
}
