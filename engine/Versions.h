#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMultiHash>
#include <QPair>
#include <QString>

#include <functional>
#include <vector>

struct EngineContext;
struct EntryFields;
class Platform;

// One kept version of a copy.
struct VersionFile
{
    QString strRelative; // the file's path inside a folder entry's copy; "" for a file entry
    QDateTime dtTime;    // the last backup that held this content
    qint64 lngSize = 0;
    QString strPath; // drive-letter path of the version
    QByteArray hostPath;
};

// Older copies of changed files, kept beside a backup folder when its settings ask for
// them. The versions of the copy <backup folder>\<relative path> live in the one folder
// <backup folder>.versions\<relative path>\, each named "<stem> YYYY-MM-DD hhmmss<.ext>"
// after the last backup that held it, so that listing one file's versions is one folder
// read and a version still opens by its extension. A name that would pass the 255 bytes a
// drive takes loses the end of its stem; the folder it lies in bears the full name. Its
// age for pruning counts from when it was moved there, which is noted with it. A version
// is moved there by a rename on the copy's own file system: no data is copied, and the
// backup folder keeps only copies.
namespace Versions {

// The drive-letter path of a backup folder's versions area.
QString AreaOf(const QString& strBackupDir);
// A version's name for the copy named copyName (host bytes) kept at dtTime; intSerial > 1
// tells apart two versions of the same time (" (2)").
QByteArray VersionName(const QByteArray& copyName, const QDateTime& dtTime, int intSerial = 1);
// The time in a name VersionName gave for copyName; invalid when it is no such name.
QDateTime TimeOfVersion(const QByteArray& copyName, const QByteArray& name);

// Every version of the entry's copy (for a folder entry, of every file under it), newest
// first. Throws FileError when the paths cannot be mapped.
std::vector<VersionFile> ListVersions(const Platform& platform, const EntryFields& fields);

// Removes the versions beyond the newest intKeep of each file and those replaced more than
// intDays days before dtNow (0 = no limit for either), in the versions of the copy strCopyPath
// (a file's, or every file's under a folder copy). Only names that are versions are
// touched, and only inside the area; emptied folders of the area go too. Returns how many
// were removed.
int Prune(const Platform& platform, const QString& strBackupDir, const QString& strCopyPath,
          int intKeep, int intDays, const QDateTime& dtNow);

// Test seam: runs right after a copy was moved into the area and made durable, before its
// replacement is written; a crash there must leave nothing lost.
inline std::function<void(const QString& strCopyPath)> AfterMove;

} // namespace Versions

// The copies one backup of one entry replaces. Each is moved into the versions area just
// before its replacement is written; when the backup ends, a copy whose replacement never
// arrived is put back where it was, and the entry's versions are pruned. Does nothing at
// all when the entry's backup folder keeps no versions.
class VersionMoves
{
public:
    // strCopyPath: the entry's copy; strBackupDate: its record's date before this backup.
    VersionMoves(EngineContext& context, const QString& strBackupDir, const QString& strCopyPath,
                 const QString& strBackupDate);
    ~VersionMoves();
    VersionMoves(const VersionMoves&) = delete;
    VersionMoves& operator=(const VersionMoves&) = delete;

    bool On() const { return m_bOn; }
    // Moves the copy at strCopyPath (a file) into the area. True when the update may write
    // there: versions off, nothing there, or the copy kept. False when it could not be
    // moved (the user is told why): the copy stays as it was and must not be replaced.
    // strSourcePath, the file the copy is made from, tells a letter-case twin's copy apart.
    bool Keep(const QString& strCopyPath, const QString& strSourcePath = QString());
    // The same for the copies a folder update is about to replace, one pair (source file,
    // folder of its copy) each; the pairs whose copy could not be kept are taken out.
    // False when any was.
    bool KeepFor(QList<QPair<QString, QString>>& lstPairs);
    // Puts back each copy moved aside whose replacement has not arrived, before the user is
    // asked what to do about a failed copy: whatever becomes of the program meanwhile, the
    // copy is where its record says. The user is told of one that cannot go back.
    void PutBack();
    // Before a retry: moves aside again what PutBack put back. False when one could not be
    // (the user is told why); it is then not to be replaced.
    bool KeepAgain();

private:
    struct Moved
    {
        QByteArray copyHost;
        QByteArray versionHost;
        QString strCopyPath;
        QString strSourcePath;
    };
    // False when the copy at copyHost, found on a drive that ignores letter case, stands
    // under another spelling that a sibling of the source has: a twin's copy.
    bool StoredUnderOwnName(const QByteArray& copyHost, const QString& strSourcePath);
    // False when the area, or a folder of it on the way to folder, is no place to write.
    bool AreaIsOurs(const QByteArray& area, const QByteArray& folder);
    EngineContext& m_ctx;
    QString m_strBackupDir;
    QString m_strCopyPath;
    QDateTime m_dtTime;
    bool m_bOn = false;
    int m_intKeep = 0;
    int m_intDays = 0;
    std::vector<Moved> m_moved;
    std::vector<Moved> m_putBack;
    int m_intAreaChecked = 0; // 0 not yet, 1 ours to write, -1 protected
    QByteArray m_listedFolder;
    QMultiHash<QByteArray, QByteArray> m_storedNames; // folded name -> the names as stored
};
