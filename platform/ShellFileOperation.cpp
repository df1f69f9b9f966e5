#include "platform/Platform.h"
#include "platform/ShellJob.h"
#include "platform/Trash.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <sys/resource.h>
#include <thread>

namespace ShellJobs {

namespace {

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

} // namespace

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
    // Only totals are kept: the count holds no names beyond the folders it is in.
    ForEachName(fd, [&](const char* pszName) {
        if (!IsShellTemporaryName(pszName))
            Count(fd, pszName, false);
        return !cancel.load(std::memory_order_relaxed);
    });
    close(fd);
}

void ShellJob::CountAll()
{
    // Moving to the trash is one rename per item, so only copies and permanent deletes
    // walk their trees to know the whole amount of work.
    if (op == FO_DELETE && bToTrash) {
        filesTotal = qint64(items.size());
        counted = true;
        return;
    }
    // A fed job is counted once its feed is closed, from what was fed.
    for (const Item& item : m_feed ? m_feed->all : items) {
        const LongPath::Parent parent(item.source);
        if (parent.IsOpen())
            Count(parent.Fd(), parent.Name(), op == FO_COPY && bFollowTopLink);
    }
    if (!cancel.load(std::memory_order_relaxed))
        counted = true;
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

} // namespace ShellJobs

namespace {

using namespace ShellJobs;

// The thread a job runs on, and the word that it ended for the event loop that waits.
struct JobWorker
{
    std::thread thread;
    std::mutex mutex;
    bool finished = false;
    QEventLoop* loop = nullptr;

