#include "platform/HostAttributes.h"
#include "platform/ShellJob.h"
#include "platform/VolumeStore.h"

#include <algorithm>
#include <climits>
#include <deque>
#include <cstdio>
#include <optional>
#include <sys/file.h>
#include <sys/xattr.h>
#include <thread>

namespace ShellJobs {

namespace {

// The process's umask, read without changing it; every bit set when it cannot be told.
mode_t ProcessUmask()
{
    static const mode_t mask = [] {
        mode_t value = 07777;
        if (FILE* file = std::fopen("/proc/self/status", "re")) {
            char line[256];
            while (std::fgets(line, sizeof line, file)) {
                unsigned int intMask = 0;
                if (std::sscanf(line, "Umask: %o", &intMask) == 1) {
                    value = mode_t(intMask);
                    break;
                }
            }
            std::fclose(file);
        }
        return value;
    }();
    return mask;
}

} // namespace

bool ShellJob::CopyItem(const FolderRef& src, const Path& name, const Path& sourcePath,
                        const FolderRef& dest, const struct stat& stInfo, bool bTop, bool bFollow)
{
    if (Stopped())
        return false;
    SetCurrent(sourcePath);
    // A pipe, a device or a socket has no content to keep: asked for by name it is
    // refused; inside a tree of a backup it is reported, and the copy does not count as
    // complete; other copies pass over it as the folder walk does.
    if (!S_ISLNK(stInfo.st_mode) && !S_ISREG(stInfo.st_mode) && !S_ISDIR(stInfo.st_mode)) {
        if (bTop)
            return Fail(FileErrorCode::PathFileAccess);
        return pMisses ? Miss(CopyMissCause::NotAFile, sourcePath) : true;
    }
    if (NameWouldChange(*src, *dest, name))
        return Miss(CopyMissCause::StandInName, sourcePath);
    const Path destName = TargetName(*src, *dest, name);
    if (S_ISLNK(stInfo.st_mode))
        return CopyLink(src, name, destName, sourcePath, dest, stInfo);
    if (S_ISREG(stInfo.st_mode))
        return CopyFile(src, name, destName, sourcePath, dest, bTop, bFollow);
    return CopyFolder(src, name, destName, sourcePath, dest, stInfo, bFollow);
}

std::map<Path, CopyMissCause> ShellJob::Twins(std::vector<Path> names,
                                              const NarrowDrive::Limits& limits)
{
    std::map<Path, CopyMissCause> twins;
    if (!limits.ignoresCase && !limits.refusedNames)
        return twins;
    std::sort(names.begin(), names.end());
    std::set<Path> stored, folded;
    for (const Path& name : names) {
        const Path key = limits.refusedNames ? NarrowDrive::Substitute(name) : name;
        if (!stored.insert(key).second)
            twins[name] = CopyMissCause::NameRefused;
        else if (limits.ignoresCase && !folded.insert(NarrowDrive::FoldCase(key)).second)
            twins[name] = CopyMissCause::CaseClash;
    }
    return twins;
}

void ShellJob::EndFolder(const FolderRef& folder, mode_t mode, const struct stat* pTimes)
{
    folder->mode = mode;
    folder->setTimes = pTimes != nullptr;
    if (pTimes) {
        folder->times[0] = pTimes->st_atim;
        folder->times[1] = pTimes->st_mtim;
    }
    if (folder->pendingRenames > 0)
        folder->finishWaiting = true;
    else
        FinishFolder(*folder);
}

bool ShellJob::CopyFolder(const FolderRef& src, const Path& name, const Path& destName,
                          const Path& sourcePath, const FolderRef& dest, const struct stat& stInfo,
                          bool bFollow)
{
    const mode_t mode = stInfo.st_mode & 07777;
    // Made with its final mode where the umask leaves it whole, so that not even a copy
    // killed at this moment leaves a folder that only its owner can open.
    Path stored = destName;
    struct stat stTarget;
    bool bNew = false;
    if (fstatat(dest->fd, stored.constData(), &stTarget, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISDIR(stTarget.st_mode))
            return Fail(FileErrorCode::FileAlreadyExists);
    } else if (errno != ENOENT && errno != EINVAL) {
        return Fail(FileErrorFromErrno(errno));
    } else if (mkdirat(dest->fd, stored.constData(), (mode | 0700) & 0777) != 0) {
        const int intErrno = errno;
        const Path substitute = LearnRefusedName(*dest, stored, intErrno);
        if (substitute.isEmpty()) {
            if (intErrno == EINVAL || intErrno == ENAMETOOLONG)
                return Miss(CopyMissCause::NameRefused, sourcePath);
            return Fail(FileErrorFromErrno(intErrno));
        }
        stored = substitute;
        if (fstatat(dest->fd, stored.constData(), &stTarget, AT_SYMLINK_NOFOLLOW) == 0) {
            if (!S_ISDIR(stTarget.st_mode))
                return Fail(FileErrorCode::FileAlreadyExists);
        } else if (mkdirat(dest->fd, stored.constData(), (mode | 0700) & 0777) != 0) {
            if (errno == EINVAL || errno == ENOENT || errno == ENAMETOOLONG)
                return Miss(CopyMissCause::NameRefused, sourcePath);
            return Fail(FileErrorFromErrno(errno));
        } else {
            bNew = true;
        }
    } else {
        bNew = true;
    }
    const FolderRef source =
        TakeFolder(openat(src->fd, name.constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC | (bFollow ? 0 : O_NOFOLLOW)));
    if (!source)
        return Fail(FileErrorFromErrno(errno));
    ProbeCase(*dest);
    const FolderRef target = TakeFolder(
        openat(dest->fd, stored.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!target)
        return Fail(FileErrorFromErrno(errno));
    target->made = bNew;
    // While it is filled the folder must take new names, whatever its final mode; it gets
    // the mode at once where that allows this, so that a copy stopped half-way (even
    // killed) leaves no folder that only its owner can open.
    if (bNew) {
        if ((mode | 0700) != 0700)
            fchmod(target->fd, mode | 0700);
    } else {
        if ((stTarget.st_mode & 0700) != 0700)
            fchmod(target->fd, (stTarget.st_mode & 07777) | 0700);
        RemoveLeftovers(*target, false);
    }
    char attrib[32];
    const ssize_t intLen = fgetxattr(source->fd, HostAttributes::AttribName, attrib, sizeof attrib);
    if (intLen > 0 &&
        (fsetxattr(target->fd, HostAttributes::AttribName, attrib, size_t(intLen), 0) != 0 ||
         LimitsFor(*target).noXattr)) {
        // Kept in the state store, as a file's are, for a restore to give back.
        char path[PATH_MAX];
        char link[64];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", target->fd);
        const ssize_t intPathLen = readlink(link, path, sizeof path - 1);
        if (intPathLen > 0)
            VolumeStore::Write(QByteArray(path, int(intPathLen)), HostAttributes::AttribRecord,
                               QByteArray(attrib, int(intLen)));
    }
    // On a drive that ignores letter case two names that differ only by it are one file,
    // and where it refuses names two may have one substitute: the second must not replace
    // its sibling's copy. Only there are a folder's names held all at once, to find them.
    std::map<Path, CopyMissCause> twins;
    const NarrowDrive::Limits& limits = LimitsFor(*target);
    if (limits.ignoresCase || limits.refusedNames) {
        std::vector<Path> names;
        if (!ListNames(source->fd, &names))
            return Fail(FileErrorFromErrno(errno));
        twins = Twins(std::move(names), limits);
    }
    bool bOk = true;
    auto copyChild = [&](const Path& child) {
        const auto twin = twins.find(child);
        if (twin != twins.end())
            return Miss(twin->second, Join(sourcePath, child));
        struct stat stChild;
        if (fstatat(source->fd, child.constData(), &stChild, AT_SYMLINK_NOFOLLOW) != 0) {
            // Removed while the folder was read: no longer part of it.
            if (errno == ENOENT)
                return true;
            return Fail(FileErrorFromErrno(errno));
        }
        return CopyItem(source, child, Join(sourcePath, child), target, stChild, false, false);
    };
    // The first part of the next few files is asked of the disk while one is copied, so
    // that the disk reads several at once rather than one after another.
    std::deque<Path> ahead;
    const bool bRead = ForEachName(source->fd, [&](const char* pszChild, unsigned char type) {
        // Our own temporaries are never part of what is copied.
        if (IsShellTemporaryName(pszChild))
            return true;
        if (type == DT_REG) {
            // Only what the folder says is a file: opening a device may do something.
            const int fd = openat(source->fd, pszChild,
                                  O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            if (fd >= 0) {
                posix_fadvise(fd, 0, ReadAheadBytes, POSIX_FADV_WILLNEED);
                close(fd);
            }
        }
        ahead.emplace_back(pszChild);
        if (ahead.size() <= ReadAheadFiles)
            return true;
        bOk = copyChild(ahead.front());
        ahead.pop_front();
        return bOk;
    });
    while (bRead && bOk && !ahead.empty()) {
        bOk = copyChild(ahead.front());
        ahead.pop_front();
    }
    if (!bRead)
        return Fail(FileErrorFromErrno(errno));
    if (!bOk)
        return false;
    EndFolder(target, mode, &stInfo);
    return true;
}

bool ShellJob::CopyLink(const FolderRef& src, const Path& name, const Path& destName,
                        const Path& sourcePath, const FolderRef& dest, const struct stat& stInfo)
{
    QByteArray link(int(stInfo.st_size > 0 ? stInfo.st_size + 1 : PATH_MAX), Qt::Uninitialized);
    const ssize_t intLen = readlinkat(src->fd, name.constData(), link.data(), size_t(link.size()));
    if (intLen < 0)
        return Fail(FileErrorFromErrno(errno));
    link.truncate(int(intLen));
    Path temp;
    int intTry = 0;
    for (;;) {
        temp = NextTempName();
        if (symlinkat(link.constData(), dest->fd, temp.constData()) == 0)
            break;
        // FAT and exFAT hold no links.
        if (errno == ENOSYS || errno == EPERM || errno == EOPNOTSUPP)
            return Miss(CopyMissCause::LinkRefused, sourcePath);
        if (errno != EEXIST || ++intTry >= 100)
            return Fail(FileErrorFromErrno(errno));
    }
    const struct timespec times[2] = {stInfo.st_atim, stInfo.st_mtim};
    utimensat(dest->fd, temp.constData(), times, AT_SYMLINK_NOFOLLOW);
    Path stored = destName;
    int intRenamed = renameat(dest->fd, temp.constData(), dest->fd, stored.constData());
    if (intRenamed != 0) {
        const Path substitute = LearnRefusedName(*dest, stored, errno);
        if (!substitute.isEmpty()) {
            stored = substitute;
            intRenamed = renameat(dest->fd, temp.constData(), dest->fd, stored.constData());
        }
    }
    if (intRenamed != 0) {
        const int intErrno = errno;
        unlinkat(dest->fd, temp.constData(), 0);
        if (intErrno == EINVAL || intErrno == ENAMETOOLONG)
            return Miss(CopyMissCause::NameRefused, sourcePath);
        return Fail(FileErrorFromErrno(intErrno == EISDIR ? EEXIST : intErrno));
    }
    Record(sourcePath, stInfo);
    filesDone.fetch_add(1, std::memory_order_relaxed);
    return true;
}

namespace {

// Where the drive keeps no modes or no attributes, the state store keeps those of the
// source for the copy, so that a restore gives the file back as it was. bAlways: the drive
// is known to keep neither.
void KeepModeAndAttributes(Folder& dest, const Path& name, mode_t mode, int out,
                           const QByteArray& notKept, bool bAlways)
{
    struct stat stOut;
    const bool bModeKept = !bAlways && fstat(out, &stOut) == 0 && (stOut.st_mode & 07777) == mode;
    if (bModeKept && notKept.isEmpty())
        return;
    if (dest.hostPath.isEmpty()) {
        char path[PATH_MAX];
        char link[64];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", dest.fd);
        const ssize_t intLen = readlink(link, path, sizeof path - 1);
        if (intLen <= 0)
            return;
        dest.hostPath = QByteArray(path, int(intLen));
    }
    const QByteArray copy = dest.hostPath + '/' + name;
    VolumeStore::Write(copy, HostAttributes::ModeRecord,
                       bModeKept ? QByteArray() : QByteArray::number(uint(mode), 8));
    VolumeStore::Write(copy, HostAttributes::AttribRecord, notKept);
}

} // namespace

bool ShellJob::CopyFile(const FolderRef& src, const Path& name, const Path& destName,
                        const Path& sourcePath, const FolderRef& dest, bool bTop, bool bFollow)
{
    // Non-blocking, so that a pipe put in the file's place cannot hang the copy.
    const int in =
        openat(src->fd, name.constData(),
               O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | (bFollow ? 0 : O_NOFOLLOW));
    if (in < 0) {
        // Gone since its folder was read: nothing is left to copy.
        if (errno == ENOENT && (!bTop || bSkipVanished))
            return true;
        return Fail(FileErrorFromErrno(errno));
    }
    // The state of the file as it is read now, which is what its record will name.
    struct stat stInfo;
    if (fstat(in, &stInfo) != 0) {
        const int intErrno = errno;
        close(in);
        return Fail(FileErrorFromErrno(intErrno));
    }
    if (!S_ISREG(stInfo.st_mode)) {
        close(in);
        if (bTop)
            return Fail(FileErrorCode::PathFileAccess);
        return pMisses ? Miss(CopyMissCause::NotAFile, sourcePath) : true;
    }
    // Known before a byte is written: the rest of the copy goes on.
    const NarrowDrive::Limits& limits = LimitsFor(*dest);
    if (limits.maxFileSize > 0 && stInfo.st_size > limits.maxFileSize) {
        close(in);
        return Miss(CopyMissCause::TooLarge, sourcePath);
    }
    // A drive without Unix modes or with coarse times (FAT, exFAT) takes what it can.
    const bool bNarrowDest = limits.IsNarrow();
    // Made with its final permission bits where the umask lets it, which saves a call per
    // file; otherwise private until they are set. A read-only file too: its attributes
    // can only be written while its owner may write it.
    const mode_t mode = stInfo.st_mode & 07777;
    const bool bSetMode = (mode & 07000) || (mode & ProcessUmask()) || !(mode & S_IWUSR);
    Path temp;
    const int out = CreateTemp(*dest, bSetMode ? 0600 : mode, &temp);
    if (out < 0) {
        const int intErrno = errno;
        close(in);
        return Fail(FileErrorFromErrno(intErrno));
    }
    if (stInfo.st_size >= ChunkBytes)
        posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);
    m_tooLarge = false;
    std::optional<CopyVerify::Hasher> hasher;
    if (pVerify)
        hasher.emplace();
    m_hasher = hasher ? &*hasher : nullptr;
    bool bOk = CopyData(in, out, stInfo);
    m_hasher = nullptr;
    // A cancel that came while the data was copied keeps the file from taking its name.
    if (bOk && Stopped())
        bOk = false;
    if (bOk) {
        // Hidden and system travel with the file; the archive stamp does not, so that
        // the copy counts as a new file.
        char attrib[32];
        const ssize_t intLen = fgetxattr(in, HostAttributes::AttribName, attrib, sizeof attrib);
        const bool bAttribKept = intLen <= 0 || (fsetxattr(out, HostAttributes::AttribName, attrib,
                                                           size_t(intLen), 0) == 0 &&
                                                 !limits.noXattr);
        const struct timespec times[2] = {stInfo.st_atim, stInfo.st_mtim};
        if (bSetMode && fchmod(out, mode) != 0 && !bNarrowDest && errno != EPERM &&
            errno != EOPNOTSUPP)
            bOk = Fail(FileErrorFromErrno(errno));
        else if (futimens(out, times) != 0 && !bNarrowDest)
            bOk = Fail(FileErrorFromErrno(errno));
        if (bOk && bNarrowDest)
            KeepModeAndAttributes(*dest, destName, mode, out,
                                  bAttribKept ? QByteArray() : QByteArray(attrib, int(intLen)),
                                  limits.noXattr);
    }
    close(in);
    if (!bOk) {
        close(out);
        unlinkat(dest->fd, temp.constData(), 0);
        if (m_tooLarge) {
            m_tooLarge = false;
            return Miss(CopyMissCause::TooLarge, sourcePath);
        }
        return false;
    }
    // Where no file stood the complete temporary takes the name at once; the flush at the
    // end of the job makes it durable before anyone records it as copied. A replacement
    // waits for a flush before its rename: a crash between the rename and the write-back
    // must never swap a good file for an empty one. The rename refuses to replace, so a
    // target that appeared meanwhile takes the safe way.
    Path stored = destName;
    // A verified copy waits with the replacements: it takes its name once it read back.
    const int intRenamed = pVerify ? EEXIST : RenameNew(*dest, temp, &stored);
    if (intRenamed == 0) {
        if (close(out) != 0) {
            const int intErrno = errno;
            unlinkat(dest->fd, stored.constData(), 0);
            return Fail(FileErrorFromErrno(intErrno));
        }
        Record(sourcePath, stInfo);
        filesDone.fetch_add(1, std::memory_order_relaxed);
        return true;
    }
    if (intRenamed != EEXIST) {
        close(out);
        unlinkat(dest->fd, temp.constData(), 0);
        if (intRenamed == ENAMETOOLONG || intRenamed == ENOENT || intRenamed == EINVAL)
            return Miss(CopyMissCause::NameRefused, sourcePath);
        return Fail(FileErrorFromErrno(intRenamed));
    }
    ++dest->pendingRenames;
    m_pending.push_back({out, dest, temp, stored, m_item, sourcePath, stInfo});
    if (pVerify && !HoldForReadBack(*hasher, bTop, bFollow))
        return false;
    m_pendingBytes += stInfo.st_size;
    filesDone.fetch_add(1, std::memory_order_relaxed);
    if (int(m_pending.size()) >= (pVerify ? CopyVerify::BatchFiles : BatchFiles) ||
        m_pendingBytes >= BatchBytes)
        return Flush();
    return true;
}

int ShellJob::RenameNew(Folder& dest, const Path& temp, Path* pStored)
{
    Learnt& learnt = m_learnt[dest.dev];
    auto rename = [&](const Path& name) {
        if (!learnt.noRenameNoReplace) {
            if (renameat2(dest.fd, temp.constData(), dest.fd, name.constData(), RENAME_NOREPLACE) ==
                0)
                return 0;
            if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
                return errno;
            // User-space drivers (exFAT, NTFS) do not take the flag: the target is looked
            // for instead, once the flag is known to be refused.
            struct stat stProbe;
            if (fstatat(dest.fd, temp.constData(), &stProbe, AT_SYMLINK_NOFOLLOW) != 0 ||
                fstatat(dest.fd, name.constData(), &stProbe, AT_SYMLINK_NOFOLLOW) == 0)
                return EINVAL;
            learnt.noRenameNoReplace = true;
        }
        // In a folder this job made, only the job's own names stand, each given once.
        struct stat stTarget;
        if (!dest.made) {
            if (fstatat(dest.fd, name.constData(), &stTarget, AT_SYMLINK_NOFOLLOW) == 0)
                return EEXIST;
            if (errno != ENOENT)
                return errno;
        }
        return renameat(dest.fd, temp.constData(), dest.fd, name.constData()) == 0 ? 0 : errno;
    };
    int intErrno = rename(*pStored);
    if (intErrno == ENOENT || intErrno == EINVAL) {
        // The name was refused for its characters (exFAT answers "no such file").
        const Path substitute = LearnRefusedName(dest, *pStored, intErrno);
        if (!substitute.isEmpty()) {
            *pStored = substitute;
            intErrno = rename(*pStored);
        }
    }
    // A target there, or a flag refused where the target could not be told: the safe way.
    if (intErrno == EINVAL && !learnt.noRenameNoReplace)
        return EEXIST;
    return intErrno;
}

FolderRef ShellJob::OpenDestination(const Path& path, int* pintError)
{
    *pintError = 0;
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    int fd = LongPath::Open(path, flags);
    if (fd < 0 && errno == ENOENT) {
        // The destination folder is made when missing, as the shell does; on a drive that
        // refuses some names, a folder may stand under its substitute.
        fd = OpenMadeFolder(path);
        if (fd < 0) {
            const int intErrno = errno;
            *pintError =
                intErrno == ENOTDIR ? FileErrorCode::PathNotFound : ErrorFor(path, intErrno);
            return nullptr;
        }
    }
    FolderRef folder = TakeFolder(fd);
    if (!folder) {
        *pintError = errno == ENOTDIR ? FileErrorCode::PathNotFound : ErrorFor(path, errno);
        return nullptr;
    }
    bool bKnown = false;
    for (const FolderRef& known : m_destDevices)
        bKnown = bKnown || known->dev == folder->dev;
    if (!bKnown)
        m_destDevices.push_back(folder);
    ProbeCase(*folder);
    return folder;
}

int ShellJob::OpenMadeFolder(const Path& path)
{
    int fd = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (const Path& part : path.split('/')) {
        if (fd < 0)
            return -1;
        if (part.isEmpty())
            continue;
        int next = openat(fd, part.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (next < 0 && errno == ENOENT) {
            auto folder = TakeFolder(fcntl(fd, F_DUPFD_CLOEXEC, 0));
            const bool bRefuses = folder && LimitsFor(*folder).refusedNames;
            const Path substitute = NarrowDrive::Substitute(part);
            if (substitute != part)
                next = openat(fd, substitute.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (next < 0 && errno == ENOENT) {
                Path made = bRefuses ? substitute : part;
                int intMade = mkdirat(fd, made.constData(), 0777);
                if (intMade != 0 && folder && made != substitute) {
                    const Path learnt = LearnRefusedName(*folder, made, errno);
                    if (!learnt.isEmpty()) {
                        made = learnt;
                        intMade = mkdirat(fd, made.constData(), 0777);
                    }
                }
                if (intMade != 0 && errno != EEXIST) {
                    const int intErrno = errno;
                    close(fd);
                    errno = intErrno;
                    return -1;
                }
                next = openat(fd, made.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            }
        }
        const int intErrno = errno;
        close(fd);
        fd = next;
        errno = intErrno;
    }
    return fd;
}

bool ShellJob::IsInside(const Folder& dest, const struct stat& stFolder)
{
    // Climbs from the destination to the top of the file system tree, comparing each
    // folder with the source by identity, which needs no path and follows no link.
    int fd = fcntl(dest.fd, F_DUPFD_CLOEXEC, 0);
    bool bInside = false;
    while (fd >= 0) {
        struct stat stInfo;
        if (fstat(fd, &stInfo) != 0)
            break;
        if (stInfo.st_dev == stFolder.st_dev && stInfo.st_ino == stFolder.st_ino) {
            bInside = true;
            break;
        }
        const int up = openat(fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        struct stat stUp;
        const bool bTop = up < 0 || fstat(up, &stUp) != 0 ||
                          (stUp.st_dev == stInfo.st_dev && stUp.st_ino == stInfo.st_ino);
        close(fd);
        fd = up;
        if (bTop)
            break;
    }
    if (fd >= 0)
        close(fd);
    return bInside;
}

// Files named one by one are mostly in different folders, and each costs several reads
// of the disk that wait on one another (the source's folder and data, the copy's folder and
// the copy it replaces). A second thread looks at the next few before their turn, so that
// the disk serves them side by side; it only reads, and whatever it misses, the copy meets
// and reports itself.
class ShellJob::ItemsAhead
{
public:
    explicit ItemsAhead(const ShellJob& job) : m_job(job), m_known(job.items.size())
    {
        if (job.items.size() < 2 && !job.m_feed)
            return;
        try {
            m_thread = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
        }
    }
    ~ItemsAhead()
    {
        Reached(SIZE_MAX);
        Grew(SIZE_MAX);
        if (m_thread.joinable())
            m_thread.join();
    }
    // The copy is at item i.
    void Reached(size_t i)
    {
        m_at.store(i, std::memory_order_release);
        m_at.notify_one();
    }
    // A fed job's list holds n items now.
    void Grew(size_t n)
    {
        m_known.store(n, std::memory_order_release);
        m_known.notify_one();
    }

private:
    void Run()
    {
        for (size_t j = 0;; ++j) {
            for (size_t known = m_known.load(std::memory_order_acquire); j >= known;
                 known = m_known.load(std::memory_order_acquire))
                m_known.wait(known, std::memory_order_acquire);
            for (size_t at = m_at.load(std::memory_order_acquire); at != SIZE_MAX && j > at + Depth;
                 at = m_at.load(std::memory_order_acquire))
                m_at.wait(at, std::memory_order_acquire);
            Item item;
            if (m_at.load(std::memory_order_acquire) == SIZE_MAX || !m_job.ItemAt(j, &item))
                return;
            Look(item);
        }
    }
    static void Look(const Item& item)
    {
        struct stat stInfo;
        if (fstatat(AT_FDCWD, item.source.constData(), &stInfo, AT_SYMLINK_NOFOLLOW) != 0)
            return;
        // Only a regular file is opened, as opening a device may do something.
        if (S_ISREG(stInfo.st_mode)) {
            const int fd = open(item.source.constData(),
                                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            if (fd >= 0) {
                posix_fadvise(fd, 0, ReadAheadBytes, POSIX_FADV_WILLNEED);
                close(fd);
            }
        }
        const qsizetype intSlash = item.source.lastIndexOf('/');
        const Path copy = item.destFolder + item.source.mid(intSlash);
        fstatat(AT_FDCWD, copy.constData(), &stInfo, AT_SYMLINK_NOFOLLOW);
    }

    static constexpr size_t Depth = 4 * ReadAheadFiles;
    const ShellJob& m_job;
    std::atomic<size_t> m_at{0};
    std::atomic<size_t> m_known;
    std::thread m_thread;
};

bool ShellJob::TakeFed(size_t i, bool bWait)
{
    std::vector<Item> lstTaken;
    {
        std::unique_lock lock(m_feed->mutex);
        if (bWait)
            m_feed->arrived.wait(lock, [&] { return !m_feed->waiting.empty() || m_feed->closed; });
        lstTaken.swap(m_feed->waiting);
    }
    if (!lstTaken.empty()) {
        std::unique_lock lock(m_itemsMutex);
        for (Item& item : lstTaken)
            items.push_back(std::move(item));
    }
    notCopied.resize(items.size(), 1);
    return i < items.size();
}

void ShellJob::RunCopy()
{
    // The records a copy keeps in the state store are written once, at the end.
    const VolumeStore::Batch keptRecords;
    notCopied.assign(items.size(), 1);
    // Items of one folder come together, so each folder is opened once.
    Path lastDest, lastParent;
    FolderRef dest, parent;
    int intDestError = 0, intParentErrno = 0;
    ItemsAhead ahead(*this);
    // A fed job waits for its next item, or for the word that none will come.
    for (size_t i = 0; i < items.size() || (m_feed && TakeFed(i, true)); ++i) {
        if (m_feed) {
            TakeFed(i, false);
            ahead.Grew(items.size());
        }
        m_item = i;
        m_itemFailed = false;
        m_itemMissed = false;
        if (Stopped() || (error && !bGoOnAfterFailure))
            break;
        const Item& item = items[i];
        if (i == 0 || item.destFolder != lastDest) {
            if (dest)
                EndMirroredFolder(dest);
            lastDest = item.destFolder;
            lastParent.clear();
            dest = OpenDestination(lastDest, &intDestError);
            // An update puts a file or two in each of many folders: reading each folder
            // whole again would cost more than the copy itself.
            if (dest && !item.destClean)
                RemoveLeftovers(*dest, true);
        }
        if (intDestError) {
            Fail(intDestError);
            continue;
        }
        ahead.Reached(i);
        const Path parentPath = ParentOf(item.source);
        if (i == 0 || parentPath != lastParent) {
            lastParent = parentPath;
            parent = TakeFolder(LongPath::Open(parentPath, O_PATH | O_DIRECTORY | O_CLOEXEC));
            intParentErrno = parent ? 0 : errno;
            // Files of one folder given one by one: on a drive that ignores letter case
            // their twins are found in the source folder.
            m_itemTwins.clear();
            if (parent && dest && (LimitsFor(*dest).ignoresCase || LimitsFor(*dest).refusedNames)) {
                const int listFd = openat(parent->fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                std::vector<Path> siblings;
                if (listFd >= 0 && ListNames(listFd, &siblings))
                    m_itemTwins = Twins(siblings, LimitsFor(*dest));
                if (listFd >= 0)
                    close(listFd);
            }
            struct stat stParent, stDest;
            if (parent && bMirrorFolderModes && fstat(parent->fd, &stParent) == 0 &&
                fstat(dest->fd, &stDest) == 0) {
                // The folder of the copy takes the mode of the source's folder once its files
                // are in: this mends a folder left private by an interrupted copy. Until
                // then it must take new names.
                dest->mirror = true;
                dest->mirrorMode = stParent.st_mode & 07777;
                if ((stDest.st_mode & 0700) != 0700)
                    fchmod(dest->fd, (stDest.st_mode & 07777) | 0700);
            }
        }
        const Path name = NameOf(item.source);
        struct stat stSource;
        const int intErrno =
            !parent ? intParentErrno
                    : (fstatat(parent->fd, name.constData(), &stSource, AT_SYMLINK_NOFOLLOW) == 0
                           ? 0
                           : errno);
        if (intErrno) {
            if (bSkipVanished && (intErrno == ENOENT || intErrno == ENOTDIR))
                notCopied[i] = 0;
            else
                Fail(ErrorFor(item.source, intErrno));
            continue;
        }
        if (parent->dev == dest->dev && parent->ino == dest->ino) {
            notCopied[i] = 0; // copied onto itself: already there
            continue;
        }
        bool bFollow = false;
        if (S_ISLNK(stSource.st_mode) && bFollowTopLink) {
            // What the user means is what the link points at.
            if (fstatat(parent->fd, name.constData(), &stSource, 0) != 0) {
                Fail(ErrorFor(item.source, errno));
                continue;
            }
            bFollow = true;
        }
        // A folder copied into itself would grow without end.
        if (S_ISDIR(stSource.st_mode) && IsInside(*dest, stSource)) {
            Fail(FileErrorCode::PathFileAccess);
            continue;
        }
        const auto twin = m_itemTwins.find(name);
        if (twin != m_itemTwins.end()) {
            Miss(twin->second, item.source);
            continue;
        }
        if (CopyItem(parent, name, item.source, dest, stSource, true, bFollow) && !m_itemMissed)
            notCopied[i] = 0;
    }
    // Whatever was completed before a cancel or a failure is a good copy and is kept.
    m_item = items.size();
    m_itemFailed = false;
    if (dest)
        EndMirroredFolder(dest);
    flushing = true;
    Flush();
    Discard();
    dest.reset();
    parent.reset();
    // A job that failed or was cancelled is not recorded by anyone: it is not flushed,
    // so that a cancel takes effect at once.
    const bool bCompleted = !aborted && !error && !cancel.load();
    if (bCompleted && !m_destDevices.empty() && !SyncDestinations()) {
        // Nothing of this job can be counted on: the caller must not record it.
        Fail(FileErrorCode::DeviceIO);
        std::fill(notCopied.begin(), notCopied.end(), 1);
        if (pCopied)
            pCopied->Clear();
    }
    m_destDevices.clear();
    Stopped();
}

} // namespace ShellJobs
