#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>

class Platform;

// Why a folder entry's copy is not current; None when it is.
enum class FolderChange {
    None,       // every file stamped and in the copy, no name added or removed, copy complete
    NoSource,   // the source folder is not there
    NoCopy,     // the copy is missing, is a file, or its last update did not finish
    NoDate,     // the entry records no complete update
    File,       // a file the next update copies (written, added, never stamped)
    Listing,    // a folder of the source gained or lost a name since the last complete update
    Unreadable, // a folder the update could not walk or copy into: it cannot finish
    Cancelled   // the walk was stopped before it knew
};

// What a folder state walk found: the first change, where, and how far it went.
struct FolderState
{
    FolderChange change = FolderChange::None;
    QString strWhere; // drive-letter path of the first change found
    qint64 lngFiles = 0;
    qint64 lngFolders = 0;

    bool Current() const { return change == FolderChange::None; }
    bool Known() const { return change != FolderChange::Cancelled; }
};

// What a walk needs, taken on the caller's thread (the drive table and the copy's marks are
// read there): the host folders and the time of the last complete update, or a verdict
// that needs no walk (bDecided).
struct FolderStateQuery
{
    QString strSourcePath;
    QByteArray hostSource;
    QByteArray hostCopy;
    qint64 lngSince = 0; // seconds since the epoch of the last complete update
    QByteArray copyKey;  // the stamps that count: those naming this copy
    bool bDecided = false;
    FolderState verdict;
};

FolderStateQuery PrepareFolderState(const Platform& platform, const QString& strSourcePath,
                                    const QString& strCopyPath, const QString& strBackupDate);
// The walk of a prepared query: system calls only, safe on any thread.
FolderState WalkFolderState(const FolderStateQuery& query,
                            const std::atomic<bool>* pCancel = nullptr);

// The state of a folder entry, decided by the update's own rules: walks the source tree
// beside its copy on the calling thread and stops at the first file the next update would
// copy, at the first folder whose names changed after strBackupDate (the time of the last
// complete update), or when *pCancel turns true. Folders are opened by handle, one name at
// a time, and links inside the tree are never followed. The top folder is the entry's
// source, a link there being followed as the backup follows it.
FolderState ReadFolderState(const Platform& platform, const QString& strSourcePath,
                            const QString& strCopyPath, const QString& strBackupDate,
                            const std::atomic<bool>* pCancel = nullptr);

// Whether backing up the entry would do anything: for a folder the walk above, for a file
// the backup's own test (no copy, archive attribute set, no valid date). False for a
// source that cannot be backed up at all (missing, or on a drive the backup refuses).
// Synchronous, without a window, so that a scheduled run and the command line decide
// "nothing to do" as the rows do.
bool EntryHasWork(const Platform& platform, const QString& strRecord,
                  const std::atomic<bool>* pCancel = nullptr);
