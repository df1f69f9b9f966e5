#include "platform/FileError.h"
#include "platform/HostAttributes.h"
#include "platform/Platform.h"
#include "platform/Trash.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Path = QByteArray;

constexpr qint64 ChunkBytes = 32 * 1024 * 1024;
// Finished files wait in a batch so that one flush to disk covers many of them.
constexpr int BatchFiles = 256;
constexpr qint64 BatchBytes = 256 * 1024 * 1024;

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

bool FolderExists(const Path& path)
{
    struct stat stInfo;
    return stat(path.constData(), &stInfo) == 0 && S_ISDIR(stInfo.st_mode);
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

int ErrorFor(const Path& path, int intErrno)
{
    return FileErrorFromErrno(intErrno, intErrno == ENOENT && !FolderExists(ParentOf(path)));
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
    std::vector<Item> items;
    // When set, every file and link put in place is appended here.
    std::vector<CopiedSource>* pCopied = nullptr;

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
    struct Pending
    {
        int fd;
        Path temp;
        Path target;
        size_t item;
        Path source;
        struct stat stSource;
    };
    struct FolderTimes
    {
        Path path;
        mode_t mode;
        struct timespec times[2];
    };

    bool Fail(int intCode)
    {
        if (!error && !aborted)
            error = intCode;
        m_itemFailed = true;
        return false;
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
            pCopied->push_back({source,
                                qint64(stInfo.st_mtim.tv_sec) * 1000000000 + stInfo.st_mtim.tv_nsec,
                                qint64(stInfo.st_size), quint64(stInfo.st_ino)});
    }
    void SetCurrent(const Path& path)
    {
        QMutexLocker lock(&m_nameMutex);
        m_currentPath = path;
    }

    void Count(const Path& path);
    void RunCopy();
    // pstKnown: the source's state when the caller has just read it.
    bool CopyItem(const Path& source, const Path& folder, const struct stat* pstKnown = nullptr);
    bool CopyFile(const Path& source, const Path& target, const Path& folder,
                  const struct stat& stInfo);
    bool CopyData(int in, int out, qint64 lngSize);
    bool CopyLink(const Path& source, const Path& target, const Path& folder,
                  const struct stat& stInfo);
    bool Flush();
    void Discard();
    bool RemoveTree(const Path& path);
    Path TempName(const Path& folder);

    std::vector<Pending> m_pending;
    qint64 m_pendingBytes = 0;
    std::vector<FolderTimes> m_folders;
    QMutex m_nameMutex;
    Path m_currentPath;
    unsigned m_tempCounter = 0;
    QByteArray m_tempPrefix;
    size_t m_item = 0;
    bool m_itemFailed = false;
    // Set once the destination refuses to share blocks: the job stops asking.
    bool m_noClone = false;
};

void ShellJob::Count(const Path& path)
{
    if (cancel.load(std::memory_order_relaxed))
        return;
    struct stat stInfo;
    if (lstat(path.constData(), &stInfo) != 0)
        return;
    if (!S_ISDIR(stInfo.st_mode)) {
        filesTotal.fetch_add(1, std::memory_order_relaxed);
        if (S_ISREG(stInfo.st_mode))
            bytesTotal.fetch_add(stInfo.st_size, std::memory_order_relaxed);
        return;
    }
    DIR* dir = opendir(path.constData());
    if (!dir)
        return;
    std::vector<Path> children;
    while (const dirent* entry = readdir(dir)) {
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
            children.push_back(Join(path, entry->d_name));
    }
    closedir(dir);
    for (const Path& child : children)
        Count(child);
}

void ShellJob::CountAll()
{
    // Moving to the trash is one rename per item, so only copies and permanent deletes
    // walk their trees to know the whole amount of work.
    if (op == FO_DELETE && bToTrash) {
        filesTotal = qint64(items.size());
        return;
    }
    for (const Item& item : items)
        Count(item.source);
}

Path ShellJob::TempName(const Path& folder)
{
    // Short on purpose: a temporary beside a target with a name of maximal length must
    // still be a valid name.
    if (m_tempPrefix.isEmpty())
        m_tempPrefix = ".vx" + QByteArray::number(getpid()) + '-';
    return Join(folder, m_tempPrefix + QByteArray::number(++m_tempCounter) + ".part");
}

bool ShellJob::CopyItem(const Path& source, const Path& folder, const struct stat* pstKnown)
{
    if (Stopped())
        return false;
    struct stat stInfo;
    if (pstKnown)
        stInfo = *pstKnown;
    else if (lstat(source.constData(), &stInfo) != 0)
        return Fail(ErrorFor(source, errno));
    const Path target = Join(folder, NameOf(source));
    SetCurrent(source);

    if (S_ISLNK(stInfo.st_mode))
        return CopyLink(source, target, folder, stInfo);
    if (S_ISREG(stInfo.st_mode))
        return CopyFile(source, target, folder, stInfo);
    if (!S_ISDIR(stInfo.st_mode))
        return true; // devices, pipes and sockets are not files to back up

    struct stat stTarget;
    if (lstat(target.constData(), &stTarget) == 0) {
        if (!S_ISDIR(stTarget.st_mode))
            return Fail(FileErrorCode::FileAlreadyExists);
    } else if (mkdir(target.constData(), 0700) != 0) {
        return Fail(ErrorFor(target, errno));
    }
    char attrib[32];
    const ssize_t intLen =
        lgetxattr(source.constData(), HostAttributes::AttribName, attrib, sizeof attrib);
    if (intLen > 0)
        lsetxattr(target.constData(), HostAttributes::AttribName, attrib, size_t(intLen), 0);
    DIR* dir = opendir(source.constData());
    if (!dir)
        return Fail(ErrorFor(source, errno));
    std::vector<Path> children;
    while (const dirent* entry = readdir(dir)) {
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
            children.push_back(Join(source, entry->d_name));
    }
    closedir(dir);
    // Recorded before the children so that even an interrupted copy gets its folder's
    // permission bits back (it was made private while being filled).
    m_folders.push_back({target, stInfo.st_mode & 07777, {stInfo.st_atim, stInfo.st_mtim}});
    for (const Path& child : children) {
        if (!CopyItem(child, target))
            return false;
    }
    return true;
}

bool ShellJob::CopyLink(const Path& source, const Path& target, const Path& folder,
                        const struct stat& stInfo)
{
    QByteArray link(int(stInfo.st_size > 0 ? stInfo.st_size + 1 : PATH_MAX), Qt::Uninitialized);
    const ssize_t intLen = readlink(source.constData(), link.data(), size_t(link.size()));
    if (intLen < 0)
        return Fail(ErrorFor(source, errno));
    link.truncate(int(intLen));
    const Path temp = TempName(folder);
    if (symlink(link.constData(), temp.constData()) != 0)
        return Fail(ErrorFor(temp, errno));
    const struct timespec times[2] = {stInfo.st_atim, stInfo.st_mtim};
    utimensat(AT_FDCWD, temp.constData(), times, AT_SYMLINK_NOFOLLOW);
    if (rename(temp.constData(), target.constData()) != 0) {
        const int intErrno = errno;
        unlink(temp.constData());
        return Fail(ErrorFor(target, intErrno));
    }
    Record(source, stInfo);
    filesDone.fetch_add(1, std::memory_order_relaxed);
    return true;
}

bool ShellJob::CopyData(int in, int out, qint64 lngSize)
{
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
    qint64 lngCopied = 0;
    bool bKernelCopy = true;
    std::vector<char> buffer;
    for (;;) {
        if (Stopped())
            return false;
        ssize_t intDone;
        if (bKernelCopy) {
            intDone = copy_file_range(in, nullptr, out, nullptr, size_t(ChunkBytes), 0);
            if (intDone < 0 && lngCopied == 0 &&
                (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                 errno == EBADF)) {
                bKernelCopy = false;
                continue;
            }
        } else {
            if (buffer.empty())
                buffer.resize(1024 * 1024);
            intDone = read(in, buffer.data(), buffer.size());
            if (intDone > 0) {
                for (ssize_t intOff = 0; intOff < intDone;) {
                    const ssize_t intWritten =
                        write(out, buffer.data() + intOff, size_t(intDone - intOff));
                    if (intWritten < 0) {
                        if (errno == EINTR)
                            continue;
                        return Fail(FileErrorFromErrno(errno));
                    }
                    intOff += intWritten;
                }
            }
        }
        if (intDone < 0) {
            if (errno == EINTR)
                continue;
            return Fail(FileErrorFromErrno(errno));
        }
        if (intDone == 0)
            return true;
        lngCopied += intDone;
        bytesDone.fetch_add(intDone, std::memory_order_relaxed);
        // The size the file had when it was looked at is what gets copied (and what its
        // archive stamp will name); a file that grows meanwhile counts as changed anyway.
        if (lngSize > 0 && lngCopied >= lngSize)
            return true;
    }
}

bool ShellJob::CopyFile(const Path& source, const Path& target, const Path& folder,
                        const struct stat& stInfo)
{
    const int in = open(source.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0)
        return Fail(ErrorFor(source, errno));
    const Path temp = TempName(folder);
    // Made with its final permission bits where the umask lets it, which saves a call per
    // file; otherwise private until they are set. A read-only file too: its attributes
    // can only be written while its owner may write it.
    const mode_t mode = stInfo.st_mode & 07777;
    const bool bSetMode = (mode & 07000) || (mode & ProcessUmask()) || !(mode & S_IWUSR);
    const int out =
        open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, bSetMode ? 0600 : mode);
    if (out < 0) {
        const int intErrno = errno;
        close(in);
        return Fail(ErrorFor(temp, intErrno));
    }
    if (stInfo.st_size >= ChunkBytes)
        posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);
    bool bOk = CopyData(in, out, stInfo.st_size);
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
        if ((bSetMode && fchmod(out, mode) != 0) || futimens(out, times) != 0)
            bOk = Fail(FileErrorFromErrno(errno));
    }
    close(in);
    if (!bOk) {
        close(out);
        unlink(temp.constData());
        return false;
    }
    // Where no file stood, there is no good file to lose: the complete temporary takes the
    // name at once, without waiting for the disk. The flush protects only a replacement,
    // where a crash between rename and write-back would swap a good file for an empty
    // one. A failed or aborted copy still never shows a partial file under the target
    // name, because until here the data lives under the temporary name, which is removed.
    // The rename refuses to replace, so a target that appeared meanwhile takes the safe way.
    if (renameat2(AT_FDCWD, temp.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) ==
        0) {
        if (close(out) != 0) {
            const int intErrno = errno;
            unlink(target.constData());
            return Fail(FileErrorFromErrno(intErrno));
        }
        Record(source, stInfo);
        filesDone.fetch_add(1, std::memory_order_relaxed);
        return true;
    }
    if (errno != EEXIST && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        const int intErrno = errno;
        close(out);
        unlink(temp.constData());
        return Fail(ErrorFor(target, intErrno));
    }
    m_pending.push_back({out, temp, target, m_item, source, stInfo});
    m_pendingBytes += stInfo.st_size;
    filesDone.fetch_add(1, std::memory_order_relaxed);
    if (int(m_pending.size()) >= BatchFiles || m_pendingBytes >= BatchBytes)
        return Flush();
    return true;
}

