#pragma once

#include "app/EntryRowsPanel.h"
#include "config/Catalogue.h"
#include "config/ConfigFile.h"
#include "display/ColorScheme.h"
#include "display/EntryState.h"
#include "engine/MainView.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>

class BackupDirBar;
class BackupEngine;
class Clock;
class FileListBar;
class KeyinPanel;
class LiveRowStates;
class MainToolbar;
class Platform;
class PropertiesPanel;
class ModifyToolHost;
class Prompter;
class ScheduleStatus;
class SelectionMenu;
class SettingsPanel;
class SingleInstance;
class TrayIcon;
struct FolderMeasure;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QRadioButton;
class QScrollBar;
class QTimer;
class QToolBar;
class QToolButton;

// The main window: it owns the catalogue, the colours and the backup engine for the whole
// run, composes its panels (toolbar, source bar, entry rows, properties, settings, key-in
// panel, backup-folder bar, pop-up menu) and keeps the handlers, each of which asks the
// engine or a panel. Closing it ends the program.
class frmMain : public QWidget, public MainView
{
    Q_OBJECT

public:
    using EntryRow = EntryRowsPanel::EntryRow;
    static constexpr int VisibleRows = EntryRowsPanel::VisibleRows;
    static constexpr int RowHeight = EntryRowsPanel::RowHeight;

    frmMain(Platform& platform, Prompter& prompter, Clock& clock, ConfigFile& config,
            QWidget* pParent = nullptr);
    ~frmMain() override;

    // Loads and shows the window. False when another instance runs: the message has been
    // shown and the caller ends the process without touching anything else.
    bool Form_Load(QWidget* pSplash = nullptr);
    // Saves the catalogue, the backup folders and the settings and removes the tray icon.
    // Runs once, whichever way the window closes.
    void Form_Unload();
    // Closes the window the way the exit command does, even while a name is held.
    void ExitProgram();

    // ---- MainView ----------------------------------------------------------------
    void SetBackup(int intIndex) override;
    void SetIndex(int intIndex) override;
    void MoveScrollBar(int intIndex) override;
    void RefreshControls() override;
    void RefreshAllList() override;
    QString RowNameText(int intIndex) const override;
    void SetRowNameText(int intIndex, const QString& strText) override;
    void SetBusy(bool bBusy) override;
    void SetNoDropPointer(bool bNoDrop) override;
    QStringList BackupDirItems() const override;
    QString CurrentBackupDir() const override;
    void SelectBackupDir(int intListIndex) override;
    int AddBackupDirItem(const QString& strDir) override;
    void RemoveBackupDirItem(int intListIndex) override;
    QString KeyinText() const override;
    void SetKeyinText(const QString& strText) override;
    void ShowKeyinPanel(bool bShow) override;
    void TextBoxFocus() override;
    void InsertFileListItem(int intIndex, const QString& strSourcePath) override;
    void SetRowNoSource(int intIndex) override;
    void FocusRowBackupButton(int intIndex) override;
    void SetRowNormal(int intIndex) override;
    QString FileListText(int intIndex) const override;
    void FocusRowRestoreButton(int intIndex) override;
    void FocusRowDeleteButton(int intIndex) override;
    void FocusRowNameBox(int intIndex) override;
    void FocusFileList() override;
    void FocusDeleteBackupdirButton() override;
    void FocusBackupDirButton() override;
    void SetBackupDirTip(const QString& strTip) override;
    bool ImmediateSave() const override;
    bool PlaySoundTicked() const override;
    bool TargetDirTicked() const override;
    void FillProperties(const QString& strPath) override;
    void EmptyProperties() override;

    // ---- rows ----------------------------------------------------------------------
    void LoadControls(int intIndex);
    void UnloadControls(int intIndex);
    void ShowBasicControls();
    void GetIcon(int intIndex, const QString& strPath);
    void cboFileList_Click();
    void VScroll1_Change();
    void cmdTargetSource_Click();
    void cmdProperties_Click();
    // The kept versions of the current entry; the settings of the selected backup folder.
    void cmdVersions_Click();
    void cmdBackupDirSettings_Click();
    // The versions button rests while no entry is current.
    void EnableVersionsButton();
    // The label colour of row intIndex (a ColorValue of the scheme).
    ColorValue RowStateColor(int intIndex) const;
    // Decides row intIndex's colour again from its record, the disk and the last walk of
    // its tree; with bWalk a folder entry's tree is walked anew.
    void RefreshRowState(int intIndex, bool bWalk);

    // ---- colours -------------------------------------------------------------------
    void ReadBackColor();
    void ReadOtherColor();
    void SetBackColor(ColorValue lngBackColor);
    void RefreshColors();
    const ColorScheme& Colors() const { return m_colors; }

    // ---- renaming in place ---------------------------------------------------------
    void txtBackupName_Click(int intIndex);
    void txtBackupName_GotFocus(int intIndex);
    void txtBackupName_KeyPress(int intIndex, int intKey);
    void txtBackupName_LostFocus(int intIndex);
    // True when strName is refused; shows its own message.
    bool InvalidCharactor(const QString& strName);
    void DisableClose();
    void EnableClose();
    bool CloseEnabled() const { return m_closeEnabled; }
    // The name box of a row is held until a free, valid name is entered.
    bool NameHeld() const;

    // ---- settings panel and commands ------------------------------------------------
    void SaveSettings();
    void chkAutoStart_Click();
    void optRecycle_Click(int intIndex);
    void optDeleteDir_Click(int intIndex);
    // One case per button, each handing over to the command's handler.
    void Toolbar1_ButtonClick(int Index);
    void ToolbarStyle(QToolBar* pToolbar);
    void cmdMinimize_Click();
    void mnuMaxWindow_Click();
    void mnuSchedule_Click();
    void mnuColor_Click();
    void mnuModification_Click();
    void mnuHelp_Click();
    // Where the help page is looked for: "help.html" beside the program, else in the
    // installed data folder; "" when there is none.
    QString HelpFile() const;
    void mnuAbout_Click();
    void mnuExit_Click();

