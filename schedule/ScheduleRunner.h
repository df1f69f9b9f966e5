#pragma once

#include "schedule/RunReport.h"
#include "schedule/ScheduleSettings.h"

#include <QDateTime>

#include <functional>

struct EngineContext;
class DesktopNotifier;
class EntryBackup;
class ScheduleView;

// The one-second timer's work: decides from the schedule loaded at start when the backup
// of the ticked entries falls due and runs it once per due day; also the tray's
// back-up-everything command.
class ScheduleRunner
{
public:
    ScheduleRunner(EngineContext& context, EntryBackup& backups, ScheduleView& view,
                   ScheduleState state);

    // The end of the main window's load: the timer, the caption and the picture.
    void ShowScheduleStatus();
    // One tick of Timer1.
    void Timer1_Timer();
    // Backs up every ticked entry without a box: what would have been asked or said is
    // collected into the run's report. False when it stopped before trying all of them.
    bool TimeBackup();
    // Backs up every entry; unattended (collected, reported, noticed) while the window
    // sits in the tray, as the user watching it otherwise.
    void mnuBackupAll_Click();
    // Tries the failed entries of the last report again now (the report window's Retry,
    // and the half-hourly retry of the schedule).
    void RetryFailed();

    // A volume a backup folder lives on was mounted: failed entries waiting for their
    // retry are tried at the next tick rather than half an hour later. Nothing happens
    // when no retry is waiting (a run that is due starts at the next tick anyway).
    void BackupVolumeMounted();

    // Where the notice of a run with a problem goes; none gives no notice.
    void SetNotifier(DesktopNotifier* pNotifier) { m_pNotifier = pNotifier; }
    const RunReport& LastReport() const { return m_report; }
    // When the failed entries of the day's run are tried again; invalid when they are not.
    QDateTime NextRetry() const { return m_nextRetry; }

    // The machine woke from sleep (logind's PrepareForSleep(false)): a run whose time passed
    // meanwhile is made up once, a little later.
    void Resumed();
    // When a run missed while the program was closed or the machine slept starts; invalid
    // when none is waiting.
    QDateTime CatchUpAt() const { return m_catchUpAt; }

    // The INI section of our own and its key: 0 switches the making up of missed runs off.
    static inline const QString UnattendedSection = QStringLiteral("Unattended");
    static inline const QString MissedRunsKey = QStringLiteral("MissedRuns");
    // The day the overdue notice was last given, so that it comes at most once a day.
    static inline const QString OverdueNoticeKey = QStringLiteral("OverdueNotice");
    // A missed run waits this long after the start or the resume, so that the desktop
    // and the drives settle first.
    static constexpr int CatchUpMinSeconds = 60;
    static constexpr int CatchUpMaxSeconds = 180;

    // Failed entries of a scheduled run are tried again this often until its next time.
    static constexpr int RetrySeconds = 30 * 60;
    // The schedule dialog wrote a new schedule: it takes effect at the next start. A run
    // still stamps its day and switches off the once schedule that ran, but leaves a
    // schedule the user saved since in force.
    void ScheduleSaved() { m_bScheduleSaved = true; }
    // Timer1 runs again after something stopped it (the attribute tool): the gap since
    // the last tick is the stop, not the machine sleeping.
    void TimerRestarted() { m_lastTick = QDateTime(); }

    const ScheduleState& State() const { return m_state; }
    int StartupTicks() const { return m_intStartupTicks; }

    // A wall-clock jump between two ticks longer than this means the machine slept.
    static constexpr int ResumeJumpSeconds = 90;
    // How long a run waits at least after a resume, so that drives can come back first
    // (the wait is drawn between CatchUpMinSeconds and CatchUpMaxSeconds).
    static constexpr int ResumeWaitSeconds = 60;

private:
    // Keeps ScheduleDue on the next occurrence when the date changes, and notices a resume.
    void FollowTheClock(const QDateTime& dtNow);
    void RunSchedule(const QDateTime& dtStart);
    void SwitchOff();
    void WriteSchedule(const QString& strKey, const QString& strValue);
    // After a run: the day's stamp, and for a once schedule its switch-off.
    void StampTheRun(const QDateTime& dtStart);
    // True when the file, as the dialog may have rewritten it, would run this once
    // schedule's backup again at the next start.
    bool FileRunsTheOnceAgain(const QDateTime& dtStart) const;
    // Backs up, with a collecting prompter, the entries pick accepts (index, record); the
    // result replaces the report's rows of those entries (bMerge) or the whole report.
    bool UnattendedRun(const std::function<bool(int, const QString&)>& pick, bool bScheduled,
                       bool bMerge);
    // The picture for the day: failed while the report of today's run has failures.
    void ShowRunResult();
    // True when a repeating schedule's latest occurrence up to dtNow passed without a run
    // (the program was closed, or the machine off or asleep) and the described check
    // would not run it before its next occurrence.
    bool MissedOccurrence(const QDateTime& dtNow) const;
    // Sets the start of the make-up run when one is missed and making up is on.
    void PlanCatchUp(const QDateTime& dtNow);
    // The machine woke at dtNow: due runs wait a little, a missed one is planned.
    void NoteResume(const QDateTime& dtNow);
    // One notice a day while no backup got through for twice the schedule's period.
    void CheckOverdue(const QDateTime& dtNow);
    // One notice for a run with a problem; none for a run that went well.
    void NoticeProblem();

    EngineContext& m_ctx;
    EntryBackup& m_backups;
    ScheduleView& m_view;
    ScheduleState m_state;
    int m_intStartupTicks = 0;
    bool m_bScheduleSaved = false;
    QDateTime m_lastTick;
    QDateTime m_resumeWaitUntil;
    DesktopNotifier* m_pNotifier = nullptr;
    RunReport m_report;
    QDateTime m_nextRetry;
    QDateTime m_catchUpAt;
};
