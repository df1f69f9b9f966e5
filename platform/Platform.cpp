/*
 * Carries out the program's file operations on DOS-style paths (drive letter, colon, backslashes)
 * against the host file system. Most methods first map the path through the DriveTable, encode it
 * to bytes and then call POSIX. The mount table is reread, at most once per refresh interval, when
 * a drive letter is unknown or a host path may lie on a new mount. Failures become FileError
 * exceptions that tell a missing file from a missing folder, and several methods swallow them.
 * Attributes and archive stamps follow symbolic links to their targets, partial-copy marks fall
 * back to the volume store on drives without extended attributes, and autostart is a desktop entry
 * file.
 */
#include "platform/Platform.h"

#include "platform/FileError.h"
#include "platform/HostAttributes.h"
#include "platform/LongPath.h"
#include "platform/NarrowDrive.h"
#include "platform/VolumeStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSaveFile>
#include <QStandardPaths>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

QByteArray Encoded(const QString& strHost)
{
    // The host path as the byte string that system calls take.
    return DriveTable::EncodeHostPath(strHost);
}

// ENOENT means a missing file when its folder is there, a missing folder otherwise.
int MissingOrErrno(const QString& strHost, int intErrno)
{
    if (intErrno != ENOENT)
        return FileErrorFromErrno(intErrno);
    // The parent is the text before the last slash, or / when that slash comes first or there is
    // none: /a/b/c gives /a/b, and /c gives /.
    const QByteArray path = Encoded(strHost);
    const qsizetype intSlash = path.lastIndexOf('/');
    const QByteArray parent = intSlash <= 0 ? QByteArray("/") : path.left(intSlash);
    struct stat stParent;
    const bool bFolderThere = stat(parent.constData(), &stParent) == 0 && S_ISDIR(stParent.st_mode);
    return FileErrorFromErrno(ENOENT, !bFolderThere);
}

bool HasWildcard(const QString& strName)
{
    // Only * and ? count as wildcards.
    return strName.contains(QLatin1Char('*')) || strName.contains(QLatin1Char('?'));
}

// Matches the way a folder listing matches its last part: "*.*" takes every name, "*."
// the names without an extension, otherwise "*" and "?" as usual; letter case ignored.
bool GlobMatch(const QString& strName, const QString& strPattern)
{
    // Both patterns take every name, with or without dots, so *.* also takes a name that has no
    // extension.
    if (strPattern == QLatin1String("*.*") || strPattern == QLatin1String("*"))
        return true;
    if (strPattern == QLatin1String("*."))
        return !strName.contains(QLatin1Char('.'));
    // Both sides are case folded first, so letter case is ignored in any script.
    const QString strN = strName.toCaseFolded();
    const QString strP = strPattern.toCaseFolded();
    // A greedy match with one backtrack point: starP is the last * seen and starN the name
    // position it was matched at. On a mismatch the * swallows one more character and matching
    // resumes right after it. For a*c against abbc, a matches and * is noted at position 1. Then c
    // fails against b twice, each time moving starN on, until it meets the final c.
    qsizetype n = 0, p = 0, starP = -1, starN = 0;
    while (n < strN.size()) {
        if (p < strP.size() && (strP.at(p) == QLatin1Char('?') || strP.at(p) == strN.at(n))) {
            ++n;
            ++p;
        } else if (p < strP.size() && strP.at(p) == QLatin1Char('*')) {
            starP = p++;
            starN = n;
        } else if (starP >= 0) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Trailing stars match an empty rest, so abc matches abc*.
    while (p < strP.size() && strP.at(p) == QLatin1Char('*'))
        ++p;
    return p == strP.size();
}

QString LastPart(const QString& strPath)
{
    // The text after the last backslash, or the whole path when there is none.
    return strPath.mid(strPath.lastIndexOf(QLatin1Char('\\')) + 1);
}

QString FolderPart(const QString& strPath)
{
    const qsizetype intSlash = strPath.lastIndexOf(QLatin1Char('\\'));
    // The folder with its trailing backslash. Without a backslash it is only the first two
    // characters, the drive letter and colon: C:*.txt gives C:.
    return intSlash < 0 ? strPath.left(2) : strPath.left(intSlash + 1);
}

QDateTime FromTimespec(const struct timespec& ts)
{
    // Nanoseconds are cut to whole milliseconds.
    return QDateTime::fromMSecsSinceEpoch(qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000);
}

QString AutoStartFile()
{
    // XDG_CONFIG_HOME when set; otherwise Qt's choice, which keeps tests out of ~/.config.
    QString strBase = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An empty or relative value counts as unset.
    if (!QDir::isAbsolutePath(strBase))
        strBase = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return strBase + QStringLiteral("/autostart/Vaultrix.desktop");
}

// One argument of an Exec line: quoted when it holds a reserved character, with the
// quoting backslashes doubled again by the string escaping of the entry file.
QString QuoteExecArgument(const QString& strArg)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString strOut = strArg;
    // A literal % is doubled because the entry format gives % a meaning of its own;
    // FirstExecArgument halves it again.
    strOut.replace(QLatin1Char('%'), QStringLiteral("%%"));
    const bool bQuote =
        std::any_of(strArg.cbegin(), strArg.cend(), [](QChar ch) { return reserved.contains(ch); });
    if (!bQuote)
        return strOut;
    QString strQuoted;
    for (QChar ch : strOut) {
        if (ch == QLatin1Char('"') || ch == QLatin1Char('`') || ch == QLatin1Char('$') ||
            ch == QLatin1Char('\\'))
            strQuoted += QLatin1Char('\\');
        strQuoted += ch;
    }
    // Example: /a$b becomes /a\$b in the loop, then /a\\$b here, and is written inside double
    // quotes.
    strQuoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return QLatin1Char('"') + strQuoted + QLatin1Char('"');
}

