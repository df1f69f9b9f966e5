#pragma once

#include <QByteArray>

#include <sys/stat.h>

// Attribute bits of a host file: read-only from the write permission bits, hidden and
// system from an extended attribute, archive from a stamp of the last backup.
namespace HostAttributes {

// Attr bits of the file at the encoded host path, whose lstat() result is stInfo.
int Read(const QByteArray& path, const struct stat& stInfo);
// Writes every bit but the folder bit; false when any part failed (errno kept).
bool Write(const QByteArray& path, int intAttributes);
// Extended attribute names, also used when a copy keeps the hidden and system bits.
extern const char* const AttribName;
extern const char* const ArchiveName;

} // namespace HostAttributes
