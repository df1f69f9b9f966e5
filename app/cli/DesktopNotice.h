#pragma once

#include <QString>

// One desktop notification through org.freedesktop.Notifications, urgency critical: how
// an unattended run tells the user that something went wrong. Without a session bus or a
// notification service nothing is shown and nothing waits. True when a service took it.
bool ShowCriticalNotice(const QString& strSummary, const QString& strBody);
