#include "config/ConfigFile.h"

#include "config/Catalogue.h"
#include "config/ErrorGuard.h"
#include "platform/Prompter.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

const QString SectionSettings = QStringLiteral("Settings");
const QString SectionBackupFile = QStringLiteral("BackupFile");
const QString SectionBackupDir = QStringLiteral("BackupDir");

constexpr int ReadBufferSize = 1024;
constexpr int RecordBufferSize = 32767;
constexpr int SectionBufferSize = 32767;
constexpr int BackupDirListBufferSize = 1024;

// Whole batches of writes reach the disk together even when a write in between fails.
class BatchScope
{
public:
    explicit BatchScope(IniFile& ini) : m_ini(ini) { m_ini.BeginBatch(); }
    ~BatchScope() { m_ini.CommitBatch(); }
    BatchScope(const BatchScope&) = delete;
    BatchScope& operator=(const BatchScope&) = delete;

private:
    IniFile& m_ini;
};

} // namespace

SettingValue ParseSettingValue(const QString& strText)
{
    static const QRegularExpression reNumber(
        QStringLiteral("^[ \\t]*[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?[ \\t]*$"));
    if (!reNumber.match(strText).hasMatch())
        return {0, true};
    bool bOk = false;
    const double dblValue = strText.trimmed().toDouble(&bOk);
    // Beyond a 16-bit integer the old conversion failed outright: the value reads as 0
    // and nothing is written back.
    if (!bOk || !std::isfinite(dblValue))
        return {0, false};
    // The default rounding mode rounds a half to the even neighbour.
    const double dblRounded = std::nearbyint(dblValue);
    if (dblRounded < -32768.0 || dblRounded > 32767.0)
        return {0, false};
    if (dblRounded < 0.0 || dblRounded > 1.0)
        return {0, true};
    return {int(dblRounded), false};
}

