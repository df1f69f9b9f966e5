#pragma once

#include <QString>

struct EngineContext;
class EntryDelete;
class SourceRules;

// Forgets a backup folder, or deletes it on disk first. A folder that the system, the
// user's shell or another part of the catalogue needs is never deleted whole: only the
// copies of its entries are taken out of it.
class BackupDirDelete
{
public:
    BackupDirDelete(EngineContext& context, SourceRules& rules, EntryDelete& deleter);

    // -1 when the folder is protected (see IsProtectedFolder); any error counts as -1.
    int SpecialFolder(const QString& strFolder) const;
    // Deletes the copies of the entries kept in a protected folder, then forgets it.
    void DeleteInsideSpecialFolder(int intIndex, const QString& strBackupDir);
    // intDeleteDir: the chosen optDeleteDir, 0 forget only, 1 delete on disk as well.
    void cmdDeleteBackupdir_Click(int intDeleteDir);

private:
    // Removes the folder's entries and the folder from the lists, and writes the list.
    void ForgetBackupDir(int intListIndex, const QString& strFolder);
    void RemoveEntriesOf(const QString& strFolder);
    void RebuildRows();

    EngineContext& m_ctx;
    SourceRules& m_rules;
    EntryDelete& m_deleter;
};
