#include "platform/Clock.h"

#include <QStandardPaths>
#include <QTest>
#include <QTimer>

// The event-pumping wait, across midnight and without sleeping.
class TestClockPause : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void elapsedIsStrictAndMidnightSafe_data()
    {
        QTest::addColumn<double>("dblStart");
        QTest::addColumn<double>("dblNow");
        QTest::addColumn<double>("dblSeconds");
        QTest::addColumn<bool>("bElapsed");
        QTest::newRow("not yet") << 100.0 << 100.5 << 1.0 << false;
        QTest::newRow("exactly the time is not enough") << 100.0 << 101.0 << 1.0 << false;
        QTest::newRow("just past") << 100.0 << 101.001 << 1.0 << true;
        QTest::newRow("across midnight, not yet") << 86399.5 << 0.2 << 1.0 << false;
        QTest::newRow("across midnight, past") << 86399.5 << 0.6 << 1.0 << true;
        QTest::newRow("zero wait needs a moment") << 10.0 << 10.0 << 0.0 << false;
    }
    void elapsedIsStrictAndMidnightSafe()
    {
        QFETCH(double, dblStart);
        QFETCH(double, dblNow);
        QFETCH(double, dblSeconds);
        QFETCH(bool, bElapsed);
        QCOMPARE(PauseElapsed(dblStart, dblNow, dblSeconds), bElapsed);
    }

    void pauseBeforeMidnightEndsAfterTheRequestedTime()
    {
        const QDateTime dtStart(QDate(2024, 12, 31), QTime(23, 59, 59, 900));
        TestClock clock(dtStart);
        clock.Pause(0.3);
        const qint64 lngWaited = dtStart.msecsTo(clock.Now());
        QVERIFY2(lngWaited > 300 && lngWaited <= 400, qPrintable(QString::number(lngWaited)));
        QCOMPARE(clock.Now().date(), QDate(2025, 1, 1));
    }

    void pauseProcessesEventsWhileWaiting()
    {
        TestClock clock(QDateTime(QDate(2024, 5, 1), QTime(12, 0)));
        bool bFired = false;
        QTimer::singleShot(0, this, [&] { bFired = true; });
        clock.Pause(0.2);
        QVERIFY(bFired);
    }

    // Without a window a pause waits for nothing, but what is pending is still handled:
    // a queued step of a command must not be left behind.
    void windowlessPauseHandlesWhatIsPending()
    {
        WindowlessClock clock;
        bool bFired = false;
        QTimer::singleShot(0, this, [&] { bFired = true; });
        // An hour: a pause that waited would run into the test's time limit.
        clock.Pause(3600);
        QVERIFY(bFired);
    }
};

QTEST_GUILESS_MAIN(TestClockPause)
#include "tst_clock.moc"
