#pragma once

#include <QString>

class ConfigFile;

// Versions and verification for one backup folder, kept in a section of our own,
// [Versions], that older copies of the program ignore: one key per backup folder (its
// drive-letter path, compared ignoring case like the backup-folder list), value
// "N,D,V": versions kept per file, days a version is kept (0 = no limit for either) and
// verification 0 or 1. N = -1 means versions are off while verification is on. A folder
// without a key has both off, which is the program's behaviour before either existed.
struct VersionSettings
{
    bool bVersions = false;
    int intKeep = 5; // at most this many versions of a file; 0 = no limit
    int intDays = 90; // none older than this many days; 0 = no limit
    bool bVerify = false;

    bool AnyOn() const { return bVersions || bVerify; }
    bool operator==(const VersionSettings&) const = default;

    // "5,90,1"; versions off gives "-1,D,V" so the days survive a later switch back on.
    QString ToText() const;
    // False for text that is not three whole numbers in range, written as we write them;
    // the result then holds what could be read, and versions on where their number could
    // not be.
    static bool FromText(const QString& strText, VersionSettings& settings);
};

inline const QString VersionsSection = QStringLiteral("Versions");

// The settings of the backup folder strBackupDir (drive-letter path); all off without a
// key. A damaged value gives what FromText could read of it, and the value itself in
// *pstrDamaged, for the user to hear of.
VersionSettings ReadVersionSettings(const ConfigFile& config, const QString& strBackupDir,
                                    QString* pstrDamaged = nullptr);
// Writes the folder's key, or removes it when both are off. False when the file could
// not be written.
bool WriteVersionSettings(ConfigFile& config, const QString& strBackupDir,
                          const VersionSettings& settings);
