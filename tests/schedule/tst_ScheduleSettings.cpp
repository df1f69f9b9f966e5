/*
 * Checks what ScheduleRunner makes of the [Schedule] keys at load time, through a ScheduleFixture
 * whose clock is set to a fixed moment. Most tests first write the complete keys of ValidKeys,
 * then a second WriteSchedule overrides one or more keys, and then they Load. The checks cover
 * several things: the keys written when the section is missing, the repair of bad values together
 * with the keys they drag along, ClampDay, the first due moment in State().ScheduleDue, and the
 * caption, indicator and tip the view receives. Only loading is exercised here; no ticks are made.
 */
#include "tests/schedule/ScheduleFixture.h"

#include <QStandardPaths>
#include <QTest>

// Loading and repairing the [Schedule] keys, the first due moment, the caption and the
// picture after the load.
class tst_ScheduleSettings : public QObject
{
    Q_OBJECT

private slots:
    // Test mode keeps the files written by the fixture apart from the user's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void NoSectionWritesEveryKey();
    void ScheduleTimeMidnight_data();
    void ScheduleTimeMidnight();
    void RepairCascade_data();
    void RepairCascade();
    void ClampDayToMonthLength_data();
    void ClampDayToMonthLength();
    void FirstDue_data();
    void FirstDue();
    void CaptionAndPicture_data();
    void CaptionAndPicture();
};

namespace {

// Tuesday: weekday 3 counted from Sunday.
const QDateTime Now(QDate(2024, 3, 5), QTime(10, 20, 30));

// A complete, valid daily schedule; rows override single keys.
QList<QPair<QString, QString>> ValidKeys()
{
    // Action 1, daily at 10:30, with the last backup made yesterday, so today's run is still owed.
    // The once date, weekday and month day all differ from the defaults taken from Now, so any
    // rewrite shows.
    return {{ScheduleKey::Action, QStringLiteral("1")},
            {ScheduleKey::SaveOnceDate, QStringLiteral("2024/3/10 08:00:00")},
            {ScheduleKey::ScheduleOption, QStringLiteral("1")},
            {ScheduleKey::EveryWeekday, QStringLiteral("5")},
            {ScheduleKey::EveryMonthDay, QStringLiteral("20")},
            {ScheduleKey::ScheduleTime, QStringLiteral("10:30:00")},
            {ScheduleKey::BackupDate, QStringLiteral("2024/3/4 10:30:00")}};
}

} // namespace

void tst_ScheduleSettings::NoSectionWritesEveryKey()
{
    ScheduleFixture sf(Now);
    sf.Load();
    QCOMPARE(sf.Key(ScheduleKey::Action), QStringLiteral("0"));
    // With no section, every key is written from the clock: the once date one day before Now,
    // weekday 3 and month day 5 from today, 00:01:00 as the time and Now as the last backup.
    QCOMPARE(sf.Key(ScheduleKey::SaveOnceDate), QStringLiteral("2024/3/4 10:20:30"));
    QCOMPARE(sf.Key(ScheduleKey::ScheduleOption), QStringLiteral("0"));
    QCOMPARE(sf.Key(ScheduleKey::EveryWeekday), QStringLiteral("3"));
    QCOMPARE(sf.Key(ScheduleKey::EveryMonthDay), QStringLiteral("5"));
    QCOMPARE(sf.Key(ScheduleKey::ScheduleTime), QStringLiteral("00:01:00"));
    QCOMPARE(sf.Key(ScheduleKey::BackupDate), QStringLiteral("2024/3/5 10:20:30"));
    QCOMPARE(sf.scheduleView.strCaption_, S(187));
    QCOMPARE(sf.scheduleView.indicator, ScheduleIndicator::NoSchedule);
    // With Action 0 the timer stays off, and no box was shown.
    QVERIFY(!sf.scheduleView.bTimerEnabled);
    QCOMPARE(sf.fx.prompter.Boxes().size(), 0);
}

