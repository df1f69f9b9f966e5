/*
 * Decides which colour state a catalogue entry's row shows, from its parsed record and what the
 * platform reports on disk. DecideEntryState asks for the drive type of the source and for the
 * PathKind of source and copy, then splits by drive: a fixed drive goes through StateOnFixedDrive,
 * a CD-ROM drive only needs both to exist, and any other drive type gives NoSource. A Normal
 * result is then checked against copy ownership. DecideCurrentState runs DecideEntryState first
 * and, only for a Normal entry on a fixed drive, reads the folder state and may lower it to
 * Modified.
 */
#include "display/EntryState.h"

#include "engine/CopyOwner.h"
#include "engine/FolderState.h"
#include "platform/FileError.h"
#include "platform/Platform.h"

namespace {

// intSource and intCopy are PathKind values: 0 none, 1 folder, 2 file. For example, a folder
// source with a folder copy whose last update completed is Normal, while a file source with a
// folder copy is Modified.
EntryState StateOnFixedDrive(const Platform& platform, const EntryFields& fields, int intSource,
                             int intCopy)
{
    if (intSource == 0)
        return EntryState::NoSource;
    // A folder copy whose last update failed or was cancelled is not current.
    if (intSource == 1)
        return intCopy == 1 && !platform.IsPartialCopy(fields.BackupPath) ? EntryState::Normal
                                                                            : EntryState::Modified;
    // The stamp must name this entry's copy: the same file may be backed up into another
    // backup folder, whose backup says nothing of this copy.
    if (!platform.IsStampedFor(fields.SourcePath, fields.BackupPath))
        return EntryState::Modified;
    // A stamped file source is Normal only when its copy is a file too; a missing or folder copy
    // leaves it Modified.
    return intCopy == 2 ? EntryState::Normal : EntryState::Modified;
}

} // namespace

EntryStatus DecideEntryState(const Platform& platform, const QString& strRecord,
                             const QStringList* pRecords)
{
    EntryStatus status;
    try {
        status.fields = ParseEntry(strRecord);
        // Only the first three characters of the source path are passed for the drive lookup.
        const int intDrive = platform.GetDriveType(status.fields.SourcePath.left(3));
        const int intSource = platform.PathKind(status.fields.SourcePath);
        status.copyKind = platform.PathKind(status.fields.BackupPath);
        if (intDrive == DRIVE_FIXED)
            status.state = StateOnFixedDrive(platform, status.fields, intSource, status.copyKind);
        else if (intDrive == DRIVE_CDROM)
            status.state = intSource == 0         ? EntryState::NoSource
                           : status.copyKind == 0 ? EntryState::Modified
                                                  : EntryState::Normal;
        else
            status.state = EntryState::NoSource;
        // Without pRecords the ownership check is given an empty list.
        if (status.state == EntryState::Normal &&
            !CopyIsOwn(platform, pRecords ? *pRecords : QStringList(), status.fields,
                       status.fields.BackupPath))
            status.state = EntryState::Modified;
        // ok is set only when nothing above threw, so a caller can tell a decided NoSource from a
        // failed one.
        status.ok = true;
    } catch (const FileError&) {
        // fields may stay partly parsed here; state and copyKind are reset so the row shows no
        // copy.
        status.state = EntryState::NoSource;
        status.copyKind = 0;
    } catch (...) {
        status.state = EntryState::NoSource;
        status.copyKind = 0;
    }
    return status;
}

EntryStatus DecideCurrentState(const Platform& platform, const QString& strRecord,
                               const QStringList* pRecords)
{
    EntryStatus status = DecideEntryState(platform, strRecord, pRecords);
    // Rows that failed or are already Modified or NoSource need no walk; only a Normal entry can
    // be lowered.
    if (!status.ok || status.state != EntryState::Normal)
        return status;
    const EntryFields& f = status.fields;
    try {
        // Only a source on a fixed drive whose TargetKind is 1 is walked; a FileError from either
        // lookup keeps the state already decided.
        if (platform.GetDriveType(f.SourcePath.left(3)) != DRIVE_FIXED ||
            platform.TargetKind(f.SourcePath) != 1)
            return status;
    } catch (const FileError&) {
        return status;
    }
    // The backup date from the record is passed so the folder state can be compared with the last
    // backup.
    if (!ReadFolderState(platform, f.SourcePath, f.BackupPath, f.BackupDate).Current())
        status.state = EntryState::Modified;
    return status;
}
