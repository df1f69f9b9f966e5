#include "platform/ShellJob.h"
#include "platform/Trash.h"

namespace ShellJobs {

namespace {

// Opens a folder of a tree being deleted for good so that its names can be removed. A
// read-only folder (the copy of a read-only source folder keeps its mode) is lent its
// owner's read, write and search bits for the delete, as an archive stamp is written on a
// read-only file; only folders inside the item being deleted come here, never the folder
// that holds it. -1 with errno on failure.
int OpenFolderToEmpty(int parentFd, const char* pszName, const struct stat& stInfo)
{
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    if ((stInfo.st_mode & 0700) == 0700 || stInfo.st_uid != geteuid())
        return openat(parentFd, pszName, flags);
    int fd = openat(parentFd, pszName, flags);
    if (fd < 0) {
        if (errno != EACCES)
            return -1;
        // Not even readable: the bits are lent by name, never through a link.
        if (fchmodat(parentFd, pszName, (stInfo.st_mode & 07777) | 0700, AT_SYMLINK_NOFOLLOW) != 0)
            return -1;
        fd = openat(parentFd, pszName, flags);
        struct stat stOpen;
        if (fd < 0 || fstat(fd, &stOpen) != 0 || stOpen.st_ino != stInfo.st_ino ||
            stOpen.st_dev != stInfo.st_dev) {
            const int intErrno = fd < 0 ? errno : EACCES;
            if (fd >= 0)
                close(fd);
            errno = intErrno;
            return -1;
        }
        return fd;
    }
    if (fchmod(fd, (stInfo.st_mode & 07777) | 0700) != 0) {
        const int intErrno = errno;
        close(fd);
        errno = intErrno;
        return -1;
    }
    return fd;
}

} // namespace

bool ShellJob::RemoveTree(int parentFd, const char* pszName, const Path& path)
{
    if (Stopped())
        return false;
    struct stat stInfo;
    if (fstatat(parentFd, pszName, &stInfo, AT_SYMLINK_NOFOLLOW) != 0)
        return Fail(ErrorFor(path, errno));
    SetCurrent(path);
    if (!S_ISDIR(stInfo.st_mode)) {
        if (unlinkat(parentFd, pszName, 0) != 0)
            return Fail(FileErrorFromErrno(errno));
        filesDone.fetch_add(1, std::memory_order_relaxed);
        return true;
    }
    const int fd = OpenFolderToEmpty(parentFd, pszName, stInfo);
    if (fd < 0)
        return Fail(FileErrorFromErrno(errno));
    // Names are removed as the folder is read. A file system may pass over a name when
    // others go meanwhile: a folder that is not empty after a pass is read again.
    bool bOk = true;
    for (int intPass = 0;; ++intPass) {
        const bool bRead = ForEachName(fd, [&](const char* pszChild) {
            bOk = RemoveTree(fd, pszChild, Join(path, pszChild));
            return bOk;
        });
        if (!bRead)
            bOk = Fail(FileErrorFromErrno(errno));
        if (!bOk)
            break;
        if (unlinkat(parentFd, pszName, AT_REMOVEDIR) == 0)
            break;
        if (errno != ENOTEMPTY || intPass >= 3) {
            bOk = Fail(FileErrorFromErrno(errno));
            break;
        }
    }
    // A folder that stays keeps the mode it had.
    if (!bOk && (stInfo.st_mode & 0700) != 0700)
        fchmod(fd, stInfo.st_mode & 07777);
    close(fd);
    return bOk;
}

void ShellJob::RunDelete(const Item& item)
{
    if (bToTrash) {
        SetCurrent(item.source);
        const int intCode = Trash::MoveToTrash(item.source);
        if (intCode)
            Fail(intCode);
        else
            filesDone.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    const LongPath::Parent parent(item.source);
    if (!parent.IsOpen()) {
        Fail(ErrorFor(item.source, errno));
        return;
    }
    RemoveTree(parent.Fd(), parent.Name(), item.source);
}

} // namespace ShellJobs
