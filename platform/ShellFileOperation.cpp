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

int ErrorFor(const Path& path, int intErrno)
{
    return FileErrorFromErrno(intErrno, intErrno == ENOENT && !FolderExists(ParentOf(path)));
}

// One copy or delete, run on a worker thread while the caller's window stays alive.
class ShellJob
{
public:
    int op = FO_COPY;
    bool bToTrash = false;
    std::vector<Path> sources;
    Path destFolder;

    std::atomic<bool> cancel{false};
    std::atomic<qint64> filesDone{0}, filesTotal{0}, bytesDone{0}, bytesTotal{0};
    int error = 0;
    bool aborted = false;

    void Run();
    QString CurrentName()
    {
        QMutexLocker lock(&m_nameMutex);
        return m_currentName;
    }

private:
    struct Pending
    {
        int fd;
        Path temp;
        Path target;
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
        return false;
    }
    bool Stopped()
    {
        if (cancel.load(std::memory_order_relaxed))
            aborted = true;
        return aborted || error;
    }
    void SetCurrent(const Path& name)
    {
        QMutexLocker lock(&m_nameMutex);
        m_currentName = QFile::decodeName(name);
    }

    void Count(const Path& path);
    bool CopyItem(const Path& source, const Path& folder);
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
    QString m_currentName;
    unsigned m_tempCounter = 0;
};

void ShellJob::Count(const Path& path)
{
    if (Stopped())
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

Path ShellJob::TempName(const Path& folder)
{
    // Short on purpose: a temporary beside a target with a name of maximal length must
    // still be a valid name.
    return Join(folder, ".vx" + QByteArray::number(getpid()) + '-' +
                            QByteArray::number(++m_tempCounter) + ".part");
}

bool ShellJob::CopyItem(const Path& source, const Path& folder)
{
    if (Stopped())
        return false;
    struct stat stInfo;
    if (lstat(source.constData(), &stInfo) != 0)
        return Fail(ErrorFor(source, errno));
    const Path target = Join(folder, NameOf(source));
    SetCurrent(NameOf(source));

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
    filesDone.fetch_add(1, std::memory_order_relaxed);
    return true;
}

bool ShellJob::CopyData(int in, int out, qint64 lngSize)
{
    if (ioctl(out, FICLONE, in) == 0) {
        bytesDone.fetch_add(lngSize, std::memory_order_relaxed);
        return true;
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
    }
}

bool ShellJob::CopyFile(const Path& source, const Path& target, const Path& folder,
                        const struct stat& stInfo)
{
    const int in = open(source.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0)
        return Fail(ErrorFor(source, errno));
    const Path temp = TempName(folder);
    const int out = open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        const int intErrno = errno;
        close(in);
        return Fail(ErrorFor(temp, intErrno));
    }
    bool bOk = CopyData(in, out, stInfo.st_size);
    if (bOk) {
        // Hidden and system travel with the file; the archive stamp does not, so that
        // the copy counts as a new file.
        char attrib[32];
        const ssize_t intLen = fgetxattr(in, HostAttributes::AttribName, attrib, sizeof attrib);
        if (intLen > 0)
            fsetxattr(out, HostAttributes::AttribName, attrib, size_t(intLen), 0);
        const struct timespec times[2] = {stInfo.st_atim, stInfo.st_mtim};
        if (fchmod(out, stInfo.st_mode & 07777) != 0 || futimens(out, times) != 0)
            bOk = Fail(FileErrorFromErrno(errno));
    }
    close(in);
    if (!bOk) {
        close(out);
        unlink(temp.constData());
        return false;
    }
    m_pending.push_back({out, temp, target});
    m_pendingBytes += stInfo.st_size;
    filesDone.fetch_add(1, std::memory_order_relaxed);
    if (int(m_pending.size()) >= BatchFiles || m_pendingBytes >= BatchBytes)
        return Flush();
    return true;
}

