#include "config/ErrorGuard.h"
#include "platform/DesktopNotifier.h"
#include "schedule/RunReport.h"
#include "tests/schedule/ScheduleFixture.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QVariantMap>

// A notification service of the test's own, on its own connection to the private session
// bus, recording every notice it is sent.
class FakeNotifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Call
    {
        uint ReplacesId = 0;
        QString Summary;
        QString Body;
        QStringList Actions;
        int Urgency = -1;
    };
    QList<Call> Calls;
    uint NextId = 41;

public slots:
    uint Notify(const QString& strApp, uint intReplaces, const QString& strIcon,
                const QString& strSummary, const QString& strBody, const QStringList& lstActions,
                const QVariantMap& hints, int intTimeout)
    {
        Q_UNUSED(strApp);
        Q_UNUSED(strIcon);
        Q_UNUSED(intTimeout);
        Calls.append(Call{intReplaces, strSummary, strBody, lstActions,
                          hints.value(QStringLiteral("urgency")).toInt()});
        return intReplaces != 0 ? intReplaces : NextId++;
    }
    QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }
};

// Scheduled runs with nobody at the screen: no box, one notice for a run with a problem,
// the report of the run, the failed picture and the half-hourly retry.
class tst_UnattendedRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init() { m_fake.Calls.clear(); }

    void MissingDriveGivesNoBoxAndOneNotice_data();
    void MissingDriveGivesNoBoxAndOneNotice();
    void ReportAndPictureSurviveARestart();
    void RetryHalfAnHourLater_data();
    void RetryHalfAnHourLater();
    void GoodRunSendsNoNotice();
    void NoticeActionAsksForTheReport();
    void NoServiceFallsBackToTheTray();
    void OverdueNoticeOnceADay();

private:
    // Waits until every message sent so far on the notifier's bus has been handled by the
    // fake service: a call on the same connection returns only after them.
    void Settle();

    QDBusConnection m_serviceBus{QString()};
    FakeNotifications m_fake;
    bool m_bBus = false;
};

namespace {

const QDate Today(2024, 3, 5); // a Tuesday
const QString ServiceName = QStringLiteral("org.freedesktop.Notifications");
const QString ServicePath = QStringLiteral("/org/freedesktop/Notifications");

QList<QPair<QString, QString>> Daily()
{
    return {{ScheduleKey::Action, QStringLiteral("2")},
            {ScheduleKey::SaveOnceDate, QStringLiteral("2024/3/1 08:00:00")},
            {ScheduleKey::ScheduleOption, QStringLiteral("1")},
            {ScheduleKey::EveryWeekday, QStringLiteral("3")},
            {ScheduleKey::EveryMonthDay, QStringLiteral("5")},
            {ScheduleKey::ScheduleTime, QStringLiteral("10:30:00")},
            {ScheduleKey::BackupDate, QStringLiteral("2024/3/4 10:30:00")}};
}

// A day's schedule with two ticked files: a.txt to the removable stick E:, b.txt to D:.
// The stick's folder is gone, as when the stick is unplugged.
struct StickFixture
{
    StickFixture() : sf(QDateTime(Today, QTime(10, 30)), QStringLiteral("C;D;E:removable"))
    {
        sf.WriteSchedule(Daily());
        sf.fx.drives.MakeDir(QStringLiteral("E:\\Backup"));
        sf.fx.drives.WriteFile(QStringLiteral("C:\\Docs\\a.txt"), "a");
        sf.fx.AddEntry(QStringLiteral("a.txt"), QStringLiteral("C:\\Docs\\a.txt"),
                       QStringLiteral("E:\\Backup"), true);
        sf.AddFile(QStringLiteral("b.txt"), true);
        Unplug();
    }
    void Unplug() { QDir(sf.fx.drives.Root(QLatin1Char('E'))).removeRecursively(); }
    void PlugIn()
    {
        QDir().mkpath(sf.fx.drives.Root(QLatin1Char('E')) + QStringLiteral("/Backup"));
    }
    QString StickCopy() const
    {
        return sf.fx.drives.Root(QLatin1Char('E')) + QStringLiteral("/Backup/Docs/a.txt");
    }

    ScheduleFixture sf;
};

} // namespace

void tst_UnattendedRun::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    m_serviceBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                 QStringLiteral("vx-fake-notifications"));
    m_bBus = m_serviceBus.isConnected() &&
             m_serviceBus.registerObject(ServicePath, &m_fake, QDBusConnection::ExportAllSlots) &&
             m_serviceBus.registerService(ServiceName);
}

void tst_UnattendedRun::cleanupTestCase()
{
    if (m_serviceBus.isConnected())
        QDBusConnection::disconnectFromBus(QStringLiteral("vx-fake-notifications"));
}

void tst_UnattendedRun::Settle()
{
    const QDBusMessage ping = QDBusMessage::createMethodCall(ServiceName, ServicePath, ServiceName,
                                                             QStringLiteral("GetCapabilities"));
    QDBusConnection::sessionBus().call(ping, QDBus::BlockWithGui, 5000);
    QCoreApplication::processEvents();
}

