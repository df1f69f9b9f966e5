#pragma once

#include "config/IniFile.h"

#include <QString>
#include <QStringList>

class Catalogue;
class Prompter;

// The six keys of the settings panel.
struct Settings
{
    int AutoStart = 0;
    int ImmediateSave = 0;
    int PlaySound = 0;
    int Recycle = 0;
    int TargetDir = 0;
    int DeleteDir = 0;
};

// VxConfig.ini: sections Settings, Schedule, Color, BackupFile, BackupDir.
// The Schedule and Color sections are read by their own modules through
// ReadConfigString and WriteConfigString.
class ConfigFile
{
public:
    // strHostPath: the host file behind ConfigPath (App().ConfigHostPath), or a test's own.
    explicit ConfigFile(const QString& strHostPath);

    // Where a failed save is reported (file error box, Retry writes again); without one
    // a failed save only leaves the file as it was. The catalogue in memory stays either
    // way, so nothing is lost while the program runs.
    void SetPrompter(Prompter* pPrompter);
    // At start: while the file cannot be written, tells the user, who may mend it and
    // choose Retry. False when the user gave up (the program goes on, saves will fail).
    bool CheckWritable();

    QString ReadConfigString(const QString& strSection, const QString& strKey) const;
    void WriteConfigString(const QString& strSection, const QString& strKey,
                           const QString& strValue);
    void ClearConfigSection(const QString& strSection);
    // Writes one catalogue entry: the key is its FileName (see EncodeEntryKey), the value
    // the rest of its record from "<" on.
    void WriteBackupFileKey(const QString& strFileName, const QString& strValue);
    QStringList SectionKeys(const QString& strSection, int intBufferSize) const;

    // Reads the six keys in order, repairing bad values (written back at once).
    Settings ReadSettings();
    void SaveSettings(const Settings& settings);

    // Fills the catalogue from BackupFile (usable records, file order, 100 at most).
    void LoadCatalogue(Catalogue& catalogue) const;
    // The BackupDir values, sorted ignoring case, empty and duplicate values kept.
    QStringList LoadBackupDirs() const;
    // BackupFile from the catalogue, then BackupDir from the list.
    void SaveBackupData(const Catalogue& catalogue, const QStringList& lstBackupDirs);
    // Rewrites the whole BackupDir section: Dir<i> for each item longer than 2.
    void SaveBackupDirs(const QStringList& lstBackupDirs);

    IniFile& Ini() { return m_ini; }

private:
    IniFile m_ini;
    Prompter* m_pPrompter = nullptr;
};

// Reads a settings value: not a number -> 0 (repair), rounded half to even; outside
// 0..1 -> 0 (repair); outside 16 bits -> 0 without repair.
struct SettingValue
{
    int value = 0;
    bool writeBack = false;
};
SettingValue ParseSettingValue(const QString& strText);

// A FileName as a BackupFile key and back: "=" and blanks at either end, which an INI
// line cannot carry, are kept as private-use characters.
QString EncodeEntryKey(const QString& strFileName);
QString DecodeEntryKey(const QString& strKey);

// Sorts a backup-folder list as the sorted combo box keeps it: ignoring case.
void SortBackupDirs(QStringList& lstDirs);
