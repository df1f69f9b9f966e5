#pragma once

#include <QByteArray>

#include <sys/stat.h>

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
// The process's umask, read without changing it (umask() itself sets it, which other
// threads creating files at that moment would see).
mode_t CurrentUmask();
// Extended attribute names, also used when a copy keeps the hidden and system bits.
extern const char* const AttribName;
extern const char* const ArchiveName;
// Marks a folder copy whose last update did not complete.
extern const char* const PartialName;

} // namespace HostAttributes
