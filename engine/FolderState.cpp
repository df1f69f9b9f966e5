#include "engine/FolderState.h"

#include "config/Catalogue.h"
#include "engine/InTheFolder.h"
#include "platform/FileError.h"
#include "platform/LongPath.h"
#include "platform/Platform.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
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
// update walks; it ends at the first change.
class StateWalk
{
public:
    StateWalk(const std::atomic<bool>* pCancel, qint64 lngSince)
        : m_pCancel(pCancel), m_lngSince(lngSince)
    {
    }

    // True when the whole tree below was walked without finding a change.
    bool Walk(int intFd, int intCopyFd)
    {
        if (m_pCancel && m_pCancel->load(std::memory_order_relaxed))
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
        QByteArray procPath;
        qsizetype intProcPrefix = 0;
        if (!ownFolder) {
            procPath = "/proc/self/fd/" + QByteArray::number(intFd) + '/';
            intProcPrefix = procPath.size();
        }
        std::vector<std::string> lstSubfolders;
        qint64 lngSinceCheck = 0;
        while (const dirent* entry = readdir(dir.get())) {
            const char* pszName = entry->d_name;
            if (pszName[0] == '.' &&
                (pszName[1] == 0 || (pszName[1] == '.' && pszName[2] == 0)))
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
                if (m_pCancel && m_pCancel->load(std::memory_order_relaxed))
                    return Stop(FolderChange::Cancelled, QByteArray());
            }
            const char* pszAttrPath = pszName;
            if (!ownFolder) {
                procPath.truncate(intProcPrefix);
                procPath.append(pszName);
                pszAttrPath = procPath.constData();
            }
            if (InTheFolder::FileNeedsCopy(stInfo, pszName, pszAttrPath, pCopies))
                return Stop(FolderChange::File, QByteArray(pszName));
        }
        for (const std::string& name : lstSubfolders) {
            const Fd sub(::openat(intFd, name.c_str(),
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (sub.get() < 0) {
                // Removed or replaced while walked: the names of this folder changed.
                const bool bGone = errno == ENOENT || errno == ENOTDIR || errno == ELOOP;
                return Stop(bGone ? FolderChange::Listing : FolderChange::Unreadable,
                            QByteArray(name.c_str()));
            }
            // The update opens the copy's folders as paths, links followed; a file where
            // a folder's copy belongs stops it for that folder.
            const Fd copySub(intCopyFd < 0 ? -1
                                           : ::openat(intCopyFd, name.c_str(),
                                                      O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (copySub.get() < 0 && intCopyFd >= 0 && errno == ENOTDIR)
                return Stop(FolderChange::Unreadable, QByteArray(name.c_str()));
            m_path.push_back(QByteArray(name.c_str()));
            const bool bWalked = Walk(sub.get(), copySub.get());
            if (!bWalked)
                return false;
            m_path.pop_back();
        }
        return true;
    }

    FolderState state;
    bool ownFolder = false;
    // Host names from the top folder to where the walk stopped.
    std::vector<QByteArray> m_path;

private:
    bool Stop(FolderChange change, const QByteArray& name)
    {
        state.change = change;
        if (!name.isEmpty())
            m_path.push_back(name);
        return false;
    }

    const std::atomic<bool>* m_pCancel;
    qint64 m_lngSince;
};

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
    StateWalk walk(pCancel, query.lngSince);
    auto run = [&] {
        // A working folder of the thread's own lets each file be named by its name alone.
        walk.ownFolder = ::unshare(CLONE_FS) == 0;
        walk.Walk(source.get(), copy.get());
    };
    try {
        std::thread walker(run);
        walker.join();
    } catch (const std::system_error&) {
        // No thread to be had: walk here, naming files through /proc.
        walk.ownFolder = false;
        walk.Walk(source.get(), copy.get());
    }
    FolderState state = walk.state;
    if (!state.Current())
        state.strWhere = WherePath(query.strSourcePath, walk.m_path);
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
            const FolderState state =
                ReadFolderState(platform, fields.SourcePath, fields.BackupPath, fields.BackupDate,
                                pCancel);
            return !state.Current();
        }
        QString strDate = fields.BackupDate;
        TakeScheduleMark(strDate);
        return fields.BackupPath.isEmpty() || platform.PathKind(fields.BackupPath) != 2 ||
               (platform.GetAttributes(fields.SourcePath) & Attr::Archive) != 0 ||
               !IsDateText(strDate);
    } catch (const FileError&) {
        // What cannot be read cannot be called current.
        return true;
    }
}
