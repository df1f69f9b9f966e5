#include "app/frmMain.h"

#include "app/BackupDirBar.h"
#include "app/FileListBar.h"
#include "app/HelpFile.h"
#include "app/HelpWindow.h"
#include "app/KeyinPanel.h"
#include "app/LiveRowStates.h"
#include "app/MainToolbar.h"
#include "app/ProgramFont.h"
#include "app/PropertiesPanel.h"
#include "app/RaiseChannel.h"
#include "app/ScheduleStatus.h"
#include "app/SelectionMenu.h"
#include "app/SettingsPanel.h"
#include "app/TrayIcon.h"
#include "app/WindowAccess.h"
#include "app/frmAbout.h"
#include "app/frmVerify.h"
#include "config/AppValues.h"
#include "display/FileProperties.h"
#include "display/frmColorSet.h"
#include "display/WidgetLook.h"
#include "engine/BackupEngine.h"
#include "engine/EngineMessages.h"
#include "engine/LongCommand.h"
#include "platform/Clock.h"
#include "platform/DesktopPlatform.h"
#include "platform/FileError.h"
#include "platform/HostPathInput.h"
#include "platform/Platform.h"
#include "platform/Prompter.h"
#include "tool/ModifyToolHost.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

namespace {

// Runs one load step; a step that fails is skipped and loading goes on.
template <typename Step> void LoadStep(Step step)
{
    try {
        step();
    } catch (const FileError&) {
    } catch (...) {
    }
}

} // namespace

frmMain::frmMain(Platform& platform, Prompter& prompter, Clock& clock, ConfigFile& config,
                 QWidget* pParent)
    : QWidget(pParent), m_platform(platform), m_prompter(prompter), m_clock(clock), m_config(config)
{
    BuildWindow();
    ConnectPanels();
    m_tray = std::make_unique<TrayIcon>(this, m_mnuSelection);
    m_engine = std::make_unique<BackupEngine>(m_platform, m_prompter, m_clock, m_catalogue,
                                              m_config, *this);
    m_schedule = std::make_unique<ScheduleStatus>(*this, m_engine->Context, m_engine->Backups);
    m_live = new LiveRowStates(
        m_platform,
        [this] {
            QStringList lstRecords;
            for (int i = 0; i < m_catalogue.Count(); ++i)
                lstRecords << m_catalogue.Record(i);
            return lstRecords;
        },
        this);
    connect(m_live, &LiveRowStates::SourcesChanged, this, [this](const QStringList& lstSources) {
        for (int i = 0; i < m_catalogue.Count(); ++i) {
            const QString strSource = ParseEntry(m_catalogue.Record(i)).SourcePath;
            if (lstSources.contains(strSource, Qt::CaseInsensitive))
                RefreshRowState(i, true);
        }
    });
    connect(m_live, &LiveRowStates::FolderStateKnown, this, [this](const QString& strKey) {
        for (int i = 0; i < m_catalogue.Count(); ++i) {
            if (LiveRowStates::WalkKey(ParseEntry(m_catalogue.Record(i))) == strKey)
                RefreshRowState(i, false);
        }
    });
    new WindowAccess(*this);
    if (auto* pDesktop = dynamic_cast<DesktopPlatform*>(&m_platform))
        pDesktop->TellUser = [this](const QString& strText) {
            m_prompter.ShowMessage(strText, Msg::Exclamation, Msg::OKOnly);
        };
}

frmMain::~frmMain()
{
    if (m_tray)
        m_tray->DelTrayIcon();
    while (m_busyDepth > 0)
        SetBusy(false);
}

void frmMain::SetTray(std::unique_ptr<TrayIcon> tray)
{
    m_tray = std::move(tray);
}

// ---- building the window ----------------------------------------------------------

