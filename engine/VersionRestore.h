#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

class Platform;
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

// Whether a version is the entry's own: the copy it was kept from belongs to the entry's
// source by the rule a restore keeps (several entries can reach one copy place, and its
// versions are its owner's alone). Throws FileError when a path cannot be mapped.
bool VersionIsOwn(const Platform& platform, const QStringList& lstRecords,
                  const EntryFields& fields, const VersionFile& version);
// The entry's own versions, newest first. Throws FileError.
std::vector<VersionFile> OwnVersions(const Platform& platform, const QStringList& lstRecords,
                                     const EntryFields& fields);
// What the copy held at dtAt, of the files lstVersions has versions of: for each file, the
// oldest of its versions named at or after dtAt (a version is named after the last backup
// that held it, so that one was in the copy at dtAt). A file whose versions are all older
// was replaced before dtAt: its current copy is what the copy held, and it is left out.
std::vector<VersionFile> VersionsAsOf(const std::vector<VersionFile>& lstVersions,
                                      const QDateTime& dtAt);

// The drive-letter path a version restores to.
QString VersionTargetPath(const EntryFields& fields, const VersionFile& version);

// Opens a version with the desktop's program for its type, read-only: the version is
// copied to a temporary file without write permission and that file is opened, so that
// nothing the viewer does reaches the versions area. The copy stays until the program ends.
// False (the reason shown) when it could not be copied or no program opens it.
bool OpenVersionReadOnly(EngineContext& context, const VersionFile& version);
// Removes the read-only copies opened so far, when the program ends.
void RemoveOpenedVersions();