// The listed midnight forms and text that is not a time are rewritten as 00:01:00. 0:00:00 loads
// as midnight and is left as stored.
void tst_ScheduleSettings::ScheduleTimeMidnight_data()
{
    QTest::addColumn<QString>("strStored");
    QTest::addColumn<bool>("bRepaired");
    QTest::addColumn<QTime>("tLoaded");
    QTest::newRow("00:00:00") << "00:00:00" << true << QTime(0, 1);
    QTest::newRow("am 12:00:00") << "am 12:00:00" << true << QTime(0, 1);
    // The am marker matches in any case.
    QTest::newRow("aM 12:00:00") << "aM 12:00:00" << true << QTime(0, 1);
    QTest::newRow("not a time") << "half past ten" << true << QTime(0, 1);
    QTest::newRow("empty") << "" << true << QTime(0, 1);
    QTest::newRow("0:00:00 is midnight") << "0:00:00" << false << QTime(0, 0);
    // A PM marker before the hour gives 15:05, and the stored text stays as written.
    QTest::newRow("afternoon") << "PM 3:05:00" << false << QTime(15, 5);
    QTest::newRow("plain") << "10:30:00" << false << QTime(10, 30);
}

void tst_ScheduleSettings::ScheduleTimeMidnight()
{
    QFETCH(QString, strStored);
    QFETCH(bool, bRepaired);
    QFETCH(QTime, tLoaded);
    ScheduleFixture sf(Now);
    sf.WriteSchedule(ValidKeys());
    // The second write replaces only ScheduleTime and keeps the rest of ValidKeys.
    sf.WriteSchedule({{ScheduleKey::ScheduleTime, strStored}});
    const ScheduleRunner& runner = sf.Load();
    QCOMPARE(runner.State().Settings.ScheduleTime, tLoaded);
    QCOMPARE(sf.Key(ScheduleKey::ScheduleTime), bRepaired ? QStringLiteral("00:01:00") : strStored);
    // A repair switches the schedule off and resets the once date and the kind.
    QCOMPARE(sf.Key(ScheduleKey::Action), bRepaired ? QStringLiteral("0") : QStringLiteral("1"));
    QCOMPARE(sf.Key(ScheduleKey::ScheduleOption),
             bRepaired ? QStringLiteral("0") : QStringLiteral("1"));
    // The timer is on only when the load repaired nothing.
    QCOMPARE(sf.scheduleView.bTimerEnabled, !bRepaired);
}

// The rows show an order: Action, once date, kind, then weekday or month day. A bad key is
// rewritten together with every key before it, so a bad kind also rewrites Action and the once
// date. The weekday and the month day leave each other alone, and a bad backup date is repaired on
// its own.
void tst_ScheduleSettings::RepairCascade_data()
{
    QTest::addColumn<QString>("strKey");
    QTest::addColumn<QString>("strValue");
    // The keys expected to read differently from ValidKeys() after the load.
    QTest::addColumn<QStringList>("lstRewritten");
    const QString a = ScheduleKey::Action, o = ScheduleKey::SaveOnceDate,
                  k = ScheduleKey::ScheduleOption, w = ScheduleKey::EveryWeekday,
                  m = ScheduleKey::EveryMonthDay;
    QTest::newRow("action not numeric") << a << "x" << QStringList{a};
    QTest::newRow("action out of range") << a << "3" << QStringList{a};
    // 1.4 is accepted: nothing is rewritten and the stored text stays 1.4.
    QTest::newRow("action with a fraction") << a << "1.4" << QStringList{};
    // February has no 30th, so this is not a date.
    QTest::newRow("once date not a date") << o << "2024/2/30" << QStringList{a, o};
    QTest::newRow("kind out of range") << k << "4" << QStringList{a, o, k};
    QTest::newRow("weekday zero") << w << "0" << QStringList{a, o, k, w};
    QTest::newRow("weekday not numeric") << w << "Mon" << QStringList{a, o, k, w};
    QTest::newRow("month day 32") << m << "32" << QStringList{a, o, k, m};
    QTest::newRow("backup date alone")
        << ScheduleKey::BackupDate << "never" << QStringList{ScheduleKey::BackupDate};
}

