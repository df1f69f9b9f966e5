/*
 * Converts the schedule's date and time texts to and from WallClock values and works out run
 * dates. AtTimeOfDay puts a WallClock's fields on the local clock, stepping past a skipped hour.
 * The two occurrence functions find the next or previous weekly or monthly date, built on
 * VbWeekday's Sunday-first count and ClampDay's fit into short months.
 */
#include "schedule/ScheduleDates.h"

#include "platform/Platform.h"

#include <QRegularExpression>

QString WallClock::Text() const
{
    // NoDate or no date at all means a time alone; midnight means a date alone, so {2024-03-05,
    // 00:00} gives just the date text.
    if (!date.isValid() || date == NoDate)
        return TimeText(time);
    if (!time.isValid() || time == QTime(0, 0))
        return DateText(date);
    return DateText(date) + QLatin1Char(' ') + TimeText(time);
}

int ClampDay(int intYear, int intMonth, int intDay, const QDate& dToday)
{
    const QDate dFirst(intYear, intMonth, 1);
    if (!dFirst.isValid())
        return dToday.day();
    // Length from day 1 to day 1 of the next month: for 2024-02 that is 29, so a day of 31 becomes
    // 29.
    const qint64 lngLength = dFirst.daysTo(dFirst.addMonths(1));
    return int(qMin<qint64>(intDay, lngLength));
}

int VbWeekday(const QDate& dDate)
{
    // Qt counts Monday = 1 .. Sunday = 7.
    return dDate.dayOfWeek() % 7 + 1;
}

bool ReadWallClock(const QString& strText, WallClock& wallValue)
{
    // The date part is read here; the rest goes to the common reader as a time alone,
    // which never meets a skipped hour since it has no date.
    static const QRegularExpression reDate(
        QStringLiteral("^\\s*(\\d{4})[/-](\\d{1,2})[/-](\\d{1,2})(.*)$"));
    const QRegularExpressionMatch m = reDate.match(strText);
    // No leading date: the whole text is read as a time on NoDate, keeping only its time of day.
    if (!m.hasMatch()) {
        const QDateTime dtTime = ParseDateTimeText(strText);
        if (!dtTime.isValid())
            return false;
        wallValue = {NoDate, dtTime.time()};
        return true;
    }
    const QDate dDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // Fields that form no calendar date, such as 2023/2/30, fail rather than roll over.
    if (!dDate.isValid())
        return false;
    const QString strRest = m.captured(4);
    QTime tTime(0, 0);
    if (!strRest.trimmed().isEmpty()) {
        // A time must be parted from its date by a blank.
        if (!strRest.at(0).isSpace())
            return false;
        if (!IsTimeText(strRest))
            return false;
        tTime = ParseDateTimeText(strRest).time();
    }
    wallValue = {dDate, tTime};
    return true;
}

QDateTime AtTimeOfDay(const QDate& dDate, const QTime& tTime)
{
    const QTime tWanted = tTime.isValid() ? tTime : QTime(0, 0);
    const QDateTime dtDirect(dDate, tWanted);
    // Comparing fields catches a moment the clock skips, whether Qt marks it invalid or shifts it
    // to another reading.
    if (dtDirect.isValid() && dtDirect.date() == dDate && dtDirect.time() == tWanted)
        return dtDirect;
    // The clock skips tWanted: find the first moment of the day whose clock reading is
    // past it. Readings only grow through such a day, so halving the span finds it.
    qint64 lngLow = dDate.startOfDay().toMSecsSinceEpoch();
    qint64 lngHigh = dDate.endOfDay().toMSecsSinceEpoch();
    const auto reached = [&](qint64 lngMs) {
        const QDateTime dt = QDateTime::fromMSecsSinceEpoch(lngMs);
        return dt.date() > dDate || (dt.date() == dDate && dt.time() >= tWanted);
    };
    // tWanted lies beyond the day's last reading, so the end of the day is used.
    if (!reached(lngHigh))
        return dDate.endOfDay();
    // lngHigh always stays a reached moment and the loop narrows the span to one millisecond. On a
    // day whose clock jumps from 02:00 to 03:00, a wanted 02:30 gives 03:00:00.000.
    while (lngHigh - lngLow > 1) {
        const qint64 lngMiddle = lngLow + (lngHigh - lngLow) / 2;
        if (reached(lngMiddle))
            lngHigh = lngMiddle;
        else
            lngLow = lngMiddle;
    }
    return QDateTime::fromMSecsSinceEpoch(lngHigh);
}

QDate OccurrenceOnOrAfter(int intKind, int intWeekday, int intMonthDay, const QDate& dFrom)
{
    switch (intKind) {
    case ScheduleKind::Weekly: {
        // Days ahead to the wanted weekday: from a Wednesday (4) to a Monday (2), d is -2, and
        // adding 7 gives 5.
        int d = intWeekday - VbWeekday(dFrom);
        if (d < 0)
            d += 7;
        return dFrom.addDays(d);
    }
    case ScheduleKind::Monthly: {
        const QDate dThis(dFrom.year(), dFrom.month(),
                          ClampDay(dFrom.year(), dFrom.month(), intMonthDay, dFrom));
        // This month's day wins if it is still to come or is today; otherwise the clamped day of
        // next month is used.
        if (dThis >= dFrom)
            return dThis;
        const QDate dNext = QDate(dFrom.year(), dFrom.month(), 1).addMonths(1);
        return QDate(dNext.year(), dNext.month(),
                     ClampDay(dNext.year(), dNext.month(), intMonthDay, dFrom));
    }
    default:
        return dFrom;
    }
}

QDate OccurrenceBefore(int intKind, int intWeekday, int intMonthDay, const QDate& dToday)
{
    switch (intKind) {
    case ScheduleKind::Weekly: {
        int d = intWeekday - VbWeekday(dToday);
        // Today's own weekday counts a week back, so the result is strictly before dToday.
        if (d >= 0)
            d -= 7;
        return dToday.addDays(d);
    }
    case ScheduleKind::Monthly: {
        const QDate dThis(dToday.year(), dToday.month(),
                          ClampDay(dToday.year(), dToday.month(), intMonthDay, dToday));
        if (dThis < dToday)
            return dThis;
        const QDate dPrevious = QDate(dToday.year(), dToday.month(), 1).addMonths(-1);
        return QDate(dPrevious.year(), dPrevious.month(),
                     ClampDay(dPrevious.year(), dPrevious.month(), intMonthDay, dToday));
    }
    default:
        return dToday.addDays(-1);
    }
}