bool ShellJob::Flush()
{
    // The data reaches the disk before a rename makes it replace a target: a crash or a
    // full disk can never leave a half-written file where a good one stood.
    // A batch is flushed with one call per file system, which costs about as much as one
    // file's flush; a file system that cannot tell is asked file by file.
    int intError = 0;
    bool bSynced = m_pending.size() > 1;
    std::vector<dev_t> devices;
    for (const Pending& pending : m_pending) {
        struct stat stInfo;
        if (!bSynced || fstat(pending.fd, &stInfo) != 0) {
            bSynced = false;
            break;
        }
        if (std::find(devices.begin(), devices.end(), stInfo.st_dev) != devices.end())
            continue;
        devices.push_back(stInfo.st_dev);
        if (syncfs(pending.fd) != 0)
            bSynced = false;
    }
    // Each file whose own data is safe takes its name: one that fails does not hold back
    // the others. The file each one replaces is held open meanwhile: giving back its
    // blocks (with discards to the device) then happens off this thread, after the renames.
    std::vector<int> lstReplaced;
    lstReplaced.reserve(m_pending.size());
    for (Pending& pending : m_pending) {
        int intFileError = 0;
        if (!bSynced && fsync(pending.fd) != 0)
            intFileError = FileErrorFromErrno(errno);
        if (close(pending.fd) != 0 && !intFileError)
            intFileError = FileErrorFromErrno(errno);
        pending.fd = -1;
        if (!intFileError) {
            const int replaced = open(pending.target.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
            if (replaced >= 0)
                lstReplaced.push_back(replaced);
            if (rename(pending.temp.constData(), pending.target.constData()) != 0)
                intFileError = ErrorFor(pending.target, errno);
        }
        if (intFileError) {
            unlink(pending.temp.constData());
            if (pending.item < notCopied.size())
                notCopied[pending.item] = 1;
            if (!intError)
                intError = intFileError;
        } else {
            Record(pending.source, pending.stSource);
        }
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
    for (const Pending& pending : m_pending) {
        if (pending.fd >= 0)
            close(pending.fd);
        unlink(pending.temp.constData());
    }
    m_pending.clear();
    m_pendingBytes = 0;
}

bool ShellJob::RemoveTree(const Path& path)
{
    if (Stopped())
        return false;
    struct stat stInfo;
    if (lstat(path.constData(), &stInfo) != 0)
        return Fail(ErrorFor(path, errno));
    SetCurrent(path);
    if (S_ISDIR(stInfo.st_mode)) {
        DIR* dir = opendir(path.constData());
        if (!dir)
            return Fail(ErrorFor(path, errno));
        std::vector<Path> children;
        while (const dirent* entry = readdir(dir)) {
            if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
                children.push_back(Join(path, entry->d_name));
        }
        closedir(dir);
        for (const Path& child : children) {
            if (!RemoveTree(child))
                return false;
        }
        if (rmdir(path.constData()) != 0)
            return Fail(ErrorFor(path, errno));
        return true;
    }
    if (unlink(path.constData()) != 0)
        return Fail(ErrorFor(path, errno));
    filesDone.fetch_add(1, std::memory_order_relaxed);
    return true;
}

// Makes a folder and its missing parents; 0 or the errno of the failure.
int MakeFolders(const Path& path)
{
    if (mkdir(path.constData(), 0777) == 0)
        return 0;
    if (errno == EEXIST)
        return FolderExists(path) ? 0 : ENOTDIR;
    if (errno != ENOENT)
        return errno;
    const Path parent = ParentOf(path);
    if (parent == path || parent == "/")
        return ENOENT;
    if (const int intErrno = MakeFolders(parent))
        return intErrno;
    if (mkdir(path.constData(), 0777) == 0 || (errno == EEXIST && FolderExists(path)))
        return 0;
    return errno;
}

// The path with every link and "." or ".." resolved; the path itself when that fails.
Path RealPath(const Path& path)
{
    char* pszReal = realpath(path.constData(), nullptr);
    if (!pszReal)
        return path;
    Path real(pszReal);
    free(pszReal);
    return real;
}

void ShellJob::RunCopy()
{
    notCopied.assign(items.size(), 1);
    // Items of one folder come together, so each folder is looked at once. Folders are
    // told apart by device and inode, which costs one call instead of resolving the path.
    Path lastDest, lastParent;
    struct stat stDest, stParent;
    int intDestError = 0;
    bool bParentKnown = false;
    for (size_t i = 0; i < items.size(); ++i) {
        m_item = i;
        m_itemFailed = false;
        if (Stopped() || (error && !bGoOnAfterFailure))
            break;
        const Item& item = items[i];
        if (i == 0 || item.destFolder != lastDest) {
            lastDest = item.destFolder;
            intDestError = 0;
            if (stat(lastDest.constData(), &stDest) != 0) {
                // The destination folder is made when missing, as the shell does.
                if (const int intErrno = MakeFolders(lastDest))
                    intDestError = intErrno == ENOTDIR ? FileErrorCode::PathNotFound
                                                       : ErrorFor(lastDest, intErrno);
                else if (stat(lastDest.constData(), &stDest) != 0)
                    intDestError = ErrorFor(lastDest, errno);
            } else if (!S_ISDIR(stDest.st_mode)) {
                intDestError = FileErrorCode::PathNotFound;
            }
        }
        if (intDestError) {
            Fail(intDestError);
            continue;
        }
        struct stat stSource;
        if (lstat(item.source.constData(), &stSource) != 0) {
            Fail(ErrorFor(item.source, errno));
            continue;
        }
        const Path parent = ParentOf(item.source);
        if (i == 0 || parent != lastParent) {
            lastParent = parent;
            bParentKnown = stat(parent.constData(), &stParent) == 0;
        }
        if (bParentKnown && stParent.st_dev == stDest.st_dev && stParent.st_ino == stDest.st_ino) {
            notCopied[i] = 0; // copied onto itself: already there
            continue;
        }
        if (S_ISDIR(stSource.st_mode)) {
            // A folder copied into itself would grow without end.
            const Path realDest = RealPath(lastDest);
            const Path realSource = Join(RealPath(parent), NameOf(item.source));
            if (realDest == realSource || realDest.startsWith(realSource + '/')) {
                Fail(FileErrorCode::PathFileAccess);
                continue;
            }
        }
        if (CopyItem(item.source, item.destFolder, &stSource))
            notCopied[i] = 0;
    }
    // Whatever was completed before a cancel or a failure is a good copy and is kept.
    m_item = items.size();
    m_itemFailed = false;
    Flush();
    Discard();
    for (const FolderTimes& folder : m_folders) {
        chmod(folder.path.constData(), folder.mode);
        utimensat(AT_FDCWD, folder.path.constData(), folder.times, 0);
    }
    Stopped();
}

void ShellJob::Run()
{
    if (op == FO_COPY) {
        RunCopy();
        return;
    }
    for (const Item& item : items) {
        m_itemFailed = false;
        if (Stopped() || error)
            break;
        if (bToTrash) {
            SetCurrent(item.source);
            const int intCode = Trash::MoveToTrash(item.source);
            if (intCode)
                Fail(intCode);
            else
                filesDone.fetch_add(1, std::memory_order_relaxed);
        } else {
            RemoveTree(item.source);
        }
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

int Platform::ShellFileOperation(int intOp, const QString& strFrom, const QString& strTo,
                                 std::vector<CopiedSource>* pCopied)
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
    try {
        Path destFolder;
        if (intOp == FO_COPY)
            destFolder = DriveTable::EncodeHostPath(HostPathOf(TrimAtNul(strTo)));
        for (const QString& strPath : ExpandSources(*this, lstFrom)) {
            const QString strHost = HostPathOf(strPath);
            const DriveTable::Drive* drive = m_drives.Find(strPath.at(0));
            // A whole drive is never copied or deleted as one item.
            if (drive && strHost == drive->root) {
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
                             QList<qsizetype>* plstNotCopied)
{
    m_lastShellError = 0;
    if (plstNotCopied)
        plstNotCopied->clear();
    ShellJob job;
    job.op = FO_COPY;
    job.bGoOnAfterFailure = true;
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
    if (intResult != -1 && plstNotCopied) {
        for (size_t i = 0; i < job.notCopied.size(); ++i) {
            if (job.notCopied[i])
                plstNotCopied->append(qsizetype(i));
        }
    }
    return intResult;
}