// The first argument of an Exec value, undoing QuoteExecArgument.
QString FirstExecArgument(const QString& strValue)
{
    QString strUnescaped;
    // The first pass undoes the entry file's string escapes: \s, \n, \t and \r become their
    // characters, any other escaped character stands for itself, and a lone backslash at the end
    // is kept.
    for (qsizetype i = 0; i < strValue.size(); ++i) {
        if (strValue.at(i) == QLatin1Char('\\') && i + 1 < strValue.size()) {
            const QChar chNext = strValue.at(++i);
            strUnescaped += chNext == QLatin1Char('s')   ? QChar(QLatin1Char(' '))
                            : chNext == QLatin1Char('n') ? QChar(QLatin1Char('\n'))
                            : chNext == QLatin1Char('t') ? QChar(QLatin1Char('\t'))
                            : chNext == QLatin1Char('r') ? QChar(QLatin1Char('\r'))
                                                         : chNext;
        } else {
            strUnescaped += strValue.at(i);
        }
    }
    QString strArg;
    bool bQuoted = false;
    // The second pass reads the first argument. Inside quotes a backslash takes the next character
    // literally. Outside quotes, blanks before the argument are skipped and the first blank after
    // it ends it.
    for (qsizetype i = 0; i < strUnescaped.size(); ++i) {
        const QChar ch = strUnescaped.at(i);
        if (bQuoted) {
            if (ch == QLatin1Char('\\') && i + 1 < strUnescaped.size())
                strArg += strUnescaped.at(++i);
            else if (ch == QLatin1Char('"'))
                bQuoted = false;
            else
                strArg += ch;
        } else if (ch == QLatin1Char('"')) {
            bQuoted = true;
        } else if (ch == QLatin1Char(' ') || ch == QLatin1Char('\t')) {
            if (!strArg.isEmpty())
                break;
        } else {
            strArg += ch;
        }
    }
    // Done after unquoting, the reverse of the order in which QuoteExecArgument doubled % before
    // quoting.
    strArg.replace(QStringLiteral("%%"), QStringLiteral("%"));
    return strArg;
}

} // namespace

// Takes over the drive table; every later lookup and refresh works on it.
Platform::Platform(DriveTable drives) : m_drives(std::move(drives)) {}

Platform::~Platform() = default;

int Platform::GetDriveType(const QString& strPath) const
{
    // An unknown letter may belong to a medium mounted since the last read, so the table is
    // refreshed before the type is looked up.
    RefreshForLetter(strPath);
    return m_drives.DriveType(strPath);
}

