/*
 * Connects the main window to a ScheduleRunner. The constructor builds an idle runner from an
 * empty ScheduleState and wires mount, resume and notification events to it; LoadSchedule later
 * swaps in a runner built from the configuration. The timer's ticks, back-up-all and the schedule
 * dialog's save are forwarded to whichever runner is current. The runner calls back through the
 * ScheduleView overrides to start or stop the timer, set the picture, caption and tray icon, and
 * report finished runs. The report window is made on first use and held in a QPointer that clears
 * itself once the window closes and deletes itself.
 */
#include "app/ScheduleStatus.h"

#include "app/TrayIcon.h"
#include "app/cli/TimerUnits.h"
#include "app/frmMain.h"
#include "app/frmRunReport.h"
#include "config/AppValues.h"
#include "config/ConfigFile.h"
#include "config/ErrorGuard.h"
#include "engine/EngineContext.h"
#include "engine/LongCommand.h"
#include "platform/Clock.h"
#include "platform/DesktopNotifier.h"
#include "platform/Platform.h"
#include "platform/QuietRun.h"
#include "schedule/RunReport.h"
#include "schedule/ScheduleLoader.h"
#include "schedule/ScheduleRunner.h"
#include "schedule/frmSchedule.h"

#include "platform/MountWatch.h"

#include <QAction>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QStyle>
#include <QTimer>

ScheduleStatus::ScheduleStatus(frmMain& form, EngineContext& context, EntryBackup& backups)
    : m_form(form), m_ctx(context), m_backups(backups),
      // Switched off until the load has read the schedule.
      m_runner(std::make_unique<ScheduleRunner>(context, backups, *this, ScheduleState{})),
      m_notifier(std::make_unique<DesktopNotifier>()), m_sleepWatch(std::make_unique<SleepWatch>()),
      m_mountWatch(std::make_unique<MountWatch>())
{
    // The lambdas read m_runner when they run, so after LoadSchedule replaces the runner they
    // reach the new one. With m_form as context, each connection ends when the form is destroyed.
    QObject::connect(m_mountWatch.get(), &MountWatch::BackupVolumeMounted, &m_form,
                     [this] { m_runner->BackupVolumeMounted(); });
    m_mountWatch->Start();
    QObject::connect(m_sleepWatch.get(), &SleepWatch::Resumed, &m_form,
                     [this] { m_runner->Resumed(); });
    // Messages that the notifier passes to its Fallback go to the tray icon, with bCritical passed
    // on unchanged.
    m_notifier->Fallback = [this](const QString& strTitle, const QString& strText, bool bCritical) {
        m_form.Tray().ShowMessage(strTitle, strText, bCritical);
    };
    // Clicking a notification's action opens the run report; which action was clicked is ignored.
    QObject::connect(m_notifier.get(), &DesktopNotifier::ActionInvoked, &m_form,
                     [this](int) { ShowRunReport(); });
    m_runner->SetNotifier(m_notifier.get());
    // Without mnuSelection there is no menu item, and the report is reached from the picture's
    // context menu or a notification.
    if (QMenu* pMenu = m_form.mnuSelection()) {
        QAction* pReport = pMenu->addAction(VxText("unattended.reportMenu"));
        pReport->setObjectName(QStringLiteral("mnuRunReport"));
        QObject::connect(pReport, &QAction::triggered, &m_form, [this] { ShowRunReport(); });
    }
}

ScheduleStatus::~ScheduleStatus() = default;

void ScheduleStatus::LoadSchedule()
{
    // The loader reads the configuration against the current time, and the runner it feeds
    // replaces the idle one built in the constructor.
    ScheduleLoader loader(m_ctx.config, m_ctx.clock.Now());
    m_runner = std::make_unique<ScheduleRunner>(m_ctx, m_backups, *this, loader.LoadSchedule());
    // The new runner is freshly built, so without this call it would have no notifier.
    m_runner->SetNotifier(m_notifier.get());
}

void ScheduleStatus::ShowScheduleStatus()
{
    // The schedule's picture also opens the report, from its context menu.
    if (!m_reportActionAdded) {
        // The flag is set before anything else, so repeated calls add the action only once; the
        // action is parented to imgDisplay and goes away with it.
        m_reportActionAdded = true;
        auto* pReport = new QAction(VxText("unattended.reportMenu"), m_form.imgDisplay());
        QObject::connect(pReport, &QAction::triggered, &m_form, [this] { ShowRunReport(); });
        m_form.imgDisplay()->addAction(pReport);
        // With ActionsContextMenu, a right click on the picture lists imgDisplay's own actions as
        // its menu.
        m_form.imgDisplay()->setContextMenuPolicy(Qt::ActionsContextMenu);
    }
    m_runner->ShowScheduleStatus();
}

void ScheduleStatus::ShowRunReport()
{
    // The pointer is null on first use and again after the window was closed, because
    // WA_DeleteOnClose deletes it. The report getter reads m_runner on each call, so it follows a
    // replaced runner.
    if (!m_reportWindow) {
        m_reportWindow =
            new frmRunReport([this]() -> const RunReport& { return m_runner->LastReport(); },
                             [this] { m_runner->RetryFailed(); }, &m_form);
        m_reportWindow->setAttribute(Qt::WA_DeleteOnClose);
        // A window of its own, so that it shows while the main window sits in the tray.
        m_reportWindow->setWindowFlag(Qt::Window);
    }
    // Refresh before showing, so that a window opened again shows the latest report and not the
    // one from its last showing.
    m_reportWindow->Refresh();
    m_reportWindow->show();
    m_reportWindow->raise();
    m_reportWindow->activateWindow();
}

