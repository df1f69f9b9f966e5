#include "schedule/ScheduleSaver.h"

#include "config/Catalogue.h"
#include "config/ConfigFile.h"
#include "config/ErrorGuard.h"
#include "platform/Platform.h"
#include "platform/Prompter.h"
#include "schedule/ScheduleDates.h"
#include "schedule/ScheduleSettings.h"

#include <functional>

namespace {

bool SameEntry(const EntryFields& a, const EntryFields& b)
{
    return a.valid && b.valid && a.SourcePath.compare(b.SourcePath, Qt::CaseInsensitive) == 0 &&
           a.BackupDir.compare(b.BackupDir, Qt::CaseInsensitive) == 0;
}

// The running entry that dialog copy intIndex was taken from: the same index while the
// catalogue kept its order, else the same source and backup folder; -1 when it is gone.
int RunningIndex(const Catalogue& catalogue, int intIndex, const EntryFields& copy,
                 const QList<bool>& lstTaken)
{
    if (intIndex < catalogue.Count() && !lstTaken.at(intIndex) &&
        SameEntry(ParseEntry(catalogue.Record(intIndex)), copy))
        return intIndex;
    for (int i = 0; i < catalogue.Count(); ++i) {
        if (!lstTaken.at(i) && SameEntry(ParseEntry(catalogue.Record(i)), copy))
            return i;
    }
    return -1;
}

void CarryTicks(Catalogue& catalogue, const QStringList& lstCopies)
{
    QList<bool> lstTaken(catalogue.Count(), false);
    for (int i = 0; i < lstCopies.size(); ++i) {
        const EntryFields copy = ParseEntry(lstCopies.at(i));
        const int j = RunningIndex(catalogue, i, copy, lstTaken);
        if (j < 0)
            continue;
        lstTaken[j] = true;
        QString strRecord = catalogue.Record(j);
        const bool bTicked = lstCopies.at(i).endsWith(QLatin1Char('@'));
        if (strRecord.endsWith(QLatin1Char('@')) != bTicked) {
            if (bTicked)
                strRecord += QLatin1Char('@');
            else
                strRecord.chop(1);
            catalogue.SetRecord(j, strRecord);
        }
    }
}

} // namespace

bool SaveSchedule(ConfigFile& config, Catalogue& catalogue, Prompter& prompter,
                  const QDateTime& dtNow, const ScheduleChoice& choice)
{
    const QDate dToday = dtNow.date();
    // The once day is held within its month, so what is written is the day shown.
    const QDate dOnce(choice.YearOnce, choice.MonthOnce,
                      ClampDay(choice.YearOnce, choice.MonthOnce, choice.DayOnce, dToday));
    const QDate dLastRun =
        OccurrenceBefore(choice.ChosenKind, choice.Week, choice.MonthDay, dToday);

    // The ticks reach the running catalogue only once the file holds them: after a failed
    // save the timer must not run by ticks that the next start will not find.
    Catalogue staged = catalogue;
    CarryTicks(staged, choice.Records);

    IniFile& ini = config.Ini();
    // The box names what really stopped the write; Retry writes the same text again.
    const std::function<bool(int)> fnBefore = ini.OnWriteFailed;
    ini.OnWriteFailed = [&prompter](int intCode) {
        return ShowFileErrorWithRetry(prompter, intCode) == Msg::Retry;
    };
    ini.BeginBatch();
    const auto write = [&](const QString& strKey, const QString& strValue) {
        config.WriteConfigString(ScheduleKey::Section, strKey, strValue);
    };
    write(ScheduleKey::SaveOnceDate, WallClock{dOnce, choice.ChosenTime}.Text());
    write(ScheduleKey::Action, QString::number(choice.ChosenAction));
    write(ScheduleKey::ScheduleOption, QString::number(choice.ChosenKind));
    write(ScheduleKey::EveryMonthDay, QString::number(choice.MonthDay));
    write(ScheduleKey::EveryWeekday, QString::number(choice.Week));
    write(ScheduleKey::ScheduleTime, TimeText(choice.ChosenTime));
    // Strictly before today, so that the new schedule may run on the day it is saved.
    write(ScheduleKey::BackupDate, WallClock{dLastRun, choice.ChosenTime}.Text());
    config.ClearConfigSection(QStringLiteral("BackupFile"));
    for (const QString& strRecord : staged.Records()) {
        const EntryKey entry = SplitEntryKey(strRecord);
        if (!entry.key.isEmpty() && entry.value.size() > 11)
            config.WriteBackupFileKey(entry.key, entry.value);
    }
    const bool bWritten = ini.CommitBatch();
    ini.OnWriteFailed = fnBefore;
    if (!bWritten)
        return false;
    CarryTicks(catalogue, choice.Records);
    return true;
}
