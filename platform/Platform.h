#pragma once

#include "platform/DriveTable.h"
#include "platform/HostPath.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QIcon>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

// Attribute bits.
namespace Attr {
constexpr int ReadOnly = 1;
constexpr int Hidden = 2;
constexpr int System = 4;
constexpr int Directory = 16;
constexpr int Archive = 32;
} // namespace Attr

constexpr int FO_COPY = 2;
constexpr int FO_DELETE = 3;
constexpr int FOF_NOCONFIRMATION = 16;
constexpr int FOF_ALLOWUNDO = 64;
// ShellCopyFiles: a source that is gone by the time it is copied counts as copied (the
// files a walk has just listed: one removed since leaves nothing to copy).
constexpr int SCF_VANISHEDISDONE = 1;
// ShellCopyFiles: the caller has just listed every destination folder that exists and found
// no file an unfinished copy left there, so the copy does not search them again.
constexpr int SCF_NOLEFTOVERS = 2;

// True for a name that a copy gives its temporary files (".vx-<random>.part"; older
// versions wrote ".vx<pid>-<n>.part"). Such files are never listed, copied or measured,
// and what a killed copy left is removed the next time a copy writes into that folder.
bool IsShellTemporaryName(const char* pszName);
// True for the current form alone: the only one removed from folders that are not backup
// folders (a user's own file may be named like the older form).
bool IsCurrentShellTemporaryName(const char* pszName);

// Progress of one long shell operation, shown by the desktop build. Called on the
// user-interface thread.
class OperationProgress
{
public:
    virtual ~OperationProgress() = default;
    virtual void Update(qint64 lngFilesDone, qint64 lngFilesTotal, qint64 lngBytesDone,
                        qint64 lngBytesTotal, const QString& strCurrentName) = 0;
    virtual bool Cancelled() const = 0;
    // What the numbers of the next Update mean: totals still being counted, the work
    // itself, or the wait until what was written is on the disk.
    enum class Stage { Counting, Working, Flushing };
    virtual void SetStage(Stage) {}
};

// A file or link that a copy put in place, with its source's state when it was read:
// modification time (ns), size, inode and device.
struct CopiedSource
{
    QByteArray hostPath;
    qint64 mtimeNs = 0;
    qint64 size = 0;
    quint64 inode = 0;
    quint64 device = 0;
};

class CopiedLog;

// Why a copy that goes on past what it cannot copy left a file or folder out.
enum class CopyMissCause {
    NameRefused = 1, // the drive refuses the name, even under its substitute
    TooLarge,        // larger than the drive holds in one file
    CaseClash,       // the drive ignores letter case and a sibling differs only by it
    NotAFile,        // a pipe, a device or a socket: nothing to copy
    LinkRefused,     // the drive cannot hold a symbolic link
    ReadBackDiffers, // a verified copy read back other than written, twice
    StandInName      // holds the characters the drive's substitutes are made of: it would
                     // come back as another name
};

// A file or folder a copy left out, and why. The copy of the rest went on.
struct CopyMiss
{
    QByteArray hostPath; // the source
    CopyMissCause cause = CopyMissCause::NameRefused;
};

// One match of a folder listing.
struct FindData
{
    QString name;       // drive-letter form of the host name
    int attributes = 0; // Attr bits
    qint64 size = 0;
    QDateTime created;
    QDateTime modified;
};

namespace ShellJobs {
class ShellJob;
}

// A copy of files into folders of their own, as ShellCopyFiles does, that starts before
// all of them are known: Add hands it a file from any thread while the caller still looks
// for more; Platform::FinishCopyFeed gives it the last ones and waits for the whole, which
// ends with one flush. Destroyed unfinished, it stops: what it completed stays in place.
class CopyFeed
{
public:
    virtual ~CopyFeed() = default;
    // Host paths: a file, and the existing folder it goes into, which the caller has just
    // read and found without leftovers of a killed copy.
    virtual void Add(const QByteArray& source, const QByteArray& destFolder) = 0;
};

