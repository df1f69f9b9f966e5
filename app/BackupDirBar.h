#pragma once

#include "engine/views/BackupDirListView.h"

#include <QGroupBox>
#include <QStringList>

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;

// The backup-folder bar in the frame fraLocation: the list of backup folders
// cboBackupDirList (kept sorted ignoring case), the buttons that add, key in and show a
// folder, and the command that deletes one with its choice of what goes.
class BackupDirBar : public QGroupBox, public BackupDirListView
{
    Q_OBJECT

public:
    explicit BackupDirBar(QWidget* pParent);

    QComboBox* cboBackupDirList() const { return m_cboBackupDirList; }
    QPushButton* cmdBackupDir() const { return m_cmdBackupDir; }
    QPushButton* cmdKeyinBackupDir() const { return m_cmdKeyinBackupDir; }
    QPushButton* cmdTargetBackup() const { return m_cmdTargetBackup; }
    QPushButton* cmdDeleteBackupdir() const { return m_cmdDeleteBackupdir; }
    QRadioButton* optDeleteDir(int intIndex) const { return m_optDeleteDir[intIndex]; }

    QStringList Items() const;
    // Replaces the list; nothing is selected afterwards.
    void SetItems(const QStringList& lstDirs);
    // The item equal to strDir ignoring case, or -1.
    int FindItem(const QString& strDir) const;
    // Inserts in sorted place and returns the new item's index.
    int AddItem(const QString& strDir);
    void RemoveItem(int intListIndex);
    // Selects an item; an index outside the list clears the selection.
    void SelectItem(int intListIndex);

    void SetCaptionsAndTips();

    // ---- BackupDirListView -----------------------------------------------------------
    QStringList BackupDirItems() const override { return Items(); }
    QString CurrentBackupDir() const override;
    void SelectBackupDir(int intListIndex) override { SelectItem(intListIndex); }
    int AddBackupDirItem(const QString& strDir) override { return AddItem(strDir); }
    void RemoveBackupDirItem(int intListIndex) override { RemoveItem(intListIndex); }
    void SetBackupDirTip(const QString& strTip) override;
    void FocusBackupDirButton() override;
    void FocusDeleteBackupdirButton() override;

signals:
    // optDeleteDir(intIndex) has been chosen.
    void DeleteDirChosen(int intIndex);

private:
    QLabel* m_lblBackupDir = nullptr;
    QComboBox* m_cboBackupDirList = nullptr;
    QPushButton* m_cmdBackupDir = nullptr;
    QPushButton* m_cmdKeyinBackupDir = nullptr;
    QPushButton* m_cmdTargetBackup = nullptr;
    QPushButton* m_cmdDeleteBackupdir = nullptr;
    QRadioButton* m_optDeleteDir[2] = {nullptr, nullptr};
};