void SortBackupDirs(QStringList& lstDirs)
{
    std::stable_sort(lstDirs.begin(), lstDirs.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
}

ConfigFile::ConfigFile(const QString& strHostPath) : m_ini(strHostPath) {}

void ConfigFile::SetPrompter(Prompter* pPrompter)
{
    m_pPrompter = pPrompter;
    if (!pPrompter) {
        m_ini.OnWriteFailed = nullptr;
        return;
    }
    m_ini.OnWriteFailed = [pPrompter](int intCode) {
        return ShowFileErrorWithRetry(*pPrompter, intCode) == Msg::Retry;
    };
}

bool ConfigFile::CheckWritable()
{
    for (;;) {
        const int intCode = m_ini.WritableCode();
        if (intCode == 0)
            return true;
        if (!m_pPrompter || ShowFileErrorWithRetry(*m_pPrompter, intCode) != Msg::Retry)
            return false;
    }
}

QString ConfigFile::ReadConfigString(const QString& strSection, const QString& strKey) const
{
    return m_ini.ReadString(strSection, strKey, QString(), ReadBufferSize);
}

void ConfigFile::WriteBackupFileKey(const QString& strFileName, const QString& strValue)
{
    WriteConfigString(SectionBackupFile, EncodeEntryKey(strFileName), strValue);
}

void ConfigFile::WriteConfigString(const QString& strSection, const QString& strKey,
                                   const QString& strValue)
{
    m_ini.WriteString(strSection, strKey, strValue);
}

void ConfigFile::ClearConfigSection(const QString& strSection)
{
    // The section read as one buffer: each line and its NUL, the count without the last.
    qsizetype intCount = 0;
    for (const QString& strLine : m_ini.SectionLines(strSection, SectionBufferSize))
        intCount += strLine.size() + 1;
    if (intCount < 2)
        return;
    m_ini.DeleteSection(strSection);
}

QStringList ConfigFile::SectionKeys(const QString& strSection, int intBufferSize) const
{
    return m_ini.SectionKeys(strSection, intBufferSize);
}

Settings ConfigFile::ReadSettings()
{
    BatchScope batch(m_ini);
    Settings settings;
    const std::pair<const char*, int*> keys[] = {
        {"AutoStart", &settings.AutoStart}, {"ImmediateSave", &settings.ImmediateSave},
        {"PlaySound", &settings.PlaySound}, {"Recycle", &settings.Recycle},
        {"TargetDir", &settings.TargetDir}, {"DeleteDir", &settings.DeleteDir}};
    for (const auto& [pszKey, pValue] : keys) {
        const QString strKey = QString::fromLatin1(pszKey);
        const SettingValue value = ParseSettingValue(ReadConfigString(SectionSettings, strKey));
        *pValue = value.value;
        if (value.writeBack)
            WriteConfigString(SectionSettings, strKey, QStringLiteral("0"));
    }
    return settings;
}

void ConfigFile::SaveSettings(const Settings& settings)
{
    BatchScope batch(m_ini);
    const std::pair<const char*, int> keys[] = {
        {"AutoStart", settings.AutoStart},         {"Recycle", settings.Recycle},
        {"ImmediateSave", settings.ImmediateSave}, {"PlaySound", settings.PlaySound},
        {"TargetDir", settings.TargetDir},         {"DeleteDir", settings.DeleteDir}};
    for (const auto& [pszKey, intValue] : keys)
        WriteConfigString(SectionSettings, QString::fromLatin1(pszKey), QString::number(intValue));
}

void ConfigFile::LoadCatalogue(Catalogue& catalogue) const
{
    const QStringList lstNames = SectionKeys(SectionBackupFile, SectionBufferSize);
    catalogue.Clear();
    for (const QString& strName : lstNames) {
        // Host paths can be far longer than the old 260-character limit, so a record the
        // program wrote itself may pass 1023 characters; cutting it would drop the entry
        // at the next start. Records are therefore read whole.
        const QString strValue =
            m_ini.ReadString(SectionBackupFile, strName, QString(), RecordBufferSize);
        if (strValue.size() <= 12)
            continue;
        const QString strRecord = DecodeEntryKey(strName) + strValue;
        if (IsUsableRecord(strRecord) && !catalogue.IsFull())
            catalogue.Append(strRecord);
    }
}

QStringList ConfigFile::LoadBackupDirs() const
{
    QStringList lstDirs;
    for (const QString& strName : SectionKeys(SectionBackupDir, BackupDirListBufferSize)) {
        if (!strName.isEmpty())
            lstDirs.append(ReadConfigString(SectionBackupDir, strName));
    }
    SortBackupDirs(lstDirs);
    return lstDirs;
}

void ConfigFile::SaveBackupData(const Catalogue& catalogue, const QStringList& lstBackupDirs)
{
    // One replacement of the file for the whole save: a crash half-way must not leave a
    // catalogue section that was cleared but only partly written again.
    BatchScope batch(m_ini);
    ClearConfigSection(SectionBackupFile);
    for (const QString& strRecord : catalogue.Records()) {
        const EntryKey entry = SplitEntryKey(strRecord);
        if (!entry.key.isEmpty() && entry.value.size() > 11)
            WriteBackupFileKey(entry.key, entry.value);
    }
    SaveBackupDirs(lstBackupDirs);
}

void ConfigFile::SaveBackupDirs(const QStringList& lstBackupDirs)
{
    BatchScope batch(m_ini);
    ClearConfigSection(SectionBackupDir);
    for (qsizetype i = 0; i < lstBackupDirs.size(); ++i) {
        if (lstBackupDirs.at(i).size() > 2)
            WriteConfigString(SectionBackupDir, QStringLiteral("Dir") + QString::number(i),
                              lstBackupDirs.at(i));
    }
}

// An INI key ends at its first "=" and loses blanks at either end, so a FileName holding
// them would come back as another name, or as no entry at all, after a save and a load.
// Those few characters are stored as private-use characters that no drive-letter name
// holds (the host-name mapping stops at U+F029).
namespace {
constexpr char16_t KeyEquals = 0xF02A;
constexpr char16_t KeyBlank = 0xF02B;
} // namespace

QString EncodeEntryKey(const QString& strFileName)
{
    QString strKey = strFileName;
    strKey.replace(QLatin1Char('='), QChar(KeyEquals));
    for (qsizetype i = 0; i < strKey.size() && strKey.at(i) == QLatin1Char(' '); ++i)
        strKey[i] = QChar(KeyBlank);
    for (qsizetype i = strKey.size() - 1; i >= 0 && strKey.at(i) == QLatin1Char(' '); --i)
        strKey[i] = QChar(KeyBlank);
    return strKey;
}

QString DecodeEntryKey(const QString& strKey)
{
    QString strFileName = strKey;
    strFileName.replace(QChar(KeyEquals), QLatin1Char('='));
    strFileName.replace(QChar(KeyBlank), QLatin1Char(' '));
    return strFileName;
}
