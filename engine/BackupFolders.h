#pragma once

#include <QString>

struct EngineContext;
class SourceRules;

// The list of backup folders, the two ways of adding one (browsing for an existing
// folder, typing a path that is created when missing), the making of folders and the rule
// by which each entry's destination inside its backup folder is derived.
class BackupFolders
{
public:
    BackupFolders(EngineContext& context, SourceRules& rules);

    // FinalBackupDir: the backup folder followed by the source's folder path without its
    // drive part; "" on error.
    QString GetFinalBackupDir(const QString& strSourcePath, const QString& strBackupDir) const;
    // -1 when the folder exists afterwards; every missing level is made, silently.
    int MakeBackupDir(const QString& strBackupDir);
    // -1 when the destination exists afterwards, with the device rules and the error box.
    int MakeFinalBackupDir(const QString& strFinalBackupDir);
    // -1 when the typed folder exists and is listed already (it is then selected).
    int BackupDirExists(const QString& strKeyinPath);
    void CreateBackupDir(const QString& strKeyinPath);
    void AddBackupDirToList(const QString& strBackupDir);

    // ---- handlers of the main window ---------------------------------------------
    void cmdBackupDir_Click();
    void cmdKeyinBackupDir_Click();
    // 0 apply the typed path, 1 empty the text box, 2 close the key-in panel.
    void cmdKeyinPath_Click(int Index);
    // Shows the current entry's copy in the file manager.
    void cmdTargetBackup_Click();
    void cboBackupDirList_Click();

private:
    // Creates the missing levels of strPath one after another, 0.2 seconds apart.
    // bGuarded: a failure goes to the error box (Retry repeats it); otherwise it throws.
    // bTrim: the path was typed, so blanks around its parts are not meant.
    bool MakeLevels(const QString& strPath, bool bGuarded, bool bTrim = true);
    void SelectTextForTyping();
    void ShowIfTicked(const QString& strFolder);

    EngineContext& m_ctx;
    SourceRules& m_rules;
};
