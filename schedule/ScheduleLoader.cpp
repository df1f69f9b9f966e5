/*
 * Loads the [Schedule] settings from the configuration file into a ScheduleState, checking each
 * key in turn: action, once date, kind, weekday, month day, time, then last run. A bad value is
 * replaced by an Error repairer, which sets the field in m_state from the fixed moment m_now and
 * writes the key back at once. The due moment and caption are worked out only after every repair,
 * so they reflect the repaired values.
 */
#include "schedule/ScheduleLoader.h"

#include "config/ConfigFile.h"
#include "platform/Platform.h"

#include <QRegularExpression>

#include <cmath>

namespace {

// Written for an unset or unreadable time; it carries no date, so it reads back as 00:01 on
// NoDate.
const QString RepairedTime = QStringLiteral("00:01:00");

} // namespace

bool ReadScheduleNumber(const QString& strText, int& intValue)
{
    static const QRegularExpression reNumber(
        QStringLiteral("^[ \\t]*[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?[ \\t]*$"));
    // The pattern admits only plain decimals with an optional exponent, so hexadecimal or words
    // fail before any conversion.
    if (!reNumber.match(strText).hasMatch())
        return false;
    bool bOk = false;
    const double dblValue = strText.trimmed().toDouble(&bOk);
    if (!bOk || !std::isfinite(dblValue))
        return false;
    // Default rounding is to nearest with ties to even: 2.5 gives 2 and 3.5 gives 4.
    const double dblRounded = std::nearbyint(dblValue);
    if (dblRounded < -32768.0 || dblRounded > 32767.0)
        return false;
    intValue = int(dblRounded);
    return true;
}

QString ScheduleCaption(const ScheduleSettings& settings)
{
    const QString strTime = TimeText(settings.ScheduleTime);
    switch (settings.ScheduleOption) {
    case ScheduleKind::Daily:
        return ResString(177) + QLatin1Char(' ') + strTime;
    case ScheduleKind::Weekly:
        return ResString(185) + ResString(177 + qBound(1, settings.EveryWeekday, 7)) +
               QLatin1Char(' ') + strTime;
    case ScheduleKind::Monthly:
        return ResString(186) + QString::number(settings.EveryMonthDay) + ResString(178) +
               QLatin1Char(' ') + strTime;
    default:
        return ResString(176) + QLatin1Char(' ') + settings.SaveOnceDate.Text();
    }
}

QDateTime FirstScheduleDue(const ScheduleSettings& settings, const QDate& dToday)
{
    // A once schedule keeps its stored moment even when that moment lies in the past.
    if (settings.ScheduleOption == ScheduleKind::Once)
        return AtTimeOfDay(settings.SaveOnceDate.date, settings.SaveOnceDate.time);
    // A daily schedule lands on today even when its time has already passed, leaving the due
    // moment behind now.
    return AtTimeOfDay(OccurrenceOnOrAfter(settings.ScheduleOption, settings.EveryWeekday,
                                           settings.EveryMonthDay, dToday),
                       settings.ScheduleTime);
}

ScheduleLoader::ScheduleLoader(ConfigFile& config, const QDateTime& dtNow)
    : m_config(config), m_now(dtNow)
{
}

void ScheduleLoader::Write(const QString& strKey, const QString& strValue)
{
    m_config.WriteConfigString(ScheduleKey::Section, strKey, strValue);
}

void ScheduleLoader::ErrorAction()
{
    m_state.Settings.Action = ScheduleAction::None;
    Write(ScheduleKey::Action, QStringLiteral("0"));
}

void ScheduleLoader::ErrorSaveOnce()
{
    const QTime tNow = m_now.time();
    // Yesterday at the load time, with milliseconds dropped, so a repaired once moment is already
    // past.
    m_state.Settings.SaveOnceDate = {m_now.date().addDays(-1),
                                     QTime(tNow.hour(), tNow.minute(), tNow.second())};
    Write(ScheduleKey::SaveOnceDate, m_state.Settings.SaveOnceDate.Text());
}

void ScheduleLoader::ErrorSchedule()
{
    m_state.Settings.ScheduleOption = ScheduleKind::Once;
    Write(ScheduleKey::ScheduleOption, QStringLiteral("0"));
}

