#pragma once

#include "config/Catalogue.h"
#include "config/ConfigFile.h"
#include "display/ColorScheme.h"
#include "display/EntryState.h"
#include "engine/MainView.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>

class Clock;
class Platform;
class Prompter;
class SingleInstance;
class BackupEngine;
class TrayIcon;
class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QTimer;
class QToolBar;
class QToolButton;

// The main window: it owns the catalogue, the rows, the settings panel and the backup-folder
// list for the whole run, and closing it ends the program.
class frmMain : public QWidget, public MainView
{
    Q_OBJECT

public:
    // One row of the entry list: six controls, indexed like the catalogue.
    struct EntryRow
    {
        QLabel* picIcon = nullptr;
        QLabel* lblBackupName = nullptr;
        QLineEdit* txtBackupName = nullptr;
        QPushButton* cmdBackup = nullptr;
        QPushButton* cmdRestore = nullptr;
        QPushButton* cmdDelete = nullptr;
    };

    static constexpr int VisibleRows = 10;
    // 312 twips.
    static constexpr int RowHeight = 21;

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
    void FocusBackupDirButton() override;
    void SetBackupDirTip(const QString& strTip) override;
    bool ImmediateSave() const override;
    bool PlaySoundTicked() const override;
    bool TargetDirTicked() const override;

    // ---- rows ----------------------------------------------------------------------
    void LoadControls(int intIndex);
    void UnloadControls(int intIndex);
    void ShowBasicControls();
    void GetIcon(int intIndex, const QString& strPath);
    void cboFileList_Click();
    void VScroll1_Change();
    void cmdTargetSource_Click();
    // The label colour of row intIndex (a ColorValue of the scheme).
    ColorValue RowStateColor(int intIndex) const;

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
    // The name box of row intIndex is held until a free, valid name is entered.
    bool NameHeld() const { return m_heldRow >= 0; }

    // ---- settings panel and commands ------------------------------------------------
    void SaveSettings();
    void chkAutoStart_Click();
    void optRecycle_Click(int intIndex);
    void optDeleteDir_Click(int intIndex);
    void Toolbar1_ButtonClick(int intButton);
    void ToolbarStyle(QToolBar* pToolbar);
    void cmdMinimize_Click();
    void mnuMaxWindow_Click();
    void mnuHelp_Click();
    void mnuAbout_Click();
    void mnuExit_Click();

    // ---- handlers the backup engine fills ---------------------------------------------
    void cmdBackup_Click(int Index);
    void cmdRestore_Click(int Index);
    void cmdDelete_Click(int Index);
    void cmdBackupDir_Click();
    void cmdKeyinBackupDir_Click();
    void cmdKeyinPath_Click(int Index);
    void cmdTargetBackup_Click();
    void cboBackupDirList_Click();
    void mnuBackupAll_Click();
    void OnFilesDropped(const QStringList& lstDosPaths);
    // Filled by the scheduler.
    void Timer1_Timer();

    // ---- parts the tests and the other windows reach ----------------------------------
    Catalogue& lstHiddenList() { return m_catalogue; }
    const Catalogue& lstHiddenList() const { return m_catalogue; }
    int RowCount() const { return m_rows.size(); }
    const EntryRow& Row(int intIndex) const { return m_rows.at(intIndex); }
    QComboBox* cboFileList() const { return m_cboFileList; }
    QComboBox* cboBackupDirList() const { return m_cboBackupDirList; }
    QScrollBar* VScroll1() const { return m_VScroll1; }
    QWidget* picListWindow() const { return m_picListWindow; }
    QWidget* picContainer() const { return m_picContainer; }
    QToolBar* Toolbar1() const { return m_Toolbar1; }
    QMenu* mnuSelection() const { return m_mnuSelection; }
    QCheckBox* chkAutoStart() const { return m_chkAutoStart; }
    QCheckBox* chkImmediateSave() const { return m_chkImmediateSave; }
    QCheckBox* chkSound() const { return m_chkSound; }
    QCheckBox* chkTargetDir() const { return m_chkTargetDir; }
    QRadioButton* optRecycle(int intIndex) const { return m_optRecycle[intIndex]; }
    QRadioButton* optDeleteDir(int intIndex) const { return m_optDeleteDir[intIndex]; }
    int OptRecycleIndex() const { return m_recycleIndex; }
    int OptDeleteDirIndex() const { return m_deleteDirIndex; }
    QLabel* lblBackupTime() const { return m_lblBackupTime; }
    QLabel* lblBackupPath() const { return m_lblBackupPath; }
    QTimer* Timer1() const { return m_Timer1; }
    TrayIcon& Tray() { return *m_tray; }
    void SetTray(std::unique_ptr<TrayIcon> tray);
    Platform& platform() { return m_platform; }
    bool Unloaded() const { return m_unloaded; }

signals:
    // The window has been unloaded: the program ends.
    void ProgramEnds();

protected:
    void closeEvent(QCloseEvent* pEvent) override;
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    void BuildWindow();
    void BuildToolbar();
    void BuildFileListArea();
    void BuildPanels();
    void BuildLocationPanel();
    void BuildMenu();
    void SetCaptionsAndTips();
    void SetToolbarTips();
    void SetupRowGeometry();
    EntryRow CreateRow(int intIndex);
    void DestroyRow(int intIndex);
    void PaintRow(int intIndex);
    void SetRowState(int intIndex, EntryState state);
    void ClearRowCopy(int intIndex);
    void RebuildRows();
    void SelectFileListIndex(int intIndex);
    void ShowLocation(const EntryFields& fields);
    void ClearLocation();
    void LoadSettings();
    void HoldEdit(int intIndex);
    void ReleaseHold();
    int RowOfNameBox(QObject* pObject) const;
    void ApplyColors();
    bool HandleDrag(QEvent* pEvent);

