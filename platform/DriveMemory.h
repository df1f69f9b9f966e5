#pragma once

#include <QByteArray>
#include <QChar>
#include <QList>

// The drive letters given to volumes that carry a file-system UUID, so a stick keeps its
// letter across restarts and whatever order the sticks are plugged in, and the volumes
// that backup folders were set on, so a copy never lands on another disk mounted at the
// same place. One small file under the state folder, replaced atomically.
namespace DriveMemory {

struct Entry
{
    QChar letter; // upper case
    QByteArray uuid;
    QByteArray label;
    bool bBackup = false; // a backup folder was set on this volume
};

// What the file holds; empty when there is none.
QList<Entry> Load();
// Replaces the file; false with the old file kept when it cannot be written.
bool Save(const QList<Entry>& entries);

// A backup folder that lies on a volume of its own below its drive's root (a stick mounted
// outside the folders that get a letter): the volume it was set on, by its key in the state
// store (VolumeStore::VolumeHolding), so that nothing is written there while another volume,
// or the bare folder the mount leaves, shows at its place.
struct BackupFolder
{
    QByteArray hostPath;
    QByteArray volume;
    QByteArray label;
};
QList<BackupFolder> LoadBackupFolders();
bool SaveBackupFolders(const QList<BackupFolder>& folders);

// The entry of a letter, or nullptr.
const Entry* OfLetter(const QList<Entry>& entries, QChar chLetter);
// The entry of a volume, or nullptr.
const Entry* OfUuid(const QList<Entry>& entries, const QByteArray& uuid);

} // namespace DriveMemory
