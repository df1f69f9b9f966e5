/*
 * Builds a schedule test fixture around EngineFixture. It points XDG_STATE_HOME at a state folder
 * inside the fixture's temporary drives and restores the old value on destruction. Keys are
 * written with WriteSchedule before Load, which replaces the runner with one built from the
 * configuration. Tick then moves the clock and fires the runner's timer, recording each new
 * scheduled run.
 */
#include "tests/schedule/ScheduleFixture.h"

void TestScheduleView::ShowIndicator(ScheduleIndicator indicator, const QString& strTip)
{
    this->indicator = indicator;
    this->strTip = strTip;
}

ScheduleFixture::ScheduleFixture(const QDateTime& dtStart, const QString& strDrives)
    : fx(strDrives), m_oldStateHome(qgetenv("XDG_STATE_HOME"))
{
    qputenv("XDG_STATE_HOME", (fx.drives.Base() + QStringLiteral("/state")).toUtf8());
    fx.clock.Set(dtStart);
    fx.view.bSound = true;
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
}

ScheduleFixture::~ScheduleFixture()
{
    // A variable that was set but empty is unset on the way out, not restored as empty.
    if (m_oldStateHome.isEmpty())
        qunsetenv("XDG_STATE_HOME");
    else
        qputenv("XDG_STATE_HOME", m_oldStateHome);
}

void ScheduleFixture::WriteSchedule(const QList<QPair<QString, QString>>& lstKeys)
{
    for (const auto& key : lstKeys)
        fx.config.WriteConfigString(ScheduleKey::Section, key.first, key.second);
}

QString ScheduleFixture::Key(const QString& strKey) const
{
    return fx.config.ReadConfigString(ScheduleKey::Section, strKey);
}

ScheduleRunner& ScheduleFixture::Load()
{
    ScheduleLoader loader(fx.config, fx.clock.Now());
    // Each Load replaces the previous runner.
    runner = std::make_unique<ScheduleRunner>(fx.engine.Context, fx.engine.Backups, scheduleView,
                                              loader.LoadSchedule());
    runner->ShowScheduleStatus();
    return *runner;
}

int ScheduleFixture::AddFile(const QString& strName, bool bTicked)
{
    const QString strSource = QStringLiteral("C:\\Docs\\") + strName;
    fx.drives.WriteFile(strSource, strName.toUtf8());
    return fx.AddEntry(strName, strSource, QStringLiteral("D:\\Backup"), bTicked);
}

void ScheduleFixture::Tick(int intCount, double dblSeconds)
{
    for (int i = 0; i < intCount; ++i) {
        fx.clock.Advance(dblSeconds);
        // While the view reports the timer off, time still passes but the runner is not called.
        if (!scheduleView.bTimerEnabled)
            continue;
        const QDateTime dtLastRun = runner->State().LastScheduledRun;
        runner->Timer1_Timer();
        // A run counts only when the tick changed LastScheduledRun.
        if (runner->State().LastScheduledRun != dtLastRun)
            lstRuns << runner->State().LastScheduledRun;
    }
}
