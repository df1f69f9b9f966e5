/*
 * Changes the read-only flag or a set of four attributes, or renames file extensions, across a
 * folder tree, working on host file names through open folder descriptors. SearchAndSet builds a
 * ModifyScan from the current operation and settings, and RunWalk runs it and adds its counts to
 * running totals that ResetTotalDropped clears. SetFolderTree opens the root and WalkFolder
 * recurses, letting ChangeFiles handle each folder's files from one listing while folders on other
 * file systems are passed over. Failures and skipped mounts are counted, with the first five paths
 * kept for the result texts, and Tick lets a progress callback stop the walk. ApplyFileRule and
 * CheckAndRename act on a single path, and CheckLocalPath screens a chosen folder.
 */
#include "tool/ModifyEngine.h"

#include "config/ErrorGuard.h"
#include "engine/EngineMessages.h"
#include "engine/LongCommand.h"
#include "platform/FileError.h"
#include "platform/Platform.h"
#include "platform/Prompter.h"
#include "platform/TreeAttributes.h"
#include "tool/TypeText.h"

#include <QElapsedTimer>
#include <QSet>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Joins the lines of every result text the engine builds.
const QString CrLf = QStringLiteral("\r\n");

// The failures the result lists by name; the rest are only counted.
constexpr int ListedFailures = 5;

// How often a walk lets the window breathe.
constexpr qint64 ProgressIntervalMs = 100;

using Listed = ModifyEngine::Listed;

// Names go from the file system to the file system as bytes; the drive-letter text is the
// drive table's one mapping of them.
QString DosName(const QByteArray& hostName)
{
    return DriveTable::HostNameToDos(DriveTable::DecodeHostPath(hostName));
}

QByteArray HostName(const QString& strDosName)
{
    return DriveTable::EncodeHostPath(DriveTable::DosNameToHost(strDosName));
}

// Case-folded names serve as set keys, so two names differing only in case collide.
QString Folded(const QString& strName)
{
    return strName.toCaseFolded();
}

bool SameText(const QString& strA, const QString& strB)
{
    return strA.compare(strB, Qt::CaseInsensitive) == 0;
}

// One listing of a folder through its open descriptor; names only, "." and ".." left out.
// False when the folder cannot be read.
bool ListFolder(int intDirFd, QList<Listed>& lstEntries)
{
    // fdopendir takes over the descriptor it is given and closedir closes it, so a duplicate is
    // listed and the caller's descriptor stays open for its later fstatat and openat calls.
    const int intListFd = dup(intDirFd);
    if (intListFd < 0)
        return false;
    DIR* dir = fdopendir(intListFd);
    if (!dir) {
        close(intListFd);
        return false;
    }
    // readdir returns null both at the end and on error; only errno, cleared here, tells the two
    // apart.
    errno = 0;
    while (const dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        // Skips exactly "." and ".." by their bytes; a name such as ".x" or "..y" is kept.
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        // A copy's temporary file is ours alone: renamed or counted it would become an
        // ordinary file of the user's, backed up later.
        if (IsShellTemporaryName(name))
            continue;
        Listed item;
        item.name = QByteArray(name);
        // When the file system leaves the type unset, a stat that does not follow links decides; a
        // link to a folder, or an entry that cannot be read, counts as a file.
        if (entry->d_type == DT_UNKNOWN) {
            struct stat stInfo;
            item.bFolder = fstatat(intDirFd, name, &stInfo, AT_SYMLINK_NOFOLLOW) == 0 &&
                           S_ISDIR(stInfo.st_mode);
        } else {
            item.bFolder = entry->d_type == DT_DIR;
        }
        lstEntries.append(item);
    }
    // Taken before closedir, which could change errno.
    const bool bOk = errno == 0;
    closedir(dir);
    return bOk;
}

