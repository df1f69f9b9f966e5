#include "platform/HostAttributes.h"

#include "platform/Platform.h"

#include <cerrno>
#include <sys/xattr.h>

namespace HostAttributes {

const char* const AttribName = "user.vaultrix.attrib";
const char* const ArchiveName = "user.vaultrix.archive";

namespace {

// The archive stamp: what the file looked like when it was last backed up. Any write
// changes the modification time or the size, so a stale stamp means "changed".
QByteArray ArchiveStamp(const struct stat& stInfo)
{
    const qint64 lngNanos =
        qint64(stInfo.st_mtim.tv_sec) * 1000000000LL + qint64(stInfo.st_mtim.tv_nsec);
    return QByteArray::number(lngNanos) + ' ' + QByteArray::number(qint64(stInfo.st_size));
}

QByteArray ReadXattr(const QByteArray& path, const char* name)
{
    char buffer[64];
    const ssize_t intLen = lgetxattr(path.constData(), name, buffer, sizeof buffer);
    return intLen > 0 ? QByteArray(buffer, int(intLen)) : QByteArray();
}

bool WriteXattr(const QByteArray& path, const char* name, const QByteArray& value)
{
    if (value.isEmpty()) {
        if (lremovexattr(path.constData(), name) == 0 || errno == ENODATA)
            return true;
        // Nothing can be stored here, so nothing is there to remove either.
        return errno == ENOTSUP;
    }
    return lsetxattr(path.constData(), name, value.constData(), size_t(value.size()), 0) == 0;
}

} // namespace

int Read(const QByteArray& path, const struct stat& stInfo)
{
    int intAttr = 0;
    if (S_ISDIR(stInfo.st_mode))
        intAttr |= Attr::Directory;
    if (!S_ISLNK(stInfo.st_mode) && (stInfo.st_mode & 0222) == 0)
        intAttr |= Attr::ReadOnly;
    intAttr |= ReadXattr(path, AttribName).toInt() & (Attr::Hidden | Attr::System);
    if (ReadXattr(path, ArchiveName) != ArchiveStamp(stInfo))
        intAttr |= Attr::Archive;
    return intAttr;
}

bool Write(const QByteArray& path, int intAttributes)
{
    struct stat stInfo;
    if (lstat(path.constData(), &stInfo) != 0)
        return false;
    const int intOld = Read(path, stInfo);
    const bool bLink = S_ISLNK(stInfo.st_mode);
    bool bOk = true;
    int intErrno = 0;
    auto note = [&](bool bStep) {
        if (!bStep && bOk) {
            bOk = false;
            intErrno = errno;
        }
    };

    // Permission bits go first when the file becomes writable and last when it becomes
    // read-only: without write permission an owner may not change its extended attributes.
    const bool bWantReadOnly = intAttributes & Attr::ReadOnly;
    const bool bWasReadOnly = intOld & Attr::ReadOnly;
    if (!bLink && bWasReadOnly && !bWantReadOnly)
        note(chmod(path.constData(), (stInfo.st_mode & 07777) | S_IWUSR) == 0);

    const int intHiddenSystem = intAttributes & (Attr::Hidden | Attr::System);
    if (intHiddenSystem != (intOld & (Attr::Hidden | Attr::System))) {
        note(WriteXattr(path, AttribName,
                        intHiddenSystem ? QByteArray::number(intHiddenSystem) : QByteArray()));
    }
    const bool bWantArchive = intAttributes & Attr::Archive;
    if (bWantArchive != bool(intOld & Attr::Archive)) {
        struct stat stNow;
        if (lstat(path.constData(), &stNow) != 0)
            note(false);
        else
            note(WriteXattr(path, ArchiveName, bWantArchive ? QByteArray() : ArchiveStamp(stNow)));
    }

    if (!bLink && !bWasReadOnly && bWantReadOnly)
        note(chmod(path.constData(), stInfo.st_mode & 07777 & ~0222) == 0);
    if (!bOk)
        errno = intErrno;
    return bOk;
}

} // namespace HostAttributes
