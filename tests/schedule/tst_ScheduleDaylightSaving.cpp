/*
 * Runs schedules set for 02:30 in the Europe/Berlin zone across the 2024 daylight saving changes.
 * One test loads settings whose times fall in the hour that is skipped. It checks that the stored
 * keys and the Action are left alone, and that the due time and last run are read from them. The
 * other test ticks once a minute for two days from a start time and compares the whole seconds of
 * each run with the expected list.
 */
#include "tests/schedule/ScheduleFixture.h"

#include <QStandardPaths>
#include <QTest>

#include <time.h>

// Schedules on the days the clock skips or repeats an hour, in a zone that has them.
class tst_ScheduleDaylightSaving : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void SkippedTimeIsAValidSetting_data();
    void SkippedTimeIsAValidSetting();
    void DailyRunOnTheChangeDays_data();
    void DailyRunOnTheChangeDays();
};

namespace {

// Only the schedule kind, the once date and the last backup date vary. Weekday, month day and the
// 02:30 time stay fixed for every row.
QList<QPair<QString, QString>> Keys(const QString& strKind, const QString& strOnce,
                                    const QString& strBackupDate)
{
    return {{ScheduleKey::Action, QStringLiteral("2")},
            {ScheduleKey::SaveOnceDate, strOnce},
            {ScheduleKey::ScheduleOption, strKind},
            {ScheduleKey::EveryWeekday, QStringLiteral("1")},
            {ScheduleKey::EveryMonthDay, QStringLiteral("31")},
            {ScheduleKey::ScheduleTime, QStringLiteral("02:30:00")},
            {ScheduleKey::BackupDate, strBackupDate}};
}

} // namespace

void tst_ScheduleDaylightSaving::initTestCase()
{
    // Redirects Qt standard locations to test folders before any fixture writes state.
    QStandardPaths::setTestModeEnabled(true);
    // Clocks go forward from 02:00 to 03:00 on 31 March 2024 and back from 03:00 to 02:00
    // on 27 October 2024.
    qputenv("TZ", "Europe/Berlin");
    // Needed for the C library to pick up the new TZ.
    tzset();
    // With the zone installed, 02:30 on 31 March does not exist and is invalid. A valid time means
    // the zone is missing, and QSKIP in initTestCase skips the whole test case.
    if (QDateTime(QDate(2024, 3, 31), QTime(2, 30)).isValid())
        QSKIP("the Europe/Berlin zone is not installed");
}

void tst_ScheduleDaylightSaving::SkippedTimeIsAValidSetting_data()
{
    QTest::addColumn<QString>("strKind");
    QTest::addColumn<QString>("strOnce");
    QTest::addColumn<QString>("strBackupDate");
    QTest::addColumn<QDateTime>("dtDue");
    QTest::addColumn<QDate>("dLastRun");
    const QDate dChange(2024, 3, 31);
    // A once time inside the skipped hour is due at 03:00 that day, and the last run keeps its
    // stated date.
    QTest::newRow("once at a skipped time")
        << "0"
        << "2024/3/31 02:30:00"
        << "2024/3/29" << QDateTime(dChange, QTime(3, 0)) << QDate(2024, 3, 29);
    // A last run stored at a skipped time keeps its date, 31 March, while the once time on 2 April
    // stays as set.
    QTest::newRow("last run at a skipped time")
        << "0"
        << "2024/4/2 08:00:00"
        << "2024/3/31 02:30:00" << QDateTime(QDate(2024, 4, 2), QTime(8, 0)) << dChange;
}

void tst_ScheduleDaylightSaving::SkippedTimeIsAValidSetting()
{
    QFETCH(QString, strKind);
    QFETCH(QString, strOnce);
    QFETCH(QString, strBackupDate);
    QFETCH(QDateTime, dtDue);
    QFETCH(QDate, dLastRun);
    ScheduleFixture sf(QDateTime(QDate(2024, 3, 30), QTime(12, 0)));
    sf.WriteSchedule(Keys(strKind, strOnce, strBackupDate));
    const ScheduleRunner& runner = sf.Load();
    // Not repaired, so not switched off.
    QCOMPARE(runner.State().Settings.Action, 2);
    // The keys read back exactly as written, so nothing was rewritten on load.
    QCOMPARE(sf.Key(ScheduleKey::SaveOnceDate), strOnce);
    QCOMPARE(sf.Key(ScheduleKey::BackupDate), strBackupDate);
    QCOMPARE(runner.State().ScheduleDue, dtDue);
    QCOMPARE(runner.State().LastScheduledRun.date(), dLastRun);
}

void tst_ScheduleDaylightSaving::DailyRunOnTheChangeDays_data()
{
    QTest::addColumn<QDateTime>("dtStart");
    QTest::addColumn<QString>("strKind");
    QTest::addColumn<QList<QDateTime>>("lstRuns");
    // Spring: the 02:30 run falls on 03:00 on 31 March, then 02:30 on 1 April.
    QTest::newRow("daily over the spring change")
        << QDateTime(QDate(2024, 3, 30), QTime(12, 0)) << "1"
        << QList<QDateTime>{QDateTime(QDate(2024, 3, 31), QTime(3, 0)),
                            QDateTime(QDate(2024, 4, 1), QTime(2, 30))};
    // Autumn: 02:30 on 27 October occurs twice, yet exactly one run is expected that day.
    QTest::newRow("daily over the autumn change")
        << QDateTime(QDate(2024, 10, 26), QTime(12, 0)) << "1"
        << QList<QDateTime>{QDateTime(QDate(2024, 10, 27), QTime(2, 30)),
                            QDateTime(QDate(2024, 10, 28), QTime(2, 30))};
    // Kind 0 runs only once, at 03:00 on the change day.
    QTest::newRow("once at the skipped time")
        << QDateTime(QDate(2024, 3, 30), QTime(12, 0)) << "0"
        << QList<QDateTime>{QDateTime(QDate(2024, 3, 31), QTime(3, 0))};
}

void tst_ScheduleDaylightSaving::DailyRunOnTheChangeDays()
{
    QFETCH(QDateTime, dtStart);
    QFETCH(QString, strKind);
    QFETCH(QList<QDateTime>, lstRuns);
    ScheduleFixture sf(dtStart);
    // BackupDate is the start day, so the start day counts as already run.
    sf.WriteSchedule(Keys(strKind, QStringLiteral("2024/3/31 02:30:00"), DateText(dtStart.date())));
    sf.AddFile(QStringLiteral("a.txt"), true);
    sf.Load();
    // Two days, a tick a minute: the clock's own steps cross the change.
    sf.Tick(2 * 24 * 60, 60);
    // Copies pause the test clock forward a little; the whole second is what counts.
    QList<QDateTime> lstSeconds;
    for (const QDateTime& dtRun : sf.lstRuns)
        lstSeconds << dtRun.addMSecs(-dtRun.time().msec());
    QCOMPARE(lstSeconds, lstRuns);
}

QTEST_GUILESS_MAIN(tst_ScheduleDaylightSaving)
#include "tst_ScheduleDaylightSaving.moc"
