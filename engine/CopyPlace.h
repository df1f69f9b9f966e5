#pragma once

#include <QString>

class Catalogue;
class Platform;
struct EngineContext;
struct EntryFields;

// Where an entry's copy may be acted on. A record comes from a file the user can edit and
// copy places can be shared, so restoring and deleting ask here before they touch a copy.

// True when the entry's BackupPath lies strictly inside its FinalBackupDir, which is its
// BackupDir or lies inside it, on the host as well (no link leads out of the backup
// folder), and the copy neither is, holds nor lies inside the entry's source.
// Throws FileError when a path cannot be mapped.
bool CopyInItsPlace(const Platform& platform, const EntryFields& fields);

// The index of another entry whose recorded copy is strBackupPath or lies inside it, so
// that deleting strBackupPath would take a copy that entry still counts on; -1 when none.
int OtherEntryRecordingCopy(const Catalogue& catalogue, int intSelf, const QString& strBackupPath);

// One shell copy or delete whose failure reaches the user: the file error box, whose
// Retry runs the operation again. -1 on success; 0 when it failed and the user gave up,
// or when the user aborted it (an abort is the user's own choice and is not reported).
int ShellFileOperationReported(EngineContext& context, int intOp, const QString& strFrom,
                               const QString& strTo);

// The record with its copy cleared (empty BackupPath and BackupDate), keeping the
// schedule mark of strCurrentRecord.
QString RecordWithoutCopy(const EntryFields& fields, const QString& strCurrentRecord);