void frmMain::BuildWindow()
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setWindowIcon(QIcon(QStringLiteral(":/images/vaultrix.png")));
    setWindowTitle(QString::fromLatin1(AppTitle));
    setFont(ProgramFont(9));
    setFixedSize(Tw(8250), Tw(5430));

    m_Toolbar1 = new MainToolbar(this);
    m_Toolbar1->setGeometry(0, 0, width(), Tw(675));
    m_cmdMinimize = new QToolButton(this);
    m_cmdMinimize->setObjectName(QStringLiteral("cmdMinimize"));
    m_cmdMinimize->setGeometry(Tw(8064), Tw(48), Tw(120) + 1, Tw(120) + 1);
    m_cmdMinimize->setAutoRaise(false);
    m_cmdMinimize->setStyleSheet(
        QStringLiteral("QToolButton { border: 1px solid #606060; background: #d0d0d0; }"));

    m_fileListBar = new FileListBar(this);
    m_imgDisplay = new QLabel(this);
    m_imgDisplay->setObjectName(QStringLiteral("imgDisplay"));
    m_imgDisplay->setGeometry(Tw(5160), Tw(1005), 16, 16);
    m_imgDisplay->setPixmap(QPixmap(QStringLiteral(":/images/noschedule.png")));
    m_lblSchedule = new QLabel(this);
    m_lblSchedule->setObjectName(QStringLiteral("lblSchedule"));
    m_lblSchedule->setGeometry(Tw(5160) + 20, Tw(1005), Tw(3000) - 20, 16);

    m_rows = new EntryRowsPanel(m_colors, this);
    m_backupDirs = new BackupDirBar(this);
    m_properties = new PropertiesPanel(this, m_backupDirs);
    m_settings = new SettingsPanel(this);
    m_keyin = new KeyinPanel(m_settings->geometry(), this);
    m_keyin->hide();
    m_mnuSelection = new SelectionMenu(this);

    m_Image1 = new QLabel(this);
    m_Image1->setObjectName(QStringLiteral("Image1"));
    m_Image1->setPixmap(QPixmap(QStringLiteral(":/images/file16.png")));
    m_Image1->hide();
    m_Image2 = new QLabel(this);
    m_Image2->setObjectName(QStringLiteral("Image2"));
    m_Image2->setPixmap(QPixmap(QStringLiteral(":/images/tray_busy.png")));
    m_Image2->hide();
    for (const char* name : {"imgSchedule", "imgOnce", "imgSaveDone", "imgNoSchedule"}) {
        static const QHash<QString, QString> files = {
            {QStringLiteral("imgSchedule"), QStringLiteral(":/images/schedule.png")},
            {QStringLiteral("imgOnce"), QStringLiteral(":/images/once.png")},
            {QStringLiteral("imgSaveDone"), QStringLiteral(":/images/savedone.png")},
            {QStringLiteral("imgNoSchedule"), QStringLiteral(":/images/noschedule.png")}};
        auto* pPicture = new QLabel(this);
        pPicture->setObjectName(QString::fromLatin1(name));
        pPicture->setPixmap(QPixmap(files.value(QString::fromLatin1(name))));
        pPicture->hide();
    }

    m_Timer1 = new QTimer(this);
    m_Timer1->setObjectName(QStringLiteral("Timer1"));
    m_Timer1->setInterval(1000);

    // The attribute and extension tool: Timer1 rests while it is open.
    m_modifyTool = new ModifyToolHost(
        m_platform, m_prompter, this, [this] { return m_tray && m_tray->InTray(); }, this);
    m_modifyTool->SetTimer({[this] { return m_Timer1->isActive(); },
                            [this](bool bOn) {
                                if (bOn)
                                    m_schedule->TimerRestarted();
                                bOn ? m_Timer1->start() : m_Timer1->stop();
                            }});
}

