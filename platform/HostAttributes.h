#pragma once

#include <QByteArray>
#include <QList>

#include <sys/stat.h>

class QString;

namespace VolumeStore {
class FolderRecords;
}

// Attribute bits of a host file: read-only from the write permission bits (a folder's from
// the extended attribute, its permissions left alone), hidden and
// system from an extended attribute, archive from a stamp of the last backup.
namespace HostAttributes {

// Attr bits of the file at the encoded host path, whose lstat() result is stInfo.
int Read(const QByteArray& path, const struct stat& stInfo);
// Writes every bit but the folder bit; false when any part failed (errno kept).
bool Write(const QByteArray& path, int intAttributes);
// Writes (value not empty) or removes (value empty) an extended attribute of the file or
// folder at path, not following a link. A read-only file we own cannot take a user
// attribute, so the owner's write bit is lent for the moment of the write and taken back
// at once: only the change time moves. Files of other owners are left alone and the call
// fails, so such a file keeps counting as changed. pKnown: the path's lstat(), when the
// caller has it. False with errno set on failure; removing an attribute that is not there,
// or where none can be stored, succeeds.
bool WriteExtendedAttribute(const char* path, const char* name, const QByteArray& value,
                            const struct stat* pKnown = nullptr);
// Changes the mode of the item that dirFd/name names now, when it is still the item that
// stExpected describes (same inode and device, same type, never a link): the name is looked
// up once, without following a link, and the handle found is the one changed. So a name
// swapped for a link between a check and the change cannot redirect the change to what the
// link points at. False with errno set (ELOOP when the item is not the one checked).
bool ChangeModeChecked(int dirFd, const char* name, const struct stat& stExpected, mode_t mode);
// The process's umask, read without changing it (umask() itself sets it, which other
// threads creating files at that moment would see).
mode_t CurrentUmask();
// The archive stamp: the state of a file when it was last backed up, tied to the file
// itself as well as to its modification time (ns) and size: its inode and device, and the
// moment the stamp was written, which the file's change time must still match. So an older
// version put back with its attributes ("cp -a", "rsync -X", "tar --xattrs") reads as
// changed, and a stamp of an older form never matches. It names the copies (CopyPlaceKey)
// that hold that state: one source may be backed up into several backup folders, and each
// copy is current only for what was copied into it.
QByteArray ArchiveStampText(qint64 lngMtimeNs, qint64 lngSize, quint64 lngInode, quint64 lngDevice,
                            qint64 lngStampedNs, const QList<QByteArray>& lstCopyKeys = {});
// copyKey empty: current for some copy, or written by the attribute tool (the archive
// attribute as shown); else current for that copy only.
bool ArchiveStampMatches(const QByteArray& stamp, const struct stat& stInfo,
                         const QByteArray& copyKey = QByteArray());
// The key a stamp names a copy by: the copy's drive-letter path, whatever its case.
QByteArray CopyPlaceKey(const QString& strCopyPath);
// True when the file at path (lstat() result stInfo) carries the stamp of its present
// state, for the copy of copyKey when one is given (see ArchiveStampMatches). pszAccessPath,
// when given, names the same file for the attribute calls (a name relative to the working
// folder). Where the file system takes no extended attributes (exFAT, FAT) the stamp is kept
// in the state store, by the file's place on its volume; there a file's identity does not
// survive a new mount, so the stamp names time and size, and when it was written.
// pFolderRecords, when given, holds the records of the file's folder, which a walk reads
// file after file.
bool HasCurrentArchiveStamp(const QByteArray& path, const struct stat& stInfo,
                            const char* pszAccessPath = nullptr,
                            VolumeStore::FolderRecords* pFolderRecords = nullptr,
                            const QByteArray& copyKey = QByteArray());
// Stamps the file with the given state (which must be the state that was backed up), for
// the copy of copyKey besides the copies the present stamp stands for while the file is
// still what they hold (none for an empty key: the attribute tool's stamp), or removes
// its stamp when bStamp is false. pKnown: lstat() of the file now. False (errno kept) when
// the stamp could be stored nowhere.
bool WriteArchiveStamp(const QByteArray& path, bool bStamp, const struct stat& stStamped,
                       const struct stat* pKnown = nullptr, const char* pszAccessPath = nullptr,
                       const QByteArray& copyKey = QByteArray());
// True when the file system of path takes no extended attributes: an attribute call failed
// with "not supported", or the test seam says so.
bool RefusesAttributes(const QByteArray& path, int intErrno);
// Records kept in the state store where the file system takes no extended attributes.
extern const char* const ArchiveRecord;
extern const char* const PartialRecord;
// The source's permission bits (octal) and hidden and system attribute, kept for a copy on
// a drive that holds neither.
extern const char* const ModeRecord;
extern const char* const AttribRecord;

// Extended attribute names, also used when a copy keeps the hidden and system bits.
extern const char* const AttribName;
extern const char* const ArchiveName;
// Marks a folder copy whose last update did not complete.
extern const char* const PartialName;

} // namespace HostAttributes
