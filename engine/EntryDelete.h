#pragma once

#include <QString>

struct EngineContext;

// Takes copies out of the backup folders: one entry's copy from its row, every copy from
// the toolbar, and the copies of entries removed from the catalogue. Deleting acts only
// strictly inside the entry's final folder, never on a copy another entry still records,
// and removes emptied folders only up to, never including, the backup folder.
class EntryDelete
{
public:
    explicit EntryDelete(EngineContext& context);

    // Deletes the copy of the entry at intIndex whose fields are given, marks its source
    // as changed, removes the folders left empty and clears the copy from the record.
    // -1 when the copy is gone afterwards, 0 when it is still there or was never there.
    int Delete(int intIndex, const QString& strFileName, const QString& strSourcePath,
               const QString& strBackupDir, const QString& strFinalBackupDir,
               const QString& strBackupPath);
    // Removes one folder if it is empty at that moment; -1 when it was removed.
    int DeleteBackupDir(const QString& strFinalBackupDir);
    // Removes strFinalBackupDir and the folders above it while they are empty, stopping
    // before strBackupDir and never leaving it.
    void RemoveEmptiedFolders(const QString& strFinalBackupDir, const QString& strBackupDir);
    // Delete, then the row's refresh and scrolling.
    void CheckandDelete(int intIndex, const QString& strFileNameL, const QString& strSourcePathL,
                        const QString& strBackupDirL, const QString& strFinalBackupDirL,
                        const QString& strBackupPathL);

    void cmdDelete_Click(int Index);
    void cmdRemoveOne_Click();
    void cmdRemoveAll_Click();
    // Deletes every entry's copy and keeps the entries, asking once.
    void DeleteAll();

private:
    // The display rebuilt from the catalogue after a remove command.
    void RebuildRows();

    // Probes the drive of a copy before it is believed gone: a stick that is out must not
    // cost the entry its copy. False when the user gave up.
    bool CopyMediumReady(const QString& strBackupPath);

    EngineContext& m_ctx;
    // Set while every entry's copy goes in one command: copies other entries record inside
    // this one go with it.
    bool m_bAllGo = false;
};
