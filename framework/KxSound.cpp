/*
 * Turns a sound's name into a WAV path under the shared resources and plays it. play() relies on
 * pathForName() for the name check and the file lookup, then reuses a cached effect or makes one.
 * names() lists the same folder.
 */
#include "framework/KxSound.h"

#include "framework/KxLog.h"
#include "platform/Bundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QPointer>
#include <QUrl>

#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>

namespace KxSound {

namespace {

QString soundsFolder()
{
    const QString share = platform::Bundle::sharedResourcesPath();
    return share.isEmpty() ? QString() : share + QStringLiteral("/sounds");
}

bool isPlainName(const QString &name)
{
    // Refusing slashes and a leading dot keeps a name such as "../x" from leading out of the
    // sounds folder.
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.startsWith(QLatin1Char('.'));
}

}  // namespace

QString pathForName(const QString &name)
{
    if (!isPlainName(name))
        return {};
    const QString folder = soundsFolder();
    if (folder.isEmpty())
        return {};
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".wav");
    return QFileInfo(path).isFile() ? path : QString();
}

QStringList names()
{
    QStringList result;
    const QString folder = soundsFolder();
    if (folder.isEmpty())
        return result;
    for (const QFileInfo &info : QDir(folder).entryInfoList({QStringLiteral("*.wav")}, QDir::Files, QDir::Name))
        result << info.completeBaseName();
    return result;
}

bool play(const QString &name)
{
    const QString path = pathForName(name);
    if (path.isEmpty()) {
        KxLog(3, "No sound named %@", name);
        return false;
    }
    if (!QCoreApplication::instance() || QMediaDevices::audioOutputs().isEmpty()) {
        KxLog(5, "No audio output: the sound %@ is not played", name);
        return false;
    }
    // One effect per sound, loaded once and kept for the life of the application.
    static QMap<QString, QPointer<QSoundEffect>> effects;
    // A new name gets a null entry here, filled below. The application owns the effects, and
    // QPointer turns null when one is destroyed, so the map keeps no dangling pointer.
    QPointer<QSoundEffect> &effect = effects[name];
    if (!effect) {
        effect = new QSoundEffect(QCoreApplication::instance());
        effect->setSource(QUrl::fromLocalFile(path));
    }
    effect->play();
    return true;
}

}  // namespace KxSound
