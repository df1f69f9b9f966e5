#pragma once

#include <QString>
#include <QStringList>

class Prompter;

// The six texts of an entry record. BackupDate is everything after "?", so it still
// ends with "@" when the entry carries the ScheduleMark.
struct EntryFields
{
    QString FileName;
    QString SourcePath;
    QString BackupDir;
    QString FinalBackupDir;
    QString BackupPath;
    QString BackupDate;
    bool valid = false;
};

// FileName "<" SourcePath ">" BackupDir "|" FinalBackupDir "*" BackupPath "?" BackupDate
// and "@" when ticked for the schedule. An invalid record gives six empty texts.
EntryFields ParseEntry(const QString& strRecord);
// key = text before the first "<", value = the rest from that "<" on; two empty texts
// for an invalid record.
struct EntryKey
{
    QString key;
    QString value;
};
EntryKey SplitEntryKey(const QString& strRecord);
// Joins the parts; appends "@" when bScheduleMark.
QString ComposeEntry(const QString& strFileName, const QString& strSourcePath,
                     const QString& strBackupDir, const QString& strFinalBackupDir,
                     const QString& strBackupPath, const QString& strBackupDate,
                     bool bScheduleMark);
// Removes one final "@" from strDate and tells whether it was there.
bool TakeScheduleMark(QString& strDate);
// Parses with a SourcePath of at least 4 and a BackupDir of at least 3 characters.
bool IsUsableRecord(const QString& strRecord);

// The ordered catalogue of entry records (at most 100) and the current index.
// lstHiddenList in the main window is this model.
class Catalogue
{
public:
    static constexpr int MaxEntries = 100;

    int Count() const { return m_records.size(); }
    bool IsFull() const { return m_records.size() >= MaxEntries; }
    const QString& Record(int intIndex) const { return m_records.at(intIndex); }
    const QStringList& Records() const { return m_records; }
    void SetRecord(int intIndex, const QString& strRecord);
    // False (nothing added) when the catalogue is full.
    bool Append(const QString& strRecord);
    // Removes one entry; the entries behind it move up, the current index follows.
    void RemoveAt(int intIndex);
    void Clear();

    // -1 when no entry is selected.
    int CurrentIndex() const { return m_current; }
    void SetCurrentIndex(int intIndex);

    // Index of the entry whose FileName equals strName ignoring case, skipping
    // intExceptIndex; -1 when the name is free.
    int FindName(const QString& strName, int intExceptIndex = -1) const;

private:
    QStringList m_records;
    int m_current = -1;
};

// The message shown when an entry is added to a full catalogue (strings 209 and 210).
void ShowLimitMessage(Prompter& prompter);
