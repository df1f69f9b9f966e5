#pragma once

#include <QString>

// The data folder of an installed program, <prefix>/share/vaultrix beside <prefix>/bin;
// "" when the program does not run from such an install (a portable copy, the build).
QString InstalledDataFolder(const QString& strExeHostFolder);

// The user guide's host path: help.html in the program's own folder (a portable copy or
// the build), else the copy installed with the program's data, else one in the desktop's
// data folders ($XDG_DATA_DIRS/vaultrix). "" when there is none.
QString HelpFilePath(const QString& strExeHostFolder);
