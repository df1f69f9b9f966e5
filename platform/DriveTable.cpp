#include "platform/DriveTable.h"

#include "platform/DriveMemory.h"
#include "platform/FileError.h"
#include "platform/Platform.h"
#include "platform/VolumeStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringList>
#include <QUrl>

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

const QChar FirstPrivate(0xF000);
// The stand-ins of the name mapping (U+F001..U+F029) and of undecodable bytes
// (U+F180..U+F1FF). A host name that really holds one of them has its UTF-8 bytes mapped
// one by one instead, so that no two host names share a drive-letter text.
constexpr char16_t FirstNameStandIn = 0xF001;
constexpr char16_t LastNameStandIn = 0xF029;
constexpr char16_t FirstByteStandIn = 0xF180;
constexpr char16_t LastByteStandIn = 0xF1FF;
const QChar TrailingBlank(0xF028);
const QChar TrailingDot(0xF029);

// The characters a drive-letter name cannot hold, after the control characters, in the
// order of their private-use stand-ins U+F020..U+F027.
const QString ReservedChars = QStringLiteral("\"*:<>?\\|");

int TypeFromWord(const QString& strWord, bool* pbKnown)
{
    static const QHash<QString, int> words = {{QStringLiteral("removable"), DRIVE_REMOVABLE},
                                              {QStringLiteral("fixed"), DRIVE_FIXED},
                                              {QStringLiteral("remote"), DRIVE_REMOTE},
                                              {QStringLiteral("cdrom"), DRIVE_CDROM},
                                              {QStringLiteral("ramdisk"), DRIVE_RAMDISK}};
    const auto it = words.constFind(strWord.trimmed().toLower());
    *pbKnown = it != words.constEnd();
    return *pbKnown ? *it : DRIVE_FIXED;
}

QString CleanRoot(const QString& strRoot)
{
    QString strClean = QDir::cleanPath(strRoot);
    if (strClean.size() > 1 && strClean.endsWith(QLatin1Char('/')))
        strClean.chop(1);
    return strClean;
}

