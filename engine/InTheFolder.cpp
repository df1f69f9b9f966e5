#include "engine/InTheFolder.h"

#include "engine/PathFunctions.h"
#include "platform/CopiedLog.h"
#include "platform/FileError.h"
#include "platform/HostAttributes.h"
#include "platform/LongPath.h"
#include "platform/NarrowDrive.h"
#include "platform/Platform.h"
#include "platform/VolumeStore.h"

#include <QFile>
#include <QSet>

#include <atomic>
#include <exception>
#include <sched.h>
#include <thread>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

// An open folder, closed on every way out of the scope.
class DirHandle
{
public:
    // A folder deeper than the system's path limit is opened part by part.
    explicit DirHandle(const QByteArray& path)
        : m_dir(path.size() < PATH_MAX ? opendir(path.constData()) : OpenLong(path))
    {
    }
    ~DirHandle()
    {
        if (m_dir)
            closedir(m_dir);
    }
    DirHandle(const DirHandle&) = delete;
    DirHandle& operator=(const DirHandle&) = delete;
    DIR* get() const { return m_dir; }

private:
    static DIR* OpenLong(const QByteArray& path)
    {
        const int fd = LongPath::Open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* dir = fd < 0 ? nullptr : fdopendir(fd);
        if (fd >= 0 && !dir) {
            const int intErrno = errno;
            close(fd);
            errno = intErrno;
        }
        return dir;
    }

    DIR* m_dir;
};

// The name a file's copy may have on a drive that refuses its name; empty when it has
// no other.
std::string SubstituteOf(const char* pszName)
{
    const QByteArray name = QByteArray::fromRawData(pszName, int(std::strlen(pszName)));
    if (!NarrowDrive::NeedsSubstitute(name))
        return std::string();
    return NarrowDrive::Substitute(name).toStdString();
}

} // namespace

FileStamp FileStamp::FromStat(const struct stat& stInfo)
{
    FileStamp stamp;
    stamp.mtimeNs = qint64(stInfo.st_mtim.tv_sec) * 1000000000 + stInfo.st_mtim.tv_nsec;
    stamp.size = stInfo.st_size;
    stamp.inode = stInfo.st_ino;
    stamp.device = stInfo.st_dev;
    return stamp;
}

FileStamp FileStamp::OfHostFile(const QByteArray& hostPath)
{
    struct stat stInfo;
    if (::lstat(hostPath.constData(), &stInfo) != 0)
        return FileStamp();
    return FromStat(stInfo);
}

FileStamp FileStamp::OfHostFile(const QString& strHostPath)
{
    return OfHostFile(DriveTable::EncodeHostPath(strHostPath));
}

// The folder being walked, on both sides: the source (drive-letter and host form) and the
// matching folder of the copy.
struct InTheFolder::Folder
{
    QString dosPath;
    QString dosCopyPath;
    QByteArray hostPath;
    QByteArray hostCopyPath;
};

InTheFolder::InTheFolder(Platform& platform) : m_platform(platform) {}

QStringList InTheFolder::ChangedFiles() const
{
    return ChangedFileList.split(QChar(), Qt::SkipEmptyParts);
}

void InTheFolder::ClearChangedFileList()
{
    ChangedFileList.clear();
    m_gathered.clear();
    Failures.clear();
    SpecialFiles.clear();
    m_copyRead = false;
    m_copyLeftovers = false;
}

void InTheFolder::ForgetGathered(const std::vector<CopyMiss>& lstMisses)
{
    if (lstMisses.empty())
        return;
    QSet<QByteArray> missed;
    for (const CopyMiss& miss : lstMisses)
        missed.insert(miss.hostPath);
    for (auto it = m_gathered.begin(); it != m_gathered.end();) {
        if (missed.contains(it->hostPath))
            it = m_gathered.erase(it);
        else
            ++it;
    }
}

void InTheFolder::ScanAgain(FolderScan& s, const WalkFailure& failure)
{
    s.FolderPath = failure.FolderPath;
    s.CopyPath = failure.CopyPath;
    ScanFolderTree(s);
}

void InTheFolder::RunInOwnFolder(Lane& lane, const std::function<void()>& work,
                                 std::exception_ptr& failure)
{
    // The attribute calls take a path, which the kernel resolves part by part for every
    // file. A thread with a working folder of its own (the rest of the program keeps the
    // shared one) names each file relative to its folder instead.
    lane.ownFolder = unshare(CLONE_FS) == 0;
    lane.currentFolder.clear();
    try {
        work();
    } catch (...) {
        failure = std::current_exception();
    }
    lane.ownFolder = false;
}