// Every service of the operating system the program uses, reached through one object so
// that a test can give it its own drive table. All paths are drive-letter paths.
// The desktop build derives from it for the services that need a display.
class Platform
{
public:
    explicit Platform(DriveTable drives = DriveTable::FromEnvironment());
    virtual ~Platform();

    const DriveTable& Drives() const { return m_drives; }
    DriveTable& Drives() { return m_drives; }

    // ---- drives mounted while the program runs -----------------------------------
    // A detected drive table is read again from the mount table when a lookup misses in a
    // way a file system mounted since could explain: a host path that DriveTable says may
    // be on a new mount, or a drive-letter path whose letter is not in the table. At most
    // once a second; a lookup that succeeds never reads the mount table. Letters once given
    // never move. A table given by VAULTRIX_DRIVES is never refreshed.

    // Host path -> drive-letter path (a drop, the chooser); "" when no drive holds it.
    QString DosPathOf(const QString& strHostPath) const;
    // Drive-letter path -> host path as DriveTable::ToHost; throws FileError.
    QString HostPathOf(const QString& strDosPath) const;
    // The same, resolved once with its drive for what follows to read by (see HostPath);
    // throws FileError as HostPathOf does.
    HostPath Resolve(const QString& strDosPath) const;

    // ---- file system -------------------------------------------------------------
    int GetDriveType(const QString& strPath) const;
    // 0 nothing there (also "", ".", "..", a drive root), 1 a folder, 2 a file.
    int PathKind(const QString& strPath) const;
    // The same for a path resolved before: no mapping again. A path with wildcards, or
    // one that could not be resolved, is 0.
    int PathKind(const HostPath& path) const;
    // The same, a symbolic link counting as what it points at: the kind of a source, which
    // is backed up by its content.
    int TargetKind(const QString& strPath) const;
    // Lists a folder once and ignores the result: raises only device errors (71 for an
    // absent removable medium, 52/57 ...), so that the user can insert a medium and retry.
    void ProbeDir(const QString& strPath) const;
    // Folder listing with "*.*", "*.", "*.ext" or an exact name as the last part,
    // case-insensitive; "." and ".." are left out. Throws FileError for device errors;
    // a missing folder lists nothing.
    QList<FindData> FindFiles(const QString& strPattern) const;
    // Throws FileError (53 missing file, 76 missing folder, ...). A path that is a
    // symbolic link has the attributes of what it leads to (a source that is a link is
    // backed up, and stamped, as its content); SetAttributes writes them there too.
    int GetAttributes(const QString& strPath) const;
    // The drive-letter path whose attributes GetAttributes reads for strPath: strPath, or
    // for a link, its final target (strPath when that is on no drive or nowhere).
    QString AttributePathOf(const QString& strPath) const;
    void SetAttributes(const QString& strPath, int intAttributes);
    // -1 on success, 0 on failure.
    int TrySetAttributes(const QString& strPath, int intAttributes);
    void SetArchiveBit(const QString& strPath);
    // strCopyPath, when given, names the copy that now holds the file as it is (a restore
    // from it): the file counts as unchanged for that copy. Without it the stamp stands for
    // no copy, and every entry of the file still backs it up.
    void ClearArchiveBit(const QString& strPath, const QString& strCopyPath = QString());
    // Whether the copy at strCopyPath holds the file as it is now: the file carries a
    // current stamp naming that copy. A source may be backed up into several backup
    // folders, and the archive attribute says only that one of them was brought up to date.
    // Throws FileError as GetAttributes does.
    bool IsStampedFor(const QString& strPath, const QString& strCopyPath) const;
    // A folder copy being updated carries a mark until the update is complete, so that
    // a failed, cancelled or killed update never shows as a current copy. Where the drive
    // takes no extended attributes (exFAT, FAT) the mark lives in the state store.
    void MarkPartialCopy(const QString& strPath, bool bPartial);
    bool IsPartialCopy(const QString& strPath) const;
    // Throws FileError: 75 when it exists, 76 when the parent is missing, ...
    void MakeDir(const QString& strPath);
    // Renames a file or folder; throws FileError (58 when the target exists).
    void RenamePath(const QString& strFrom, const QString& strTo);
    // Removes one file for good; throws FileError.
    void Kill(const QString& strPath);
    QDateTime FileDateTime(const QString& strPath) const;
    qint64 FileLen(const QString& strPath) const;

