#include "platform/QuietRun.h"

#include <QTest>

#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

// An unattended run's idle disk priority: set for the run's thread and the threads it
// starts, given back afterwards.
class tst_QuietRun : public QObject
{
    Q_OBJECT

private slots:
    void IdlePriorityDuringTheRun();
};

namespace {

int ThreadPriority()
{
    return int(syscall(SYS_ioprio_get, 1, 0));
}

constexpr int BestEffortLevel7 = (2 << 13) | 7;

} // namespace

void tst_QuietRun::IdlePriorityDuringTheRun()
{
    const int intBefore = ThreadPriority();
    QVERIFY(intBefore >= 0);
    if (intBefore == BestEffortLevel7)
        QSKIP("the test already runs at best effort level 7");
    {
        const QuietRun quiet;
        QCOMPARE(ThreadPriority(), BestEffortLevel7);
        int intWorker = -1;
        std::thread worker([&intWorker] { intWorker = ThreadPriority(); });
        worker.join();
        QCOMPARE(intWorker, BestEffortLevel7);
    }
    QCOMPARE(ThreadPriority(), intBefore);
}

QTEST_GUILESS_MAIN(tst_QuietRun)
#include "tst_QuietRun.moc"