// Mount points in /proc/self/mountinfo escape blanks and a few others as \ooo.
QString UnescapeMountField(const QByteArray& field)
{
    QByteArray out;
    for (int i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool bOk = false;
            const int intCode = field.mid(i + 1, 3).toInt(&bOk, 8);
            if (bOk) {
                out.append(char(intCode));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return DriveTable::DecodeHostPath(out);
}

bool IsRemovableDevice(const QByteArray& devNumbers, const QString& strFsType)
{
    // /sys/dev/block/MAJ:MIN is the device; a partition's "removable" flag lives on its
    // parent disk.
    const QString strDev =
        QFileInfo(QStringLiteral("/sys/dev/block/") + QString::fromLatin1(devNumbers))
            .canonicalFilePath();
    if (strDev.isEmpty())
        return false;
    // Sticks formatted for other systems often report themselves as fixed disks.
    const bool bUsb = strDev.contains(QLatin1String("/usb"));
    if (bUsb && (strFsType == QLatin1String("vfat") || strFsType == QLatin1String("exfat")))
        return true;
    QString strFlag = strDev + QStringLiteral("/removable");
    if (!QFile::exists(strFlag))
        strFlag = QFileInfo(strDev).path() + QStringLiteral("/removable");
    QFile file(strFlag);
    return file.open(QIODevice::ReadOnly) && file.readAll().trimmed() == "1";
}

int TypeFromMount(const QString& strFsType, const QByteArray& devNumbers,
                  const DriveTable::RemovableTest& fnIsRemovable)
{
    static const QStringList cdrom = {QStringLiteral("iso9660"), QStringLiteral("udf")};
    static const QStringList remote = {
        QStringLiteral("nfs"),         QStringLiteral("nfs4"),     QStringLiteral("cifs"),
        QStringLiteral("smb3"),        QStringLiteral("smbfs"),    QStringLiteral("fuse.sshfs"),
        QStringLiteral("sshfs"),       QStringLiteral("davfs"),    QStringLiteral("fuse.davfs"),
        QStringLiteral("9p"),          QStringLiteral("afs"),      QStringLiteral("ceph"),
        QStringLiteral("fuse.rclone"), QStringLiteral("glusterfs")};
    static const QStringList ram = {QStringLiteral("tmpfs"), QStringLiteral("ramfs")};
    if (cdrom.contains(strFsType))
        return DRIVE_CDROM;
    if (remote.contains(strFsType))
        return DRIVE_REMOTE;
    if (ram.contains(strFsType))
        return DRIVE_RAMDISK;
    const bool bRemovable = fnIsRemovable ? fnIsRemovable(devNumbers, strFsType)
                                          : IsRemovableDevice(devNumbers, strFsType);
    if (bRemovable)
        return DRIVE_REMOVABLE;
    return DRIVE_FIXED;
}

struct Mount
{
    QString point;
    QString fsType;
    QByteArray devNumbers;
};

// Lines of /proc/self/mountinfo ("36 35 98:0 / /mnt/x rw - ext4 /dev/sdb1 rw") or, where
// that file is missing, of /proc/mounts ("/dev/sdb1 /mnt/x ext4 rw 0 0").
QList<Mount> ParseMounts(const QByteArray& mountInfo)
{
    QList<Mount> mounts;
    for (const QByteArray& line : mountInfo.split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(' ');
        const qsizetype intDash = fields.indexOf("-");
        if (intDash >= 6 && intDash + 1 < fields.size()) {
            mounts.append({UnescapeMountField(fields[4]), QString::fromLatin1(fields[intDash + 1]),
                           fields[2]});
        } else if (intDash < 0 && fields.size() >= 3 && fields[1].startsWith('/')) {
            mounts.append({UnescapeMountField(fields[1]), QString::fromLatin1(fields[2]), {}});
        }
    }
    return mounts;
}

bool IsBelow(const QString& strCleanPath, const QString& strFolder)
{
    return strFolder == QLatin1String("/") ? strCleanPath.size() > 1
                                           : strCleanPath.startsWith(strFolder + QLatin1Char('/'));
}

bool IsSeparator(QChar ch)
{
    return ch == QLatin1Char('\\') || ch == QLatin1Char('/');
}

bool HostEntryExists(const QString& strHostPath)
{
    struct stat info;
    return ::lstat(DriveTable::EncodeHostPath(strHostPath).constData(), &info) == 0;
}

QString JoinHost(const QString& strFolder, const QString& strName)
{
    return strFolder.endsWith(QLatin1Char('/')) ? strFolder + strName
                                                : strFolder + QLatin1Char('/') + strName;
}

// The entry of strFolder that a drive-letter name designates ignoring case, or "" when
// there is none. Names are compared in their drive-letter form, the form the rest of the
// program compares, so a host name holding a character the name mapping stands in for
// still matches the path that ToDos gave for it. When several entries differ only in case,
// the first in byte order wins, so the same path always reaches the same file.
QString FindNameIgnoringCase(const QString& strFolder, const QString& strHostName)
{
    DIR* dir = ::opendir(DriveTable::EncodeHostPath(strFolder).constData());
    if (!dir)
        return QString();
    const QString strWanted = DriveTable::HostNameToDos(strHostName);
    const QByteArray exact = DriveTable::EncodeHostPath(strHostName);
    QByteArray best;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        if (name == exact) {
            // Listed but not reachable by lstat (a folder we may read but not search).
            best = name;
            break;
        }
        const QString strName = DriveTable::DecodeHostPath(name);
        if (DriveTable::HostNameToDos(strName).compare(strWanted, Qt::CaseInsensitive) != 0)
            continue;
        if (best.isEmpty() || name < best)
            best = name;
    }
    ::closedir(dir);
    return best.isEmpty() ? QString() : DriveTable::DecodeHostPath(best);
}

// Replaces each part of the path below strRoot that does not exist as written by the
// existing entry that matches it ignoring case. A part that exists in no case keeps the
// case it was written in, and so does everything after it, so a new folder is created as
// the user typed it.
void ResolveCase(const QString& strRoot, QStringList& lstParts)
{
    // The usual case, a path that exists as written, costs one lstat.
    if (HostEntryExists(JoinHost(strRoot, lstParts.join(QLatin1Char('/')))))
        return;
    // Find the deepest folder that exists as written; only the parts after it need a look.
    qsizetype intExisting = lstParts.size() - 1;
    QString strFolder;
    for (; intExisting > 0; --intExisting) {
        strFolder = JoinHost(strRoot, lstParts.mid(0, intExisting).join(QLatin1Char('/')));
        if (HostEntryExists(strFolder))
            break;
    }
    if (intExisting == 0)
        strFolder = strRoot;
    for (qsizetype i = intExisting; i < lstParts.size(); ++i) {
        const QString strExact = JoinHost(strFolder, lstParts.at(i));
        // The part after a resolved one may exist as written; an exact match always wins.
        if (i > intExisting && HostEntryExists(strExact)) {
            strFolder = strExact;
            continue;
        }
        const QString strFound = FindNameIgnoringCase(strFolder, lstParts.at(i));
        if (strFound.isEmpty())
            return;
        lstParts[i] = strFound;
        strFolder = JoinHost(strFolder, strFound);
    }
}

} // namespace

