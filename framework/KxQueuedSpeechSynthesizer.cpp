/*
 * Speaks phrases one at a time. speak() joins its texts and either starts the phrase or appends it
 * to queue_. startSpeaking() hands it to the engine, whose callback leads through the event loop
 * to didFinishSpeaking(), and a timer then starts the next waiting phrase. speaking_ and pausing_
 * record which stage is under way. Without a running event loop the queue does not advance.
 */
#include "framework/KxQueuedSpeechSynthesizer.h"

#include "framework/KxLog.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

namespace {

std::unique_ptr<KxQueuedSpeechSynthesizer> &sharedInstance()
{
    static std::unique_ptr<KxQueuedSpeechSynthesizer> instance;
    return instance;
}

// espeak-ng when installed; otherwise the phrase is over at once.
void speakWithEspeak(const QString &phrase, std::function<void()> finished)
{
    static const QString program = QStandardPaths::findExecutable(QStringLiteral("espeak-ng"));
    if (program.isEmpty()) {
        finished();
        return;
    }
    auto *process = new QProcess();
    QObject::connect(process, &QProcess::finished, process, [process, finished] {
        process->deleteLater();
        finished();
    });
    // A process that fails to start emits no finished signal, so this path reports the end
    // instead. A crash is followed by finished, and reporting it here too would run the callback
    // twice.
    QObject::connect(process, &QProcess::errorOccurred, process, [process, finished](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        process->deleteLater();
        finished();
    });
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // The "--" ends the options, so a phrase such as "-5 degrees" is taken as text.
    process->start(program, {QStringLiteral("--"), phrase});
}

}  // namespace

KxQueuedSpeechSynthesizer::KxQueuedSpeechSynthesizer(QObject *parent) : QObject(parent), engine_(speakWithEspeak) {}

KxQueuedSpeechSynthesizer::~KxQueuedSpeechSynthesizer() = default;

KxQueuedSpeechSynthesizer *KxQueuedSpeechSynthesizer::createSharedSpeaker()
{
    if (!sharedInstance())
        sharedInstance() = std::make_unique<KxQueuedSpeechSynthesizer>();
    return sharedInstance().get();
}

KxQueuedSpeechSynthesizer *KxQueuedSpeechSynthesizer::sharedSpeaker()
{
    return sharedInstance().get();
}

void KxQueuedSpeechSynthesizer::speak(const QString &first, const QString &second, const QString &third)
{
    QString phrase = first;
    if (!second.isNull())
        phrase += QLatin1Char(' ') + second;
    if (!third.isNull())
        phrase += QLatin1Char(' ') + third;
    // With B waiting in the pause after A, a new C goes behind B.
    if (!speaking_ && !pausing_ && queue_.isEmpty())
        startSpeaking(phrase);
    else
        queue_.append(phrase);
}

void KxQueuedSpeechSynthesizer::startSpeaking(const QString &phrase)
{
    KxLog(5, "Speaking: %@", phrase);
    speaking_ = true;
    const std::weak_ptr<char> alive = alive_;
    engine_(phrase, [this, alive] {
        // The end is told on the event loop, also when the engine ends at once.
        QTimer::singleShot(0, this, [this, alive] {
            if (!alive.expired())
                didFinishSpeaking();
        });
    });
}

void KxQueuedSpeechSynthesizer::startSpeakingAndDeleteFromQueue()
{
    pausing_ = false;
    if (queue_.isEmpty())
        return;
    startSpeaking(queue_.takeFirst());
}

void KxQueuedSpeechSynthesizer::didFinishSpeaking()
{
    speaking_ = false;
    // With nothing waiting no pause begins, so a phrase arriving 200 ms later starts at once.
    if (queue_.isEmpty())
        return;
    pausing_ = true;
    QTimer::singleShot(pauseMs_, this, [this] { startSpeakingAndDeleteFromQueue(); });
}
