#pragma once

#include <QString>
#include <QStringList>

struct EngineContext;
class BackupFolders;
class EntryBackup;
class SourceRules;

// Files and folders dropped on the main window become catalogue entries: each is checked,
// named uniquely, given its destination in the current backup folder, written to the
// configuration file at once, and backed up at once when the user asked for that.
// A drop never moves, renames or deletes what was dropped.
class SourceDrop
{
public:
    SourceDrop(EngineContext& context, SourceRules& rules, BackupFolders& folders,
               EntryBackup& backup);

    // One drop: the drive-letter paths in the order the drag source gave them; an empty
    // list stands for data without files.
    void DropOperation(const QStringList& lstDosPaths);
    // Checks one dropped path and, when it passes, creates its entry.
    void GetDropFiles(const QString& strFileDropped);

private:
    EngineContext& m_ctx;
    SourceRules& m_rules;
    BackupFolders& m_folders;
    EntryBackup& m_backup;
};