DriveTable DriveTable::FromEnvironment()
{
    const QString strTableText = qEnvironmentVariable("VAULTRIX_DRIVES");
    return strTableText.trimmed().isEmpty() ? Detect() : Parse(strTableText);
}

DriveTable DriveTable::Parse(const QString& strTableText)
{
    DriveTable table;
    for (const QString& strPart : strTableText.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const int intEq = strPart.indexOf(QLatin1Char('='));
        if (intEq != 1 || !strPart.at(0).isLetter())
            continue;
        QString strRoot = strPart.mid(2);
        int intType = DRIVE_FIXED;
        bool bMountPoint = false;
        // Words after the last colons, in any order; a colon that starts no known word
        // belongs to the folder's name.
        for (;;) {
            const int intColon = strRoot.lastIndexOf(QLatin1Char(':'));
            if (intColon < 0)
                break;
            const QString strWord = strRoot.mid(intColon + 1).trimmed().toLower();
            bool bKnown = false;
            const int intWordType = TypeFromWord(strWord, &bKnown);
            if (bKnown)
                intType = intWordType;
            else if (strWord == QLatin1String("mounted"))
                bMountPoint = true;
            else
                break;
            strRoot.truncate(intColon);
        }
        if (strRoot.isEmpty())
            continue;
        table.Add(strPart.at(0), strRoot, intType, bMountPoint);
    }
    table.ApplyBackupVolumes();
    return table;
}

DriveTable DriveTable::Detect()
{
    return DetectFrom(ReadMountInfo());
}

QStringList DriveTable::DefaultMountFolders()
{
    return {QStringLiteral("/media"), QStringLiteral("/run/media"), QStringLiteral("/mnt")};
}

QByteArray DriveTable::ReadMountInfo()
{
    QFile info(QStringLiteral("/proc/self/mountinfo"));
    if (info.open(QIODevice::ReadOnly))
        return info.readAll();
    QFile plain(QStringLiteral("/proc/mounts"));
    if (plain.open(QIODevice::ReadOnly))
        return plain.readAll();
    return QByteArray();
}

DriveTable DriveTable::DetectFrom(const QByteArray& mountInfo, const RemovableTest& fnIsRemovable,
                                  const QStringList& lstMountFolders, const MountTest& fnIsMounted)
{
    DriveTable table;
    table.m_bDetected = true;
    table.m_fnIsRemovable = fnIsRemovable;
    table.m_fnIsMounted = fnIsMounted;
    for (const QString& strFolder : lstMountFolders)
        table.m_lstMountFolders << CleanRoot(strFolder);
    table.Add(QLatin1Char('C'), QStringLiteral("/"), DRIVE_FIXED);
    struct Found
    {
        QString point;
        int type;
        QByteArray uuid;
        QChar letter;
    };
    QList<Found> found;
    for (const Mount& mount : ParseMounts(mountInfo)) {
        const QString strPoint = CleanRoot(mount.point);
        if (!table.InMountFolder(strPoint))
            continue;
        const bool bKnown = std::any_of(found.cbegin(), found.cend(),
                                        [&](const Found& f) { return f.point == strPoint; });
        if (bKnown)
            continue;
        found.append({strPoint, TypeFromMount(mount.fsType, mount.devNumbers, fnIsRemovable),
                      VolumeStore::VolumeAt(EncodeHostPath(strPoint)).uuid, QChar()});
    }
    // A volume seen before gets its letter back, whatever order the mounts come in; a new
    // one gets the first letter no remembered volume holds, so a path in the catalogue or
    // the backup-folder list never comes to name another disk.
    QList<DriveMemory::Entry> memory = DriveMemory::Load();
    bool bMemoryChanged = false;
    const auto taken = [&](QChar ch) {
        return std::any_of(found.cbegin(), found.cend(),
                           [&](const Found& f) { return f.letter == ch; });
    };
    for (Found& f : found) {
        const DriveMemory::Entry* entry =
            f.uuid.isEmpty() ? nullptr : DriveMemory::OfUuid(memory, f.uuid);
        if (entry && entry->letter >= QLatin1Char('D') && entry->letter <= QLatin1Char('Z') &&
            !taken(entry->letter))
            f.letter = entry->letter;
    }
    for (Found& f : found) {
        if (!f.letter.isNull())
            continue;
        const auto pick = [&](bool bSkipRemembered) {
            for (char ch = 'D'; ch <= 'Z'; ++ch) {
                const QChar chLetter = QLatin1Char(ch);
                if (!taken(chLetter) &&
                    !(bSkipRemembered && DriveMemory::OfLetter(memory, chLetter)))
                    return chLetter;
            }
            return QChar();
        };
        f.letter = pick(true);
        if (f.letter.isNull())
            f.letter = pick(false);
        if (f.letter.isNull())
            continue;
        if (!f.uuid.isEmpty()) {
            memory.removeIf([&](const DriveMemory::Entry& e) {
                return e.uuid == f.uuid || (e.letter == f.letter && !e.bBackup);
            });
            if (!DriveMemory::OfLetter(memory, f.letter)) {
                memory.append({f.letter, f.uuid, {}, false});
                bMemoryChanged = true;
            }
        }
    }
    if (bMemoryChanged)
        DriveMemory::Save(memory);
    for (const Found& f : found) {
        if (f.letter.isNull())
            continue;
        table.Add(f.letter, f.point, f.type, true);
        for (Drive& drive : table.m_drives) {
            if (drive.letter == f.letter)
                drive.uuid = f.uuid;
        }
    }
    table.ApplyBackupVolumes();
    return table;
}

