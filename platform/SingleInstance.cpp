#include "platform/Platform.h"
#include "platform/VolumeStore.h"

#include <QDir>
#include <QFile>
#include <QLockFile>

#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A folder only this user can enter: a real folder (a link could lead anywhere), owned by
// the user, closed to everyone else. Anything less and another local user could hold the
// lock or answer on the channel in the user's place.
bool IsPrivateFolder(const QByteArray& folder)
{
    struct stat st;
    return !folder.isEmpty() && lstat(folder.constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == getuid() && (st.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

bool MakePrivateFolder(const QByteArray& folder)
{
    // A folder already there is only taken as it is: mending its mode would keep whatever
    // someone else left in it while it was open.
    if (mkdir(folder.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    return IsPrivateFolder(folder);
}

} // namespace

struct SingleInstance::Private
{
    std::unique_ptr<QLockFile> lock;
};

SingleInstance::SingleInstance() : d(std::make_unique<Private>())
{
    const QString strFolder = RuntimeFolder();
    if (strFolder.isEmpty())
        return;
    d->lock = std::make_unique<QLockFile>(strFolder + QStringLiteral("/Vaultrix.lock"));
    // Only a dead owner makes a lock stale: a running instance may sit idle for days.
    d->lock->setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::TryLock()
{
    if (!d->lock)
        return false;
    return d->lock->isLocked() || d->lock->tryLock(0);
}

QString SingleInstance::RuntimeFolder()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.startsWith('/') && IsPrivateFolder(runtime))
        return QFile::decodeName(runtime);
    // Without a session's runtime folder (su, ssh, cron) the shared temporary folder is
    // everyone's: a folder of our own in it, named with the user's number, and failing
    // that (someone else took the name) one in the user's state folder, which nobody else
    // can make.
    const QByteArray temporary =
        QFile::encodeName(QDir::tempPath()) + "/vaultrix-" + QByteArray::number(getuid());
    if (MakePrivateFolder(temporary))
        return QFile::decodeName(temporary);
    // The state folder is made as the state store makes it, private to the user.
    const QByteArray state = VolumeStore::StateFolder();
    for (qsizetype i = 1; i < state.size(); ++i) {
        if (state.at(i) == '/')
            mkdir(state.left(i).constData(), 0700);
    }
    mkdir(state.constData(), 0700);
    const QByteArray own = state + "/run";
    if (MakePrivateFolder(own))
        return QFile::decodeName(own);
    return QString();
}

QString SingleInstance::CommandChannelPath()
{
    const QString strFolder = RuntimeFolder();
    if (strFolder.isEmpty())
        return QString();
    return strFolder + QStringLiteral("/Vaultrix.command");
}

bool SingleInstance::PeerIsThisUser(qintptr intSocket)
{
    struct ucred credentials
    {
    };
    socklen_t intSize = sizeof credentials;
    return intSocket >= 0 &&
           getsockopt(int(intSocket), SOL_SOCKET, SO_PEERCRED, &credentials, &intSize) == 0 &&
           intSize == sizeof credentials && credentials.uid == getuid();
}
