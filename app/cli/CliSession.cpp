/*
 * Runs one parsed command on a catalogue this process owns: it finds entries by name or path, then
 * lists them, backs them up, restores them (from the copy or as of a time) or performs the
 * scheduled run. Each engine call goes through a CliPrompter, so its message boxes become counted
 * lines on standard error. Comparing the prompter's complaint and decline counts before and after
 * each call is how a command learns of failure or refusal, and this sets the exit status. Commands
 * that may write the catalogue set m_bChanged, which the caller reads through Changed() to decide
 * on saving.
 */
#include "app/cli/CliSession.h"

#include "app/cli/CliOutput.h"
#include "app/cli/CliPrompter.h"
#include "app/cli/CliRequest.h"
#include "config/Catalogue.h"
#include "config/ConfigFile.h"
#include "config/ErrorGuard.h"
#include "display/EntryState.h"
#include "engine/BackupEngine.h"
#include "engine/MainView.h"
#include "engine/PathFunctions.h"
#include "engine/VersionRestore.h"
#include "engine/Versions.h"
#include "platform/Clock.h"
#include "platform/DesktopNotifier.h"
#include "platform/FileError.h"
#include "platform/Platform.h"
#include "schedule/RunReport.h"
#include "schedule/ScheduleLoader.h"
#include "schedule/ScheduleRunner.h"
#include "schedule/ScheduleView.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The schedule's window parts: an unattended run has none.
class QuietScheduleView : public ScheduleView
{
public:
    // Every call does nothing, and InTray answers false: there is no window or tray behind an
    // unattended run.
    void SetTimerEnabled(bool) override {}
    void ShowIndicator(ScheduleIndicator, const QString&) override {}
    void SetScheduleCaption(const QString&) override {}
    bool InTray() const override { return false; }
    void ShowTrayBusy(bool) override {}
};

// The entry's backup date with the mark that TakeScheduleMark removes taken off.
QString DateOf(const EntryFields& fields)
{
    QString strDate = fields.BackupDate;
    TakeScheduleMark(strDate);
    return strDate;
}

} // namespace

CliSession::CliSession(Platform& platform, Clock& clock, Catalogue& catalogue, ConfigFile& config,
                       const MainView& view, CliOutput& output)
    : m_platform(platform), m_clock(clock), m_catalogue(catalogue), m_config(config), m_view(view),
      m_output(output)
{
}

// Any state that is neither Normal nor Modified, including values this switch does not list, is
// reported as NoSource.
QString CliSession::StateWord(int intState)
{
    switch (EntryState(intState)) {
    case EntryState::Normal:
        return QStringLiteral("Normal");
    case EntryState::Modified:
        return QStringLiteral("Modified");
    default:
        return QStringLiteral("NoSource");
    }
}

// Gives each name at most one catalogue index, the first record that matches it, and collapses
// duplicates. Naming an entry twice, or once by name and once by path, yields one index. Indexes
// follow the order of the names, and names that match nothing go to plstUnknown when it is given.
QList<int> CliSession::FindEntries(const QStringList& lstNames, QStringList* plstUnknown) const
{
    QList<int> lstIndexes;
    for (const QString& strName : lstNames) {
        // A host path (absolute or relative to the current folder) is matched by its
        // drive-letter form; a drive-letter path or a name as it stands.
        QString strDos;
        // Only a name with a slash, or "." and "..", is resolved against the current folder; a
        // bare word is compared as it stands.
        if (strName.contains(QLatin1Char('/')) || strName == QLatin1String(".") ||
            strName == QLatin1String(".."))
            strDos = m_platform.DosPathOf(QDir::cleanPath(QFileInfo(strName).absoluteFilePath()));
        int intFound = -1;
        // The search stops at the first match, so when two entries share a name the earlier one
        // wins.
        for (int i = 0; i < m_catalogue.Count() && intFound < 0; ++i) {
            const EntryFields f = ParseEntry(m_catalogue.Record(i));
            // A name as the list shows it finds its entry too.
            if (f.FileName.compare(strName, Qt::CaseInsensitive) == 0 ||
                DriveTable::ShownText(f.FileName).compare(strName, Qt::CaseInsensitive) == 0 ||
                SamePath(f.SourcePath, strName) ||
                (!strDos.isEmpty() && SamePath(f.SourcePath, strDos)))
                intFound = i;
        }
        if (intFound < 0) {
            if (plstUnknown)
                plstUnknown->append(strName);
        } else if (!lstIndexes.contains(intFound)) {
            lstIndexes.append(intFound);
        }
    }
    return lstIndexes;
}

