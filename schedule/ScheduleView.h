#pragma once

#include <QString>

// The pictures imgDisplay can show for the schedule.
// Failed: the day's run left entries without a backup.
enum class ScheduleIndicator { NoSchedule, Once, Repeating, SaveDone, Failed };

struct RunReport;

// What the timer and its menu commands do to the main window beyond the rows: the timer,
// the schedule caption and picture, and the tray icon. frmMain implements it.
class ScheduleView
{
public:
    virtual ~ScheduleView() = default;

    virtual void SetTimerEnabled(bool bEnabled) = 0;
    // imgDisplay takes the picture with strTip as its tool tip.
    virtual void ShowIndicator(ScheduleIndicator indicator, const QString& strTip) = 0;
    virtual void SetScheduleCaption(const QString& strCaption) = 0;
    // True while the window is hidden in the tray.
    virtual bool InTray() const = 0;
    // The tray icon and tip while a backup runs (Image2, text 240), or back to the
    // program's own icon and "Vaultrix".
    virtual void ShowTrayBusy(bool bBusy) = 0;
    // An unattended run ended (or a retry of its failed entries); report is what the report
    // window lists.
    virtual void RunReported(const RunReport& report) { (void)report; }
};
