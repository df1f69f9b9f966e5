#include "engine/FolderState.h"

#include "config/Catalogue.h"
#include "engine/InTheFolder.h"
#include "platform/FileError.h"
#include "platform/HostAttributes.h"
#include "platform/LongPath.h"
#include "platform/Platform.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sched.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// An open descriptor, closed on every way out of the scope.
class Fd
{
public:
    explicit Fd(int intFd = -1) : m_fd(intFd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    void reset(int intFd)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = intFd;
    }

private:
    int m_fd;
};

// A listing of an open folder through a descriptor of its own, so that the folder's
// descriptor stays usable for the names it lists.
class Listing
{
public:
    explicit Listing(int intFd)
    {
        const int intOwn = ::openat(intFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        m_dir = intOwn < 0 ? nullptr : fdopendir(intOwn);
        if (intOwn >= 0 && !m_dir)
            ::close(intOwn);
    }
    ~Listing()
    {
        if (m_dir)
            closedir(m_dir);
    }
    Listing(const Listing&) = delete;
    Listing& operator=(const Listing&) = delete;
    DIR* get() const { return m_dir; }

private:
    DIR* m_dir;
};

// The walk itself: depth first, the files of a folder before its subfolders, as the
// update walks; it ends at the first change. Two walks may share a tree, each with its
// share of the subfolders: the first to find a change stops the other.
class StateWalk
{
public:
    StateWalk(const std::atomic<bool>* pCancel, std::atomic<bool>* pStop, qint64 lngSince,
              const QByteArray& copyKey)
        : m_pCancel(pCancel), m_pStop(pStop), m_lngSince(lngSince), m_copyKey(copyKey)
    {
    }

    // True when the whole tree below was walked without finding a change.
    bool Walk(int intFd, int intCopyFd)
    {
        std::vector<std::string> lstSubfolders;
        if (!WalkFiles(intFd, intCopyFd, lstSubfolders))
            return false;
        for (const std::string& name : lstSubfolders) {
            if (!WalkSubfolder(intFd, intCopyFd, name))
                return false;
        }
        return true;
    }