void InTheFolder::RunInOwnFolder(Lane& lane, const std::function<void()>& work)
{
    std::exception_ptr failure;
    std::thread walker;
    if (!StartThread(walker, [&] { RunInOwnFolder(lane, work, failure); })) {
        // No thread to be had: walk here, naming every file by its full path.
        lane.ownFolder = false;
        lane.currentFolder.clear();
        work();
        return;
    }
    walker.join();
    if (failure)
        std::rethrow_exception(failure);
}

bool InTheFolder::StartThread(std::thread& thread, std::function<void()> body)
{
    try {
        thread = std::thread(std::move(body));
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

void InTheFolder::TakeLane(Lane& lane)
{
    ChangedFileList += lane.changed;
    for (auto& item : lane.gathered)
        m_gathered.insert(item.first, item.second);
    Failures.insert(Failures.end(), lane.failures.begin(), lane.failures.end());
    SpecialFiles.insert(SpecialFiles.end(), lane.specialFiles.begin(), lane.specialFiles.end());
    lane.changed.clear();
    lane.gathered.clear();
    lane.failures.clear();
    lane.specialFiles.clear();
}

InTheFolder::Folder InTheFolder::SubfolderOf(const Folder& parent, const QByteArray& name)
{
    const QString strName = DriveTable::HostNameToDos(DriveTable::DecodeHostPath(name));
    Folder sub{WithBackslash(parent.dosPath) + strName, WithBackslash(parent.dosCopyPath) + strName,
               parent.hostPath + '/' + name,
               parent.hostCopyPath.isEmpty() ? QByteArray() : parent.hostCopyPath + '/' + name};
    // On a drive that refuses the folder's name its copy stands under the substitute.
    struct stat stCopy;
    if (!sub.hostCopyPath.isEmpty() && NarrowDrive::NeedsSubstitute(name) &&
        LongPath::Stat(sub.hostCopyPath, &stCopy, false) != 0) {
        const QByteArray substitute = parent.hostCopyPath + '/' + NarrowDrive::Substitute(name);
        if (LongPath::Stat(substitute, &stCopy, false) == 0)
            sub.hostCopyPath = substitute;
    }
    return sub;
}

void InTheFolder::ScanSubfolder(FolderScan& s, Lane& lane, const Folder& parent,
                                const QByteArray& name)
{
    const Folder sub = SubfolderOf(parent, name);
    s.FolderPath = sub.dosPath;
    s.CopyPath = sub.dosCopyPath;
    ScanFolder(s, lane, sub, true, nullptr);
    ++s.FolderCount;
}

namespace {

// A walk waits on the disk far more than on the processor: with several folders read at
// once the disk gets a queue of requests to serve in its own order, where one walker
// would wait for each in turn. The tree is widened level by level until it offers a few
// subtrees for each walker, so that one large subtree does not leave the others idle.
// Even with few cores, more walkers than cores keep that queue full while some of them
// work on what the disk has already given.
constexpr int Walkers = 16;
constexpr qsizetype WalkerShare = 4;

} // namespace

void InTheFolder::ScanFolderTree(FolderScan& s)
{
    const DriveTable& drives = m_platform.Drives();
    HostPath source, copy;
    source.dos = s.FolderPath;
    source.host = DriveTable::EncodeHostPath(drives.ToHost(s.FolderPath));
    if (s.ScanMode != 0 && !s.ClearPass) {
        copy.dos = s.CopyPath;
        copy.host = DriveTable::EncodeHostPath(drives.ToHost(s.CopyPath));
    }
    ScanFolderTree(s, source, copy);
}

void InTheFolder::ScanFolderTree(FolderScan& s, const HostPath& source, const HostPath& copy)
{
    s.FolderPath = source.dos;
    Folder folder{source.dos, s.CopyPath, source.host, QByteArray()};
    if (s.ScanMode != 0 && !s.ClearPass) {
        s.CopyPath = copy.dos;
        folder.dosCopyPath = copy.dos;
        folder.hostCopyPath = copy.host;
    }
    // The files of the top folder first, then those of the levels below it until they
    // hold enough subtrees; those are walked side by side, each whole by one walker, and
    // their results joined in order. Only a folder's own files are listed together, which
    // is all the copy that follows needs. The folders of a level are read side by side
    // too: one after another, each would wait for the disk in turn.
    Lane root;
    std::vector<Folder> lstSubtrees;
    QList<QByteArray> lstNames;
    RunInOwnFolder(root, [&] { ScanFolder(s, root, folder, false, &lstNames); });
    TakeLane(root);
    for (const QByteArray& name : std::as_const(lstNames))
        lstSubtrees.push_back(SubfolderOf(folder, name));
    while (!lstSubtrees.empty() && qsizetype(lstSubtrees.size()) < Walkers * WalkerShare) {
        std::vector<QList<QByteArray>> lstLevelNames;
        WalkSideBySide(s, lstSubtrees, false, &lstLevelNames);
        std::vector<Folder> lstNext;
        for (size_t i = 0; i < lstSubtrees.size(); ++i) {
            for (const QByteArray& name : std::as_const(lstLevelNames[i]))
                lstNext.push_back(SubfolderOf(lstSubtrees[i], name));
        }
        lstSubtrees.swap(lstNext);
    }
    if (!lstSubtrees.empty())
        WalkSideBySide(s, lstSubtrees, true, nullptr);
}

void InTheFolder::WalkSideBySide(FolderScan& s, const std::vector<Folder>& lstFolders,
                                 bool bRecurse, std::vector<QList<QByteArray>>* plstNames)
{
    struct Subtree
    {
        Lane lane;
        FolderScan scan;
        QList<QByteArray> names;
        std::exception_ptr failure;
    };
    std::vector<Subtree> lstResults(lstFolders.size());
    std::atomic<size_t> intNext{0};
    std::atomic<bool> bFailed{false};
    // Each walker takes the next folder not taken yet, in a working folder of its own
    // where it can have one (never the caller's, which the rest of the program shares).
    auto walk = [&](bool bOwnFolder) {
        for (size_t i = intNext++; i < lstFolders.size() && !bFailed; i = intNext++) {
            Subtree& subtree = lstResults[i];
            subtree.scan = s;
            subtree.scan.FileCount = 0;
            subtree.scan.FolderCount = 0;
            subtree.scan.TotalSize = 0;
            subtree.lane.ownFolder = bOwnFolder;
            try {
                subtree.scan.FolderPath = lstFolders[i].dosPath;
                subtree.scan.CopyPath = lstFolders[i].dosCopyPath;
                ScanFolder(subtree.scan, subtree.lane, lstFolders[i], bRecurse,
                           plstNames ? &subtree.names : nullptr);
                ++subtree.scan.FolderCount;
            } catch (...) {
                subtree.failure = std::current_exception();
                bFailed = true;
            }
            bOwnFolder = subtree.lane.ownFolder;
            subtree.lane.ownFolder = false;
        }
    };
    std::vector<std::thread> lstWalkers;
    const size_t intWalkers = std::min(size_t(Walkers), lstFolders.size());
    for (size_t i = 0; i < intWalkers; ++i) {
        std::thread walker;
        if (!StartThread(walker, [&] { walk(unshare(CLONE_FS) == 0); }))
            break;
        lstWalkers.push_back(std::move(walker));
    }
    // No thread to be had: the caller walks them all, naming every file by its full path.
    if (lstWalkers.empty())
        walk(false);
    for (std::thread& walker : lstWalkers)
        walker.join();
    for (Subtree& subtree : lstResults) {
        if (subtree.failure)
            std::rethrow_exception(subtree.failure);
    }
    if (plstNames)
        plstNames->resize(lstFolders.size());
    for (size_t i = 0; i < lstResults.size(); ++i) {
        Subtree& subtree = lstResults[i];
        TakeLane(subtree.lane);
        s.FolderCount += subtree.scan.FolderCount;
        s.FileCount += subtree.scan.FileCount;
        s.TotalSize += subtree.scan.TotalSize;
        // The last folder was walked last.
        s.FolderPath = subtree.scan.FolderPath;
        s.CopyPath = subtree.scan.CopyPath;
        if (plstNames)
            (*plstNames)[i] = std::move(subtree.names);
    }
}

void InTheFolder::ScanFolderFiles(FolderScan& s)
{
    const DriveTable& drives = m_platform.Drives();
    Folder folder{s.FolderPath, s.CopyPath, DriveTable::EncodeHostPath(drives.ToHost(s.FolderPath)),
                  QByteArray()};
    if (s.ScanMode != 0 && !s.ClearPass)
        folder.hostCopyPath = DriveTable::EncodeHostPath(drives.ToHost(s.CopyPath));
    Lane lane;
    RunInOwnFolder(lane, [&] { ScanFolder(s, lane, folder, false, nullptr); });
    TakeLane(lane);
}

void InTheFolder::ScanFolder(FolderScan& s, Lane& lane, const Folder& folder, bool bRecurse,
                             QList<QByteArray>* plstSubfolders)
{
    DirHandle dir(folder.hostPath);
    if (!dir.get()) {
        // A folder that is not there lists nothing, as a search that finds nothing.
        if (errno == ENOENT || errno == ENOTDIR)
            return;
        const int intCode = FileErrorFromErrno(errno);
        if (s.ScanMode == 0)
            throw FileError{intCode};
        // An unreadable folder (or one past the path limit) must not end the backup in
        // silence, nor stop the rest of the tree: it is skipped and reported.
        lane.failures.push_back({folder.dosPath, folder.dosCopyPath, intCode});
        return;
    }
    // The names in the copy's folder that are not folders, read once: a file whose copy is
    // missing there counts as changed.
    std::vector<std::string> lstCopies;
    bool bCopyListed = false;
    lane.copyFolderClean = false;
    lane.taken.clear();
    if (!folder.hostCopyPath.isEmpty()) {
        DirHandle copyDir(folder.hostCopyPath);
        if (!copyDir.get() && errno == ENOTDIR) {
            // A file stands where this folder's copy belongs: nothing below it can be copied.
            lane.failures.push_back(
                {folder.dosPath, folder.dosCopyPath, FileErrorCode::FileAlreadyExists});
            return;
        }
        if (copyDir.get()) {
            bCopyListed = true;
            ReadCopyNames(copyDir.get(), lstCopies);
            m_copyRead.store(true, std::memory_order_relaxed);
            // Spares the copy that follows reading its folders again for them.
            lane.copyFolderClean =
                std::none_of(lstCopies.cbegin(), lstCopies.cend(), [](const std::string& name) {
                    return name[0] == '.' && IsShellTemporaryName(name.c_str());
                });
            if (!lane.copyFolderClean)
                m_copyLeftovers.store(true, std::memory_order_relaxed);
        } else if (errno != ENOENT) {
            m_copyLeftovers.store(true, std::memory_order_relaxed);
        }
    }
    const int intDirFd = dirfd(dir.get());
    // The files of this folder are handled before any subfolder is entered.
    if (lane.ownFolder) {
        if (fchdir(intDirFd) == 0) {
            lane.currentFolder = folder.hostPath;
        } else {
            lane.ownFolder = false;
            lane.currentFolder.clear();
        }
    }
    QList<QByteArray> lstSubfolders;
    // Where the stamps live in the state store, the folder's place there is found once.
    VolumeStore::FolderRecords records(folder.hostPath);
    QByteArray hostPath = folder.hostPath + '/';
    const qsizetype intPrefix = hostPath.size();
    while (const dirent* entry = readdir(dir.get())) {
        const char* pszName = entry->d_name;
        if (pszName[0] == '.' && (pszName[1] == 0 || (pszName[1] == '.' && pszName[2] == 0)))
            continue;
        // A copy's temporary file is never a file of the user's.
        if (pszName[0] == '.' && IsShellTemporaryName(pszName))
            continue;
        if (entry->d_type == DT_DIR) {
            lstSubfolders << QByteArray(pszName);
            continue;
        }
        struct stat stInfo;
        // A file removed while the folder is read is no longer part of it.
        if (fstatat(intDirFd, pszName, &stInfo, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        // A link to a folder is not entered: it is copied as a link, so no loop is walked.
        if (S_ISDIR(stInfo.st_mode)) {
            lstSubfolders << QByteArray(pszName);
            continue;
        }
        hostPath.truncate(intPrefix);
        hostPath.append(pszName);
        ScanFile(s, lane, folder, bCopyListed ? &lstCopies : nullptr, hostPath, stInfo, records);
    }
    // A folder's files go to the copy together, so that it visits each folder once.
    if (!lane.taken.empty()) {
        TakeChanged(folder.dosCopyPath, folder.hostCopyPath, lane.taken);
        lane.taken.clear();
    }
    if (plstSubfolders)
        *plstSubfolders = lstSubfolders;
    if (!bRecurse)
        return;
    for (const QByteArray& name : lstSubfolders)
        ScanSubfolder(s, lane, folder, name);
}

void InTheFolder::ScanFile(FolderScan& s, Lane& lane, const Folder& folder,
                           const std::vector<std::string>* pCopies, const QByteArray& hostPath,
                           const struct stat& stInfo, VolumeStore::FolderRecords& records)
{
    const char* pszName = hostPath.constData() + folder.hostPath.size() + 1;
    if (s.ScanMode == 0) {
        s.TotalSize += double(quint64(stInfo.st_size));
        ++s.FileCount;
        return;
    }
    if (!s.ClearPass) {
        // Devices, pipes and sockets are never copied, so they are not listed either; the
        // backup learns of them, since the tree is not whole without them.
        if (!S_ISREG(stInfo.st_mode) && !S_ISLNK(stInfo.st_mode)) {
            lane.specialFiles.push_back(hostPath);
            return;
        }
        if (!FileNeedsCopy(stInfo, pszName, hostPath, lane.ownFolder ? pszName : nullptr, pCopies,
                           CopyKey, &records))
            return;
        const QString strPath =
            WithBackslash(folder.dosPath) + DriveTable::HostNameToDos(DriveTable::DecodeHostPath(pszName));
        // Taken before the copy: the archive stamp may only be written for the content
        // that was copied.
        lane.gathered.push_back({strPath, {hostPath, FileStamp::FromStat(stInfo)}});
        if (TakeChanged && lane.copyFolderClean)
            lane.taken.emplace_back(strPath, hostPath);
        else
            lane.changed += strPath + QChar();
        return;
    }
    if (s.DriveType != DRIVE_FIXED)
        return;
    const QString strPath =
        WithBackslash(folder.dosPath) + DriveTable::HostNameToDos(DriveTable::DecodeHostPath(pszName));
    const auto it = m_gathered.constFind(strPath);
    if (it != m_gathered.constEnd())
        ClearIfUnchanged(lane, it.value());
}

bool InTheFolder::FileNeedsCopy(const struct stat& stInfo, const char* pszName,
                                const QByteArray& hostPath, const char* pszAccessPath,
                                const std::vector<std::string>* pCopies, const QByteArray& copyKey,
                                VolumeStore::FolderRecords* pFolderRecords)
{
    // Devices, pipes and sockets are never copied.
    if (!S_ISREG(stInfo.st_mode) && !S_ISLNK(stInfo.st_mode))
        return false;
    // Changed: no copy of the file at the matching place of the copy (under its own name or
    // the substitute a drive that refuses the name holds it under), or its archive
    // attribute set. The copy is looked up first, as it costs no call at all.
    auto hasCopy = [&] {
        if (std::binary_search(pCopies->begin(), pCopies->end(), std::string_view(pszName)))
            return true;
        const std::string substitute = SubstituteOf(pszName);
        return !substitute.empty() &&
               std::binary_search(pCopies->begin(), pCopies->end(), substitute);
    };
    return !pCopies || !hasCopy() ||
           !HostAttributes::HasCurrentArchiveStamp(hostPath, stInfo, pszAccessPath, pFolderRecords,
                                                   copyKey);
}

void InTheFolder::ReadCopyNames(DIR* pCopyDir, std::vector<std::string>& lstCopies)
{
    const int intCopyFd = dirfd(pCopyDir);
    while (const dirent* entry = readdir(pCopyDir)) {
        bool bFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat stCopy;
            bFolder = fstatat(intCopyFd, entry->d_name, &stCopy, AT_SYMLINK_NOFOLLOW) != 0 ||
                      S_ISDIR(stCopy.st_mode);
        }
        if (!bFolder)
            lstCopies.emplace_back(entry->d_name);
    }
    std::sort(lstCopies.begin(), lstCopies.end());
}

bool InTheFolder::ClearIfUnchanged(Lane& lane, const Gathered& gathered)
{
    const FileStamp& before = gathered.stamp;
    if (!before.IsValid())
        return false;
    const char* pszPath = gathered.hostPath.constData();
    if (lane.ownFolder) {
        // Files come folder by folder: the working folder follows them.
        const qsizetype intSlash = gathered.hostPath.lastIndexOf('/');
        if (intSlash > 0) {
            const QByteArray folder = gathered.hostPath.left(intSlash);
            if (folder == lane.currentFolder || LongPath::ChangeFolder(folder) == 0) {
                lane.currentFolder = folder;
                pszPath += intSlash + 1;
            } else {
                lane.currentFolder.clear();
            }
        }
    }
    struct stat stInfo;
    if (::lstat(pszPath, &stInfo) != 0 || !(FileStamp::FromStat(stInfo) == before))
        return false;
    // The stamp names the state that was copied, not whatever the file holds by now: a
    // write after the test above leaves the stamp stale at once, so the attribute reads as
    // set and the next backup copies the file again.
    // A read-only source (every object file of a git folder is one) is stamped too: the
    // owner's write bit is lent for the moment of the write.
    return HostAttributes::WriteArchiveStamp(gathered.hostPath, true, stInfo, &stInfo, pszPath,
                                             CopyKey);
}

bool InTheFolder::ClearArchiveBitIfUnchanged(const QString& strDosPath, const FileStamp& before)
{
    Lane lane; // on the caller's thread, which shares its working folder: full paths
    return ClearIfUnchanged(lane, {DriveTable::EncodeHostPath(m_platform.HostPathOf(strDosPath)), before});
}

int InTheFolder::ClearGatheredFiles(int intDriveType)
{
    if (intDriveType != DRIVE_FIXED)
        return 0;
    int intCleared = 0;
    Lane lane;
    RunInOwnFolder(lane, [&] {
        // Where the stamps live in the state store, it is written once at the end.
        const VolumeStore::Batch batch;
        // Folder by folder, so that the working folder changes once for each and not for
        // every file, as the table's own order would have it.
        std::vector<const Gathered*> lstOrdered;
        lstOrdered.reserve(size_t(m_gathered.size()));
        for (auto it = m_gathered.constBegin(); it != m_gathered.constEnd(); ++it)
            lstOrdered.push_back(&it.value());
        std::sort(lstOrdered.begin(), lstOrdered.end(), [](const Gathered* a, const Gathered* b) {
            const auto folderOf = [](const QByteArray& path) {
                return QByteArrayView(path.constData(), qMax(path.lastIndexOf('/'), qsizetype(0)));
            };
            const QByteArrayView folderA = folderOf(a->hostPath);
            const QByteArrayView folderB = folderOf(b->hostPath);
            return folderA != folderB ? folderA < folderB : a->hostPath < b->hostPath;
        });
        for (const Gathered* gathered : lstOrdered) {
            if (ClearIfUnchanged(lane, *gathered))
                ++intCleared;
        }
    });
    return intCleared;
}

int InTheFolder::ClearCopiedFiles(int intDriveType, const CopiedLog& log)
{
    int intCleared = 0;
    log.ForEachChunk([&](const std::vector<CopiedSource>& lstChunk) {
        intCleared += ClearCopiedFiles(intDriveType, lstChunk);
    });
    return intCleared;
}

int InTheFolder::ClearCopiedFiles(int intDriveType, const std::vector<CopiedSource>& lstCopied)
{
    if (intDriveType != DRIVE_FIXED)
        return 0;
    // Two threads share the list, each with a working folder of its own.
    std::atomic<int> intCleared{0};
    auto clearRange = [&](Lane& lane, size_t intFrom, size_t intTo) {
        const VolumeStore::Batch batch;
        for (size_t i = intFrom; i < intTo; ++i) {
            const CopiedSource& copied = lstCopied[i];
            FileStamp stamp;
            stamp.mtimeNs = copied.mtimeNs;
            stamp.size = copied.size;
            stamp.inode = copied.inode;
            stamp.device = copied.device;
            if (ClearIfUnchanged(lane, {copied.hostPath, stamp}))
                ++intCleared;
        }
    };
    const size_t intHalf = lstCopied.size() / 2;
    Lane first, second;
    std::exception_ptr firstFailure, secondFailure;
    std::thread secondThread;
    const bool bSplit = StartThread(secondThread, [&] {
        RunInOwnFolder(
            second, [&] { clearRange(second, intHalf, lstCopied.size()); }, secondFailure);
    });
    const size_t intEnd = bSplit ? intHalf : lstCopied.size();
    // Clearing ignores its failures: a file left "changed" is only copied again.
    std::thread firstThread;
    if (StartThread(firstThread, [&] {
            RunInOwnFolder(
                first, [&] { clearRange(first, 0, intEnd); }, firstFailure);
        })) {
        firstThread.join();
    } else {
        first.ownFolder = false;
        try {
            clearRange(first, 0, intEnd);
        } catch (...) {
        }
    }
    if (secondThread.joinable())
        secondThread.join();
    return intCleared;
}