void frmMain::ConnectPanels()
{
    connect(m_Toolbar1, &MainToolbar::ButtonClick, this, &frmMain::Toolbar1_ButtonClick);
    connect(m_cmdMinimize, &QToolButton::clicked, this, &frmMain::cmdMinimize_Click);

    const SelectionMenu& menu = *m_mnuSelection;
    connect(menu.mnuMaxWindow(), &QAction::triggered, this, &frmMain::mnuMaxWindow_Click);
    connect(menu.mnuBackupAll(), &QAction::triggered, this, &frmMain::mnuBackupAll_Click);
    connect(menu.mnuSchedule(), &QAction::triggered, this, &frmMain::mnuSchedule_Click);
    connect(menu.mnuColor(), &QAction::triggered, this, &frmMain::mnuColor_Click);
    connect(menu.mnuModification(), &QAction::triggered, this, &frmMain::mnuModification_Click);
    connect(menu.mnuHelp(), &QAction::triggered, this, &frmMain::mnuHelp_Click);
    connect(menu.mnuAbout(), &QAction::triggered, this, &frmMain::mnuAbout_Click);
    connect(menu.mnuExit(), &QAction::triggered, this, &frmMain::mnuExit_Click);

    const FileListBar& bar = *m_fileListBar;
    // Drops on the source list and on the rows are files to add.
    bar.cboFileList()->installEventFilter(this);
    m_rows->picListWindow()->installEventFilter(this);
    connect(bar.cboFileList(), &QComboBox::activated, this, [this] {
        m_userChoice = true;
        cboFileList_Click();
        m_userChoice = false;
    });
    connect(bar.cmdTargetSource(), &QPushButton::clicked, this, &frmMain::cmdTargetSource_Click);
    connect(bar.cmdProperties(), &QPushButton::clicked, this, &frmMain::cmdProperties_Click);
    connect(m_properties, &PropertiesPanel::FolderMeasured, this, &frmMain::OnFolderMeasured);
    connect(bar.cmdRemoveOne(), &QPushButton::clicked, this, &frmMain::cmdRemoveOne_Click);
    connect(bar.cmdRemoveAll(), &QPushButton::clicked, this, &frmMain::cmdRemoveAll_Click);

    connect(m_rows, &EntryRowsPanel::BackupClicked, this, &frmMain::cmdBackup_Click);
    connect(m_rows, &EntryRowsPanel::RestoreClicked, this, &frmMain::cmdRestore_Click);
    connect(m_rows, &EntryRowsPanel::DeleteClicked, this, &frmMain::cmdDelete_Click);
    connect(m_rows, &EntryRowsPanel::NameGotFocus, this, &frmMain::txtBackupName_GotFocus);
    connect(m_rows, &EntryRowsPanel::NameLostFocus, this, &frmMain::txtBackupName_LostFocus);
    connect(m_rows, &EntryRowsPanel::NameClicked, this, &frmMain::txtBackupName_Click);
    connect(m_rows, &EntryRowsPanel::NameEnterPressed, this,
            [this](int intIndex) { txtBackupName_KeyPress(intIndex, 13); });

    connect(m_settings->chkAutoStart(), &QCheckBox::toggled, this, &frmMain::chkAutoStart_Click);
    connect(m_settings, &SettingsPanel::RecycleChosen, this, &frmMain::optRecycle_Click);
    connect(m_keyin, &KeyinPanel::KeyinPathClicked, this, &frmMain::cmdKeyinPath_Click);

    const BackupDirBar& dirs = *m_backupDirs;
    connect(dirs.cboBackupDirList(), &QComboBox::activated, this, &frmMain::cboBackupDirList_Click);
    connect(dirs.cmdBackupDir(), &QPushButton::clicked, this, &frmMain::cmdBackupDir_Click);
    connect(dirs.cmdKeyinBackupDir(), &QPushButton::clicked, this,
            &frmMain::cmdKeyinBackupDir_Click);
    connect(dirs.cmdTargetBackup(), &QPushButton::clicked, this, &frmMain::cmdTargetBackup_Click);
    connect(dirs.cmdDeleteBackupdir(), &QPushButton::clicked, this,
            &frmMain::cmdDeleteBackupdir_Click);
    connect(m_backupDirs, &BackupDirBar::DeleteDirChosen, this, &frmMain::optDeleteDir_Click);
    connect(m_backupDirs, &BackupDirBar::VerifyBackupDirClicked, this, [this] {
        frmVerify::VerifyBackupDir(this, m_platform, m_prompter,
                                   m_backupDirs->cboBackupDirList()->currentText());
    });

    connect(m_Timer1, &QTimer::timeout, this, &frmMain::Timer1_Timer);
}

void frmMain::SetCaptionsAndTips()
{
    m_fileListBar->SetCaptionsAndTips();
    m_properties->SetCaptionsAndTips();
    m_settings->SetCaptionsAndTips();
    m_keyin->SetCaptionsAndTips();
    m_backupDirs->SetCaptionsAndTips();
    m_rows->SetRowCaptions(ResString(161), ResString(162), ResString(163), ResString(164),
                           ResString(165), ResString(166), ResString(167));
    m_mnuSelection->SetCaptions();
}

void frmMain::ToolbarStyle(QToolBar* pToolbar)
{
    if (auto* pMain = qobject_cast<MainToolbar*>(pToolbar))
        pMain->ToolbarStyle();
}

// ---- the parts -------------------------------------------------------------------------

int frmMain::RowCount() const
{
    return m_rows->RowCount();
}

const frmMain::EntryRow& frmMain::Row(int intIndex) const
{
    return m_rows->Row(intIndex);
}

