#pragma once

#include "platform/HostPath.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <atomic>
#include <exception>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

class Platform;
namespace VolumeStore {
class FolderRecords;
}
struct CopiedSource;
class CopiedLog;
struct CopyMiss;

// The record passed through a folder walk; the walk changes FolderPath, CopyPath and the
// counters as it descends.
struct FolderScan
{
    short DriveType = 0;    // archive attributes are cleared only on a fixed drive (3)
    short ScanMode = 0;     // 0 measure; any other value (backing up uses 2) compare and clear
    QString FolderPath;     // the source folder being walked
    QString CopyPath;       // the folder of the copy that matches FolderPath
    bool ClearPass = false; // false: gather changed files; true: clear their archive attributes
    qint32 FileCount = 0;   // measure mode only
    qint32 FolderCount = 0; // subfolders entered, both modes
    double TotalSize = 0;   // bytes, measure mode only
};

// What a file's archive stamp rests on: modification time, size and identity. Taken
// before a file is copied, it tells afterwards whether the copy still describes the file.
struct FileStamp
{
    qint64 mtimeNs = -1;
    qint64 size = -1;
    quint64 inode = 0;
    quint64 device = 0;

    bool IsValid() const { return size >= 0; }
    bool operator==(const FileStamp& other) const = default;
    // The stamp of a host file, invalid when it cannot be read. Links are not followed.
    static FileStamp OfHostFile(const QString& strHostPath);
    static FileStamp OfHostFile(const QByteArray& hostPath);
    static FileStamp FromStat(const struct stat& stInfo);
};

// A folder a backup walk could not handle: its source cannot be read, or a file stands
// where its copy belongs. The walk skips it with all below it and goes on.
struct WalkFailure
{
    QString FolderPath;
    QString CopyPath;
    int Code = 0; // file error code
};

// The folder walk of a backup: measures a tree, gathers the files that need copying into
// ChangedFileList, and clears the archive attributes of what was copied.
class InTheFolder
{
public:
    explicit InTheFolder(Platform& platform);

    // Walks FolderPath and all its subfolders. A backup walk (ScanMode not 0) notes each
    // folder it cannot handle in Failures and goes on with the rest; its caller reports
    // them through its guard. A measuring walk throws FileError at the first one.
    void ScanFolderTree(FolderScan& s);
    // The same with FolderPath and CopyPath resolved before (copy is not read while
    // measuring or clearing).
    void ScanFolderTree(FolderScan& s, const HostPath& source, const HostPath& copy);
    // Walks a failed folder again (the user chose Retry); a new failure lands in Failures.
    void ScanAgain(FolderScan& s, const WalkFailure& failure);
    // Handles the files directly inside FolderPath.
    void ScanFolderFiles(FolderScan& s);

    // The entry's copy that a backup walk compares with and stamps for
    // (HostAttributes::CopyPlaceKey of its copy path): a file is changed for each of its
    // backup folders until that folder's copy was brought up to date.
    QByteArray CopyKey;
    // Full source paths of the changed files, each followed by one NUL.
    QString ChangedFileList;
    QStringList ChangedFiles() const;
    // Empties the list and Failures, and forgets the stamps taken with them.
    void ClearChangedFileList();
    // Forgets the gathered files a copy left out, so that they are not stamped.
    void ForgetGathered(const std::vector<CopyMiss>& lstMisses);
    // The folders the walks since ClearChangedFileList skipped, in walk order.
    std::vector<WalkFailure> Failures;
    // Host paths of the pipes, devices and sockets the walks met: never copied, so the
    // tree is not completely backed up while they are there.
    std::vector<QByteArray> SpecialFiles;
    // One folder's changed files, each by its DOS and its host path.
    using ChangedFiles_t = std::vector<std::pair<QString, QByteArray>>;
    // When set, a backup walk hands it the changed files of each folder whose folder of the
    // copy exists and holds no leftovers of a killed copy, from the walking threads, a
    // folder at a time as it finds them, with that folder's DOS and host paths. Those
    // files are gathered but not put in ChangedFileList.
    std::function<void(const QString& strCopyFolder, const QByteArray& copyFolder,
                       const ChangedFiles_t& lstFiles)>
        TakeChanged;
    // True when the backup walks since ClearChangedFileList read every folder of the copy
    // there was and none held a file an unfinished copy left behind.
    bool CopyFoldersClean() const
    {
        return m_copyRead.load(std::memory_order_relaxed) &&
               !m_copyLeftovers.load(std::memory_order_relaxed);
    }

