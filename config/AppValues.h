#pragma once

#include <QString>

// Program-wide values, set once at start-up and read everywhere.
struct AppValues
{
    QString AppVersion;      // "1.0.1"
    QString VersionDigits;   // "101"
    QString ProgramFileName; // "vx101.exe"
    QString ProgramFolder;   // drive-letter form, one trailing backslash
    QString ProgramHostFolder; // the same folder on the host, "" before start-up fills it
    QString ConfigPath;      // ProgramFolder + "VxConfig.ini" (drive-letter form)
    QString ConfigHostPath;  // the file actually used on the host
    QString WindowsPath;
    QString ProgramFilesPath;
    QString MyPicturesPath;
    QString PersonalPath;
    QString DesktopPath;
};

// The one instance; start-up fills it.
AppValues& App();

constexpr const char* AppTitle = "Vaultrix";
