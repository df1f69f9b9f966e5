#include "engine/Versions.h"

#include "config/Catalogue.h"
#include "config/ErrorGuard.h"
#include "config/VersionSettings.h"
#include "engine/EngineContext.h"
#include "engine/EngineMessages.h"
#include "engine/MainView.h"
#include "engine/PathFunctions.h"
#include "engine/ProtectedFolder.h"
#include "platform/Clock.h"
#include "platform/FileError.h"
#include "platform/HostAttributes.h"
#include "platform/LongPath.h"
#include "platform/NarrowDrive.h"
#include "platform/Platform.h"
#include "platform/Prompter.h"
#include "platform/VolumeStore.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

const char TimeFormat[] = "yyyy-MM-dd HHmmss";
constexpr int TimeChars = 17;
// Two versions of one file with the same time (an update that failed half way and was
// tried again) are told apart by a number; this many are tried before giving up.
constexpr int MaxSerial = 1000;
// The longest name the file systems of backup drives take, in bytes.
constexpr int MaxNameBytes = 255;
// When a version was moved into the area (seconds since the epoch): its age for pruning
// counts from then. On the version itself where the drive takes attributes, else in the
// state store.
const char ReplacedName[] = "user.vaultrix.replaced";
const char ReplacedRecord[] = "replaced";