QString Platform::DosPathOf(const QString& strHostPath) const
{
    // The path is converted once first. A second conversion happens only when the table says the
    // path may lie on a new mount and RefreshDrives returns true.
    const QString strDos = m_drives.ToDos(strHostPath);
    if (!m_drives.MayBeOnNewMount(strHostPath) || !RefreshDrives())
        return strDos;
    return m_drives.ToDos(strHostPath);
}

QString Platform::HostPathOf(const QString& strDosPath) const
{
    RefreshForLetter(strDosPath);
    return m_drives.ToHost(strDosPath);
}

HostPath Platform::Resolve(const QString& strDosPath) const
{
    // Gathers what later calls need, so that PathKind(const HostPath&) can skip the mapping. The
    // first character is taken as the drive letter, so strDosPath must not be empty. isRoot holds
    // only when the host path equals the drive's root exactly.
    HostPath path;
    path.dos = strDosPath;
    const QString strHost = HostPathOf(strDosPath);
    path.host = Encoded(strHost);
    path.drive = strDosPath.at(0).toUpper();
    path.driveType = m_drives.DriveType(strDosPath);
    const DriveTable::Drive* pDrive = m_drives.Find(path.drive);
    path.isRoot = pDrive && strHost == pDrive->root;
    return path;
}

QByteArray Platform::ReadMountInfo() const
{
    return DriveTable::ReadMountInfo();
}

void Platform::SetDriveRefreshInterval(qint64 lngMilliseconds)
{
    // An interval of zero or less lets every RefreshDrives call reread the mount table.
    m_lngRefreshIntervalMs = lngMilliseconds;
}

bool Platform::RefreshForLetter(const QString& strDosPath) const
{
    // Only a bare letter and colon, or a letter, colon and backslash, qualify; C:foo is left
    // alone.
    if (!m_drives.IsDetected() || strDosPath.size() < 2 || strDosPath.at(1) != QLatin1Char(':'))
        return false;
    if (strDosPath.size() > 2 && strDosPath.at(2) != QLatin1Char('\\'))
        return false;
    const QChar chLetter = strDosPath.at(0).toUpper();
    if (chLetter < QLatin1Char('A') || chLetter > QLatin1Char('Z') || m_drives.Find(chLetter))
        return false;
    // True only when a refresh ran and the letter is known afterwards.
    return RefreshDrives() && m_drives.Find(chLetter);
}

bool Platform::RefreshDrives() const
{
    // Without detected drives there is no mount table to reread.
    if (!m_drives.IsDetected())
        return false;
    // A path that no mount explains (a plain folder under /mnt, a letter no medium will
    // bring) may be asked for many times in a row: the mount table is read at most once
    // per interval. A monotonic clock, so that a change of the system time cannot stop
    // the refreshes or let them run on every call.
    if (m_lastDriveRefresh.isValid() && m_lastDriveRefresh.elapsed() < m_lngRefreshIntervalMs)
        return false;
    // The timer restarts before the read, so even an empty or failed read holds off the next one
    // for a full interval.
    m_lastDriveRefresh.start();
    return m_drives.RefreshFrom(ReadMountInfo()) > 0;
}

int Platform::KindOf(const QString& strPath, bool bFollowLink) const
{
    // Returns 0 for no item, 1 for a folder and 2 for anything else. A path ending in a backslash,
    // or one naming . or .., is never an item.
    if (strPath.isEmpty() || strPath.endsWith(QLatin1Char('\\')))
        return 0;
    const QString strLast = LastPart(strPath);
    if (strLast == QLatin1String(".") || strLast == QLatin1String(".."))
        return 0;
    try {
        if (HasWildcard(strLast)) {
            const QList<FindData> lstFound = FindFiles(strPath);
            if (lstFound.isEmpty())
                return 0;
            // With a wildcard, the first match in listing order decides the kind.
            return (lstFound.first().attributes & Attr::Directory) ? 1 : 2;
        }
        const QString strHost = HostPathOf(strPath);
        // A drive root counts as no item.
        if (strHost == m_drives.Find(strPath.at(0))->root)
            return 0;
        return KindOfHost(Encoded(strHost), bFollowLink);
    } catch (const FileError&) {
        return 0;
    }
}