#define REQUIRE_BUS()                                                                              \
    if (!m_bBus)                                                                                   \
    QSKIP("needs a private session bus with the test's notification service: run under "           \
          "dbus-run-session (package dbus)")

void tst_UnattendedRun::MissingDriveGivesNoBoxAndOneNotice_data()
{
    QTest::addColumn<bool>("bTray");
    QTest::newRow("scheduled run") << false;
    QTest::newRow("back up all from the hidden window") << true;
}

void tst_UnattendedRun::MissingDriveGivesNoBoxAndOneNotice()
{
    REQUIRE_BUS();
    QFETCH(bool, bTray);
    StickFixture st;
    DesktopNotifier notifier;
    st.sf.Load().SetNotifier(&notifier);
    st.sf.scheduleView.bInTray = bTray;
    if (bTray)
        st.sf.runner->mnuBackupAll_Click();
    else
        st.sf.Tick(4);
    Settle();
    // The scripted prompter fails the test on any box; none was asked for.
    QVERIFY(st.sf.fx.prompter.Boxes().isEmpty());
    QCOMPARE(m_fake.Calls.size(), 1);
    const FakeNotifications::Call& call = m_fake.Calls.first();
    QCOMPARE(call.Urgency, 2);
    QVERIFY2(call.Body.startsWith(QLatin1Char('1')), qPrintable(call.Body));
    QVERIFY2(call.Body.contains(FileErrorText(71)), qPrintable(call.Body));
    QCOMPARE(call.Actions.size(), 2);

    const RunReport& report = st.sf.runner->LastReport();
    QCOMPARE(report.Entries.size(), 2);
    QCOMPARE(report.Entries.at(0).Name, QStringLiteral("a.txt"));
    QCOMPARE(report.Entries.at(0).Outcome, RunReport::Result::Failed);
    QVERIFY(report.Entries.at(0).Causes.contains(FileErrorText(71)));
    QCOMPARE(report.Entries.at(1).Outcome, RunReport::Result::Copied);
    // Nothing reached the stick, and its entry was not recorded as backed up.
    QVERIFY(st.sf.fx.Fields(0).BackupPath.isEmpty());
    if (!bTray) {
        QCOMPARE(st.sf.scheduleView.indicator, ScheduleIndicator::Failed);
        QVERIFY(st.sf.runner->NextRetry().isValid());
    }
}

void tst_UnattendedRun::ReportAndPictureSurviveARestart()
{
    StickFixture st;
    st.sf.Load();
    st.sf.Tick(4);
    QCOMPARE(st.sf.scheduleView.indicator, ScheduleIndicator::Failed);
    QVERIFY(QFile::exists(QString::fromUtf8(RunReport::FilePath())));

    // The program starts again later that day.
    st.sf.fx.clock.Set(QDateTime(Today, QTime(12, 0)));
    st.sf.scheduleView = TestScheduleView();
    ScheduleRunner& again = st.sf.Load();
    QCOMPARE(st.sf.scheduleView.indicator, ScheduleIndicator::Failed);
    QCOMPARE(again.LastReport().Entries.size(), 2);
    QCOMPARE(again.LastReport().Entries.at(0).Outcome, RunReport::Result::Failed);
    QVERIFY(again.LastReport().Entries.at(0).Causes.contains(FileErrorText(71)));
    // Its failed entry is still tried again.
    QVERIFY(again.NextRetry().isValid());

    // The next day the picture no longer speaks of a failed today.
    st.sf.fx.clock.Set(QDateTime(Today.addDays(1), QTime(9, 0)));
    st.sf.scheduleView = TestScheduleView();
    st.sf.Load();
    QCOMPARE(st.sf.scheduleView.indicator, ScheduleIndicator::Repeating);
}

void tst_UnattendedRun::RetryHalfAnHourLater_data()
{
    QTest::addColumn<bool>("bStickBack");
    QTest::newRow("stick plugged in again") << true;
    QTest::newRow("stick still missing") << false;
}

void tst_UnattendedRun::RetryHalfAnHourLater()
{
    REQUIRE_BUS();
    QFETCH(bool, bStickBack);
    StickFixture st;
    DesktopNotifier notifier;
    st.sf.Load().SetNotifier(&notifier);
    st.sf.Tick(4);
    Settle();
    QCOMPARE(m_fake.Calls.size(), 1);
    if (bStickBack)
        st.PlugIn();
    // Not before half an hour has passed.
    st.sf.Tick(29, 60);
    st.sf.Tick(45, 1);
    QVERIFY(!QFile::exists(st.StickCopy()));
    st.sf.Tick(1, 60);
    Settle();
    QCOMPARE(st.sf.lstRuns.size(), 1);
    QVERIFY(st.sf.fx.prompter.Boxes().isEmpty());
    // A retry that gets through, or fails as before, says nothing new.
    QCOMPARE(m_fake.Calls.size(), 1);
    const RunReport& report = st.sf.runner->LastReport();
    if (bStickBack) {
        QCOMPARE(QFile::exists(st.StickCopy()), true);
        QCOMPARE(report.Entries.at(0).Outcome, RunReport::Result::Copied);
        QVERIFY(!st.sf.fx.Fields(0).BackupPath.isEmpty());
        QCOMPARE(st.sf.scheduleView.indicator, ScheduleIndicator::SaveDone);
        QVERIFY(!st.sf.runner->NextRetry().isValid());
        QVERIFY(report.LastSuccess.isValid());
    } else {
        QCOMPARE(report.Entries.at(0).Outcome, RunReport::Result::Failed);
        QCOMPARE(st.sf.scheduleView.indicator, ScheduleIndicator::Failed);
        QVERIFY(st.sf.runner->NextRetry() > st.sf.fx.clock.Now().addSecs(29 * 60));
    }
    // The b.txt row is still the copy of the first run.
    QCOMPARE(report.Entries.at(1).Outcome, RunReport::Result::Copied);
}

