/*
 * Parses, builds and checks entry records of six delimited texts, and keeps them in an ordered
 * list with a current index. ParseEntry and SplitEntryKey both rest on Delimiters, which takes the
 * first occurrence of each delimiter and demands they come in order. ComposeEntry builds the same
 * form with an optional trailing "@", which TakeScheduleMark later strips from the parsed date.
 * Catalogue caps the list at MaxEntries in Append and keeps m_current in step on removal and
 * selection.
 */
#include "config/Catalogue.h"

#include "platform/Platform.h"
#include "platform/Prompter.h"

#include <array>

namespace {

constexpr qsizetype MinRecordLength = 12;

// Positions of the first "<", ">", "|", "*" and "?"; empty when the record is too short,
// a delimiter is missing or they are out of order.
std::array<qsizetype, 5> Delimiters(const QString& strRecord, bool* pbValid)
{
    std::array<qsizetype, 5> positions{};
    *pbValid = false;
    if (strRecord.size() < MinRecordLength)
        return positions;
    const char delimiters[5] = {'<', '>', '|', '*', '?'};
    qsizetype intPrevious = -1;
    for (int i = 0; i < 5; ++i) {
        positions[i] = strRecord.indexOf(QLatin1Char(delimiters[i]));
        // Each delimiter must sit after the one before it: "ab>c<d|e*f?gh" finds "<" at 4 and then
        // ">" at 2, so it fails at once.
        if (positions[i] < 0 || positions[i] <= intPrevious)
            return positions;
        intPrevious = positions[i];
    }
    *pbValid = true;
    return positions;
}

} // namespace

EntryFields ParseEntry(const QString& strRecord)
{
    bool bValid = false;
    const auto pos = Delimiters(strRecord, &bValid);
    EntryFields fields;
    if (!bValid)
        return fields;
    fields.FileName = strRecord.left(pos[0]);
    fields.SourcePath = strRecord.mid(pos[0] + 1, pos[1] - pos[0] - 1);
    fields.BackupDir = strRecord.mid(pos[1] + 1, pos[2] - pos[1] - 1);
    fields.FinalBackupDir = strRecord.mid(pos[2] + 1, pos[3] - pos[2] - 1);
    fields.BackupPath = strRecord.mid(pos[3] + 1, pos[4] - pos[3] - 1);
    fields.BackupDate = strRecord.mid(pos[4] + 1);
    fields.valid = true;
    return fields;
}

EntryKey SplitEntryKey(const QString& strRecord)
{
    bool bValid = false;
    const auto pos = Delimiters(strRecord, &bValid);
    if (!bValid)
        return {};
    // The value keeps the "<", so key plus value gives back the record unchanged.
    return {strRecord.left(pos[0]), strRecord.mid(pos[0])};
}

QString ComposeEntry(const QString& strFileName, const QString& strSourcePath,
                     const QString& strBackupDir, const QString& strFinalBackupDir,
                     const QString& strBackupPath, const QString& strBackupDate, bool bScheduleMark)
{
    QString strRecord = strFileName + QLatin1Char('<') + strSourcePath + QLatin1Char('>') +
                        strBackupDir + QLatin1Char('|') + strFinalBackupDir + QLatin1Char('*') +
                        strBackupPath + QLatin1Char('?') + strBackupDate;
    if (bScheduleMark)
        strRecord += QLatin1Char('@');
    return strRecord;
}

bool TakeScheduleMark(QString& strDate)
{
    if (!strDate.endsWith(QLatin1Char('@')))
        return false;
    // Only one "@" goes: "date@@" leaves "date@".
    strDate.chop(1);
    return true;
}

bool IsUsableRecord(const QString& strRecord)
{
    const EntryFields fields = ParseEntry(strRecord);
    // A record can parse and still be refused, for instance with a SourcePath of 3 characters.
    return fields.valid && fields.SourcePath.size() >= 4 && fields.BackupDir.size() >= 3;
}

void Catalogue::SetRecord(int intIndex, const QString& strRecord)
{
    if (intIndex >= 0 && intIndex < m_records.size())
        m_records[intIndex] = strRecord;
}

bool Catalogue::Append(const QString& strRecord)
{
    if (IsFull())
        return false;
    m_records.append(strRecord);
    return true;
}

void Catalogue::RemoveAt(int intIndex)
{
    if (intIndex < 0 || intIndex >= m_records.size())
        return;
    m_records.removeAt(intIndex);
    // Removing before the current entry shifts it down by one. Removing it or a later one keeps
    // the index unless it now runs past the end. With 3 records, current 2 and removal of 2, the
    // current index becomes 1; emptying the list gives -1.
    if (intIndex < m_current)
        --m_current;
    else if (m_current >= m_records.size())
        m_current = int(m_records.size()) - 1;
}

void Catalogue::Clear()
{
    m_records.clear();
    m_current = -1;
}

void Catalogue::SetCurrentIndex(int intIndex)
{
    // The selection rule of the lists: an index short of the last entry is taken as it is
    // (-1 clears), anything else selects the last entry.
    const int intLast = int(m_records.size()) - 1;
    // With 5 records intLast is 4, so 2 stays 2, -7 becomes -1 and 9 becomes 4. On an empty list
    // every index gives -1.
    if (intIndex < intLast)
        m_current = qMax(-1, intIndex);
    else
        m_current = intLast;
}

int Catalogue::FindName(const QString& strName, int intExceptIndex) const
{
    if (strName.isEmpty())
        return -1;
    for (int i = 0; i < m_records.size(); ++i) {
        if (i == intExceptIndex)
            continue;
        // Each record is parsed again on every call. An invalid record parses to an empty
        // FileName, which never matches because an empty strName returned early.
        if (ParseEntry(m_records.at(i)).FileName.compare(strName, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

void ShowLimitMessage(Prompter& prompter)
{
    prompter.ShowMessage(ResString(209) + QStringLiteral("\r\n") + ResString(210), Msg::Critical,
                         Msg::OKOnly);
}