void tst_ScheduleSettings::RepairCascade()
{
    QFETCH(QString, strKey);
    QFETCH(QString, strValue);
    QFETCH(QStringList, lstRewritten);
    ScheduleFixture sf(Now);
    sf.WriteSchedule(ValidKeys());
    sf.WriteSchedule({{strKey, strValue}});
    sf.Load();
    // The repaired values come from Now, 3/5 10:20:30: the once date a day before, the weekday and
    // day of today, and Now as the last backup.
    const QMap<QString, QString> repaired{
        {ScheduleKey::Action, QStringLiteral("0")},
        {ScheduleKey::SaveOnceDate, QStringLiteral("2024/3/4 10:20:30")},
        {ScheduleKey::ScheduleOption, QStringLiteral("0")},
        {ScheduleKey::EveryWeekday, QStringLiteral("3")},
        {ScheduleKey::EveryMonthDay, QStringLiteral("5")},
        {ScheduleKey::BackupDate, QStringLiteral("2024/3/5 10:20:30")}};
    for (const auto& key : ValidKeys()) {
        // The expected value is the row's value for the key it wrote and ValidKeys' value for the
        // others, replaced by the repaired default for each key the row lists.
        QString strExpected = key.first == strKey ? strValue : key.second;
        if (lstRewritten.contains(key.first))
            strExpected = repaired.value(key.first);
        QCOMPARE(sf.Key(key.first), strExpected);
    }
}

void tst_ScheduleSettings::ClampDayToMonthLength_data()
{
    QTest::addColumn<int>("intYear");
    QTest::addColumn<int>("intMonth");
    QTest::addColumn<int>("intDay");
    QTest::addColumn<int>("intClamped");
    QTest::newRow("31 in April") << 2024 << 4 << 31 << 30;
    // 2024 is a leap year, so February has 29 days; 2023 below has 28.
    QTest::newRow("30 in February, leap year") << 2024 << 2 << 30 << 29;
    QTest::newRow("30 in February, common year") << 2023 << 2 << 30 << 28;
    QTest::newRow("31 in December") << 2024 << 12 << 31 << 31;
    QTest::newRow("within the month") << 2024 << 6 << 15 << 15;
    // Month 13 does not exist, so ClampDay gives the day of the date passed, 5 for Now.
    QTest::newRow("no such month gives today's day") << 2024 << 13 << 15 << 5;
}

void tst_ScheduleSettings::ClampDayToMonthLength()
{
    QFETCH(int, intYear);
    QFETCH(int, intMonth);
    QFETCH(int, intDay);
    QFETCH(int, intClamped);
    QCOMPARE(ClampDay(intYear, intMonth, intDay, Now.date()), intClamped);
}

void tst_ScheduleSettings::FirstDue_data()
{
    QTest::addColumn<QDateTime>("dtNow");
    QTest::addColumn<QString>("strKind");
    QTest::addColumn<QString>("strWeekday");
    QTest::addColumn<QString>("strMonthDay");
    QTest::addColumn<QDateTime>("dtDue");
    // 10:30 is ValidKeys' ScheduleTime, and the due moments below use it.
    const QTime t(10, 30);
    // At 11:20:30 today's 10:30 has passed, but the last backup was yesterday, so the due moment
    // is today's, not tomorrow's.
    QTest::newRow("daily, time passed") << Now.addSecs(3600) << "1"
                                        << "5"
                                        << "20" << QDateTime(Now.date(), t);
    QTest::newRow("weekly on today's weekday, time passed") << Now.addSecs(3600) << "2"
                                                            << "3"
                                                            << "20" << QDateTime(Now.date(), t);
    // Counted from Sunday as 1, weekday 1 is Sunday; from Tuesday 3/5 the next one is 3/10.
    QTest::newRow("weekly, Sunday") << Now << "2"
                                    << "1"
                                    << "20" << QDateTime(QDate(2024, 3, 10), t);
    // Monday (2) has gone this week, so it falls on 3/11.
    QTest::newRow("weekly, Monday comes next week") << Now << "2"
                                                    << "2"
                                                    << "20" << QDateTime(QDate(2024, 3, 11), t);
    // Day 31 is clamped to April's 30.
    QTest::newRow("monthly 31 in April") << QDateTime(QDate(2024, 4, 2), t) << "3"
                                         << "5"
                                         << "31" << QDateTime(QDate(2024, 4, 30), t);
    // On 31 January day 30 has gone, so next month's day 30 is clamped to February's length: 29 in
    // 2024, 28 in 2023.
    QTest::newRow("monthly 30 on 31 January, leap year")
        << QDateTime(QDate(2024, 1, 31), t) << "3"
        << "5"
        << "30" << QDateTime(QDate(2024, 2, 29), t);
    QTest::newRow("monthly 30 on 31 January, common year")
        << QDateTime(QDate(2023, 1, 31), t) << "3"
        << "5"
        << "30" << QDateTime(QDate(2023, 2, 28), t);
    QTest::newRow("monthly today, time passed") << Now.addSecs(3600) << "3"
                                                << "5"
                                                << "5" << QDateTime(Now.date(), t);
    // A once schedule is due at its stored once date, 3/10 08:00.
    QTest::newRow("once") << Now << "0"
                          << "5"
                          << "20" << QDateTime(QDate(2024, 3, 10), QTime(8, 0));
}

