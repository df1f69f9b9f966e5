#pragma once

#include <QByteArray>

#include <sys/stat.h>

// Attribute reading and writing for the attribute tool, which changes whole trees in place.
// Files keep read-only as their write permission; a folder keeps its read-only bit in the
// same extended attribute as hidden and system, and its permissions are left alone, since a
// read-only folder on the desktop still takes new files.
//
// Archive as the tool shows it: set while the backup's stamp is missing or stale, unless the
// tool itself cleared it (ToolArchiveCleared in the same attribute). The tool never writes
// the backup's stamp, since a file it marked would then be passed over by the next backup
// with its row showing Normal over a stale copy. Setting archive removes the stamp (the
// file is copied again); clearing it only sets the tool's own bit.
namespace TreeAttributes {

// The bit of user.vaultrix.attrib that holds "archive cleared by the tool".
constexpr int ToolArchiveCleared = 32;

// The write bits "chmod +w" would add under the process's umask (never none: at least the
// owner's, so that clearing read-only always makes the file writable). Read once and kept
// until RefreshUmask(), which a command over many files calls once when it starts.
mode_t WritableBits();
void RefreshUmask();

// Attr bits of a folder or file at the encoded host path, stInfo being its lstat().
int Read(const QByteArray& path, const struct stat& stInfo);
// Writes every bit but the folder bit; false when any part failed (errno kept). Symbolic
// links are never written through.
bool Write(const QByteArray& path, const struct stat& stInfo, int intAttributes);
// The same for a regular file, in one call when the file has no extended attribute at all
// (the common case in a big tree: not hidden, not system, never backed up).
int ReadFile(const QByteArray& path, const struct stat& stInfo);
// Writes a regular file whose bits are intOld (as ReadFile gave them); only what differs
// is written.
bool WriteFile(const QByteArray& path, const struct stat& stInfo, int intOld, int intAttributes);
// Only the read-only bit of a regular file, by its name inside the open folder dirFd: the
// fast path of a tree walk, no extended attribute read or written. The file is opened
// without following a link and changed through that handle, and only when it is still the
// regular file stInfo describes: a name swapped for a link meanwhile fails (ELOOP) and
// nothing is changed.
bool SetFileReadOnlyAt(int dirFd, const char* name, const struct stat& stInfo, bool bReadOnly);

} // namespace TreeAttributes