QComboBox* frmMain::cboFileList() const
{
    return m_fileListBar->cboFileList();
}

QComboBox* frmMain::cboBackupDirList() const
{
    return m_backupDirs->cboBackupDirList();
}

QScrollBar* frmMain::VScroll1() const
{
    return m_rows->VScroll1();
}

QWidget* frmMain::picListWindow() const
{
    return m_rows->picListWindow();
}

QWidget* frmMain::picContainer() const
{
    return m_rows;
}

QToolBar* frmMain::Toolbar1() const
{
    return m_Toolbar1;
}

QMenu* frmMain::mnuSelection() const
{
    return m_mnuSelection;
}

QCheckBox* frmMain::chkAutoStart() const
{
    return m_settings->chkAutoStart();
}

QCheckBox* frmMain::chkImmediateSave() const
{
    return m_settings->chkImmediateSave();
}

QCheckBox* frmMain::chkSound() const
{
    return m_settings->chkSound();
}

QCheckBox* frmMain::chkTargetDir() const
{
    return m_keyin->chkTargetDir();
}

QRadioButton* frmMain::optRecycle(int intIndex) const
{
    return m_settings->optRecycle(intIndex);
}

QRadioButton* frmMain::optDeleteDir(int intIndex) const
{
    return m_backupDirs->optDeleteDir(intIndex);
}

QLabel* frmMain::lblBackupTime() const
{
    return m_properties->lblBackupTime();
}

QLabel* frmMain::lblBackupPath() const
{
    return m_properties->lblBackupPath();
}

// ---- load and unload ---------------------------------------------------------------------

bool frmMain::Form_Load(QWidget* pSplash)
{
    m_instance = std::make_unique<SingleInstance>();
    if (!m_instance->TryLock()) {
        m_unloaded = true;
        // The running program comes forward; the message still says why nothing else does.
        RaiseChannel::AskToRaise();
        m_prompter.ShowMessage(QString::fromLatin1(AppTitle) + QLatin1Char(' ') + ResString(101),
                               Msg::Exclamation, Msg::OKOnly);
        m_clock.Pause(1);
        return false;
    }

    LoadStep([this] {
        if (const QScreen* pScreen = QGuiApplication::primaryScreen()) {
            const QRect screen = pScreen->availableGeometry();
            move(screen.left() + (screen.width() - frameGeometry().width()) / 2,
                 screen.top() + (screen.height() - frameGeometry().height()) / 2);
        }
    });
    LoadStep([this] {
        m_Toolbar1->SetToolbarTips();
        m_imgDisplay->setToolTip(ResString(113));
        m_lblSchedule->setToolTip(ResString(114));
        m_cmdMinimize->setToolTip(ResString(116));
        cboFileList()->setToolTip(ResString(117));
        picListWindow()->setToolTip(ResString(118));
    });
    LoadStep([this] {
        ReadBackColor();
        SetBackColor(m_colors.BackColor);
        ReadOtherColor();
        m_rows->PaintRow(0);
    });
    LoadStep([this] { SetCaptionsAndTips(); });
    LoadStep([this] {
        m_keyin->setGeometry(m_settings->geometry());
        m_keyin->hide();
    });
    LoadStep([this] { ToolbarStyle(m_Toolbar1); });
    // The list's bottom lines up with the settings panel.
    LoadStep([this] {
        m_rows->SetupRowGeometry(Tw(72), m_settings->geometry().bottom() + 1, Tw(5004));
    });
    LoadStep([this] { LoadSettings(); });
    LoadStep([this] { m_schedule->LoadSchedule(); });
    LoadStep([this] {
        m_config.LoadCatalogue(m_catalogue);
        const QStringList lstDirs = m_config.LoadBackupDirs();
        m_backupDirs->SetItems(lstDirs);
    });
    LoadStep([this] {
        if (m_catalogue.Count() > 0) {
            RefreshAllList();
            RefreshControls();
            for (int i = 0; i < m_catalogue.Count(); ++i)
                SetBackup(i);
            SetIndex(0);
            m_rows->ScrollToTop();
        } else {
            // Row 0 stays, in its starting look: nothing to restore or delete.
            ShowBasicControls();
            VScroll1()->hide();
            if (cboBackupDirList()->count() > 0)
                m_backupDirs->SelectItem(0);
        }
    });
    // The timer runs only while a schedule is set.
    LoadStep([this] { m_schedule->ShowScheduleStatus(); });
    LoadStep([this] { setWindowTitle(QString::fromLatin1(AppTitle)); });
    show();
    if (pSplash)
        pSplash->close();
    return true;
}

