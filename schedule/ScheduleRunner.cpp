#include "schedule/ScheduleRunner.h"

#include "config/Catalogue.h"
#include "config/ConfigFile.h"
#include "engine/EngineContext.h"
#include "engine/EntryBackup.h"
#include "engine/LongCommand.h"
#include "engine/MainView.h"
#include "platform/Clock.h"
#include "platform/FileError.h"
#include "platform/Platform.h"
#include "schedule/ScheduleLoader.h"
#include "schedule/ScheduleView.h"

#include <exception>

ScheduleRunner::ScheduleRunner(EngineContext& context, EntryBackup& backups, ScheduleView& view,
                               ScheduleState state)
    : m_ctx(context), m_backups(backups), m_view(view), m_state(std::move(state))
{
}

void ScheduleRunner::ShowScheduleStatus()
{
    const ScheduleSettings& s = m_state.Settings;
    if (s.Action == ScheduleAction::None) {
        m_view.SetTimerEnabled(false);
        m_view.SetScheduleCaption(ResString(187));
        m_view.ShowIndicator(ScheduleIndicator::NoSchedule, ResString(113));
        return;
    }
    m_view.SetScheduleCaption(m_state.Caption);
    if (m_state.LastScheduledRun.date() == m_ctx.clock.Now().date())
        m_view.ShowIndicator(ScheduleIndicator::SaveDone, ResString(188));
    else if (s.ScheduleOption != ScheduleKind::Once)
        m_view.ShowIndicator(ScheduleIndicator::Repeating, ResString(189));
    else
        m_view.ShowIndicator(ScheduleIndicator::Once, ResString(112));
    m_view.SetTimerEnabled(true);
}

void ScheduleRunner::WriteSchedule(const QString& strKey, const QString& strValue)
{
    // A schedule the user saved in this run is what the next start must find.
    if (!m_bScheduleSaved)
        m_ctx.config.WriteConfigString(ScheduleKey::Section, strKey, strValue);
}

bool ScheduleRunner::FileRunsTheOnceAgain(const QDateTime& dtStart) const
{
    if (!m_bScheduleSaved)
        return true;
    const auto read = [this](const QString& strKey) {
        return m_ctx.config.ReadConfigString(ScheduleKey::Section, strKey);
    };
    int intAction = 0;
    if (ReadScheduleNumber(read(ScheduleKey::Action), intAction) &&
        intAction == ScheduleAction::None)
        return false;
    // A repeating schedule saved since is kept off today by the stamp; a once schedule
    // set for later than this run is still to come.
    int intKind = 0;
    if (ReadScheduleNumber(read(ScheduleKey::ScheduleOption), intKind) &&
        intKind != ScheduleKind::Once)
        return false;
    WallClock wallOnce;
    if (ReadWallClock(read(ScheduleKey::SaveOnceDate), wallOnce) &&
        AtTimeOfDay(wallOnce.date, wallOnce.time) > dtStart)
        return false;
    return true;
}

void ScheduleRunner::StampTheRun(const QDateTime& dtStart)
{
    // Written whatever the dialog saved before: without the stamp, or with a once schedule
    // left on, the next start would run the same backup again.
    m_ctx.config.WriteConfigString(ScheduleKey::Section, ScheduleKey::BackupDate,
                                   m_state.LastScheduledRunText);
    if (m_state.Settings.ScheduleOption != ScheduleKind::Once)
        return;
    m_state.Settings.Action = ScheduleAction::None;
    if (FileRunsTheOnceAgain(dtStart))
        m_ctx.config.WriteConfigString(ScheduleKey::Section, ScheduleKey::Action,
                                       QStringLiteral("0"));
}

void ScheduleRunner::SwitchOff()
{
    m_state.Settings.Action = ScheduleAction::None;
    WriteSchedule(ScheduleKey::Action, QStringLiteral("0"));
}

void ScheduleRunner::FollowTheClock(const QDateTime& dtNow)
{
    if (m_lastTick.isValid()) {
        if (m_lastTick.secsTo(dtNow) > ResumeJumpSeconds)
            m_resumeWaitUntil = dtNow.addSecs(ResumeWaitSeconds);
        // A new day: a due moment already served moves on to the next occurrence. One that
        // passed unserved (the machine slept through it, or a long command held it back)
        // stays, so it still runs once.
        const ScheduleSettings& s = m_state.Settings;
        if (dtNow.date() != m_lastTick.date() && s.ScheduleOption != ScheduleKind::Once &&
            m_state.ScheduleDue.date() < dtNow.date() &&
            m_state.LastScheduledRun.date() >= m_state.ScheduleDue.date()) {
            m_state.ScheduleDue = AtTimeOfDay(OccurrenceOnOrAfter(s.ScheduleOption, s.EveryWeekday,
                                                                  s.EveryMonthDay, dtNow.date()),
                                              s.ScheduleTime);
        }
    }
    m_lastTick = dtNow;
}

