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

namespace {

// A whole number in decimal digits of any script: a full-width digit typed through an
// input method still says which number was meant. False for anything else.
bool ReadNumber(const QString& strText, int* pValue)
{
    const QString strNumber = strText.trimmed();
    qsizetype i = 0;
    int intSign = 1;
    if (!strNumber.isEmpty() &&
        (strNumber.at(0) == QLatin1Char('-') || strNumber.at(0) == QChar(0xFF0D))) {
        intSign = -1;
        i = 1;
    }
    // More digits than any value in range would overflow before the range check.
    if (i >= strNumber.size() || strNumber.size() - i > 6)
        return false;
    int intValue = 0;
    for (; i < strNumber.size(); ++i) {
        const QChar ch = strNumber.at(i);
        if (!ch.isDigit() || ch.digitValue() < 0)
            return false;
        intValue = intValue * 10 + ch.digitValue();
    }
    *pValue = intSign * intValue;
    return true;
}

} // namespace

bool VersionSettings::FromText(const QString& strText, VersionSettings& settings)
{
    // A key is written only while something is on, so a value damaged by hand is read as
    // far as it goes; what cannot be read is taken on the safe side: versions kept (keeping
    // never loses what a copy held), the numbers at their defaults, verification off.
    settings = VersionSettings();
    settings.bVersions = true;
    const QStringList lstParts = strText.split(QLatin1Char(','));
    bool bWhole = lstParts.size() == 3;
    for (const QChar ch : strText)
        bWhole = bWhole && ch.unicode() < 0x80;
    int intValue = 0;
    // Limits a person could mean: up to 9,999 versions and 100 years.
    if (ReadNumber(lstParts.value(0), &intValue) && intValue >= -1 && intValue <= 9999) {
        settings.bVersions = intValue >= 0;
        if (settings.bVersions)
            settings.intKeep = intValue;
    } else
        bWhole = false;
    if (ReadNumber(lstParts.value(1), &intValue) && intValue >= 0 && intValue <= 36500)
        settings.intDays = intValue;
    else
        bWhole = false;
    if (ReadNumber(lstParts.value(2), &intValue) && (intValue == 0 || intValue == 1))
        settings.bVerify = intValue == 1;
    else
        bWhole = false;
    return bWhole;
}

VersionSettings ReadVersionSettings(const ConfigFile& config, const QString& strBackupDir,
                                    QString* pstrDamaged)
{
    VersionSettings settings;
    const QString strText = config.ReadConfigString(VersionsSection, EncodeEntryKey(strBackupDir));
    if (!strText.isEmpty() && !VersionSettings::FromText(strText, settings) && pstrDamaged)
        *pstrDamaged = strText;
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
