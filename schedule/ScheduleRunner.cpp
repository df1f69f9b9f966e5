#include "schedule/ScheduleRunner.h"

#include "config/Catalogue.h"
#include "config/ConfigFile.h"
#include "config/ErrorGuard.h"
#include "engine/BackupFolders.h"
#include "engine/EngineContext.h"
#include "engine/EntryBackup.h"
#include "engine/LongCommand.h"
#include "engine/MainView.h"
#include "engine/SourceRules.h"
#include "platform/Clock.h"
#include "platform/DesktopNotifier.h"
#include "platform/FileError.h"
#include "platform/Platform.h"
#include "platform/QuietRun.h"
#include "schedule/CollectingPrompter.h"
#include "schedule/ScheduleLoader.h"
#include "schedule/ScheduleView.h"

#include <QRandomGenerator>
#include <QSet>

#include <exception>

ScheduleRunner::ScheduleRunner(EngineContext& context, EntryBackup& backups, ScheduleView& view,
                               ScheduleState state)
    : m_ctx(context), m_backups(backups), m_view(view), m_state(std::move(state)),
      m_report(RunReport::Load())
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
    const QDateTime dtNow = m_ctx.clock.Now();
    PlanCatchUp(dtNow);
    if (m_state.LastScheduledRun.date() == dtNow.date()) {
        ShowRunResult();
        // Today's run left entries behind before the program was closed: they are tried
        // again as they would have been.
        if (m_report.Scheduled && m_report.FailedCount() > 0 &&
            m_report.Started.date() == dtNow.date())
            m_nextRetry = dtNow.addSecs(RetrySeconds);
    } else if (s.ScheduleOption != ScheduleKind::Once)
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
            NoteResume(dtNow);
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

bool ScheduleRunner::MissedOccurrence(const QDateTime& dtNow) const
{
    const ScheduleSettings& s = m_state.Settings;
    if (s.Action == ScheduleAction::None || s.ScheduleOption == ScheduleKind::Once)
        return false; // a once schedule whose moment passed runs anyway
    if (!m_state.LastScheduledRun.isValid() || m_state.LastScheduledRun.date() == dtNow.date())
        return false;
    const QDate dToday = dtNow.date();
    QDateTime dtLatest =
        AtTimeOfDay(OccurrenceOnOrAfter(s.ScheduleOption, s.EveryWeekday, s.EveryMonthDay, dToday),
                    s.ScheduleTime);
    if (dtLatest.date() != dToday || dtLatest > dtNow)
        dtLatest =
            AtTimeOfDay(OccurrenceBefore(s.ScheduleOption, s.EveryWeekday, s.EveryMonthDay, dToday),
                        s.ScheduleTime);
    // By day, as the stamp counts: a stamp written as a date alone still covers its day.
    return dtLatest.isValid() && dtLatest <= dtNow &&
           m_state.LastScheduledRun.date() < dtLatest.date() && dtNow < m_state.ScheduleDue;
}

void ScheduleRunner::PlanCatchUp(const QDateTime& dtNow)
{
    if (m_catchUpAt.isValid() || !MissedOccurrence(dtNow))
        return;
    int intOn = 1;
    if (ReadScheduleNumber(m_ctx.config.ReadConfigString(UnattendedSection, MissedRunsKey),
                           intOn) &&
        intOn == 0)
        return;
    m_catchUpAt = dtNow.addSecs(
        QRandomGenerator::global()->bounded(CatchUpMinSeconds, CatchUpMaxSeconds + 1));
}

void ScheduleRunner::NoteResume(const QDateTime& dtNow)
{
    // logind's signal and the clock's jump both tell of one wake-up: the first one counts.
    if (!m_resumeWaitUntil.isValid() || m_resumeWaitUntil <= dtNow)
        m_resumeWaitUntil = dtNow.addSecs(
            QRandomGenerator::global()->bounded(CatchUpMinSeconds, CatchUpMaxSeconds + 1));
    PlanCatchUp(dtNow);
}