void frmMain::Form_Unload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    SetBusy(true);
    LoadStep([this] { m_config.SaveBackupData(m_catalogue, BackupDirItems()); });
    LoadStep([this] { SaveSettings(); });
    SetBusy(false);
    m_Timer1->stop();
    m_live->Stop();
    m_tray->DelTrayIcon();
    const QWidgetList lstWindows = QApplication::topLevelWidgets();
    for (auto it = lstWindows.crbegin(); it != lstWindows.crend(); ++it) {
        QWidget* pWindow = *it;
        if (pWindow != this && pWindow->isVisible() && !pWindow->isAncestorOf(this))
            pWindow->close();
    }
    emit ProgramEnds();
}

void frmMain::ExitProgram()
{
    m_exitRequested = true;
    close();
}

void frmMain::changeEvent(QEvent* pEvent)
{
    // Colours kept as system colours follow a new desktop theme.
    if ((pEvent->type() == QEvent::PaletteChange ||
         pEvent->type() == QEvent::ApplicationPaletteChange) &&
        m_rows) {
        SetBackColor(m_colors.BackColor);
        ApplyColors();
    }
    QWidget::changeEvent(pEvent);
}

void frmMain::showEvent(QShowEvent* pEvent)
{
    // Back from the tray, say: trees too large to watch are looked at again.
    m_live->WindowShown();
    QWidget::showEvent(pEvent);
}

void frmMain::closeEvent(QCloseEvent* pEvent)
{
    // While a name is held the close box does nothing.
    if (!m_closeEnabled && !m_exitRequested && !m_unloaded) {
        pEvent->ignore();
        return;
    }
    Form_Unload();
    pEvent->accept();
}

// ---- events ------------------------------------------------------------------------------------

bool frmMain::HandleDrag(QEvent* pEvent)
{
    auto localFiles = [](const QMimeData* pData) {
        QStringList lstFiles;
        if (!pData || !pData->hasUrls())
            return lstFiles;
        for (const QUrl& url : pData->urls()) {
            // The name's own bytes: a decoded text would lose those that are not UTF-8.
            const QString strHost = DriveTable::HostPathFromUrl(url);
            if (!strHost.isEmpty())
                lstFiles.append(strHost);
        }
        return lstFiles;
    };
    switch (pEvent->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* pDrag = static_cast<QDragMoveEvent*>(pEvent);
        if (localFiles(pDrag->mimeData()).isEmpty()) {
            pDrag->ignore();
        } else {
            pDrag->acceptProposedAction();
        }
        return true;
    }
    case QEvent::Drop: {
        auto* pDrop = static_cast<QDropEvent*>(pEvent);
        QStringList lstDosPaths;
        for (const QString& strHost : localFiles(pDrop->mimeData())) {
            // A stick plugged in after the start gets its letter here. A path that still
            // maps to no drive is passed over, as the drop passes over a path of no drive
            // type; a drop of nothing but such paths ends as one that carries no files.
            const QString strDos = m_platform.DosPathOf(strHost);
            if (!strDos.isEmpty())
                lstDosPaths.append(strDos);
        }
        pDrop->acceptProposedAction();
        OnFilesDropped(lstDosPaths);
        return true;
    }
    default:
        return false;
    }
}

bool frmMain::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    if ((pWatched == picListWindow() || pWatched == cboFileList()) && HandleDrag(pEvent))
        return true;
    return QWidget::eventFilter(pWatched, pEvent);
}

// ---- commands ------------------------------------------------------------------------------

void frmMain::Toolbar1_ButtonClick(int Index)
{
    switch (Index) {
    case 1: {
        const LongCommand adding;
        m_engine->AddBrowsedSource();
        break;
    }
    case 2:
        mnuBackupAll_Click();
        break;
    case 3: {
        const LongCommand restoring;
        m_engine->RestoreAll();
        break;
    }
    case 4: {
        const LongCommand deleting;
        m_engine->DeleteAll();
        break;
    }
    case 5:
        mnuModification_Click();
        break;
    case 6:
        if (m_catalogue.Count() == 0)
            SayRes(m_prompter, 201, Msg::Critical);
        else
            mnuSchedule_Click();
        break;
    case 7:
        mnuColor_Click();
        break;
    case 8:
        mnuHelp_Click();
        break;
    case 9:
        mnuAbout_Click();
        break;
    case 10:
        ExitProgram();
        break;
    default:
        break;
    }
}

