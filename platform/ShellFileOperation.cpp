#include "platform/FileError.h"
#include "platform/HostAttributes.h"
#include "platform/LongPath.h"
#include "platform/NarrowDrive.h"
#include "platform/Platform.h"
#include "platform/Trash.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QMutex>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <map>
#include <memory>
#include <set>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using Path = QByteArray;

constexpr qint64 ChunkBytes = 32 * 1024 * 1024;
// Replacements wait in a batch so that one flush to disk covers many of them.
constexpr int BatchFiles = 256;
constexpr qint64 BatchBytes = 256 * 1024 * 1024;
constexpr int TempRandomChars = 12;
constexpr char TempPrefix[] = ".vx-";
constexpr char TempSuffix[] = ".part";

Path Join(const Path& folder, const Path& name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

Path ParentOf(const Path& path)
{
    const qsizetype intSlash = path.lastIndexOf('/');
    return intSlash <= 0 ? Path("/") : path.left(intSlash);
}

Path NameOf(const Path& path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

bool IsDotName(const char* pszName)
{
    return pszName[0] == '.' && (pszName[1] == 0 || (pszName[1] == '.' && pszName[2] == 0));
}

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

// A deep tree holds two folders open per level: the soft limit on open files is raised
// to what the system allows, once.
void RaiseOpenFileLimit()
{
    static const bool bDone = [] {
        struct rlimit limit;
        if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
            limit.rlim_cur = limit.rlim_max;
            setrlimit(RLIMIT_NOFILE, &limit);
        }
        return true;
    }();
    (void)bDone;
}

int ErrorFor(const Path& path, int intErrno)
{
    bool bMissingFolder = false;
    if (intErrno == ENOENT) {
        struct stat stInfo;
        bMissingFolder =
            LongPath::Stat(ParentOf(path), &stInfo, true) != 0 || !S_ISDIR(stInfo.st_mode);
    }
    return FileErrorFromErrno(intErrno, bMissingFolder);
}

// The names in an open folder but "." and "..".
bool ListNames(int fd, std::vector<Path>* pNames)
{
    const int dup = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (dup < 0)
        return false;
    DIR* dir = fdopendir(dup);
    if (!dir) {
        close(dup);
        return false;
    }
    errno = 0;
    while (const dirent* entry = readdir(dir)) {
        if (!IsDotName(entry->d_name))
            pNames->emplace_back(entry->d_name);
    }
    const int intErrno = errno;
    closedir(dir);
    errno = intErrno;
    return intErrno == 0;
}

// An open folder. Renames waiting for a flush keep the folder they land in open, and its
// mode and times are given only after the last of them.
struct Folder
{
    int fd = -1;
    dev_t dev = 0;
    ino_t ino = 0;
    int pendingRenames = 0;
    bool finishWaiting = false;
    bool mirror = false;
    mode_t mirrorMode = 0;
    bool setTimes = false;
    mode_t mode = 0;
    struct timespec times[2] = {};
    // Made by this job: no name in it but those the job gave.
    bool made = false;
    // What its file system cannot do, asked once.
    bool limitsKnown = false;
    NarrowDrive::Limits limits;

    ~Folder()
    {
        if (fd >= 0)
            close(fd);
    }
};
using FolderRef = std::shared_ptr<Folder>;

// Wraps an open folder descriptor; nullptr (errno kept) when fd is -1 or unreadable.
FolderRef TakeFolder(int fd)
{
    if (fd < 0)
        return nullptr;
    auto folder = std::make_shared<Folder>();
    folder->fd = fd;
    struct stat stInfo;
    if (fstat(fd, &stInfo) != 0)
        return nullptr;
    folder->dev = stInfo.st_dev;
    folder->ino = stInfo.st_ino;
    return folder;
}

// Gives a folder whose content is complete its mode and times.
void FinishFolder(Folder& folder)
{
    folder.finishWaiting = false;
    fchmod(folder.fd, folder.mode);
    if (folder.setTimes)
        futimens(folder.fd, folder.times);
}

// One copy or delete, run on a worker thread while the caller's window stays alive.
// A copy is a list of items, each a source and the folder it lands in.
class ShellJob
{
public:
    struct Item
    {
        Path source;
        Path destFolder; // empty for a delete
    };

    int op = FO_COPY;
    bool bToTrash = false;
    // A copy of several files into their own folders goes on with the next item after one
    // fails, so that one unreadable file does not hold back all the others; the shell's
    // own copy stops at the first failure.
    bool bGoOnAfterFailure = false;
    // An item that is itself a symbolic link is copied as what it points to.
    bool bFollowTopLink = false;
    // An item that is gone by the time it is copied counts as done: it was listed by a
    // walk a moment ago and there is nothing left to copy.
    bool bSkipVanished = false;
    // Each destination folder takes the mode of its source folder.
    bool bMirrorFolderModes = false;
    std::vector<Item> items;
    // When set, every file and link put in place is appended here.
    std::vector<CopiedSource>* pCopied = nullptr;
    // When set, what the target cannot hold is noted here and the copy goes on.
    std::vector<CopyMiss>* pMisses = nullptr;
    // Temporaries of the older form are ours only inside backup folders.
    bool bOlderLeftovers = false;

    std::atomic<bool> cancel{false};
    std::atomic<qint64> filesDone{0}, filesTotal{0}, bytesDone{0}, bytesTotal{0};
    int error = 0;
    bool aborted = false;
    // After a copy: 1 for each item that is not completely in place.
    std::vector<char> notCopied;

    void Run();
    // Adds up the work for the progress display; may run on a thread of its own.
    void CountAll();
    QString CurrentName()
    {
        QMutexLocker lock(&m_nameMutex);
        return DriveTable::DecodeHostPath(NameOf(m_currentPath));
    }

private:
    // A complete file waiting under its temporary name for the flush that lets it
    // replace its target.
    struct Pending
    {
        int fd;
        FolderRef folder;
        Path temp;
        Path name;
        size_t item;
        Path source;
        struct stat stSource;
    };

    bool Fail(int intCode)
    {
        if (!error && !aborted)
            error = intCode;
        m_itemFailed = true;
        return false;
    }
    // Something the target cannot hold: noted, and the copy goes on, when the caller
    // collects such misses; otherwise a failure with the cause's file error.
    bool Miss(CopyMissCause cause, const Path& sourcePath)
    {
        if (!pMisses) {
            switch (cause) {
            case CopyMissCause::NameRefused:
                return Fail(FileErrorCode::BadFileName);
            case CopyMissCause::TooLarge:
                return Fail(FileErrorCode::DiskFull);
            case CopyMissCause::CaseClash:
                return Fail(FileErrorCode::FileAlreadyExists);
            case CopyMissCause::NotAFile:
            case CopyMissCause::LinkRefused:
                return Fail(FileErrorCode::PathFileAccess);
            }
        }
        pMisses->push_back({sourcePath, cause});
        m_itemMissed = true;
        return true;
    }
    const NarrowDrive::Limits& LimitsFor(Folder& folder)
    {
        if (!folder.limitsKnown) {
            folder.limits = NarrowDrive::LimitsOf(folder.fd);
            folder.limitsKnown = true;
        }
        const auto learnt = m_learnt.find(folder.dev);
        if (learnt != m_learnt.end()) {
            folder.limits.refusedNames = folder.limits.refusedNames || learnt->second.refusedNames;
            folder.limits.ignoresCase = folder.limits.ignoresCase || learnt->second.ignoresCase;
        }
        return folder.limits;
    }
    // The name a source item takes in the destination: under its substitute where the
    // destination refuses the name, back under its own where a substitute comes from such
    // a drive to one that takes every name (a restore).
    Path TargetName(Folder& src, Folder& dest, const Path& name)
    {
        const bool bDestNarrow = LimitsFor(dest).refusedNames;
        if (bDestNarrow)
            return NarrowDrive::Substitute(name);
        if (LimitsFor(src).refusedNames)
            return NarrowDrive::Original(name);
        return name;
    }
    // After a name was refused for its characters: the destination's drive refuses such
    // names, and the substitute is the name to use. Empty when no substitute helps.
    Path LearnRefusedName(Folder& dest, const Path& destName, int intErrno)
    {
        if ((intErrno != EINVAL && intErrno != ENOENT) || !NarrowDrive::NeedsSubstitute(destName))
            return Path();
        m_learnt[dest.dev].refusedNames = true;
        dest.limits.refusedNames = true;
        return NarrowDrive::Substitute(destName);
    }
    // Learns once per drive whether it ignores letter case: a new file of a random name
    // of ours is found under the same name in other letters only there. (User-space
    // drivers give each spelling an inode of its own, so inodes cannot tell.)
    void ProbeCase(Folder& folder)
    {
        Learnt& learnt = m_learnt[folder.dev];
        if (learnt.caseProbed)
            return;
        Path temp;
        const int fd = CreateTemp(folder, 0600, &temp);
        if (fd < 0)
            return;
        Path other = temp;
        for (char& ch : other) {
            if (ch >= 'a' && ch <= 'z')
                ch = char(ch - 'a' + 'A');
        }
        struct stat stOther;
        learnt.caseProbed = true;
        learnt.ignoresCase =
            fstatat(folder.fd, other.constData(), &stOther, AT_SYMLINK_NOFOLLOW) == 0;
        close(fd);
        unlinkat(folder.fd, temp.constData(), 0);
        if (learnt.ignoresCase)
            folder.limits.ignoresCase = true;
    }
    bool Stopped()
    {
        if (cancel.load(std::memory_order_relaxed))
            aborted = true;
        return aborted || m_itemFailed;
    }
    void Record(const Path& source, const struct stat& stInfo)
    {
        if (pCopied)
            pCopied->push_back(
                {source, qint64(stInfo.st_mtim.tv_sec) * 1000000000 + stInfo.st_mtim.tv_nsec,
                 qint64(stInfo.st_size), quint64(stInfo.st_ino), quint64(stInfo.st_dev)});
    }
    void SetCurrent(const Path& path)
    {
        QMutexLocker lock(&m_nameMutex);
        m_currentPath = path;
    }

    void Count(int parentFd, const char* pszName, bool bFollow);
    void RunCopy();
    void RunDelete(const Item& item);
    FolderRef OpenDestination(const Path& path, int* pintError);
    bool IsInside(const Folder& dest, const struct stat& stFolder);
    bool CopyItem(const FolderRef& src, const Path& name, const Path& sourcePath,
                  const FolderRef& dest, const struct stat& stInfo, bool bTop, bool bFollow);
    bool CopyFolder(const FolderRef& src, const Path& name, const Path& destName,
                    const Path& sourcePath, const FolderRef& dest, const struct stat& stInfo,
                    bool bFollow);
    bool CopyFile(const FolderRef& src, const Path& name, const Path& destName,
                  const Path& sourcePath, const FolderRef& dest, bool bTop, bool bFollow);
    bool CopyData(int in, int out, const struct stat& stInfo);
    bool CopyRange(int in, int out, qint64 lngOffset, qint64 lngLength, bool* pbKernelCopy);
    bool CopyLink(const FolderRef& src, const Path& name, const Path& destName,
                  const Path& sourcePath, const FolderRef& dest, const struct stat& stInfo);
    // The names of a folder that the destination would store as an earlier one (the first
    // in byte order keeps the name): twins by letter case where it ignores case, and names
    // whose substitutes meet where it refuses names. Each with the cause to report.
    static std::map<Path, CopyMissCause> Twins(std::vector<Path> names,
                                               const NarrowDrive::Limits& limits);
    // Opens a destination folder path, making what is missing of it; the names the drive
    // refuses are made and found under their substitutes.
    int OpenMadeFolder(const Path& path);
    // Ends a folder whose content is done: at once, or after its waiting renames.
    void EndFolder(const FolderRef& folder, mode_t mode, const struct stat* pTimes);
    void EndMirroredFolder(const FolderRef& folder)
    {
        if (folder->mirror) {
            folder->mirror = false;
            EndFolder(folder, folder->mirrorMode, nullptr);
        }
    }
    // Gives a complete temporary the name *pStored where no file stands (under the name's
    // substitute where the drive refuses the name, *pStored then naming it): 0, EEXIST
    // when a file stands there (it is replaced after a flush), or the errno of a failure.
    int RenameNew(Folder& dest, const Path& temp, Path* pStored);
    bool Flush();
    void Discard();
    bool SyncDestinations();
    bool RemoveTree(int parentFd, const char* pszName, const Path& path);
    // Creates a new temporary file in the folder; -1 (errno kept) on failure.
    int CreateTemp(const Folder& folder, mode_t mode, Path* pName);
    Path NextTempName();
    // Removes what a killed copy left in a folder, once per folder and job.
    void RemoveLeftovers(const Folder& folder);

    std::vector<Pending> m_pending;
    qint64 m_pendingBytes = 0;
    // One folder per destination file system, for the flush that ends the job.
    std::vector<FolderRef> m_destDevices;
    std::set<std::pair<dev_t, ino_t>> m_cleaned;
    QMutex m_nameMutex;
    Path m_currentPath;
    quint64 m_random = 0;
    size_t m_item = 0;
    bool m_itemFailed = false;
    // Set once the destination refuses to share blocks: the job stops asking.
    bool m_noClone = false;
    bool m_itemMissed = false;
    // The write failed because the file is larger than the drive holds.
    bool m_tooLarge = false;
    // What the copy learnt of each destination drive by writing to it.
    struct Learnt
    {
        bool refusedNames = false;
        bool ignoresCase = false;
        bool caseProbed = false;
        bool noRenameNoReplace = false;
    };
    std::map<dev_t, Learnt> m_learnt;
    // The twins by letter case in the source folder of the current items.
    std::map<Path, CopyMissCause> m_itemTwins;
};

void ShellJob::Count(int parentFd, const char* pszName, bool bFollow)
{
    if (cancel.load(std::memory_order_relaxed))
        return;
    struct stat stInfo;
    if (fstatat(parentFd, pszName, &stInfo, bFollow ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
        return;
    if (!S_ISDIR(stInfo.st_mode)) {
        filesTotal.fetch_add(1, std::memory_order_relaxed);
        if (S_ISREG(stInfo.st_mode))
            bytesTotal.fetch_add(stInfo.st_size, std::memory_order_relaxed);
        return;
    }
    const int fd =
        openat(parentFd, pszName, O_RDONLY | O_DIRECTORY | O_CLOEXEC | (bFollow ? 0 : O_NOFOLLOW));
    if (fd < 0)
        return;
    std::vector<Path> names;
    ListNames(fd, &names);
    for (const Path& name : names) {
        if (!IsShellTemporaryName(name.constData()))
            Count(fd, name.constData(), false);
    }
    close(fd);
}

void ShellJob::CountAll()
{
    // Moving to the trash is one rename per item, so only copies and permanent deletes
    // walk their trees to know the whole amount of work.
    if (op == FO_DELETE && bToTrash) {
        filesTotal = qint64(items.size());
        return;
    }
    for (const Item& item : items) {
        const LongPath::Parent parent(item.source);
        if (parent.IsOpen())
            Count(parent.Fd(), parent.Name(), op == FO_COPY && bFollowTopLink);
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

void ShellJob::RemoveLeftovers(const Folder& folder)
{
    if (!m_cleaned.insert({folder.dev, folder.ino}).second)
        return;
    std::vector<Path> names;
    ListNames(folder.fd, &names);
    for (const Path& name : names) {
        if (!(bOlderLeftovers ? IsShellTemporaryName(name.constData())
                              : IsCurrentShellTemporaryName(name.constData())))
            continue;
        struct stat stInfo;
        if (fstatat(folder.fd, name.constData(), &stInfo, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISLNK(stInfo.st_mode)) {
            unlinkat(folder.fd, name.constData(), 0);
            continue;
        }
        if (!S_ISREG(stInfo.st_mode))
            continue;
        const int fd = openat(folder.fd, name.constData(),
                              O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        // A file another job is still writing is locked by it.
        struct stat stOpen;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &stOpen) == 0 &&
            stOpen.st_ino == stInfo.st_ino)
            unlinkat(folder.fd, name.constData(), 0);
        close(fd);
    }
}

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
        RemoveLeftovers(*target);
    }
    char attrib[32];
    const ssize_t intLen = fgetxattr(source->fd, HostAttributes::AttribName, attrib, sizeof attrib);
    if (intLen > 0)
        fsetxattr(target->fd, HostAttributes::AttribName, attrib, size_t(intLen), 0);
    std::vector<Path> names;
    if (!ListNames(source->fd, &names))
        return Fail(FileErrorFromErrno(errno));
    // On a drive that ignores letter case two names that differ only by it are one file,
    // and where it refuses names two may have one substitute: the second must not replace
    // its sibling's copy.
    const std::map<Path, CopyMissCause> twins = Twins(names, LimitsFor(*target));
    for (const Path& child : names) {
        // Our own temporaries are never part of what is copied.
        if (IsShellTemporaryName(child.constData()))
            continue;
        const auto twin = twins.find(child);
        if (twin != twins.end()) {
            if (!Miss(twin->second, Join(sourcePath, child)))
                return false;
            continue;
        }
        struct stat stChild;
        if (fstatat(source->fd, child.constData(), &stChild, AT_SYMLINK_NOFOLLOW) != 0) {
            // Removed while the folder was read: no longer part of it.
            if (errno == ENOENT)
                continue;
            return Fail(FileErrorFromErrno(errno));
        }
        if (!CopyItem(source, child, Join(sourcePath, child), target, stChild, false, false))
            return false;
    }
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

bool ShellJob::CopyRange(int in, int out, qint64 lngOffset, qint64 lngLength, bool* pbKernelCopy)
{
    std::vector<char> buffer;
    const qint64 lngEnd = lngOffset + lngLength;
    loff_t offIn = lngOffset, offOut = lngOffset;
    while (offIn < lngEnd) {
        if (Stopped())
            return false;
        const size_t intWant = size_t(std::min<qint64>(ChunkBytes, lngEnd - offIn));
        ssize_t intDone;
        if (*pbKernelCopy) {
            intDone = copy_file_range(in, &offIn, out, &offOut, intWant, 0);
            if (intDone < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS ||
                                errno == EOPNOTSUPP || errno == EBADF)) {
                *pbKernelCopy = false;
                continue;
            }
            // Some file systems (network and user-space ones) answer 0 without copying
            // anything: the data is read and written by hand instead, never left out.
            if (intDone == 0) {
                *pbKernelCopy = false;
                continue;
            }
        } else {
            if (buffer.empty())
                buffer.resize(1024 * 1024);
            intDone = pread(in, buffer.data(), std::min(buffer.size(), intWant), offIn);
            if (intDone > 0) {
                for (ssize_t intOff = 0; intOff < intDone;) {
                    const ssize_t intWritten =
                        pwrite(out, buffer.data() + intOff, size_t(intDone - intOff), offOut);
                    if (intWritten < 0) {
                        if (errno == EINTR)
                            continue;
                        if (errno == EFBIG) {
                            m_tooLarge = true;
                            return false;
                        }
                        return Fail(FileErrorFromErrno(errno));
                    }
                    intOff += intWritten;
                    offOut += intWritten;
                }
                offIn += intDone;
            }
        }
        if (intDone < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EFBIG) {
                m_tooLarge = true;
                return false;
            }
            return Fail(FileErrorFromErrno(errno));
        }
        // The file shrank while it was read: what is there is copied, and the size that
        // no longer matches keeps the file counted as changed.
        if (intDone == 0)
            return true;
        bytesDone.fetch_add(intDone, std::memory_order_relaxed);
    }
    return true;
}

bool ShellJob::CopyData(int in, int out, const struct stat& stInfo)
{
    // The size the file had when it was looked at is what gets copied (and what its
    // archive stamp will name); a file that grows meanwhile counts as changed anyway.
    const qint64 lngSize = stInfo.st_size;
    if (lngSize <= 0)
        return true;
    if (!m_noClone) {
        if (ioctl(out, FICLONE, in) == 0) {
            bytesDone.fetch_add(lngSize, std::memory_order_relaxed);
            return true;
        }
        // Shared blocks are a property of the file system: one refusal stands for the rest.
        if (errno == EOPNOTSUPP || errno == ENOTTY || errno == EXDEV || errno == EINVAL ||
            errno == ENOSYS)
            m_noClone = true;
    }
    bool bKernelCopy = true;
    // Fewer blocks than bytes: the file has holes, which the copy keeps (as cp does) by
    // copying only the parts that hold data.
    if (qint64(stInfo.st_blocks) * 512 >= lngSize)
        return CopyRange(in, out, 0, lngSize, &bKernelCopy);
    qint64 lngOffset = 0;
    while (lngOffset < lngSize) {
        if (Stopped())
            return false;
        off_t data = lseek(in, lngOffset, SEEK_DATA);
        if (data < 0) {
            if (errno != ENXIO) // the file system cannot tell: copy the rest whole
                return CopyRange(in, out, lngOffset, lngSize - lngOffset, &bKernelCopy) &&
                       ftruncate(out, lngSize) == 0;
            data = lngSize; // nothing but a hole up to the end
        }
        data = std::min<off_t>(data, lngSize);
        bytesDone.fetch_add(data - lngOffset, std::memory_order_relaxed);
        if (data >= lngSize)
            break;
        off_t hole = lseek(in, data, SEEK_HOLE);
        if (hole < 0)
            hole = lngSize;
        hole = std::min<off_t>(hole, lngSize);
        if (!CopyRange(in, out, data, hole - data, &bKernelCopy))
            return false;
        lngOffset = hole;
    }
    // A hole at the end is the file's length alone.
    if (ftruncate(out, lngSize) != 0) {
        if (errno == EFBIG) {
            m_tooLarge = true;
            return false;
        }
        return Fail(FileErrorFromErrno(errno));
    }
    return true;
}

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
    bool bOk = CopyData(in, out, stInfo);
    // A cancel that came while the data was copied keeps the file from taking its name.
    if (bOk && Stopped())
        bOk = false;
    if (bOk) {
        // Hidden and system travel with the file; the archive stamp does not, so that
        // the copy counts as a new file.
        char attrib[32];
        const ssize_t intLen = fgetxattr(in, HostAttributes::AttribName, attrib, sizeof attrib);
        if (intLen > 0)
            fsetxattr(out, HostAttributes::AttribName, attrib, size_t(intLen), 0);
        const struct timespec times[2] = {stInfo.st_atim, stInfo.st_mtim};
        if (bSetMode && fchmod(out, mode) != 0 && !bNarrowDest && errno != EPERM &&
            errno != EOPNOTSUPP)
            bOk = Fail(FileErrorFromErrno(errno));
        else if (futimens(out, times) != 0 && !bNarrowDest)
            bOk = Fail(FileErrorFromErrno(errno));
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
    const int intRenamed = RenameNew(*dest, temp, &stored);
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
    m_pendingBytes += stInfo.st_size;
    filesDone.fetch_add(1, std::memory_order_relaxed);
    if (int(m_pending.size()) >= BatchFiles || m_pendingBytes >= BatchBytes)
        return Flush();
    return true;
}

int ShellJob::RenameNew(Folder& dest, const Path& temp, Path* pStored)
{
    Learnt& learnt = m_learnt[dest.dev];
    auto rename = [&](const Path& name) {
        if (!learnt.noRenameNoReplace) {
            if (renameat2(dest.fd, temp.constData(), dest.fd, name.constData(),
                          RENAME_NOREPLACE) == 0)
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

bool ShellJob::Flush()
{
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
        if (close(pending.fd) != 0 && !intFileError)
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
    if (intError)
        return Fail(intError);
    return true;
}

void ShellJob::Discard()
{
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
    std::vector<Path> names;
    const bool bListed = ListNames(fd, &names);
    const int intListErrno = errno;
    bool bOk = bListed || Fail(FileErrorFromErrno(intListErrno));
    for (const Path& name : names) {
        if (!bOk || !RemoveTree(fd, name.constData(), Join(path, name))) {
            bOk = false;
            break;
        }
    }
    if (bOk && unlinkat(parentFd, pszName, AT_REMOVEDIR) != 0)
        bOk = Fail(FileErrorFromErrno(errno));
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

void ShellJob::RunCopy()
{
    notCopied.assign(items.size(), 1);
    // Items of one folder come together, so each folder is opened once.
    Path lastDest, lastParent;
    FolderRef dest, parent;
    int intDestError = 0, intParentErrno = 0;
    for (size_t i = 0; i < items.size(); ++i) {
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
            if (dest)
                RemoveLeftovers(*dest);
        }
        if (intDestError) {
            Fail(intDestError);
            continue;
        }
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
            pCopied->clear();
    }
    m_destDevices.clear();
    Stopped();
}

void ShellJob::Run()
{
    RaiseOpenFileLimit();
    if (op == FO_COPY) {
        RunCopy();
        return;
    }
    for (const Item& item : items) {
        m_itemFailed = false;
        if (Stopped() || error)
            break;
        RunDelete(item);
    }
    Stopped();
}

// Runs the job off the user-interface thread while a local event loop keeps the window
// alive and the progress display current. -1 on success, 0 on failure or abort.
int RunJob(Platform& platform, ShellJob& job, int* pintError)
{
    *pintError = 0;
    std::unique_ptr<OperationProgress> progress = platform.CreateProgress(job.op);
    const bool bEventLoop = QCoreApplication::instance() &&
                            QThread::currentThread() == QCoreApplication::instance()->thread();
    if (!bEventLoop) {
        job.Run();
    } else {
        QEventLoop loop;
        std::atomic<bool> bFinished{false};
        QTimer poll;
        poll.setInterval(50);
        auto report = [&] {
            if (!progress)
                return;
            progress->Update(job.filesDone, std::max(job.filesTotal.load(), job.filesDone.load()),
                             job.bytesDone, std::max(job.bytesTotal.load(), job.bytesDone.load()),
                             job.CurrentName());
            if (progress->Cancelled())
                job.cancel = true;
        };
        // The display is asked once before the work starts: a cancel already given stops
        // the work before anything is copied.
        report();
        // The totals only serve the display: without one nothing is counted, and with one
        // the counting runs beside the work instead of before it.
        std::thread counter;
        if (progress)
            counter = std::thread([&job] { job.CountAll(); });
        std::thread worker([&] {
            job.Run();
            bFinished = true;
            QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
        });
        if (progress) {
            QObject::connect(&poll, &QTimer::timeout, &loop, report);
            poll.start();
        }
        if (!bFinished)
            loop.exec();
        worker.join();
        poll.stop();
        if (counter.joinable()) {
            job.cancel = true; // the work is done: the count may stop
            counter.join();
        }
    }
    if (job.aborted)
        return 0;
    if (job.error) {
        *pintError = job.error;
        return 0;
    }
    return -1;
}
// True when the host path is a symbolic link whose target is the root of a drive.
bool IsLinkToDriveRoot(const DriveTable& drives, const QString& strHost)
{
    const Path path = DriveTable::EncodeHostPath(strHost);
    struct stat stInfo;
    if (lstat(path.constData(), &stInfo) != 0 || !S_ISLNK(stInfo.st_mode))
        return false;
    char* pszReal = realpath(path.constData(), nullptr);
    if (!pszReal)
        return false;
    const QString strReal = DriveTable::DecodeHostPath(pszReal);
    free(pszReal);
    if (strReal == QLatin1String("/"))
        return true;
    for (const DriveTable::Drive& drive : drives.Drives()) {
        if (strReal == drive.root)
            return true;
    }
    return false;
}

// Expands a last part holding "*" or "?" into the matching items of its folder.
QStringList ExpandSources(const Platform& platform, const QStringList& lstFrom)
{
    QStringList lstOut;
    for (const QString& strPath : lstFrom) {
        const QString strLast = strPath.mid(strPath.lastIndexOf(QLatin1Char('\\')) + 1);
        if (!strLast.contains(QLatin1Char('*')) && !strLast.contains(QLatin1Char('?'))) {
            lstOut << strPath;
            continue;
        }
        const QString strFolder = strPath.left(strPath.size() - strLast.size());
        for (const FindData& data : platform.FindFiles(strPath))
            lstOut << strFolder + data.name;
    }
    return lstOut;
}

} // namespace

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

int Platform::ShellFileOperation(int intOp, const QString& strFrom, const QString& strTo,
                                 std::vector<CopiedSource>* pCopied, std::vector<CopyMiss>* pMisses)
{
    m_lastShellError = 0;
    const QStringList lstFrom = strFrom.split(QChar(0), Qt::SkipEmptyParts);
    if (lstFrom.isEmpty() || (intOp != FO_COPY && intOp != FO_DELETE))
        return 0;
    if (intOp == FO_COPY && strTo.isEmpty())
        return 0;

    ShellJob job;
    job.op = intOp;
    job.bToTrash = (ShellFileOperationFlags & FOF_ALLOWUNDO) != 0;
    job.pCopied = intOp == FO_COPY ? pCopied : nullptr;
    job.pMisses = intOp == FO_COPY ? pMisses : nullptr;
    job.bOlderLeftovers = job.pMisses != nullptr;
    job.bFollowTopLink = intOp == FO_COPY;
    try {
        Path destFolder;
        if (intOp == FO_COPY)
            destFolder = DriveTable::EncodeHostPath(HostPathOf(TrimAtNul(strTo)));
        for (const QString& strPath : ExpandSources(*this, lstFrom)) {
            const QString strHost = HostPathOf(strPath);
            const DriveTable::Drive* drive = m_drives.Find(strPath.at(0));
            // A whole drive is never copied or deleted as one item, not even through a
            // link that points at its root.
            if ((drive && strHost == drive->root) ||
                (intOp == FO_COPY && IsLinkToDriveRoot(m_drives, strHost))) {
                m_lastShellError = FileErrorCode::PathFileAccess;
                return 0;
            }
            job.items.push_back({DriveTable::EncodeHostPath(strHost), destFolder});
        }
    } catch (const FileError& error) {
        m_lastShellError = error.code;
        return 0;
    }
    if (job.items.empty()) {
        m_lastShellError = FileErrorCode::FileNotFound;
        return 0;
    }
    return RunJob(*this, job, &m_lastShellError);
}

int Platform::ShellCopyFiles(const QList<QPair<QString, QString>>& lstPairs,
                             QList<qsizetype>* plstNotCopied, int intFlags,
                             std::vector<CopyMiss>* pMisses)
{
    m_lastShellError = 0;
    if (plstNotCopied)
        plstNotCopied->clear();
    ShellJob job;
    job.op = FO_COPY;
    job.bGoOnAfterFailure = true;
    job.bSkipVanished = (intFlags & SCF_VANISHEDISDONE) != 0;
    job.bMirrorFolderModes = true;
    job.pMisses = pMisses;
    job.bOlderLeftovers = pMisses != nullptr;
    try {
        for (const auto& pair : lstPairs) {
            const QString strFrom = TrimAtNul(pair.first);
            const QString strTo = TrimAtNul(pair.second);
            if (strFrom.isEmpty() || strTo.isEmpty()) {
                m_lastShellError = FileErrorCode::BadFileName;
                return 0;
            }
            const QString strHost = HostPathOf(strFrom);
            const DriveTable::Drive* drive = m_drives.Find(strFrom.at(0));
            if (drive && strHost == drive->root) {
                m_lastShellError = FileErrorCode::PathFileAccess;
                return 0;
            }
            job.items.push_back(
                {DriveTable::EncodeHostPath(strHost), DriveTable::EncodeHostPath(HostPathOf(strTo))});
        }
    } catch (const FileError& error) {
        m_lastShellError = error.code;
        return 0;
    }
    if (job.items.empty())
        return -1; // nothing to copy is nothing that failed
    const int intResult = RunJob(*this, job, &m_lastShellError);
    if ((intResult != -1 || (pMisses && !pMisses->empty())) && plstNotCopied) {
        for (size_t i = 0; i < job.notCopied.size(); ++i) {
            if (job.notCopied[i])
                plstNotCopied->append(qsizetype(i));
        }
    }
    return intResult;
}
