#pragma once

#include <QString>
#include <QStringList>

// The backup-folder list cboBackupDirList (kept sorted ignoring case) and the buttons of
// its bar that the engine gives the focus to.
class BackupDirListView
{
public:
    virtual ~BackupDirListView() = default;

    virtual QStringList BackupDirItems() const = 0;
    // The list's text: the chosen backup folder.
    virtual QString CurrentBackupDir() const = 0;
    // Selects the item equal ignoring case; -1 clears the selection.
    virtual void SelectBackupDir(int intListIndex) = 0;
    // Inserts in sorted place and returns the new item's index.
    virtual int AddBackupDirItem(const QString& strDir) = 0;
    virtual void RemoveBackupDirItem(int intListIndex) = 0;
    // cboBackupDirList's tool tip: the selected folder, or string 174 for an empty list.
    virtual void SetBackupDirTip(const QString& strTip) { (void)strTip; }
    // Each gives the focus to its button when the window can take it.
    virtual void FocusBackupDirButton() {}
    virtual void FocusDeleteBackupdirButton() {}
};
