#pragma once

#include <QString>
#include <QStringList>

class Platform;
struct EngineContext;
struct EntryFields;

// Every copy has one owner: the source it was made from. Two entries can reach the same
// copy place (sources that differ only by drive letter, nested backup folders), so the
// owner is kept with the copy, in our per-volume store rather than in the copy itself, as
// a backup stick often takes no extended attributes. A copy inside a folder copy belongs
// to the folder's owner with the same path below it.

// Records strSource as the owner of the copy at strCopy. False when it could not be kept
// (the copy then reads as one made before owners existed).
bool SetCopyOwner(const Platform& platform, const QString& strCopy, const QString& strSource);
// Forgets the owners of a deleted copy and of everything that was inside it.
void ForgetCopyOwners(const Platform& platform, const QString& strCopy);

// True when the copy place strCopy holds the content of self's source only: the nearest
// owner at or above it names self's source (with the same path below), no owner recorded
// inside it names another, and, when no owner is recorded at all (a copy made before owners
// existed), no other entry of lstRecords could have put its own source there. Places that
// do not exist are judged by what is recorded above them alone. Throws FileError when a
// path cannot be mapped.
bool CopyIsOwn(const Platform& platform, const QStringList& lstRecords, const EntryFields& self,
               const QString& strCopy);

// Checks a backup's copy place before anything is written there. A place that is, holds or
// lies in a protected folder, or holds another source's copy, is refused: the user is told,
// and false is returned. Throws FileError when a path cannot be mapped.
bool MayWriteCopy(EngineContext& context, const EntryFields& self, const QString& strCopy);

// Why a delete must leave the entry's copy alone, beyond the copy's own place: it is, holds
// or lies in a protected folder, it is not this source's, or it lies inside a copy another
// entry records (deleting it would take a file out of that copy behind its back). With
// bAllGo (every entry's copy goes in the same command), a copy that other entries' recorded
// copies lie inside of no longer counts as theirs alone. Throws FileError.
bool DeleteRefused(EngineContext& context, int intIndex, const EntryFields& self, bool bAllGo);

// The order in which deleting every copy works: outer copies before the copies inside
// them, and of entries sharing one place the owner first. Entries without a copy come last.
QList<int> OuterCopiesFirst(EngineContext& context);
