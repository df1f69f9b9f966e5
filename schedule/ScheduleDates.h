#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

// A date and a time of day as the user set them, before they are placed on the local
// clock. Kept apart from QDateTime because a local QDateTime cannot hold a time that
// the clock skips on a daylight-saving day, and such a setting is still a valid one.
struct WallClock
{
    QDate date;
    QTime time;

    bool IsValid() const { return date.isValid() && time.isValid(); }
    // The configuration text: the date alone at midnight, as the program always wrote it.
    QString Text() const;
};

// The smaller of intDay and the length of that month (month 12 wraps into January of the
// next year); dToday's day of month when the month cannot be formed.
int ClampDay(int intYear, int intMonth, int intDay, const QDate& dToday);

// Weekday counted from Sunday = 1 to Saturday = 7.
int VbWeekday(const QDate& dDate);

// The date of a time written without one, as the old date values had it.
inline const QDate NoDate{1899, 12, 30};

// Reads a date-time text by its fields: valid whenever the date and time exist on the
// calendar, even if the local clock skips that moment. A text without a date part gives
// the time on NoDate.
bool ReadWallClock(const QString& strText, WallClock& wallValue);

// The moment the local clock shows tTime on dDate; when the clock skips that time (a
// daylight-saving change) the first moment after it, so a schedule set there still runs
// once that day instead of never or at once.
QDateTime AtTimeOfDay(const QDate& dDate, const QTime& tTime);

// Kinds of schedule as stored in ScheduleOption.
namespace ScheduleKind {
enum { Once = 0, Daily = 1, Weekly = 2, Monthly = 3 };
}

// The date of the first occurrence of a repeating schedule on or after dFrom (daily: that
// day; weekly: the next intWeekday; monthly: intMonthDay clamped to the month's length).
QDate OccurrenceOnOrAfter(int intKind, int intWeekday, int intMonthDay, const QDate& dFrom);

// The last occurrence strictly before dToday, so that a schedule saved today may run today.
QDate OccurrenceBefore(int intKind, int intWeekday, int intMonthDay, const QDate& dToday);
