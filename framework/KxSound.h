#pragma once

// KxSound: the application's named sounds, small WAV files in share/quendle/sounds/
// ("QuendleBark" is sounds/QuendleBark.wav). Playing goes through the desktop's default audio
// output; where there is none (a server, a test run) or the sound is missing, nothing plays and
// nothing blocks. Main thread only.

#include <QString>
#include <QStringList>

namespace KxSound {

// The file of a named sound; empty when the application has no sound of that name.
QString pathForName(const QString &name);
// The names of the sounds the application ships.
QStringList names();
// Plays the named sound without waiting for it; false when it is not played (no such sound,
// or no audio output).
bool play(const QString &name);

}  // namespace KxSound