void tst_UnattendedRun::GoodRunSendsNoNotice()
{
    REQUIRE_BUS();
    StickFixture st;
    st.PlugIn();
    DesktopNotifier notifier;
    st.sf.Load().SetNotifier(&notifier);
    st.sf.Tick(4);
    Settle();
    QCOMPARE(st.sf.lstRuns.size(), 1);
    QVERIFY(m_fake.Calls.isEmpty());
    QCOMPARE(st.sf.scheduleView.indicator, ScheduleIndicator::SaveDone);
    QVERIFY(!st.sf.runner->NextRetry().isValid());
    QVERIFY(st.sf.runner->LastReport().LastSuccess.isValid());
}

void tst_UnattendedRun::NoticeActionAsksForTheReport()
{
    REQUIRE_BUS();
    StickFixture st;
    DesktopNotifier notifier;
    QSignalSpy asked(&notifier, &DesktopNotifier::ActionInvoked);
    st.sf.Load().SetNotifier(&notifier);
    st.sf.Tick(4);
    Settle();
    QCOMPARE(m_fake.Calls.size(), 1);
    // A notice of another program's id is not ours.
    for (const uint intId : {uint(7), m_fake.NextId - 1}) {
        QDBusMessage signal =
            QDBusMessage::createSignal(ServicePath, ServiceName, QStringLiteral("ActionInvoked"));
        signal << intId << QStringLiteral("default");
        m_serviceBus.send(signal);
    }
    QTRY_COMPARE(asked.size(), 1);
    QCOMPARE(asked.first().first().toInt(), int(DesktopNotifier::Kind::RunProblem));
    // The next run with a problem replaces that notice instead of adding one.
    st.sf.scheduleView.bInTray = true;
    st.sf.runner->mnuBackupAll_Click();
    Settle();
    QCOMPARE(m_fake.Calls.size(), 2);
    QCOMPARE(m_fake.Calls.at(1).ReplacesId, m_fake.NextId - 1);
}

void tst_UnattendedRun::NoServiceFallsBackToTheTray()
{
    REQUIRE_BUS();
    m_serviceBus.unregisterService(ServiceName);
    StickFixture st;
    DesktopNotifier notifier;
    QStringList lstShown;
    notifier.Fallback = [&lstShown](const QString&, const QString& strBody, bool bCritical) {
        lstShown << strBody;
        QVERIFY(bCritical);
    };
    st.sf.Load().SetNotifier(&notifier);
    st.sf.Tick(4);
    QTRY_COMPARE(lstShown.size(), 1);
    QVERIFY(m_fake.Calls.isEmpty());
    m_serviceBus.registerService(ServiceName);
}

void tst_UnattendedRun::OverdueNoticeOnceADay()
{
    REQUIRE_BUS();
    StickFixture st;
    // Today's run is done; the last run that got through everything was three days ago.
    QList<QPair<QString, QString>> keys = Daily();
    keys.last().second = QStringLiteral("2024/3/5 10:30:00");
    st.sf.WriteSchedule(keys);
    RunReport old;
    old.Scheduled = true;
    old.Started = QDateTime(Today.addDays(-3), QTime(10, 30));
    old.Finished = old.Started.addSecs(60);
    old.LastSuccess = old.Finished;
    QVERIFY(old.Save());
    DesktopNotifier notifier;
    st.sf.Load().SetNotifier(&notifier);
    st.sf.Tick(30);
    Settle();
    QCOMPARE(m_fake.Calls.size(), 1);
    QCOMPARE(m_fake.Calls.first().Urgency, 1);
    QVERIFY2(m_fake.Calls.first().Body.contains(QLatin1Char('3')),
             qPrintable(m_fake.Calls.first().Body));
    // A restart the same day says it no more.
    DesktopNotifier again;
    st.sf.Load().SetNotifier(&again);
    st.sf.Tick(30);
    Settle();
    QCOMPARE(m_fake.Calls.size(), 1);
}

QTEST_GUILESS_MAIN(tst_UnattendedRun)
#include "tst_UnattendedRun.moc"
