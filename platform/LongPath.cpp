/*
 * Opens, stats, creates and enters host paths longer than PATH_MAX by opening the item's parent
 * folder in runs the kernel accepts and naming the last name relative to it; a path that fits goes
 * straight to the plain call. Parent holds that folder handle, closes it when it goes out of
 * scope, and hands out AT_FDCWD with the whole path when no walk was needed.
 */
#include "platform/LongPath.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <unistd.h>

namespace LongPath {

namespace {

bool Fits(const QByteArray& path)
{
    // Strictly less, since PATH_MAX counts the terminating NUL.
    return path.size() < PATH_MAX;
}

// Opens the folder path[0, intEnd) step by step; -1 with errno on failure.
int OpenFolderPrefix(const QByteArray& path, qsizetype intEnd)
{
    int fd = AT_FDCWD;
    qsizetype intFrom = 0;
    while (intFrom < intEnd) {
        // The longest run of whole names that the kernel takes at once.
        qsizetype intCut = intEnd;
        if (intCut - intFrom >= PATH_MAX) {
            // Cut at the last slash that keeps the run under PATH_MAX: with PATH_MAX 4096 and 6000
            // bytes to open, a slash at 4000 gives a first run of bytes 0 to 3999, and the
            // remaining 1999 bytes then fit whole. A single name too long for one run fails with
            // ENAMETOOLONG.
            intCut = path.lastIndexOf('/', intFrom + PATH_MAX - 1);
            if (intCut <= intFrom) {
                if (fd != AT_FDCWD)
                    close(fd);
                errno = ENAMETOOLONG;
                return -1;
            }
        }
        QByteArray part = path.mid(intFrom, intCut - intFrom);
        if (part.isEmpty())
            part = "/";
        const int next = openat(fd, part.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        // errno is saved before close() can overwrite it.
        const int intErrno = errno;
        if (fd != AT_FDCWD)
            close(fd);
        if (next < 0) {
            errno = intErrno;
            return -1;
        }
        fd = next;
        intFrom = intCut;
        // Slashes are skipped so the next run is relative to fd; openat would ignore fd for a name
        // that starts with a slash.
        while (intFrom < intEnd && path.at(intFrom) == '/')
            ++intFrom;
    }
    return fd;
}

} // namespace

int Open(const QByteArray& path, int intFlags, mode_t mode)
{
    if (Fits(path))
        return open(path.constData(), intFlags, mode);
    const Parent parent(path);
    if (!parent.IsOpen())
        return -1;
    return openat(parent.Fd(), parent.Name(), intFlags, mode);
}

Parent::Parent(const QByteArray& path) : m_fd(AT_FDCWD)
{
    if (Fits(path)) {
        m_name = path;
        return;
    }
    qsizetype intSlash = path.size() - 1;
    while (intSlash > 0 && path.at(intSlash) == '/')
        --intSlash;
    intSlash = path.lastIndexOf('/', intSlash);
    if (intSlash < 0) {
        m_fd = -1;
        errno = ENAMETOOLONG;
        return;
    }
    m_name = path.mid(intSlash + 1);
    while (m_name.endsWith('/'))
        m_name.chop(1);
    // A slash at index 0 means the parent is the root, opened as the one-byte prefix "/".
    m_fd = OpenFolderPrefix(path, intSlash == 0 ? 1 : intSlash);
    m_owned = m_fd >= 0;
}

Parent::~Parent()
{
    if (m_owned)
        close(m_fd);
}

int Stat(const QByteArray& path, struct stat* pInfo, bool bFollow)
{
    const Parent parent(path);
    if (!parent.IsOpen())
        return -1;
    return fstatat(parent.Fd(), parent.Name(), pInfo, bFollow ? 0 : AT_SYMLINK_NOFOLLOW);
}

int MakeFolder(const QByteArray& path, mode_t mode)
{
    const Parent parent(path);
    if (!parent.IsOpen())
        return -1;
    return mkdirat(parent.Fd(), parent.Name(), mode);
}

int ChangeFolder(const QByteArray& path)
{
    if (Fits(path))
        return chdir(path.constData());
    const int fd = Open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    const int intResult = fchdir(fd);
    const int intErrno = errno;
    close(fd);
    errno = intErrno;
    return intResult;
}

} // namespace LongPath
