#include "platform/HostAttributes.h"

#include "platform/NarrowDrive.h"
#include "platform/Platform.h"
#include "platform/VolumeStore.h"

#include <QCryptographicHash>
#include <QList>
#include <QString>

#include <atomic>
#include <fcntl.h>
#include <sys/syscall.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/xattr.h>
#include <unistd.h>

namespace HostAttributes {

const char* const AttribName = "user.vaultrix.attrib";
const char* const ArchiveName = "user.vaultrix.archive";
const char* const PartialName = "user.vaultrix.partial";
const char* const ArchiveRecord = "archive";
const char* const PartialRecord = "partial";
const char* const ModeRecord = "mode";
const char* const AttribRecord = "attrib";

namespace {

// The change time the stamp's own write gives the file lies within this much after the
// moment the stamp names (the write, and the write bit lent for it, take that long at
// most); the file system's clock may also run a little behind ours.
constexpr qint64 StampWriteWindowNs = 1LL * 1000000000LL;
constexpr qint64 StampClockSlackNs = 2LL * 1000000000LL;
// exFAT keeps whole seconds and FAT even ones: a file rewritten in the second its stamp was
// written keeps the time and, often, the size the stamp names. Only a stamp written at
// least this long after the file's last change may stand for its content.
constexpr qint64 CoarseTimeNs = 2LL * 1000000000LL;
// A source backed up into more backup folders than this keeps the stamps of the latest.
constexpr int MaxCopyKeys = 10;

qint64 MtimeNs(const struct stat& stInfo)
{
    return qint64(stInfo.st_mtim.tv_sec) * 1000000000LL + qint64(stInfo.st_mtim.tv_nsec);
}

qint64 NowNs()
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// A stamp as read back, of either place: the state it names, when it was written, and the
// copies it stands for (none for a stamp of the older forms or one the attribute tool wrote).
struct Stamp
{
    bool bValid = false;
    bool bStampedKnown = false;
    qint64 lngMtime = 0;
    qint64 lngSize = 0;
    quint64 lngInode = 0;
    quint64 lngDevice = 0;
    qint64 lngStamped = 0;
    QList<QByteArray> lstKeys;
};

Stamp ParseAttributeStamp(const QByteArray& value)
{
    Stamp stamp;
    const bool bV2 = value.size() == 42 && value.startsWith("v2");
    const bool bV3 = value.size() >= 42 && (value.size() - 42) % 8 == 0 && value.startsWith("v3");
    if (!bV2 && !bV3)
        return stamp;
    auto number = [&value](int intIndex) {
        quint64 lngValue = 0;
        for (int i = 7; i >= 0; --i)
            lngValue = (lngValue << 8) | quint8(value.at(2 + 8 * intIndex + i));
        return lngValue;
    };
    stamp.bValid = stamp.bStampedKnown = true;
    stamp.lngMtime = qint64(number(0));
    stamp.lngSize = qint64(number(1));
    stamp.lngInode = number(2);
    stamp.lngDevice = number(3);
    stamp.lngStamped = qint64(number(4));
    for (qsizetype i = 42; bV3 && i < value.size(); i += 8)
        stamp.lstKeys << value.mid(i, 8);
    return stamp;
}

// The attribute stamp describes the file as it is now.
bool AttributeStampHolds(const Stamp& stamp, const struct stat& stInfo)
{
    if (!stamp.bValid || stamp.lngMtime != MtimeNs(stInfo) ||
        stamp.lngSize != qint64(stInfo.st_size) || stamp.lngInode != quint64(stInfo.st_ino) ||
        stamp.lngDevice != quint64(stInfo.st_dev))
        return false;
    // Writing the stamp is the last change the file saw: a change after it (a copy put
    // back over the file with its old time and its attributes, as "cp -a" does in place)
    // moves the change time on.
    const qint64 lngChanged =
        qint64(stInfo.st_ctim.tv_sec) * 1000000000LL + qint64(stInfo.st_ctim.tv_nsec);
    return lngChanged >= stamp.lngStamped - StampClockSlackNs &&
           lngChanged <= stamp.lngStamped + StampWriteWindowNs;
}

// The stamp kept in the state store: time and size, the file being named by its place; then
// when it was written and the copies it stands for. Older stores hold the first two alone.
QByteArray StoreStamp(const struct stat& stInfo, qint64 lngStamped,
                      const QList<QByteArray>& lstKeys)
{
    QByteArray keys;
    for (const QByteArray& key : lstKeys)
        keys += (keys.isEmpty() ? "" : ",") + key.toHex();
    QByteArray text = QByteArray::number(MtimeNs(stInfo)) + ' ' +
                      QByteArray::number(qint64(stInfo.st_size)) + ' ' +
                      QByteArray::number(lngStamped);
    if (!keys.isEmpty())
        text += ' ' + keys;
    return text;
}

Stamp ParseStoreStamp(const QByteArray& value)
{
    Stamp stamp;
    const QList<QByteArray> lstFields = value.split(' ');
    if (lstFields.size() < 2 || lstFields.size() > 4)
        return stamp;
    bool bMtime = false, bSize = false;
    stamp.lngMtime = lstFields[0].toLongLong(&bMtime);
    stamp.lngSize = lstFields[1].toLongLong(&bSize);
    stamp.bValid = bMtime && bSize;
    if (lstFields.size() >= 3)
        stamp.lngStamped = lstFields[2].toLongLong(&stamp.bStampedKnown);
    if (lstFields.size() == 4) {
        for (const QByteArray& key : lstFields[3].split(','))
            stamp.lstKeys << QByteArray::fromHex(key);
    }
    return stamp;
}

// Without a file's identity to go by, time and size must match, and the stamp must have
// been written after the file's time could no longer stay the same through a rewrite. A
// stamp of the older form, which does not say when it was written, is taken on its time
// and size alone.
bool StoreStampHolds(const Stamp& stamp, const struct stat& stInfo)
{
    if (!stamp.bValid || stamp.lngMtime != MtimeNs(stInfo) ||
        stamp.lngSize != qint64(stInfo.st_size))
        return false;
    return !stamp.bStampedKnown || stamp.lngStamped - stamp.lngMtime >= CoarseTimeNs;
}

// Current for the copy whose key is given, or, without a key, for some copy (the archive
// attribute as the attribute tool shows it). A stamp that names no copy stands for none.
bool StandsFor(const Stamp& stamp, const QByteArray& copyKey)
{
    return copyKey.isEmpty() || stamp.lstKeys.contains(copyKey);
}

// The copies a new stamp of stStamped goes on standing for: those of the stamp there now,
// when it is current and names the same state; the new copy is added last.
QList<QByteArray> KeysAfter(const Stamp& old, bool bHolds, const struct stat& stStamped,
                            const QByteArray& copyKey)
{
    QList<QByteArray> lstKeys;
    if (bHolds && old.lngMtime == MtimeNs(stStamped) && old.lngSize == qint64(stStamped.st_size))
        lstKeys = old.lstKeys;
    if (!copyKey.isEmpty()) {
        lstKeys.removeAll(copyKey);
        lstKeys << copyKey;
    }
    while (lstKeys.size() > MaxCopyKeys)
        lstKeys.removeFirst();
    return lstKeys;
}

QByteArray ReadXattr(const QByteArray& path, const char* name)
{
    char buffer[64];
    const ssize_t intLen = lgetxattr(path.constData(), name, buffer, sizeof buffer);
    return intLen > 0 ? QByteArray(buffer, int(intLen)) : QByteArray();
}

bool WriteXattrOnce(const char* path, const char* name, const QByteArray& value)
{
    if (value.isEmpty()) {
        if (lremovexattr(path, name) == 0 || errno == ENODATA)
            return true;
        // Nothing can be stored here, so nothing is there to remove either.
        return errno == ENOTSUP;
    }
    return lsetxattr(path, name, value.constData(), size_t(value.size()), 0) == 0;
}

// The write bits "chmod +w" would add: those the umask does not take away, and the
// owner's at least, so that the file really becomes writable to its user.
mode_t WriteBitsAllowed()
{
    return (0222 & ~CurrentUmask()) | S_IWUSR;
}

} // namespace

// The stamp is "v3", five numbers of eight bytes each, least significant byte first, and
// the eight-byte keys of the copies it stands for: 50 bytes for a source with one backup
// folder, which ext4 keeps inside the inode beside a small attribute of ours, so that
// reading it costs no disk block of its own (a text of the same numbers did not fit).
QByteArray ArchiveStampText(qint64 lngMtimeNs, qint64 lngSize, quint64 lngInode, quint64 lngDevice,
                            qint64 lngStampedNs, const QList<QByteArray>& lstCopyKeys)
{
    QByteArray stamp("v3");
    for (const quint64 lngValue : {quint64(lngMtimeNs), quint64(lngSize), lngInode, lngDevice,
                                   quint64(lngStampedNs)}) {
        for (int i = 0; i < 8; ++i)
            stamp += char((lngValue >> (8 * i)) & 0xff);
    }
    for (const QByteArray& key : lstCopyKeys)
        stamp += key.leftJustified(8, '\0', true);
    return stamp;
}

bool ArchiveStampMatches(const QByteArray& stamp, const struct stat& stInfo,
                         const QByteArray& copyKey)
{
    const Stamp parsed = ParseAttributeStamp(stamp);
    return AttributeStampHolds(parsed, stInfo) && StandsFor(parsed, copyKey);
}

QByteArray CopyPlaceKey(const QString& strCopyPath)
{
    QString strPlace = strCopyPath;
    while (strPlace.size() > 3 && strPlace.endsWith(QLatin1Char('\\')))
        strPlace.chop(1);
    // Paths name the same place whatever their case, as everywhere in the program.
    return QCryptographicHash::hash(strPlace.toCaseFolded().toUtf8(), QCryptographicHash::Sha1)
        .left(8);
}

bool RefusesAttributes(const QByteArray& path, int intErrno)
{
    if (intErrno == ENOTSUP || intErrno == EOPNOTSUPP)
        return true;
    NarrowDrive::Limits limits;
    return NarrowDrive::TestLimits(path, &limits) && limits.noXattr;
}

bool HasCurrentArchiveStamp(const QByteArray& path, const struct stat& stInfo,
                            const char* pszAccessPath, VolumeStore::FolderRecords* pFolderRecords,
                            const QByteArray& copyKey)
{
    const char* pszPath = pszAccessPath ? pszAccessPath : path.constData();
    char stored[128];
    ssize_t intLen = -1;
    NarrowDrive::Limits seam;
    const bool bSeamRefuses = NarrowDrive::TestLimits(path, &seam) && seam.noXattr;
    if (!bSeamRefuses)
        intLen = lgetxattr(pszPath, ArchiveName, stored, sizeof stored);
    if (intLen > 0)
        return ArchiveStampMatches(QByteArray(stored, int(intLen)), stInfo, copyKey);
    if (!bSeamRefuses && errno != ENOTSUP && errno != EOPNOTSUPP)
        return false;
    if (S_ISLNK(stInfo.st_mode))
        return false;
    const qsizetype intSlash = path.lastIndexOf('/');
    const QByteArray recorded =
        pFolderRecords && intSlash >= 0
            ? pFolderRecords->Read(path.constData() + intSlash + 1, ArchiveRecord)
            : VolumeStore::Read(path, ArchiveRecord);
    const Stamp parsed = ParseStoreStamp(recorded);
    return StoreStampHolds(parsed, stInfo) && StandsFor(parsed, copyKey);
}

bool WriteArchiveStamp(const QByteArray& path, bool bStamp, const struct stat& stStamped,
                       const struct stat* pKnown, const char* pszAccessPath,
                       const QByteArray& copyKey)
{
    const char* pszPath = pszAccessPath ? pszAccessPath : path.constData();
    NarrowDrive::Limits seam;
    const bool bSeamRefuses = NarrowDrive::TestLimits(path, &seam) && seam.noXattr;
    const qint64 lngNow = NowNs();
    if (!bSeamRefuses) {
        QByteArray value;
        if (bStamp) {
            // The copies the stamp there stands for keep it while the file is still what
            // they hold; the file as it is now decides that, not the state being stamped.
            Stamp old;
            bool bHolds = false;
            char stored[128];
            const ssize_t intLen = lgetxattr(pszPath, ArchiveName, stored, sizeof stored);
            struct stat stNow;
            if (intLen > 0 && (pKnown || lstat(pszPath, &stNow) == 0)) {
                old = ParseAttributeStamp(QByteArray(stored, int(intLen)));
                bHolds = AttributeStampHolds(old, pKnown ? *pKnown : stNow) &&
                         old.lngInode == quint64(stStamped.st_ino) &&
                         old.lngDevice == quint64(stStamped.st_dev);
            }
            value = ArchiveStampText(MtimeNs(stStamped), qint64(stStamped.st_size),
                                     quint64(stStamped.st_ino), quint64(stStamped.st_dev), lngNow,
                                     KeysAfter(old, bHolds, stStamped, copyKey));
        }
        // Removing succeeds where no attribute can be stored: the store is asked then.
        if (WriteExtendedAttribute(pszPath, ArchiveName, value, pKnown) &&
            (bStamp || lgetxattr(pszPath, ArchiveName, nullptr, 0) >= 0 || errno == ENODATA))
            return true;
        if (errno != ENOTSUP && errno != EOPNOTSUPP)
            return false;
    }
    // A link has no stamp of its own in the store: it is copied every time, as it is
    // where attributes are refused.
    if (S_ISLNK(stStamped.st_mode))
        return !bStamp;
    if (!bStamp)
        return VolumeStore::Write(path, ArchiveRecord, QByteArray());
    const Stamp old = ParseStoreStamp(VolumeStore::Read(path, ArchiveRecord));
    const bool bHolds = old.bStampedKnown && StoreStampHolds(old, stStamped);
    return VolumeStore::Write(
        path, ArchiveRecord,
        StoreStamp(stStamped, lngNow, KeysAfter(old, bHolds, stStamped, copyKey)));
}

mode_t CurrentUmask()
{
    mode_t mask = 022;
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[128];
        while (std::fgets(line, sizeof line, status)) {
            unsigned int intMask = 0;
            if (std::sscanf(line, "Umask: %o", &intMask) == 1) {
                mask = mode_t(intMask);
                break;
            }
        }
        std::fclose(status);
    }
    return mask;
}