    // Clears the archive attribute of every gathered file that is still as it was when it
    // was gathered (so as it was before it was copied). A file written to since keeps its
    // attribute and is copied again by the next backup. Returns how many were cleared.
    int ClearGatheredFiles(int intDriveType);
    // The same for the files a first copy put in place, each with its state when the copy
    // read it.
    int ClearCopiedFiles(int intDriveType, const std::vector<CopiedSource>& lstCopied);
    // The same for a log that may hold more than memory should, a chunk at a time.
    int ClearCopiedFiles(int intDriveType, const CopiedLog& log);
    // The same for one file: true when the stamp was written and still describes the file.
    bool ClearArchiveBitIfUnchanged(const QString& strDosPath, const FileStamp& before);

    // The update's decision for one item of a source folder (stInfo read without following
    // a link): true when the next update copies it. hostPath names the file whole (a name
    // through /proc/self/fd will do); pszAccessPath, when given, names it for the attribute
    // read relative to the working folder; pCopies holds the names
    // of the copy's folder that are not folders, sorted (ReadCopyNames), and is null when
    // that folder does not exist. The folder state shares it, so that a row's colour and
    // the next update never disagree.
    // copyKey names the entry's copy (HostAttributes::CopyPlaceKey): a stamp that another
    // backup folder's copy of the same source left does not count for this one.
    // pFolderRecords, when given, holds the state store's records of the file's folder.
    static bool FileNeedsCopy(const struct stat& stInfo, const char* pszName,
                              const QByteArray& hostPath, const char* pszAccessPath,
                              const std::vector<std::string>* pCopies, const QByteArray& copyKey,
                              VolumeStore::FolderRecords* pFolderRecords = nullptr);
    // The names in an open folder of the copy that are not folders, sorted, for
    // FileNeedsCopy.
    static void ReadCopyNames(DIR* pCopyDir, std::vector<std::string>& lstCopies);

private:
    struct Gathered
    {
        QByteArray hostPath;
        FileStamp stamp;
    };
    struct Folder;
    // What one walking thread keeps: its working folder and what it gathered, joined to
    // the walk's results in order when the thread is done.
    struct Lane
    {
        bool ownFolder = false; // the thread's working folder is its own and follows it
        QByteArray currentFolder;
        QString changed;
        std::vector<std::pair<QString, Gathered>> gathered;
        std::vector<WalkFailure> failures;
        std::vector<QByteArray> specialFiles;
        // The folder at hand has its copy's folder, just read and free of leftovers.
        bool copyFolderClean = false;
        // Its changed files for TakeChanged.
        ChangedFiles_t taken;
    };
    // One folder of the walk, read straight from the host: a backup walks every file of
    // the tree each time, so each file costs a few system calls and nothing more.
    // plstSubfolders, when given, receives the names of the folder's subfolders.
    void ScanFolder(FolderScan& s, Lane& lane, const Folder& folder, bool bRecurse,
                    QList<QByteArray>* plstSubfolders);
    void ScanSubfolder(FolderScan& s, Lane& lane, const Folder& parent, const QByteArray& name);
    // Walks the folders (each with what is below it, when bRecurse) on several threads and
    // joins what they found in order; *plstNames, when given, receives each one's
    // subfolder names.
    void WalkSideBySide(FolderScan& s, const std::vector<Folder>& lstFolders, bool bRecurse,
                        std::vector<QList<QByteArray>>* plstNames);
    // The subfolder name of parent on both sides, its copy under the substitute where the
    // copy's drive holds it so.
    static Folder SubfolderOf(const Folder& parent, const QByteArray& name);
    void ScanFile(FolderScan& s, Lane& lane, const Folder& folder,
                  const std::vector<std::string>* pCopies, const QByteArray& hostPath,
                  const struct stat& stInfo, VolumeStore::FolderRecords& records);
    bool ClearIfUnchanged(Lane& lane, const Gathered& gathered);
    // Runs work on a thread whose working folder is its own, so that files can be named
    // relative to their folder; failures are passed on to the caller.
    void RunInOwnFolder(Lane& lane, const std::function<void()>& work);
    // Starts body on a new thread; false (nothing started) when the system has none to give.
    static bool StartThread(std::thread& thread, std::function<void()> body);
    // The same on the calling thread, which must be one of the walk's own.
    static void RunInOwnFolder(Lane& lane, const std::function<void()>& work,
                               std::exception_ptr& failure);
    void TakeLane(Lane& lane);

    Platform& m_platform;
    // Each gathered file with its stamp, taken before it was copied.
    QHash<QString, Gathered> m_gathered;
    // Set by the walkers side by side.
    std::atomic<bool> m_copyRead{false};
    std::atomic<bool> m_copyLeftovers{false};
};
