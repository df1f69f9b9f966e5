#pragma once

#include <QString>

struct EngineContext;
struct EntryFields;

// Puts an entry's copy back where its source lives: one entry from its row's button, or
// every entry from the toolbar. A restore copies through temporary files renamed into
// place, so a failure never leaves the user's file half-written, and it never changes
// where the copy lives or when it was made.
class EntryRestore
{
public:
    explicit EntryRestore(EngineContext& context);

    // -1 when a restore may write to the source's drive; otherwise shows why and gives 0.
    int CheckSourceDeviceR(const QString& strSourcePath);
    // -1 when a restore may read from the copy's drive; otherwise shows why and gives 0.
    int CheckBackupDevieceR(const QString& strBackupPath);

    void cmdRestore_Click(int Index);
    // Restores every entry that has a copy, asking once.
    void RestoreAll();

private:
    // False (and the reason shown) when the copy may not be restored over this source:
    // its record points outside its place, or another source's content may be in it.
    bool CopyMayBeRestored(int intIndex, const EntryFields& fields, int intIcon);

    EngineContext& m_ctx;
};
