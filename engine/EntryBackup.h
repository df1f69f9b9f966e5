#pragma once

#include "engine/InTheFolder.h"

#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct CopiedSource;
class CopiedLog;
class CopyFeed;
struct CopyMiss;

struct EngineContext;
class VersionMoves;
class BackupFolders;
namespace CopyVerify {
class Session;
}
class SourceRules;

// Copies one catalogue entry into its backup folder and records the result in its entry
// record: a file when it changed, a folder tree whole the first time and file by file
// afterwards. Also the commands that start backups: a row's button and backing up all.
class EntryBackup
{
public:
    EntryBackup(EngineContext& context, SourceRules& rules, BackupFolders& folders);

    // The arguments are an entry's index and its six fields as ParseEntry gives them;
    // strFinalBackupPath is ignored and the copy path recomputed.
    void Backup(int intIndex, const QString& strFileName, const QString& strSourcePath,
                const QString& strBackupDir, const QString& strFinalBackupDir,
                const QString& strFinalBackupPath, const QString& strBackupdate);
    // The folder branch of Backup; strFinalBackupPath is the recomputed copy path.
    void BackupFolder(int intIndex, const QString& strFileName, const QString& strSourcePath,
                      const QString& strBackupDir, const QString& strFinalBackupDir,
                      const QString& strFinalBackupPath, const QString& strBackupdate);
    // Checks the entry's name, backup folder, source and destination, then backs it up.
    void CheckandBackup(int intIndex, const QString& strFileName, const QString& strSourcePath,
                        const QString& strBackupDir, const QString& strFinalBackupDir,
                        const QString& strBackupPath, const QString& strBackupdate);
    void BackupAll();
    void cmdBackup_Click(int Index);

    // The walk of the last folder backup; the properties panel measures with one of its own.
    InTheFolder& Walk() { return m_walk; }

    // Runs after each copy that reported success and before any archive stamp is written.
    // Lets a caller observe the moment, and tests change a source inside it.
    std::function<void(const QString& strCopiedTo)> AfterCopy;

private:
    // The changed files a folder update hands to its copy while the walk still goes on,
    // as pairs for ShellCopyFiles in the order the copy took them.
    struct FedFiles
    {
        std::unique_ptr<CopyFeed> feed;
        std::vector<CopyMiss> misses;
        QList<QPair<QString, QString>> pairs;
        std::mutex mutex;
    };

    // One shell copy. A failure shows the file error box, whose Retry copies again; -1 on
    // success, 0 when it failed or the user aborted.
    // pCopied, when given, receives what the successful copy put in place.
    // pMisses, when given, receives what the target drive could not hold.
    // pVersions, when given, holds the copy moved aside for this one: it is put back while
    // the user is asked about a failure, and moved aside again for a retry.
    int CopyWithRetry(const QString& strFrom, const QString& strTo, CopiedLog* pCopied = nullptr,
                      std::vector<CopyMiss>* pMisses = nullptr, VersionMoves* pVersions = nullptr);
    // Copies the gathered files of a folder update, each into the matching folder of the
    // copy; true when every copy succeeded but for the misses it adds to lstMisses (what the
    // target drive cannot hold). A folder of the copy that cannot be made is reported, and
    // the files for it and below it are left out. The copies it replaces are kept as
    // versions first where the backup folder asks for them. pFed, when its feed runs,
    // copies the rest with what it took.
    bool CopyChangedFiles(const QString& strSourcePath, const QString& strCopyPath,
                          std::vector<CopyMiss>& lstMisses, VersionMoves& versions,
                          FedFiles* pFed = nullptr);
    // One box listing everything a folder backup left out and why; the rest was copied.
    void ReportMisses(const QString& strSourcePath, const std::vector<CopyMiss>& lstMisses);
    // Shows the walk's failures through the error guard, one box for each kind; Retry
    // walks those folders again. True when in the end every folder was walked.
    bool ReportWalkFailures(FolderScan& s);
    void DeleteCopy(const QString& strCopyPath);
    // bDated false: the copy's place is recorded without a date, for a copy that holds
    // part of its source (restorable, never current).
    void WriteRecord(int intIndex, const QString& strFileName, const QString& strSourcePath,
                     const QString& strBackupDir, const QString& strFinalBackupDir,
                     const QString& strBackupPath, bool bStamped, bool bDated = true);

    EngineContext& m_ctx;
    SourceRules& m_rules;
    BackupFolders& m_folders;
    InTheFolder m_walk;
    // The verification of the backup at hand, when its backup folder asks for it.
    CopyVerify::Session* m_pVerify = nullptr;
};
