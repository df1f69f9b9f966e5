#include "platform/ShellJob.h"

#include <QScopeGuard>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sys/file.h>
#include <sys/random.h>
#include <thread>

namespace ShellJobs {

BatchWriteBack::~BatchWriteBack()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
    Forget();
}

void BatchWriteBack::Written(int fd, qint64 lngBytes)
{
    m_bytes += lngBytes;
    if (++m_files < FlushEveryFiles && m_bytes < FlushEveryBytes)
        return;
    m_files = 0;
    m_bytes = 0;
    {
        const std::lock_guard lock(m_mutex);
        if (m_waiting >= 0 || m_noThread)
            return;
        if (!m_thread.joinable()) {
            try {
                m_thread = std::thread([this] { Run(); });
            } catch (const std::system_error&) {
                // The job's own flush writes it all at the end.
                m_noThread = true;
                return;
            }
        }
        // Its own descriptor: the copy closes the file whenever it likes.
        m_waiting = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    }
    m_wake.notify_one();
}

void BatchWriteBack::Forget()
{
    const std::lock_guard lock(m_mutex);
    if (m_waiting >= 0)
        close(m_waiting);
    m_waiting = -1;
}

void BatchWriteBack::Run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || m_waiting >= 0; });
        if (m_stop)
            return;
        const int fd = std::exchange(m_waiting, -1);
        lock.unlock();
        syncfs(fd);
        close(fd);
        lock.lock();
    }
}

Path ShellJob::NextTempName()
{
    // Random names, so that no two jobs (nor a job and what a killed one left) can meet;
    // short, so that a temporary beside a target of maximal length is still a valid name.
    if (m_random == 0) {
        if (getrandom(&m_random, sizeof m_random, 0) != sizeof m_random)
            m_random = quint64(getpid()) * 0x9E3779B97F4A7C15ULL ^ quint64(time(nullptr));
        m_random |= 1;
    }
    // xorshift64*: cheap and well spread for names.
    m_random ^= m_random >> 12;
    m_random ^= m_random << 25;
    m_random ^= m_random >> 27;
    quint64 value = m_random * 0x2545F4914F6CDD1DULL;
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    Path name(TempPrefix);
    for (int i = 0; i < TempRandomChars; ++i) {
        name += digits[value % 36];
        value /= 36;
    }
    return name + TempSuffix;
}