void DriveTable::ApplyBackupVolumes()
{
    m_lstBackupFolders.clear();
    for (const DriveMemory::BackupFolder& folder : DriveMemory::LoadBackupFolders())
        m_lstBackupFolders.append({DecodeHostPath(folder.hostPath), folder.volume, folder.label});
    const QList<DriveMemory::Entry> memory = DriveMemory::Load();
    for (Drive& drive : m_drives) {
        const DriveMemory::Entry* entry = DriveMemory::OfLetter(memory, drive.letter);
        if (entry && entry->bBackup && (drive.mountPoint || drive.type == DRIVE_REMOVABLE)) {
            drive.expectedUuid = entry->uuid;
            drive.expectedLabel = entry->label;
        }
    }
}

bool DriveTable::RememberBackupVolume(QChar chLetter)
{
    const QChar chUpper = chLetter.toUpper();
    for (Drive& drive : m_drives) {
        if (drive.letter != chUpper)
            continue;
        if (!drive.mountPoint && drive.type != DRIVE_REMOVABLE)
            return false;
        const VolumeStore::Identity identity = VolumeStore::VolumeAt(EncodeHostPath(drive.root));
        if (identity.uuid.isEmpty())
            return false;
        QList<DriveMemory::Entry> memory = DriveMemory::Load();
        memory.removeIf([&](const DriveMemory::Entry& e) {
            return e.letter == chUpper || e.uuid == identity.uuid;
        });
        memory.append({chUpper, identity.uuid, identity.label, true});
        if (!DriveMemory::Save(memory))
            return false;
        drive.expectedUuid = identity.uuid;
        drive.expectedLabel = identity.label;
        return true;
    }
    return false;
}

bool DriveTable::RememberBackupFolder(const QString& strBackupDir)
{
    const Drive* drive = strBackupDir.isEmpty() ? nullptr : Find(strBackupDir.at(0));
    QString strHost;
    try {
        // The folder as it is now: a folder remembered before must not decide where it is.
        strHost = MapToHostUnchecked(strBackupDir, true);
    } catch (const FileError&) {
        return false;
    }
    if (!drive)
        return false;
    const QByteArray host = EncodeHostPath(strHost);
    const VolumeStore::Identity here = VolumeStore::VolumeHolding(host);
    const VolumeStore::Identity root = VolumeStore::VolumeHolding(EncodeHostPath(drive->root));
    QList<DriveMemory::BackupFolder> folders = DriveMemory::LoadBackupFolders();
    const qsizetype intRemoved = folders.removeIf([&](const DriveMemory::BackupFolder& folder) {
        return DecodeHostPath(folder.hostPath).compare(strHost, Qt::CaseInsensitive) == 0;
    });
    // On the drive's own volume the drive's checks are the folder's.
    const bool bOwnVolume = !here.uuid.isEmpty() && here.uuid != root.uuid;
    if (!bOwnVolume && intRemoved == 0)
        return false;
    if (bOwnVolume)
        folders.append({host, here.uuid, here.label});
    if (!DriveMemory::SaveBackupFolders(folders))
        return false;
    m_lstBackupFolders.removeIf([&](const BackupFolder& folder) {
        return folder.host.compare(strHost, Qt::CaseInsensitive) == 0;
    });
    if (bOwnVolume)
        m_lstBackupFolders.append({strHost, here.uuid, here.label});
    return bOwnVolume;
}

