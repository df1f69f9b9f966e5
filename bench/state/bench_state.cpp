// The state of a folder entry of 100,000 files in 1,000 folders, nothing changed since its
// backup: the state walk against `rsync -an --itemize-changes` of the same tree and copy;
// the longest pause of the window's thread (the largest gap of a 10 ms timer) while the
// window walks it; and what watching every folder of the tree takes. On the disk of the
// current folder. Run through bench/run.

#include "app/FolderStateRunner.h"
#include "app/LiveRowStates.h"
#include "app/SourceWatcher.h"
#include "app/frmMain.h"
#include "bench/support/BenchTree.h"
#include "config/Catalogue.h"
#include "config/ConfigFile.h"
#include "engine/BackupEngine.h"
#include "engine/FolderState.h"
#include "platform/Clock.h"
#include "platform/Platform.h"
#include "platform/Prompter.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int Folders = 1000;
constexpr int FilesPerFolder = 100;
constexpr int Rounds = 3;
constexpr int WalkRounds = 7;

class SilentPrompter : public Prompter
{
public:
    int ShowMessage(const QString&, int, int, const QString&) override { return Msg::OK; }
};

// Builds strRoot/d0..d99/sub0..sub999, 100 files each of 1 to 511 bytes (for example d = 2, f = 3
// gives 114 bytes), and returns false at the first folder, open or short write that fails.
bool MakeBigTree(const QString& strRoot)
{
    char buffer[512];
    std::fill(std::begin(buffer), std::end(buffer), 'x');
    for (int d = 0; d < Folders; ++d) {
        const QByteArray folder =
            QFile::encodeName(strRoot + QStringLiteral("/d%1/sub%2").arg(d / 10).arg(d));
        if (!QDir().mkpath(QFile::decodeName(folder)))
            return false;
        for (int f = 0; f < FilesPerFolder; ++f) {
            const QByteArray file = folder + "/file" + QByteArray::number(f) + ".dat";
            const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0)
                return false;
            const ssize_t intSize = 1 + (d * 31 + f * 17) % 511;
            const bool bWritten = ::write(fd, buffer, size_t(intSize)) == intSize;
            ::close(fd);
            if (!bWritten)
                return false;
        }
    }
    return true;
}

// main calls this with one round and alternates the two sides itself, so the best of each is taken
// across the alternation.
template <typename Step> double BestOf(Step step, int intRounds = Rounds)
{
    double dblBest = 1e18;
    for (int i = 0; i < intRounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (!step())
            return -1;
        dblBest = std::min(dblBest, timer.nsecsElapsed() / 1e6);
    }
    return dblBest;
}

// The trailing slashes make rsync compare the two folders' contents rather than place the source
// inside the copy; -n makes it a dry run that changes nothing. A timeout of ten minutes or a
// nonzero exit gives false.
bool RunRsyncDry(const QString& strSource, const QString& strCopy)
{
    QProcess rsync;
    rsync.start(QStringLiteral("rsync"),
                {QStringLiteral("-an"), QStringLiteral("--itemize-changes"),
                 strSource + QLatin1Char('/'), strCopy + QLatin1Char('/')});
    return rsync.waitForFinished(600000) && rsync.exitCode() == 0;
}

