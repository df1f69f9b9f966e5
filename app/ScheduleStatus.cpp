#include "app/ScheduleStatus.h"

#include "app/TrayIcon.h"
#include "app/frmMain.h"
#include "app/cli/TimerUnits.h"
#include "config/AppValues.h"
#include "config/ConfigFile.h"
#include "config/ErrorGuard.h"
#include "engine/EngineContext.h"
#include "platform/Clock.h"
#include "platform/Platform.h"
#include "schedule/ScheduleLoader.h"
#include "schedule/ScheduleRunner.h"
#include "schedule/frmSchedule.h"

#include <QIcon>
#include <QLabel>
#include <QTimer>

ScheduleStatus::ScheduleStatus(frmMain& form, EngineContext& context, EntryBackup& backups)
    : m_form(form), m_ctx(context), m_backups(backups),
      // Switched off until the load has read the schedule.
      m_runner(std::make_unique<ScheduleRunner>(context, backups, *this, ScheduleState{}))
{
}

ScheduleStatus::~ScheduleStatus() = default;

void ScheduleStatus::LoadSchedule()
{
    ScheduleLoader loader(m_ctx.config, m_ctx.clock.Now());
    m_runner = std::make_unique<ScheduleRunner>(m_ctx, m_backups, *this, loader.LoadSchedule());
}

void ScheduleStatus::ShowScheduleStatus()
{
    m_runner->ShowScheduleStatus();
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
    ScheduleRunner* pRunner = m_runner.get();
    frmSchedule dialog(
        m_ctx, pRunner->State().Settings,
        [pRunner] {
            pRunner->ScheduleSaved();
            // An installed systemd timer follows the saved schedule.
            TimerUnits::RewriteIfInstalled(App().ConfigHostPath);
        },
        &m_form);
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
    const char* strPicture = "imgNoSchedule";
    switch (indicator) {
    case ScheduleIndicator::Once:
        strPicture = "imgOnce";
        break;
    case ScheduleIndicator::Repeating:
        strPicture = "imgSchedule";
        break;
    case ScheduleIndicator::SaveDone:
        strPicture = "imgSaveDone";
        m_form.lblSchedule()->setToolTip(ResString(114));
        break;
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
    if (bBusy) {
        if (const auto* pImage2 = m_form.findChild<QLabel*>(QStringLiteral("Image2")))
            tray.SetTrayIcon(QIcon(pImage2->pixmap()));
        tray.SetTrayTips(ResString(240));
    } else {
        tray.SetTrayIcon(m_form.windowIcon());
        tray.SetTrayTips(QString::fromLatin1(AppTitle));
    }
}