void DriveTable::CheckBackupFolders(const QString& strHostPath) const
{
    for (const BackupFolder& folder : m_lstBackupFolders) {
        // Paths compare as the program compares them, ignoring case: a part of the path
        // that is missing (the stick is out) keeps the case it was written in.
        const bool bInside =
            strHostPath.startsWith(folder.host, Qt::CaseInsensitive) &&
            (strHostPath.size() == folder.host.size() || folder.host.endsWith(QLatin1Char('/')) ||
             strHostPath.at(folder.host.size()) == QLatin1Char('/'));
        if (!bInside)
            continue;
        // Asked on every mapping: the stick may go at any moment, leaving the folder it was
        // mounted at on the disk below, and another may come in its place.
        if (VolumeStore::VolumeHolding(EncodeHostPath(folder.host)).uuid == folder.volume)
            continue;
        QString strFolder = ToDos(folder.host);
        if (strFolder.isEmpty())
            strFolder = folder.host;
        const QString strLabel = folder.label.isEmpty() ? strFolder : DecodeHostPath(folder.label);
        throw FileError{FileErrorCode::DiskNotReady,
                        VxText("backupFolder.wrongDisk").arg(strFolder, strLabel)};
    }
}

int DriveTable::MergeDetected(const DriveTable& detected)
{
    if (!m_bDetected)
        return 0;
    int intAdded = 0;
    for (const Drive& drive : detected.m_drives) {
        const bool bKnown = std::any_of(m_drives.cbegin(), m_drives.cend(),
                                        [&](const Drive& d) { return d.root == drive.root; });
        if (bKnown)
            continue;
        // The letter the detection gave keeps a remembered volume's letter.
        QChar chLetter = Find(drive.letter) ? QChar() : drive.letter;
        for (char chFree = 'D'; chLetter.isNull() && chFree <= 'Z'; ++chFree) {
            if (!Find(QLatin1Char(chFree)))
                chLetter = QLatin1Char(chFree);
        }
        if (chLetter.isNull())
            break;
        Add(chLetter, drive.root, drive.type, drive.mountPoint);
        for (Drive& added : m_drives) {
            if (added.letter == chLetter) {
                added.uuid = drive.uuid;
                added.expectedUuid = chLetter == drive.letter ? drive.expectedUuid : QByteArray();
                added.expectedLabel = chLetter == drive.letter ? drive.expectedLabel : QByteArray();
            }
        }
        ++intAdded;
    }
    return intAdded;
}

int DriveTable::RefreshFrom(const QByteArray& mountInfo)
{
    if (!m_bDetected)
        return 0;
    return MergeDetected(DetectFrom(mountInfo, m_fnIsRemovable, m_lstMountFolders, m_fnIsMounted));
}

bool DriveTable::MayBeOnNewMount(const QString& strHostPath) const
{
    if (!m_bDetected || !strHostPath.startsWith(QLatin1Char('/')))
        return false;
    const QString strClean = QDir::cleanPath(strHostPath);
    const Drive* holder = Holder(strClean);
    if (!holder)
        return true;
    // A path on a drive mounted in one of those folders already has the drive it would get.
    return InMountFolder(strClean) && !InMountFolder(holder->root);
}

bool DriveTable::InMountFolder(const QString& strCleanHostPath) const
{
    return std::any_of(
        m_lstMountFolders.cbegin(), m_lstMountFolders.cend(),
        [&](const QString& strFolder) { return IsBelow(strCleanHostPath, strFolder); });
}

void DriveTable::Add(QChar chLetter, const QString& strRoot, int intType, bool bMountPoint)
{
    const QChar chUpper = chLetter.toUpper();
    m_drives.removeIf([&](const Drive& d) { return d.letter == chUpper; });
    m_drives.append(Drive{chUpper, CleanRoot(strRoot), intType, bMountPoint, {}, {}, {}});
    std::sort(m_drives.begin(), m_drives.end(),
              [](const Drive& a, const Drive& b) { return a.letter < b.letter; });
}