bool ShellJob::Flush()
{
    // The data reaches the disk before a rename makes it the target: a crash or a full
    // disk can never leave a half-written file where a good one stood.
    // A batch is flushed with one call per file system, which costs about as much as one
    // file's flush; a file system that cannot tell is asked file by file.
    bool bOk = true;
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
    for (Pending& pending : m_pending) {
        if (bOk && !bSynced && fsync(pending.fd) != 0)
            bOk = Fail(FileErrorFromErrno(errno));
        if (close(pending.fd) != 0 && bOk)
            bOk = Fail(FileErrorFromErrno(errno));
        pending.fd = -1;
    }
    for (const Pending& pending : m_pending) {
        if (bOk && rename(pending.temp.constData(), pending.target.constData()) != 0)
            bOk = Fail(ErrorFor(pending.target, errno));
        if (!bOk)
            unlink(pending.temp.constData());
    }
    m_pending.clear();
    m_pendingBytes = 0;
    return bOk;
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
    SetCurrent(NameOf(path));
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

void ShellJob::Run()
{
    // Moving to the trash is one rename per item, so only copies and permanent deletes
    // walk their trees first to know the whole amount of work.
    if (op == FO_DELETE && bToTrash)
        filesTotal = qint64(sources.size());
    else
        for (const Path& source : sources)
            Count(source);
    if (op == FO_DELETE) {
        for (const Path& source : sources) {
            if (Stopped())
                break;
            if (bToTrash) {
                SetCurrent(NameOf(source));
                const int intCode = Trash::MoveToTrash(source);
                if (intCode)
                    Fail(intCode);
                else
                    filesDone.fetch_add(1, std::memory_order_relaxed);
            } else {
                RemoveTree(source);
            }
        }
        Stopped();
        return;
    }

    struct stat stDest;
    if (stat(destFolder.constData(), &stDest) != 0) {
        // The destination folder is made when missing, as the shell does.
        if (!QDir().mkpath(QFile::decodeName(destFolder)) ||
            stat(destFolder.constData(), &stDest) != 0) {
            Fail(ErrorFor(destFolder, errno ? errno : EACCES));
            return;
        }
    } else if (!S_ISDIR(stDest.st_mode)) {
        Fail(FileErrorCode::PathNotFound);
        return;
    }
    const QString strRealDest = QFileInfo(QFile::decodeName(destFolder)).canonicalFilePath();
    for (const Path& source : sources) {
        if (Stopped())
            break;
        struct stat stSource;
        if (lstat(source.constData(), &stSource) != 0) {
            Fail(ErrorFor(source, errno));
            break;
        }
        const QString strRealParent =
            QFileInfo(QFile::decodeName(ParentOf(source))).canonicalFilePath();
        const QString strRealSource =
            strRealParent + QLatin1Char('/') + QFile::decodeName(NameOf(source));
        if (strRealParent == strRealDest)
            continue; // copied onto itself: already there
        if (S_ISDIR(stSource.st_mode) &&
            (strRealDest == strRealSource ||
             strRealDest.startsWith(strRealSource + QLatin1Char('/')))) {
            // A folder copied into itself would grow without end.
            Fail(FileErrorCode::PathFileAccess);
            break;
        }
        CopyItem(source, destFolder);
    }
    // Whatever was completed before a cancel or a failure is a good copy and is kept.
    const bool bWasAborted = aborted;
    const int intWasError = error;
    aborted = false;
    error = 0;
    Flush();
    if (bWasAborted || intWasError) {
        aborted = bWasAborted;
        error = intWasError;
    }
    Discard();
    for (const FolderTimes& folder : m_folders) {
        chmod(folder.path.constData(), folder.mode);
        utimensat(AT_FDCWD, folder.path.constData(), folder.times, 0);
    }
    Stopped();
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

int Platform::ShellFileOperation(int intOp, const QString& strFrom, const QString& strTo)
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
    try {
        for (const QString& strPath : ExpandSources(*this, lstFrom)) {
            const QString strHost = m_drives.ToHost(strPath);
            const DriveTable::Drive* drive = m_drives.Find(strPath.at(0));
            // A whole drive is never copied or deleted as one item.
            if (drive && strHost == drive->root) {
                m_lastShellError = FileErrorCode::PathFileAccess;
                return 0;
            }
            job.sources.push_back(QFile::encodeName(strHost));
        }
        if (intOp == FO_COPY)
            job.destFolder = QFile::encodeName(m_drives.ToHost(TrimAtNul(strTo)));
    } catch (const FileError& error) {
        m_lastShellError = error.code;
        return 0;
    }
    if (job.sources.empty()) {
        m_lastShellError = FileErrorCode::FileNotFound;
        return 0;
    }

    std::unique_ptr<OperationProgress> progress = CreateProgress(intOp);
    const bool bEventLoop = QCoreApplication::instance() &&
                            QThread::currentThread() == QCoreApplication::instance()->thread();
    if (!bEventLoop) {
        job.Run();
    } else {
        QEventLoop loop;
        std::atomic<bool> bFinished{false};
        std::thread worker([&] {
            job.Run();
            bFinished = true;
            QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
        });
        QTimer poll;
        poll.setInterval(50);
        auto report = [&] {
            if (!progress)
                return;
            progress->Update(job.filesDone, job.filesTotal, job.bytesDone, job.bytesTotal,
                             job.CurrentName());
            if (progress->Cancelled())
                job.cancel = true;
        };
        QObject::connect(&poll, &QTimer::timeout, &loop, report);
        poll.start();
        report();
        if (!bFinished)
            loop.exec();
        worker.join();
        poll.stop();
    }
    if (job.aborted)
        return 0;
    if (job.error) {
        m_lastShellError = job.error;
        return 0;
    }
    return -1;
}
