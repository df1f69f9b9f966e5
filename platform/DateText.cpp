/*
 * Formats dates as "yyyy/M/d" and times as "HH:mm:ss", and parses such text back into a QDateTime.
 * A time with no date is carried on the fixed day NoDate. Formatting therefore prints only the
 * time for a value on that day, parsing a bare time puts it on that day, and IsTimeText relies on
 * both.
 */
#include "platform/Platform.h"

#include <QRegularExpression>

namespace {

// The day a time without a date belongs to, as the old date values had it.
const QDate NoDate(1899, 12, 30);

} // namespace

QString DateText(const QDate& dValue)
{
    return dValue.toString(QStringLiteral("yyyy/M/d"));
}

QString TimeText(const QTime& tValue)
{
    return tValue.toString(QStringLiteral("HH:mm:ss"));
}

QString DateTimeText(const QDateTime& dtValue)
{
    if (!dtValue.isValid())
        return QString();
    const QTime tTime = dtValue.time();
    // A value on NoDate shows as its time alone, even at midnight: 00:00 on that day gives
    // "00:00:00".
    if (dtValue.date() == NoDate)
        return TimeText(tTime);
    // On any other day, midnight drops the time part and only the date is printed.
    if (tTime == QTime(0, 0))
        return DateText(dtValue.date());
    return DateText(dtValue.date()) + QLatin1Char(' ') + TimeText(tTime);
}

QDateTime ParseDateTimeText(const QString& strText)
{
    // Groups 1–3 are year, month and day (joined by slash or dash), 4 is a marker before the time,
    // 5–7 are hour, minute and an optional second, and 8 is a marker after the time. Every part is
    // optional, so blank text matches and is refused below.
    static const QRegularExpression re(
        QStringLiteral("^\\s*(?:(\\d{4})[/-](\\d{1,2})[/-](\\d{1,2}))?\\s*"
                       "(?:(AM|PM|A\\.M\\.|P\\.M\\.|上午|下午)\\s*)?"
                       "(?:(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?)?\\s*"
                       "(AM|PM|A\\.M\\.|P\\.M\\.|上午|下午)?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(strText);
    if (!m.hasMatch())
        return QDateTime();
    const bool bHasDate = m.capturedLength(1) > 0;
    const bool bHasTime = m.capturedLength(5) > 0;
    // The marker may stand before or after the time; if both are given, the one before wins.
    const QString strMarker = m.capturedLength(4) > 0 ? m.captured(4) : m.captured(8);
    if (!bHasDate && !bHasTime)
        return QDateTime();
    // A marker with no time, such as "PM" alone, is refused.
    if (!bHasTime && !strMarker.isEmpty())
        return QDateTime();

    QDate dDate = NoDate;
    if (bHasDate) {
        // QDate refuses values out of range, such as month 13.
        dDate = QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        if (!dDate.isValid())
            return QDateTime();
    }
    QTime tTime(0, 0);
    if (bHasTime) {
        int intHour = m.captured(5).toInt();
        const int intMinute = m.captured(6).toInt();
        const int intSecond = m.capturedLength(7) > 0 ? m.captured(7).toInt() : 0;
        if (!strMarker.isEmpty()) {
            const QString strUpper = strMarker.toUpper();
            const bool bAfternoon =
                strUpper.startsWith(QLatin1Char('P')) || strMarker == QStringLiteral("下午");
            // With a marker, hour 0 or 13 is refused.
            if (intHour < 1 || intHour > 12)
                return QDateTime();
            // 12 AM becomes 0, 12 PM becomes 12, 3 PM becomes 15.
            intHour = intHour % 12 + (bAfternoon ? 12 : 0);
        }
        tTime = QTime(intHour, intMinute, intSecond);
        if (!tTime.isValid())
            return QDateTime();
    }
    return QDateTime(dDate, tTime);
}

bool IsDateText(const QString& strText)
{
    return ParseDateTimeText(strText).isValid();
}

bool IsTimeText(const QString& strText)
{
    const QDateTime dt = ParseDateTimeText(strText);
    // A bare time parses onto NoDate, which is how it is told apart from a date. Text naming that
    // day explicitly also counts as a time.
    return dt.isValid() && dt.date() == NoDate;
}
