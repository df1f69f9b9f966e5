#pragma once

#include "engine/BackupDirDelete.h"
#include "engine/BackupFolders.h"
#include "engine/EngineContext.h"
#include "engine/EntryBackup.h"
#include "engine/EntryDelete.h"
#include "engine/EntryRestore.h"
#include "engine/SourceBrowse.h"
#include "engine/SourceDrop.h"
#include "engine/SourceRules.h"

#include <QString>
#include <QStringList>

// The backup engine as the main window sees it: one object holding the rules, the backup
// folders, the backups and the drops, with one entry point per handler of the window.
class BackupEngine
{
public:
    BackupEngine(Platform& platform, Prompter& prompter, Clock& clock, Catalogue& catalogue,
                 ConfigFile& config, const MainView& view);
    BackupEngine(const BackupEngine&) = delete;
    BackupEngine& operator=(const BackupEngine&) = delete;

    // ---- handlers of frmMain ---------------------------------------------------------
    void cmdBackup_Click(int Index) { Backups.cmdBackup_Click(Index); }
    void cmdBackupDir_Click() { Folders.cmdBackupDir_Click(); }
    void cmdKeyinBackupDir_Click() { Folders.cmdKeyinBackupDir_Click(); }
    void cmdKeyinPath_Click(int Index) { Folders.cmdKeyinPath_Click(Index); }
    void cmdTargetBackup_Click() { Folders.cmdTargetBackup_Click(); }
    void cboBackupDirList_Click() { Folders.cboBackupDirList_Click(); }
    void mnuBackupAll_Click() { Backups.BackupAll(); }
    void OnFilesDropped(const QStringList& lstDosPaths) { Drops.DropOperation(lstDosPaths); }
    void cmdRestore_Click(int Index) { Restores.cmdRestore_Click(Index); }
    void cmdDelete_Click(int Index) { Deletes.cmdDelete_Click(Index); }
    void cmdRemoveOne_Click() { Deletes.cmdRemoveOne_Click(); }
    void cmdRemoveAll_Click() { Deletes.cmdRemoveAll_Click(); }
    // intDeleteDir: the index of the chosen optDeleteDir.
    void cmdDeleteBackupdir_Click(int intDeleteDir)
    {
        DirDeletes.cmdDeleteBackupdir_Click(intDeleteDir);
    }
    // The toolbar's add, restore-all and delete-all buttons.
    void AddBrowsedSource() { Browse.AddBrowsedSource(); }
    void RestoreAll() { Restores.RestoreAll(); }
    void DeleteAll() { Deletes.DeleteAll(); }

    EngineContext Context;
    SourceRules Rules;
    BackupFolders Folders;
    EntryBackup Backups;
    SourceDrop Drops;
    EntryRestore Restores;
    EntryDelete Deletes;
    BackupDirDelete DirDeletes;
    SourceBrowse Browse;
};