// The mount a folder belongs to, and whether it is the root of one; false when unknown.
bool MountOf(int intDirFd, const char* name, quint64& lngMountId, bool& bMountRoot)
{
    struct statx stx;
    // An empty name queries the descriptor itself through AT_EMPTY_PATH; AT_NO_AUTOMOUNT keeps the
    // query from mounting anything.
    const int intFlags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (name[0] ? 0 : AT_EMPTY_PATH);
    if (statx(intDirFd, name, intFlags, STATX_TYPE | STATX_MNT_ID, &stx) != 0)
        return false;
    // A mount id the kernel did not report becomes 0, which the walk treats as unknown.
    lngMountId = (stx.stx_mask & STATX_MNT_ID) ? stx.stx_mnt_id : 0;
    // A mount root only when the attribute is both supported and set.
    bMountRoot = (stx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) &&
                 (stx.stx_attributes & STATX_ATTR_MOUNT_ROOT);
    // True only for folders, so an entry replaced by another kind of file is passed over.
    return S_ISDIR(stx.stx_mode);
}

// A name's case-folded form for each entry of a folder: the names a rename must not meet,
// since two names differing only in case would share one drive-letter path.
QSet<QString> FoldedNames(const QList<Listed>& lstEntries)
{
    QSet<QString> setNames;
    setNames.reserve(lstEntries.size());
    for (const Listed& item : lstEntries)
        setNames.insert(Folded(DosName(item.name)));
    return setNames;
}

} // namespace

// State shared by one walk: the scan it fills, the root's mount id and device that subfolders are
// compared with, and the timer and call counter that throttle progress.
struct ModifyEngine::Walk
{
    explicit Walk(ModifyScan& scanOfWalk) : scan(scanOfWalk) {}
    ModifyScan& scan;
    quint64 lngRootMount = 0;
    dev_t intRootDevice = 0;
    QElapsedTimer timer;
    int intSinceTick = 0;
};

ModifyEngine::ModifyEngine(Platform& platform, Prompter& prompter)
    : m_platform(platform), m_prompter(prompter)
{
}

// Clears the totals RunWalk adds to across walks, along with both failure and skipped-mount
// records.
void ModifyEngine::ResetTotalDropped()
{
    TotalFilesMatched = 0;
    TotalFilesChanged = 0;
    TotalSubfolders = 0;
    TotalFoldersChanged = 0;
    m_lstFailures.clear();
    m_intFailureCount = 0;
    m_lstSkippedMounts.clear();
    m_intSkippedMountCount = 0;
}

// Every skipped mount is counted, but only the first ListedFailures paths are kept.
void ModifyEngine::NoteSkippedMount(const QString& strPath)
{
    ++m_intSkippedMountCount;
    if (m_lstSkippedMounts.size() < ListedFailures)
        m_lstSkippedMounts.append(strPath);
}

// Empty when nothing was skipped; otherwise the count, the kept paths and an ellipsis when more
// were counted than kept, e.g. 7 skipped gives 5 paths then "…".
QString ModifyEngine::SkippedMountText() const
{
    if (m_intSkippedMountCount == 0)
        return QString();
    QString strText = VxText("tool.mountsPassedOver").arg(m_intSkippedMountCount);
    for (const QString& strPath : m_lstSkippedMounts)
        strText += CrLf + strPath;
    if (m_intSkippedMountCount > m_lstSkippedMounts.size())
        strText += CrLf + QStringLiteral("…");
    return strText;
}

void ModifyEngine::NoteFailure(const QString& strPath, int intCode)
{
    ++m_intFailureCount;
    if (m_lstFailures.size() < ListedFailures)
        m_lstFailures.append({strPath, intCode});
}

// Same shape as SkippedMountText: the failure count, then each kept path with its error text.
QString ModifyEngine::FailureText() const
{
    if (m_intFailureCount == 0)
        return QString();
    QString strText = ResString(396) + QStringLiteral("：") + QString::number(m_intFailureCount);
    for (const Failure& failure : m_lstFailures)
        strText += CrLf + failure.path + QStringLiteral("  ") + FileErrorText(failure.code);
    if (m_intFailureCount > m_lstFailures.size())
        strText += CrLf + QStringLiteral("…");
    return strText;
}

