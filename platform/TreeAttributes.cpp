#include "platform/TreeAttributes.h"

#include "platform/HostAttributes.h"
#include "platform/Platform.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace TreeAttributes {

namespace {

constexpr int FolderXattrBits = Attr::ReadOnly | Attr::Hidden | Attr::System;

// Read from /proc rather than by setting and restoring the umask, which would let a file
// created meanwhile by another thread (a copy at work) get every permission.
mode_t ReadUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    // A /proc file has no size: read it whole rather than line by line up to its "end".
    if (status.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lstLines = status.readAll().split('\n');
        for (const QByteArray& line : lstLines) {
            if (line.startsWith("Umask:")) {
                bool bOk = false;
                const uint intMask = line.mid(6).trimmed().toUInt(&bOk, 8);
                if (bOk)
                    return mode_t(intMask);
            }
        }
    }
    return 022;
}

int ReadAttribValue(const QByteArray& path)
{
    char buffer[32];
    const ssize_t intLen =
        lgetxattr(path.constData(), HostAttributes::AttribName, buffer, sizeof buffer);
    return intLen > 0 ? QByteArray(buffer, int(intLen)).toInt() : 0;
}

bool WriteAttribValue(const QByteArray& path, int intValue)
{
    if (intValue == 0) {
        if (lremovexattr(path.constData(), HostAttributes::AttribName) == 0 || errno == ENODATA)
            return true;
        return errno == ENOTSUP;
    }
    const QByteArray value = QByteArray::number(intValue);
    return lsetxattr(path.constData(), HostAttributes::AttribName, value.constData(),
                     size_t(value.size()), 0) == 0;
}

// Extended attributes of an item without write permission can only be changed by its
// owner after lending the owner's write bit for the moment of the write (only ctime moves).
class WriteBitLoan
{
public:
    WriteBitLoan(const QByteArray& path, const struct stat& stInfo) : m_path(path)
    {
        if ((stInfo.st_mode & S_IWUSR) || stInfo.st_uid != geteuid())
            return;
        m_mode = stInfo.st_mode & 07777;
        m_bLent = chmod(path.constData(), m_mode | S_IWUSR) == 0;
    }
    ~WriteBitLoan()
    {
        if (m_bLent) {
            const int intErrno = errno;
            chmod(m_path.constData(), m_mode);
            errno = intErrno;
        }
    }
    WriteBitLoan(const WriteBitLoan&) = delete;
    WriteBitLoan& operator=(const WriteBitLoan&) = delete;

private:
    QByteArray m_path;
    mode_t m_mode = 0;
    bool m_bLent = false;
};

bool WriteFolder(const QByteArray& path, const struct stat& stInfo, int intAttributes)
{
    const int intOld = Read(path, stInfo);
    const int intWanted = intAttributes & (FolderXattrBits | Attr::Archive);
    if ((intOld & (FolderXattrBits | Attr::Archive)) == intWanted)
        return true;
    WriteBitLoan loan(path, stInfo);
    bool bOk = true;
    if ((intOld & Attr::Archive) != (intWanted & Attr::Archive)) {
        // The archive stamp is the platform's own; hidden, system and the permission-based
        // read-only bit are handed back as they are, so that only the stamp changes.
        struct stat stNow;
        if (lstat(path.constData(), &stNow) != 0)
            return false;
        const int intCurrent = HostAttributes::Read(path, stNow);
        bOk = HostAttributes::Write(path, (intCurrent & ~Attr::Archive & ~Attr::Directory) |
                                              (intWanted & Attr::Archive));
    }
    if (bOk && (ReadAttribValue(path) & FolderXattrBits) != (intWanted & FolderXattrBits))
        bOk = WriteAttribValue(path, intWanted & FolderXattrBits);
    return bOk;
}

bool WriteAnyFile(const QByteArray& path, const struct stat& stInfo, int intAttributes)
{
    const int intOld = HostAttributes::Read(path, stInfo);
    const bool bWasReadOnly = intOld & Attr::ReadOnly;
    const bool bWantReadOnly = intAttributes & Attr::ReadOnly;
    constexpr int Others = Attr::Hidden | Attr::System | Attr::Archive;
    if (bWasReadOnly && !bWantReadOnly) {
        // Made writable the way "chmod +w" would, not for the owner alone.
        if (chmod(path.constData(), (stInfo.st_mode & 07777) | WritableBits()) != 0)
            return false;
        return HostAttributes::Write(path, intAttributes & Others);
    }
    if (bWasReadOnly && bWantReadOnly) {
        if ((intOld & Others) == (intAttributes & Others))
            return true;
        WriteBitLoan loan(path, stInfo);
        return HostAttributes::Write(path, intAttributes & Others);
    }
    return HostAttributes::Write(path, intAttributes & ~Attr::Directory);
}

} // namespace

namespace {
std::atomic<int> s_intWritableBits{-1};
}

void RefreshUmask()
{
    const mode_t intBits = 0222 & ~ReadUmask();
    s_intWritableBits = int(intBits ? intBits : mode_t(S_IWUSR));
}

mode_t WritableBits()
{
    if (s_intWritableBits < 0)
        RefreshUmask();
    return mode_t(s_intWritableBits.load());
}

int Read(const QByteArray& path, const struct stat& stInfo)
{
    const int intAttr = HostAttributes::Read(path, stInfo);
    if (!S_ISDIR(stInfo.st_mode))
        return intAttr;
    return (intAttr & ~Attr::ReadOnly) | (ReadAttribValue(path) & Attr::ReadOnly);
}

bool Write(const QByteArray& path, const struct stat& stInfo, int intAttributes)
{
    if (S_ISLNK(stInfo.st_mode)) {
        errno = EPERM;
        return false;
    }
    if (S_ISDIR(stInfo.st_mode))
        return WriteFolder(path, stInfo, intAttributes);
    return WriteAnyFile(path, stInfo, intAttributes);
}

int ReadFile(const QByteArray& path, const struct stat& stInfo)
{
    char names[8];
    const ssize_t intLen = llistxattr(path.constData(), names, sizeof names);
    if (intLen == 0 || (intLen < 0 && errno == ENOTSUP))
        return ((stInfo.st_mode & 0222) == 0 ? Attr::ReadOnly : 0) | Attr::Archive;
    return HostAttributes::Read(path, stInfo);
}

bool WriteFile(const QByteArray& path, const struct stat& stInfo, int intOld, int intAttributes)
{
    constexpr int Kept = Attr::ReadOnly | Attr::Archive;
    // Hidden and system alone on a writable file: one extended attribute, nothing else.
    if ((intOld & Kept) == (intAttributes & Kept) && !(intOld & Attr::ReadOnly) &&
        S_ISREG(stInfo.st_mode))
        return WriteAttribValue(path, intAttributes & (Attr::Hidden | Attr::System));
    return Write(path, stInfo, intAttributes);
}

bool SetFileReadOnlyAt(int dirFd, const char* name, const struct stat& stInfo, bool bReadOnly)
{
    const mode_t intMode = stInfo.st_mode & 07777;
    const mode_t intNew = bReadOnly ? (intMode & ~mode_t(0222)) : (intMode | WritableBits());
    return fchmodat(dirFd, name, intNew, 0) == 0;
}

} // namespace TreeAttributes
