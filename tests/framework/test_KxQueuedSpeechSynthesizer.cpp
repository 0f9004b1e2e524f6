#include "framework/KxQueuedSpeechSynthesizer.h"

#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// An engine that takes a moment per phrase and notes when each started.
struct RecordingEngine {
    QStringList phrases;
    QList<qint64> starts;
    QList<qint64> ends;
    QElapsedTimer clock;
    void install(KxQueuedSpeechSynthesizer &speaker)
    {
        clock.start();
        speaker.setEngine([this](const QString &phrase, std::function<void()> finished) {
            phrases << phrase;
            starts << clock.elapsed();
            QTimer::singleShot(30, [this, finished] {
                ends << clock.elapsed();
                finished();
            });
        });
    }
};

TEST(KxQueuedSpeechSynthesizer, PhrasesAreSpokenInOrderWithThePauseBetweenTheEndOfOneAndTheStartOfTheNext)
{
    KxQueuedSpeechSynthesizer speaker;
    speaker.setPauseMs(200);
    RecordingEngine engine;
    engine.install(speaker);
    speaker.speak(QStringLiteral("one"));
    speaker.speak(QStringLiteral("two"), QStringLiteral("and"), QStringLiteral("a half"));
    speaker.speak(QString(), QStringLiteral("three"));  // no first text: a leading space
    ASSERT_TRUE(testsupport::waitUntil([&] { return engine.ends.size() == 3; }, 5000));
    EXPECT_EQ(engine.phrases, (QStringList{QStringLiteral("one"), QStringLiteral("two and a half"), QStringLiteral(" three")}));
    for (int i = 1; i < 3; ++i)
        EXPECT_GE(engine.starts[i] - engine.ends[i - 1], 190) << i;

    // Idle but for the pause: a new phrase waits behind the queue.
    speaker.speak(QStringLiteral("four"));
    speaker.speak(QStringLiteral("five"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return engine.ends.size() == 4; }, 5000));
    speaker.speak(QStringLiteral("six"));
    EXPECT_EQ(speaker.queue(), (QStringList{QStringLiteral("five"), QStringLiteral("six")}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return engine.ends.size() == 6; }, 5000));
    EXPECT_EQ(engine.phrases.mid(3), (QStringList{QStringLiteral("four"), QStringLiteral("five"), QStringLiteral("six")}));
}

}  // namespace