void ScheduleRunner::CheckOverdue(const QDateTime& dtNow)
{
    const ScheduleSettings& s = m_state.Settings;
    if (!m_pNotifier || s.Action == ScheduleAction::None || !m_report.LastSuccess.isValid())
        return;
    const int intDays = s.ScheduleOption == ScheduleKind::Weekly    ? 14
                        : s.ScheduleOption == ScheduleKind::Monthly ? 62
                                                                    : 2;
    if (m_report.LastSuccess.addDays(intDays) > dtNow)
        return;
    const QString strToday = dtNow.date().toString(Qt::ISODate);
    if (m_ctx.config.ReadConfigString(UnattendedSection, OverdueNoticeKey) == strToday)
        return;
    m_ctx.config.WriteConfigString(UnattendedSection, OverdueNoticeKey, strToday);
    m_pNotifier->Notify(DesktopNotifier::Kind::Overdue, VxText("unattended.overdueTitle"),
                        VxText("unattended.overdueBody")
                            .arg(m_report.LastSuccess.daysTo(dtNow))
                            .arg(m_report.LastSuccess.toString(QStringLiteral("yyyy/M/d HH:mm"))),
                        false, VxText("unattended.openReport"));
}

void ScheduleRunner::Resumed()
{
    NoteResume(m_ctx.clock.Now());
}

void ScheduleRunner::Timer1_Timer()
{
    try {
        // A once schedule is off after its run, but its failed entries are still retried.
        if (m_state.Settings.Action == ScheduleAction::None && !m_nextRetry.isValid()) {
            m_view.SetTimerEnabled(false);
            return;
        }
        const QDateTime dtNow = m_ctx.clock.Now();
        FollowTheClock(dtNow);
        ++m_intStartupTicks;
        if (m_intStartupTicks <= 3)
            return;
        m_intStartupTicks = 5;
        CheckOverdue(dtNow);
        // One run at a time: a tick during any long command waits for a later tick.
        if (LongCommand::Running())
            return;
        if (m_resumeWaitUntil.isValid() && dtNow < m_resumeWaitUntil)
            return;
        if (m_nextRetry.isValid() && dtNow >= m_nextRetry) {
            // Retries stop at the next scheduled time: that run tries every entry anyway.
            if (m_state.Settings.Action != ScheduleAction::None && dtNow >= m_state.ScheduleDue &&
                m_state.LastScheduledRun.date() != dtNow.date())
                m_nextRetry = QDateTime();
            else {
                RetryFailed();
                return;
            }
        }
        if (m_state.Settings.Action == ScheduleAction::None)
            return;
        if (m_state.LastScheduledRun.date() == dtNow.date())
            return;
        if (dtNow < m_state.ScheduleDue) {
            if (!m_catchUpAt.isValid() || dtNow < m_catchUpAt)
                return;
            m_catchUpAt = QDateTime();
            // Checked again: a run may have been made in the meantime.
            if (!MissedOccurrence(dtNow))
                return;
        }
        m_catchUpAt = QDateTime();
        RunSchedule(dtNow);
    } catch (...) {
        m_ctx.view.busy.SetBusy(false);
        SwitchOff();
    }
}

void ScheduleRunner::RunSchedule(const QDateTime& dtStart)
{
    m_ctx.view.busy.SetBusy(true);
    if (!TimeBackup()) {
        // Entries were left untried: the day is not done, and a run that cannot get
        // through its list stays off until the user sets the schedule again.
        m_ctx.view.busy.SetBusy(false);
        SwitchOff();
        return;
    }
    // Stamped with the start: a run that ends after midnight still belongs to its own day,
    // and the next day's run must not be skipped for it.
    m_state.LastScheduledRun = dtStart;
    m_state.LastScheduledRunText = DateTimeText(dtStart);
    // The day is stamped so that it does not run again tick after tick; entries that
    // failed are tried again half-hourly, and the picture says the day failed until then.
    StampTheRun(dtStart);
    m_nextRetry =
        m_report.FailedCount() > 0 ? m_ctx.clock.Now().addSecs(RetrySeconds) : QDateTime();
    ShowRunResult();
    NoticeProblem();
    m_view.RunReported(m_report);
    const ScheduleSettings& s = m_state.Settings;
    if (s.ScheduleOption != ScheduleKind::Once)
        m_state.ScheduleDue =
            AtTimeOfDay(OccurrenceOnOrAfter(s.ScheduleOption, s.EveryWeekday, s.EveryMonthDay,
                                            dtStart.date().addDays(1)),
                        s.ScheduleTime);
    if (m_ctx.view.settings.PlaySoundTicked())
        m_ctx.platform.PlayWaveSound(QStringLiteral("BACKUP"));
    m_ctx.view.busy.SetBusy(false);
}

