#pragma once

#include <QString>
#include <QStringList>

// What the engine's procedures may do to the main window: the rows, the selection, the
// backup-folder list and a few settings. frmMain implements it; tests use a plain one.
// Methods added later get a default body, so that every implementation keeps compiling.
class MainView
{
public:
    virtual ~MainView() = default;

    // ---- rows and selection (indexes are catalogue indexes) ----------------------
    // Decides entry intIndex's state and refreshes its row and the location panel.
    virtual void SetBackup(int intIndex) = 0;
    virtual void SetIndex(int intIndex) = 0;
    virtual void MoveScrollBar(int intIndex) = 0;
    // Makes the number of rows equal to the number of entries.
    virtual void RefreshControls() = 0;
    // Rebuilds cboFileList from the catalogue.
    virtual void RefreshAllList() = 0;
    // The text in row intIndex's name box (txtBackupName).
    virtual QString RowNameText(int intIndex) const = 0;
    virtual void SetRowNameText(int intIndex, const QString& strText) = 0;
    // Long commands show the hourglass; every way out restores the normal pointer.
    virtual void SetBusy(bool bBusy) = 0;
    // The no-drop pointer while something without files is dragged over the window.
    virtual void SetNoDropPointer(bool bNoDrop) { (void)bNoDrop; }

    // ---- backup-folder list cboBackupDirList (kept sorted ignoring case) ---------
    virtual QStringList BackupDirItems() const = 0;
    // The list's text: the chosen backup folder.
    virtual QString CurrentBackupDir() const = 0;
    // Selects the item equal ignoring case; -1 clears the selection.
    virtual void SelectBackupDir(int intListIndex) = 0;
    // Inserts in sorted place and returns the new item's index.
    virtual int AddBackupDirItem(const QString& strDir) = 0;
    virtual void RemoveBackupDirItem(int intListIndex) = 0;

    // ---- key-in panel fraBackupDir -------------------------------------------------
    virtual QString KeyinText() const { return QString(); }
    virtual void SetKeyinText(const QString& strText) { (void)strText; }
    // Shows fraBackupDir in place of fraSettings, or the other way round.
    virtual void ShowKeyinPanel(bool bShow) { (void)bShow; }
    // Selects the whole key-in text and gives it the focus.
    virtual void TextBoxFocus() {}

    // ---- added for the backup engine (defaults keep other views compiling) ----------
    // Inserts a new entry's source into cboFileList at its catalogue index.
    virtual void InsertFileListItem(int intIndex, const QString& strSourcePath)
    {
        (void)intIndex;
        (void)strSourcePath;
        RefreshAllList();
    }
    // Row intIndex's name label takes the missing-source colour (NoSourceColor).
    virtual void SetRowNoSource(int intIndex) { (void)intIndex; }
    // Gives the focus to row intIndex's backup button when it is visible.
    virtual void FocusRowBackupButton(int intIndex) { (void)intIndex; }
    // Gives the focus to cmdBackupDir when the window can take it.
    virtual void FocusBackupDirButton() {}
    // cboBackupDirList's tool tip: the selected folder, or string 174 for an empty list.
    virtual void SetBackupDirTip(const QString& strTip) { (void)strTip; }

    // ---- added for restoring and deleting (defaults keep other views compiling) -----
    // Row intIndex's name label takes the normal colour (NormalColor).
    virtual void SetRowNormal(int intIndex) { (void)intIndex; }
    // The text of item intIndex of cboFileList (each entry's SourcePath); "" when none.
    virtual QString FileListText(int intIndex) const
    {
        (void)intIndex;
        return QString();
    }
    // Each gives the focus to its control when that control is visible.
    virtual void FocusRowRestoreButton(int intIndex) { (void)intIndex; }
    virtual void FocusRowDeleteButton(int intIndex) { (void)intIndex; }
    virtual void FocusRowNameBox(int intIndex) { (void)intIndex; }
    virtual void FocusFileList() {}
    virtual void FocusDeleteBackupdirButton() {}
    // The properties panel for a path, or emptied.
    virtual void FillProperties(const QString& strPath) { (void)strPath; }
    virtual void EmptyProperties() {}

    // ---- settings panel --------------------------------------------------------
    virtual bool ImmediateSave() const = 0;   // chkImmediateSave
    virtual bool PlaySoundTicked() const = 0; // chkSound
    virtual bool TargetDirTicked() const = 0; // chkTargetDir
};
