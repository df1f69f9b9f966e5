#pragma once

#include "schedule/ScheduleDates.h"

#include <QDateTime>
#include <QString>

// What the scheduled run backs up, as stored in Action.
namespace ScheduleAction {
enum { None = 0, All = 1, Selected = 2 };
}

// The schedule as the main window loaded it at start; the dialog shows these values and
// the timer runs by them until the program ends.
struct ScheduleSettings
{
    int Action = 0;
    QString ActionText;
    int ScheduleOption = 0;
    QString ScheduleOptionText;
    int EveryWeekday = 1;
    int EveryMonthDay = 1;
    WallClock SaveOnceDate;
    QTime ScheduleTime;
};

// The loaded settings and what the load derived from them.
struct ScheduleState
{
    ScheduleSettings Settings;
    // The moment the next run falls due.
    QDateTime ScheduleDue;
    QDateTime LastScheduledRun;
    QString LastScheduledRunText;
    // The caption of lblSchedule while a schedule is set.
    QString Caption;
};

// Names of the section and its keys in the configuration file.
namespace ScheduleKey {
inline const QString Section = QStringLiteral("Schedule");
inline const QString Action = QStringLiteral("Action");
inline const QString ScheduleOption = QStringLiteral("ScheduleOption");
inline const QString SaveOnceDate = QStringLiteral("SaveOnceDate");
inline const QString EveryWeekday = QStringLiteral("EveryWeekday");
inline const QString EveryMonthDay = QStringLiteral("EveryMonthDay");
inline const QString ScheduleTime = QStringLiteral("ScheduleTime");
inline const QString BackupDate = QStringLiteral("BackupDate");
} // namespace ScheduleKey
