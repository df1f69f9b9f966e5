#pragma once

#include <QList>

class QSoundEffect;

// Waits, with the event loop running, until none of the sounds is still loading; gives up
// after a few seconds. A sound still loading when the program ends hangs it: Qt's sample
// cache, torn down at exit, holds its lock while it waits for its loading thread, and that
// thread needs the lock to finish the load.
void LetSoundsFinishLoading(const QList<QSoundEffect*>& lstSounds);