// With no callback only the stop flag is reported. Otherwise a plain call checks the clock only
// every 64th time and calls back only when 100 ms have passed, so 64 calls within 30 ms do
// nothing; a forced call skips both checks. A callback returning false sets the stop flag that the
// walk loops test.
bool ModifyEngine::Tick(Walk& walk, bool bForce)
{
    if (!m_fnProgress || m_bStopped)
        return !m_bStopped;
    if (!bForce && ++walk.intSinceTick < 64)
        return true;
    walk.intSinceTick = 0;
    if (!bForce && walk.timer.elapsed() < ProgressIntervalMs)
        return true;
    walk.timer.restart();
    if (!m_fnProgress(walk.scan))
        m_bStopped = true;
    return !m_bStopped;
}

// Decides from CurrentOperation and CurrentApplyTo whether files, folders or both are touched; any
// other operation returns an empty text without walking.
QString ModifyEngine::SearchAndSet(const QString& strPath, const QString& strTypeFm,
                                   const QString& strTypeTo)
{
    ModifyScan scan;
    scan.Operation = CurrentOperation;
    switch (CurrentOperation) {
    case RemoveReadOnly:
    case SetReadOnly:
    case SetAllAttributes:
        scan.DoFiles = CurrentApplyTo == FilesOnly || CurrentApplyTo == FilesAndFolders;
        scan.DoFolders = CurrentApplyTo == FoldersOnly || CurrentApplyTo == FilesAndFolders;
        break;
    case ChangeExtension:
        scan.DoFiles = true;
        scan.DoFolders = false;
        break;
    default:
        return QString();
    }
    if (CurrentOperation == RemoveReadOnly || CurrentOperation == SetReadOnly) {
        scan.AttrTarget = CurrentOperation;
        // AttrTarget is compared with the read-only bit in the walk, and AttrValue is added to
        // that bit: -1 to clear it, +1 to set it.
        scan.AttrValue = CurrentOperation == RemoveReadOnly ? -1 : 1;
    } else if (CurrentOperation == SetAllAttributes) {
        // Only the four bits the tool shows may be written.
        scan.AttrTarget =
            AttributeSet & (Attr::ReadOnly | Attr::Hidden | Attr::System | Attr::Archive);
        // For a full set, target and written value are the same attribute mask.
        scan.AttrValue = scan.AttrTarget;
    }
    const QString strFm = ValidAllType(strTypeFm);
    const QString strTo = ValidAllType(strTypeTo);
    // A new type holding a separator would move files out of their folder.
    if (CurrentOperation == ChangeExtension && !UsableNewType(strTo))
        return QString();
    scan.CurrentFolder = strPath;
    // ChangeFiles compares TypePattern with "*." plus a name's extension and drops the "*" from
    // NewTypePattern; a from-type of ".txt" becomes "*.txt".
    scan.TypePattern = QLatin1Char('*') + strFm;
    scan.NewTypePattern = QLatin1Char('*') + strTo;
    scan.Recurse = true;
    return RunWalk(scan);
}

QString ModifyEngine::RunWalk(ModifyScan& scan)
{
    const LongCommand running;
    // Cleared so a stop in an earlier walk does not end this one.
    m_bStopped = false;
    TreeAttributes::RefreshUmask();
    SetFolderTree(scan);
    // The scan's counts cover this walk only; the totals keep growing until ResetTotalDropped.
    TotalFilesMatched += scan.FilesMatched;
    TotalFilesChanged += scan.FilesChanged;
    TotalSubfolders += scan.SubfolderCount;
    TotalFoldersChanged += scan.FoldersChanged;
    return DoneHeading + CrLf + ResString(489) + CrLf + ResString(490) +
           QString::number(TotalFilesMatched) + CrLf + ResString(479) +
           QString::number(TotalFilesChanged) + CrLf + ResString(491) +
           QString::number(TotalSubfolders) + CrLf + ResString(492) +
           QString::number(TotalFoldersChanged) + ResString(493);
}

