#pragma once

#include <QString>
#include <QStringList>

class Catalogue;
class Platform;

// A folder that deleting a backup folder must never remove whole: the desktop, documents,
// pictures and program folders themselves; a folder that holds the home folder, the
// program's folder, the configuration file's folder, a catalogued source, another listed
// backup folder or a drive's root (a drive root written another way included); a system folder or
// anything inside one; a folder inside a catalogued source or inside another listed backup folder.
// Folders are compared where they really are on the host, links resolved. Any error counts as
// protected.
bool IsProtectedFolder(const Platform& platform, const Catalogue& catalogue,
                       const QStringList& lstBackupDirs, const QString& strFolder);
