#pragma once

#include <QString>

struct AppValues;
class DriveTable;
class Platform;

// "1.0.1" and "101" from the version the build gives the program.
QString MakeAppVersion(int intMajor, int intMinor, int intRevision);
QString MakeVersionDigits(int intMajor, int intMinor, int intRevision);

// The folder text with exactly one backslash at its end: "C:" and "C:\" both give "C:\".
QString MakeProgramFolder(const QString& strFolder);

// The host file used as the configuration file: VAULTRIX_CONFIG when set, the program's
// own folder when it is writable and not an installed program's bin folder (a portable
// copy), else the user's configuration folder.
QString ConfigHostPathFor(const QString& strExeHostFolder);

// Fills every program-wide value in order; each step that fails leaves its value "".
void FillAppValues(AppValues& values, const Platform& platform, const QString& strExeHostFolder);
