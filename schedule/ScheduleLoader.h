#pragma once

#include "schedule/ScheduleSettings.h"

#include <QDateTime>

class ConfigFile;

// Reads the [Schedule] keys while the main window loads, repairing each bad one (written
// back at once, silently); any repair leaves the schedule switched off.
class ScheduleLoader
{
public:
    ScheduleLoader(ConfigFile& config, const QDateTime& dtNow);

    ScheduleState LoadSchedule();

    // The repairers: each sets one value and writes its key.
    void ErrorAction();
    void ErrorSaveOnce();
    void ErrorSchedule();
    void ErrorWeekday();
    void ErrorMonthDay();

private:
    void Write(const QString& strKey, const QString& strValue);

    ConfigFile& m_config;
    QDateTime m_now;
    ScheduleState m_state;
};

// Reads a whole number the way the settings are read: decimal, a fraction rounded half to
// even; false for any other text or a value beyond 16 bits.
bool ReadScheduleNumber(const QString& strText, int& intValue);

// The caption of lblSchedule for a loaded schedule (texts 176, 177, 185, 186 with the
// weekday names 178..184).
QString ScheduleCaption(const ScheduleSettings& settings);

// The first due moment after a load: the once moment, or the first occurrence on or after
// today at the set time.
QDateTime FirstScheduleDue(const ScheduleSettings& settings, const QDate& dToday);
