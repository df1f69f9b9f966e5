#include "config/VersionSettings.h"

#include "config/ConfigFile.h"

#include <QStringList>

QString VersionSettings::ToText() const
{
    return QStringLiteral("%1,%2,%3")
        .arg(bVersions ? intKeep : -1)
        .arg(intDays)
        .arg(bVerify ? 1 : 0);
}

bool VersionSettings::FromText(const QString& strText, VersionSettings& settings)
{
    settings = VersionSettings();
    const QStringList lstParts = strText.split(QLatin1Char(','));
    if (lstParts.size() != 3)
        return false;
    int values[3] = {};
    for (int i = 0; i < 3; ++i) {
        bool bOk = false;
        values[i] = lstParts[i].trimmed().toInt(&bOk);
        if (!bOk)
            return false;
    }
    // Limits a person could mean: up to 9,999 versions and 100 years.
    if (values[0] < -1 || values[0] > 9999 || values[1] < 0 || values[1] > 36500
        || values[2] < 0 || values[2] > 1)
        return false;
    settings.bVersions = values[0] >= 0;
    settings.intKeep = settings.bVersions ? values[0] : VersionSettings().intKeep;
    settings.intDays = values[1];
    settings.bVerify = values[2] == 1;
    return true;
}

VersionSettings ReadVersionSettings(const ConfigFile& config, const QString& strBackupDir)
{
    VersionSettings settings;
    const QString strText =
        config.ReadConfigString(VersionsSection, EncodeEntryKey(strBackupDir));
    if (!strText.isEmpty())
        VersionSettings::FromText(strText, settings);
    return settings;
}

bool WriteVersionSettings(ConfigFile& config, const QString& strBackupDir,
                          const VersionSettings& settings)
{
    IniFile& ini = config.Ini();
    const QString strKey = EncodeEntryKey(strBackupDir);
    if (settings.AnyOn())
        return ini.WriteString(VersionsSection, strKey, settings.ToText());

    // The file format has no key removal: the section is written again without the key,
    // in one replacement so a crash keeps either the old or the new section.
    const QStringList lstLines = ini.SectionLines(VersionsSection);
    ini.BeginBatch();
    ini.DeleteSection(VersionsSection);
    for (const QString& strLine : lstLines) {
        const int intEqual = strLine.indexOf(QLatin1Char('='));
        const QString strName = strLine.left(intEqual).trimmed();
        if (intEqual < 0 || strName.compare(strKey.trimmed(), Qt::CaseInsensitive) == 0)
            continue;
        ini.WriteString(VersionsSection, strName, strLine.mid(intEqual + 1).trimmed());
    }
    return ini.CommitBatch();
}