    Platform& m_platform;
    Prompter& m_prompter;
    Clock& m_clock;
    ConfigFile& m_config;
    Catalogue m_catalogue;
    ColorScheme m_colors;
    QList<EntryRow> m_rows;
    QList<EntryState> m_rowStates;
    std::unique_ptr<SingleInstance> m_instance;
    std::unique_ptr<TrayIcon> m_tray;
    std::unique_ptr<BackupEngine> m_engine;

    QToolBar* m_Toolbar1 = nullptr;
    QList<QAction*> m_toolbarButtons;
    QToolButton* m_cmdMinimize = nullptr;
    QComboBox* m_cboFileList = nullptr;
    QPushButton* m_cmdTargetSource = nullptr;
    QPushButton* m_cmdProperties = nullptr;
    QPushButton* m_cmdRemoveOne = nullptr;
    QPushButton* m_cmdRemoveAll = nullptr;
    QLabel* m_imgDisplay = nullptr;
    QLabel* m_lblSchedule = nullptr;
    QGroupBox* m_fraProperties = nullptr;
    QLabel* m_lblName = nullptr;
    QLabel* m_lblType = nullptr;
    QLabel* m_lblSize = nullptr;
    QLabel* m_lblCreateDate = nullptr;
    QLabel* m_lblModifiedDate = nullptr;
    QGroupBox* m_fraSettings = nullptr;
    QCheckBox* m_chkAutoStart = nullptr;
    QCheckBox* m_chkImmediateSave = nullptr;
    QCheckBox* m_chkSound = nullptr;
    QRadioButton* m_optRecycle[2] = {nullptr, nullptr};
    QGroupBox* m_fraBackupDir = nullptr;
    QLabel* m_lblBackupDirPath = nullptr;
    QLineEdit* m_txtBackupDirPath = nullptr;
    QCheckBox* m_chkTargetDir = nullptr;
    QPushButton* m_cmdKeyinPath[3] = {nullptr, nullptr, nullptr};
    QWidget* m_picContainer = nullptr;
    QWidget* m_picListWindow = nullptr;
    QScrollBar* m_VScroll1 = nullptr;
    QGroupBox* m_fraLocation = nullptr;
    QLabel* m_lblBackupDir = nullptr;
    QComboBox* m_cboBackupDirList = nullptr;
    QPushButton* m_cmdBackupDir = nullptr;
    QPushButton* m_cmdKeyinBackupDir = nullptr;
    QPushButton* m_cmdTargetBackup = nullptr;
    QLabel* m_lblBackupDate = nullptr;
    QLabel* m_lblBackupTime = nullptr;
    QLabel* m_lblBackupLoc = nullptr;
    QLabel* m_lblBackupPath = nullptr;
    QPushButton* m_cmdDeleteBackupdir = nullptr;
    QRadioButton* m_optDeleteDir[2] = {nullptr, nullptr};
    QLabel* m_Image1 = nullptr;
    QLabel* m_Image2 = nullptr;
    QTimer* m_Timer1 = nullptr;
    QMenu* m_mnuSelection = nullptr;
    QAction* m_mnuMaxWindow = nullptr;
    QAction* m_mnuBackupAll = nullptr;
    QAction* m_mnuSchedule = nullptr;
    QAction* m_mnuColor = nullptr;
    QAction* m_mnuModification = nullptr;
    QAction* m_mnuHelp = nullptr;
    QAction* m_mnuAbout = nullptr;
    QAction* m_mnuExit = nullptr;

    int m_recycleIndex = 0;
    int m_deleteDirIndex = 0;
    int m_heldRow = -1;
    int m_busyDepth = 0;
    bool m_closeEnabled = true;
    bool m_exitRequested = false;
    bool m_unloaded = false;
    bool m_rebuilding = false;
    bool m_userChoice = false;
};