    // ---- shell file operations ---------------------------------------------------
    // FO_COPY or FO_DELETE; strFrom one path or several joined by NUL. Returns -1 on
    // success, 0 on failure or when the user aborted. Uses ShellFileOperationFlags.
    // A copy that succeeds is on the disk (flushed) when the call returns. An item that is
    // a symbolic link is copied as what it points at, under the link's name; links inside
    // a tree are copied as links. A pipe, device or socket as an item fails (75).
    // A copy given pCopied appends every file and link it put in place, so that a caller
    // need not walk the source again to learn what was copied.
    // A copy given pMisses is a copy into a backup folder: what the target drive cannot
    // hold (a refused name, a file too large, a letter-case twin, a link) and the pipes,
    // devices and sockets of a tree are appended there and the rest goes on; the call
    // succeeds when nothing else failed. Such a copy also removes the temporaries older
    // versions left in the folders it writes.
    int ShellFileOperation(int intOp, const QString& strFrom, const QString& strTo,
                           CopiedLog* pCopied = nullptr,
                           std::vector<CopyMiss>* pMisses = nullptr);
    // Error code of the last failed ShellFileOperation (0 after success or abort).
    int LastShellError() const { return m_lastShellError; }
    // Said after that error's text when set: which file the copy was at when its target
    // drive went away.
    QString LastShellErrorDetail() const { return m_lastShellErrorDetail; }
    // Copies each source (a file, or a folder with its tree) into its own destination
    // folder, made when missing, as one operation: one worker, one progress display, one
    // flush. Paths are taken as they stand, without wildcards. A pair that fails does not
    // stop the others. Returns -1 when every pair is in place, 0 on a failure (the first
    // one's code in LastShellError) or when the user aborted (LastShellError 0); then
    // *plstNotCopied lists the indexes of the pairs whose copy is not complete.
    // Each destination folder takes the mode of its source's folder. intFlags: SCF_ bits.
    // pMisses as for ShellFileOperation; the pairs with a miss are in *plstNotCopied too.
    int ShellCopyFiles(const QList<QPair<QString, QString>>& lstPairs,
                       QList<qsizetype>* plstNotCopied = nullptr, int intFlags = 0,
                       std::vector<CopyMiss>* pMisses = nullptr);
    // The same, started at once and fed as the files are found. FinishCopyFeed adds
    // lstMore (SCF_NOLEFTOVERS in intFlags for these) and waits as ShellCopyFiles does; the
    // indexes in *plstNotCopied count the files added to the feed first, in the order they
    // came, then lstMore.
    std::unique_ptr<CopyFeed> StartCopyFeed(int intFlags, std::vector<CopyMiss>* pMisses);
    int FinishCopyFeed(std::unique_ptr<CopyFeed> feed,
                       const QList<QPair<QString, QString>>& lstMore,
                       QList<qsizetype>* plstNotCopied, int intFlags);
    int ShellFileOperationFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION;

    // ---- special folders (drive-letter form; "" when missing) ---------------------
    QString WindowsFolder() const;                          // /usr
    QString ProgramFilesFolder() const;                     // /opt
    QString ShellFolder(const QString& strValueName) const; // "My Pictures", "Personal", "DeskTop"
    // The drive-letter form of the folder of the running program, without trailing "\".
    QString ExecutableFolder() const;