const DriveTable::Drive* DriveTable::Find(QChar chLetter) const
{
    const QChar chUpper = chLetter.toUpper();
    for (const Drive& drive : m_drives) {
        if (drive.letter == chUpper)
            return &drive;
    }
    return nullptr;
}

int DriveTable::DriveType(const QString& strPath) const
{
    if (strPath.size() < 2 || strPath.at(1) != QLatin1Char(':'))
        return DRIVE_NO_ROOT_DIR;
    if (strPath.size() > 2 && strPath.at(2) != QLatin1Char('\\'))
        return DRIVE_NO_ROOT_DIR;
    const Drive* drive = Find(strPath.at(0));
    return drive ? drive->type : DRIVE_NO_ROOT_DIR;
}

QStringList DriveTable::LogicalDriveStrings() const
{
    QStringList lst;
    for (const Drive& drive : m_drives)
        lst << QString(drive.letter) + QStringLiteral(":\\");
    return lst;
}

QString DriveTable::ToHost(const QString& strDosPath) const
{
    return MapToHost(strDosPath, true);
}

QString DriveTable::ToHostKeepingLastName(const QString& strDosPath) const
{
    return MapToHost(strDosPath, false);
}

QString DriveTable::MapToHost(const QString& strDosPath, bool bResolveLastName) const
{
    const QString strHost = MapToHostUnchecked(strDosPath, bResolveLastName);
    if (!m_lstBackupFolders.isEmpty())
        CheckBackupFolders(strHost);
    return strHost;
}

QString DriveTable::MapToHostUnchecked(const QString& strDosPath, bool bResolveLastName) const
{
    if (strDosPath.size() < 2 || strDosPath.at(1) != QLatin1Char(':'))
        throw FileError{FileErrorCode::PathNotFound};
    const Drive* drive = Find(strDosPath.at(0));
    if (!drive)
        throw FileError{FileErrorCode::PathNotFound};
    if (drive->type == DRIVE_REMOVABLE && !QFileInfo(drive->root).isDir())
        throw FileError{FileErrorCode::DiskNotReady};
    // Asked on every mapping, never remembered: the medium may go and come back at any
    // moment, and a copy must never land on the disk below its empty folder.
    if (drive->mountPoint &&
        !(m_fnIsMounted ? m_fnIsMounted(drive->root) : IsMountPoint(drive->root)))
        throw FileError{FileErrorCode::DiskNotReady};
    // A backup folder was set on one volume: another one mounted at the same place (a
    // second stick) must never receive its copies.
    if (!drive->expectedUuid.isEmpty() &&
        VolumeStore::VolumeAt(EncodeHostPath(drive->root)).uuid != drive->expectedUuid) {
        const QString strLabel = drive->expectedLabel.isEmpty()
                                     ? QString::fromUtf8(drive->expectedUuid)
                                     : DecodeHostPath(drive->expectedLabel);
        throw FileError{FileErrorCode::DiskNotReady,
                        VxText("unattended.wrongDisk").arg(QString(drive->letter), strLabel)};
    }

    QStringList lstParts;
    const QString strRest = strDosPath.mid(2);
    qsizetype intStart = 0;
    for (qsizetype i = 0; i <= strRest.size(); ++i) {
        if (i < strRest.size() && !IsSeparator(strRest.at(i)))
            continue;
        const QString strPart = strRest.mid(intStart, i - intStart);
        intStart = i + 1;
        if (strPart.isEmpty() || strPart == QLatin1String("."))
            continue;
        if (strPart == QLatin1String("..")) {
            // Never climb out of the drive: that would reach host folders no drive shows.
            if (lstParts.isEmpty())
                throw FileError{FileErrorCode::PathNotFound};
            lstParts.removeLast();
            continue;
        }
        lstParts << DosNameToHost(strPart);
    }
    if (lstParts.isEmpty())
        return drive->root;
    // The program compares paths ignoring case but the host does not: d:\backup must reach
    // the D:\Backup that exists rather than a second folder beside it.
    if (bResolveLastName) {
        ResolveCase(drive->root, lstParts);
    } else {
        const QString strLast = lstParts.takeLast();
        if (!lstParts.isEmpty())
            ResolveCase(drive->root, lstParts);
        lstParts << strLast;
    }
    const QString strJoined = lstParts.join(QLatin1Char('/'));
    return drive->root == QLatin1String("/") ? QLatin1Char('/') + strJoined
                                             : drive->root + QLatin1Char('/') + strJoined;
}

