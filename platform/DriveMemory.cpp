/*
 * Reads and writes two state files through VolumeStore: one ties drive letters to volume UUIDs
 * with a backup flag, the other ties backup folders to the volume they were set on. Each record is
 * one line of tab-separated, percent-encoded fields, so a tab or newline inside a value cannot
 * split a record. Loading skips malformed lines rather than failing, and saving rewrites the whole
 * file from the list given.
 */
#include "platform/DriveMemory.h"

#include "platform/VolumeStore.h"

#include <cctype>

namespace DriveMemory {

namespace {
const QByteArray FileName = QByteArrayLiteral("drive-letters");
const QByteArray FoldersFileName = QByteArrayLiteral("backup-folders");
} // namespace

QList<BackupFolder> LoadBackupFolders()
{
    QList<BackupFolder> folders;
    // Lines "host path<TAB>volume<TAB>label", each percent-encoded.
    for (const QByteArray& line : VolumeStore::ReadStateFile(FoldersFileName).split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        // Short or blank lines are dropped, including the empty piece after the final newline.
        if (fields.size() < 3)
            continue;
        BackupFolder folder{QByteArray::fromPercentEncoding(fields[0]),
                            QByteArray::fromPercentEncoding(fields[1]),
                            QByteArray::fromPercentEncoding(fields[2])};
        // Only absolute host paths that carry a volume key are kept, since anything else could not
        // be checked against a mount.
        if (folder.hostPath.startsWith('/') && !folder.volume.isEmpty())
            folders.append(folder);
    }
    return folders;
}

bool SaveBackupFolders(const QList<BackupFolder>& folders)
{
    QByteArray data;
    for (const BackupFolder& folder : folders) {
        // The slash stays literal in the host path, while tabs and newlines in every field are
        // escaped so fields stay apart.
        data += folder.hostPath.toPercentEncoding("/") + '\t' + folder.volume.toPercentEncoding() +
                '\t' + folder.label.toPercentEncoding() + '\n';
    }
    return VolumeStore::WriteStateFile(FoldersFileName, data);
}

QList<Entry> Load()
{
    QList<Entry> entries;
    const QByteArray data = VolumeStore::ReadStateFile(FileName);
    // Lines "D<TAB>uuid<TAB>label<TAB>backup", label and uuid percent-encoded.
    for (const QByteArray& line : data.split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        // The first field must be a single letter. For example, "d\tABC\tStick\t1" passes and
        // yields letter 'D', uuid "ABC", label "Stick" and bBackup true.
        if (fields.size() < 4 || fields[0].size() != 1 || !std::isalpha(uchar(fields[0][0])))
            continue;
        Entry entry;
        entry.letter = QChar(QLatin1Char(fields[0][0])).toUpper();
        entry.uuid = QByteArray::fromPercentEncoding(fields[1]);
        entry.label = QByteArray::fromPercentEncoding(fields[2]);
        entry.bBackup = fields[3].trimmed() == "1";
        // Entries without a UUID are dropped, and when a letter is listed twice the first line
        // wins, so Load never returns two entries for one letter.
        if (!entry.uuid.isEmpty() && !OfLetter(entries, entry.letter))
            entries.append(entry);
    }
    return entries;
}

bool Save(const QList<Entry>& entries)
{
    QByteArray data;
    for (const Entry& entry : entries) {
        // The flag is written as 1 or 0, which is the form Load tests for.
        data += QByteArray(1, char(entry.letter.toLatin1())) + '\t' +
                entry.uuid.toPercentEncoding() + '\t' + entry.label.toPercentEncoding() + '\t' +
                (entry.bBackup ? "1" : "0") + '\n';
    }
    return VolumeStore::WriteStateFile(FileName, data);
}

const Entry* OfLetter(const QList<Entry>& entries, QChar chLetter)
{
    for (const Entry& entry : entries) {
        // The argument is upper-cased to match the stored letters. The returned pointer points
        // into entries and is valid only while that list is unchanged.
        if (entry.letter == chLetter.toUpper())
            return &entry;
    }
    return nullptr;
}

const Entry* OfUuid(const QList<Entry>& entries, const QByteArray& uuid)
{
    for (const Entry& entry : entries) {
        if (entry.uuid == uuid)
            return &entry;
    }
    return nullptr;
}

} // namespace DriveMemory