QByteArray Join(const QByteArray& folder, const QByteArray& name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

QByteArray ParentOf(const QByteArray& path)
{
    const qsizetype intSlash = path.lastIndexOf('/');
    return intSlash <= 0 ? QByteArray("/") : path.left(intSlash);
}

QByteArray NameOf(const QByteArray& path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

void SplitName(const QByteArray& name, QByteArray* pStem, QByteArray* pExt)
{
    // A leading dot names a hidden file, not an extension.
    const qsizetype intDot = name.lastIndexOf('.');
    if (intDot <= 0) {
        *pStem = name;
        pExt->clear();
    } else {
        *pStem = name.left(intDot);
        *pExt = name.mid(intDot);
    }
}

QByteArray HostOf(const Platform& platform, const QString& strDosPath)
{
    return DriveTable::EncodeHostPath(platform.HostPathOf(strDosPath));
}

// The host path the copy stands at: its own name, or on a drive that refuses names, the
// substitutes the copy and the folders above it were written under. Empty when nothing is
// there.
QByteArray ExistingCopy(const Platform& platform, const QString& strDosPath, struct stat* pInfo)
{
    const QByteArray host = HostOf(platform, strDosPath);
    if (LongPath::Stat(host, pInfo) == 0)
        return host;
    if (errno != ENOENT && errno != ENOTDIR)
        return QByteArray();
    // Most copies not found are new files, with no name a drive refuses: one look each.
    const QList<QByteArray> lstParts = host.split('/');
    if (std::none_of(lstParts.cbegin(), lstParts.cend(),
                     [](const QByteArray& part) { return NarrowDrive::NeedsSubstitute(part); }))
        return QByteArray();
    // Part by part from the top: a name stands as it is where it is found so, else under
    // its substitute; the folders the drive was reached by keep their own names.
    QByteArray found;
    bool bSubstituted = false;
    for (const QByteArray& part : lstParts) {
        if (part.isEmpty())
            continue;
        const QByteArray own = found + '/' + part;
        struct stat stPart;
        if (LongPath::Stat(own, &stPart) == 0) {
            found = own;
            continue;
        }
        if (errno != ENOENT || !NarrowDrive::NeedsSubstitute(part))
            return QByteArray();
        found += '/' + NarrowDrive::Substitute(part);
        bSubstituted = true;
    }
    return bSubstituted && LongPath::Stat(found, pInfo) == 0 ? found : QByteArray();
}

// The length of the longest start of text no longer than intBytes that ends between two
// UTF-8 characters.
qsizetype CharsWithin(const QByteArray& text, qsizetype intBytes)
{
    if (intBytes >= text.size())
        return text.size();
    if (intBytes <= 0)
        return 0;
    qsizetype intEnd = intBytes;
    while (intEnd > 0 && (static_cast<unsigned char>(text.at(intEnd)) & 0xC0) == 0x80)
        --intEnd;
    return intEnd;
}

// The name as the folder that holds a copy's versions knows it, split where VersionName
// puts the time: before the extension, unless the extension leaves no room for the time.
void SplitForVersion(const QByteArray& copyName, QByteArray* pStem, QByteArray* pExt)
{
    SplitName(copyName, pStem, pExt);
    if (pExt->size() + 1 + TimeChars + 8 > MaxNameBytes) {
        *pStem = copyName;
        pExt->clear();
    }
}

// The time and serial in name when it is a version of the copy named copyName.
bool ParseVersion(const QByteArray& copyName, const QByteArray& name, QDateTime* pTime,
                  int* pintSerial)
{
    QByteArray stem, ext;
    SplitForVersion(copyName, &stem, &ext);
    if (!name.endsWith(ext) || name.size() < 1 + TimeChars + ext.size())
        return false;
    QByteArray rest = name.chopped(ext.size());
    int intSerial = 1;
    if (rest.endsWith(')')) {
        const qsizetype intOpen = rest.lastIndexOf(" (");
        if (intOpen < 0)
            return false;
        bool bNumber = false;
        intSerial = rest.mid(intOpen + 2, rest.size() - intOpen - 3).toInt(&bNumber);
        if (!bNumber || intSerial < 2)
            return false;
        rest.truncate(intOpen);
    }
    if (rest.size() < 1 + TimeChars)
        return false;
    const QByteArray time = rest.right(TimeChars);
    for (const char ch : time) {
        if (!(ch >= '0' && ch <= '9') && ch != '-' && ch != ' ')
            return false;
    }
    const QDateTime dtTime =
        QDateTime::fromString(QString::fromLatin1(time), QLatin1String(TimeFormat));
    // Only the very name VersionName gives: a shortened stem is the start of the copy's.
    if (!dtTime.isValid() || Versions::VersionName(copyName, dtTime, intSerial) != name)
        return false;
    *pTime = dtTime;
    *pintSerial = intSerial;
    return true;
}

// When the version at path was moved into the area; invalid when that was not recorded.
QDateTime ReplacedAt(const QByteArray& path)
{
    char value[32];
    const ssize_t intLen = lgetxattr(path.constData(), ReplacedName, value, sizeof value);
    QByteArray text = intLen > 0 ? QByteArray(value, int(intLen)) : QByteArray();
    if (text.isEmpty())
        text = VolumeStore::Read(path, ReplacedRecord);
    bool bNumber = false;
    const qint64 lngSecs = text.toLongLong(&bNumber);
    return bNumber ? QDateTime::fromSecsSinceEpoch(lngSecs) : QDateTime();
}

// Notes when the version at path was moved into the area. A note that cannot be kept
// makes its age count from the next backup's time, which keeps it longer, never shorter.
void NoteReplaced(const QByteArray& path, const QDateTime& dtWhen)
{
    const QByteArray value = QByteArray::number(dtWhen.toSecsSinceEpoch());
    NarrowDrive::Limits seam;
    const bool bSeamRefuses = NarrowDrive::TestLimits(path, &seam) && seam.noXattr;
    if (!bSeamRefuses &&
        HostAttributes::WriteExtendedAttribute(path.constData(), ReplacedName, value))
        return;
    if (bSeamRefuses || HostAttributes::RefusesAttributes(path, errno))
        VolumeStore::Write(path, ReplacedRecord, value);
}

// The area's folder for the copy at copyHost of the backup folder at backupHost: the copy's
// path inside its backup folder, under the area. Empty when the copy is not inside it.
QByteArray VersionFolderOf(const QByteArray& backupHost, const QByteArray& copyHost)
{
    QByteArray base = backupHost.endsWith('/') ? backupHost.chopped(1) : backupHost;
    // Letter case may differ between the entry's two paths: the copy's own spelling counts.
    if (base.isEmpty() || copyHost.size() <= base.size() + 1 || copyHost.at(base.size()) != '/' ||
        copyHost.left(base.size()).compare(base, Qt::CaseInsensitive) != 0)
        return QByteArray();
    base = copyHost.left(base.size());
    return base + ".versions" + copyHost.mid(base.size());
}

// True when a folder on the way from the area down to folder (the area excluded) is a
// link: we never make one, so it leads where the user put it, not into the area.
bool LinkBelowArea(const QByteArray& area, const QByteArray& folder)
{
    if (!folder.startsWith(area + '/'))
        return false;
    QByteArray path = area;
    for (const QByteArray& part : folder.mid(area.size() + 1).split('/')) {
        if (part.isEmpty())
            continue;
        path += '/' + part;
        struct stat stInfo;
        if (LongPath::Stat(path, &stInfo) != 0)
            return false;
        if (S_ISLNK(stInfo.st_mode))
            return true;
    }
    return false;
}

// Makes a folder and the missing ones above it, each made one flushed into its parent.
int MakeFolders(const QByteArray& folder)
{
    struct stat stInfo;
    if (LongPath::Stat(folder, &stInfo, true) == 0)
        return S_ISDIR(stInfo.st_mode) ? 0 : FileErrorCode::PathFileAccess;
    const QByteArray parent = ParentOf(folder);
    if (parent != folder) {
        if (const int intCode = MakeFolders(parent))
            return intCode;
    }
    if (LongPath::MakeFolder(folder, 0777) != 0 && errno != EEXIST)
        return FileErrorFromErrno(errno);
    const int fd = LongPath::Open(parent, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
    return 0;
}

// Flushes a folder's names to the disk, so that a rename in it survives a crash.
int SyncFolder(const QByteArray& folder)
{
    const int fd = LongPath::Open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return FileErrorFromErrno(errno);
    // Some file systems (FAT) refuse fsync on a folder; they write names through at once.
    const bool bOk = fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
    const int intErrno = errno;
    close(fd);
    return bOk ? 0 : FileErrorFromErrno(intErrno);
}

// rename() that never replaces what stands at the target; errno EEXIST when something does.
int RenameNoReplace(const QByteArray& from, const QByteArray& to)
{
#ifdef RENAME_NOREPLACE
    if (renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
#endif
    struct stat stInfo;
    if (LongPath::Stat(to, &stInfo) == 0) {
        errno = EEXIST;
        return -1;
    }
    return rename(from.constData(), to.constData());
}

struct Found
{
    QByteArray hostPath;
    QDateTime dtTime;
    int intSerial = 1;
    qint64 lngSize = 0;
};

// The versions in one folder of the area, kept for the copy named copyName.
std::vector<Found> VersionsIn(const QByteArray& folder, const QByteArray& copyName)
{
    std::vector<Found> lstFound;
    DIR* dir = opendir(folder.constData());
    if (!dir)
        return lstFound;
    while (const dirent* entry = readdir(dir)) {
        const QByteArray name(entry->d_name);
        Found found;
        if (!ParseVersion(copyName, name, &found.dtTime, &found.intSerial))
            continue;
        const QByteArray path = Join(folder, name);
        struct stat stInfo;
        if (LongPath::Stat(path, &stInfo) != 0 || S_ISDIR(stInfo.st_mode))
            continue;
        found.hostPath = path;
        found.lngSize = stInfo.st_size;
        lstFound.push_back(found);
    }
    closedir(dir);
    std::sort(lstFound.begin(), lstFound.end(), [](const Found& a, const Found& b) {
        return a.dtTime != b.dtTime ? a.dtTime > b.dtTime : a.intSerial > b.intSerial;
    });
    return lstFound;
}

QList<QByteArray> SubfoldersOf(const QByteArray& folder)
{
    QList<QByteArray> lst;
    DIR* dir = opendir(folder.constData());
    if (!dir)
        return lst;
    while (const dirent* entry = readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == ".." || IsShellTemporaryName(entry->d_name))
            continue;
        struct stat stInfo;
        if (LongPath::Stat(Join(folder, name), &stInfo) == 0 && S_ISDIR(stInfo.st_mode))
            lst << name;
    }
    closedir(dir);
    std::sort(lst.begin(), lst.end());
    return lst;
}

// Calls fnFolder(folder, relative host path) for the area's folder of a copy and every
// folder under it. The files in a folder are the versions of the copy its name names.
void WalkArea(const QByteArray& folder, const QByteArray& relative,
              const std::function<void(const QByteArray&, const QByteArray&)>& fnFolder)
{
    fnFolder(folder, relative);
    for (const QByteArray& name : SubfoldersOf(folder))
        WalkArea(Join(folder, name), relative.isEmpty() ? name : relative + '/' + name, fnFolder);
}

// The drive-letter form of a relative host path of the copy: each part as the source
// names it (a drive's substitute undone).
QString DosRelative(const QByteArray& relative)
{
    QStringList lst;
    for (const QByteArray& part : relative.split('/')) {
        if (!part.isEmpty())
            lst << DriveTable::HostNameToDos(
                DriveTable::DecodeHostPath(NarrowDrive::Original(part)));
    }
    return lst.join(QLatin1Char('\\'));
}

} // namespace

namespace Versions {

QString AreaOf(const QString& strBackupDir)
{
    QString strDir = strBackupDir;
    while (strDir.size() > 3 && strDir.endsWith(QLatin1Char('\\')))
        strDir.chop(1);
    return strDir + QStringLiteral(".versions");
}

QByteArray VersionName(const QByteArray& copyName, const QDateTime& dtTime, int intSerial)
{
    QByteArray stem, ext;
    SplitForVersion(copyName, &stem, &ext);
    QByteArray tail = ' ' + dtTime.toString(QLatin1String(TimeFormat)).toLatin1();
    if (intSerial > 1)
        tail += " (" + QByteArray::number(intSerial) + ')';
    // A name the drive would refuse as too long gives way at the end of its stem; the time
    // stays, and the folder the version lies in bears the copy's full name.
    stem.truncate(CharsWithin(stem, MaxNameBytes - tail.size() - ext.size()));
    return stem + tail + ext;
}

QDateTime TimeOfVersion(const QByteArray& copyName, const QByteArray& name)
{
    QDateTime dtTime;
    int intSerial = 1;
    return ParseVersion(copyName, name, &dtTime, &intSerial) ? dtTime : QDateTime();
}

std::vector<VersionFile> ListVersions(const Platform& platform, const EntryFields& fields)
{
    std::vector<VersionFile> lstVersions;
    if (fields.BackupPath.isEmpty() && fields.FinalBackupDir.isEmpty())
        return lstVersions;
    const QString strCopy = fields.BackupPath.isEmpty() ? WithBackslash(fields.FinalBackupDir) +
                                                              LastPathPart(fields.SourcePath)
                                                        : fields.BackupPath;
    struct stat stInfo;
    QByteArray copyHost = ExistingCopy(platform, strCopy, &stInfo);
    if (copyHost.isEmpty())
        copyHost = HostOf(platform, strCopy);
    const QByteArray folder = VersionFolderOf(HostOf(platform, fields.BackupDir), copyHost);
    if (folder.isEmpty())
        return lstVersions;
    WalkArea(folder, QByteArray(), [&](const QByteArray& current, const QByteArray& relative) {
        for (const Found& found : VersionsIn(current, NameOf(current))) {
            VersionFile version;
            version.strRelative = DosRelative(relative);
            version.dtTime = found.dtTime;
            version.lngSize = found.lngSize;
            version.hostPath = found.hostPath;
            version.strPath = platform.DosPathOf(DriveTable::DecodeHostPath(found.hostPath));
            lstVersions.push_back(version);
        }
    });
    std::stable_sort(lstVersions.begin(), lstVersions.end(),
                     [](const VersionFile& a, const VersionFile& b) {
                         if (a.dtTime != b.dtTime)
                             return a.dtTime > b.dtTime;
                         return a.strRelative.compare(b.strRelative, Qt::CaseInsensitive) < 0;
                     });
    return lstVersions;
}

int Prune(const Platform& platform, const QString& strBackupDir, const QString& strCopyPath,
          int intKeep, int intDays, const QDateTime& dtNow)
{
    if (intKeep <= 0 && intDays <= 0)
        return 0;
    struct stat stInfo;
    QByteArray copyHost = ExistingCopy(platform, strCopyPath, &stInfo);
    if (copyHost.isEmpty())
        copyHost = HostOf(platform, strCopyPath);
    const QByteArray backupHost = HostOf(platform, strBackupDir);
    const QByteArray top = VersionFolderOf(backupHost, copyHost);
    if (top.isEmpty())
        return 0;
    const QByteArray area = VersionFolderOf(backupHost, Join(backupHost, "x")).chopped(2);
    const QDateTime dtOldest = intDays > 0 ? dtNow.addDays(-intDays) : QDateTime();
    // The notes of the versions removed go in one write of the state store.
    const VolumeStore::Batch batch;
    int intRemoved = 0;
    std::vector<QByteArray> lstFolders;
    WalkArea(top, QByteArray(), [&](const QByteArray& folder, const QByteArray&) {
        lstFolders.push_back(folder);
        const std::vector<Found> lstFound = VersionsIn(folder, NameOf(folder));
        bool bRemoved = false;
        // Newest first: what lies beyond the limit, or was replaced before the oldest day
        // kept, goes. A version is named after the last backup that held it, which may lie
        // long before the one that replaced it; without a note of that moment, the next
        // newer version's time is the latest it can have been replaced, and the newest
        // waits for the count or for a newer one.
        for (size_t i = 0; i < lstFound.size(); ++i) {
            const bool bTooMany = intKeep > 0 && i >= size_t(intKeep);
            bool bTooOld = false;
            if (dtOldest.isValid() && !bTooMany) {
                QDateTime dtReplaced = ReplacedAt(lstFound[i].hostPath);
                if (!dtReplaced.isValid() && i > 0)
                    dtReplaced = lstFound[i - 1].dtTime;
                bTooOld = dtReplaced.isValid() && dtReplaced < dtOldest;
            }
            if ((bTooMany || bTooOld) && unlink(lstFound[i].hostPath.constData()) == 0) {
                VolumeStore::Write(lstFound[i].hostPath, ReplacedRecord, QByteArray());
                ++intRemoved;
                bRemoved = true;
            }
        }
        if (bRemoved)
            SyncFolder(folder);
    });
    // Emptied folders go, deepest first, never the area itself or anything above it.
    for (auto it = lstFolders.rbegin(); it != lstFolders.rend(); ++it) {
        QByteArray folder = *it;
        while (folder.startsWith(area + '/') && rmdir(folder.constData()) == 0)
            folder = ParentOf(folder);
    }
    return intRemoved;
}

} // namespace Versions

VersionMoves::VersionMoves(EngineContext& context, const QString& strBackupDir,
                           const QString& strCopyPath, const QString& strBackupDate)
    : m_ctx(context), m_strBackupDir(strBackupDir), m_strCopyPath(strCopyPath)
{
    const VersionSettings settings = ReadVersionSettings(m_ctx.config, strBackupDir);
    m_bOn = settings.bVersions;
    m_intKeep = settings.intKeep;
    m_intDays = settings.intDays;
    // Only a copy kept as a version is named after the time; reading it needs the local
    // time zone, whose first use reads the zone files from the disk.
    if (!m_bOn)
        return;
    QString strDate = strBackupDate;
    TakeScheduleMark(strDate);
    m_dtTime = ParseDateTimeText(strDate);
}

bool VersionMoves::StoredUnderOwnName(const QByteArray& copyHost, const QString& strSourcePath)
{
    const QByteArray parent = ParentOf(copyHost);
    if (parent != m_listedFolder) {
        m_listedFolder = parent;
        m_storedNames.clear();
        if (DIR* dir = opendir(parent.constData())) {
            while (const dirent* entry = readdir(dir))
                m_storedNames.insert(NarrowDrive::FoldCase(entry->d_name), entry->d_name);
            closedir(dir);
        }
    }
    const QByteArray name = NameOf(copyHost);
    const QList<QByteArray> lstStored = m_storedNames.values(NarrowDrive::FoldCase(name));
    if (lstStored.isEmpty() || lstStored.contains(name) || strSourcePath.isEmpty())
        return true;
    const QByteArray* stored = &lstStored.first();
    // A drive that ignores letter case found the copy under other letters. It is this
    // file's own (renamed in case only) unless the source has a file of that very name:
    // then it is that twin's copy, which stays where it is.
    const QByteArray sourceFolder = ParentOf(HostOf(m_ctx.platform, strSourcePath));
    const QByteArray twin = NarrowDrive::Original(*stored);
    bool bTwin = false;
    if (DIR* dir = opendir(sourceFolder.constData())) {
        while (const dirent* entry = readdir(dir)) {
            if (twin == entry->d_name) {
                bTwin = true;
                break;
            }
        }
        closedir(dir);
    }
    return !bTwin;
}

bool VersionMoves::AreaIsOurs(const QByteArray& area, const QByteArray& folder)
{
    if (m_intAreaChecked == 0) {
        m_intAreaChecked = IsProtectedCopyPlace(m_ctx.platform, m_ctx.catalogue,
                                                m_ctx.view.backupDirs.BackupDirItems(),
                                                m_strBackupDir, Versions::AreaOf(m_strBackupDir))
                               ? -1
                               : 1;
    }
    return m_intAreaChecked == 1 && !LinkBelowArea(area, folder);
}

bool VersionMoves::Keep(const QString& strCopyPath, const QString& strSourcePath)
{
    if (!m_bOn)
        return true;
    Platform& platform = m_ctx.platform;
    Prompter& prompter = m_ctx.prompter;
    for (;;) {
        int intCode = 0;
        bool bOtherDisk = false;
        try {
            struct stat stInfo;
            const QByteArray copyHost = ExistingCopy(platform, strCopyPath, &stInfo);
            if (copyHost.isEmpty() || !S_ISREG(stInfo.st_mode))
                return true;
            // Another name's copy is not this file's to keep: the copy that follows reports
            // the twin and leaves the stored one alone.
            if (!StoredUnderOwnName(copyHost, strSourcePath))
                return true;
            const QByteArray backupHost = HostOf(platform, m_strBackupDir);
            const QByteArray folder = VersionFolderOf(backupHost, copyHost);
            // A backup folder that is a drive root has nowhere beside it on its drive.
            if (folder.isEmpty() || m_strBackupDir.size() <= 3) {
                Say(prompter, VxText("versions.noplace").arg(strCopyPath), Msg::Exclamation);
                return false;
            }
            // The area is written as a copy place is: never where the user's own files are.
            const QByteArray area = VersionFolderOf(backupHost, Join(backupHost, "x")).chopped(2);
            if (!AreaIsOurs(area, folder)) {
                Say(prompter,
                    VxText("versions.protected").arg(strCopyPath, Versions::AreaOf(m_strBackupDir)),
                    Msg::Critical);
                return false;
            }
            // A copy without a recorded backup time is named after its own.
            QDateTime dtTime = m_dtTime;
            if (!dtTime.isValid())
                dtTime = QDateTime::fromSecsSinceEpoch(stInfo.st_mtim.tv_sec);
            intCode = MakeFolders(folder);
            QByteArray versionHost;
            for (int intSerial = 1; intCode == 0 && intSerial <= MaxSerial; ++intSerial) {
                versionHost =
                    Join(folder, Versions::VersionName(NameOf(copyHost), dtTime, intSerial));
                if (RenameNoReplace(copyHost, versionHost) == 0)
                    break;
                if (errno == EXDEV) {
                    bOtherDisk = true;
                    break;
                }
                if (errno != EEXIST || intSerial == MaxSerial)
                    intCode = FileErrorFromErrno(errno);
            }
            if (intCode == 0 && !bOtherDisk) {
                // Both names flushed before the replacement is written: after a crash the
                // old copy is in one place or the other, never in neither.
                m_moved.push_back({copyHost, versionHost, strCopyPath, strSourcePath});
                intCode = SyncFolder(folder);
                if (intCode == 0)
                    intCode = SyncFolder(ParentOf(copyHost));
                if (intCode != 0) {
                    // Not durable: put it back and report, so nothing is replaced.
                    if (RenameNoReplace(versionHost, copyHost) == 0)
                        m_moved.pop_back();
                } else {
                    NoteReplaced(versionHost, m_ctx.clock.Now());
                    if (Versions::AfterMove)
                        Versions::AfterMove(strCopyPath);
                    return true;
                }
            }
        } catch (const FileError& error) {
            intCode = error.code;
        }
        if (bOtherDisk) {
            // Moving by copying would double the time and the room a backup takes without
            // anybody having asked for it: the copy stays and the user learns why.
            Say(prompter, VxText("versions.otherdisk").arg(strCopyPath), Msg::Exclamation);
            return false;
        }
        if (ShowFileError(prompter, intCode, strCopyPath) != Msg::Retry)
            return false;
    }
}

bool VersionMoves::KeepFor(QList<QPair<QString, QString>>& lstPairs)
{
    if (!m_bOn)
        return true;
    // What a failed copy put back is among the pairs again when they are tried again.
    m_putBack.clear();
    bool bAll = true;
    QList<QPair<QString, QString>> lstKept;
    lstKept.reserve(lstPairs.size());
    // The notes of when each was replaced go in one write of the state store.
    const VolumeStore::Batch batch;
    for (const auto& pair : lstPairs) {
        if (Keep(WithBackslash(pair.second) + LastPathPart(pair.first), pair.first))
            lstKept.append(pair);
        else
            bAll = false;
    }
    lstPairs = lstKept;
    return bAll;
}

void VersionMoves::PutBack()
{
    if (!m_bOn)
        return;
    for (const Moved& moved : m_moved) {
        struct stat stInfo;
        // No replacement arrived (the copy failed or was cancelled): the old copy goes
        // back, so that the record describing it stays true.
        if (LongPath::Stat(moved.copyHost, &stInfo) == 0)
            continue;
        if (RenameNoReplace(moved.versionHost, moved.copyHost) == 0) {
            SyncFolder(ParentOf(moved.copyHost));
            // It is a copy again, replaced by nobody.
            HostAttributes::WriteExtendedAttribute(moved.copyHost.constData(), ReplacedName,
                                                   QByteArray());
            VolumeStore::Write(moved.versionHost, ReplacedRecord, QByteArray());
            m_putBack.push_back(moved);
            continue;
        }
        // The copy is then only in the area: the user must learn where, never find a
        // folder of the copy emptied without a word.
        auto dosOf = [&](const QByteArray& host) {
            const QString strHost = DriveTable::DecodeHostPath(host);
            const QString strDos = m_ctx.platform.DosPathOf(strHost);
            return strDos.isEmpty() ? strHost : strDos;
        };
        Say(m_ctx.prompter,
            VxText("versions.notback").arg(dosOf(moved.copyHost), dosOf(moved.versionHost)),
            Msg::Exclamation);
    }
    // What stays in the area was replaced: a version now, done with.
    m_moved.clear();
}

bool VersionMoves::KeepAgain()
{
    std::vector<Moved> lstAgain;
    lstAgain.swap(m_putBack);
    const VolumeStore::Batch batch;
    bool bAll = true;
    for (const Moved& moved : lstAgain)
        bAll = Keep(moved.strCopyPath, moved.strSourcePath) && bAll;
    return bAll;
}

VersionMoves::~VersionMoves()
{
    if (!m_bOn)
        return;
    PutBack();
    try {
        Versions::Prune(m_ctx.platform, m_strBackupDir, m_strCopyPath, m_intKeep, m_intDays,
                        m_ctx.clock.Now());
    } catch (const FileError&) {
        // Pruning waits for the next backup.
    }
}