// For the named commands every name is resolved first. A single unknown name ends the command with
// Usage before any entry is touched.
int CliSession::Run(const CliRequest& request)
{
    QList<int> lstIndexes;
    if (request.action == CliRequest::Backup || request.action == CliRequest::Restore ||
        request.action == CliRequest::Versions) {
        QStringList lstUnknown;
        lstIndexes = FindEntries(request.names, &lstUnknown);
        if (!lstUnknown.isEmpty()) {
            for (const QString& strName : lstUnknown)
                m_output.Err(VxText("cli.error.unknown").arg(strName));
            return CliExit::Usage;
        }
    }
    switch (request.action) {
    case CliRequest::List:
        return List(request.json);
    case CliRequest::Backup:
        return Backup(lstIndexes, false);
    case CliRequest::BackupAll:
        return Backup(lstIndexes, true);
    case CliRequest::Restore:
        if (request.at.isValid())
            return RestoreAt(lstIndexes, request.at, request.yes);
        return Restore(lstIndexes, request.yes);
    case CliRequest::Versions:
        // value(0, -1) yields -1 for an empty list, which ListVersions answers with Usage.
        return ListVersions(lstIndexes.value(0, -1), request.json);
    case CliRequest::Scheduled:
        return Scheduled();
    default:
        m_output.Err(VxText("cli.error.onecommand"));
        return CliExit::Usage;
    }
}

// Writes each entry as one tab-separated line, or gathers all of them into one indented JSON array
// written at the end.
int CliSession::List(bool bJson)
{
    QJsonArray entries;
    for (int i = 0; i < m_catalogue.Count(); ++i) {
        const EntryStatus status =
            DecideCurrentState(m_platform, m_catalogue.Record(i), &m_catalogue.Records());
        const EntryFields f = ParseEntry(m_catalogue.Record(i));
        QString strSource = f.SourcePath;
        QString strCopy = f.BackupPath;
        // When the platform throws FileError for a path, the catch keeps the stored path, so one
        // unmappable entry does not stop the listing.
        try {
            strSource = m_platform.HostPathOf(f.SourcePath);
        } catch (const FileError&) {
        }
        try {
            if (!f.BackupPath.isEmpty())
                strCopy = m_platform.HostPathOf(f.BackupPath);
        } catch (const FileError&) {
        }
        const QString strState = StateWord(int(status.state));
        if (bJson) {
            QJsonObject entry;
            entry.insert(QStringLiteral("name"), DriveTable::ShownText(f.FileName));
            entry.insert(QStringLiteral("source"), strSource);
            entry.insert(QStringLiteral("sourcePath"), f.SourcePath);
            entry.insert(QStringLiteral("state"), strState);
            entry.insert(QStringLiteral("lastBackup"), DateOf(f));
            entry.insert(QStringLiteral("copy"), strCopy);
            // A record ending in '@' counts as ticked for the scheduled run, the same test
            // Scheduled uses.
            entry.insert(QStringLiteral("scheduled"), m_catalogue.Record(i).endsWith(u'@'));
            entries.append(entry);
        } else {
            m_output.Out(DriveTable::ShownText(f.FileName) + QLatin1Char('\t') + strSource +
                         QLatin1Char('\t') + strState + QLatin1Char('\t') + DateOf(f));
        }
    }
    if (bJson)
        m_output.Out(QString::fromUtf8(QJsonDocument(entries).toJson(QJsonDocument::Indented))
                         .trimmed());
    return CliExit::Done;
}

// Writes a failure line for each given entry that is not ok and Normal, and returns true only when
// there was none. Indexes outside the catalogue are skipped, not counted as failures.
bool CliSession::ReportUnfinished(const QList<int>& lstIndexes)
{
    bool bAllDone = true;
    for (int i : lstIndexes) {
        if (i < 0 || i >= m_catalogue.Count())
            continue;
        // Right after the backup its own record is the answer: a folder whose update
        // completed was just walked by the update's own rules, and walking it again would
        // only double the time.
        const EntryStatus status =
            DecideEntryState(m_platform, m_catalogue.Record(i), &m_catalogue.Records());
        if (status.ok && status.state == EntryState::Normal)
            continue;
        bAllDone = false;
        m_output.Err(VxText("cli.failed")
                         .arg(DriveTable::ShownText(ParseEntry(m_catalogue.Record(i)).FileName),
                              StateWord(int(status.state))));
    }
    return bAllDone;
}

