#pragma once

#include <QString>

class Platform;

// Where a path really is on the host, and the one way an emptied folder is removed. The
// commands that delete use these to prove that they act only inside their own place.

// Removes a folder only when it is empty at that very moment: one rmdir, so a file put
// there meanwhile is never lost. True when it was removed; false when it holds something,
// is gone already or is not a folder. Throws FileError for any other failure.
bool RemoveEmptyDir(const Platform& platform, const QString& strDosPath);

// The host path of a drive-letter path with every symbolic link of the part that exists
// resolved, so that a link inside a backup folder cannot lead a delete out of it. The
// last part is resolved too unless bKeepLastPart (a link that is itself the item to
// delete is removed as a link). Throws FileError as Platform::HostPathOf does.
QString RealHostPath(const Platform& platform, const QString& strDosPath,
                     bool bKeepLastPart = false);

// True when strInner is strOuter or lies inside it; both are host paths as RealHostPath
// gives them.
bool HostHolds(const QString& strOuter, const QString& strInner);