bool DriveTable::IsMountPoint(const QString& strHostFolder)
{
    if (strHostFolder == QLatin1String("/"))
        return true;
    const QByteArray folder = EncodeHostPath(strHostFolder);
    struct statx stx;
    if (statx(AT_FDCWD, folder.constData(), 0, STATX_TYPE, &stx) != 0 || !S_ISDIR(stx.stx_mode))
        return false;
    // The kernel says so outright where it can; that also knows a bind mount of a folder
    // of the same file system.
    if (stx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT)
        return stx.stx_attributes & STATX_ATTR_MOUNT_ROOT;
    struct stat stFolder, stParent;
    return ::stat(folder.constData(), &stFolder) == 0 &&
           ::stat((folder + "/..").constData(), &stParent) == 0 &&
           (stFolder.st_dev != stParent.st_dev || stFolder.st_ino == stParent.st_ino);
}

const DriveTable::Drive* DriveTable::Holder(const QString& strCleanHostPath) const
{
    const Drive* best = nullptr;
    for (const Drive& drive : m_drives) {
        const bool bHolds = drive.root == QLatin1String("/") || strCleanHostPath == drive.root ||
                            strCleanHostPath.startsWith(drive.root + QLatin1Char('/'));
        if (bHolds && (!best || drive.root.size() > best->root.size()))
            best = &drive;
    }
    return best;
}

