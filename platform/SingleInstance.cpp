#include "platform/Platform.h"

#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

struct SingleInstance::Private
{
    std::unique_ptr<QLockFile> lock;
};

SingleInstance::SingleInstance() : d(std::make_unique<Private>())
{
    QString strFolder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (strFolder.isEmpty())
        strFolder = QDir::tempPath();
    d->lock = std::make_unique<QLockFile>(strFolder + QStringLiteral("/Vaultrix.lock"));
    // Only a dead owner makes a lock stale: a running instance may sit idle for days.
    d->lock->setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::TryLock()
{
    return d->lock->isLocked() || d->lock->tryLock(0);
}
