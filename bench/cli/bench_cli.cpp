// `vaultrix --backup-all` as a whole process, start-up included, on one folder entry of
// 10,000 files with nothing changed, against `rsync -a` of the same tree. All on the disk
// of the current folder.

#include "bench/support/BenchTree.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp(QDir::currentPath() + QStringLiteral("/bench-cli-XXXXXX"));
    const QString strBase = tmp.path();
    for (const char* name : {"c", "d/Backup/data", "rsync"})
        QDir().mkpath(strBase + QLatin1Char('/') + QLatin1String(name));
    // The runtime folder (the instance lock) is a memory file system on a desktop, as
    // /run/user/<uid> is; /dev/shm stands in for it where it exists.
    QTemporaryDir runtime(QDir(QStringLiteral("/dev/shm")).exists()
                              ? QStringLiteral("/dev/shm/bench-cli-run-XXXXXX")
                              : strBase + QStringLiteral("/run-XXXXXX"));
    const QString strSource = strBase + QStringLiteral("/c/data/tree");
    std::printf("making %d files...\n", TreeFiles);
    MakeTree(strSource, 11);

    const QString strConfig = strBase + QStringLiteral("/VxConfig.ini");
    {
        QFile config(strConfig);
        config.open(QIODevice::WriteOnly);
        config.write("[Settings]\nAutoStart=0\nImmediateSave=0\nPlaySound=0\nRecycle=1\n"
                     "TargetDir=0\nDeleteDir=0\n"
                     "[BackupFile]\ntree=<C:\\data\\tree>D:\\Backup|D:\\Backup\\data*?\n"
                     "[BackupDir]\nDir0=D:\\Backup\n");
    }
    // The program sees only the benchmark's drives, configuration and runtime folder.
    qputenv("VAULTRIX_DRIVES", QStringLiteral("C=%1/c;D=%1/d").arg(strBase).toUtf8());
    qputenv("VAULTRIX_CONFIG", strConfig.toUtf8());
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    const QString strProgram = QStringLiteral(VX_PROGRAM);
    const QString strRsyncCopy = strBase + QStringLiteral("/rsync/");

    // Both sides start from a complete copy, made untimed.
    Run(strProgram, {QStringLiteral("--backup-all")});
    Run(QStringLiteral("rsync"), {QStringLiteral("-a"), strSource, strRsyncCopy});
    SyncDisk(strBase);
    if (!QFile::exists(strBase + QStringLiteral("/d/Backup/data/tree/d0/s0/f3.dat")))
        std::fprintf(stderr, "the first backup did not make the copy\n");

    // The best of fifteen rounds on each side: the machine is shared and busy.
    constexpr int Rounds = 15;
    double dblCli = 1e9, dblRsync = 1e9;
    for (int intRound = 0; intRound < Rounds; ++intRound) {
        dblRsync = std::min(
            dblRsync, Run(QStringLiteral("rsync"), {QStringLiteral("-a"), strSource, strRsyncCopy}));
        dblCli = std::min(dblCli, Run(strProgram, {QStringLiteral("--backup-all")}));
    }
    std::printf("vaultrix --backup-all (nothing changed, best of %d) %.3f s, rsync -a %.3f s\n",
                Rounds, dblCli, dblRsync);
    std::printf("ratio cli-nochange-vs-rsync %.2f\n", dblCli / dblRsync);
    return 0;
}
