#pragma once

#include "schedule/ScheduleLoader.h"
#include "schedule/ScheduleRunner.h"
#include "schedule/ScheduleView.h"
#include "tests/engine/EngineFixture.h"

#include <QList>

#include <memory>

// The schedule's part of the main window, recording what it was told.
class TestScheduleView : public ScheduleView
{
public:
    void SetTimerEnabled(bool bEnabled) override { bTimerEnabled = bEnabled; }
    void ShowIndicator(ScheduleIndicator indicator, const QString& strTip) override;
    void SetScheduleCaption(const QString& strCaption) override { strCaption_ = strCaption; }
    bool InTray() const override { return bInTray; }
    void ShowTrayBusy(bool bBusy) override { lstTrayBusy << bBusy; }

    bool bTimerEnabled = false;
    ScheduleIndicator indicator = ScheduleIndicator::NoSchedule;
    QString strTip;
    QString strCaption_;
    bool bInTray = false;
    QList<bool> lstTrayBusy;
};

// An engine on temporary drives with the schedule loaded from its configuration file.
struct ScheduleFixture
{
    // strDrives as TestDrives takes it. The run's report goes to a state folder inside the
    // fixture's temporary folder.
    explicit ScheduleFixture(const QDateTime& dtStart,
                             const QString& strDrives = QStringLiteral("C;D"));
    ~ScheduleFixture();

    // Writes the [Schedule] keys given as key, value pairs.
    void WriteSchedule(const QList<QPair<QString, QString>>& lstKeys);
    QString Key(const QString& strKey) const;
    // Loads the schedule as the main window's load does and shows its status.
    ScheduleRunner& Load();
    // Adds a file entry with a real source in C:\Docs backed up to D:\Backup.
    int AddFile(const QString& strName, bool bTicked);
    // Advances the clock by dblSeconds before each of intCount ticks.
    void Tick(int intCount, double dblSeconds = 1.0);

    EngineFixture fx;
    TestScheduleView scheduleView;
    std::unique_ptr<ScheduleRunner> runner;
    // The start of each run that Tick saw (the run's stamp).
    QList<QDateTime> lstRuns;

private:
    QByteArray m_oldStateHome;
};