void tst_ScheduleSettings::FirstDue()
{
    QFETCH(QDateTime, dtNow);
    QFETCH(QString, strKind);
    QFETCH(QString, strWeekday);
    QFETCH(QString, strMonthDay);
    QFETCH(QDateTime, dtDue);
    ScheduleFixture sf(dtNow);
    sf.WriteSchedule(ValidKeys());
    sf.WriteSchedule({{ScheduleKey::ScheduleOption, strKind},
                      {ScheduleKey::EveryWeekday, strWeekday},
                      {ScheduleKey::EveryMonthDay, strMonthDay}});
    const ScheduleRunner& runner = sf.Load();
    QCOMPARE(runner.State().ScheduleDue, dtDue);
    // Action stays 1, as no row sets a value the load repairs.
    QCOMPARE(runner.State().Settings.Action, 1);
}

// Each caption joins S strings with stored values: the once date text for a once schedule, the
// time for the others, and the month day 20 for monthly.
void tst_ScheduleSettings::CaptionAndPicture_data()
{
    QTest::addColumn<QString>("strKind");
    QTest::addColumn<QString>("strBackupDate");
    QTest::addColumn<QString>("strCaption");
    QTest::addColumn<int>("intIndicator");
    QTest::addColumn<int>("intTip");
    QTest::newRow("once") << "0"
                          << "2024/3/4" << S(176) + " 2024/3/10 08:00:00"
                          << int(ScheduleIndicator::Once) << 112;
    QTest::newRow("daily") << "1"
                           << "2024/3/4" << S(177) + " 10:30:00"
                           << int(ScheduleIndicator::Repeating) << 189;
    QTest::newRow("weekly") << "2"
                            << "2024/3/4" << S(185) + S(182) + " 10:30:00"
                            << int(ScheduleIndicator::Repeating) << 189;
    QTest::newRow("monthly") << "3"
                             << "2024/3/4" << S(186) + "20" + S(178) + " 10:30:00"
                             << int(ScheduleIndicator::Repeating) << 189;
    // A last backup at 00:05 today marks the day done, so the caption stays the daily one but the
    // indicator becomes SaveDone.
    QTest::newRow("daily, ran today")
        << "1"
        << "2024/3/5 00:05:00" << S(177) + " 10:30:00" << int(ScheduleIndicator::SaveDone) << 188;
}

void tst_ScheduleSettings::CaptionAndPicture()
{
    QFETCH(QString, strKind);
    QFETCH(QString, strBackupDate);
    QFETCH(QString, strCaption);
    QFETCH(int, intIndicator);
    QFETCH(int, intTip);
    ScheduleFixture sf(Now);
    sf.WriteSchedule(ValidKeys());
    sf.WriteSchedule(
        {{ScheduleKey::ScheduleOption, strKind}, {ScheduleKey::BackupDate, strBackupDate}});
    sf.Load();
    QCOMPARE(sf.scheduleView.strCaption_, strCaption);
    QCOMPARE(int(sf.scheduleView.indicator), intIndicator);
    QCOMPARE(sf.scheduleView.strTip, S(intTip));
    // All rows hold valid keys, so the timer is on after each load.
    QVERIFY(sf.scheduleView.bTimerEnabled);
}

// Builds main with a QCoreApplication only; no GUI is needed.
QTEST_GUILESS_MAIN(tst_ScheduleSettings)
#include "tst_ScheduleSettings.moc"
