#pragma once

#include <QByteArray>
#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QUrl;

// Drive types as the rest of the program tests them.
enum DriveTypeCode {
    DRIVE_UNKNOWN = 0,
    DRIVE_NO_ROOT_DIR = 1,
    DRIVE_REMOVABLE = 2,
    DRIVE_FIXED = 3,
    DRIVE_REMOTE = 4,
    DRIVE_CDROM = 5,
    DRIVE_RAMDISK = 6
};

// Maps drive letters to host folders, so that every rule of the program can keep working
// on drive-letter paths (C:\Docs\a.txt) while the files live on a Unix file system.
class DriveTable
{
public:
    struct Drive
    {
        QChar letter; // upper case
        QString root; // host folder, no trailing slash except "/"
        int type = DRIVE_FIXED;
        // The root is where a file system is mounted: while nothing is mounted there, the
        // folder that remains belongs to the disk below and the drive is "not ready".
        bool mountPoint = false;
        // The file system found at the root when the drive was detected ("" when none).
        QByteArray uuid;
        // A backup folder was set on this volume: the root must hold it and no other, or
        // the drive is "not ready" (a second stick mounted at the same place).
        QByteArray expectedUuid;
        QByteArray expectedLabel;
    };

    // Whether the block device MAJ:MIN (as the mount table writes it) holding a file system
    // of the given type is removable media.
    using RemovableTest =
        std::function<bool(const QByteArray& devNumbers, const QString& strFsType)>;

    // Whether a file system is mounted at a host folder now; IsMountPoint by default.
    using MountTest = std::function<bool(const QString& strHostFolder)>;

    // VAULTRIX_DRIVES when set, else Detect().
    static DriveTable FromEnvironment();
    // "C=/srv/c;D=/mnt/backup;A=/media/stick:removable" (type words: removable, fixed,
    // remote, cdrom, ramdisk; default fixed; "mounted" as a further word marks a root that
    // must be a mount point, as every detected drive's is). Such a table is never
    // refreshed.
    static DriveTable Parse(const QString& strTableText);
    // C: is "/"; mounts under /media, /run/media and /mnt get D:, E:, ... typed from the
    // mount table.
    static DriveTable Detect();
    // The same from the text of a mount table (/proc/self/mountinfo, or /proc/mounts lines).
    // fnIsRemovable empty: asks /sys/dev/block. lstMountFolders: where file systems that
    // get a letter are mounted. fnIsMounted empty: IsMountPoint; a test whose mount table
    // is text of its own gives the check that matches it.
    static DriveTable DetectFrom(const QByteArray& mountInfo,
                                 const RemovableTest& fnIsRemovable = {},
                                 const QStringList& lstMountFolders = DefaultMountFolders(),
                                 const MountTest& fnIsMounted = {});
    static QStringList DefaultMountFolders();
    // Replaces the check of IsMountPoint for this table (tests, which cannot mount).
    void SetMountTest(const MountTest& fnIsMounted) { m_fnIsMounted = fnIsMounted; }
    // /proc/self/mountinfo, or /proc/mounts where it cannot be read.
    static QByteArray ReadMountInfo();

    // ---- drives mounted while the program runs ---------------------------------------
    // True for a table built from the mount table, the only kind that is ever refreshed.
    bool IsDetected() const { return m_bDetected; }
    // Adds the file systems of detected that the table does not hold yet, in detected's
    // letter order, with the next free letters from D: on. A letter once given never moves:
    // drives already in the table keep letter, root and type even when their mount has
    // gone (a removable one then reports "disk not ready" until the medium is back).
    // Returns the number of drives added; 0 and nothing changed for a table not detected.
    int MergeDetected(const DriveTable& detected);
    // MergeDetected with a table detected from mountInfo by this table's own rules.
    int RefreshFrom(const QByteArray& mountInfo);
    int Refresh() { return RefreshFrom(ReadMountInfo()); }
    // True when a refresh could give the host path a drive of its own: no drive holds it,
    // or it lies in a folder where file systems are mounted while the drive that holds it
    // is not one mounted there. Always false for a table not detected.
    bool MayBeOnNewMount(const QString& strHostPath) const;

    void Add(QChar chLetter, const QString& strRoot, int intType, bool bMountPoint = false);
    // Remembers the volume now at the root of a removable or mounted drive as the one a
    // backup folder lives on: from now on, and after restarts, the drive maps paths only
    // while that volume is there. False when the drive is of another kind or its volume
    // has no UUID (nothing is remembered then).
    bool RememberBackupVolume(QChar chLetter);
    // Remembers the volume that holds a backup folder when it is not the volume of the
    // drive's root (a stick mounted at a folder of its own, reached through C:): from now
    // on, and after restarts, every path at or under the folder, whatever drive reaches it,
    // maps only while that volume is there. False when nothing was remembered.
    bool RememberBackupFolder(const QString& strBackupDir);
    // True when a file system is mounted at the host folder (its own root is always one).
    static bool IsMountPoint(const QString& strHostFolder);
    const QList<Drive>& Drives() const { return m_drives; }
    const Drive* Find(QChar chLetter) const;

