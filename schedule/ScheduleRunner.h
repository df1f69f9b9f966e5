#pragma once

#include "schedule/ScheduleSettings.h"

#include <QDateTime>

struct EngineContext;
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
    // Backs up every ticked entry; false when it stopped before trying all of them.
    bool TimeBackup();
    void mnuBackupAll_Click();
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
    // How long a run waits after a resume, so that drives can come back first.
    static constexpr int ResumeWaitSeconds = 30;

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

    EngineContext& m_ctx;
    EntryBackup& m_backups;
    ScheduleView& m_view;
    ScheduleState m_state;
    int m_intStartupTicks = 0;
    bool m_bScheduleSaved = false;
    QDateTime m_lastTick;
    QDateTime m_resumeWaitUntil;
};