bool ScheduleRunner::TimeBackup()
{
    // The count is read each turn: the window stays alive while entries are copied.
    return UnattendedRun(
        [](int, const QString& strRecord) { return strRecord.endsWith(QLatin1Char('@')); }, true,
        false);
}

bool ScheduleRunner::UnattendedRun(const std::function<bool(int, const QString&)>& pick,
                                   bool bScheduled, bool bMerge)
{
    const LongCommand running;
    // Idle disk priority and sleep held off until the run ends.
    const QuietRun quiet;
    Catalogue& catalogue = m_ctx.catalogue;
    MainView& view = m_ctx.view;
    // The run's own engine, speaking through a prompter that keeps every message instead of
    // opening a box nobody is there to answer.
    CollectingPrompter collector;
    EngineContext ctx{m_ctx.platform, collector, m_ctx.clock, catalogue, m_ctx.config, view};
    SourceRules rules(ctx);
    BackupFolders folders(ctx, rules);
    EntryBackup backups(ctx, rules, folders);
    backups.AfterCopy = m_backups.AfterCopy;

    RunReport run;
    run.Scheduled = bScheduled;
    run.Started = m_ctx.clock.Now();
    const bool bTray = m_view.InTray();
    if (bTray)
        m_view.ShowTrayBusy(true);
    bool bAllTried = true;
    try {
        for (int i = 0; i < catalogue.Count(); ++i) {
            const QString strRecord = catalogue.Record(i);
            if (pick(i, strRecord)) {
                collector.SetEntry(i);
                RunReport::Entry entry;
                QStringList lstEscaped;
                try {
                    const EntryFields f = ParseEntry(strRecord);
                    entry.Name = f.FileName;
                    entry.Source = f.SourcePath;
                    backups.CheckandBackup(i, f.FileName, f.SourcePath, f.BackupDir,
                                           f.FinalBackupDir, f.BackupPath, f.BackupDate);
                } catch (const FileError& error) {
                    lstEscaped << (error.detail.isEmpty() ? FileErrorText(error.code)
                                                          : FileErrorText(error.code) +
                                                                QLatin1Char(' ') + error.detail);
                } catch (const std::exception& error) {
                    lstEscaped << QString::fromUtf8(error.what());
                }
                collector.SetEntry(-1);
                for (const CollectingPrompter::Message& m : collector.MessagesOf(i))
                    entry.Causes << m.Text;
                entry.Causes << lstEscaped;
                const QString strAfter = i < catalogue.Count() ? catalogue.Record(i) : strRecord;
                const EntryFields before = ParseEntry(strRecord);
                const EntryFields after = ParseEntry(strAfter);
                if (after.BackupDate != before.BackupDate || after.BackupPath != before.BackupPath)
                    entry.Outcome = RunReport::Result::Copied;
                else if (!entry.Causes.isEmpty())
                    entry.Outcome = RunReport::Result::Failed;
                else if (m_ctx.platform.TargetKind(before.SourcePath) < 1) {
                    // The check passes over a missing source without a word; unattended,
                    // that would be a failure nobody hears of.
                    entry.Outcome = RunReport::Result::Failed;
                    entry.Causes << before.FileName + QLatin1Char(' ') + ResString(211);
                } else
                    entry.Outcome = RunReport::Result::Unchanged;
                run.Entries.append(entry);
            }
            if (i < catalogue.Count()) {
                view.rows.SetBackup(i);
                view.rows.MoveScrollBar(i);
            }
        }
        view.fileList.SetIndex(catalogue.Count() - 1);
    } catch (...) {
        bAllTried = false;
    }
    if (bTray)
        m_view.ShowTrayBusy(false);
    for (const CollectingPrompter::Message& m : collector.MessagesOf(-1))
        run.General << m.Text;
    run.Finished = m_ctx.clock.Now();

    RunReport report = run;
    report.LastSuccess = m_report.LastSuccess;
    if (bMerge) {
        report = m_report;
        for (const RunReport::Entry& e : run.Entries) {
            bool bFound = false;
            for (RunReport::Entry& old : report.Entries) {
                if (old.Source == e.Source && old.Name == e.Name) {
                    old = e;
                    bFound = true;
                }
            }
            if (!bFound)
                report.Entries.append(e);
        }
        report.General = run.General;
        report.Finished = run.Finished;
    }
    if (bAllTried && !report.HasProblem())
        report.LastSuccess = run.Finished;
    m_report = report;
    m_report.Save();
    return bAllTried;
}

