#pragma once

// KxQueuedSpeechSynthesizer: the one speech queue of a process. Phrases are spoken one after
// another, with a pause of 1.0 s from the end of one to the start of the next, instead of
// cutting each other off. Speech goes through espeak-ng when it is installed and is silent
// otherwise; every phrase is logged either way (level 5), so what was said can be read back.
// Main thread only: the end of a phrase comes back on the event loop.

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class KxQueuedSpeechSynthesizer : public QObject {
public:
    // Speaks a phrase and calls `finished` once when it is over (at once when it cannot be
    // spoken). The default runs espeak-ng with the phrase as its one argument.
    using Engine = std::function<void(const QString &phrase, std::function<void()> finished)>;

    // Makes the shared instance when there is none; answers it.
    static KxQueuedSpeechSynthesizer *createSharedSpeaker();
    // The shared instance; null until createSharedSpeaker has run.
    static KxQueuedSpeechSynthesizer *sharedSpeaker();

    // The phrase is the first text, then, for each present, a space and the second, a space and
    // the third (a missing first text gives a phrase that starts with a space). Spoken at once
    // when nothing is being spoken and nothing waits; queued otherwise.
    void speak(const QString &first, const QString &second = QString(), const QString &third = QString());

    const QStringList &queue() const { return queue_; }

    void setEngine(Engine engine) { engine_ = std::move(engine); }
    void setPauseMs(int ms) { pauseMs_ = ms; }

    explicit KxQueuedSpeechSynthesizer(QObject *parent = nullptr);
    ~KxQueuedSpeechSynthesizer() override;

private:
    void startSpeaking(const QString &phrase);
    void startSpeakingAndDeleteFromQueue();
    void didFinishSpeaking();

    Engine engine_;
    QStringList queue_;
    bool speaking_ = false;
    bool pausing_ = false;
    int pauseMs_ = 1000;
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};