    void Start(ShellJob& job)
    {
        thread = std::thread([this, &job] {
            job.Run();
            std::lock_guard lock(mutex);
            finished = true;
            if (loop)
                QMetaObject::invokeMethod(loop, "quit", Qt::QueuedConnection);
        });
    }
};

// Runs the job off the user-interface thread while a local event loop keeps the window
// alive and the progress display current; pRunning is a job started before, whose end
// is waited for. -1 on success, 0 on failure or abort.
int RunJob(Platform& platform, ShellJob& job, int* pintError, JobWorker* pRunning = nullptr,
           std::unique_ptr<OperationProgress> progress = nullptr)
{
    *pintError = 0;
    if (!progress)
        progress = platform.CreateProgress(job.op);
    const bool bEventLoop = QCoreApplication::instance() &&
                            QThread::currentThread() == QCoreApplication::instance()->thread();
    if (!bEventLoop) {
        if (pRunning)
            pRunning->thread.join();
        else
            job.Run();
    } else {
        QEventLoop loop;
        QTimer poll;
        // Ten times a second is as often as anyone reads it, and costs the copy nothing.
        poll.setInterval(100);
        auto report = [&] {
            if (!progress)
                return;
            progress->SetStage(job.flushing ? OperationProgress::Stage::Flushing
                               : job.counted ? OperationProgress::Stage::Working
                                             : OperationProgress::Stage::Counting);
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
        JobWorker local;
        JobWorker& worker = pRunning ? *pRunning : local;
        bool bFinished = false;
        {
            std::lock_guard lock(worker.mutex);
            worker.loop = &loop;
            bFinished = worker.finished;
        }
        if (!pRunning)
            worker.Start(job);
        if (progress) {
            QObject::connect(&poll, &QTimer::timeout, &loop, report);
            poll.start();
        }
        if (!bFinished)
            loop.exec();
        worker.thread.join();
        {
            std::lock_guard lock(worker.mutex);
            worker.loop = nullptr;
        }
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

void Platform::NoteGoneDrive(const ShellJob& job)
{
    if (!m_lastShellError || job.op != FO_COPY)
        return;
    // A stick pulled mid-copy fails the copy with whatever its file system says last (an
    // I/O error, a lost connection): the drive that is gone is the news, and its "not
    // ready" offers Retry for when it is back.
    Path lastFolder;
    QString strAsked;
    for (const ShellJob::Item& item : job.items) {
        if (item.destFolder.isEmpty() || item.destFolder == lastFolder)
            continue;
        lastFolder = item.destFolder;
        const QString strFolder = DosPathOf(DriveTable::DecodeHostPath(item.destFolder));
        if (strFolder.size() < 2 || strFolder.at(1) != QLatin1Char(':') ||
            strAsked.contains(strFolder.at(0)))
            continue;
        strAsked += strFolder.at(0);
        const QString strDrive = strFolder.left(2);
        try {
            HostPathOf(strDrive + QLatin1Char('\\'));
            continue;
        } catch (const FileError& error) {
            if (error.code != FileErrorCode::DiskNotReady)
                continue;
        }
        const QString strFile = job.failedPath.isEmpty()
                                    ? strFolder
                                    : DosPathOf(DriveTable::DecodeHostPath(job.failedPath));
        m_lastShellError = FileErrorCode::DiskNotReady;
        m_lastShellErrorDetail = VxText("copy.drivegone").arg(strFile, strDrive);
        return;
    }
}

int Platform::ShellFileOperation(int intOp, const QString& strFrom, const QString& strTo,
                                 CopiedLog* pCopied, std::vector<CopyMiss>* pMisses)
{
    m_lastShellError = 0;
    m_lastShellErrorDetail.clear();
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
    job.pVerify = intOp == FO_COPY ? CopyVerify::TakeArmed() : nullptr;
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
    const int intResult = RunJob(*this, job, &m_lastShellError);
    NoteGoneDrive(job);
    return intResult;
}

namespace {

void SetUpPairsJob(ShellJob& job, int intFlags, std::vector<CopyMiss>* pMisses)
{
    job.op = FO_COPY;
    job.bGoOnAfterFailure = true;
    job.bSkipVanished = (intFlags & SCF_VANISHEDISDONE) != 0;
    job.bMirrorFolderModes = true;
    job.pMisses = pMisses;
    job.bOlderLeftovers = pMisses != nullptr;
    job.pVerify = CopyVerify::TakeArmed();
}

void NoteNotCopied(const ShellJob& job, int intResult, const std::vector<CopyMiss>* pMisses,
                   QList<qsizetype>* plstNotCopied)
{
    if ((intResult != -1 || (pMisses && !pMisses->empty())) && plstNotCopied) {
        for (size_t i = 0; i < job.notCopied.size(); ++i) {
            if (job.notCopied[i])
                plstNotCopied->append(qsizetype(i));
        }
    }
}

// A pairs job that runs from its first file on, fed while the caller still finds more.
class RunningCopyFeed : public CopyFeed
{
public:
    RunningCopyFeed(int intFlags, std::vector<CopyMiss>* pMisses) : m_pMisses(pMisses)
    {
        SetUpPairsJob(m_job, intFlags, pMisses);
        m_job.MakeFed();
    }
    // Not finished: what was copied so far is kept (as after a cancel), nothing more.
    ~RunningCopyFeed() override
    {
        m_job.cancel = true;
        m_job.CloseFeed();
        if (m_worker.thread.joinable())
            m_worker.thread.join();
    }
    void Add(const QByteArray& source, const QByteArray& destFolder) override
    {
        m_job.Feed({source, destFolder, true});
        // An update where nothing changed starts no copy at all.
        Start();
    }
    void Start()
    {
        std::call_once(m_started, [this] { m_worker.Start(m_job); });
    }

    std::once_flag m_started;
    ShellJob m_job;
    JobWorker m_worker;
    std::vector<CopyMiss>* m_pMisses;
    std::unique_ptr<OperationProgress> m_progress;
};

} // namespace

bool Platform::AddPairs(ShellJob& job, const QList<QPair<QString, QString>>& lstPairs,
                        bool bDestClean)
{
    try {
        for (const auto& pair : lstPairs) {
            const QString strFrom = TrimAtNul(pair.first);
            const QString strTo = TrimAtNul(pair.second);
            if (strFrom.isEmpty() || strTo.isEmpty()) {
                m_lastShellError = FileErrorCode::BadFileName;
                return false;
            }
            const QString strHost = HostPathOf(strFrom);
            const DriveTable::Drive* drive = m_drives.Find(strFrom.at(0));
            if (drive && strHost == drive->root) {
                m_lastShellError = FileErrorCode::PathFileAccess;
                return false;
            }
            ShellJob::Item item{DriveTable::EncodeHostPath(strHost),
                                DriveTable::EncodeHostPath(HostPathOf(strTo)), bDestClean};
            if (job.Fed())
                job.Feed(std::move(item));
            else
                job.items.push_back(std::move(item));
        }
    } catch (const FileError& error) {
        m_lastShellError = error.code;
        return false;
    }
    return true;
}

int Platform::ShellCopyFiles(const QList<QPair<QString, QString>>& lstPairs,
                             QList<qsizetype>* plstNotCopied, int intFlags,
                             std::vector<CopyMiss>* pMisses)
{
    m_lastShellError = 0;
    m_lastShellErrorDetail.clear();
    if (plstNotCopied)
        plstNotCopied->clear();
    ShellJob job;
    SetUpPairsJob(job, intFlags, pMisses);
    if (!AddPairs(job, lstPairs, (intFlags & SCF_NOLEFTOVERS) != 0))
        return 0;
    if (job.items.empty())
        return -1; // nothing to copy is nothing that failed
    const int intResult = RunJob(*this, job, &m_lastShellError);
    NoteGoneDrive(job);
    NoteNotCopied(job, intResult, pMisses, plstNotCopied);
    return intResult;
}

std::unique_ptr<CopyFeed> Platform::StartCopyFeed(int intFlags, std::vector<CopyMiss>* pMisses)
{
    // The display is asked before anything is copied, as for any copy: a cancel already
    // given leaves the files to the copy that follows the walk, which stops at once.
    std::unique_ptr<OperationProgress> progress = CreateProgress(FO_COPY);
    if (progress) {
        progress->SetStage(OperationProgress::Stage::Counting);
        progress->Update(0, 0, 0, 0, QString());
        if (progress->Cancelled())
            return nullptr;
    }
    auto feed = std::make_unique<RunningCopyFeed>(intFlags, pMisses);
    feed->m_progress = std::move(progress);
    return feed;
}

int Platform::FinishCopyFeed(std::unique_ptr<CopyFeed> feed,
                             const QList<QPair<QString, QString>>& lstMore,
                             QList<qsizetype>* plstNotCopied, int intFlags)
{
    m_lastShellError = 0;
    m_lastShellErrorDetail.clear();
    if (plstNotCopied)
        plstNotCopied->clear();
    auto& running = static_cast<RunningCopyFeed&>(*feed);
    ShellJob& job = running.m_job;
    const bool bAdded = AddPairs(job, lstMore, (intFlags & SCF_NOLEFTOVERS) != 0);
    if (!bAdded)
        job.cancel = true;
    job.CloseFeed();
    if (!running.m_worker.thread.joinable()) {
        if (lstMore.isEmpty() || !bAdded)
            return bAdded ? -1 : 0; // nothing to copy is nothing that failed
        running.Start();
    }
    const int intError = m_lastShellError;
    const int intResult =
        RunJob(*this, job, &m_lastShellError, &running.m_worker, std::move(running.m_progress));
    if (!bAdded) {
        m_lastShellError = intError;
        return 0;
    }
    NoteGoneDrive(job);
    NoteNotCopied(job, intResult, running.m_pMisses, plstNotCopied);
    return intResult;
}
