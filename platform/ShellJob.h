#pragma once

// The worker behind Platform::ShellFileOperation and Platform::ShellCopyFiles, shared by
// the files that hold its parts; included only by them.

#include "platform/CopyVerify.h"
#include "platform/CopiedLog.h"
#include "platform/FileError.h"
#include "platform/LongPath.h"
#include "platform/NarrowDrive.h"
#include "platform/Platform.h"

#include <QByteArray>
#include <QMutex>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <sys/stat.h>
#include <thread>
#include <type_traits>
#include <unistd.h>
#include <utility>
#include <vector>

namespace ShellJobs {

using Path = QByteArray;

constexpr qint64 ChunkBytes = 32 * 1024 * 1024;
// The write-back of a file's data is started every this many bytes while the copy goes
// on, so that the disk writes while the next part is read.
constexpr qint64 WriteBackBytes = 8 * 1024 * 1024;
// A large file's ranges this far behind what is written are waited for and leave the
// page cache, on both sides: a large copy holds this much in memory, not the whole file.
constexpr qint64 WriteBackLag = 64 * 1024 * 1024;
// A finished file at least this large has its write-back started on its own; smaller ones
// are written to the disk in batches (BatchWriteBack).
constexpr qint64 OwnWriteBackBytes = 32 * 1024;
// Replacements wait in a batch so that one flush to disk covers many of them.
constexpr int BatchFiles = 256;
constexpr qint64 BatchBytes = 256 * 1024 * 1024;
// How many files of a folder are asked of the disk ahead of the one being copied, and how
// much of each.
constexpr size_t ReadAheadFiles = 8;
constexpr off_t ReadAheadBytes = 1024 * 1024;
constexpr int TempRandomChars = 12;
constexpr char TempPrefix[] = ".vx-";
constexpr char TempSuffix[] = ".part";

inline Path Join(const Path& folder, const Path& name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

inline Path ParentOf(const Path& path)
{
    const qsizetype intSlash = path.lastIndexOf('/');
    return intSlash <= 0 ? Path("/") : path.left(intSlash);
}

inline Path NameOf(const Path& path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

inline bool IsDotName(const char* pszName)
{
    return pszName[0] == '.' && (pszName[1] == 0 || (pszName[1] == '.' && pszName[2] == 0));
}
inline int ErrorFor(const Path& path, int intErrno)
{
    bool bMissingFolder = false;
    if (intErrno == ENOENT) {
        struct stat stInfo;
        bMissingFolder =
            LongPath::Stat(ParentOf(path), &stInfo, true) != 0 || !S_ISDIR(stInfo.st_mode);
    }
    return FileErrorFromErrno(intErrno, bMissingFolder);
}

// The one walk over a folder's names that copy, count and delete share: relative to the
// open folder (each name is then opened or looked at with openat/fstatat from its fd, never
// through a path), a few kilobytes of names read at a time, so that a walk holds no more
// than that per level however many names a folder has. visit(name), or visit(name, d_type)
// where it wants the folder's word on the kind of each, answers false to stop.
// True when the whole folder was read; errno is kept on failure.
template <typename Visit> bool ForEachName(int fd, Visit&& visit)
{
    const int dup = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (dup < 0)
        return false;
    DIR* dir = fdopendir(dup);
    if (!dir) {
        const int intErrno = errno;
        close(dup);
        errno = intErrno;
        return false;
    }
    // The copy of the descriptor shares the folder's read position: start from the top.
    rewinddir(dir);
    bool bGoOn = true;
    errno = 0;
    while (const dirent* entry = readdir(dir)) {
        if (IsDotName(entry->d_name))
            continue;
        bool bVisited;
        if constexpr (std::is_invocable_v<Visit, const char*, unsigned char>)
            bVisited = visit(entry->d_name, entry->d_type);
        else
            bVisited = visit(entry->d_name);
        if (!bVisited) {
            bGoOn = false;
            break;
        }
        errno = 0;
    }
    const int intErrno = bGoOn ? errno : 0;
    closedir(dir);
    errno = intErrno;
    return intErrno == 0;
}

// The names in an open folder but "." and "..", all at once: for what must see them
// together (the twins a drive that ignores case would make).
inline bool ListNames(int fd, std::vector<Path>* pNames)
{
    return ForEachName(fd, [pNames](const char* pszName) {
        pNames->emplace_back(pszName);
        return true;
    });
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
    // Its host path, found when first needed.
    QByteArray hostPath;
    // Held (a shared lock on the folder) while files of this job wait in it for their
    // read-back: they are closed then, so no lock of their own says they are alive.
    int readBackHold = -1;

    ~Folder()
    {
        if (readBackHold >= 0)
            close(readBackHold);
        if (fd >= 0)
            close(fd);
    }
};
using FolderRef = std::shared_ptr<Folder>;

// Wraps an open folder descriptor; nullptr (errno kept) when fd is -1 or unreadable.
inline FolderRef TakeFolder(int fd)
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
inline void FinishFolder(Folder& folder)
{
    folder.finishWaiting = false;
    fchmod(folder.fd, folder.mode);
    if (folder.setTimes)
        futimens(folder.fd, folder.times);
}

// Writes finished small files to the disk on a thread of its own, a batch at a time, while
// the copy goes on, so that the flush that ends the job waits only for the last batch. A
// file at a time would cost a request to the disk each (and no merging of neighbours);
// one flush of the file system now and then writes them together. It makes nothing
// durable that the job counts on: the flush before any rename or record does that.
class BatchWriteBack
{
public:
    BatchWriteBack() = default;
    BatchWriteBack(const BatchWriteBack&) = delete;
    BatchWriteBack& operator=(const BatchWriteBack&) = delete;
    ~BatchWriteBack();
    // lngBytes were written to the file behind fd, which the caller may close at once.
    void Written(int fd, qint64 lngBytes);
    // What still waits is left to the flush that comes now, which writes it all anyway.
    void Forget();

private:
    void Run();

    static constexpr qint64 FlushEveryBytes = 64 * 1024 * 1024;
    static constexpr int FlushEveryFiles = 8192;
    qint64 m_bytes = 0;
    int m_files = 0;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    // A descriptor of the file system to flush, or -1; the flush under way covers files
    // written before it began, so one waiting is enough.
    int m_waiting = -1;
    bool m_stop = false;
    bool m_noThread = false;
    std::thread m_thread;
};

// One copy or delete, run on a worker thread while the caller's window stays alive.
// A copy is a list of items, each a source and the folder it lands in.
class ShellJob
{
public:
    struct Item
    {
        Path source;
        Path destFolder; // empty for a delete
        // The caller has just read destFolder and found no leftovers of a killed copy.
        bool destClean = false;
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
    CopiedLog* pCopied = nullptr;
    // When set, what the target cannot hold is noted here and the copy goes on.
    std::vector<CopyMiss>* pMisses = nullptr;
    // Temporaries of the older form are ours only inside backup folders.
    bool bOlderLeftovers = false;
    // When set, every file is hashed as it is read and read back before it takes its name.
    CopyVerify::Session* pVerify = nullptr;

    std::atomic<bool> cancel{false};
    std::atomic<qint64> filesDone{0}, filesTotal{0}, bytesDone{0}, bytesTotal{0};
    // Set while the job waits for what it wrote to reach the disk, after the last file.
    std::atomic<bool> flushing{false};
    // Set once the totals are complete.
    std::atomic<bool> counted{false};
    int error = 0;
    // The file at hand when the first failure came (its source).
    Path failedPath;
    bool aborted = false;
    // After a copy: 1 for each item that is not completely in place.
    std::vector<char> notCopied;

    void Run();
    // Adds up the work for the progress display; may run on a thread of its own.
    void CountAll();

    // A copy whose items arrive while it runs: MakeFed before Run, then Feed from any
    // thread and CloseFeed once there are no more. Items are copied in the order they came.
    void MakeFed() { m_feed = std::make_unique<FeedQueue>(); }
    bool Fed() const { return m_feed != nullptr; }
    void Feed(Item item)
    {
        {
            std::lock_guard lock(m_feed->mutex);
            m_feed->waiting.push_back(item);
            m_feed->all.push_back(std::move(item));
        }
        m_feed->arrived.notify_one();
    }
    void CloseFeed()
    {
        {
            std::lock_guard lock(m_feed->mutex);
            m_feed->closed = true;
        }
        m_feed->arrived.notify_one();
    }
    QString CurrentName()
    {
        QMutexLocker lock(&m_nameMutex);
        return DriveTable::DecodeHostPath(NameOf(m_currentPath));
    }

private:
    struct FeedQueue
    {
        std::mutex mutex;
        std::condition_variable arrived;
        std::vector<Item> waiting;
        // Every item fed, for the count once the feed is closed.
        std::vector<Item> all;
        bool closed = false;
    };
    // Takes what was fed into items; with bWait, waits for some unless the feed is closed.
    // False when there is nothing beyond items[i] and nothing more will come.
    bool TakeFed(size_t i, bool bWait);
    // The item at j, for a thread other than the job's own: a fed job's list grows.
    bool ItemAt(size_t j, Item* pItem) const
    {
        std::shared_lock lock(m_itemsMutex);
        if (j >= items.size())
            return false;
        *pItem = items[j];
        return true;
    }
    std::unique_ptr<FeedQueue> m_feed;
    mutable std::shared_mutex m_itemsMutex;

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
        // Verified copies: the hash written, the attempt, how the source was opened.
        QByteArray hash = {};
        int tries = 0;
        bool top = false;
        bool follow = false;
    };

    bool Fail(int intCode)
    {
        if (!error && !aborted) {
            error = intCode;
            QMutexLocker lock(&m_nameMutex);
            failedPath = m_currentPath;
        }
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
            case CopyMissCause::StandInName:
                return Fail(FileErrorCode::BadFileName);
            case CopyMissCause::NotAFile:
            case CopyMissCause::LinkRefused:
                return Fail(FileErrorCode::PathFileAccess);
            case CopyMissCause::ReadBackDiffers:
                return Fail(FileErrorCode::DeviceIO);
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
    // True when the name, stored as it is where the destination refuses names, would read
    // back as another name: it holds a character that stands for a refused one there. A
    // name from such a drive is in that form already.
    bool NameWouldChange(Folder& src, Folder& dest, const Path& name)
    {
        return LimitsFor(dest).refusedNames && !LimitsFor(src).refusedNames &&
               NarrowDrive::Original(name) != name;
    }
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
            pCopied->Add(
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
    struct WriteBehind;
    bool CopyData(int in, int out, const struct stat& stInfo);
    bool CopyDataRanges(int in, int out, const struct stat& stInfo, bool* pbKernelCopy,
                        WriteBehind& writeBehind);
    // The data loop: every byte of a copy that is not a shared-block clone passes here.
    bool CopyRange(int in, int out, qint64 lngOffset, qint64 lngLength, bool* pbKernelCopy,
                   WriteBehind& writeBehind);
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
    class ItemsAhead;
    bool Flush();
    // Reads back each waiting verified file, now on the disk; one that reads wrong leaves
    // the batch for another try or the misses. True when all that stay are durable.
    bool ReadBackPending(bool bSynced);
    // The last waiting file, complete, keeps its hash and lets go of its descriptor.
    bool HoldForReadBack(CopyVerify::Hasher& hasher, bool bTop, bool bFollow);
    // Copies again what read back wrong once, and flushes and checks it at once.
    void RetryReadBackFailures();
    void Discard();
    bool SyncDestinations();
    bool RemoveTree(int parentFd, const char* pszName, const Path& path);
    // Creates a new temporary file in the folder; -1 (errno kept) on failure.
    int CreateTemp(const Folder& folder, mode_t mode, Path* pName);
    Path NextTempName();
    // Removes what a killed copy left in a folder. A folder of a tree is reached once by
    // the walk; the folders items land in may come again (bOnce), and only those are
    // remembered, so that the job's memory does not grow with the tree.
    void RemoveLeftovers(const Folder& folder, bool bOnce);

    std::vector<Pending> m_pending;
    std::vector<Pending> m_readBackFailed;
    BatchWriteBack m_writeBack;
    // The file being copied is hashed here while verifying; its attempt.
    CopyVerify::Hasher* m_hasher = nullptr;
    int m_intTry = 0;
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

} // namespace ShellJobs