int Platform::PathKind(const HostPath& path) const
{
    // Follows KindOf's rules for a path already resolved, except that a wildcard gives 0 instead
    // of a search and links are never followed.
    if (!path.IsValid() || path.isRoot || path.dos.endsWith(QLatin1Char('\\')))
        return 0;
    const QString strLast = LastPart(path.dos);
    if (strLast.isEmpty() || strLast == QLatin1String(".") || strLast == QLatin1String("..") ||
        HasWildcard(strLast))
        return 0;
    return KindOfHost(path.host, false);
}

int Platform::KindOfHost(const QByteArray& host, bool bFollowLink) const
{
    struct stat stInfo;
    if (LongPath::Stat(host, &stInfo, bFollowLink) != 0) {
        // A copy on a drive that refuses its name stands under the name's substitute.
        const qsizetype intSlash = host.lastIndexOf('/');
        const QByteArray name = host.mid(intSlash + 1);
        // The substitute is tried only when the plain name is missing, needs substituting, is not
        // directly under /, and its parent's file system refuses such names. Example: a missing
        // /media/stick/a:b leads to a second look at /media/stick/ followed by a, the three-byte
        // substitute of the colon, and b.
        if (errno != ENOENT || intSlash <= 0 || !NarrowDrive::NeedsSubstitute(name) ||
            !NarrowDrive::LimitsOfPath(host.left(intSlash)).refusedNames ||
            LongPath::Stat(host.left(intSlash + 1) + NarrowDrive::Substitute(name), &stInfo,
                           bFollowLink) != 0)
            return 0;
    }
    // A symbolic link is an item of its own, never the folder it points at, so that no
    // walk through the program's folders can loop.
    return S_ISDIR(stInfo.st_mode) ? 1 : 2;
}

int Platform::PathKind(const QString& strPath) const
{
    // The kind of the path itself: a symbolic link counts as 2.
    return KindOf(strPath, false);
}

int Platform::TargetKind(const QString& strPath) const
{
    // The kind of what a symbolic link leads to.
    return KindOf(strPath, true);
}

void Platform::ProbeDir(const QString& strPath) const
{
    QString strHost;
    try {
        strHost = HostPathOf(strPath);
    } catch (const FileError& error) {
        // Only a drive that is not ready is passed on; any other mapping error leaves the probe
        // silent.
        if (error.code == FileErrorCode::DiskNotReady)
            throw;
        return;
    }
    DIR* dir = opendir(Encoded(strHost).constData());
    if (dir) {
        closedir(dir);
        return;
    }
    // Errors meaning the medium or device is gone, or that the path is too long, are thrown. A
    // missing folder or a refused access is no error for a probe.
    switch (errno) {
    case EIO:
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
    case ENAMETOOLONG:
        throw FileError{FileErrorFromErrno(errno)};
    default:
        return;
    }
}

