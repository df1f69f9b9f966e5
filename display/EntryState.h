#pragma once

#include "config/Catalogue.h"

class Platform;

// The three states a row can show by the colour of its label.
enum class EntryState { Normal, Modified, NoSource };

// What SetBackup needs to know about one entry: its state, whether a copy exists
// (PathKind of BackupPath: 0 none, 1 folder, 2 file) and its parsed fields.
struct EntryStatus
{
    EntryState state = EntryState::NoSource;
    int copyKind = 0;
    EntryFields fields;
    // False when deciding failed; the row then shows NoSource without a copy.
    bool ok = false;
};

// Decides an entry's state from its record and what is on disk. Only a source file's
// archive attribute counts: a folder is Normal whenever its copy folder exists and its
// last update was complete. A copy that holds another source's content is never Normal;
// pRecords, the whole catalogue, lets a copy made before owners were recorded be judged
// against the other entries that could have made it.
EntryStatus DecideEntryState(const Platform& platform, const QString& strRecord,
                             const QStringList* pRecords = nullptr);

// The same, with a folder entry's contents walked on the calling thread by the update's
// own rules: Normal only when the next backup would have nothing to do. For a command
// line or a scheduled run, which decide "nothing to do" as the window's rows do once their
// background walk has answered.
EntryStatus DecideCurrentState(const Platform& platform, const QString& strRecord,
                               const QStringList* pRecords = nullptr);