void ScheduleLoader::ErrorWeekday()
{
    m_state.Settings.EveryWeekday = VbWeekday(m_now.date());
    Write(ScheduleKey::EveryWeekday, QString::number(m_state.Settings.EveryWeekday));
}

void ScheduleLoader::ErrorMonthDay()
{
    m_state.Settings.EveryMonthDay = m_now.date().day();
    Write(ScheduleKey::EveryMonthDay, QString::number(m_state.Settings.EveryMonthDay));
}

ScheduleState ScheduleLoader::LoadSchedule()
{
    ScheduleSettings& s = m_state.Settings;
    const auto read = [this](const QString& strKey) {
        return m_config.ReadConfigString(ScheduleKey::Section, strKey);
    };
    int intValue = 0;

    QString strText = read(ScheduleKey::Action);
    if (!ReadScheduleNumber(strText, intValue)) {
        ErrorAction();
        strText = QStringLiteral("0");
        intValue = 0;
    }
    // The raw text is kept even when the range check below switches the action off, as it would
    // for 5.
    s.ActionText = strText;
    s.Action = intValue;
    if (intValue < 0 || intValue > 2)
        ErrorAction();

    strText = read(ScheduleKey::SaveOnceDate);
    WallClock wallOnce;
    if (!ReadWallClock(strText, wallOnce)) {
        ErrorAction();
        ErrorSaveOnce();
    } else {
        s.SaveOnceDate = wallOnce;
    }

    strText = read(ScheduleKey::ScheduleOption);
    // Any bad kind, weekday, month day or time turns the action off, moves the once date to
    // yesterday and makes the schedule Once, whichever kind uses that field.
    const auto badKind = [this] {
        ErrorAction();
        ErrorSaveOnce();
        ErrorSchedule();
    };
    if (!ReadScheduleNumber(strText, intValue)) {
        badKind();
        strText = QStringLiteral("0");
        intValue = 0;
    }
    s.ScheduleOptionText = strText;
    s.ScheduleOption = intValue;
    if (intValue < 0 || intValue > 3)
        badKind();

    strText = read(ScheduleKey::EveryWeekday);
    if (!ReadScheduleNumber(strText, intValue) || intValue < 1 || intValue > 7) {
        badKind();
        ErrorWeekday();
    } else {
        s.EveryWeekday = intValue;
    }

    strText = read(ScheduleKey::EveryMonthDay);
    if (!ReadScheduleNumber(strText, intValue) || intValue < 1 || intValue > 31) {
        badKind();
        ErrorMonthDay();
    } else {
        s.EveryMonthDay = intValue;
    }

    // Midnight written as "00:00:00" or "AM 12:00:00" is how an unset time was stored; it
    // is replaced by one minute past, which also switches the schedule off.
    strText = read(ScheduleKey::ScheduleTime);
    WallClock wallTime;
    if (strText.compare(QStringLiteral("AM 12:00:00"), Qt::CaseInsensitive) == 0 ||
        strText == QStringLiteral("00:00:00") || !ReadWallClock(strText, wallTime)) {
        badKind();
        Write(ScheduleKey::ScheduleTime, RepairedTime);
        // Read back only for its time of day, 00:01.
        ReadWallClock(RepairedTime, wallTime);
    }
    s.ScheduleTime = wallTime.time;

    // Due is taken from today's date in m_now, after every repair.
    m_state.ScheduleDue = FirstScheduleDue(s, m_now.date());
    m_state.Caption = ScheduleCaption(s);

    strText = read(ScheduleKey::BackupDate);
    WallClock wallLast;
    // A missing or unreadable last-run stamp becomes the load moment and is written back, so it
    // counts as a run made today.
    if (!ReadWallClock(strText, wallLast)) {
        const QTime tNow = m_now.time();
        wallLast = {m_now.date(), QTime(tNow.hour(), tNow.minute(), tNow.second())};
        strText = wallLast.Text();
        Write(ScheduleKey::BackupDate, strText);
    }
    // The stored text is kept as read, not rebuilt from wallLast.
    m_state.LastScheduledRunText = strText;
    m_state.LastScheduledRun = AtTimeOfDay(wallLast.date, wallLast.time);
    return m_state;
}
