/*
 * Provides the program's main window. The constructor builds the widgets, wires their signals, and
 * then creates the tray, the backup engine, the schedule status and the live row watcher, in that
 * order, because each one needs something made before it. AttachPanels then links the panels to
 * the shared catalogue. Form_Load takes the single-instance lock and runs MainLoad. Form_Unload
 * saves, stops the timer and the watcher, and closes the other windows. closeEvent sends every
 * accepted close through Form_Unload, and an event filter turns files dropped on the source list
 * or on the rows into OnFilesDropped calls.
 */
#include "app/frmMain.h"

#include "app/BackupDirBar.h"
#include "app/FileListBar.h"
#include "app/KeyinPanel.h"
#include "app/LiveRowStates.h"
#include "app/MainLoad.h"
#include "app/MainToolbar.h"
#include "app/ProgramFont.h"
#include "app/PropertiesPanel.h"
#include "app/RaiseChannel.h"
#include "app/ScheduleStatus.h"
#include "app/SelectionMenu.h"
#include "app/SettingsPanel.h"
#include "app/TrayIcon.h"
#include "app/WindowAccess.h"
#include "app/frmVerify.h"
#include "config/AppValues.h"
#include "display/WidgetLook.h"
#include "engine/BackupEngine.h"
#include "engine/VersionRestore.h"
#include "platform/Clock.h"
#include "platform/DesktopPlatform.h"
#include "platform/Platform.h"
#include "platform/Prompter.h"
#include "tool/ModifyToolHost.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

frmMain::frmMain(Platform& platform, Prompter& prompter, Clock& clock, ConfigFile& config,
                 QWidget* pParent)
    : QWidget(pParent), m_platform(platform), m_prompter(prompter), m_clock(clock), m_config(config)
{
    BuildWindow();
    ConnectPanels();
    // The tray is given the selection menu, so BuildWindow must have run first; View() below
    // likewise needs the panels to exist.
    m_tray = std::make_unique<TrayIcon>(this, m_mnuSelection);
    m_engine = std::make_unique<BackupEngine>(m_platform, m_prompter, m_clock, m_catalogue,
                                              m_config, View());
    m_schedule = std::make_unique<ScheduleStatus>(*this, m_engine->Context, m_engine->Backups);
    // The record list is rebuilt from the catalogue on each call, so the watcher always sees the
    // rows as they are now, after any adds or removes.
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
            // Source paths are compared without regard to case; every row whose source is in the
            // list is refreshed, with true where the folder handler below passes false.
            if (lstSources.contains(strSource, Qt::CaseInsensitive))
                m_rows->RefreshRowState(i, true);
        }
    });
    connect(m_live, &LiveRowStates::FolderStateKnown, this, [this](const QString& strKey) {
        for (int i = 0; i < m_catalogue.Count(); ++i) {
            // Several rows can share one walk key, and each row that matches is refreshed.
            if (LiveRowStates::WalkKey(ParseEntry(m_catalogue.Record(i))) == strKey)
                m_rows->RefreshRowState(i, false);
        }
    });
    AttachPanels();
    new WindowAccess(*this);
    // Only a DesktopPlatform gets the hook; it sends the platform's texts to the user as an
    // exclamation box with an OK button.
    if (auto* pDesktop = dynamic_cast<DesktopPlatform*>(&m_platform))
        pDesktop->TellUser = [this](const QString& strText) {
            m_prompter.ShowMessage(strText, Msg::Exclamation, Msg::OKOnly);
        };
}

frmMain::~frmMain()
{
    // The tray can be empty if SetTray was given an empty pointer.
    if (m_tray)
        m_tray->DelTrayIcon();
}

void frmMain::SetTray(std::unique_ptr<TrayIcon> tray)
{
    // Replaces the tray made in the constructor; the previous one is destroyed by the unique_ptr.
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
    // A fixed size, because every child below is placed by absolute geometry.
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
    m_keyin->SetSettingsPanel(m_settings);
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
    // The four labels are created hidden and no pointer to them is kept, so only their object
    // names identify them. The name-to-file table is static and is built once, on the first pass.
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
    // Set to one second here but not started.
    m_Timer1->setInterval(1000);

    // The attribute and extension tool: Timer1 rests while it is open.
    m_modifyTool = new ModifyToolHost(
        m_platform, m_prompter, this, [this] { return m_tray && m_tray->InTray(); }, this);
    // Gives the tool a query and a switch for Timer1; on a restart the schedule status is told
    // before the timer starts again.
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
        // The flag is set only around a pick the user made, so cboFileList_Click can tell it apart
        // from a programmatic Selected signal.
        m_userChoice = true;
        cboFileList_Click();
        m_userChoice = false;
    });
    connect(m_fileListBar, &FileListBar::Selected, this, &frmMain::cboFileList_Click);
    connect(bar.cmdTargetSource(), &QPushButton::clicked, this, &frmMain::cmdTargetSource_Click);
    connect(bar.cmdProperties(), &QPushButton::clicked, this, &frmMain::cmdProperties_Click);
    connect(bar.cmdRemoveOne(), &QPushButton::clicked, this, &frmMain::cmdRemoveOne_Click);
    connect(bar.cmdRemoveAll(), &QPushButton::clicked, this, &frmMain::cmdRemoveAll_Click);

    connect(m_rows, &EntryRowsPanel::BackupClicked, this, &frmMain::cmdBackup_Click);
    connect(m_rows, &EntryRowsPanel::RestoreClicked, this, &frmMain::cmdRestore_Click);
    connect(m_rows, &EntryRowsPanel::DeleteClicked, this, &frmMain::cmdDelete_Click);
    m_rename = new RenameHold(*m_rows, *m_fileListBar, *m_backupDirs, m_catalogue, m_prompter,
                              m_clock, m_Toolbar1, this);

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
    connect(m_backupDirs, &BackupDirBar::SettingsClicked, this,
            &frmMain::cmdBackupDirSettings_Click);
    connect(m_properties->cmdVersions(), &QPushButton::clicked, this, &frmMain::cmdVersions_Click);
    // The versions button follows the current entry, after the selection's own handler.
    connect(m_fileListBar, &FileListBar::Selected, this, &frmMain::EnableVersionsButton);
    connect(m_fileListBar->cboFileList(), &QComboBox::activated, this,
            &frmMain::EnableVersionsButton);
    // It asks about the current backup folder, and rests while there is none.
    connect(dirs.cboBackupDirList(), &QComboBox::currentIndexChanged, this,
            [this](int i) { m_backupDirs->cmdBackupDirSettings()->setEnabled(i >= 0); });
    connect(m_backupDirs, &BackupDirBar::VerifyBackupDirClicked, this, [this] {
        frmVerify::VerifyBackupDir(this, m_platform, m_prompter,
                                   m_backupDirs->cboBackupDirList()->currentText());
    });

    connect(m_Timer1, &QTimer::timeout, this, &frmMain::Timer1_Timer);
}

