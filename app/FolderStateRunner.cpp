#include "app/FolderStateRunner.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMetaObject>
#include <QThreadPool>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Background work: the window's thread, the schedule's timer and the user's programs go
// first, for the processors and for the disk. The walk's helper thread inherits both.
void LowerPriority()
{
    const auto tid = static_cast<id_t>(gettid());
    setpriority(PRIO_PROCESS, tid, 10);
    // Best effort, lowest level: idle would starve the walk on a disk that is never idle.
    constexpr int IoprioWhoProcess = 1;
    constexpr int IoprioClassBestEffort = 2;
    syscall(SYS_ioprio_set, IoprioWhoProcess, int(tid), (IoprioClassBestEffort << 13) | 7);
}

} // namespace

FolderStateRunner::FolderStateRunner(QObject* pParent) : QObject(pParent)
{
    qRegisterMetaType<FolderState>("FolderState");
    m_pool = std::make_unique<QThreadPool>();
    m_pool->setMaxThreadCount(1);
}

FolderStateRunner::~FolderStateRunner()
{
    if (m_running)
        m_running->cancel = true;
    m_pool.reset(); // waits for a walk still ending
}

void FolderStateRunner::Request(const QString& strKey, const FolderStateQuery& query)
{
    if (m_running && m_running->strKey == strKey)
        m_running->cancel = true;
    if (!m_queries.contains(strKey))
        m_queue.append(strKey);
    m_queries.insert(strKey, query);
    StartNext();
}

void FolderStateRunner::KeepOnly(const QStringList& lstKeys)
{
    for (auto it = m_queue.begin(); it != m_queue.end();) {
        if (lstKeys.contains(*it)) {
            ++it;
        } else {
            m_queries.remove(*it);
            it = m_queue.erase(it);
        }
    }
    if (m_running && !lstKeys.contains(m_running->strKey))
        m_running->cancel = true;
}

void FolderStateRunner::StartNext()
{
    if (m_running || m_queue.isEmpty())
        return;
    auto job = std::make_shared<Running>();
    job->strKey = m_queue.takeFirst();
    const FolderStateQuery query = m_queries.take(job->strKey);
    m_running = job;
    ++m_walksStarted;
    m_pool->start([this, job, query] {
        LowerPriority();
        const FolderState state = WalkFolderState(query, &job->cancel);
        // The runner outlives every walk: its destructor waits for them.
        QMetaObject::invokeMethod(
            this, [this, job, state] { OnFinished(job, state); }, Qt::QueuedConnection);
    });
}

void FolderStateRunner::OnFinished(const std::shared_ptr<Running>& job, const FolderState& state)
{
    if (m_running == job)
        m_running.reset();
    // A cancelled walk was asked for again, or its entry is gone.
    if (!job->cancel && state.Known())
        emit StateKnown(job->strKey, state);
    StartNext();
}

bool FolderStateRunner::WaitForDone(int intMilliseconds)
{
    QDeadlineTimer deadline(intMilliseconds);
    while (!Idle()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}