// Marks the session changed before any backup runs. The exit is Failed if any backed-up entry is
// not Normal afterwards or any box complained, and Done otherwise.
int CliSession::Backup(const QList<int>& lstIndexes, bool bAll)
{
    CliPrompter prompter(m_output);
    BackupEngine engine(m_platform, prompter, m_clock, m_catalogue, m_config, m_view);
    m_bChanged = true;
    QList<int> lstDone = lstIndexes;
    // For BackupAll the indexes passed in are empty, so every entry is checked afterwards.
    if (bAll) {
        engine.Backups.BackupAll();
        lstDone.clear();
        for (int i = 0; i < m_catalogue.Count(); ++i)
            lstDone.append(i);
    } else {
        // Each named entry as its row's backup button backs it up. Entries found by their
        // record, so that one removed meanwhile (in the running program) is not confused
        // with the entry that took its place.
        QStringList lstRecords;
        for (int i : lstIndexes)
            lstRecords.append(m_catalogue.Record(i));
        lstDone.clear();
        for (const QString& strRecord : lstRecords) {
            const int i = m_catalogue.Records().indexOf(strRecord);
            // A record no longer found is skipped without a message and left out of the check that
            // follows.
            if (i < 0)
                continue;
            engine.cmdBackup_Click(i);
            lstDone.append(i);
        }
    }
    const bool bAllDone = ReportUnfinished(lstDone);
    if (!bAllDone)
        return CliExit::Failed;
    // All entries Normal is not enough: a complaint from any box during the backups also makes the
    // exit Failed.
    if (prompter.Complaints() > 0) {
        m_output.Err(VxText("cli.failed.messages"));
        return CliExit::Failed;
    }
    return CliExit::Done;
}

// Returns Usage, before marking anything changed, when the confirmation can neither be asked nor
// answered yes in advance. A rise in declines means the confirmation was refused, and a rise in
// complaints means the restore reported trouble. Either one fails the command while the remaining
// entries still go on.
int CliSession::Restore(const QList<int>& lstIndexes, bool bYes)
{
    if (!bYes && !m_output.CanAsk()) {
        m_output.Err(VxText("cli.error.noterminal"));
        return CliExit::Usage;
    }
    CliPrompter prompter(m_output);
    prompter.AskQuestions(true, bYes);
    BackupEngine engine(m_platform, prompter, m_clock, m_catalogue, m_config, m_view);
    m_bChanged = true;
    int intResult = CliExit::Done;
    QStringList lstRecords;
    for (int i : lstIndexes)
        lstRecords.append(m_catalogue.Record(i));
    // As in Backup, records are taken before any restore and each is found again by indexOf; a
    // missing one is skipped.
    for (const QString& strRecord : lstRecords) {
        const int i = m_catalogue.Records().indexOf(strRecord);
        if (i < 0)
            continue;
        const QString strName = DriveTable::ShownText(ParseEntry(strRecord).FileName);
        const int intComplaints = prompter.Complaints();
        const int intDeclined = prompter.Declined();
        engine.cmdRestore_Click(i);
        // Declines are checked first, so an entry that was refused is reported as declined even if
        // a box also complained.
        if (prompter.Declined() > intDeclined) {
            m_output.Err(VxText("cli.failed.declined").arg(strName));
            intResult = CliExit::Failed;
        } else if (prompter.Complaints() > intComplaints) {
            m_output.Err(VxText("cli.failed.restore").arg(strName));
            intResult = CliExit::Failed;
        }
    }
    return intResult;
}

// Lists the entry's own versions as time, size and path lines, or as JSON that also gives the file
// within the entry and where it would restore to. An index out of range gives Usage, and a
// FileError gives its text and Failed.
int CliSession::ListVersions(int intIndex, bool bJson)
{
    if (intIndex < 0 || intIndex >= m_catalogue.Count())
        return CliExit::Usage;
    const EntryFields f = ParseEntry(m_catalogue.Record(intIndex));
    std::vector<VersionFile> lstVersions;
    try {
        lstVersions = OwnVersions(m_platform, m_catalogue.Records(), f);
    } catch (const FileError& error) {
        m_output.Err(FileErrorText(error.code));
        return CliExit::Failed;
    }
    QJsonArray versions;
    for (const VersionFile& v : lstVersions) {
        const QString strTime = v.dtTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        const QString strPath = DriveTable::DecodeHostPath(v.hostPath);
        if (bJson) {
            QJsonObject version;
            version.insert(QStringLiteral("time"), strTime);
            version.insert(QStringLiteral("size"), v.lngSize);
            version.insert(QStringLiteral("path"), strPath);
            version.insert(QStringLiteral("file"), v.strRelative);
            version.insert(QStringLiteral("restoresTo"),
                           DriveTable::ShownText(VersionTargetPath(f, v)));
            versions.append(version);
        } else {
            m_output.Out(strTime + QLatin1Char('\t') + QString::number(v.lngSize) +
                         QLatin1Char('\t') + strPath);
        }
    }
    if (bJson)
        m_output.Out(QString::fromUtf8(QJsonDocument(versions).toJson(QJsonDocument::Indented))
                         .trimmed());
    return CliExit::Done;
}

