#pragma once

#include <QString>

struct EngineContext;
struct EntryFields;
struct VersionFile;

// Puts one kept version of an entry's copy back over its source (for a folder entry, over
// the file of the source it was kept for), asking first, through the safe replacement the
// restore uses: the user's differing file is set aside first, and the version is written
// to a temporary name and renamed into place. The restored file counts as changed, so the
// next backup keeps the current copy as a version in its turn.
// -1 when it is in place; 0 when refused (the reason shown), declined, failed or aborted.
int RestoreVersion(EngineContext& context, const EntryFields& fields, const VersionFile& version);

// The drive-letter path a version restores to.
QString VersionTargetPath(const EntryFields& fields, const VersionFile& version);

// Opens a version with the desktop's program for its type, read-only: the version is
// copied to a temporary file without write permission and that file is opened, so that
// nothing the viewer does reaches the versions area. False (the reason shown) when it
// could not be copied or no program opens it.
bool OpenVersionReadOnly(EngineContext& context, const VersionFile& version);
