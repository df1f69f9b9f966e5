#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>

// A drive-letter path resolved once to its host form (Platform::Resolve): the drive, the
// drive-letter text and the host bytes. A backup hands it down to everything that only
// reads, so that the path is not mapped again at every step; whatever writes maps its
// drive-letter text again, so that the checks that keep a write on its own disk (the
// mount point, the remembered volume) are made at the moment of the write.
struct HostPath
{
    QString dos;         // the drive-letter text, as given
    QByteArray host;     // the host path as the file system stores it
    QChar drive;         // the drive letter, upper case
    int driveType = 0;   // as Platform::GetDriveType
    bool isRoot = false; // the path is the drive's root folder itself

    bool IsValid() const { return !host.isEmpty(); }
};
