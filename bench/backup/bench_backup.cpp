// Backing up one folder entry of 10,000 files in nested folders: the first backup against
// `cp -a && sync`, and bringing the copy up to date (100 files changed, then nothing changed)
// against `rsync -a`. All on the disk of the current folder. Caches are dropped before each
// timed command when run as root, so that both sides read the disk; otherwise it is said.

#include "bench/support/BenchTree.h"
#include "config/Catalogue.h"
#include "config/ConfigFile.h"
#include "engine/BackupEngine.h"
#include "engine/MainView.h"
#include "platform/Clock.h"
#include "platform/Platform.h"
#include "platform/ScriptedPrompter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Writes everything out and empties the page, inode and folder caches (root only).
void DropCaches()
{
    ::sync();
    if (::geteuid() != 0)
        return;
    const int fd = ::open("/proc/sys/vm/drop_caches", O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
        if (::write(fd, "3\n", 2) != 2)
            std::perror("drop_caches");
        ::close(fd);
    }
}

constexpr int ChangedFiles = 100;

void ChangeFiles(const QString& strRoot, int intRound)
{
    for (int i = 0; i < ChangedFiles; ++i) {
        QFile file(TreeFile(strRoot, i * (TreeFiles / ChangedFiles) + intRound));
        file.open(QIODevice::ReadWrite);
        file.seek(0);
        file.write(QByteArray::number(intRound) + " changed");
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (::geteuid() != 0)
        std::printf("note: not root, caches are not dropped before the timed commands\n");
    QTemporaryDir tmp(QDir::currentPath() + QStringLiteral("/bench-backup-XXXXXX"));
    const QString strBase = tmp.path();
    for (const char* name : {"c", "d", "cp", "rsync"})
        QDir().mkpath(strBase + QLatin1Char('/') + QLatin1String(name));
    const QString strSource = strBase + QStringLiteral("/c/data/tree");
    std::printf("making %d files...\n", TreeFiles);
    MakeTree(strSource, 11);
    SyncDisk(strBase);

    Platform platform(DriveTable::Parse(QStringLiteral("C=%1/c;D=%1/d").arg(strBase)));
    platform.ShellFileOperationFlags = FOF_NOCONFIRMATION;
    ScriptedPrompter prompter;
    SystemClock clock;
    Catalogue catalogue;
    ConfigFile config(strBase + QStringLiteral("/VxConfig.ini"));
    QuietView view(catalogue);
    BackupEngine engine(platform, prompter, clock, catalogue, config, view);
    catalogue.Append(QStringLiteral("tree<C:\\data\\tree>D:\\Backup|D:\\Backup\\data*?"));
    QDir().mkpath(strBase + QStringLiteral("/d/Backup/data"));
    auto backup = [&] {
        const EntryFields f = ParseEntry(catalogue.Record(0));
        QElapsedTimer timer;
        timer.start();
        engine.Backups.Backup(0, f.FileName, f.SourcePath, f.BackupDir, f.FinalBackupDir,
                              f.BackupPath, f.BackupDate);
        return timer.nsecsElapsed() / 1e9;
    };

    // The first backup against cp -a, each into a fresh folder: the best of three rounds
    // on each side, as a single copy of this size varies much from run to run.
    constexpr int Rounds = 3;
    const QString strRecord = catalogue.Record(0);
    const QString strCopy = strBase + QStringLiteral("/d/Backup/data/tree");
    double dblCp = 1e9, dblCpSync = 1e9, dblFirst = 1e9;
    for (int intRound = 0; intRound < Rounds; ++intRound) {
        const QString strCpDest = strBase + QStringLiteral("/cp/%1/").arg(intRound);
        QDir().mkpath(strCpDest);
        DropCaches();
        dblCp = std::min(dblCp,
                         Run(QStringLiteral("cp"), {QStringLiteral("-a"), strSource, strCpDest}));
        SyncDisk(strBase);
        QDir(strCpDest).removeRecursively();
        QDir().mkpath(strCpDest);
        DropCaches();
        // The backup's copy is on the disk when it ends; so is this one.
        {
            QElapsedTimer timer;
            timer.start();
            Run(QStringLiteral("cp"), {QStringLiteral("-a"), strSource, strCpDest});
            SyncDisk(strCpDest);
            dblCpSync = std::min(dblCpSync, timer.nsecsElapsed() / 1e9);
        }
        SyncDisk(strBase);
        if (intRound > 0) {
            QDir(strCopy).removeRecursively();
            catalogue.SetRecord(0, strRecord);
        }
        DropCaches();
        dblFirst = std::min(dblFirst, backup());
        SyncDisk(strBase);
        if (ParseEntry(catalogue.Record(0)).BackupPath.isEmpty() || prompter.Boxes().size())
            std::fprintf(stderr, "the first backup failed\n");
        QDir(strCpDest).removeRecursively();
    }
    // rsync keeps its own copy, brought to the same state untimed.
    const QString strRsyncCopy = strBase + QStringLiteral("/rsync/");
    Run(QStringLiteral("rsync"), {QStringLiteral("-a"), strSource, strRsyncCopy});

    // Updates: the best of three rounds on each side as well.
    double dblUpdate = 1e9, dblRsyncUpdate = 1e9, dblNothing = 1e9, dblRsyncNothing = 1e9;
    for (int intRound = 1; intRound <= Rounds; ++intRound) {
        ChangeFiles(strSource, intRound);
        DropCaches();
        dblRsyncUpdate =
            std::min(dblRsyncUpdate,
                     Run(QStringLiteral("rsync"), {QStringLiteral("-a"), strSource, strRsyncCopy}));
        DropCaches();
        dblUpdate = std::min(dblUpdate, backup());
        SyncDisk(strBase);
    }
    for (int intRound = 0; intRound < Rounds; ++intRound) {
        DropCaches();
        dblRsyncNothing =
            std::min(dblRsyncNothing,
                     Run(QStringLiteral("rsync"), {QStringLiteral("-a"), strSource, strRsyncCopy}));
        DropCaches();
        dblNothing = std::min(dblNothing, backup());
    }

    const QString strCheck = strBase + QStringLiteral("/d/Backup/data/tree/d0/s0/f3.dat");
    QFile check(strCheck);
    if (!check.open(QIODevice::ReadOnly) || !check.read(9).startsWith("3 changed"))
        std::fprintf(stderr, "the update did not reach the copy\n");

    std::printf("first backup (best of 3) %.3f s, cp -a %.3f s, cp -a + sync %.3f s\n", dblFirst,
                dblCp, dblCpSync);
    std::printf("update (%d changed, best of 3) %.3f s, rsync -a %.3f s\n", ChangedFiles, dblUpdate,
                dblRsyncUpdate);
    std::printf("update (nothing changed, best of 3) %.3f s, rsync -a %.3f s\n", dblNothing,
                dblRsyncNothing);
    std::printf("info backup-first-vs-cp %.2f\n", dblFirst / dblCp);
    std::printf("ratio backup-first-vs-cp-sync %.2f\n", dblFirst / dblCpSync);
    std::printf("ratio backup-update-vs-rsync %.2f\n", dblUpdate / dblRsyncUpdate);
    std::printf("ratio backup-nochange-vs-rsync %.2f\n", dblNothing / dblRsyncNothing);
    return 0;
}
