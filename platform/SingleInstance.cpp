#include "platform/Platform.h"

#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

#include <unistd.h>

namespace {

QString RuntimeFolder()
{
    QString strFolder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (strFolder.isEmpty())
        strFolder = QDir::tempPath();
    return strFolder;
}

} // namespace

struct SingleInstance::Private
{
    std::unique_ptr<QLockFile> lock;
};

SingleInstance::SingleInstance() : d(std::make_unique<Private>())
{
    d->lock = std::make_unique<QLockFile>(RuntimeFolder() + QStringLiteral("/Vaultrix.lock"));
    // Only a dead owner makes a lock stale: a running instance may sit idle for days.
    d->lock->setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::TryLock()
{
    return d->lock->isLocked() || d->lock->tryLock(0);
}

QString SingleInstance::CommandChannelPath()
{
    // The runtime folder is the user's own (mode 0700), so no other user can reach the
    // channel; a temporary folder in its place gets a name that carries the user.
    const QString strFolder = RuntimeFolder();
    if (strFolder == QDir::tempPath())
        return strFolder + QStringLiteral("/Vaultrix-%1.command").arg(getuid());
    return strFolder + QStringLiteral("/Vaultrix.command");
}
