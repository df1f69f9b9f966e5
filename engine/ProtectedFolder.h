#pragma once

#include <QString>
#include <QStringList>

class Catalogue;
class Platform;

// A folder that deleting a backup folder must never remove whole: the desktop, documents,
// pictures and program folders themselves; a folder that holds the home folder, the
// program's folder, the configuration file's folder, a catalogued source, another listed
// backup folder, a desktop user folder (documents, pictures, music, videos, downloads) or a
// drive's root (a drive root written another way included); a system folder or
// anything inside one; a folder inside a catalogued source or inside another listed backup folder.
// Folders are compared where they really are on the host, links resolved. Any error counts as
// protected.
bool IsProtectedFolder(const Platform& platform, const Catalogue& catalogue,
                       const QStringList& lstBackupDirs, const QString& strFolder);

// A copy place that is, holds or lies in a protected folder, where a backup never writes
// and a delete never acts: one that is or holds the home folder, the program's or the
// configuration file's folder, a desktop or user folder (documents, pictures, ...), a
// drive's root or a system folder; one inside a system folder; one that is, holds or lies
// in a catalogued source; one that is or holds another backup folder (listed, or recorded
// by an entry) than strOwnBackupDir. A copy that is a link counts by where it lies and by
// where it leads. Any error counts as protected.
bool IsProtectedCopyPlace(const Platform& platform, const Catalogue& catalogue,
                          const QStringList& lstBackupDirs, const QString& strOwnBackupDir,
                          const QString& strCopy);