    // ---- handlers the backup engine fills ---------------------------------------------
    void cmdBackup_Click(int Index);
    void cmdRestore_Click(int Index);
    void cmdDelete_Click(int Index);
    void cmdRemoveOne_Click();
    void cmdRemoveAll_Click();
    void cmdDeleteBackupdir_Click();
    void cmdBackupDir_Click();
    void cmdKeyinBackupDir_Click();
    void cmdKeyinPath_Click(int Index);
    void cmdTargetBackup_Click();
    void cboBackupDirList_Click();
    void mnuBackupAll_Click();
    void OnFilesDropped(const QStringList& lstDosPaths);
    void Timer1_Timer();

    // ---- parts the tests and the other windows reach ----------------------------------
    Catalogue& lstHiddenList() { return m_catalogue; }
    const Catalogue& lstHiddenList() const { return m_catalogue; }
    int RowCount() const;
    const EntryRow& Row(int intIndex) const;
    QComboBox* cboFileList() const;
    QComboBox* cboBackupDirList() const;
    QScrollBar* VScroll1() const;
    QWidget* picListWindow() const;
    QWidget* picContainer() const;
    QToolBar* Toolbar1() const;
    QMenu* mnuSelection() const;
    QCheckBox* chkAutoStart() const;
    QCheckBox* chkImmediateSave() const;
    QCheckBox* chkSound() const;
    QCheckBox* chkTargetDir() const;
    QRadioButton* optRecycle(int intIndex) const;
    QRadioButton* optDeleteDir(int intIndex) const;
    int OptRecycleIndex() const { return m_recycleIndex; }
    int OptDeleteDirIndex() const { return m_deleteDirIndex; }
    QLabel* lblBackupTime() const;
    QLabel* lblBackupPath() const;
    QLabel* lblSchedule() const { return m_lblSchedule; }
    QLabel* imgDisplay() const { return m_imgDisplay; }
    QTimer* Timer1() const { return m_Timer1; }
    ModifyToolHost* ModifyTool() const { return m_modifyTool; }
    TrayIcon& Tray() { return *m_tray; }
    void SetTray(std::unique_ptr<TrayIcon> tray);
    Platform& platform() { return m_platform; }
    bool Unloaded() const { return m_unloaded; }

    // ---- the panels ---------------------------------------------------------------------
    MainToolbar& Toolbar() const { return *m_Toolbar1; }
    SelectionMenu& Menu() const { return *m_mnuSelection; }
    FileListBar& FileList() const { return *m_fileListBar; }
    EntryRowsPanel& Rows() const { return *m_rows; }
    PropertiesPanel& fraProperties() const { return *m_properties; }
    SettingsPanel& fraSettings() const { return *m_settings; }
    KeyinPanel& fraBackupDir() const { return *m_keyin; }
    BackupDirBar& fraLocation() const { return *m_backupDirs; }
    ScheduleStatus& Schedule() const { return *m_schedule; }
    LiveRowStates& LiveStates() const { return *m_live; }

signals:
    // The window has been unloaded: the program ends.
    void ProgramEnds();

protected:
    void changeEvent(QEvent* pEvent) override;
    void showEvent(QShowEvent* pEvent) override;
    void closeEvent(QCloseEvent* pEvent) override;
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    void BuildWindow();
    void ConnectPanels();
    void SetCaptionsAndTips();
    void RebuildRows();
    void SelectFileListIndex(int intIndex);
    void SelectEntryBackupDir(const QString& strDir);
    void ShowLocation(const EntryFields& fields);
    void LoadSettings();
    void HoldEdit(int intIndex);
    void ReleaseHold();
    void ApplyColors();
    bool HandleDrag(QEvent* pEvent);
    void OnFolderMeasured(const QString& strPath, const FolderMeasure& measure);

    Platform& m_platform;
    Prompter& m_prompter;
    Clock& m_clock;
    ConfigFile& m_config;
    Catalogue m_catalogue;
    ColorScheme m_colors;
    std::unique_ptr<SingleInstance> m_instance;
    std::unique_ptr<TrayIcon> m_tray;
    std::unique_ptr<BackupEngine> m_engine;
    std::unique_ptr<ScheduleStatus> m_schedule;

    MainToolbar* m_Toolbar1 = nullptr;
    QToolButton* m_cmdMinimize = nullptr;
    FileListBar* m_fileListBar = nullptr;
    QLabel* m_imgDisplay = nullptr;
    QLabel* m_lblSchedule = nullptr;
    EntryRowsPanel* m_rows = nullptr;
    SettingsPanel* m_settings = nullptr;
    KeyinPanel* m_keyin = nullptr;
    BackupDirBar* m_backupDirs = nullptr;
    PropertiesPanel* m_properties = nullptr;
    LiveRowStates* m_live = nullptr;
    SelectionMenu* m_mnuSelection = nullptr;
    QLabel* m_Image1 = nullptr;
    QLabel* m_Image2 = nullptr;
    QTimer* m_Timer1 = nullptr;
    ModifyToolHost* m_modifyTool = nullptr;

    int m_recycleIndex = 0;
    int m_deleteDirIndex = 0;
    int m_busyDepth = 0;
    bool m_closeEnabled = true;
    bool m_exitRequested = false;
    bool m_unloaded = false;
    bool m_rebuilding = false;
    bool m_userChoice = false;
};
