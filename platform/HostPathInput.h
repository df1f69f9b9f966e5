#pragma once

#include <QString>

class DriveTable;
class Platform;

// A path the user typed where a drive-letter path is asked for, read the way a Linux user
// writes it: "/media/stick/Backup" or "~/Backup" is taken in its drive-letter form when a
// drive holds it.
struct HostPathInput
{
    // The text looked like a host path ("/..." or "~", "~/...").
    bool isHostPath = false;
    // Its drive-letter form; "" when it is no host path or no drive holds it.
    QString dosPath;
    // The host folder it names, "~" expanded.
    QString hostPath;
};

// strHome stands for "~".
HostPathInput ReadHostPathInput(const Platform& platform, const QString& strTyped,
                                const QString& strHome);

// "C: = /, D: = /media/stick", the drives in letter order, for a message that says where a
// path may lie.
QString DriveListText(const DriveTable& drives);