bool ChangeModeChecked(int dirFd, const char* name, const struct stat& stExpected, mode_t mode)
{
    const int intFd = openat(dirFd, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (intFd < 0)
        return false;
    bool bOk = false;
    struct stat stNow;
    if (fstat(intFd, &stNow) != 0) {
        // errno as fstat left it
    } else if (S_ISLNK(stNow.st_mode) || (stNow.st_mode & S_IFMT) != (stExpected.st_mode & S_IFMT) ||
               stNow.st_ino != stExpected.st_ino || stNow.st_dev != stExpected.st_dev) {
        errno = ELOOP;
    } else {
        // The handle itself takes the change where the kernel allows it (fchmodat2 with an
        // empty path); older kernels reach the very same item through the handle's /proc name.
        static std::atomic<bool> s_bNoEmptyPath{false};
        bool bDone = false;
        if (!s_bNoEmptyPath.load(std::memory_order_relaxed)) {
            constexpr long FchmodatTwo = 452;
            if (syscall(FchmodatTwo, intFd, "", mode, AT_EMPTY_PATH) == 0)
                bOk = bDone = true;
            else if (errno == ENOSYS || errno == EINVAL)
                s_bNoEmptyPath = true;
            else
                bDone = true;
        }
        if (!bDone) {
            char szProc[40];
            std::snprintf(szProc, sizeof szProc, "/proc/self/fd/%d", intFd);
            bOk = chmod(szProc, mode) == 0;
        }
    }
    const int intErrno = errno;
    close(intFd);
    errno = intErrno;
    return bOk;
}

bool WriteExtendedAttribute(const char* path, const char* name, const QByteArray& value,
                            const struct stat* pKnown)
{
    if (WriteXattrOnce(path, name, value))
        return true;
    const int intErrno = errno;
    struct stat stInfo;
    if (pKnown)
        stInfo = *pKnown;
    else if (lstat(path, &stInfo) != 0) {
        errno = intErrno;
        return false;
    }
    // Only a plain file or folder of ours that lacks the owner's write bit is helped; a
    // link, or a file of another user, keeps the failure.
    const bool bLend = (intErrno == EACCES || intErrno == EPERM) &&
                       (S_ISREG(stInfo.st_mode) || S_ISDIR(stInfo.st_mode)) &&
                       stInfo.st_uid == geteuid() && !(stInfo.st_mode & S_IWUSR);
    if (!bLend) {
        errno = intErrno;
        return false;
    }
    const mode_t mode = stInfo.st_mode & 07777;
    if (!ChangeModeChecked(AT_FDCWD, path, stInfo, mode | S_IWUSR)) {
        errno = intErrno;
        return false;
    }
    const bool bOk = WriteXattrOnce(path, name, value);
    const int intWriteErrno = errno;
    // Taken back whatever the write gave: the file must not stay writable.
    const bool bRestored = ChangeModeChecked(AT_FDCWD, path, stInfo, mode);
    if (!bOk) {
        errno = intWriteErrno;
        return false;
    }
    return bRestored;
}

int Read(const QByteArray& path, const struct stat& stInfo)
{
    int intAttr = 0;
    const int intAttribValue = ReadXattr(path, AttribName).toInt();
    // A folder's read-only bit is kept in the attribute, its permissions are its own: a
    // read-only folder on the desktop still takes new files.
    if (S_ISDIR(stInfo.st_mode))
        intAttr |= Attr::Directory | (intAttribValue & Attr::ReadOnly);
    else if (!S_ISLNK(stInfo.st_mode) && (stInfo.st_mode & 0222) == 0)
        intAttr |= Attr::ReadOnly;
    intAttr |= intAttribValue & (Attr::Hidden | Attr::System);
    if (!HasCurrentArchiveStamp(path, stInfo))
        intAttr |= Attr::Archive;
    return intAttr;
}

bool Write(const QByteArray& path, int intAttributes)
{
    struct stat stInfo;
    if (lstat(path.constData(), &stInfo) != 0)
        return false;
    const int intOld = Read(path, stInfo);
    // Only a file's read-only bit is its permissions; a folder's lives in the attribute.
    const bool bLink = S_ISLNK(stInfo.st_mode) || S_ISDIR(stInfo.st_mode);
    const int intAttribBits = Attr::Hidden | Attr::System |
                              (S_ISDIR(stInfo.st_mode) ? Attr::ReadOnly : 0);
    bool bOk = true;
    int intErrno = 0;
    auto note = [&](bool bStep) {
        if (!bStep && bOk) {
            bOk = false;
            intErrno = errno;
        }
    };

    // Permission bits go first when the file becomes writable and last when it becomes
    // read-only, so that the attribute writes between need no lent write bit. Writable
    // again means what "chmod +w" gives: write bits where the umask allows them.
    const bool bWantReadOnly = intAttributes & Attr::ReadOnly;
    const bool bWasReadOnly = intOld & Attr::ReadOnly;
    if (!bLink && bWasReadOnly && !bWantReadOnly)
        note(ChangeModeChecked(AT_FDCWD, path.constData(), stInfo,
                               (stInfo.st_mode & 07777) | WriteBitsAllowed()));

    const int intHiddenSystem = intAttributes & intAttribBits;
    if (intHiddenSystem != (intOld & intAttribBits)) {
        // Bits of the attribute this call does not write (the tool's own) are kept.
        const int intValue =
            (ReadXattr(path, AttribName).toInt() & ~intAttribBits) | intHiddenSystem;
        note(WriteExtendedAttribute(path.constData(), AttribName,
                                    intValue ? QByteArray::number(intValue) : QByteArray()));
    }
    const bool bWantArchive = intAttributes & Attr::Archive;
    if (bWantArchive != bool(intOld & Attr::Archive)) {
        struct stat stNow;
        if (lstat(path.constData(), &stNow) != 0)
            note(false);
        else
            note(WriteArchiveStamp(path, !bWantArchive, stNow, &stNow));
    }

    if (!bLink && !bWasReadOnly && bWantReadOnly)
        note(ChangeModeChecked(AT_FDCWD, path.constData(), stInfo,
                               stInfo.st_mode & 07777 & ~0222));
    if (!bOk)
        errno = intErrno;
    return bOk;
}

} // namespace HostAttributes
