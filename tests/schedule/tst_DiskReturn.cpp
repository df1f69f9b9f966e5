/*
 * Tests that a scheduled run which failed because removable drive E was missing is tried again
 * once MountWatch sees the drive return. This happens only when the identity file carries the same
 * uuid as before. The watcher's mount list comes from a lambda that reports the stick's folder
 * while it exists. Polling is done by hand every five simulated seconds, and the runner is told
 * through the BackupVolumeMounted signal. Each row plugs in one uuid and checks three things:
 * whether a copy appears, whether exactly one retry runs, and that a second plug-in starts
 * nothing.
 */
#include "platform/DriveMemory.h"
#include "platform/MountWatch.h"
#include "schedule/RunReport.h"
#include "tests/schedule/ScheduleFixture.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

// The stick a backup folder lives on comes back: the run that failed for want of it is
// tried again at once, and once, instead of half an hour later.
class tst_DiskReturn : public QObject
{
    Q_OBJECT

private slots:
    // Set for each test function and cleared after it, so it does not outlive the test.
    void init() { qputenv("VAULTRIX_TEST_VOLUME_IDS", "1"); }
    void cleanup() { qunsetenv("VAULTRIX_TEST_VOLUME_IDS"); }
    void FailedRunStartsOnceWhenTheStickIsBack_data();
    void FailedRunStartsOnceWhenTheStickIsBack();
};

namespace {

const QDate Today(2024, 3, 5);

// Truncate makes each call replace the identity, with the uuid on the first line. QVERIFY here
// returns only from this helper, not from the test.
void WriteIdentity(const QString& strRoot, const QByteArray& uuid)
{
    QDir().mkpath(strRoot);
    QFile file(strRoot + QStringLiteral("/.vaultrix-volume-id"));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(uuid + "\nBACKUP\n");
}

} // namespace

void tst_DiskReturn::FailedRunStartsOnceWhenTheStickIsBack_data()
{
    QTest::addColumn<QByteArray>("pluggedUuid");
    QTest::addColumn<bool>("bRetryNow");
    QTest::newRow("the backup stick") << QByteArray("uuid-stick") << true;
    QTest::newRow("another stick") << QByteArray("uuid-other") << false;
}

void tst_DiskReturn::FailedRunStartsOnceWhenTheStickIsBack()
{
    QFETCH(QByteArray, pluggedUuid);
    QFETCH(bool, bRetryNow);
    // The clock starts at 10:30 on 5 March, matching ScheduleTime, with BackupDate the day before.
    // Drive E is made removable.
    ScheduleFixture sf(QDateTime(Today, QTime(10, 30)), QStringLiteral("C;D;E:removable"));
    sf.WriteSchedule({{ScheduleKey::Action, QStringLiteral("2")},
                      {ScheduleKey::SaveOnceDate, QStringLiteral("2024/3/1 08:00:00")},
                      {ScheduleKey::ScheduleOption, QStringLiteral("1")},
                      {ScheduleKey::EveryWeekday, QStringLiteral("3")},
                      {ScheduleKey::EveryMonthDay, QStringLiteral("5")},
                      {ScheduleKey::ScheduleTime, QStringLiteral("10:30:00")},
                      {ScheduleKey::BackupDate, QStringLiteral("2024/3/4 10:30:00")}});
    const QString strStick = sf.fx.drives.Root(QLatin1Char('E'));
    WriteIdentity(strStick, "uuid-stick");
    QDir().mkpath(strStick + QStringLiteral("/Backup"));
    sf.fx.engine.Folders.AddBackupDirToList(QStringLiteral("E:\\Backup"));
    // Adding the backup folder on E must record exactly one drive.
    QVERIFY(DriveMemory::Load().size() == 1);
    sf.fx.drives.WriteFile(QStringLiteral("C:\\Docs\\a.txt"), "a");
    sf.fx.AddEntry(QStringLiteral("a.txt"), QStringLiteral("C:\\Docs\\a.txt"),
                   QStringLiteral("E:\\Backup"), true);
    // The stick is removed before the first run, so that run fails for want of it.
    QDir(strStick).removeRecursively();

    // The mounts the watcher sees: the stick's folder while it is there.
    MountWatch watch(nullptr, [&] {
        return QDir(strStick).exists() ? QStringList{QStringLiteral("/"), strStick}
                                       : QStringList{QStringLiteral("/")};
    });
    sf.Load();
    QObject::connect(&watch, &MountWatch::BackupVolumeMounted, &watch,
                     [&] { sf.runner->BackupVolumeMounted(); });
    // Four ticks are enough for the one due run, which fails on its only entry.
    sf.Tick(4);
    QCOMPARE(sf.lstRuns.size(), 1);
    QCOMPARE(sf.runner->LastReport().Entries.at(0).Outcome, RunReport::Result::Failed);
    // A minute without the stick must bring no retry.
    sf.Tick(60, 1);

    // Plugged in; the watcher looks every five seconds.
    WriteIdentity(strStick, pluggedUuid);
    QDir().mkpath(strStick + QStringLiteral("/Backup"));
    const QString strCopy = strStick + QStringLiteral("/Backup/Docs/a.txt");
    int intRetries = 0;
    // Ten seconds, with polls at seconds 0 and 5. A retry counts when a tick changes the report's
    // Finished value.
    for (int intSecond = 0; intSecond < 10; ++intSecond) {
        if (intSecond % 5 == 0)
            watch.Poll();
        const RunReport before = sf.runner->LastReport();
        sf.Tick(1, 1);
        if (sf.runner->LastReport().Finished != before.Finished)
            ++intRetries;
    }
    QCOMPARE(QFile::exists(strCopy), bRetryNow);
    QCOMPARE(intRetries, bRetryNow ? 1 : 0);
    if (bRetryNow) {
        QCOMPARE(sf.runner->LastReport().Entries.at(0).Outcome, RunReport::Result::Copied);
        // After a successful retry nothing is left waiting.
        QVERIFY(!sf.runner->NextRetry().isValid());
    } else {
        // Another stick at the stick's place takes no copy; the retry waits its turn.
        QVERIFY(sf.runner->NextRetry() > sf.fx.clock.Now().addSecs(20 * 60));
    }
    // Pulled out and plugged in again: nothing is waiting, so nothing runs.
    QDir(strStick).removeRecursively();
    // Each plug change is polled separately, so the watcher sees the stick leave and then come
    // back.
    watch.Poll();
    WriteIdentity(strStick, pluggedUuid);
    watch.Poll();
    const RunReport last = sf.runner->LastReport();
    sf.Tick(10, 1);
    // No new report means no run started.
    QCOMPARE(sf.runner->LastReport().Finished, last.Finished);
}

QTEST_GUILESS_MAIN(tst_DiskReturn)
#include "tst_DiskReturn.moc"
