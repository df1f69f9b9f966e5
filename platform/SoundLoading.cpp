#include "platform/SoundLoading.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSoundEffect>
#include <QThread>
#include <QTimer>

#include <algorithm>

void LetSoundsFinishLoading(const QList<QSoundEffect*>& lstSounds)
{
    auto loading = [&lstSounds] {
        return std::any_of(lstSounds.begin(), lstSounds.end(), [](const QSoundEffect* effect) {
            return effect && effect->status() == QSoundEffect::Loading;
        });
    };
    // The load reports its end through the event loop of the thread the sounds live in.
    QCoreApplication* app = QCoreApplication::instance();
    if (!loading() || !app || QThread::currentThread() != app->thread())
        return;
    QEventLoop loop;
    for (QSoundEffect* effect : lstSounds) {
        if (effect)
            QObject::connect(effect, &QSoundEffect::statusChanged, &loop, [&] {
                if (!loading())
                    loop.quit();
            });
    }
    // A load of a sound from the resources takes milliseconds; one that never ends must not
    // keep the program either.
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}
