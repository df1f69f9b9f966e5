#pragma once

#include <QDateTime>
#include <QStringList>
#include <QTime>

class Catalogue;
class ConfigFile;
class Prompter;

// What the schedule dialog decided, ready to be written.
struct ScheduleChoice
{
    int ChosenAction = 0;
    int ChosenKind = 0;
    // Midnight until the time check has passed in this opening of the dialog.
    QTime ChosenTime{0, 0};
    int YearOnce = 0;
    int MonthOnce = 1;
    int DayOnce = 1;
    int Week = 1;
    int MonthDay = 1;
    // The dialog's copies of the entry records with the ticks the user chose.
    QStringList Records;
};

// Writes the schedule keys and the catalogue section. Only the tick of each of the
// dialog's copies reaches the running catalogue: a backup made while the dialog was open
// keeps its new copy path and date. The keys and the section are written in one
// replacement of the file. A failed write is shown as the file error it met, with Retry;
// when the user gives up, false, and the file and the running catalogue keep their old
// ticks.
bool SaveSchedule(ConfigFile& config, Catalogue& catalogue, Prompter& prompter,
                  const QDateTime& dtNow, const ScheduleChoice& choice);
