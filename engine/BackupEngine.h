#pragma once

#include "engine/BackupFolders.h"
#include "engine/EngineContext.h"
#include "engine/EntryBackup.h"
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
                 ConfigFile& config, MainView& view);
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

    EngineContext Context;
    SourceRules Rules;
    BackupFolders Folders;
    EntryBackup Backups;
    SourceDrop Drops;
};