    // The type of the drive named by the first three characters; 1 for a letter not in
    // the table or a path that does not start with "X:\".
    int DriveType(const QString& strPath) const;
    // "A:\", "C:\", ... in letter order.
    QStringList LogicalDriveStrings() const;

    // Drive-letter path -> host path. Throws FileError: 76 for a ".." that climbs above
    // the drive's root or a path without a known drive, 71 for a removable drive whose
    // root is absent (medium not inserted) or a drive whose root must be a mount point
    // and is not (a stick pulled out, its folder left behind). Characters U+F001..U+F029 map back to the
    // host characters they stand for. A part that does not exist as written resolves to
    // the existing entry that matches it ignoring case (the first in byte order when
    // several do); a part that exists in no case, and all after it, keep their case.
    QString ToHost(const QString& strDosPath) const;
    // As ToHost, but the last part keeps the case it is written in while the folders above
    // it resolve: the target of a rename, where "report.doc" -> "Report.doc" must reach a
    // new name rather than the file being renamed.
    QString ToHostKeepingLastName(const QString& strDosPath) const;
    // Host path -> drive-letter path through the drive whose root is the longest prefix;
    // "" when no drive holds it. Characters a drive-letter path cannot hold are mapped to
    // U+F001..U+F029; a name that really holds one of those characters has the stand-ins
    // of its UTF-8 bytes in their place (see DecodeHostPath), so DOS -> host -> DOS and
    // host -> DOS -> host both give back what they were given.
    QString ToDos(const QString& strHostPath) const;

    // The name mappings alone, for one path component.
    static QString HostNameToDos(const QString& strHostName);
    static QString DosNameToHost(const QString& strDosName);
    // A drive-letter name or path as a person reads it: each stand-in shown as the
    // character of the host name it stands for, a control character as its picture
    // (U+2400 + code) and a byte that is not UTF-8 as U+FFFD. For showing only; it does not
    // map back.
    static QString ShownText(const QString& strDosText);

    // Host paths as the system stores them (bytes) and as the program handles them (text):
    // UTF-8, where each byte that does not decode stands as U+F100 + byte (U+F180..U+F1FF)
    // and goes back to the same byte. A name that holds those characters, or the name
    // stand-ins U+F001..U+F029, as UTF-8 keeps its bytes mapped one by one as well, so every
    // host name, valid or not, has exactly one text and one drive-letter name, and comes
    // back from them unchanged.
    static QString DecodeHostPath(const QByteArray& hostPath);
    static QByteArray EncodeHostPath(const QString& strHostPath);

    // The host path of a dropped file's URL, from the bytes its percent-encoding carries
    // (QUrl::toLocalFile would replace a byte that is not UTF-8); "" for a URL that is not
    // a local file.
    static QString HostPathFromUrl(const QUrl& url);
    // The file URL of a host path, its bytes percent-encoded as they are.
    static QUrl UrlFromHostPath(const QString& strHostPath);
    // A path as Qt gives it (a file dialog's choice: decoded from the name's bytes, a byte
    // that is not UTF-8 replaced by U+FFFD) as our host text of the same bytes; "" when
    // no entry answers to those bytes, i.e. Qt's text is not the name on disk.
    static QString HostPathFromQt(const QString& strQtPath);

private:
    QString MapToHost(const QString& strDosPath, bool bResolveLastName) const;
    QString MapToHostUnchecked(const QString& strDosPath, bool bResolveLastName) const;
    // Throws "not ready" when the host path lies in a remembered backup folder whose volume
    // is not the one there now.
    void CheckBackupFolders(const QString& strHostPath) const;
    // Sets the expected volumes of the remembered backup volumes on the drives that must be
    // mount points.
    void ApplyBackupVolumes();
    const Drive* Holder(const QString& strCleanHostPath) const;
    bool InMountFolder(const QString& strCleanHostPath) const;

    QList<Drive> m_drives;
    struct BackupFolder
    {
        QString host;
        QByteArray volume;
        QByteArray label;
    };
    QList<BackupFolder> m_lstBackupFolders;
    bool m_bDetected = false;
    RemovableTest m_fnIsRemovable;
    MountTest m_fnIsMounted;
    QStringList m_lstMountFolders;
};
