#pragma once

#include "schedule/ScheduleSettings.h"

#include <QString>
#include <QStringList>

class CliOutput;
class ConfigFile;

// The systemd user timer that runs the schedule while the window is closed:
// vaultrix-backup.timer (OnCalendar= from the schedule, Persistent=true so that a run the
// machine was off for is made up) and vaultrix-backup.service (vaultrix --scheduled).
namespace TimerUnits {

// ~/.config/systemd/user (XDG_CONFIG_HOME/systemd/user).
QString UnitFolder();
QString TimerPath();
QString ServicePath();
bool Installed();

// The OnCalendar= values of a schedule, one per line of the timer. A monthly day beyond a
// short month's end also fires on that month's last day; a schedule set to nothing
// wakes daily at its time and the run finds nothing to do.
QStringList CalendarLines(const ScheduleSettings& settings);

// The unit texts. strProgram: the program's host path; strConfig: the configuration file
// the run uses ("" for the default one).
QString TimerText(const ScheduleSettings& settings);
QString ServiceText(const QString& strProgram, const QString& strConfig);

// Reads the schedule from the configuration file as the window's load would, without
// writing the file (repairs stay in memory).
ScheduleSettings ReadScheduleSettings(const QString& strConfigHostPath);

// Writes both units and, unless bEnable is false, reloads the user manager and enables
// the timer. Returns a CliExit status; messages go to pOutput when given.
int Install(const QString& strConfigHostPath, const QString& strConfigOption, CliOutput* pOutput,
            bool bEnable = true);
int Remove(CliOutput* pOutput);
// After the schedule dialog saved: rewrites an installed timer so that it follows the new
// schedule. Does nothing when no timer is installed.
void RewriteIfInstalled(const QString& strConfigHostPath);

} // namespace TimerUnits