QList<FindData> Platform::FindFiles(const QString& strPattern) const
{
    QList<FindData> lstFound;
    const QString strName = LastPart(strPattern);
    // A pattern ending in a backslash names no entries.
    if (strName.isEmpty())
        return lstFound;
    QString strHostFolder;
    try {
        strHostFolder = HostPathOf(FolderPart(strPattern));
    } catch (const FileError& error) {
        if (error.code == FileErrorCode::DiskNotReady)
            throw;
        return lstFound;
    }
    const QByteArray folder = Encoded(strHostFolder);
    DIR* dir = opendir(folder.constData());
    if (!dir) {
        // As in ProbeDir, only the errors of an absent medium are thrown, here without
        // ENAMETOOLONG; any other failure gives an empty result.
        if (errno == EIO || errno == ENXIO || errno == ENODEV || errno == ENOMEDIUM)
            throw FileError{FileErrorFromErrno(errno)};
        return lstFound;
    }
    // Avoids a double slash when the folder is the root.
    const QByteArray prefix = folder.endsWith('/') ? folder : folder + '/';
    while (const dirent* entry = readdir(dir)) {
        const QByteArray hostName(entry->d_name);
        if (hostName == "." || hostName == ".." || IsShellTemporaryName(entry->d_name))
            continue;
        // Host names are decoded and turned into their DOS form before matching, so the pattern
        // meets the names the caller sees.
        const QString strDosName = DriveTable::HostNameToDos(DriveTable::DecodeHostPath(hostName));
        if (!GlobMatch(strDosName, strName))
            continue;
        const QByteArray path = prefix + hostName;
        struct stat stInfo;
        // lstat lists a link as itself, and an entry gone since readdir is skipped.
        if (lstat(path.constData(), &stInfo) != 0)
            continue;
        FindData data;
        data.name = strDosName;
        data.attributes = HostAttributes::Read(path, stInfo);
        data.size = S_ISDIR(stInfo.st_mode) ? 0 : qint64(stInfo.st_size);
        data.modified = FromTimespec(stInfo.st_mtim);
        // The birth time comes from statx when the file system reports one; otherwise the creation
        // time is given as the modification time.
        struct statx stx;
        if (statx(AT_FDCWD, path.constData(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &stx) == 0 &&
            (stx.stx_mask & STATX_BTIME))
            data.created = QDateTime::fromMSecsSinceEpoch(qint64(stx.stx_btime.tv_sec) * 1000 +
                                                          stx.stx_btime.tv_nsec / 1000000);
        else
            data.created = data.modified;
        lstFound.append(data);
    }
    closedir(dir);
    return lstFound;
}

namespace {

// The host path that carries the attributes of the item at path: the item itself, or, for a
// symbolic link, what it finally leads to. A source that is a link is backed up as its
// content, so that content is what its archive attribute describes and what the backup
// stamps. A link that leads nowhere keeps its own path.
QByteArray AttributeHostPath(const QByteArray& path)
{
    struct stat stInfo;
    // realpath resolves every link in a chain; a link whose target is missing fails there and
    // keeps its own path.
    if (lstat(path.constData(), &stInfo) != 0 || !S_ISLNK(stInfo.st_mode))
        return path;
    char* pszReal = realpath(path.constData(), nullptr);
    if (!pszReal)
        return path;
    const QByteArray real(pszReal);
    free(pszReal);
    return real;
}

} // namespace

int Platform::GetAttributes(const QString& strPath) const
{
    const QString strHost = HostPathOf(strPath);
    // Read from the link's target when strPath is a link, while any error is reported against the
    // path asked for.
    const QByteArray path = AttributeHostPath(Encoded(strHost));
    struct stat stInfo;
    if (lstat(path.constData(), &stInfo) != 0)
        throw FileError{MissingOrErrno(strHost, errno)};
    return HostAttributes::Read(path, stInfo);
}

bool Platform::IsStampedFor(const QString& strPath, const QString& strCopyPath) const
{
    const QString strHost = HostPathOf(strPath);
    const QByteArray path = AttributeHostPath(Encoded(strHost));
    struct stat stInfo;
    if (lstat(path.constData(), &stInfo) != 0)
        throw FileError{MissingOrErrno(strHost, errno)};
    // The stamp is looked up under a key made from the copy path, so the answer depends on which
    // copy is asked about.
    return HostAttributes::HasCurrentArchiveStamp(path, stInfo, nullptr, nullptr,
                                                  HostAttributes::CopyPlaceKey(strCopyPath));
}

void Platform::SetAttributes(const QString& strPath, int intAttributes)
{
    const QString strHost = HostPathOf(strPath);
    // A failed write becomes a FileError for the path asked for.
    if (!HostAttributes::Write(AttributeHostPath(Encoded(strHost)), intAttributes))
        throw FileError{MissingOrErrno(strHost, errno)};
}

QString Platform::AttributePathOf(const QString& strPath) const
{
    try {
        const QByteArray path = Encoded(HostPathOf(strPath));
        const QByteArray real = AttributeHostPath(path);
        // When the path is no link, or a link that leads nowhere, it stays as given.
        if (real == path)
            return strPath;
        const QString strDos = DosPathOf(DriveTable::DecodeHostPath(real));
        // An empty DOS path for the target keeps the given path.
        return strDos.isEmpty() ? strPath : strDos;
    } catch (const FileError&) {
        return strPath;
    }
}

int Platform::TrySetAttributes(const QString& strPath, int intAttributes)
{
    try {
        SetAttributes(strPath, intAttributes);
        // -1 means success and 0 failure.
        return -1;
    } catch (const FileError&) {
        return 0;
    }
}

void Platform::SetArchiveBit(const QString& strPath)
{
    try {
        const int intAttr = GetAttributes(strPath);
        // The archive bit is added by sum, which needs it unset beforehand.
        if (!(intAttr & Attr::Archive) && intAttr < Attr::Archive)
            TrySetAttributes(strPath, intAttr + Attr::Archive);
    } catch (const FileError&) {
    }
}

void Platform::ClearArchiveBit(const QString& strPath, const QString& strCopyPath)
{
    // Where the stamp cannot be stored the file simply keeps counting as changed: it is
    // copied again next time, never missed.
    try {
        // With a copy path, a stamp for that copy place is written and the archive bit is left as
        // it is; a source that cannot be stat'ed gets no stamp.
        if (!strCopyPath.isEmpty()) {
            const QByteArray path = AttributeHostPath(Encoded(HostPathOf(strPath)));
            struct stat stInfo;
            if (lstat(path.constData(), &stInfo) == 0)
                HostAttributes::WriteArchiveStamp(path, true, stInfo, &stInfo, nullptr,
                                                  HostAttributes::CopyPlaceKey(strCopyPath));
            return;
        }
        // Without a copy path the plain archive bit is cleared, by subtraction, and only when it
        // is set.
        const int intAttr = GetAttributes(strPath);
        if (intAttr & Attr::Archive)
            TrySetAttributes(strPath, intAttr - Attr::Archive);
    } catch (const FileError&) {
    }
}

void Platform::MarkPartialCopy(const QString& strPath, bool bPartial)
{
    try {
        const QByteArray path = Encoded(HostPathOf(strPath));
        NarrowDrive::Limits seam;
        // The seam can make a drive act as if it refused extended attributes, which sends the mark
        // straight to the state store.
        const bool bSeamRefuses = NarrowDrive::TestLimits(path, &seam) && seam.noXattr;
        // When setting, a stored attribute ends the work. When clearing, the attribute is removed
        // where possible and the flow always goes on to clear the store as well.
        if (!bSeamRefuses &&
            HostAttributes::WriteExtendedAttribute(path.constData(), HostAttributes::PartialName,
                                                   bPartial ? QByteArray("1") : QByteArray()) &&
            bPartial)
            return;
        // A drive without extended attributes (exFAT, FAT) keeps the mark in the state
        // store; a mark is taken off both places, wherever an older run left it.
        if (bPartial && !bSeamRefuses && !HostAttributes::RefusesAttributes(path, errno))
            return;
        // Clearing writes an empty value.
        VolumeStore::Write(path, HostAttributes::PartialRecord,
                           bPartial ? QByteArray("1") : QByteArray());
    } catch (const FileError&) {
    }
}

bool Platform::IsPartialCopy(const QString& strPath) const
{
    try {
        const QByteArray path = Encoded(HostPathOf(strPath));
        NarrowDrive::Limits seam;
        const bool bSeamRefuses = NarrowDrive::TestLimits(path, &seam) && seam.noXattr;
        char value[8];
        if (!bSeamRefuses) {
            // Any nonempty attribute value marks a partial copy.
            if (lgetxattr(path.constData(), HostAttributes::PartialName, value, sizeof value) > 0)
                return true;
            // Only a file system without attribute support falls through to the store; any other
            // failure, such as no attribute being set, means not partial.
            if (errno != ENOTSUP && errno != EOPNOTSUPP)
                return false;
        }
        // A nonempty store record marks a partial copy.
        return !VolumeStore::Read(path, HostAttributes::PartialRecord).isEmpty();
    } catch (const FileError&) {
        return false;
    }
}

void Platform::MakeDir(const QString& strPath)
{
    const QString strHost = HostPathOf(strPath);
    if (LongPath::MakeFolder(Encoded(strHost), 0777) == 0)
        return;
    // An existing item at the path is reported as an access error rather than as already existing;
    // ENOENT flags a missing path.
    if (errno == EEXIST)
        throw FileError{FileErrorCode::PathFileAccess};
    throw FileError{FileErrorFromErrno(errno, errno == ENOENT)};
}

void Platform::RenamePath(const QString& strFrom, const QString& strTo)
{
    const QString strHostFrom = HostPathOf(strFrom);
    // The new name keeps the capitals asked for, even where another case of it exists:
    // renaming a.txt to A.TXT must not find a.txt itself as the target.
    RefreshForLetter(strTo);
    const QString strHostTo = m_drives.ToHostKeepingLastName(strTo);
    const QByteArray from = Encoded(strHostFrom);
    const QByteArray to = Encoded(strHostTo);
    struct stat stFrom, stTo;
    // The source must exist; its inode and device identify it in the check below.
    if (lstat(from.constData(), &stFrom) != 0)
        throw FileError{MissingOrErrno(strHostFrom, errno)};
    // Renaming never replaces another item; a change of letter case alone is allowed.
    if (lstat(to.constData(), &stTo) == 0 &&
        (stTo.st_ino != stFrom.st_ino || stTo.st_dev != stFrom.st_dev))
        throw FileError{FileErrorCode::FileAlreadyExists};
    // RENAME_NOREPLACE makes the call fail, rather than replace anything, when a target appeared
    // after the check above.
    if (renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return;
    // Without support for renameat2 flags the call reports EINVAL or ENOSYS, and a plain rename is
    // used instead.
    if (errno == EINVAL || errno == ENOSYS) {
        if (::rename(from.constData(), to.constData()) == 0)
            return;
    }
    // The error is reported against the target path.
    throw FileError{MissingOrErrno(strHostTo, errno)};
}

void Platform::Kill(const QString& strPath)
{
    const QString strHost = HostPathOf(strPath);
    const QByteArray path = Encoded(strHost);
    struct stat stInfo;
    if (lstat(path.constData(), &stInfo) != 0)
        throw FileError{MissingOrErrno(strHost, errno)};
    // Only non-folders are deleted; a folder is reported as not found and left in place.
    if (S_ISDIR(stInfo.st_mode))
        throw FileError{FileErrorCode::FileNotFound};
    // unlink removes a symbolic link itself, never its target.
    if (unlink(path.constData()) != 0)
        throw FileError{MissingOrErrno(strHost, errno)};
}

QDateTime Platform::FileDateTime(const QString& strPath) const
{
    const QString strHost = HostPathOf(strPath);
    struct stat stInfo;
    // lstat gives a link's own time, not its target's.
    if (lstat(Encoded(strHost).constData(), &stInfo) != 0)
        throw FileError{MissingOrErrno(strHost, errno)};
    return FromTimespec(stInfo.st_mtim);
}

qint64 Platform::FileLen(const QString& strPath) const
{
    const QString strHost = HostPathOf(strPath);
    struct stat stInfo;
    if (lstat(Encoded(strHost).constData(), &stInfo) != 0)
        throw FileError{MissingOrErrno(strHost, errno)};
    // A folder reports a size of 0.
    return S_ISDIR(stInfo.st_mode) ? 0 : qint64(stInfo.st_size);
}

QString Platform::WindowsFolder() const
{
    // /usr stands for this folder, as /opt does for the program files folder below; each gives an
    // empty string when the folder is missing.
    return QFileInfo(QStringLiteral("/usr")).isDir() ? m_drives.ToDos(QStringLiteral("/usr"))
                                                     : QString();
}

QString Platform::ProgramFilesFolder() const
{
    return QFileInfo(QStringLiteral("/opt")).isDir() ? m_drives.ToDos(QStringLiteral("/opt"))
                                                     : QString();
}

QString Platform::ShellFolder(const QString& strValueName) const
{
    QStandardPaths::StandardLocation location;
    // Only these three value names, in any letter case, are known. Any other name gives an empty
    // string, as does a location that is missing or is not a folder.
    if (strValueName.compare(QLatin1String("My Pictures"), Qt::CaseInsensitive) == 0)
        location = QStandardPaths::PicturesLocation;
    else if (strValueName.compare(QLatin1String("Personal"), Qt::CaseInsensitive) == 0)
        location = QStandardPaths::DocumentsLocation;
    else if (strValueName.compare(QLatin1String("DeskTop"), Qt::CaseInsensitive) == 0)
        location = QStandardPaths::DesktopLocation;
    else
        return QString();
    const QString strHost = QStandardPaths::writableLocation(location);
    if (strHost.isEmpty() || !QFileInfo(strHost).isDir())
        return QString();
    return m_drives.ToDos(strHost);
}

QString Platform::ExecutableFolder() const
{
    // /proc/self/exe links to the running program's file.
    const QString strExe = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    if (strExe.isEmpty())
        return QString();
    QString strDos = m_drives.ToDos(QFileInfo(strExe).path());
    if (strDos.endsWith(QLatin1Char('\\')))
        strDos.chop(1);
    return strDos;
}

// These shell services do nothing here: OpenDocument reports failure, SmallIcon is empty and
// CreateProgress gives no progress object.
void Platform::ShowInExplorer(const QString&) {}

void Platform::ShowProperties(const QString&) {}

bool Platform::OpenDocument(const QString&)
{
    return false;
}

QString Platform::FileTypeName(const QString& strPath) const
{
    try {
        const QString strHost = HostPathOf(strPath);
        // The database is built once and shared by later calls. The type is found from the file's
        // name and content, and its description is lowercased.
        static const QMimeDatabase db;
        return db.mimeTypeForFile(strHost).comment().toLower();
    } catch (const FileError&) {
        return QString();
    }
}

QIcon Platform::SmallIcon(const QString&) const
{
    return QIcon();
}

QString Platform::BrowseForFolder(const QString&, int, QString* pstrDisplayName)
{
    // There is no folder picker: the display name is cleared and an empty path is returned.
    if (pstrDisplayName)
        pstrDisplayName->clear();
    return QString();
}

void Platform::PlayWaveSound(const QString&) {}

std::unique_ptr<OperationProgress> Platform::CreateProgress(int)
{
    return nullptr;
}

QString Platform::ReadAutoStart() const
{
    QFile file(AutoStartFile());
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // Only keys inside the [Desktop Entry] group count; each group header sets or clears the flag.
    bool bInEntry = false;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString strLine = QString::fromUtf8(raw).trimmed();
        if (strLine.startsWith(QLatin1Char('[')))
            bInEntry = strLine == QLatin1String("[Desktop Entry]");
        else if (bInEntry && strLine.startsWith(QLatin1String("Exec")) &&
                 strLine.mid(4).trimmed().startsWith(QLatin1Char('=')))
            return FirstExecArgument(strLine.mid(strLine.indexOf(QLatin1Char('=')) + 1).trimmed());
    }
    return QString();
}

bool Platform::WriteAutoStart(const QString& strProgramPath)
{
    QString strHost = strProgramPath;
    // A path with a drive letter and colon is mapped to the host; anything else is taken as a host
    // path already. A mapping error fails the write.
    if (strHost.size() >= 3 && strHost.at(1) == QLatin1Char(':')) {
        try {
            strHost = HostPathOf(strProgramPath);
        } catch (const FileError&) {
            return false;
        }
    }
    // A line break would end the Exec line early and start a line of its own.
    if (strHost.isEmpty() || strHost.contains(QLatin1Char('\n')) ||
        strHost.contains(QLatin1Char('\r')))
        return false;
    const QString strFile = AutoStartFile();
    // The autostart folder is created when it is missing.
    if (!QDir().mkpath(QFileInfo(strFile).path()))
        return false;
    // QSaveFile writes to a temporary file and replaces the entry only on commit, so a failed
    // write leaves any old entry whole.
    QSaveFile file(strFile);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QString strText = QStringLiteral("[Desktop Entry]\nType=Application\nName=Vaultrix\n"
                                           "Exec=") +
                            QuoteExecArgument(strHost) +
                            QStringLiteral("\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
    file.write(strText.toUtf8());
    return file.commit();
}

bool Platform::DeleteAutoStart()
{
    const QString strFile = AutoStartFile();
    // True when no entry is left, whether it was already absent or has just been removed.
    return !QFile::exists(strFile) || QFile::remove(strFile);
}

QString TrimAtNul(const QString& strText)
{
    // The text up to the first NUL character, or the whole text when it holds none.
    const qsizetype intNul = strText.indexOf(QChar(0));
    return intNul < 0 ? strText : strText.left(intNul);
}
