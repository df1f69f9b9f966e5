#include "platform/Clock.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>

#include <cmath>

namespace {

constexpr double SecondsPerDay = 86400.0;

// One turn of a wait: handle what is pending, then give the processor away briefly so
// that a wait of seconds does not spin a core.
void PumpEvents()
{
    if (QCoreApplication::instance() && QThread::currentThread()->eventDispatcher())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace

double SecondsSinceMidnight(const QDateTime& dtNow)
{
    return dtNow.time().msecsSinceStartOfDay() / 1000.0;
}

bool PauseElapsed(double dblStart, double dblNow, double dblSeconds)
{
    const double dblElapsed =
        dblNow >= dblStart ? dblNow - dblStart : dblNow + SecondsPerDay - dblStart;
    // Rounded to the microsecond: the clock has no finer steps, and a subtraction
    // across midnight must not make exactly the requested time look longer.
    return std::round(dblElapsed * 1e6) / 1e6 > dblSeconds;
}

QDateTime SystemClock::Now() const
{
    return QDateTime::currentDateTime();
}

void SystemClock::Pause(double dblSeconds)
{
    const double dblStart = SecondsSinceMidnight(Now());
    while (!PauseElapsed(dblStart, SecondsSinceMidnight(Now()), dblSeconds)) {
        PumpEvents();
        QThread::msleep(5);
    }
}

void WindowlessClock::Pause(double /*dblSeconds*/)
{
    PumpEvents();
}

TestClock::TestClock(QDateTime dtStart) : m_now(std::move(dtStart)) {}

void TestClock::Pause(double dblSeconds)
{
    // A step of zero would never end the wait.
    const double dblTurn = dblStep > 0 ? dblStep : 0.001;
    const double dblStart = SecondsSinceMidnight(m_now);
    while (!PauseElapsed(dblStart, SecondsSinceMidnight(m_now), dblSeconds)) {
        PumpEvents();
        Advance(dblTurn);
    }
}

void TestClock::Advance(double dblSeconds)
{
    m_now = m_now.addMSecs(qRound64(dblSeconds * 1000.0));
}
