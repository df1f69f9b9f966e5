#pragma once

#include "config/Catalogue.h"
#include "config/ConfigFile.h"
#include "engine/BackupEngine.h"
#include "engine/MainView.h"
#include "platform/Clock.h"
#include "platform/Platform.h"
#include "platform/ScriptedPrompter.h"
#include "tests/support/TestDrives.h"

#include <QStringList>

#include <functional>
#include <memory>

// A main window reduced to what the engine touches: the rows' names, the backup-folder
// list, the key-in text and the settings ticks, with a record of what was asked of it.
class TestView : public WholeView
{
public:
    explicit TestView(Catalogue& catalogue) : m_catalogue(catalogue) {}

    void SetBackup(int intIndex) override;
    void SetIndex(int intIndex) override;
    void MoveScrollBar(int intIndex) override { lstScrolledTo << intIndex; }
    void RefreshControls() override;
    void RefreshAllList() override;
    QString RowNameText(int intIndex) const override;
    void SetRowNameText(int intIndex, const QString& strText) override;
    void SetBusy(bool bBusy) override { this->bBusy = bBusy; }

    QStringList BackupDirItems() const override { return lstDirs; }
    QString CurrentBackupDir() const override;
    void SelectBackupDir(int intListIndex) override { intDirIndex = intListIndex; }
    int AddBackupDirItem(const QString& strDir) override;
    void RemoveBackupDirItem(int intListIndex) override { lstDirs.removeAt(intListIndex); }

    QString KeyinText() const override { return strKeyin; }
    void SetKeyinText(const QString& strText) override { strKeyin = strText; }
    void ShowKeyinPanel(bool bShow) override { bKeyinShown = bShow; }
    void TextBoxFocus() override { ++intTextSelected; }

    void InsertFileListItem(int intIndex, const QString& strSourcePath) override;
    void SetRowNoSource(int intIndex) override { lstNoSourceRows << intIndex; }
    void FocusBackupDirButton() override { ++intBackupDirFocus; }

    void SetRowNormal(int intIndex) override { lstNormalRows << intIndex; }
    QString FileListText(int intIndex) const override
    {
        return intIndex >= 0 && intIndex < lstFileList.size() ? lstFileList.at(intIndex)
                                                               : QString();
    }
    void SetBackupDirTip(const QString& strTip) override { strDirTip = strTip; }

    bool ImmediateSave() const override { return bImmediateSave; }
    bool PlaySoundTicked() const override { return bSound; }
    bool TargetDirTicked() const override { return bTargetDir; }

    // Builds one row per entry, each showing its entry's name.
    void LoadRows();

    QStringList lstDirs;
    int intDirIndex = -1;
    QString strKeyin;
    bool bKeyinShown = false;
    int intTextSelected = 0;
    int intBackupDirFocus = 0;
    bool bBusy = false;
    bool bImmediateSave = false;
    bool bSound = false;
    bool bTargetDir = false;
    QStringList lstFileList;
    QStringList lstRowNames;
    QList<int> lstNoSourceRows;
    QList<int> lstScrolledTo;
    QList<int> lstSetBackupCalls;
    QList<int> lstNormalRows;
    QString strDirTip;

private:
    Catalogue& m_catalogue;
};

// Records the sounds played and the folders shown, answers the shell browser from a
// script, and can abort every copy through its progress display.
class TestPlatform : public Platform
{
public:
    explicit TestPlatform(const DriveTable& drives) : Platform(drives) {}

    void PlayWaveSound(const QString& strName) override { lstSounds << strName; }
    void ShowInExplorer(const QString& strPath) override { lstShown << strPath; }
    QString BrowseForFolder(const QString& strTitle, int intFlags,
                            QString* pstrDisplayName) override;
    std::unique_ptr<OperationProgress> CreateProgress(int intOp) override;

    QStringList lstSounds;
    QStringList lstShown;
    QString strBrowsePath;
    QString strBrowseName;
    int intBrowseFlags = 0;
    bool bAbortCopies = false;
    // Called as each copy starts, after every check before it: what happens to a drive
    // while its copy runs (a stick pulled).
    std::function<void()> fnCopyStarts;
};

// Everything an engine test needs, on a drive table of temporary folders: C, D fixed,
// A removable, E CD-ROM, N remote, R RAM disk, B a removable drive without medium.
struct EngineFixture
{
    EngineFixture();
    // The same on a drive table of one's own ("C;D;S:removable:mounted").
    explicit EngineFixture(const QString& strDrives);

    // Appends an entry as a drop would, in its cleared form.
    int AddEntry(const QString& strName, const QString& strSource, const QString& strBackupDir,
                 bool bMark = false);
    EntryFields Fields(int intIndex) const;
    // Backs up entry intIndex the way the row button does, without the row's checks.
    void BackupEntry(int intIndex);
    bool ArchiveSet(const QString& strDosPath);

    TestDrives drives{QStringLiteral("C;D;A:removable;E:cdrom;N:remote;R:ramdisk;B:absent")};
    TestPlatform platform{drives.Table()};
    ScriptedPrompter prompter;
    TestClock clock{QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30))};
    Catalogue catalogue;
    ConfigFile config{drives.ConfigHostPath()};
    TestView view{catalogue};
    BackupEngine engine{platform, prompter, clock, catalogue, config, view};
};

// The text of a string id, for comparing message boxes.
QString S(int intId);

// Every file, folder and link under a host folder with its kind, content digest and
// permission bits: two snapshots compare equal only when nothing on disk changed.
QStringList TreeSnapshot(const QString& strHostFolder);