void ScheduleRunner::BackupVolumeMounted()
{
    const QDateTime dtNow = m_ctx.clock.Now();
    // Once: the retry it brings forward sets the next one half an hour on, or none.
    if (m_nextRetry.isValid() && m_nextRetry > dtNow)
        m_nextRetry = dtNow;
}

void ScheduleRunner::RetryFailed()
{
    if (LongCommand::Running())
        return;
    QSet<QString> failed;
    for (const RunReport::Entry& e : m_report.Entries)
        if (e.Outcome == RunReport::Result::Failed)
            failed.insert(e.Source);
    if (failed.isEmpty()) {
        m_nextRetry = QDateTime();
        return;
    }
    const QStringList lstBefore = m_report.FailureSignature();
    m_ctx.view.busy.SetBusy(true);
    UnattendedRun(
        [&failed](int, const QString& strRecord) {
            return failed.contains(ParseEntry(strRecord).SourcePath);
        },
        m_report.Scheduled, true);
    m_ctx.view.busy.SetBusy(false);
    if (m_report.FailedCount() > 0) {
        m_nextRetry = m_ctx.clock.Now().addSecs(RetrySeconds);
        // A retry that failed the same way says nothing new.
        if (m_report.FailureSignature() != lstBefore)
            NoticeProblem();
    } else
        m_nextRetry = QDateTime();
    ShowRunResult();
    m_view.RunReported(m_report);
}

void ScheduleRunner::ShowRunResult()
{
    const QDateTime dtNow = m_ctx.clock.Now();
    if (m_state.LastScheduledRun.date() != dtNow.date())
        return;
    if (m_report.Scheduled && m_report.Started.date() == dtNow.date() && m_report.FailedCount() > 0)
        m_view.ShowIndicator(ScheduleIndicator::Failed,
                             VxText("unattended.failedTip").arg(m_report.FailedCount()));
    else
        m_view.ShowIndicator(ScheduleIndicator::SaveDone, ResString(188));
}

void ScheduleRunner::NoticeProblem()
{
    if (!m_pNotifier || !m_report.HasProblem())
        return;
    m_pNotifier->Notify(
        DesktopNotifier::Kind::RunProblem, VxText("unattended.noticeTitle"),
        VxText("unattended.noticeBody").arg(m_report.FailedCount()).arg(m_report.FirstCause()),
        true, VxText("unattended.openReport"));
}

void ScheduleRunner::mnuBackupAll_Click()
{
    // Copying the entries again over a run that is still copying them would only race it.
    // The user who asked hears why nothing starts, unless the window is hidden, where no
    // box may wait for an answer.
    if (LongCommand::Running()) {
        if (!m_view.InTray())
            LongCommand::Refused(m_ctx.prompter);
        return;
    }
    m_view.ShowTrayBusy(true);
    m_ctx.view.busy.SetBusy(true);
    if (m_view.InTray()) {
        // Nobody watches the hidden window: no box, one notice, the report.
        UnattendedRun([](int, const QString&) { return true; }, false, false);
        if (m_ctx.view.settings.PlaySoundTicked())
            m_ctx.platform.PlayWaveSound(QStringLiteral("BACKUP"));
        m_ctx.view.busy.SetBusy(false);
        m_view.ShowTrayBusy(false);
        NoticeProblem();
        m_view.RunReported(m_report);
        return;
    }
    try {
        m_backups.BackupAll();
    } catch (...) {
    }
    m_ctx.view.busy.SetBusy(false);
    m_view.ShowTrayBusy(false);
}