    // ---- shell services (overridden by the desktop build; tests script them) -------
    virtual void ShowInExplorer(const QString& strPath);
    virtual void ShowProperties(const QString& strPath);
    virtual bool OpenDocument(const QString& strPath);
    virtual QString FileTypeName(const QString& strPath) const;
    virtual QIcon SmallIcon(const QString& strPath) const;
    // Flags 32: a folder; 16384: a file or folder. Returns the drive-letter path or ""
    // on Cancel; *pstrDisplayName gets the item's own name.
    virtual QString BrowseForFolder(const QString& strTitle, int intFlags,
                                    QString* pstrDisplayName = nullptr);
    virtual void PlayWaveSound(const QString& strName);
    // A progress display for a long shell operation; nullptr shows none.
    virtual std::unique_ptr<OperationProgress> CreateProgress(int intOp);

    // ---- start with the session -----------------------------------------------
    // The XDG autostart entry named Vaultrix: "" when there is none, else its command.
    QString ReadAutoStart() const;
    bool WriteAutoStart(const QString& strProgramPath);
    bool DeleteAutoStart();

protected:
    // The mount table the drive table is refreshed from; tests give their own text.
    virtual QByteArray ReadMountInfo() const;
    // The least time between two reads of the mount table (1000 ms).
    void SetDriveRefreshInterval(qint64 lngMilliseconds);

private:
    int KindOf(const QString& strPath, bool bFollowLink) const;
    int KindOfHost(const QByteArray& host, bool bFollowLink) const;
    // Refreshes the table when strDosPath names a letter that is not in it; true when the
    // letter is there afterwards.
    bool RefreshForLetter(const QString& strDosPath) const;
    // True when the refresh added a drive.
    bool RefreshDrives() const;
    // The pairs as items of the job (fed to it when it runs); false with LastShellError set
    // when one cannot be.
    bool AddPairs(ShellJobs::ShellJob& job, const QList<QPair<QString, QString>>& lstPairs,
                  bool bDestClean);
    // After a failed copy: when a drive it wrote to is no longer there, the error becomes
    // "not ready" and names the file.
    void NoteGoneDrive(const ShellJobs::ShellJob& job);

    // Lookups through const methods may refresh the table.
    mutable DriveTable m_drives;
    mutable QElapsedTimer m_lastDriveRefresh;
    qint64 m_lngRefreshIntervalMs = 1000;
    int m_lastShellError = 0;
    QString m_lastShellErrorDetail;
};

// Text before the first NUL.
QString TrimAtNul(const QString& strText);

// Date and time texts: "yyyy/M/d HH:mm:ss", the date alone when there is no time part,
// the time alone when there is no date part.
QString DateTimeText(const QDateTime& dtValue);
QString DateText(const QDate& dValue);
QString TimeText(const QTime& tValue);
// Reads what DateTimeText writes and also "yyyy-M-d", "H:mm[:ss]", AM/PM and 上午/下午
// forms. Invalid QDateTime when the text is not a date or time. A time alone gives a
// date of 1899-12-30, as the old date values did.
QDateTime ParseDateTimeText(const QString& strText);
bool IsDateText(const QString& strText);
bool IsTimeText(const QString& strText);

// Loads string id from the string table; throws FileError{326} when the id is missing.
QString LoadResString(int intId);
// The same, "" when missing.
QString ResString(int intId);
// A text of our own (resources/texts.tsv), by key: what the program says beyond its
// numbered texts. The key itself when it is missing.
QString VxText(const char* pszKey);

// Only one running instance per user; the lock lives in the runtime folder.
class SingleInstance
{
public:
    SingleInstance();
    ~SingleInstance();
    // False when another live instance holds the lock.
    bool TryLock();
    // Where the instance that holds the lock takes commands from the command line: a
    // local socket beside the lock, in the user's runtime folder.
    static QString CommandChannelPath();
    // The folder of the lock and the program's channels: the session's runtime folder, or
    // one of our own when there is none; always a folder only this user can enter. Empty
    // when no such folder can be had (the lock is then never taken).
    static QString RuntimeFolder();
    // True when the other end of a connected local socket runs as this user: a channel's
    // two ends trust each other only then.
    static bool PeerIsThisUser(qintptr intSocket);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
