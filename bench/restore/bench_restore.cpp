// One folder entry of 10,000 files in nested folders: restoring it into its deleted source
// folder against `cp -a` of the same tree followed by a flush of the disk (a restore is on
// the disk when it ends; plain `cp -a` is given for information), caches dropped before
// each of them where allowed, deleting its copy for good against `rm -rf`,
// and deleting it to the trash on the same file system against a plain `mv` into the
// trash folder. All on the disk of the current folder; the best of three rounds each.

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

namespace {

constexpr int Rounds = 3;
// A restore of this size varies much on a busy disk: more rounds find its true pace.
constexpr int RestoreRounds = 5;

// Copies a tree untimed, as cp -a does, to set up the next round.
void CopyTree(const QString& strFrom, const QString& strIntoFolder)
{
    QDir().mkpath(strIntoFolder);
    Run(QStringLiteral("cp"), {QStringLiteral("-a"), strFrom, strIntoFolder});
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp(QDir::currentPath() + QStringLiteral("/bench-restore-XXXXXX"));
    const QString strBase = tmp.path();
    // The trash of this run, on the same file system as the copies.
    qputenv("XDG_DATA_HOME", (strBase + QStringLiteral("/share")).toUtf8());
    const QString strTrashFiles = strBase + QStringLiteral("/share/Trash/files");
    QDir().mkpath(strTrashFiles);
    QDir().mkpath(strBase + QStringLiteral("/share/Trash/info"));
    for (const char* name : {"c/data", "d/Backup/data", "cp", "rm", "mv"})
        QDir().mkpath(strBase + QLatin1Char('/') + QLatin1String(name));
    const QString strSource = strBase + QStringLiteral("/c/data/tree");
    const QString strCopy = strBase + QStringLiteral("/d/Backup/data/tree");
    std::printf("making %d files...\n", TreeFiles);
    MakeTree(strCopy, 17);
    SyncDisk(strBase);

    Platform platform(DriveTable::Parse(QStringLiteral("C=%1/c;D=%1/d").arg(strBase)));
    platform.ShellFileOperationFlags = FOF_NOCONFIRMATION;
    ScriptedPrompter prompter;
    // The command's own 0.2 s pause before it starts is a wait for the window, not work.
    TestClock clock;
    Catalogue catalogue;
    ConfigFile config(strBase + QStringLiteral("/VxConfig.ini"));
    QuietView view(catalogue);
    BackupEngine engine(platform, prompter, clock, catalogue, config, view);
    const QString strRecord = QStringLiteral("tree<C:\\data\\tree>D:\\Backup|D:\\Backup\\data*"
                                             "D:\\Backup\\data\\tree?2024/3/1 08:00:00");
    catalogue.Append(strRecord);

    // Restoring into the deleted source folder against cp -a of the copy, with and without
    // a flush of the disk after it.
    double dblRestore = 1e9, dblCp = 1e9, dblCpSync = 1e9;
    bool bDropped = false;
    for (int intRound = 0; intRound < RestoreRounds; ++intRound) {
        for (const bool bSync : {false, true}) {
            const QString strCpDest = strBase + QStringLiteral("/cp/%1/").arg(intRound);
            QDir().mkpath(strCpDest);
            bDropped = DropCaches(strBase);
            QElapsedTimer cpTimer;
            cpTimer.start();
            Run(QStringLiteral("cp"), {QStringLiteral("-a"), strCopy, strCpDest});
            if (bSync)
                SyncDisk(strCpDest);
            const double dblSeconds = cpTimer.nsecsElapsed() / 1e9;
            (bSync ? dblCpSync : dblCp) = std::min(bSync ? dblCpSync : dblCp, dblSeconds);
            SyncDisk(strBase);
            QDir(strCpDest).removeRecursively();
        }
        QDir(strSource).removeRecursively();
        SyncDisk(strBase);
        prompter.Answer(Msg::OK);
        bDropped = DropCaches(strBase);
        QElapsedTimer timer;
        timer.start();
        engine.cmdRestore_Click(0);
        dblRestore = std::min(dblRestore, timer.nsecsElapsed() / 1e9);
        SyncDisk(strBase);
        if (prompter.Boxes().size() != 1 ||
            !QFile::exists(strSource + QStringLiteral("/d9/s9/f9999.dat")))
            std::fprintf(stderr, "the restore failed\n");
        prompter.Clear();
    }

    // Deleting the copy for good against rm -rf of the same tree; then to the trash
    // against mv into the trash folder.
    auto deleteCopy = [&] {
        catalogue.SetRecord(0, strRecord);
        const EntryFields f = ParseEntry(strRecord);
        QElapsedTimer timer;
        timer.start();
        engine.Deletes.Delete(0, f.FileName, f.SourcePath, f.BackupDir, f.FinalBackupDir,
                              f.BackupPath);
        const double dblTime = timer.nsecsElapsed() / 1e9;
        if (QFile::exists(strCopy) || !prompter.Boxes().isEmpty())
            std::fprintf(stderr, "the delete failed\n");
        prompter.Clear();
        return dblTime;
    };
    auto emptyTrash = [&] {
        QDir(strBase + QStringLiteral("/share/Trash")).removeRecursively();
        QDir().mkpath(strTrashFiles);
        QDir().mkpath(strBase + QStringLiteral("/share/Trash/info"));
    };
    double dblDelete = 1e9, dblRm = 1e9, dblTrash = 1e9, dblMv = 1e9;
    for (int intRound = 0; intRound < Rounds; ++intRound) {
        const QString strRmTree = strBase + QStringLiteral("/rm/tree");
        CopyTree(strSource, strBase + QStringLiteral("/rm"));
        SyncDisk(strBase);
        dblRm = std::min(dblRm, Run(QStringLiteral("rm"), {QStringLiteral("-rf"), strRmTree}));
        CopyTree(strSource, strBase + QStringLiteral("/d/Backup/data"));
        SyncDisk(strBase);
        platform.ShellFileOperationFlags = FOF_NOCONFIRMATION;
        dblDelete = std::min(dblDelete, deleteCopy());
        SyncDisk(strBase);

        // Each trash round empties the trash first, so that names never collide.
        emptyTrash();
        CopyTree(strSource, strBase + QStringLiteral("/mv"));
        SyncDisk(strBase);
        dblMv = std::min(dblMv, Run(QStringLiteral("mv"), {strBase + QStringLiteral("/mv/tree"),
                                                           strTrashFiles + QStringLiteral("/")}));
        emptyTrash();
        CopyTree(strSource, strBase + QStringLiteral("/d/Backup/data"));
        SyncDisk(strBase);
        platform.ShellFileOperationFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION;
        dblTrash = std::min(dblTrash, deleteCopy());
        if (!QFile::exists(strTrashFiles + QStringLiteral("/tree/d9/s9/f9999.dat")))
            std::fprintf(stderr, "the trash does not hold the copy\n");
        SyncDisk(strBase);
    }

    if (bDropped)
        std::printf("caches dropped before each restore and cp\n");
    else
        std::printf("note: caches not dropped (not root): every side reads from memory\n");
    std::printf("restore (best of %d) %.3f s, cp -a + sync %.3f s, cp -a %.3f s\n", RestoreRounds,
                dblRestore, dblCpSync, dblCp);
    std::printf("delete for good (best of %d) %.3f s, rm -rf %.3f s\n", Rounds, dblDelete, dblRm);
    std::printf("delete to trash (best of %d) %.4f s, mv %.4f s\n", Rounds, dblTrash, dblMv);
    std::printf("ratio restore-vs-cp-sync %.2f\n", dblRestore / dblCpSync);
    std::printf("info restore-vs-cp %.2f\n", dblRestore / dblCp);
    std::printf("ratio delete-vs-rm %.2f\n", dblDelete / dblRm);
    std::printf("ratio trash-vs-mv %.2f\n", dblTrash / dblMv);
    return 0;
}
