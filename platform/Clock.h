#pragma once

#include <QDateTime>

// Seconds since local midnight, fractions included.
double SecondsSinceMidnight(const QDateTime& dtNow);

// True when more than dblSeconds have passed from dblStart to dblNow (both seconds since
// midnight), counting a wait across midnight correctly.
bool PauseElapsed(double dblStart, double dblNow, double dblSeconds);

// Time and the event-pumping wait. The program uses SystemClock; tests use TestClock.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime Now() const = 0;
    // Waits until more than dblSeconds have elapsed, processing pending events each turn.
    virtual void Pause(double dblSeconds) = 0;
};

class SystemClock : public Clock
{
public:
    QDateTime Now() const override;
    void Pause(double dblSeconds) override;
};

// The clock of a run without a window. The program's pauses let the user see a row
// selected or a folder made before the next step; with no window there is nothing to see,
// and the file calls on each side of a pause are complete when they return, so a pause
// only handles what is pending.
class WindowlessClock : public SystemClock
{
public:
    void Pause(double dblSeconds) override;
};

// A clock that stands still until told, and whose Pause moves it forward at once
// (still processing events once per turn), so tests never sleep.
class TestClock : public Clock
{
public:
    explicit TestClock(QDateTime dtStart = QDateTime::currentDateTime());
    QDateTime Now() const override { return m_now; }
    void Pause(double dblSeconds) override;
    void Set(const QDateTime& dtNow) { m_now = dtNow; }
    void Advance(double dblSeconds);
    // Step by which Pause advances on each turn of its loop.
    double dblStep = 0.05;

private:
    QDateTime m_now;
};