// For each entry, takes the versions as of dtAt. No version, a failed check of the copy, a refused
// confirmation or a failed restore each fails the command, while the other entries still go on.
int CliSession::RestoreAt(const QList<int>& lstIndexes, const QDateTime& dtAt, bool bYes)
{
    if (!bYes && !m_output.CanAsk()) {
        m_output.Err(VxText("cli.error.noterminal"));
        return CliExit::Usage;
    }
    CliPrompter prompter(m_output);
    prompter.AskQuestions(true, bYes);
    BackupEngine engine(m_platform, prompter, m_clock, m_catalogue, m_config, m_view);
    m_bChanged = true;
    const QString strAt = dtAt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    int intResult = CliExit::Done;
    for (int i : lstIndexes) {
        const EntryFields f = ParseEntry(m_catalogue.Record(i));
        std::vector<VersionFile> lstAt;
        try {
            // After a FileError the message is written and lstAt stays empty, so the no-version
            // message and Failed follow as well.
            lstAt = VersionsAsOf(OwnVersions(m_platform, m_catalogue.Records(), f), dtAt);
        } catch (const FileError& error) {
            m_output.Err(FileErrorText(error.code));
        }
        if (lstAt.empty()) {
            m_output.Err(
                VxText("versions.error.none").arg(DriveTable::ShownText(f.FileName), strAt));
            intResult = CliExit::Failed;
            continue;
        }
        // A folder as of the time: the files replaced since then come from their versions,
        // every other file from the current copy, which held it then too. So the copy is
        // restored first, where there is one, and the versions over it.
        bool bCopyThere = false;
        // The copy is restored first only when the first version names a file within the entry,
        // the entry has a backup path, and PathKind returns 1 for that path.
        if (!lstAt.front().strRelative.isEmpty() && !f.BackupPath.isEmpty()) {
            try {
                bCopyThere = m_platform.PathKind(f.BackupPath) == 1;
            } catch (const FileError& error) {
                m_output.Err(FileErrorText(error.code));
                intResult = CliExit::Failed;
                continue;
            }
        }
        if (bCopyThere) {
            const int intComplaints = prompter.Complaints();
            const int intDeclined = prompter.Declined();
            engine.cmdRestore_Click(i);
            // A declined or complaining copy restore skips all of this entry's versions.
            if (prompter.Declined() > intDeclined) {
                m_output.Err(VxText("cli.failed.declined").arg(f.FileName));
                intResult = CliExit::Failed;
                continue;
            }
            if (prompter.Complaints() > intComplaints) {
                m_output.Err(VxText("cli.failed.restore").arg(f.FileName));
                intResult = CliExit::Failed;
                continue;
            }
        }
        for (const VersionFile& v : lstAt) {
            const int intComplaints = prompter.Complaints();
            const int intDeclined = prompter.Declined();
            // bDone is true only when RestoreVersion returns -1; any other value, or a new
            // complaint, reports this version as not restored.
            const bool bDone = RestoreVersion(engine.Context, f, v) == -1;
            // The shown name is the entry's, or for a file within it the entry name and relative
            // path joined by a backslash, e.g. Docs\a.txt.
            const QString strName = DriveTable::ShownText(
                v.strRelative.isEmpty() ? f.FileName
                                        : f.FileName + QLatin1Char('\\') + v.strRelative);
            if (prompter.Declined() > intDeclined) {
                m_output.Err(VxText("cli.failed.declined").arg(strName));
                intResult = CliExit::Failed;
            } else if (!bDone || prompter.Complaints() > intComplaints) {
                m_output.Err(VxText("versions.failed.restore").arg(strName, strAt));
                intResult = CliExit::Failed;
            }
        }
    }
    return intResult;
}