// VmRSS is given in kB, and its first field after the six-character prefix is the number; -1 when
// the line or file is missing.
qint64 ResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Objects and bytes of the kernel's inotify marks, when the slab table can be read.
bool KernelMarks(qint64& lngObjects, qint64& lngBytes)
{
    QFile slab(QStringLiteral("/proc/slabinfo"));
    if (!slab.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : slab.readAll().split('\n')) {
        if (!line.startsWith("inotify_inode_mark "))
            continue;
        // A slabinfo line lists the name, active objects, total objects and object size, so fields
        // 1 and 3 give the count and the size of each object.
        const QList<QByteArray> parts = line.simplified().split(' ');
        lngObjects = parts.value(1).toLongLong();
        lngBytes = lngObjects * parts.value(3).toLongLong();
        return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    QApplication app(argc, argv);

    // VX_BENCH_STATE_DIR keeps the tree and its copy between runs (made when missing).
    QTemporaryDir temporary(QDir::currentPath() + QStringLiteral("/bench-state-XXXXXX"));
    const QString strKept = qEnvironmentVariable("VX_BENCH_STATE_DIR");
    const QString strBase = strKept.isEmpty() ? temporary.path() : strKept;
    const QString strSource = strBase + QStringLiteral("/c/data/tree");
    const QString strCopy = strBase + QStringLiteral("/d/Backup/data/tree");
    const QString strConfig = strBase + QStringLiteral("/VxConfig.ini");
    const QString strMade = strBase + QStringLiteral("/tree-made");
    QString strRecord = QStringLiteral("tree<C:\\data\\tree>D:\\Backup|D:\\Backup\\data*?");
    QFile made(strMade);
    // A kept folder whose marker holds a record skips building and backing up, and reuses that
    // record with its backup path and date.
    if (!strKept.isEmpty() && made.open(QIODevice::ReadOnly)) {
        strRecord = QString::fromUtf8(made.readAll());
        made.close();
    } else {
        std::printf("making %d files in %d folders...\n", Folders * FilesPerFolder, Folders);
        std::fflush(stdout);
        if (!MakeBigTree(strSource)) {
            std::fprintf(stderr, "cannot make the tree\n");
            return 1;
        }
        // The copy's parent folder must exist before the backup writes the tree into it.
        QDir().mkpath(strBase + QStringLiteral("/d/Backup/data"));
        // The copy is the backup's own, so that every source file carries its stamp.
        Platform platform(DriveTable::Parse(QStringLiteral("C=%1/c;D=%1/d").arg(strBase)));
        platform.ShellFileOperationFlags = FOF_NOCONFIRMATION;
        SilentPrompter prompter;
        SystemClock clock;
        Catalogue catalogue;
        ConfigFile config(strConfig);
        QuietView view(catalogue);
        BackupEngine engine(platform, prompter, clock, catalogue, config, view);
        catalogue.Append(strRecord);
        const EntryFields f = ParseEntry(catalogue.Record(0));
        std::printf("backing it up...\n");
        std::fflush(stdout);
        engine.Backups.Backup(0, f.FileName, f.SourcePath, f.BackupDir, f.FinalBackupDir,
                              f.BackupPath, f.BackupDate);
        // The record is read back because the backup fills in the fields that the state walk
        // compares against.
        strRecord = catalogue.Record(0);
        SyncDisk(strBase);
        // The marker is written only after the backup, and it holds the updated record so a later
        // run can skip both steps.
        if (!strKept.isEmpty() && made.open(QIODevice::WriteOnly))
            made.write(strRecord.toUtf8());
    }
    Platform platform(DriveTable::Parse(QStringLiteral("C=%1/c;D=%1/d").arg(strBase)));
    const EntryFields fields = ParseEntry(strRecord);
    auto readState = [&] {
        return ReadFolderState(platform, fields.SourcePath, fields.BackupPath, fields.BackupDate);
    };
    // The warm walk also checks that the tree counts as current. Otherwise the run exits with 1,
    // since a walk that stops at a change would not time the whole tree.
    const FolderState warm = readState();
    RunRsyncDry(strSource, strCopy);
    std::printf("state: %s after %lld files in %lld folders\n",
                warm.Current() ? "current"
                               : qPrintable(QStringLiteral("changed at ") + warm.strWhere),
                static_cast<long long>(warm.lngFiles), static_cast<long long>(warm.lngFolders));
    if (!warm.Current())
        return 1;

    // Turn about, so that both see the same load of a shared machine; the best of each.
    double dblRsync = 1e18, dblState = 1e18;
    // With the two sides taking turns, a load on the machine touches both. Each side keeps its
    // best single run across the seven turns.
    for (int i = 0; i < WalkRounds; ++i) {
        dblRsync = std::min(dblRsync, BestOf([&] { return RunRsyncDry(strSource, strCopy); }, 1));
        dblState = std::min(dblState, BestOf([&] { return readState().Current(); }, 1));
    }
    std::printf("rsync -an --itemize-changes: %.1f ms, state walk: %.1f ms\n", dblRsync, dblState);
    {
        // Processor time of one walk, all its threads: what a busy machine has to find.
        struct rusage before, after;
        // RUSAGE_SELF counts the processor time of every thread of the process, so the walk's
        // worker threads are included.
        getrusage(RUSAGE_SELF, &before);
        readState();
        getrusage(RUSAGE_SELF, &after);
        auto ms = [](const timeval& a, const timeval& b) {
            return (b.tv_sec - a.tv_sec) * 1e3 + (b.tv_usec - a.tv_usec) / 1e3;
        };
        std::printf("state walk processor time: user %.1f ms, system %.1f ms\n",
                    ms(before.ru_utime, after.ru_utime), ms(before.ru_stime, after.ru_stime));
    }
    std::printf("ratio state-walk-vs-rsync-dry %.3f\n", dblState / dblRsync);

    // Watches of every folder of the tree: the process's own memory, and the kernel's.
    {
        qint64 lngMarksBefore = 0, lngBytesBefore = 0, lngMarks = 0, lngBytes = 0;
        const bool bSlab = KernelMarks(lngMarksBefore, lngBytesBefore);
        const qint64 lngBefore = ResidentKiB();
        // uordblks is glibc's count of heap bytes in use, so the difference is the heap the
        // watcher allocated.
        const size_t intHeapBefore = mallinfo2().uordblks;
        SourceWatcher watcher;
        watcher.SetSources({{fields.SourcePath, QFile::encodeName(strSource), true}});
        watcher.WaitForWatches(600000);
        const qint64 lngAfter = ResidentKiB();
        const size_t intHeapAfter = mallinfo2().uordblks;
        // The expected count is 1000 sub folders, 100 d folders and the root, which makes 1101.
        std::printf("watches: %d for %d folders (budget %d), fully watched: %s\n",
                    watcher.WatchCount(), Folders + Folders / 10 + 1, watcher.WatchBudget(),
                    watcher.FullyWatched(fields.SourcePath) ? "yes" : "no");
        std::printf("watch memory: process heap %lld KiB (resident %+lld KiB)\n",
                    static_cast<long long>((qint64(intHeapAfter) - qint64(intHeapBefore)) / 1024),
                    static_cast<long long>(lngAfter - lngBefore));
        // The slab counts cover the whole system, so watches made by other processes in the
        // meantime shift the difference.
        if (bSlab && KernelMarks(lngMarks, lngBytes))
            std::printf("watch memory: kernel marks %lld objects, %lld KiB (slab, all users)\n",
                        static_cast<long long>(lngMarks - lngMarksBefore),
                        static_cast<long long>((lngBytes - lngBytesBefore) / 1024));
        else
            std::printf("watch memory: kernel slab table not readable\n");
    }

    // The window walking the same entry: its rows stay served.
    {
        QFile file(strConfig);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        const EntryKey parts = SplitEntryKey(strRecord);
        // The config holds just the backed-up entry as its single BackupFile line, so the window's
        // row 0 is this tree.
        file.write("[BackupFile]\n" + parts.key.toUtf8() + '=' + parts.value.toUtf8() + '\n');
    }
    SilentPrompter prompter;
    SystemClock clock;
    ConfigFile config(strConfig);
    frmMain window(platform, prompter, clock, config);
    if (!window.Form_Load())
        return 1;
    FolderStateRunner& runner = window.LiveStates().Runner();
    SourceWatcher& watcher = window.LiveStates().Watcher();
    // Waits until the watches and the walk started by loading have finished, so each round times
    // only the walk that the refresh starts.
    watcher.WaitForWatches(600000);
    runner.WaitForDone(600000);

    qint64 lngWorstGap = 0;
    double dblWalk = 0;
    for (int i = 0; i < Rounds; ++i) {
        QElapsedTimer elapsed;
        elapsed.start();
        qint64 lngLast = 0;
        qint64 lngGap = 0;
        QTimer tick;
        tick.setInterval(10);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 lngNow = elapsed.elapsed();
            lngGap = std::max(lngGap, lngNow - lngLast);
            lngLast = lngNow;
        });
        tick.start();
        QEventLoop loop;
        QElapsedTimer walk;
        // The count is taken before the round so the check below can confirm that the refresh
        // started exactly one walk.
        const int intWalks = runner.WalksStarted();
        QTimer::singleShot(50, [&] {
            walk.start();
            window.RefreshRowState(0, true);
            // The wait runs from a later pass of the event loop, so the tick measures whether the
            // walk, which runs off the window's thread, blocks it.
            QTimer::singleShot(0, [&] {
                runner.WaitForDone(600000);
                dblWalk = std::max(dblWalk, walk.nsecsElapsed() / 1e6);
                QTimer::singleShot(50, &loop, &QEventLoop::quit);
            });
        });
        loop.exec();
        tick.stop();
        if (runner.WalksStarted() != intWalks + 1)
            std::fprintf(stderr, "expected one walk, saw %d\n", runner.WalksStarted() - intWalks);
        lngWorstGap = std::max(lngWorstGap, lngGap);
    }
    std::printf("window: walk answered after %.1f ms (low priority), row %s\n", dblWalk,
                window.RowStateColor(0) == StateColor(window.Colors(), EntryState::Normal)
                    ? "Normal"
                    : "not Normal");
    std::printf("info state-ui-stall-ms %lld\n", static_cast<long long>(lngWorstGap));
    window.ExitProgram();
    return 0;
}
