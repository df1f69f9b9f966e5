#pragma once

#include "tool/ModifyScan.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class Platform;
class Prompter;

// The attribute and extension engine: the rule for one given file, the walk over a folder
// tree with its four counters, and the chooser of a local path. It changes the user's files
// in place, so it never leaves the tree it was given (links are not followed, other file
// systems mounted inside are not entered), never replaces a file, and counts only what it
// really changed.
class ModifyEngine
{
public:
    // One item the engine could not change (a refused rename, a denied write), with its file
    // error code: a failure is never silent, the result lists it.
    struct Failure
    {
        QString path;
        int code = 0;
    };

    // Called on the calling thread every so often during a walk, so that a window can show
    // progress and stay alive; returning false stops the walk after the current item.
    using Progress = std::function<bool(const ModifyScan& scan)>;

    // One entry of a folder listing.
    struct Listed
    {
        QByteArray name;
        bool bFolder = false;
    };

    ModifyEngine(Platform& platform, Prompter& prompter);

    // Settings of the tool window.
    int CurrentOperation = RemoveReadOnly;
    int CurrentApplyTo = FilesOnly;
    QString DoneHeading;
    // The attribute set SetAllAttributes writes (the ticked boxes).
    int AttributeSet = 0;

    // Running totals of every walk since the last reset.
    qint32 TotalFilesMatched = 0;
    qint32 TotalFilesChanged = 0;
    qint32 TotalSubfolders = 0;
    qint32 TotalFoldersChanged = 0;
    void ResetTotalDropped();

    void SetProgress(Progress fnProgress) { m_fnProgress = std::move(fnProgress); }

    // Walks the folder strPath with CurrentOperation and returns the folder part of the
    // result message; "" when the walk could not be made (nothing added to the totals).
    QString SearchAndSet(const QString& strPath, const QString& strTypeFm,
                         const QString& strTypeTo);
    void SetFolderTree(ModifyScan& scan);
    void SetFilesInFolder(ModifyScan& scan);

    // The rule for one file given directly; true when the file was changed.
    bool ApplyFileRule(const QString& strPath, const QString& strTypeFm, const QString& strTypeTo,
                       int intNewAttrSet, int intAttrNew);
    // Renames one file when its type matches; true when it was renamed.
    bool CheckAndRename(const QString& strPath, const QString& strTypeFm, const QString& strTypeTo);

    // The local-disk rule for a dropped or chosen path: message 251 off a fixed disk, 252
    // for a drive root. True when the path may be used.
    bool CheckLocalPath(const QString& strPath);
    // The chooser: a file or folder on a local disk, "" otherwise.
    QString BrowseLocalPath(int intFlags, const QString& strTitle);

    // Failures since the last reset, and the lines the result shows for them ("" for none).
    const QList<Failure>& Failures() const { return m_lstFailures; }
    qint32 FailureCount() const { return m_intFailureCount; }
    QString FailureText() const;
    // Folders where another file system is mounted inside a walked tree: never entered,
    // and listed in the result ("" for none).
    const QStringList& SkippedMounts() const { return m_lstSkippedMounts; }
    QString SkippedMountText() const;
    // True when the last walk was stopped before it ended.
    bool Stopped() const { return m_bStopped; }
    // Asks that nothing more be changed: set by the window when its progress is cancelled,
    // cleared when the next drop or browse starts.
    void SetStopped(bool bStopped) { m_bStopped = bStopped; }

private:
    struct Walk;
    QString RunWalk(ModifyScan& scan);
    void WalkFolder(Walk& walk, int intDirFd, const QByteArray& hostFolder,
                    const QString& strDosFolder);
    void ChangeFiles(Walk& walk, int intDirFd, const QByteArray& hostFolder,
                     const QString& strDosFolder, const QList<Listed>& lstEntries);
    bool RenameInFolder(int intDirFd, const QByteArray& hostFolder, const QByteArray& oldName,
                        const QString& strNewDosName, int& intCode);
    void NoteFailure(const QString& strPath, int intCode);
    void NoteSkippedMount(const QString& strPath);
    bool Tick(Walk& walk, bool bForce);

    Platform& m_platform;
    Prompter& m_prompter;
    Progress m_fnProgress;
    QList<Failure> m_lstFailures;
    qint32 m_intFailureCount = 0;
    QStringList m_lstSkippedMounts;
    qint32 m_intSkippedMountCount = 0;
    bool m_bStopped = false;
};