// Resolves the folder to a host path, opens it, records its mount id and device, and walks it;
// afterwards it restores CurrentFolder and forces a last tick so the callback sees the final
// counts.
void ModifyEngine::SetFolderTree(ModifyScan& scan)
{
    const QString strFolder = scan.CurrentFolder;
    QString strHost;
    try {
        strHost = m_platform.HostPathOf(strFolder);
    } catch (const FileError& error) {
        NoteFailure(strFolder, error.code);
        return;
    }
    const QByteArray hostFolder = DriveTable::EncodeHostPath(strHost);
    // The folder itself may not be a link: the walk acts on the tree it was given only.
    const int intDirFd =
        open(hostFolder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (intDirFd < 0) {
        NoteFailure(strFolder, FileErrorFromErrno(errno));
        return;
    }
    Walk walk(scan);
    bool bMountRoot = false;
    // The result is not checked: when the mount is unknown lngRootMount stays 0, which turns off
    // the mount-id comparison, and the root's own mount-root flag is not used.
    MountOf(intDirFd, "", walk.lngRootMount, bMountRoot);
    struct stat stRoot;
    // A failed fstat leaves the device at 0, which turns off the device comparison in WalkFolder.
    if (fstat(intDirFd, &stRoot) == 0)
        walk.intRootDevice = stRoot.st_dev;
    walk.timer.start();
    WalkFolder(walk, intDirFd, hostFolder, strFolder);
    close(intDirFd);
    scan.CurrentFolder = strFolder;
    Tick(walk, true);
}

// Handles one folder's files without recursing, without the folder's own attributes and without
// mount checks; the new Walk's mount and device fields stay 0, which ChangeFiles does not read.
void ModifyEngine::SetFilesInFolder(ModifyScan& scan)
{
    // The files of one folder alone, as a walk treats them.
    QString strHost;
    try {
        strHost = m_platform.HostPathOf(scan.CurrentFolder);
    } catch (const FileError& error) {
        NoteFailure(scan.CurrentFolder, error.code);
        return;
    }
    const QByteArray hostFolder = DriveTable::EncodeHostPath(strHost);
    const int intDirFd =
        open(hostFolder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (intDirFd < 0) {
        NoteFailure(scan.CurrentFolder, FileErrorFromErrno(errno));
        return;
    }
    QList<Listed> lstEntries;
    if (ListFolder(intDirFd, lstEntries)) {
        Walk walk(scan);
        walk.timer.start();
        ChangeFiles(walk, intDirFd, hostFolder, scan.CurrentFolder, lstEntries);
    } else {
        NoteFailure(scan.CurrentFolder, FileErrorFromErrno(errno));
    }
    close(intDirFd);
}

// Recursion goes as deep as the tree, and each level keeps its descriptor open until its
// subfolders are done.
void ModifyEngine::WalkFolder(Walk& walk, int intDirFd, const QByteArray& hostFolder,
                              const QString& strDosFolder)
{
    ModifyScan& scan = walk.scan;
    scan.CurrentFolder = strDosFolder;
    // One listing serves the files, the folder and its subfolders; renames made below
    // cannot bring a file back into it.
    QList<Listed> lstEntries;
    if (!ListFolder(intDirFd, lstEntries)) {
        // Falls back to EACCES so the failure is noted with a nonzero code.
        NoteFailure(strDosFolder, FileErrorFromErrno(errno ? errno : EACCES));
        return;
    }
    // Files come first, then the folder's own attributes, then the subfolders.
    ChangeFiles(walk, intDirFd, hostFolder, strDosFolder, lstEntries);

    if (scan.DoFolders && scan.Operation <= SetAllAttributes && !m_bStopped) {
        struct stat stInfo;
        if (fstat(intDirFd, &stInfo) != 0) {
            NoteFailure(strDosFolder, FileErrorFromErrno(errno));
        } else {
            const int intAttr = TreeAttributes::Read(hostFolder, stInfo);
            bool bWrite = false;
            int intNew = 0;
            if (scan.Operation == SetAllAttributes) {
                // The value read for a folder includes Attr::Directory, so the target gets it
                // added; a target of ReadOnly|Hidden matches a folder reading
                // ReadOnly|Hidden|Directory, and the written value leaves Directory out.
                bWrite = intAttr != scan.AttrTarget + Attr::Directory;
                intNew = scan.AttrValue;
            } else {
                bWrite = (intAttr & Attr::ReadOnly) != scan.AttrTarget;
                // Directory is taken out of the read value and AttrValue added on the read-only
                // bit; this is written only when that bit differs from AttrTarget.
                intNew = intAttr - Attr::Directory + scan.AttrValue;
            }
            if (bWrite) {
                if (TreeAttributes::Write(hostFolder, stInfo, intNew))
                    ++scan.FoldersChanged;
                else
                    NoteFailure(strDosFolder, FileErrorFromErrno(errno));
            }
        }
    }

    // Keeps exactly one slash between folder and name: "/" stays "/" and "/data" becomes "/data/".
    const QByteArray prefix = hostFolder.endsWith('/') ? hostFolder : hostFolder + '/';
    for (const Listed& item : std::as_const(lstEntries)) {
        if (!item.bFolder || m_bStopped)
            continue;
        quint64 lngMount = 0;
        bool bMountRoot = false;
        // MountOf is false when the entry is no longer a folder or cannot be queried, so it is
        // quietly skipped and not counted.
        if (!MountOf(intDirFd, item.name.constData(), lngMount, bMountRoot))
            continue; // replaced by something else since the listing
        const QString strSub = AddBackslash(strDosFolder) + DosName(item.name);
        // Another file system mounted inside the tree is not part of it; the result says
        // which folders were passed over.
        if (bMountRoot || (lngMount && walk.lngRootMount && lngMount != walk.lngRootMount)) {
            NoteSkippedMount(strSub);
            continue;
        }
        // O_NOFOLLOW makes a folder swapped for a link since MountOf fail to open and be noted as
        // a failure, not followed.
        const int intSubFd = openat(intDirFd, item.name.constData(),
                                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (intSubFd < 0) {
            NoteFailure(strSub, FileErrorFromErrno(errno));
        } else {
            struct stat stSub;
            // The device of the opened folder catches another file system when mount ids were not
            // reported; the test is off while the root's device is unknown.
            if (fstat(intSubFd, &stSub) == 0 && stSub.st_dev != walk.intRootDevice &&
                walk.intRootDevice != 0) {
                close(intSubFd);
                NoteSkippedMount(strSub);
                continue;
            }
            WalkFolder(walk, intSubFd, prefix + item.name, strSub);
            close(intSubFd);
        }
        // Counted even when the subfolder could not be opened, but not when it was passed over as
        // a mount or had vanished.
        ++scan.SubfolderCount;
        // The recursive call set CurrentFolder to the subfolder; progress shows the parent again.
        scan.CurrentFolder = strDosFolder;
        Tick(walk, false);
    }
}

void ModifyEngine::ChangeFiles(Walk& walk, int intDirFd, const QByteArray& hostFolder,
                               const QString& strDosFolder, const QList<Listed>& lstEntries)
{
    ModifyScan& scan = walk.scan;
    // With "*.*" every file matches, so names are decoded only when a rename needs them.
    const bool bAllTypes = scan.TypePattern == QLatin1String("*.*");
    // Drops the leading "*": "*.bak" gives ".bak".
    const QString strNewType = scan.NewTypePattern.mid(1);
    const QString strNewExtension = GetExtension(strNewType);
    QSet<QString> setNames;
    if (scan.Operation == ChangeExtension)
        setNames = FoldedNames(lstEntries);
    const QByteArray prefix = hostFolder.endsWith('/') ? hostFolder : hostFolder + '/';

    for (const Listed& item : lstEntries) {
        if (item.bFolder)
            continue;
        // Checked per file, ahead of the tick, so a stop set by the previous tick takes effect at
        // once.
        if (m_bStopped)
            return;
        Tick(walk, false);
        QString strName;
        if (!bAllTypes || scan.Operation == ChangeExtension) {
            strName = DosName(item.name);
            // Case-insensitive: "Report.TXT" gives "*.TXT", which matches a pattern of "*.txt".
            if (!bAllTypes &&
                !SameText(QStringLiteral("*.") + NameExtension(strName), scan.TypePattern))
                continue;
        }
        ++scan.FilesMatched;
        const char* name = item.name.constData();

        if (scan.Operation == ChangeExtension) {
            // A file already of the new type counts as matched but is neither renamed nor noted as
            // a failure.
            if (SameText(NameExtension(strName), strNewExtension))
                continue;
            const QString strNewName = NewTypeName(strName, strNewType);
            int intCode = 0;
            // A name clash is found in the listing's set before the disk is touched and noted as
            // FileAlreadyExists.
            if (setNames.contains(Folded(strNewName))) {
                intCode = FileErrorCode::FileAlreadyExists;
            } else if (RenameInFolder(intDirFd, hostFolder, item.name, strNewName, intCode)) {
                setNames.remove(Folded(strName));
                setNames.insert(Folded(strNewName));
                ++scan.FilesChanged;
                continue;
            }
            NoteFailure(AddBackslash(strDosFolder) + strName, intCode);
            continue;
        }
        // Files then count as matched but are left unchanged.
        if (!scan.DoFiles)
            continue;

        struct stat stInfo;
        // Stats the file again without following links, since the listing's type may be stale and
        // the writers need the stat data.
        if (fstatat(intDirFd, name, &stInfo, AT_SYMLINK_NOFOLLOW) != 0) {
            NoteFailure(AddBackslash(strDosFolder) + DosName(item.name), FileErrorFromErrno(errno));
            continue;
        }
        // A link's attributes are its target's, which may lie outside the tree: links stay
        // as they are, as do pipes, sockets and devices.
        if (!S_ISREG(stInfo.st_mode))
            continue;
        bool bOk = true;
        if (scan.Operation == SetAllAttributes) {
            const QByteArray path = prefix + item.name;
            const int intOld = TreeAttributes::ReadFile(path, stInfo);
            // Files that already have the wanted attributes are left alone and not counted as
            // changed.
            if (intOld == scan.AttrTarget)
                continue;
            bOk = TreeAttributes::WriteFile(path, stInfo, intOld, scan.AttrValue);
        } else {
            // Read-only means no write bit for owner, group or others: 0444 gives 1, 0644 gives 0.
            const int intReadOnly = (stInfo.st_mode & 0222) == 0 ? 1 : 0;
            if (intReadOnly == scan.AttrTarget)
                continue;
            bOk = TreeAttributes::SetFileReadOnlyAt(intDirFd, name, stInfo, scan.AttrTarget == 1);
        }
        if (bOk)
            ++scan.FilesChanged;
        else
            NoteFailure(AddBackslash(strDosFolder) + DosName(item.name), FileErrorFromErrno(errno));
    }
}

// Renames within one folder through its descriptor; on failure intCode says why.
bool ModifyEngine::RenameInFolder(int intDirFd, const QByteArray& hostFolder,
                                  const QByteArray& oldName, const QString& strNewDosName,
                                  int& intCode)
{
    Q_UNUSED(hostFolder);
    const QByteArray newName = HostName(strNewDosName);
    // An empty name, or one holding a slash, which would send the file to another folder, is
    // refused as BadFileName.
    if (newName.isEmpty() || newName.contains('/')) {
        intCode = FileErrorCode::BadFileName;
        return false;
    }
    // RENAME_NOREPLACE makes the rename fail rather than replace an existing file.
    if (renameat2(intDirFd, oldName.constData(), intDirFd, newName.constData(), RENAME_NOREPLACE) ==
        0)
        return true;
    // File systems that do not support the flag answer EINVAL or ENOSYS; then the target name is
    // checked before a plain rename.
    if (errno == EINVAL || errno == ENOSYS) {
        // A file system without no-replace renames: look first, then rename.
        struct stat stTarget;
        if (fstatat(intDirFd, newName.constData(), &stTarget, AT_SYMLINK_NOFOLLOW) == 0) {
            intCode = FileErrorCode::FileAlreadyExists;
            return false;
        }
        if (renameat(intDirFd, oldName.constData(), intDirFd, newName.constData()) == 0)
            return true;
    }
    // errno comes from whichever rename call failed last; EEXIST maps to FileAlreadyExists.
    intCode = errno == EEXIST ? FileErrorCode::FileAlreadyExists : FileErrorFromErrno(errno);
    return false;
}

// Returns false without noting a failure when the new type is unusable, the path lacks a folder or
// a name, the file already has the new type or its type does not match the from-type; later
// failures are noted.
bool ModifyEngine::CheckAndRename(const QString& strPath, const QString& strTypeFm,
                                  const QString& strTypeTo)
{
    const QString strTo = ValidAllType(strTypeTo);
    if (!UsableNewType(strTo))
        return false;
    // The extension is the last part's: a dot in a folder name above starts none.
    const qsizetype intSlash = strPath.lastIndexOf(QLatin1Char('\\'));
    const QString strName = strPath.mid(intSlash + 1);
    const QString strFolder = intSlash < 0 ? QString() : strPath.left(intSlash);
    if (strName.isEmpty() || strFolder.isEmpty())
        return false;
    const QString strExtension = QLatin1Char('.') + NameExtension(strName);
    QString strFm = strTypeFm;
    // The from-type may come with or without its dot, so "txt" and ".txt" match alike; ".*"
    // matches any type.
    if (!strFm.startsWith(QLatin1Char('.')))
        strFm.prepend(QLatin1Char('.'));
    if (SameText(strTo, strExtension))
        return false;
    if (!SameText(strExtension, strFm) && strFm != QLatin1String(".*"))
        return false;

    QString strHost;
    try {
        // A bare drive such as "C:" gets its backslash, so "C:\x.txt" resolves the folder "C:\".
        strHost = m_platform.HostPathOf(strFolder.size() == 2 ? strFolder + QLatin1Char('\\')
                                                              : strFolder);
    } catch (const FileError& error) {
        NoteFailure(strPath, error.code);
        return false;
    }
    const QByteArray hostFolder = DriveTable::EncodeHostPath(strHost);
    const int intDirFd = open(hostFolder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (intDirFd < 0) {
        NoteFailure(strPath, FileErrorFromErrno(errno));
        return false;
    }
    QList<Listed> lstEntries;
    // The result is not checked: a listing that failed leaves the name unfound, which is noted as
    // FileNotFound.
    ListFolder(intDirFd, lstEntries);
    const QSet<QString> setNames = FoldedNames(lstEntries);
    // The name as it is on disk, found whatever its case in the path given.
    QByteArray oldName;
    // The first case-insensitive match is taken and replaced only by an exact one; with "a.TXT"
    // and "A.txt" on disk and the path naming "A.txt", "A.txt" is renamed.
    for (const Listed& item : std::as_const(lstEntries)) {
        if (SameText(DosName(item.name), strName) &&
            (oldName.isEmpty() || DosName(item.name) == strName))
            oldName = item.name;
    }
    const QString strNewName = NewTypeName(strName, strTo);
    int intCode = FileErrorCode::FileNotFound;
    bool bDone = false;
    if (oldName.isEmpty())
        intCode = FileErrorCode::FileNotFound;
    else if (setNames.contains(Folded(strNewName)))
        intCode = FileErrorCode::FileAlreadyExists;
    else
        bDone = RenameInFolder(intDirFd, hostFolder, oldName, strNewName, intCode);
    close(intDirFd);
    if (!bDone)
        NoteFailure(strPath, intCode);
    return bDone;
}

// Hands extension changes to CheckAndRename; otherwise changes the attributes of one file by path,
// refusing links and folders. Returns false without a failure note when nothing needs changing or
// only folders are chosen.
bool ModifyEngine::ApplyFileRule(const QString& strPath, const QString& strTypeFm,
                                 const QString& strTypeTo, int intNewAttrSet, int intAttrNew)
{
    if (CurrentOperation == ChangeExtension)
        return CheckAndRename(strPath, strTypeFm, strTypeTo);
    if (CurrentApplyTo == FoldersOnly)
        return false;
    TreeAttributes::RefreshUmask();
    QByteArray path;
    try {
        path = DriveTable::EncodeHostPath(m_platform.HostPathOf(strPath));
    } catch (const FileError& error) {
        NoteFailure(strPath, error.code);
        return false;
    }
    struct stat stInfo;
    if (lstat(path.constData(), &stInfo) != 0) {
        NoteFailure(strPath, FileErrorFromErrno(errno));
        return false;
    }
    if (S_ISLNK(stInfo.st_mode) || S_ISDIR(stInfo.st_mode)) {
        // A link is never written through: its target may be anywhere.
        NoteFailure(strPath, FileErrorCode::PathFileAccess);
        return false;
    }
    const int intAttr = TreeAttributes::Read(path, stInfo);
    int intNew = 0;
    if (CurrentOperation == SetAllAttributes) {
        const int intSet =
            intAttrNew & (Attr::ReadOnly | Attr::Hidden | Attr::System | Attr::Archive);
        if (intAttr == intSet)
            return false;
        intNew = intSet;
    } else {
        // intAttrNew is the wanted read-only bit, and intNewAttrSet the amount added to the read
        // value to reach it.
        if ((intAttr & Attr::ReadOnly) == intAttrNew)
            return false;
        intNew = intAttr + intNewAttrSet;
        if (S_ISREG(stInfo.st_mode)) {
            // As in a walk: the file that was looked at is the one changed, even when its
            // name is swapped for a link meanwhile.
            const qsizetype intSlash = path.lastIndexOf('/');
            // A file directly under "/" gets "/" as its folder.
            const QByteArray folder = intSlash > 0 ? path.left(intSlash) : QByteArray("/");
            const int intDirFd = open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            bool bOk = false;
            if (intDirFd >= 0) {
                bOk = TreeAttributes::SetFileReadOnlyAt(intDirFd, path.mid(intSlash + 1).constData(),
                                                        stInfo, intAttrNew == 1);
                // errno is saved around close so the failure noted is the one SetFileReadOnlyAt
                // met.
                const int intErrno = errno;
                close(intDirFd);
                errno = intErrno;
            }
            if (bOk)
                return true;
            NoteFailure(strPath, FileErrorFromErrno(errno));
            return false;
        }
    }
    // Full attribute sets, and read-only changes on files that are not regular, are written by
    // path.
    if (TreeAttributes::Write(path, stInfo, intNew))
        return true;
    NoteFailure(strPath, FileErrorFromErrno(errno));
    return false;
}

// The first three characters are taken as the drive root, such as "D:\"; a drive that is not
// fixed, or a path no longer than its drive root, is refused with a message.
bool ModifyEngine::CheckLocalPath(const QString& strPath)
{
    if (m_platform.GetDriveType(strPath.left(3)) != DRIVE_FIXED) {
        SayRes(m_prompter, 251, Msg::Critical);
        return false;
    }
    if (strPath.size() <= 3) {
        SayRes(m_prompter, 252, Msg::Critical);
        return false;
    }
    return true;
}

QString ModifyEngine::BrowseLocalPath(int intFlags, const QString& strTitle)
{
    // An empty choice returns empty without any message.
    const QString strPath = TrimAtNul(m_platform.BrowseForFolder(strTitle, intFlags));
    if (strPath.isEmpty())
        return QString();
    return CheckLocalPath(strPath) ? strPath : QString();
}
