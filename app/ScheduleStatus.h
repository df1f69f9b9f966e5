#pragma once

#include "schedule/ScheduleSettings.h"
#include "schedule/ScheduleView.h"

#include <QPointer>

#include <memory>
#include <optional>

struct EngineContext;
class DesktopNotifier;
class EntryBackup;
class frmRunReport;
class SleepWatch;
class MountWatch;
class ScheduleRunner;
class frmMain;

// The main window's part of the scheduler: it loads the schedule, shows its caption and
// picture, hands the timer's ticks and the back-up-all command to the run, shows the tray
// icon's busy picture while a run copies, and opens the schedule dialog.
class ScheduleStatus : public ScheduleView
{
public:
    ScheduleStatus(frmMain& form, EngineContext& context, EntryBackup& backups);
    ~ScheduleStatus() override;

    // The load step that reads and repairs the [Schedule] keys.
    void LoadSchedule();
    // The end of the load: timer, caption and picture.
    void ShowScheduleStatus();
    void Timer1_Timer();
    // Timer1 is started again after a stop that was no sleep of the machine.
    void TimerRestarted();
    void mnuBackupAll_Click();
    // Writes the catalogue, then shows the schedule dialog modally.
    void mnuSchedule_Click();

    const ScheduleRunner& Runner() const { return *m_runner; }
    // Opens (or brings up) the report of the last unattended run.
    void ShowRunReport();
    frmRunReport* RunReportWindow() const;

    // ---- ScheduleView ------------------------------------------------------------------
    void SetTimerEnabled(bool bEnabled) override;
    void ShowIndicator(ScheduleIndicator indicator, const QString& strTip) override;
    void SetScheduleCaption(const QString& strCaption) override;
    bool InTray() const override;
    void ShowTrayBusy(bool bBusy) override;
    void RunReported(const RunReport& report) override;

private:
    frmMain& m_form;
    EngineContext& m_ctx;
    EntryBackup& m_backups;
    std::unique_ptr<ScheduleRunner> m_runner;
    bool m_dialogOpen = false;
    std::unique_ptr<DesktopNotifier> m_notifier;
    std::unique_ptr<SleepWatch> m_sleepWatch;
    // A backup stick plugged in brings a waiting retry forward.
    std::unique_ptr<MountWatch> m_mountWatch;
    QPointer<frmRunReport> m_reportWindow;
    bool m_reportActionAdded = false;
    // The schedule as last saved by the dialog, which the dialog shows when opened again;
    // the timer keeps the one loaded at start until the next start.
    std::optional<ScheduleSettings> m_savedSettings;
};