QString DriveTable::ToDos(const QString& strHostPath) const
{
    if (!strHostPath.startsWith(QLatin1Char('/')))
        return QString();
    const QString strClean = QDir::cleanPath(strHostPath);
    const Drive* best = Holder(strClean);
    if (!best)
        return QString();
    const QString strRest =
        best->root == QLatin1String("/") ? strClean.mid(1) : strClean.mid(best->root.size() + 1);
    QStringList lstParts;
    for (const QString& strPart : strRest.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        lstParts << HostNameToDos(strPart);
    return QString(best->letter) + QStringLiteral(":\\") + lstParts.join(QLatin1Char('\\'));
}

QString DriveTable::HostNameToDos(const QString& strHostName)
{
    if (strHostName == QLatin1String(".") || strHostName == QLatin1String(".."))
        return strHostName;
    QString strOut = strHostName;
    // A text that did not come from DecodeHostPath may hold a name stand-in as a real
    // character: it becomes the stand-ins of its own UTF-8 bytes, which lead back to them.
    for (qsizetype i = strOut.size() - 1; i >= 0; --i) {
        const char16_t code = strOut.at(i).unicode();
        if (code < FirstNameStandIn || code > LastNameStandIn)
            continue;
        const QByteArray bytes = QString(QChar(code)).toUtf8();
        QString strBytes;
        for (const char chByte : bytes)
            strBytes += QChar(char16_t(0xF100 + uchar(chByte)));
        strOut.replace(i, 1, strBytes);
    }
    for (QChar& ch : strOut) {
        const ushort code = ch.unicode();
        if (code >= 0x01 && code <= 0x1F) {
            ch = QChar(FirstPrivate.unicode() + code);
            continue;
        }
        const qsizetype intReserved = ReservedChars.indexOf(ch);
        if (intReserved >= 0)
            ch = QChar(0xF020 + int(intReserved));
    }
    // A drive-letter name cannot end in a blank or a dot: the whole trailing run goes.
    for (qsizetype i = strOut.size() - 1; i >= 0; --i) {
        if (strOut.at(i) == QLatin1Char(' '))
            strOut[i] = TrailingBlank;
        else if (strOut.at(i) == QLatin1Char('.'))
            strOut[i] = TrailingDot;
        else
            break;
    }
    return strOut;
}

QString DriveTable::DosNameToHost(const QString& strDosName)
{
    QString strOut = strDosName;
    for (QChar& ch : strOut) {
        const ushort code = ch.unicode();
        if (code >= 0xF001 && code <= 0xF01F)
            ch = QChar(code - FirstPrivate.unicode());
        else if (code >= 0xF020 && code <= 0xF027)
            ch = ReservedChars.at(code - 0xF020);
        else if (ch == TrailingBlank)
            ch = QLatin1Char(' ');
        else if (ch == TrailingDot)
            ch = QLatin1Char('.');
    }
    return strOut;
}

QString DriveTable::ShownText(const QString& strDosText)
{
    QString strOut = QString::fromUtf8(EncodeHostPath(DosNameToHost(strDosText)));
    for (QChar& ch : strOut) {
        if (ch.unicode() >= 0x01 && ch.unicode() <= 0x1F)
            ch = QChar(char16_t(0x2400 + ch.unicode()));
    }
    return strOut;
}

namespace {


bool IsByteStandIn(char16_t ch)
{
    return ch >= FirstByteStandIn && ch <= LastByteStandIn;
}

// Length of the well-formed UTF-8 sequence at p (at most n bytes), or 0 when the byte there
// does not start one. A sequence for one of the byte stand-ins counts as not well formed,
// so that its bytes are mapped one by one and no two names share a text.
int Utf8SequenceAt(const unsigned char* p, qsizetype n, char32_t* pCode)
{
    const unsigned char c = p[0];
    int intLen = 0;
    char32_t code = 0;
    char32_t least = 0;
    if (c >= 0xC2 && c <= 0xDF) {
        intLen = 2;
        code = c & 0x1F;
        least = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        intLen = 3;
        code = c & 0x0F;
        least = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        intLen = 4;
        code = c & 0x07;
        least = 0x10000;
    } else {
        return 0;
    }
    if (intLen > n)
        return 0;
    for (int k = 1; k < intLen; ++k) {
        if ((p[k] & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (p[k] & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) ||
        (code >= FirstByteStandIn && code <= LastByteStandIn) ||
        (code >= FirstNameStandIn && code <= LastNameStandIn))
        return 0;
    *pCode = code;
    return intLen;
}

} // namespace

QString DriveTable::DecodeHostPath(const QByteArray& hostPath)
{
    const auto* p = reinterpret_cast<const unsigned char*>(hostPath.constData());
    const qsizetype n = hostPath.size();
    // Most names are plain ASCII: a folder walk decodes every name it meets.
    qsizetype i = 0;
    while (i < n && p[i] < 0x80)
        ++i;
    if (i == n)
        return QString::fromLatin1(hostPath);
    QString strOut;
    strOut.reserve(n);
    strOut.append(QLatin1String(hostPath.constData(), i));
    while (i < n) {
        if (p[i] < 0x80) {
            strOut.append(QChar(char16_t(p[i++])));
            continue;
        }
        char32_t code = 0;
        const int intLen = Utf8SequenceAt(p + i, n - i, &code);
        if (intLen == 0) {
            strOut.append(QChar(char16_t(0xF100 + p[i++])));
            continue;
        }
        if (code >= 0x10000) {
            strOut.append(QChar(QChar::highSurrogate(code)));
            strOut.append(QChar(QChar::lowSurrogate(code)));
        } else {
            strOut.append(QChar(char16_t(code)));
        }
        i += intLen;
    }
    return strOut;
}

QByteArray DriveTable::EncodeHostPath(const QString& strHostPath)
{
    const auto isStandIn = [](QChar ch) { return IsByteStandIn(ch.unicode()); };
    if (std::none_of(strHostPath.cbegin(), strHostPath.cend(), isStandIn))
        return strHostPath.toUtf8();
    QByteArray out;
    out.reserve(strHostPath.size() * 3);
    qsizetype intRun = 0;
    for (qsizetype i = 0; i <= strHostPath.size(); ++i) {
        if (i < strHostPath.size() && !isStandIn(strHostPath.at(i)))
            continue;
        out.append(QStringView(strHostPath).mid(intRun, i - intRun).toUtf8());
        if (i < strHostPath.size())
            out.append(char(strHostPath.at(i).unicode() - 0xF100));
        intRun = i + 1;
    }
    return out;
}

QString DriveTable::HostPathFromUrl(const QUrl& url)
{
    if (!url.isLocalFile())
        return QString();
    const QByteArray path =
        QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    if (path.isEmpty() || !path.startsWith('/'))
        return QString();
    return DecodeHostPath(path);
}

QString DriveTable::HostPathFromQt(const QString& strQtPath)
{
    if (strQtPath.isEmpty())
        return QString();
    const QByteArray path = strQtPath.toUtf8();
    struct stat info;
    if (::lstat(path.constData(), &info) != 0)
        return QString();
    return DecodeHostPath(path);
}

QUrl DriveTable::UrlFromHostPath(const QString& strHostPath)
{
    return QUrl::fromEncoded("file://" + EncodeHostPath(strHostPath).toPercentEncoding("/"),
                             QUrl::StrictMode);
}