int ShellJob::CreateTemp(const Folder& folder, mode_t mode, Path* pName)
{
    for (int intTry = 0; intTry < 100; ++intTry) {
        *pName = NextTempName();
        const int fd = openat(folder.fd, pName->constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) {
            // Held while the file lives under this name: a job cleaning the folder after
            // a crash takes only files nobody holds.
            flock(fd, LOCK_EX | LOCK_NB);
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

void ShellJob::RemoveLeftovers(const Folder& folder, bool bOnce)
{
    if (bOnce && !m_cleaned.insert({folder.dev, folder.ino}).second)
        return;
    // Verified copies wait closed, without a lock of their own, for their read-back; the
    // job that holds them holds the folder. A held folder keeps its temporaries until a
    // later copy finds it free.
    const int hold = openat(folder.fd, ".", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (hold >= 0 && flock(hold, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        close(hold);
        return;
    }
    const auto release = qScopeGuard([hold] {
        if (hold >= 0)
            close(hold);
    });
    ForEachName(folder.fd, [&](const char* pszName) {
        if (!(bOlderLeftovers ? IsShellTemporaryName(pszName)
                              : IsCurrentShellTemporaryName(pszName)))
            return true;
        struct stat stInfo;
        if (fstatat(folder.fd, pszName, &stInfo, AT_SYMLINK_NOFOLLOW) != 0)
            return true;
        if (S_ISLNK(stInfo.st_mode)) {
            unlinkat(folder.fd, pszName, 0);
            return true;
        }
        if (!S_ISREG(stInfo.st_mode))
            return true;
        const int fd =
            openat(folder.fd, pszName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            return true;
        // A file another job is still writing is locked by it.
        struct stat stOpen;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &stOpen) == 0 &&
            stOpen.st_ino == stInfo.st_ino)
            unlinkat(folder.fd, pszName, 0);
        close(fd);
        return true;
    });
}

bool ShellJob::Flush()
{
    m_writeBack.Forget();
    if (m_pending.empty())
        return true;
    // The data reaches the disk before a rename makes it replace a target: a crash or a
    // full disk can never leave a half-written file where a good one stood.
    // A batch is flushed with one call per file system, which costs about as much as one
    // file's flush; a file system that cannot tell is asked file by file.
    int intError = 0;
    bool bSynced = m_pending.size() > 1;
    std::vector<dev_t> devices;
    for (const Pending& pending : m_pending) {
        if (!bSynced)
            break;
        if (std::find(devices.begin(), devices.end(), pending.folder->dev) != devices.end())
            continue;
        devices.push_back(pending.folder->dev);
        if (syncfs(pending.fd) != 0)
            bSynced = false;
    }
    if (pVerify)
        bSynced = ReadBackPending(bSynced);
    // Each file whose own data is safe takes its name: one that fails does not hold back
    // the others. The file each one replaces is held open meanwhile: giving back its
    // blocks (with discards to the device) then happens off this thread, after the renames.
    std::vector<int> lstReplaced;
    lstReplaced.reserve(m_pending.size());
    for (Pending& pending : m_pending) {
        const int dirFd = pending.folder->fd;
        int intFileError = 0;
        if (!bSynced && fsync(pending.fd) != 0)
            intFileError = FileErrorFromErrno(errno);
        if (!intFileError) {
            const int replaced =
                openat(dirFd, pending.name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
            if (replaced >= 0)
                lstReplaced.push_back(replaced);
            int intRenamed =
                renameat(dirFd, pending.temp.constData(), dirFd, pending.name.constData());
            if (intRenamed != 0) {
                const Path substitute = LearnRefusedName(*pending.folder, pending.name, errno);
                if (!substitute.isEmpty()) {
                    pending.name = substitute;
                    intRenamed =
                        renameat(dirFd, pending.temp.constData(), dirFd, pending.name.constData());
                }
            }
            if (intRenamed != 0) {
                const int intErrno = errno;
                if (pMisses &&
                    (intErrno == EINVAL || intErrno == ENOENT || intErrno == ENAMETOOLONG)) {
                    // Refused even under its substitute: noted, the rest goes on.
                    unlinkat(dirFd, pending.temp.constData(), 0);
                    pMisses->push_back({pending.source, CopyMissCause::NameRefused});
                    if (pending.item < notCopied.size())
                        notCopied[pending.item] = 1;
                    close(pending.fd);
                    pending.fd = -1;
                    if (--pending.folder->pendingRenames == 0 && pending.folder->finishWaiting)
                        FinishFolder(*pending.folder);
                    continue;
                }
                intFileError = FileErrorFromErrno(intErrno == EISDIR ? EEXIST : intErrno);
            }
        }
        if (pending.fd >= 0 && close(pending.fd) != 0 && !intFileError)
            intFileError = FileErrorFromErrno(errno);
        pending.fd = -1;
        if (intFileError) {
            unlinkat(dirFd, pending.temp.constData(), 0);
            if (pending.item < notCopied.size())
                notCopied[pending.item] = 1;
            if (!intError)
                intError = intFileError;
        } else {
            Record(pending.source, pending.stSource);
            if (pVerify)
                pVerify->AddVerified(dirFd, pending.name, pending.hash);
        }
        if (--pending.folder->pendingRenames == 0 && pending.folder->finishWaiting)
            FinishFolder(*pending.folder);
    }
    if (!lstReplaced.empty()) {
        std::thread([lstReplaced = std::move(lstReplaced)] {
            for (const int fd : lstReplaced)
                close(fd);
        }).detach();
    }
    m_pending.clear();
    m_pendingBytes = 0;
    if (!m_readBackFailed.empty())
        RetryReadBackFailures();
    if (intError)
        return Fail(intError);
    return true;
}

void ShellJob::Discard()
{
    m_writeBack.Forget();
    for (Pending& pending : m_pending) {
        if (pending.fd >= 0)
            close(pending.fd);
        unlinkat(pending.folder->fd, pending.temp.constData(), 0);
        if (--pending.folder->pendingRenames == 0 && pending.folder->finishWaiting)
            FinishFolder(*pending.folder);
    }
    m_pending.clear();
    m_pendingBytes = 0;
}

bool ShellJob::SyncDestinations()
{
    // One flush per destination file system, before the caller hears of success: what
    // the caller then records as backed up is on the disk, not in memory.
    bool bOk = true;
    for (const FolderRef& folder : m_destDevices) {
        if (syncfs(folder->fd) != 0 && fsync(folder->fd) != 0)
            bOk = false;
    }
    m_destDevices.clear();
    return bOk;
}

} // namespace ShellJobs

using namespace ShellJobs;

bool IsCurrentShellTemporaryName(const char* pszName)
{
    const size_t intLen = std::strlen(pszName);
    const size_t intPrefix = sizeof TempPrefix - 1, intSuffix = sizeof TempSuffix - 1;
    if (intLen != intPrefix + TempRandomChars + intSuffix ||
        std::memcmp(pszName, TempPrefix, intPrefix) != 0 ||
        std::memcmp(pszName + intLen - intSuffix, TempSuffix, intSuffix) != 0)
        return false;
    for (size_t i = intPrefix; i < intPrefix + TempRandomChars; ++i) {
        const char ch = pszName[i];
        if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z')))
            return false;
    }
    return true;
}

bool IsShellTemporaryName(const char* pszName)
{
    if (IsCurrentShellTemporaryName(pszName))
        return true;
    const size_t intLen = std::strlen(pszName);
    const size_t intSuffix = sizeof TempSuffix - 1;
    // The names earlier versions gave: ".vx<pid>-<counter>.part".
    if (intLen < 10 || std::memcmp(pszName, ".vx", 3) != 0 ||
        std::memcmp(pszName + intLen - intSuffix, TempSuffix, intSuffix) != 0)
        return false;
    size_t i = 3, intDigits = 0;
    for (; i < intLen - intSuffix && pszName[i] >= '0' && pszName[i] <= '9'; ++i)
        ++intDigits;
    if (intDigits == 0 || i >= intLen - intSuffix || pszName[i] != '-')
        return false;
    const size_t intStart = ++i;
    for (; i < intLen - intSuffix; ++i) {
        if (pszName[i] < '0' || pszName[i] > '9')
            return false;
    }
    return i > intStart;
}