void ScheduleRunner::Timer1_Timer()
{
    try {
        if (m_state.Settings.Action == ScheduleAction::None) {
            m_view.SetTimerEnabled(false);
            return;
        }
        const QDateTime dtNow = m_ctx.clock.Now();
        FollowTheClock(dtNow);
        ++m_intStartupTicks;
        if (m_intStartupTicks <= 3)
            return;
        m_intStartupTicks = 5;
        // One run at a time: a tick during any long command waits for a later tick.
        if (LongCommand::Running())
            return;
        if (m_resumeWaitUntil.isValid() && dtNow < m_resumeWaitUntil)
            return;
        if (m_state.LastScheduledRun.date() == dtNow.date())
            return;
        if (dtNow < m_state.ScheduleDue)
            return;
        RunSchedule(dtNow);
    } catch (...) {
        m_ctx.view.SetBusy(false);
        SwitchOff();
    }
}

void ScheduleRunner::RunSchedule(const QDateTime& dtStart)
{
    m_ctx.view.SetBusy(true);
    if (!TimeBackup()) {
        // Entries were left untried: the day is not done, and a run that cannot get
        // through its list stays off until the user sets the schedule again.
        m_ctx.view.SetBusy(false);
        SwitchOff();
        return;
    }
    // Stamped with the start: a run that ends after midnight still belongs to its own day,
    // and the next day's run must not be skipped for it.
    m_state.LastScheduledRun = dtStart;
    m_state.LastScheduledRunText = DateTimeText(dtStart);
    m_view.ShowIndicator(ScheduleIndicator::SaveDone, ResString(188));
    StampTheRun(dtStart);
    const ScheduleSettings& s = m_state.Settings;
    if (s.ScheduleOption != ScheduleKind::Once)
        m_state.ScheduleDue =
            AtTimeOfDay(OccurrenceOnOrAfter(s.ScheduleOption, s.EveryWeekday, s.EveryMonthDay,
                                            dtStart.date().addDays(1)),
                        s.ScheduleTime);
    if (m_ctx.view.PlaySoundTicked())
        m_ctx.platform.PlayWaveSound(QStringLiteral("BACKUP"));
    m_ctx.view.SetBusy(false);
}

bool ScheduleRunner::TimeBackup()
{
    const LongCommand running;
    Catalogue& catalogue = m_ctx.catalogue;
    MainView& view = m_ctx.view;
    const bool bTray = m_view.InTray();
    if (bTray)
        m_view.ShowTrayBusy(true);
    bool bAllTried = true;
    try {
        // The count is read each turn: the window stays alive while entries are copied.
        for (int i = 0; i < catalogue.Count(); ++i) {
            const QString strRecord = catalogue.Record(i);
            if (strRecord.endsWith(QLatin1Char('@'))) {
                // A failed entry is reported by the backup itself; the run goes on with
                // the next one.
                try {
                    const EntryFields f = ParseEntry(strRecord);
                    m_backups.CheckandBackup(i, f.FileName, f.SourcePath, f.BackupDir,
                                             f.FinalBackupDir, f.BackupPath, f.BackupDate);
                } catch (const FileError&) {
                } catch (const std::exception&) {
                }
            }
            if (i < catalogue.Count()) {
                view.SetBackup(i);
                view.MoveScrollBar(i);
            }
        }
        view.SetIndex(catalogue.Count() - 1);
    } catch (...) {
        bAllTried = false;
    }
    if (bTray)
        m_view.ShowTrayBusy(false);
    return bAllTried;
}

void ScheduleRunner::mnuBackupAll_Click()
{
    // Copying the entries again over a run that is still copying them would only race it.
    if (LongCommand::Running())
        return;
    m_view.ShowTrayBusy(true);
    m_ctx.view.SetBusy(true);
    try {
        m_backups.BackupAll();
    } catch (...) {
    }
    m_ctx.view.SetBusy(false);
    m_view.ShowTrayBusy(false);
}
