// The named sounds: every sound the code plays ships, and playing never blocks or fails
// loudly where there is no audio output (as in this test run).

#include "framework/KxSound.h"
#include "support/SourceScan.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QRegularExpression>

TEST(KxSound, EverySoundTheCodePlaysShips)
{
    static const QRegularExpression call(QStringLiteral(
        R"re(\b(?:playSound|KxSound::play)\s*\(\s*(?:QStringLiteral|QLatin1String)?\s*\(?\s*"([^"]+)")re"));
    const QMap<QString, QString> named = testsupport::literalsPassedInSources(call);
    EXPECT_TRUE(named.contains(QStringLiteral("QuendleBark")));
    for (auto it = named.cbegin(); it != named.cend(); ++it)
        EXPECT_FALSE(KxSound::pathForName(it.key()).isEmpty())
            << it.value().toStdString() << " plays the sound " << it.key().toStdString()
            << ", which is not in resources/share/sounds/";
    EXPECT_TRUE(KxSound::names().contains(QStringLiteral("QuendleBark")));
}

TEST(KxSound, NamesOutsideTheFolderAndMissingSoundsPlayNothing)
{
    for (const char *name : {"", "../QuendleBark", "/etc/passwd", ".hidden", "NoSuchSound"}) {
        EXPECT_TRUE(KxSound::pathForName(QString::fromUtf8(name)).isEmpty()) << name;
        EXPECT_FALSE(KxSound::play(QString::fromUtf8(name))) << name;
    }
    // Without an audio output the sound is skipped at once.
    QElapsedTimer timer;
    timer.start();
    KxSound::play(QStringLiteral("QuendleBark"));
    EXPECT_LT(timer.elapsed(), 5000);
}
