// The schedule's timer while nothing is due: ten minutes of one-second ticks (600), each
// going through every check, with a full catalogue of 100 ticked entries. Prints the
// processor time of those ticks and the file reads and writes they made.

#include "config/Catalogue.h"
#include "config/ConfigFile.h"
#include "engine/BackupEngine.h"
#include "engine/MainView.h"
#include "platform/Clock.h"
#include "platform/Platform.h"
#include "platform/ScriptedPrompter.h"
#include "schedule/ScheduleLoader.h"
#include "schedule/ScheduleRunner.h"
#include "schedule/ScheduleView.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <ctime>

namespace {

// One tick stands for one second of the test clock, so 600 ticks are ten minutes.
constexpr int TicksInTenMinutes = 600;

// Each override does nothing or returns an empty or false value, so the engine runs without a
// window.
class QuietView : public WholeView
{
public:
    void SetBackup(int) override {}
    void SetIndex(int) override {}
    void MoveScrollBar(int) override {}
    void RefreshControls() override {}
    void RefreshAllList() override {}
    QString RowNameText(int) const override { return {}; }
    void SetRowNameText(int, const QString&) override {}
    void SetBusy(bool) override {}
    QStringList BackupDirItems() const override { return {}; }
    QString CurrentBackupDir() const override { return {}; }
    void SelectBackupDir(int) override {}
    int AddBackupDirItem(const QString&) override { return 0; }
    void RemoveBackupDirItem(int) override {}
    bool ImmediateSave() const override { return false; }
    bool PlaySoundTicked() const override { return false; }
    bool TargetDirTicked() const override { return false; }
};

// It reports that the window is in the tray and ignores every display call.
class QuietScheduleView : public ScheduleView
{
public:
    void SetTimerEnabled(bool) override {}
    void ShowIndicator(ScheduleIndicator, const QString&) override {}
    void SetScheduleCaption(const QString&) override {}
    bool InTray() const override { return true; }
    void ShowTrayBusy(bool) override {}
};

// This is the processor time of all the process's threads, not wall time, so waiting does not
// count.
double ProcessSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Read and write calls of this process so far (syscr + syscw of /proc/self/io).
qint64 FileCalls()
{
    // Linux only; -1 when the file cannot be opened.
    QFile file(QStringLiteral("/proc/self/io"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    qint64 lngCalls = 0;
    for (const QByteArray& line : file.readAll().split('\n')) {
        // Both prefixes are six characters long, so the count starts right after the colon.
        if (line.startsWith("syscr:") || line.startsWith("syscw:"))
            lngCalls += line.mid(6).trimmed().toLongLong();
    }
    return lngCalls;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp;
    QDir().mkpath(tmp.path() + QStringLiteral("/c"));
    Platform platform(DriveTable::Parse(QStringLiteral("C=") + tmp.path() + QStringLiteral("/c")));
    ScriptedPrompter prompter;
    TestClock clock(QDateTime(QDate(2024, 3, 5), QTime(8, 0)));
    Catalogue catalogue;
    // Fills the catalogue to its maximum with ticked entries that have no backup path and no date.
    for (int i = 0; i < Catalogue::MaxEntries; ++i)
        catalogue.Append(
            ComposeEntry(QStringLiteral("f%1").arg(i), QStringLiteral("C:\\Docs\\f%1").arg(i),
                         QStringLiteral("C:\\Backup"), QStringLiteral("C:\\Backup\\Docs"),
                         QString(), QString(), true));
    ConfigFile config(tmp.path() + QStringLiteral("/VxConfig.ini"));
    const QList<QPair<const char*, const char*>> keys = {{"Action", "2"},
                                                         {"SaveOnceDate", "2024/3/1"},
                                                         {"ScheduleOption", "1"},
                                                         {"EveryWeekday", "3"},
                                                         {"EveryMonthDay", "5"},
                                                         {"ScheduleTime", "22:30:00"},
                                                         {"BackupDate", "2024/3/4 22:30:00"}};
    // These are written before the loader is built at the step below, which reads them.
    for (const auto& key : keys)
        config.WriteConfigString(ScheduleKey::Section, QLatin1String(key.first),
                                 QLatin1String(key.second));
    QuietView view;
    QuietScheduleView scheduleView;
    BackupEngine engine(platform, prompter, clock, catalogue, config, view);
    ScheduleLoader loader(config, clock.Now());
    ScheduleRunner runner(engine.Context, engine.Backups, scheduleView, loader.LoadSchedule());
    runner.ShowScheduleStatus();

    // The ticks come through the event loop, as the window's timer delivers them.
    int intTicks = 0;
    QTimer timer;
    // The test clock moves one second ahead before each check, so the runner sees time pass
    // without waiting; the 600th tick ends the loop.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        clock.Advance(1.0);
        runner.Timer1_Timer();
        if (++intTicks == TicksInTenMinutes)
            app.quit();
    });
    // What reading the counters costs by itself, taken off the figure below.
    const qint64 lngFirst = FileCalls();
    // Reading /proc/self/io makes read calls of its own. One reading's share is measured here and
    // taken off the result.
    const qint64 lngProbe = FileCalls() - lngFirst;
    const qint64 lngCallsBefore = FileCalls();
    const double dblBefore = ProcessSeconds();
    // An interval of 0 fires on every pass of the event loop, so the 600 ticks run back to back
    // rather than once a second.
    timer.start(0);
    app.exec();
    const double dblCpu = ProcessSeconds() - dblBefore;
    const qint64 lngCalls = FileCalls() - lngCallsBefore - lngProbe;

    std::printf("%d idle ticks (ten minutes of the timer), 100 ticked entries\n", intTicks);
    std::printf("info schedule-idle-cpu-s %.6f\n", dblCpu);
    std::printf("info schedule-idle-file-calls %lld\n", static_cast<long long>(lngCalls));
    return 0;
}
