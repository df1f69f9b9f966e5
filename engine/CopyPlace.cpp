/*
 * Checks an entry's copy place before restore or delete touch it, and finds other entries whose
 * recorded copy lies at or under a path. Also runs shell file operations with Retry through the
 * error box, and rebuilds a record with its copy fields cleared.
 */
#include "engine/CopyPlace.h"

#include "config/Catalogue.h"
#include "config/ErrorGuard.h"
#include "engine/EngineContext.h"
#include "engine/PathFunctions.h"
#include "platform/FolderPlace.h"
#include "platform/Platform.h"
#include "platform/Prompter.h"

bool CopyInItsPlace(const Platform& platform, const EntryFields& fields)
{
    const EntryFields& f = fields;
    if (f.BackupPath.isEmpty() || SamePath(f.BackupPath, f.SourcePath))
        return false;
    if (!IsInsideFolder(f.BackupPath, f.FinalBackupDir))
        return false;
    // Both sides get a backslash, so "E:\Bk" and "E:\Bk\" count as the same folder.
    if (!SamePath(WithBackslash(f.FinalBackupDir), WithBackslash(f.BackupDir)) &&
        !IsInsideFolder(f.FinalBackupDir, f.BackupDir))
        return false;
    // The copy itself may be a link (links are copied as links) and is removed as one; the
    // folders above it must really be inside the backup folder.
    const QString strCopy = RealHostPath(platform, f.BackupPath, true);
    const QString strBackupDir = RealHostPath(platform, f.BackupDir);
    // The textual checks are repeated on real host paths, where a link would show. A copy equal to
    // the backup folder itself is refused.
    if (strCopy == strBackupDir || !HostHolds(strBackupDir, strCopy))
        return false;
    const QString strSource = RealHostPath(platform, f.SourcePath);
    // The copy may neither hold nor lie in the source, so acting on the copy never reaches the
    // source.
    return !HostHolds(strCopy, strSource) && !HostHolds(strSource, strCopy);
}

int OtherEntryRecordingCopy(const Catalogue& catalogue, int intSelf, const QString& strBackupPath)
{
    for (int i = 0; i < catalogue.Count(); ++i) {
        if (i == intSelf)
            continue;
        const QString strOther = ParseEntry(catalogue.Record(i)).BackupPath;
        if (strOther.isEmpty())
            continue;
        if (SamePath(strOther, strBackupPath) || IsInsideFolder(strOther, strBackupPath))
            return i;
    }
    return -1;
}

int ShellFileOperationReported(EngineContext& context, int intOp, const QString& strFrom,
                               const QString& strTo)
{
    for (;;) {
        // Loops until success (-1), a failure with code 0, or any box answer other than Retry.
        if (context.platform.ShellFileOperation(intOp, strFrom, strTo) == -1)
            return -1;
        const int intCode = context.platform.LastShellError();
        if (intCode == 0)
            return 0;
        if (ShowFileError(context.prompter, intCode, context.platform.LastShellErrorDetail()) !=
            Msg::Retry)
            return 0;
    }
}

QString RecordWithoutCopy(const EntryFields& fields, const QString& strCurrentRecord)
{
    return ComposeEntry(fields.FileName, fields.SourcePath, fields.BackupDir, fields.FinalBackupDir,
                        QString(), QString(), strCurrentRecord.endsWith(QLatin1Char('@')));
}