void frmMain::cmdMinimize_Click()
{
    m_tray->AddTrayIcon(this);
}

void frmMain::mnuMaxWindow_Click()
{
    m_tray->RestoreFromTray();
}

void frmMain::mnuSchedule_Click()
{
    m_schedule->mnuSchedule_Click();
}

void frmMain::mnuColor_Click()
{
    frmColorSet dialog(m_config, m_prompter, this);
    connect(&dialog, &frmColorSet::ColorsSaved, this, &frmMain::RefreshColors);
    dialog.exec();
}

void frmMain::mnuModification_Click()
{
    m_modifyTool->Open();
}

QString frmMain::HelpFile() const
{
    // The guide lies beside a portable copy, in the data folder of an installed one; "" when
    // there is none, or when it lies outside every drive.
    return m_platform.Drives().ToDos(HelpFilePath(App().ProgramHostFolder));
}

void frmMain::mnuHelp_Click()
{
    const QString strHelp = HelpFile();
    if (strHelp.isEmpty() || m_platform.PathKind(strHelp) != 2) {
        m_prompter.ShowMessage(VxText("usable.noGuide"), Msg::Exclamation, Msg::OKOnly);
        return;
    }
    // Without a browser the guide still opens, in a window of our own.
    if (!m_platform.OpenDocument(strHelp))
        (new HelpWindow(m_platform.HostPathOf(strHelp), this))->show();
}

void frmMain::mnuAbout_Click()
{
    frmAbout about(this);
    about.exec();
}

void frmMain::mnuExit_Click()
{
    ExitProgram();
}

// ---- handlers the backup engine serves ----------------------------------------------------
// A command that touches copies or sources holds LongCommand from its first question to its
// end, so that the schedule's timer waits for it.

void frmMain::cmdBackup_Click(int Index)
{
    const LongCommand running;
    m_engine->cmdBackup_Click(Index);
}

void frmMain::cmdRestore_Click(int Index)
{
    const LongCommand running;
    m_engine->cmdRestore_Click(Index);
}

void frmMain::cmdDelete_Click(int Index)
{
    const LongCommand running;
    m_engine->cmdDelete_Click(Index);
}

void frmMain::cmdRemoveOne_Click()
{
    const LongCommand running;
    m_engine->cmdRemoveOne_Click();
}

void frmMain::cmdRemoveAll_Click()
{
    const LongCommand running;
    m_engine->cmdRemoveAll_Click();
}

void frmMain::cmdDeleteBackupdir_Click()
{
    const LongCommand running;
    m_engine->cmdDeleteBackupdir_Click(m_deleteDirIndex);
}

void frmMain::cmdBackupDir_Click()
{
    m_engine->cmdBackupDir_Click();
}

void frmMain::cmdKeyinBackupDir_Click()
{
    m_engine->cmdKeyinBackupDir_Click();
}

void frmMain::cmdKeyinPath_Click(int Index)
{
    // A folder typed the Linux way is taken in its drive-letter form, or refused with the
    // drives there are.
    if (Index == 0) {
        const HostPathInput input = ReadHostPathInput(m_platform, KeyinText(), QDir::homePath());
        if (input.isHostPath && input.dosPath.isEmpty()) {
            m_prompter.ShowMessage(VxText("usable.keyinNoDrive")
                                       .arg(input.hostPath, DriveListText(m_platform.Drives())),
                                   Msg::Exclamation, Msg::OKOnly);
            TextBoxFocus();
            return;
        }
        if (input.isHostPath)
            SetKeyinText(input.dosPath);
    }
    const LongCommand running;
    m_engine->cmdKeyinPath_Click(Index);
}

void frmMain::cmdTargetBackup_Click()
{
    m_engine->cmdTargetBackup_Click();
}

void frmMain::cboBackupDirList_Click()
{
    m_engine->cboBackupDirList_Click();
}

void frmMain::mnuBackupAll_Click()
{
    m_schedule->mnuBackupAll_Click();
}

void frmMain::OnFilesDropped(const QStringList& lstDosPaths)
{
    const LongCommand running;
    m_engine->OnFilesDropped(lstDosPaths);
}

void frmMain::Timer1_Timer()
{
    m_schedule->Timer1_Timer();
}