// Performs the scheduled run once when it is due, then checks every ticked entry. No schedule, or
// not due, ends in Done with a message. After a run, Done needs every ticked entry Normal, no
// complaint and a run recorded today. Otherwise the report's causes are written and one desktop
// notice is sent before Failed is returned.
int CliSession::Scheduled()
{
    CliPrompter prompter(m_output);
    BackupEngine engine(m_platform, prompter, m_clock, m_catalogue, m_config, m_view);
    const QDateTime dtNow = m_clock.Now();
    ScheduleLoader loader(m_config, dtNow);
    ScheduleState state = loader.LoadSchedule();
    const ScheduleSettings& s = state.Settings;
    if (s.Action == ScheduleAction::None) {
        m_output.Err(VxText("cli.scheduled.none"));
        return CliExit::Done;
    }
    // The timer also wakes for a run the machine slept through: the due moment is the
    // latest occurrence up to now, and the day counts as served once a run on or after it
    // is recorded.
    if (s.ScheduleOption != ScheduleKind::Once) {
        // Example: for an occurrence every day at 02:00 checked at 01:00, today 02:00 lies ahead,
        // so the due moment becomes yesterday 02:00. A run recorded yesterday at 02:05 is then on
        // or after it, and the run is not due.
        QDateTime dtDue = AtTimeOfDay(
            OccurrenceOnOrAfter(s.ScheduleOption, s.EveryWeekday, s.EveryMonthDay, dtNow.date()),
            s.ScheduleTime);
        if (dtDue > dtNow)
            dtDue = AtTimeOfDay(
                OccurrenceBefore(s.ScheduleOption, s.EveryWeekday, s.EveryMonthDay, dtNow.date()),
                s.ScheduleTime);
        if (state.LastScheduledRun.isValid() && state.LastScheduledRun >= dtDue) {
            m_output.Err(VxText("cli.scheduled.notdue"));
            return CliExit::Done;
        }
        state.ScheduleDue = dtDue;
    }
    // A once-only schedule keeps the due moment the loader read. For any kind, a run already
    // recorded today also counts as not due.
    if (dtNow < state.ScheduleDue || state.LastScheduledRun.date() == dtNow.date()) {
        m_output.Err(VxText("cli.scheduled.notdue"));
        return CliExit::Done;
    }
    QuietScheduleView scheduleView;
    ScheduleRunner runner(engine.Context, engine.Backups, scheduleView, state);
    // Marked changed only here, so a check that found nothing due leaves the file untouched.
    m_bChanged = true;
    // The run is the timer's own: its first ticks after a start only count.
    for (int i = 0; i < 5 && runner.State().LastScheduledRun.date() != dtNow.date(); ++i)
        runner.Timer1_Timer();
    // The ticked entries are read after the run, by the '@' at the end of their records.
    QList<int> lstTicked;
    for (int i = 0; i < m_catalogue.Count(); ++i)
        if (m_catalogue.Record(i).endsWith(QLatin1Char('@')))
            lstTicked.append(i);
    QStringList lstFailed;
    for (int i : lstTicked) {
        const EntryStatus status =
            DecideEntryState(m_platform, m_catalogue.Record(i), &m_catalogue.Records());
        if (!status.ok || status.state != EntryState::Normal)
            lstFailed.append(DriveTable::ShownText(ParseEntry(m_catalogue.Record(i)).FileName));
    }
    // When the ticks end without a run recorded today, bRan is false, and that alone makes the
    // exit Failed.
    const bool bRan = runner.State().LastScheduledRun.date() == dtNow.date();
    if (lstFailed.isEmpty() && prompter.Complaints() == 0 && bRan)
        return CliExit::Done;
    // What the run's boxes would have said, as the window's report keeps it.
    const RunReport& report = runner.LastReport();
    int intCollected = 0;
    for (const RunReport::Entry& e : report.Entries) {
        for (const QString& strCause : e.Causes) {
            m_output.Err(e.Name + QStringLiteral(": ") + strCause);
            ++intCollected;
        }
    }
    for (const QString& strCause : report.General) {
        m_output.Err(strCause);
        ++intCollected;
    }
    // Its result is not needed, as the exit is already Failed here; it only adds a line for each
    // unfinished entry.
    ReportUnfinished(lstTicked);
    if (prompter.Complaints() > 0 || intCollected > 0)
        m_output.Err(VxText("cli.failed.messages"));
    // Nobody is waiting at an unattended run: one notice says it went wrong, through the
    // same notifier as the window's runs.
    DesktopNotifier notifier;
    // The body names the failed entries joined with "、", or gives the general failure message when
    // every ticked entry is Normal.
    notifier.Notify(DesktopNotifier::Kind::RunProblem, VxText("cli.scheduled.failed"),
                    VxText("cli.scheduled.failedbody")
                        .arg(lstFailed.isEmpty() ? VxText("cli.failed.messages")
                                                 : lstFailed.join(QStringLiteral("、"))),
                    true);
    // Called before Failed is returned, so the replies to the notice are waited for while this
    // process still runs.
    notifier.WaitForReplies();
    return CliExit::Failed;
}
