#pragma once

struct EngineContext;
class BackupFolders;
class EntryBackup;
class SourceRules;

// A source chosen in the shell browser becomes a catalogue entry named after the chosen
// item; the user settles a name that another entry has already in the row's name box.
class SourceBrowse
{
public:
    SourceBrowse(EngineContext& context, SourceRules& rules, BackupFolders& folders,
                 EntryBackup& backup);

    // The toolbar's first button.
    void AddBrowsedSource();

private:
    EngineContext& m_ctx;
    SourceRules& m_rules;
    BackupFolders& m_folders;
    EntryBackup& m_backup;
};