    // The folder itself and its files; its subfolders are listed in lstSubfolders.
    bool WalkFiles(int intFd, int intCopyFd, std::vector<std::string>& lstSubfolders)
    {
        if (Stopped())
            return Stop(FolderChange::Cancelled, QByteArray());
        struct stat stFolder;
        if (::fstat(intFd, &stFolder) != 0)
            return Stop(FolderChange::Unreadable, QByteArray());
        // A name added, removed or renamed changes the folder's ctime, which no program can
        // set back; the update itself never writes into the source's folders.
        if (stFolder.st_ctim.tv_sec > m_lngSince)
            return Stop(FolderChange::Listing, QByteArray());
        ++state.lngFolders;

        std::vector<std::string> lstCopies;
        const std::vector<std::string>* pCopies = nullptr;
        if (intCopyFd >= 0) {
            Listing copy(intCopyFd);
            if (copy.get()) {
                InTheFolder::ReadCopyNames(copy.get(), lstCopies);
                pCopies = &lstCopies;
            }
        }
        Listing dir(intFd);
        if (!dir.get())
            return Stop(FolderChange::Unreadable, QByteArray());
        // The attribute is read by name: relative to the folder when the thread's working
        // folder is its own, else through the descriptor's name in /proc.
        if (ownFolder && ::fchdir(intFd) != 0)
            ownFolder = false;
        // The whole name, through the descriptor's name in /proc, also finds the stamps that
        // a drive without attributes keeps in the state store.
        QByteArray procPath = "/proc/self/fd/" + QByteArray::number(intFd) + '/';
        const qsizetype intProcPrefix = procPath.size();
        qint64 lngSinceCheck = 0;
        while (const dirent* entry = readdir(dir.get())) {
            const char* pszName = entry->d_name;
            if (pszName[0] == '.' && (pszName[1] == 0 || (pszName[1] == '.' && pszName[2] == 0)))
                continue;
            if (pszName[0] == '.' && IsShellTemporaryName(pszName))
                continue;
            if (entry->d_type == DT_DIR) {
                lstSubfolders.emplace_back(pszName);
                continue;
            }
            struct stat stInfo;
            // Gone since the folder was read: the update passes it over as well.
            if (::fstatat(intFd, pszName, &stInfo, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            if (S_ISDIR(stInfo.st_mode)) {
                lstSubfolders.emplace_back(pszName);
                continue;
            }
            ++state.lngFiles;
            if (++lngSinceCheck == 512) {
                lngSinceCheck = 0;
                if (Stopped())
                    return Stop(FolderChange::Cancelled, QByteArray());
            }
            procPath.truncate(intProcPrefix);
            procPath.append(pszName);
            if (InTheFolder::FileNeedsCopy(stInfo, pszName, procPath, ownFolder ? pszName : nullptr,
                                           pCopies, m_copyKey))
                return Stop(FolderChange::File, QByteArray(pszName));
        }
        return true;
    }

    // Opens a subfolder on both sides; false (the walk stopped) when that fails in a way
    // the update would stop at.
    bool OpenSubfolder(int intFd, int intCopyFd, const std::string& name, Fd& sub, Fd& copySub)
    {
        sub.reset(::openat(intFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (sub.get() < 0) {
            // Removed or replaced while walked: the names of this folder changed.
            const bool bGone = errno == ENOENT || errno == ENOTDIR || errno == ELOOP;
            return Stop(bGone ? FolderChange::Listing : FolderChange::Unreadable,
                        QByteArray(name.c_str()));
        }
        // The update opens the copy's folders as paths, links followed; a file where a
        // folder's copy belongs stops it for that folder.
        copySub.reset(intCopyFd < 0
                          ? -1
                          : ::openat(intCopyFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (copySub.get() < 0 && intCopyFd >= 0 && errno == ENOTDIR)
            return Stop(FolderChange::Unreadable, QByteArray(name.c_str()));
        return true;
    }

    bool WalkSubfolder(int intFd, int intCopyFd, const std::string& name)
    {
        Fd sub, copySub;
        if (!OpenSubfolder(intFd, intCopyFd, name, sub, copySub))
            return false;
        m_path.push_back(QByteArray(name.c_str()));
        if (!Walk(sub.get(), copySub.get()))
            return false;
        m_path.pop_back();
        return true;
    }

    FolderState state;
    bool ownFolder = false;
    // Host names from the top folder to where the walk stopped.
    std::vector<QByteArray> m_path;

private:
    bool Stopped() const
    {
        return (m_pCancel && m_pCancel->load(std::memory_order_relaxed)) ||
               m_pStop->load(std::memory_order_relaxed);
    }

    bool Stop(FolderChange change, const QByteArray& name)
    {
        state.change = change;
        if (change != FolderChange::Cancelled)
            m_pStop->store(true);
        if (!name.isEmpty())
            m_path.push_back(name);
        return false;
    }

    const std::atomic<bool>* m_pCancel;
    std::atomic<bool>* m_pStop;
    qint64 m_lngSince;
    QByteArray m_copyKey;
};

// Runs work on a new thread whose working folder is its own; false when no thread could
// be had (nothing ran).
bool RunInOwnFolder(StateWalk& walk, std::thread& thread, const std::function<void()>& work)
{
    try {
        thread = std::thread([&walk, work] {
            walk.ownFolder = ::unshare(CLONE_FS) == 0;
            work();
        });
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

QString WherePath(const QString& strSourcePath, const std::vector<QByteArray>& path)
{
    QString strWhere = strSourcePath;
    for (const QByteArray& name : path) {
        if (!strWhere.endsWith(QLatin1Char('\\')))
            strWhere += QLatin1Char('\\');
        strWhere += DriveTable::HostNameToDos(DriveTable::DecodeHostPath(name));
    }
    return strWhere;
}

FolderState Decided(FolderChange change, const QString& strWhere)
{
    FolderState state;
    state.change = change;
    state.strWhere = strWhere;
    return state;
}

int OpenFolder(const QByteArray& path)
{
    return LongPath::Open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

} // namespace

FolderStateQuery PrepareFolderState(const Platform& platform, const QString& strSourcePath,
                                    const QString& strCopyPath, const QString& strBackupDate)
{
    FolderStateQuery query;
    query.strSourcePath = strSourcePath;
    auto decide = [&](FolderChange change, const QString& strWhere) {
        query.bDecided = true;
        query.verdict = Decided(change, strWhere);
        return query;
    };
    try {
        if (platform.TargetKind(strSourcePath) != 1)
            return decide(FolderChange::NoSource, strSourcePath);
        if (strCopyPath.isEmpty() || platform.PathKind(strCopyPath) != 1 ||
            platform.IsPartialCopy(strCopyPath))
            return decide(FolderChange::NoCopy, strCopyPath);
        query.hostSource = DriveTable::EncodeHostPath(platform.HostPathOf(strSourcePath));
        query.hostCopy = DriveTable::EncodeHostPath(platform.HostPathOf(strCopyPath));
        query.copyKey = HostAttributes::CopyPlaceKey(strCopyPath);
    } catch (const FileError&) {
        return decide(FolderChange::NoSource, strSourcePath);
    }
    QString strDate = strBackupDate;
    TakeScheduleMark(strDate);
    const QDateTime dtSince = ParseDateTimeText(strDate);
    if (!dtSince.isValid())
        return decide(FolderChange::NoDate, strSourcePath);
    query.lngSince = dtSince.toSecsSinceEpoch();
    return query;
}

FolderState WalkFolderState(const FolderStateQuery& query, const std::atomic<bool>* pCancel)
{
    if (query.bDecided)
        return query.verdict;
    const Fd source(OpenFolder(query.hostSource));
    if (source.get() < 0) {
        const bool bGone = errno == ENOENT || errno == ENOTDIR;
        return Decided(bGone ? FolderChange::NoSource : FolderChange::Unreadable,
                       query.strSourcePath);
    }
    const Fd copy(OpenFolder(query.hostCopy));
    if (copy.get() < 0)
        return Decided(FolderChange::NoCopy, query.strSourcePath);
    // The top of the tree is walked by one thread down to the first folder with more than
    // one subfolder; those are shared out between two.
    std::atomic<bool> stop{false};
    StateWalk lead(pCancel, &stop, query.lngSince, query.copyKey);
    StateWalk other(pCancel, &stop, query.lngSince, query.copyKey);
    std::vector<std::unique_ptr<Fd>> lstOpen; // the folders walked down through
    std::vector<std::string> lstSplit;
    int intFd = source.get();
    int intCopyFd = copy.get();
    bool bOn = true;
    auto descend = [&] {
        for (;;) {
            lstSplit.clear();
            if (!lead.WalkFiles(intFd, intCopyFd, lstSplit)) {
                bOn = false;
                return;
            }
            if (lstSplit.size() != 1)
                return;
            auto sub = std::make_unique<Fd>();
            auto copySub = std::make_unique<Fd>();
            if (!lead.OpenSubfolder(intFd, intCopyFd, lstSplit.front(), *sub, *copySub)) {
                bOn = false;
                return;
            }
            lead.m_path.push_back(QByteArray(lstSplit.front().c_str()));
            intFd = sub->get();
            intCopyFd = copySub->get();
            lstOpen.push_back(std::move(sub));
            lstOpen.push_back(std::move(copySub));
        }
    };
    auto walkRange = [&](StateWalk& walk, size_t intFrom, size_t intTo) {
        for (size_t i = intFrom; i < intTo; ++i) {
            if (!walk.WalkSubfolder(intFd, intCopyFd, lstSplit[i]))
                return;
        }
    };
    std::thread leadThread;
    if (!RunInOwnFolder(lead, leadThread, descend)) {
        // No thread to be had: one walk here, naming files through /proc.
        lead.ownFolder = false;
        lead.Walk(source.get(), copy.get());
        bOn = false;
    } else {
        leadThread.join();
    }
    if (bOn && !lstSplit.empty()) {
        const size_t intHalf = (lstSplit.size() + 1) / 2;
        other.m_path = lead.m_path;
        std::thread otherThread;
        const bool bSplit =
            RunInOwnFolder(other, otherThread, [&] { walkRange(other, intHalf, lstSplit.size()); });
        const size_t intEnd = bSplit ? intHalf : lstSplit.size();
        if (RunInOwnFolder(lead, leadThread, [&] { walkRange(lead, 0, intEnd); })) {
            leadThread.join();
        } else {
            lead.ownFolder = false;
            walkRange(lead, 0, intEnd);
        }
        if (otherThread.joinable())
            otherThread.join();
    }
    // The change found, whichever walk found it; a walk stopped by the other's find
    // reads as cancelled.
    const bool bOtherFound =
        other.state.change != FolderChange::None && other.state.change != FolderChange::Cancelled;
    const StateWalk& found = bOtherFound ? other : lead;
    FolderState state = found.state;
    state.lngFiles = lead.state.lngFiles + other.state.lngFiles;
    state.lngFolders = lead.state.lngFolders + other.state.lngFolders;
    if (lead.state.change == FolderChange::Cancelled && !bOtherFound)
        state.change = FolderChange::Cancelled;
    else if (other.state.change == FolderChange::Cancelled &&
             lead.state.change == FolderChange::None)
        state.change = FolderChange::Cancelled;
    if (!state.Current())
        state.strWhere = WherePath(query.strSourcePath, found.m_path);
    return state;
}

FolderState ReadFolderState(const Platform& platform, const QString& strSourcePath,
                            const QString& strCopyPath, const QString& strBackupDate,
                            const std::atomic<bool>* pCancel)
{
    return WalkFolderState(PrepareFolderState(platform, strSourcePath, strCopyPath, strBackupDate),
                           pCancel);
}

bool EntryHasWork(const Platform& platform, const QString& strRecord,
                  const std::atomic<bool>* pCancel)
{
    try {
        const EntryFields fields = ParseEntry(strRecord);
        if (!fields.valid)
            return false;
        const int intDrive = platform.GetDriveType(fields.SourcePath.left(3));
        const int intSource = platform.TargetKind(fields.SourcePath);
        if (intSource == 0 || (intDrive != DRIVE_FIXED && intDrive != DRIVE_CDROM))
            return false;
        // Nothing on a CD-ROM carries a stamp: the backup copies it every time.
        if (intDrive == DRIVE_CDROM)
            return true;
        if (intSource == 1) {
            const FolderState state = ReadFolderState(
                platform, fields.SourcePath, fields.BackupPath, fields.BackupDate, pCancel);
            return !state.Current();
        }
        QString strDate = fields.BackupDate;
        TakeScheduleMark(strDate);
        return fields.BackupPath.isEmpty() || platform.PathKind(fields.BackupPath) != 2 ||
               !platform.IsStampedFor(fields.SourcePath, fields.BackupPath) || !IsDateText(strDate);
    } catch (const FileError&) {
        // What cannot be read cannot be called current.
        return true;
    }
}