void ScheduleStatus::RunReported(const RunReport& report)
{
    Q_UNUSED(report);
    // An open report window reads the report again through its own getter. While a long command
    // runs, the tray tip is left as it is.
    if (m_reportWindow)
        m_reportWindow->Refresh();
    // The tip's state line (the last backup, what is missing) is read again.
    if (!LongCommand::Running())
        m_form.Tray().SetTrayTips(QString::fromLatin1(AppTitle));
}

void ScheduleStatus::Timer1_Timer()
{
    m_runner->Timer1_Timer();
}

void ScheduleStatus::TimerRestarted()
{
    m_runner->TimerRestarted();
}

void ScheduleStatus::mnuBackupAll_Click()
{
    m_runner->mnuBackupAll_Click();
}

void ScheduleStatus::mnuSchedule_Click()
{
    // The tray menu can still be reached while the dialog is open: one dialog at a time.
    if (m_dialogOpen)
        return;
    // The dialog lists the catalogue as the file holds it.
    m_form.SetBusy(true);
    Guarded(m_ctx.prompter,
            [this] { m_ctx.config.SaveBackupData(m_ctx.catalogue, m_form.BackupDirItems()); });
    m_form.SetBusy(false);
    // The runner pointer is taken once, and the save callback uses that runner for the whole life
    // of the dialog.
    ScheduleRunner* pRunner = m_runner.get();
    // The callback is built before the dialog exists, so pDialog starts null and is only set after
    // construction; the check inside the callback covers that gap. value_or shows the settings
    // last saved by this dialog, otherwise the loaded ones.
    frmSchedule* pDialog = nullptr;
    frmSchedule dialog(
        m_ctx, m_savedSettings.value_or(pRunner->State().Settings),
        [this, pRunner, &pDialog] {
            pRunner->ScheduleSaved();
            // An installed systemd timer follows the saved schedule.
            TimerUnits::RewriteIfInstalled(App().ConfigHostPath);
            if (pDialog)
                m_savedSettings = pDialog->SavedSettings();
            // With no scheduled action the caption starts with string 187; otherwise it starts
            // with the runner's own caption. The saved-next-start text is appended in both cases.
            const QString strNow = pRunner->State().Settings.Action == ScheduleAction::None
                                       ? ResString(187)
                                       : pRunner->State().Caption;
            SetScheduleCaption(strNow + QLatin1Char(' ') + VxText("unattended.savedNextStart"));
        },
        &m_form);
    pDialog = &dialog;
    // exec runs a nested event loop, so the tray menu can call mnuSchedule_Click again; the flag
    // makes that call return at once.
    m_dialogOpen = true;
    dialog.exec();
    m_dialogOpen = false;
}

void ScheduleStatus::SetTimerEnabled(bool bEnabled)
{
    if (bEnabled)
        m_form.Timer1()->start();
    else
        m_form.Timer1()->stop();
}

void ScheduleStatus::ShowIndicator(ScheduleIndicator indicator, const QString& strTip)
{
    // Pictures are copied from the form's labels, found by object name. A case without a picture
    // of its own, such as none, keeps imgNoSchedule, and if a label is missing the previous pixmap
    // stays.
    const char* strPicture = "imgNoSchedule";
    switch (indicator) {
    case ScheduleIndicator::Once:
        strPicture = "imgOnce";
        break;
    case ScheduleIndicator::Repeating:
        strPicture = "imgSchedule";
        break;
    // Only SaveDone and Failed put string 114 on lblSchedule's tooltip; the other cases leave it
    // as it was.
    case ScheduleIndicator::SaveDone:
        strPicture = "imgSaveDone";
        m_form.lblSchedule()->setToolTip(ResString(114));
        break;
    case ScheduleIndicator::Failed:
        // No picture of the described set says "failed"; the desktop's own error sign does.
        {
            // The size of the described pictures, so that the sign is not cut.
            QSize size(16, 16);
            // A 32x32 imgSaveDone pixmap gives a 32x32 error sign. A missing label or an empty
            // pixmap keeps 16x16.
            if (const auto* pDone = m_form.findChild<QLabel*>(QStringLiteral("imgSaveDone")))
                if (!pDone->pixmap().isNull())
                    size = pDone->pixmap().deviceIndependentSize().toSize();
            m_form.imgDisplay()->setPixmap(
                m_form.style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(size));
        }
        m_form.imgDisplay()->setToolTip(strTip);
        m_form.lblSchedule()->setToolTip(ResString(114));
        // This early return is needed: falling through would look up imgNoSchedule, which
        // strPicture still names, and replace the error sign.
        return;
    default:
        break;
    }
    if (const auto* pPicture = m_form.findChild<QLabel*>(QLatin1String(strPicture)))
        m_form.imgDisplay()->setPixmap(pPicture->pixmap());
    m_form.imgDisplay()->setToolTip(strTip);
}

void ScheduleStatus::SetScheduleCaption(const QString& strCaption)
{
    m_form.lblSchedule()->setText(strCaption);
}

bool ScheduleStatus::InTray() const
{
    return m_form.Tray().InTray();
}

void ScheduleStatus::ShowTrayBusy(bool bBusy)
{
    TrayIcon& tray = m_form.Tray();
    // If the Image2 label is missing, the icon stays as it is, but the busy tip (string 240) is
    // still set.
    if (bBusy) {
        if (const auto* pImage2 = m_form.findChild<QLabel*>(QStringLiteral("Image2")))
            tray.SetTrayIcon(QIcon(pImage2->pixmap()));
        tray.SetTrayTips(ResString(240));
    } else {
        tray.SetTrayIcon(m_form.windowIcon());
        tray.SetTrayTips(QString::fromLatin1(AppTitle));
    }
}

frmRunReport* ScheduleStatus::RunReportWindow() const
{
    return m_reportWindow;
}
