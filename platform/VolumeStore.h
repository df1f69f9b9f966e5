#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

// What we keep about a file or folder where the file system itself cannot carry it (exFAT
// and FAT sticks take no extended attributes): small named records, keyed by the volume's
// file-system UUID and the path inside that volume, so a stick keeps its records whatever
// place it is mounted at next time. One file per volume under
// $XDG_STATE_HOME/vaultrix/volumes/, replaced atomically (temporary file, fsync, rename).
// Safe to call from several threads.
namespace VolumeStore {

// Where a host path's records live: the volume's identity ("uuid-<UUID>" when its device
// has one, else an identity of the mount) and the path inside the volume, from its root,
// as bytes ("/Backup/C/Docs").
struct Place
{
    QByteArray volume;
    QByteArray relative;
};

// False when the path's volume cannot be found (the path's parent does not exist).
bool Locate(const QByteArray& hostPath, Place* pPlace);

// The record's value; empty when there is none.
QByteArray Read(const QByteArray& hostPath, const char* name);
// Writes the record (an empty value removes it). The volume's file is on the disk when the
// call returns, unless a Batch is open, which writes once at its end. False with nothing
// changed on the disk when the state folder cannot be written.
bool Write(const QByteArray& hostPath, const char* name, const QByteArray& value);
// Removes every record of hostPath and of everything under it (a deleted folder copy).
bool RemoveTree(const QByteArray& hostPath);
// The records of one name strictly under hostPath: the path below it ("/sub/a.txt") and
// the value, in no particular order.
QList<QPair<QByteArray, QByteArray>> ReadTree(const QByteArray& hostPath, const char* name);

// The records of the files directly in one folder, the folder's place found once: a walk
// asks for every file of a folder in turn, and finding a place costs several calls to
// the system. One walker's own; the store itself stays shared.
class FolderRecords
{
public:
    explicit FolderRecords(const QByteArray& hostFolder) : m_folder(hostFolder) {}
    // As Read(hostFolder + '/' + pszName, name).
    QByteArray Read(const char* pszFileName, const char* name);

private:
    QByteArray m_folder;
    int m_intLocated = 0; // 0 not yet, 1 found, -1 not found
    Place m_place;
};

// Defers the writes of this thread's calls until the outermost Batch ends, so that stamping
// ten thousand files writes the volume's file once. Its end writes what changed.
class Batch
{
public:
    Batch();
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
    // Writes now; false when a file could not be written.
    bool Commit();
};

// The file system mounted at a folder: its UUID and label as /dev/disk/by-uuid and
// /dev/disk/by-label give them (through the mount's source for FUSE). Both empty when no
// file system is mounted right there or its device has no UUID. Tests, which cannot mount,
// set VAULTRIX_TEST_VOLUME_IDS: a folder's identity is then the first line (UUID) and the
// second (label) of the file .vaultrix-volume-id in it.
struct Identity
{
    QByteArray uuid;
    QByteArray label;
};
Identity VolumeAt(const QByteArray& hostFolder);
// The file system that holds a host path, wherever it is mounted: uuid is the volume's key
// as the records use it (Place::volume), label stays empty. Empty when the path's folder
// cannot be found. Under VAULTRIX_TEST_VOLUME_IDS the nearest folder at or above the path
// that holds .vaultrix-volume-id names it ("uuid-" and its first line, the label from its
// second); a path with none is on the volume the system says.
Identity VolumeHolding(const QByteArray& hostPath);

// The folder the files live in (created when first written).
QByteArray StateFolder();
// A whole file of ours in that folder (name relative to it, such as "last-run.json"),
// written atomically like the volumes' files; false when it could not be written, or
// when the file there cannot be read (it is then never replaced, and named by
// TakeUnreadableFiles).
bool WriteStateFile(const QByteArray& name, const QByteArray& data);
// Its content; empty when there is none.
QByteArray ReadStateFile(const QByteArray& name);
// The files of ours found there but unreadable since the last call (a volume's records
// whose permissions were taken away, a failing disk): what they hold cannot be read, and
// they are never replaced while so, so every write to them (to a volume's records, to a
// whole state file) fails. The caller says which file.
QList<QByteArray> TakeUnreadableFiles();
// Drops what is held in memory, so the next call reads the files again (another process
// may have written them). Tests use it to see what a restart would see.
void ForgetCache();

} // namespace VolumeStore
