/*
 * Drives a ScheduleRunner through a ScheduleFixture whose clock moves only when the test ticks it.
 * Every test follows the same order: WriteSchedule and AddFile set up the [Schedule] keys and the
 * entries, Load starts the runner, then Tick advances time, one second per tick unless a second
 * argument gives another step. After that, lstRuns, the stored keys, the copied files and the
 * played sounds are checked. AfterCopy hooks run inside a copy, so a test can move the clock, tick
 * or call Timer1_Timer in the middle of a run. Daily gives the baseline schedule and Read returns
 * what a copy holds.
 */
#include "engine/LongCommand.h"
#include "schedule/ScheduleSaver.h"
#include "tests/schedule/ScheduleFixture.h"

#include <QFile>
#include <QStandardPaths>
#include <QTest>

#include <optional>
#include <unistd.h>

// The one-second timer driven by the test clock: when the scheduled backup runs, that it
// runs once per due day, never over another long command, and what it leaves written.
class tst_ScheduleRunner : public QObject
{
    Q_OBJECT

private slots:
    // Test mode points QStandardPaths lookups at test locations, so files written there stay apart
    // from the user's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void FirstRunAtItsTime_data();
    void FirstRunAtItsTime();
    void OnceDueYesterdayRunsAfterFourSeconds();
    void OnceDueDuringTheRun();
    void RunsOncePerDueDay_data();
    void RunsOncePerDueDay();
    void RunEndingAfterMidnightKeepsItsDay();
    void TickDuringScheduledRunStartsNothing();
    void TickDuringLongCommandStartsNothing_data();
    void TickDuringLongCommandStartsNothing();
    void FailedEntryDoesNotEndTheRun();
    void SavedScheduleIsNotOverwritten_data();
    void SavedScheduleIsNotOverwritten();
    void ResumeRunsOnceAfterAWait();
    void NoTickedEntry();
};