MainView frmMain::View()
{
    // Bundles references to the panels and to m_busy for the engine; the panels must exist for as
    // long as the engine does.
    return MainView(*m_rows, *m_fileListBar, *m_backupDirs, *m_keyin, m_busy, *m_properties,
                    *m_settings);
}

void frmMain::AttachPanels()
{
    m_rows->Attach(m_catalogue, m_platform, *m_live, *m_properties);
    m_fileListBar->Attach(m_catalogue, *m_rows, *m_properties);
    m_properties->Attach(m_platform, m_catalogue, m_busy);
}

void frmMain::ToolbarStyle(QToolBar* pToolbar)
{
    // Only a MainToolbar is restyled; any other toolbar is ignored.
    if (auto* pMain = qobject_cast<MainToolbar*>(pToolbar))
        pMain->ToolbarStyle();
}

// ---- load and unload ---------------------------------------------------------------------

bool frmMain::Form_Load(QWidget* pSplash)
{
    m_instance = std::make_unique<SingleInstance>();
    if (!m_instance->TryLock()) {
        // Marking the window as unloaded makes a later close skip the saves and teardown in
        // Form_Unload.
        m_unloaded = true;
        // The running program comes forward; the message still says why nothing else does.
        RaiseChannel::AskToRaise();
        m_prompter.ShowMessage(QString::fromLatin1(AppTitle) + QLatin1Char(' ') + ResString(101),
                               Msg::Exclamation, Msg::OKOnly);
        m_clock.Pause(1);
        return false;
    }

    // The load runs before show(), and the splash closes only after the main window is visible.
    MainLoad(*this, m_config).Run();
    show();
    if (pSplash)
        pSplash->close();
    return true;
}

void frmMain::Form_Unload()
{
    // Unloading runs at most once, whether a close follows ExitProgram or a failed Form_Load.
    if (m_unloaded)
        return;
    m_unloaded = true;
    SetBusy(true);
    // Each save is a step as at loading: one that fails does not stop the other.
    MainLoad::LoadStep([this] { m_config.SaveBackupData(m_catalogue, BackupDirItems()); });
    MainLoad::LoadStep([this] { SaveSettings(); });
    SetBusy(false);
    // The timer and the watcher stop before the tray icon goes and the other windows are closed.
    m_Timer1->stop();
    m_live->Stop();
    m_tray->DelTrayIcon();
    RemoveOpenedVersions();
    const QWidgetList lstWindows = QApplication::topLevelWidgets();
    // Walks the top-level windows in reverse order and closes each visible one, passing over this
    // window and any window that contains it.
    for (auto it = lstWindows.crbegin(); it != lstWindows.crend(); ++it) {
        QWidget* pWindow = *it;
        if (pWindow != this && pWindow->isVisible() && !pWindow->isAncestorOf(this))
            pWindow->close();
    }
    // Emitted last, once the saves and the teardown are done.
    emit ProgramEnds();
}

void frmMain::ExitProgram()
{
    // The flag lets closeEvent get past a held rename.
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
    if (!m_rename->CloseEnabled() && !m_exitRequested && !m_unloaded) {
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
        // Returns an empty list when the data carries no URLs; a URL that yields no host path is
        // skipped.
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
        // A drag is accepted only if at least one local file comes with it; it is consumed either
        // way, so the widget's own handling never sees it.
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
        // The drop is accepted even when no path mapped to a drive, and OnFilesDropped then
        // receives an empty list.
        pDrop->acceptProposedAction();
        OnFilesDropped(lstDosPaths);
        return true;
    }
    default:
        // Any other event goes on to the default handling.
        return false;
    }
}

bool frmMain::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    // Only the two watched widgets are checked; events that are not drags return false from
    // HandleDrag and pass on.
    if ((pWatched == picListWindow() || pWatched == cboFileList()) && HandleDrag(pEvent))
        return true;
    return QWidget::eventFilter(pWatched, pEvent);
}
