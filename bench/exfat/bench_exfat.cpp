// The first backup of a folder entry of 2,000 files onto an exFAT drive (the sticks people
// back up to) against `cp -r` of the same tree onto the same drive. The drive is named by
// VX_BENCH_EXFAT_DIR (bench/run mounts an image there when it runs as root).

#include "bench/support/BenchTree.h"
#include "config/Catalogue.h"
#include "config/ConfigFile.h"
#include "engine/BackupEngine.h"
#include "platform/Clock.h"
#include "platform/Platform.h"
#include "platform/ScriptedPrompter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int Files = 2000;
constexpr int Rounds = 3;

// 2,000 files of 1-32 KiB, 20 to a folder, with a few names exFAT refuses as they stand.
void MakeSmallTree(const QString& strRoot)
{
    // A fixed seed gives the same sizes and contents in every run, so rounds and runs compare like
    // with like.
    QRandomGenerator rng(17);
    for (int i = 0; i < Files; ++i) {
        // Twenty consecutive files share a folder, giving d0..d9 with s0..s9 under each: for i =
        // 437, 437 / 200 = 2 and 437 / 20 % 10 = 1, so it lands in d2/s1.
        const QString strFolder =
            strRoot + QStringLiteral("/d%1/s%2").arg(i / 200).arg(i / 20 % 10);
        // The first file of each group of twenty makes its folder, which the other nineteen then
        // reuse.
        if (i % 20 == 0)
            QDir().mkpath(strFolder);
        // Four files (i = 7, 507, 1007, 1507) get a name with a colon, which exFAT does not
        // accept.
        const QString strName = i % 500 == 7 ? QStringLiteral("/%1 10:30 notes.txt").arg(i)
                                             : QStringLiteral("/f%1.dat").arg(i);
        QFile file(strFolder + strName);
        if (!file.open(QIODevice::WriteOnly))
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        // bounded() excludes its bound, so sizes run from 1024 to 32,767 bytes.
        QByteArray data(int(1024 + rng.bounded(31 * 1024)), Qt::Uninitialized);
        rng.fillRange(reinterpret_cast<quint32*>(data.data()), data.size() / 4);
        file.write(data);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Without this variable the benchmark reports a skip and exits 0, so the run as a whole is not
    // failed.
    const QString strStick = qEnvironmentVariable("VX_BENCH_EXFAT_DIR");
    if (strStick.isEmpty()) {
        std::printf("info backup-first-exfat-vs-cp skipped: no exFAT drive (bench/run mounts "
                    "one when run as root where loop devices and FUSE exist)\n");
        return 0;
    }
    QTemporaryDir tmp(QDir::currentPath() + QStringLiteral("/bench-exfat-XXXXXX"));
    // Working in a fresh folder on the drive keeps earlier runs' leftovers out. Both temporary
    // folders are removed when main returns.
    QTemporaryDir stick(strStick + QStringLiteral("/bench-XXXXXX"));
    if (!tmp.isValid() || !stick.isValid()) {
        std::printf("info backup-first-exfat-vs-cp skipped: cannot write %s\n",
                    qPrintable(strStick));
        return 0;
    }
    const QString strSource = tmp.path() + QStringLiteral("/c/data/tree");
    std::printf("making %d files...\n", Files);
    MakeSmallTree(strSource);
    SyncDisk(tmp.path());

    // C: maps to the local tree's parent and D: to the folder on the stick, so the record's
    // D:\Backup resolves onto the exFAT drive.
    Platform platform(
        DriveTable::Parse(QStringLiteral("C=%1/c;D=%2").arg(tmp.path(), stick.path())));
    platform.ShellFileOperationFlags = FOF_NOCONFIRMATION;
    ScriptedPrompter prompter;
    SystemClock clock;
    Catalogue catalogue;
    ConfigFile config(tmp.path() + QStringLiteral("/VxConfig.ini"));
    QuietView view(catalogue);
    BackupEngine engine(platform, prompter, clock, catalogue, config, view);
    const QString strRecord = QStringLiteral("tree<C:\\data\\tree>D:\\Backup|D:\\Backup\\data*?");
    catalogue.Append(strRecord);
    const QString strCopy = stick.path() + QStringLiteral("/Backup/data/tree");

    // Each figure starts high so the first round's std::min always replaces it.
    double dblCp = 1e9, dblCpSync = 1e9, dblFirst = 1e9;
    for (int intRound = 0; intRound < Rounds; ++intRound) {
        // cp -r cannot take the names exFAT refuses; it copies the rest and says so.
        const QString strCpDest = stick.path() + QStringLiteral("/cp%1").arg(intRound);
        QDir().mkpath(strCpDest);
        // Flushing before each timed step keeps the previous step's pending writes out of the
        // measured span.
        SyncDisk(stick.path());
        dblCp = std::min(dblCp,
                         Run(QStringLiteral("cp"), {QStringLiteral("-r"), strSource, strCpDest}));
        QDir(strCpDest).removeRecursively();
        QDir().mkpath(strCpDest);
        SyncDisk(stick.path());
        {
            QElapsedTimer timer;
            timer.start();
            Run(QStringLiteral("cp"), {QStringLiteral("-r"), strSource, strCpDest});
            SyncDisk(strCpDest);
            dblCpSync = std::min(dblCpSync, timer.nsecsElapsed() / 1e9);
        }
        QDir(strCpDest).removeRecursively();

        // The backup folder is removed and the record restored, so every round is a first backup
        // into an empty target rather than an update.
        QDir(stick.path() + QStringLiteral("/Backup")).removeRecursively();
        QDir().mkpath(stick.path() + QStringLiteral("/Backup/data"));
        catalogue.SetRecord(0, strRecord);
        SyncDisk(stick.path());
        const EntryFields f = ParseEntry(catalogue.Record(0));
        QElapsedTimer timer;
        timer.start();
        engine.Backups.Backup(0, f.FileName, f.SourcePath, f.BackupDir, f.FinalBackupDir,
                              f.BackupPath, f.BackupDate);
        dblFirst = std::min(dblFirst, timer.nsecsElapsed() / 1e9);
        // An empty backup path in the stored record, or any message box the prompter recorded,
        // marks the backup as not finished.
        if (ParseEntry(catalogue.Record(0)).BackupPath.isEmpty() || !prompter.Boxes().isEmpty())
            std::fprintf(stderr, "the first backup onto exFAT did not complete\n");
    }
    // The source has ten top-level folders (d0..d9), so a whole copy shows exactly ten below the
    // entry's copy.
    const int intCopied = int(QDir(strCopy).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
    if (intCopied != 10)
        std::fprintf(stderr, "the copy on the exFAT drive is not whole\n");

    std::printf("first backup onto exFAT (best of %d) %.3f s, cp -r %.3f s, cp -r + sync %.3f s\n",
                Rounds, dblFirst, dblCp, dblCpSync);
    // The plain cp -r ratio is printed beside the one with a flush, which counts the time to get
    // the copy onto the drive.
    std::printf("ratio backup-first-exfat-vs-cp %.2f\n", dblFirst / dblCp);
    std::printf("ratio backup-first-exfat-vs-cp-sync %.2f\n", dblFirst / dblCpSync);
    return 0;
}