namespace {

const QDate Today(2024, 3, 5); // a Tuesday

// Builds a daily (option 1) schedule at 10:30 with Action 2, where only the last backup date
// varies. Callers change another key by appending a second pair for it after this list.
QList<QPair<QString, QString>> Daily(const QString& strBackupDate)
{
    return {{ScheduleKey::Action, QStringLiteral("2")},
            {ScheduleKey::SaveOnceDate, QStringLiteral("2024/3/1 08:00:00")},
            {ScheduleKey::ScheduleOption, QStringLiteral("1")},
            {ScheduleKey::EveryWeekday, QStringLiteral("3")},
            {ScheduleKey::EveryMonthDay, QStringLiteral("5")},
            {ScheduleKey::ScheduleTime, QStringLiteral("10:30:00")},
            {ScheduleKey::BackupDate, strBackupDate}};
}

// A missing or unopenable file gives an empty array, so a copy that was never made fails the
// comparison rather than the helper.
QByteArray Read(const QString& strHost)
{
    QFile file(strHost);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

void tst_ScheduleRunner::FirstRunAtItsTime_data()
{
    QTest::addColumn<QTime>("tLoad");
    // tRun is the moment of the single run expected. In the first row the ticks after the load
    // fall at 10:29:59, 10:30:00, 10:30:01 and 10:30:02, so the fourth, already past 10:30, runs
    // at 10:30:02.
    QTest::addColumn<QTime>("tRun");
    // The first check comes with the fourth tick after the load.
    QTest::newRow("two seconds before") << QTime(10, 29, 58) << QTime(10, 30, 2);
    // Here the fourth tick is 10:29:54, still early, so the run waits for the tick that reaches
    // 10:30:00 itself.
    QTest::newRow("ten seconds before") << QTime(10, 29, 50) << QTime(10, 30, 0);
    // Loaded a second after the set time, the run is still made that day at the fourth tick,
    // 10:30:05, because the last backup date is the day before.
    QTest::newRow("a second after") << QTime(10, 30, 1) << QTime(10, 30, 5);
}

// Thirty one-second ticks reach at least 10:30:20 in every row, past each expected run, so a
// single entry in lstRuns also shows that no second run followed.
void tst_ScheduleRunner::FirstRunAtItsTime()
{
    QFETCH(QTime, tLoad);
    QFETCH(QTime, tRun);
    ScheduleFixture sf(QDateTime(Today, tLoad));
    sf.WriteSchedule(Daily(QStringLiteral("2024/3/4 10:30:00")));
    sf.AddFile(QStringLiteral("a.txt"), true);
    sf.Load();
    // Load alone enables the timer for an active, valid schedule; nothing has run yet.
    QVERIFY(sf.scheduleView.bTimerEnabled);
    sf.Tick(30);
    QCOMPARE(sf.lstRuns, QList<QDateTime>{QDateTime(Today, tRun)});
    QCOMPARE(Read(sf.fx.drives.Host(QStringLiteral("D:\\Backup\\Docs\\a.txt"))),
             QByteArray("a.txt"));
    // After the run, the stored last backup date is the run's moment, in the text form
    // DateTimeText gives.
    QCOMPARE(sf.Key(ScheduleKey::BackupDate), DateTimeText(QDateTime(Today, tRun)));
    QCOMPARE(sf.fx.platform.lstSounds, QStringList{QStringLiteral("BACKUP")});
    // The main view's busy state must be cleared once the run is over.
    QVERIFY(!sf.fx.view.bBusy);
}

// A once schedule (option 0) whose date, 3/4 08:00, passed before the load: it runs on the fourth
// tick, 9:00:04, and its Action is then written back as 0.
void tst_ScheduleRunner::OnceDueYesterdayRunsAfterFourSeconds()
{
    ScheduleFixture sf(QDateTime(Today, QTime(9, 0)));
    auto keys = Daily(QStringLiteral("2024/3/1 10:30:00"));
    keys << qMakePair(ScheduleKey::ScheduleOption, QStringLiteral("0"))
         << qMakePair(ScheduleKey::SaveOnceDate, QStringLiteral("2024/3/4 08:00:00"));
    sf.WriteSchedule(keys);
    sf.AddFile(QStringLiteral("a.txt"), true);
    sf.Load();
    // Three ticks only reach 9:00:03, and the first check comes with the fourth.
    sf.Tick(3);
    QVERIFY(sf.lstRuns.isEmpty());
    sf.Tick(1);
    QCOMPARE(sf.lstRuns, QList<QDateTime>{QDateTime(Today, QTime(9, 0, 4))});
    QCOMPARE(sf.Key(ScheduleKey::Action), QStringLiteral("0"));
    QVERIFY(sf.scheduleView.bTimerEnabled);
    // One more timer call, with Action now 0, turns the timer off; the run itself left it on.
    sf.runner->Timer1_Timer();
    QVERIFY(!sf.scheduleView.bTimerEnabled);
}

void tst_ScheduleRunner::OnceDueDuringTheRun()
{
    // Set for today at 10:30 and the program left running from the morning.
    ScheduleFixture sf(QDateTime(Today, QTime(9, 0)));
    auto keys = Daily(QStringLiteral("2024/3/4 10:30:00"));
    keys << qMakePair(ScheduleKey::ScheduleOption, QStringLiteral("0"))
         << qMakePair(ScheduleKey::SaveOnceDate, QStringLiteral("2024/3/5 10:30:00"));
    sf.WriteSchedule(keys);
    sf.AddFile(QStringLiteral("a.txt"), true);
    sf.Load();
    // 2*24*60 ticks of 60 seconds cover two days from 9:00. Minute steps from 9:00 land exactly on
    // 10:30, hence the exact moment compared below.
    sf.Tick(2 * 24 * 60, 60);
    QCOMPARE(sf.lstRuns, QList<QDateTime>{QDateTime(Today, QTime(10, 30))});
}

// Kind 1 is daily, 2 weekly and 3 monthly. The weekday stays 3 from Daily, which with Today a
// Tuesday makes the weekly row run on 3/5, 3/12 and 3/19 within 15 days.
void tst_ScheduleRunner::RunsOncePerDueDay_data()
{
    QTest::addColumn<QDate>("dStart");
    QTest::addColumn<QString>("strKind");
    QTest::addColumn<QString>("strMonthDay");
    QTest::addColumn<QString>("strBackupDate");
    QTest::addColumn<int>("intDays");
    QTest::addColumn<QList<QDate>>("lstRunDays");
    QTest::newRow("weekly, 15 days")
        << Today << "2"
        << "5"
        << "2024/3/4" << 15 << QList<QDate>{Today, QDate(2024, 3, 12), QDate(2024, 3, 19)};
    QTest::newRow("daily, 3 days")
        << Today << "1"
        << "5"
        << "2024/3/4" << 3 << QList<QDate>{Today, Today.addDays(1), Today.addDays(2)};
    // A last backup date of 00:00:10 today marks today's run as done, so only the next two days
    // run.
    QTest::newRow("daily, ran earlier today")
        << Today << "1"
        << "5"
        << "2024/3/5 00:00:10" << 3 << QList<QDate>{Today.addDays(1), Today.addDays(2)};
    // From 30 January over 70 days (up to 9 April), the 31st is clamped to 29 in February 2024, a
    // leap year. April's clamped day lies beyond the span.
    QTest::newRow("monthly on the 31st")
        << QDate(2024, 1, 30) << "3"
        << "31"
        << "2024/1/1" << 70
        << QList<QDate>{QDate(2024, 1, 31), QDate(2024, 2, 29), QDate(2024, 3, 31)};
}

void tst_ScheduleRunner::RunsOncePerDueDay()
{
    QFETCH(QDate, dStart);
    QFETCH(QString, strKind);
    QFETCH(QString, strMonthDay);
    QFETCH(QString, strBackupDate);
    QFETCH(int, intDays);
    QFETCH(QList<QDate>, lstRunDays);
    // Starting at 00:00:30 puts the first day's run ten hours away, so a run made just after
    // midnight would fail the time check below.
    ScheduleFixture sf(QDateTime(dStart, QTime(0, 0, 30)));
    auto keys = Daily(strBackupDate);
    keys << qMakePair(ScheduleKey::ScheduleOption, strKind)
         << qMakePair(ScheduleKey::EveryMonthDay, strMonthDay);
    sf.WriteSchedule(keys);
    sf.AddFile(QStringLiteral("a.txt"), true);
    sf.Load();
    // From 00:00:30, steps of 60 seconds land at 10:30:30, inside the one-minute window checked.
    sf.Tick(intDays * 24 * 60, 60);
    QList<QDate> lstDays;
    for (const QDateTime& dtRun : sf.lstRuns) {
        lstDays << dtRun.date();
        // At the set time, never just after midnight.
        QVERIFY2(dtRun.time() >= QTime(10, 30) && dtRun.time() < QTime(10, 31),
                 qPrintable(dtRun.toString()));
    }
    QCOMPARE(lstDays, lstRunDays);
    // The sound count must match the run count.
    QCOMPARE(sf.fx.platform.lstSounds.size(), lstRunDays.size());
}

void tst_ScheduleRunner::RunEndingAfterMidnightKeepsItsDay()
{
    // With the set time 23:59, twenty ticks from 23:58:50 reach 23:59:10, which covers the first
    // run.
    ScheduleFixture sf(QDateTime(Today, QTime(23, 58, 50)));
    auto keys = Daily(QStringLiteral("2024/3/4 23:59:00"));
    keys << qMakePair(ScheduleKey::ScheduleTime, QStringLiteral("23:59:00"));
    sf.WriteSchedule(keys);
    sf.AddFile(QStringLiteral("a.txt"), true);
    sf.Load();
    // The first run's copy takes until after midnight.
    bool bSlow = true;
    // Runs after each copy. Only the first call moves the clock, by two minutes, so the first run
    // ends past midnight on 3/6.
    sf.fx.engine.Backups.AfterCopy = [&](const QString&) {
        if (bSlow)
            sf.fx.clock.Advance(120);
        bSlow = false;
    };
    sf.Tick(20);
    // Three days of minute ticks from just after midnight on 3/6 cover the runs of 3/6, 3/7 and
    // 3/8.
    sf.Tick(3 * 24 * 60, 60);
    QList<QDate> lstDays;
    for (const QDateTime& dtRun : sf.lstRuns)
        lstDays << dtRun.date();
    // The day after the slow run still has its own run.
    QCOMPARE(lstDays, (QList<QDate>{Today, Today.addDays(1), Today.addDays(2), Today.addDays(3)}));
    // The recorded moment is the run's start, 23:59 on the day it began, not its end.
    QCOMPARE(sf.lstRuns.first(), QDateTime(Today, QTime(23, 59)));
}

void tst_ScheduleRunner::TickDuringScheduledRunStartsNothing()
{
    ScheduleFixture sf(QDateTime(Today, QTime(10, 29, 50)));
    sf.WriteSchedule(Daily(QStringLiteral("2024/3/4 10:30:00")));
    sf.AddFile(QStringLiteral("a.txt"), true);
    sf.AddFile(QStringLiteral("b.txt"), true);
    sf.Load();
    // The window stays alive during a copy, so ticks arrive in the middle of the run.
    int intCopies = 0;
    // Each copy is counted, moves the clock a second and calls the timer directly, as a tick
    // arriving mid-run would.
    sf.fx.engine.Backups.AfterCopy = [&](const QString&) {
        ++intCopies;
        sf.fx.clock.Advance(1);
        sf.runner->Timer1_Timer();
    };
    sf.Tick(20);
    // Both entries were copied once, and the nested timer calls added neither a sound nor a run.
    QCOMPARE(intCopies, 2);
    QCOMPARE(sf.fx.platform.lstSounds.size(), 1);
    QCOMPARE(sf.lstRuns.size(), 1);
}

void tst_ScheduleRunner::TickDuringLongCommandStartsNothing_data()
{
    QTest::addColumn<bool>("bBackupAll");
    QTest::newRow("backing up all entries") << true;
    QTest::newRow("another long command") << false;
}

void tst_ScheduleRunner::TickDuringLongCommandStartsNothing()
{
    QFETCH(bool, bBackupAll);
    // Loaded with the run already due. Three ticks leave the first check for the fourth tick,
    // which each row places inside a long command.
    ScheduleFixture sf(QDateTime(Today, QTime(10, 30)));
    sf.WriteSchedule(Daily(QStringLiteral("2024/3/4 10:30:00")));
    sf.AddFile(QStringLiteral("a.txt"), true);
    sf.AddFile(QStringLiteral("b.txt"), false);
    sf.Load();
    sf.Tick(3);
    int intTicksInside = 0;
    if (bBackupAll) {
        // During back-up-all, every copy brings five ticks.
        sf.fx.engine.Backups.AfterCopy = [&](const QString&) {
            sf.Tick(5);
            intTicksInside += 5;
        };
        sf.runner->mnuBackupAll_Click();
        // Cleared so that the run started by the tick below does not tick again from inside its
        // copy.
        sf.fx.engine.Backups.AfterCopy = nullptr;
        // The tray showed busy during back-up-all and idle after it.
        QCOMPARE(sf.scheduleView.lstTrayBusy, (QList<bool>{true, false}));
    } else {
        // Constructed in place and destroyed at the end of this block, so all 30 ticks fall while
        // this LongCommand exists.
        std::optional<LongCommand> restoring(std::in_place);
        sf.Tick(30);
        intTicksInside = 30;
    }
    // Makes sure some ticks really fell inside the command; otherwise the empty lstRuns would
    // prove nothing.
    QVERIFY(intTicksInside > 0);
    QVERIFY(sf.lstRuns.isEmpty());
    // With the command over, a single tick is enough for the run that was held off.
    sf.Tick(1);
    QCOMPARE(sf.lstRuns.size(), 1);
}

void tst_ScheduleRunner::FailedEntryDoesNotEndTheRun()
{
    if (geteuid() == 0)
        QSKIP("root reads every file; an unreadable source needs an ordinary user");
    ScheduleFixture sf(QDateTime(Today, QTime(10, 30)));
    sf.WriteSchedule(Daily(QStringLiteral("2024/3/4 10:30:00")));
    sf.AddFile(QStringLiteral("a.txt"), true);
    sf.AddFile(QStringLiteral("b.txt"), true);
    sf.AddFile(QStringLiteral("c.txt"), true);
    // Write-only for the owner, so the source cannot be read: a.txt fails while b.txt and c.txt
    // still go on.
    QFile::setPermissions(sf.fx.drives.Host(QStringLiteral("C:\\Docs\\a.txt")),
                          QFileDevice::WriteOwner);
    sf.Load();
    sf.Tick(4);
    // The failure shows at least one box, yet the run counts once.
    QVERIFY(sf.fx.prompter.Boxes().size() >= 1);
    QCOMPARE(sf.lstRuns.size(), 1);
    QVERIFY(!QFile::exists(sf.fx.drives.Host(QStringLiteral("D:\\Backup\\Docs\\a.txt"))));
    QCOMPARE(Read(sf.fx.drives.Host(QStringLiteral("D:\\Backup\\Docs\\b.txt"))),
             QByteArray("b.txt"));
    QCOMPARE(Read(sf.fx.drives.Host(QStringLiteral("D:\\Backup\\Docs\\c.txt"))),
             QByteArray("c.txt"));
    // The failed entry gets no backup path recorded.
    QVERIFY(sf.fx.Fields(0).BackupPath.isEmpty());
    // A failure leaves the daily schedule's Action at 2.
    QCOMPARE(sf.Key(ScheduleKey::Action), QStringLiteral("2"));
}

void tst_ScheduleRunner::SavedScheduleIsNotOverwritten_data()
{
    // The schedule loaded at start is due today at 10:30; at 9:00 the dialog saves (or not)
    // what the columns give, with the time 10:30.
    QTest::addColumn<int>("intLoadedKind");
    QTest::addColumn<bool>("bSaved");
    QTest::addColumn<int>("intAction");
    QTest::addColumn<int>("intKind");
    QTest::addColumn<QDate>("dOnce");
    // The keys the file holds after the run.
    QTest::addColumn<int>("intActionAfter");
    QTest::addColumn<int>("intKindAfter");
    QTest::addColumn<QString>("strOnce");
    // Inside this function, Daily names this int and hides the helper of the same name.
    const int Once = ScheduleKind::Once;
    const int Daily = ScheduleKind::Daily;
    const QString strToday = QStringLiteral("2024/3/5 10:30:00");
    // With nothing saved, the choice columns are unused: zeros and an invalid date.
    QTest::newRow("once, nothing saved")
        << Once << false << 0 << 0 << QDate() << 0 << 0 << strToday;
    QTest::newRow("once, saved again as it was (new ticks)")
        << Once << true << 2 << Once << Today << 0 << 0 << strToday;
    QTest::newRow("once, a daily schedule saved since")
        << Once << true << 1 << Daily << Today << 1 << 1 << strToday;
    // A once date two days ahead is still to come after today's run, so Action 2 and that date are
    // kept.
    QTest::newRow("once, a later once saved since")
        << Once << true << 2 << Once << Today.addDays(2) << 2 << 0 << "2024/3/7 10:30:00";
    QTest::newRow("once, switched off since")
        << Once << true << 0 << Once << Today << 0 << 0 << strToday;
    QTest::newRow("daily, saved again as it was")
        << Daily << true << 2 << Daily << Today << 2 << 1 << strToday;
}

void tst_ScheduleRunner::SavedScheduleIsNotOverwritten()
{
    QFETCH(int, intLoadedKind);
    QFETCH(bool, bSaved);
    QFETCH(int, intAction);
    QFETCH(int, intKind);
    QFETCH(QDate, dOnce);
    QFETCH(int, intActionAfter);
    QFETCH(int, intKindAfter);
    QFETCH(QString, strOnce);
    ScheduleFixture sf(QDateTime(Today, QTime(9, 0)));
    auto keys = Daily(QStringLiteral("2024/3/4 10:30:00"));
    keys << qMakePair(ScheduleKey::ScheduleOption, QString::number(intLoadedKind))
         << qMakePair(ScheduleKey::SaveOnceDate, QStringLiteral("2024/3/5 10:30:00"));
    sf.WriteSchedule(keys);
    sf.AddFile(QStringLiteral("a.txt"), true);
    sf.Load();
    // Three minute ticks reach 9:03, well before the 10:30 run.
    sf.Tick(3, 60);
    if (bSaved) {
        ScheduleChoice choice;
        choice.ChosenAction = intAction;
        choice.ChosenKind = intKind;
        choice.ChosenTime = QTime(10, 30);
        choice.YearOnce = dOnce.year();
        choice.MonthOnce = dOnce.month();
        choice.DayOnce = dOnce.day();
        choice.Week = 3;
        choice.MonthDay = 5;
        choice.Records = sf.fx.catalogue.Records();
        QVERIFY(
            SaveSchedule(sf.fx.config, sf.fx.catalogue, sf.fx.prompter, sf.fx.clock.Now(), choice));
        // The runner is told of the save only after SaveSchedule has written the file.
        sf.runner->ScheduleSaved();
    }
    // 100 minute ticks from 9:03 reach 10:43, past the run.
    sf.Tick(100, 60);
    // The schedule loaded at start still runs in this run.
    QCOMPARE(sf.lstRuns, QList<QDateTime>{QDateTime(Today, QTime(10, 30))});
    // The day's stamp always; the once switched off unless a schedule saved since is
    // still to come; the dialog's own values kept.
    QCOMPARE(sf.Key(ScheduleKey::BackupDate), QStringLiteral("2024/3/5 10:30:00"));
    QCOMPARE(sf.Key(ScheduleKey::Action), QString::number(intActionAfter));
    QCOMPARE(sf.Key(ScheduleKey::ScheduleOption), QString::number(intKindAfter));
    QCOMPARE(sf.Key(ScheduleKey::SaveOnceDate), strOnce);
    QCOMPARE(sf.Key(ScheduleKey::ScheduleTime), QStringLiteral("10:30:00"));

    // The next start, later the same day and the day after, runs what the file holds.
    sf.fx.clock.Set(QDateTime(Today, QTime(15, 0)));
    sf.Load();
    sf.lstRuns.clear();
    sf.Tick(10);
    // At 15:00 today's stamp of 10:30 is already stored, so nothing runs.
    QVERIFY(sf.lstRuns.isEmpty());
    sf.fx.clock.Set(QDateTime(Today.addDays(1), QTime(11, 0)));
    sf.Load();
    sf.Tick(10);
    // 11:00 tomorrow is past 10:30, and only an active repeating schedule runs then. The
    // later-once row (Action 2, kind Once, date 3/7) therefore expects none.
    const bool bRunsTomorrow = intActionAfter != 0 && intKindAfter != ScheduleKind::Once;
    QCOMPARE(sf.lstRuns.size(), bRunsTomorrow ? 1 : 0);
}

void tst_ScheduleRunner::ResumeRunsOnceAfterAWait()
{
    ScheduleFixture sf(QDateTime(Today, QTime(10, 0)));
    sf.WriteSchedule(Daily(QStringLiteral("2024/3/4 10:30:00")));
    sf.AddFile(QStringLiteral("a.txt"), true);
    sf.Load();
    // Ten one-second ticks reach 10:00:10.
    sf.Tick(10);
    // Suspended from 10:00:10 to 12:00:10, over the set time.
    sf.Tick(1, 7200);
    // The set time passed during the jump, yet the tick that ends the jump starts nothing.
    QVERIFY(sf.lstRuns.isEmpty());
    sf.Tick(120);
    QCOMPARE(sf.lstRuns.size(), 1);
    const QDateTime dtResume(Today, QTime(12, 0, 10));
    // The run comes at least ResumeWaitSeconds after the resume, within the 120 ticks.
    QVERIFY(dtResume.secsTo(sf.lstRuns.first()) >= ScheduleRunner::ResumeWaitSeconds);
}

void tst_ScheduleRunner::NoTickedEntry()
{
    ScheduleFixture sf(QDateTime(Today, QTime(10, 30)));
    sf.WriteSchedule(Daily(QStringLiteral("2024/3/4 10:30:00")));
    sf.AddFile(QStringLiteral("a.txt"), false);
    sf.AddFile(QStringLiteral("b.txt"), false);
    // Set before Load, so the run happens while the window is in the tray.
    sf.scheduleView.bInTray = true;
    sf.Load();
    // Drops the calls made during Load, so only those of the run are compared.
    sf.fx.view.lstSetBackupCalls.clear();
    sf.Tick(4);
    QCOMPARE(sf.lstRuns.size(), 1);
    // Even with no ticked entry, the run visits rows 0 and 1, in order.
    QCOMPARE(sf.fx.view.lstSetBackupCalls, (QList<int>{0, 1}));
    QCOMPARE(sf.fx.platform.lstSounds, QStringList{QStringLiteral("BACKUP")});
    // The stamp is the fourth tick after the 10:30 load, so a run with nothing to copy still
    // updates it.
    QCOMPARE(sf.Key(ScheduleKey::BackupDate), QStringLiteral("2024/3/5 10:30:04"));
    QCOMPARE(sf.scheduleView.lstTrayBusy, (QList<bool>{true, false}));
    // An unticked entry is not copied.
    QVERIFY(!QFile::exists(sf.fx.drives.Host(QStringLiteral("D:\\Backup\\Docs\\a.txt"))));
}

// Builds main with a QCoreApplication only; no GUI is needed.
QTEST_GUILESS_MAIN(tst_ScheduleRunner)
#include "tst_ScheduleRunner.moc"
