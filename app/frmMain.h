#pragma once

#include "app/BackupDirBar.h"
#include "app/BusyPointer.h"
#include "app/EntryRowsPanel.h"
#include "app/FileListBar.h"
#include "app/KeyinPanel.h"
#include "app/MainToolbar.h"
#include "app/PropertiesPanel.h"
#include "app/RenameHold.h"
#include "app/SelectionMenu.h"
#include "app/SettingsPanel.h"
#include "config/Catalogue.h"
#include "config/ConfigFile.h"
#include "display/ColorScheme.h"
#include "display/EntryState.h"
#include "engine/MainView.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>

class BackupEngine;
class Clock;
class LiveRowStates;
class Platform;
class ModifyToolHost;
class Prompter;
class ScheduleStatus;
class SingleInstance;
class TrayIcon;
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
// engine or a panel. The engine reaches each panel through its role (MainView). Closing
// the window ends the program.
class frmMain : public QWidget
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

    // The window as the engine sees it: each panel in its role.
    MainView View();

    // ---- what the engine and the tests reach through the panels ----------------------
    void SetIndex(int intIndex) { m_fileListBar->SetIndex(intIndex); }
    void RefreshAllList() { m_fileListBar->RefreshAllList(); }
    void RefreshControls() { m_rows->RefreshControls(); }
    QString RowNameText(int intIndex) const { return m_rows->RowNameText(intIndex); }
    void SetBusy(bool bBusy) { m_busy.SetBusy(bBusy); }
    QStringList BackupDirItems() const { return m_backupDirs->Items(); }
    QString CurrentBackupDir() const { return m_backupDirs->CurrentBackupDir(); }
    void SetKeyinText(const QString& strText) { m_keyin->SetKeyinText(strText); }

    // ---- the entry list ----------------------------------------------------------------
    void cboFileList_Click();
    void cmdTargetSource_Click();
    void cmdProperties_Click();
    // The label colour of row intIndex (a ColorValue of the scheme).
    ColorValue RowStateColor(int intIndex) const { return m_rows->RowStateColor(intIndex); }
    void RefreshRowState(int intIndex, bool bWalk) { m_rows->RefreshRowState(intIndex, bWalk); }

    // ---- colours -------------------------------------------------------------------
    void ReadBackColor();
    void ReadOtherColor();
    void SetBackColor(ColorValue lngBackColor);
    void RefreshColors();
    const ColorScheme& Colors() const { return m_colors; }

    // ---- renaming in place ---------------------------------------------------------
    bool CloseEnabled() const { return m_rename->CloseEnabled(); }
    // The name box of a row is held until a free, valid name is entered.
    bool NameHeld() const { return m_rename->NameHeld(); }
    RenameHold& Rename() const { return *m_rename; }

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
    int RowCount() const { return m_rows->RowCount(); }
    const EntryRow& Row(int intIndex) const { return m_rows->Row(intIndex); }
    QComboBox* cboFileList() const { return m_fileListBar->cboFileList(); }
    QComboBox* cboBackupDirList() const { return m_backupDirs->cboBackupDirList(); }
    QScrollBar* VScroll1() const { return m_rows->VScroll1(); }
    QWidget* picListWindow() const { return m_rows->picListWindow(); }
    QWidget* picContainer() const { return m_rows; }
    QToolBar* Toolbar1() const { return m_Toolbar1; }
    QMenu* mnuSelection() const { return m_mnuSelection; }
    QCheckBox* chkAutoStart() const { return m_settings->chkAutoStart(); }
    QCheckBox* chkImmediateSave() const { return m_settings->chkImmediateSave(); }
    QCheckBox* chkSound() const { return m_settings->chkSound(); }
    QCheckBox* chkTargetDir() const { return m_keyin->chkTargetDir(); }
    QRadioButton* optRecycle(int intIndex) const { return m_settings->optRecycle(intIndex); }
    QRadioButton* optDeleteDir(int intIndex) const { return m_backupDirs->optDeleteDir(intIndex); }
    int OptRecycleIndex() const { return m_recycleIndex; }
    int OptDeleteDirIndex() const { return m_deleteDirIndex; }
    QLabel* lblBackupTime() const { return m_properties->lblBackupTime(); }
    QLabel* lblBackupPath() const { return m_properties->lblBackupPath(); }
    QLabel* lblSchedule() const { return m_lblSchedule; }
    QToolButton* cmdMinimize() const { return m_cmdMinimize; }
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
    // Hands each panel what its role reads (the catalogue, the disk, the other panels).
    void AttachPanels();
    void RebuildRows();
    void ApplyColors();
    bool HandleDrag(QEvent* pEvent);

    Platform& m_platform;
    Prompter& m_prompter;
    Clock& m_clock;
    ConfigFile& m_config;
    Catalogue m_catalogue;
    ColorScheme m_colors;
    // Before the engine, which points at it, and outliving it.
    BusyPointer m_busy;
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
    RenameHold* m_rename = nullptr;

    int m_recycleIndex = 0;
    int m_deleteDirIndex = 0;
    bool m_exitRequested = false;
    bool m_unloaded = false;
    bool m_rebuilding = false;
    bool m_userChoice = false;
};
