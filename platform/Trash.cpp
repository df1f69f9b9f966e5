/*
 * Puts a file into the trash laid out as the freedesktop.org trash standard describes, either by
 * moving it or, for LinkToTrash, by adding a hard link. Files on the home trash's device go to the
 * home trash; others go to a trash at the top of their own mount. For each item, PutInTrash first
 * claims a unique name by creating its .trashinfo record, then moves or links the file under that
 * name in "files". It returns 0 on success, otherwise a FileErrorCode.
 */
#include "platform/Trash.h"

#include "platform/DriveTable.h"
#include "platform/FileError.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Trash {

namespace {

QByteArray ParentOf(const QByteArray& path)
{
    const qsizetype intSlash = path.lastIndexOf('/');
    // A path without a slash, or with only the leading one, has "/" as its parent: "/a" gives "/",
    // and "/mnt/x/f" gives "/mnt/x".
    return intSlash <= 0 ? QByteArray("/") : path.left(intSlash);
}

QByteArray NameOf(const QByteArray& path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

// The device of a folder that may not exist yet: that of its nearest existing ancestor.
dev_t DeviceOf(QByteArray path)
{
    struct stat stInfo;
    // Climbs until some ancestor exists; 0 means that even "/" could not be read.
    while (stat(path.constData(), &stInfo) != 0) {
        if (path == "/")
            return 0;
        path = ParentOf(path);
    }
    return stInfo.st_dev;
}

// The mount point holding path: the highest ancestor on the same device.
QByteArray TopDirOf(const QByteArray& path, dev_t device)
{
    QByteArray top = path;
    while (top != "/") {
        const QByteArray parent = ParentOf(top);
        struct stat stInfo;
        // Stops at the first ancestor that lies on another device or cannot be read, so "top" is
        // the last folder still on the file's device.
        if (lstat(parent.constData(), &stInfo) != 0 || stInfo.st_dev != device)
            break;
        top = parent;
    }
    return top;
}

bool MakePrivateDir(const QByteArray& path)
{
    if (mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat stInfo;
    return lstat(path.constData(), &stInfo) == 0 && S_ISDIR(stInfo.st_mode);
}

// A trash folder another user could have planted must not receive our files.
bool IsOwnFolder(const QByteArray& path)
{
    struct stat stInfo;
    return lstat(path.constData(), &stInfo) == 0 && S_ISDIR(stInfo.st_mode) &&
           stInfo.st_uid == getuid();
}

QByteArray TopDirTrash(const QByteArray& top)
{
    // For the root this gives "/.Trash" rather than "//.Trash".
    const QByteArray base = top == "/" ? QByteArray() : top;
    const QByteArray uid = QByteArray::number(uint(getuid()));
    const QByteArray shared = base + "/.Trash";
    struct stat stInfo;
    // The shared ".Trash" is used only if it is a real folder, not a link, and has the sticky bit
    // set; otherwise ".Trash-<uid>" is used beside it.
    if (lstat(shared.constData(), &stInfo) == 0 && S_ISDIR(stInfo.st_mode) &&
        (stInfo.st_mode & S_ISVTX)) {
        const QByteArray mine = shared + '/' + uid;
        // A per-user folder that already exists but belongs to someone else is refused.
        if (MakePrivateDir(mine) && IsOwnFolder(mine))
            return mine;
    }
    const QByteArray mine = base + "/.Trash-" + uid;
    if (MakePrivateDir(mine) && IsOwnFolder(mine))
        return mine;
    return QByteArray();
}

bool MakePath(const QByteArray& path)
{
    // When the home trash already exists and is the user's, it is taken as it is; otherwise it is
    // created and limited to its owner.
    if (IsOwnFolder(path))
        return true;
    const QString strPath = DriveTable::DecodeHostPath(path);
    return QDir().mkpath(strPath) &&
           QFile::setPermissions(strPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A name of at most 200 bytes, cut at a character boundary, leaving room for the
// ".trashinfo" suffix and a counter.
QByteArray ShortName(QByteArray name)
{
    if (name.size() <= 200)
        return name;
    name.truncate(200);
    // Drops the UTF-8 continuation bytes (10xxxxxx) left at the cut, and then the lead byte of the
    // character they belonged to.
    while (!name.isEmpty() && (uchar(name.back()) & 0xC0) == 0x80)
        name.chop(1);
    if (!name.isEmpty() && uchar(name.back()) >= 0xC0)
        name.chop(1);
    return name;
}

} // namespace

QString HomeTrash()
{
    QString strData = qEnvironmentVariable("XDG_DATA_HOME");
    if (!QDir::isAbsolutePath(strData))
        strData = QDir::homePath() + QStringLiteral("/.local/share");
    return strData + QStringLiteral("/Trash");
}

namespace {

int PutInTrash(const QByteArray& path, bool bSecondName);

} // namespace

int MoveToTrash(const QByteArray& path)
{
    return PutInTrash(path, false);
}

int LinkToTrash(const QByteArray& path)
{
    return PutInTrash(path, true);
}

namespace {

int PutInTrash(const QByteArray& path, bool bSecondName)
{
    struct stat stInfo;
    // When the item cannot be read, FileErrorFromErrno is told whether its folder is missing, so a
    // missing folder can be reported apart from a missing file.
    if (lstat(path.constData(), &stInfo) != 0) {
        const int intErrno = errno;
        struct stat stParent;
        const bool bMissingFolder =
            intErrno == ENOENT &&
            !(stat(ParentOf(path).constData(), &stParent) == 0 && S_ISDIR(stParent.st_mode));
        return FileErrorFromErrno(intErrno, bMissingFolder);
    }
    // A folder has no second name.
    if (bSecondName && S_ISDIR(stInfo.st_mode))
        return FileErrorCode::PathFileAccess;
    const QByteArray home = DriveTable::EncodeHostPath(HomeTrash());
    QByteArray trash;
    QByteArray infoPath = path;
    // The home trash may not exist yet, so its parent's device is compared; a rename into it then
    // stays on one device.
    if (DeviceOf(ParentOf(home)) == stInfo.st_dev) {
        // mkpath may fail without setting errno; EACCES is used then.
        if (!MakePath(home))
            return FileErrorFromErrno(errno ? errno : EACCES);
        trash = home;
    } else {
        const QByteArray top = TopDirOf(path, stInfo.st_dev);
        trash = TopDirTrash(top);
        if (trash.isEmpty())
            return FileErrorCode::PermissionDenied;
        // Items in a trash at the top of a file system record paths relative to that top.
        infoPath = top == "/" ? path.mid(1) : path.mid(top.size() + 1);
    }
    const QByteArray files = trash + "/files";
    const QByteArray info = trash + "/info";
    if (!MakePrivateDir(files) || !MakePrivateDir(info))
        return FileErrorFromErrno(errno ? errno : EACCES);

    const QByteArray base = ShortName(NameOf(path));
    const QByteArray text =
        // The raw bytes, so that a name that is not UTF-8 still leads back to its file.
        "[Trash Info]\nPath=" + infoPath.toPercentEncoding("/") +
        "\nDeletionDate=" +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")).toLatin1() +
        "\n";
    // Tries "name", then "name.2", "name.3" and so on, up to "name.9999".
    for (int i = 1; i < 10000; ++i) {
        const QByteArray name = i == 1 ? base : base + '.' + QByteArray::number(i);
        const QByteArray infoFile = info + '/' + name + ".trashinfo";
        // O_EXCL claims the name atomically, so two processes trashing at once never share a
        // record.
        const int fd = open(infoFile.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return FileErrorFromErrno(errno);
        }
        const bool bWritten = write(fd, text.constData(), size_t(text.size())) == text.size();
        close(fd);
        const QByteArray target = files + '/' + name;
        struct stat stTaken;
        // The target must not exist yet, because rename would silently replace it.
        if (bWritten && lstat(target.constData(), &stTaken) != 0 &&
            (bSecondName ? linkat(AT_FDCWD, path.constData(), AT_FDCWD, target.constData(), 0)
                         : rename(path.constData(), target.constData())) == 0)
            return 0;
        // A short write is reported as a full disk.
        const int intErrno = bWritten ? errno : ENOSPC;
        unlink(infoFile.constData());
        // If something already holds the name in "files", its record is removed and the next
        // number is tried.
        if (bWritten && lstat(target.constData(), &stTaken) == 0)
            continue;
        return intErrno == EXDEV ? FileErrorCode::PathFileAccess : FileErrorFromErrno(intErrno);
    }
    // Every numbered name from 1 to 9999 was already taken.
    return FileErrorCode::PathFileAccess;
}

} // namespace

} // namespace Trash
