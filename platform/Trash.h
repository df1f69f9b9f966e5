#pragma once

#include <QByteArray>
#include <QString>

// The freedesktop.org trash: the home trash for items on its own file system, the
// trash folder at the top of another file system for the rest.
namespace Trash {

// Moves one file, link or whole folder (encoded host path) to the trash. Returns 0, or
// the file error code of the failure; nothing is removed when it fails.
int MoveToTrash(const QByteArray& path);
// Puts a second name of one file or link (not a folder) in the trash and leaves it in
// place, so that whatever later replaces it there leaves the trash holding it. Returns 0,
// or the file error code; fails where the file system gives no second names.
int LinkToTrash(const QByteArray& path);
// $XDG_DATA_HOME/Trash, or ~/.local/share/Trash.
QString HomeTrash();

} // namespace Trash
