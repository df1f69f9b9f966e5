#include "platform/TreeAttributes.h"

#include "platform/HostAttributes.h"
#include "platform/Platform.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/syscall.h>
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
        m_stInfo = stInfo;
        m_bLent = HostAttributes::ChangeModeChecked(AT_FDCWD, path.constData(), stInfo,
                                                    m_mode | S_IWUSR);
    }
    ~WriteBitLoan()
    {
        if (m_bLent) {
            const int intErrno = errno;
            HostAttributes::ChangeModeChecked(AT_FDCWD, m_path.constData(), m_stInfo, m_mode);
            errno = intErrno;
        }
    }
    WriteBitLoan(const WriteBitLoan&) = delete;
    WriteBitLoan& operator=(const WriteBitLoan&) = delete;

private:
    QByteArray m_path;
    struct stat m_stInfo = {};
    mode_t m_mode = 0;
    bool m_bLent = false;
};

// The raw value of the attribute the tool writes for the wanted bits: hidden, system, a
// folder's read-only bit, and the tool's own archive bit where the backup's stamp still
// reads as set. Bits it does not know are kept.
int AttribValueFor(int intRaw, int intStampAttr, int intAttributes, bool bFolder)
{
    const int intOwn = Attr::Hidden | Attr::System | ToolArchiveCleared |
                       (bFolder ? Attr::ReadOnly : 0);
    int intValue = (intRaw & ~intOwn) | (intAttributes & (Attr::Hidden | Attr::System));
    if (bFolder)
        intValue |= intAttributes & Attr::ReadOnly;
    if (!(intAttributes & Attr::Archive) && (intStampAttr & Attr::Archive))
        intValue |= ToolArchiveCleared;
    return intValue;
}

// The archive bit handed to HostAttributes::Write: set when wanted (the stamp goes), else as
// the stamp already reads, so that no stamp is ever written here.
int ArchiveToPass(int intStampAttr, int intAttributes)
{
    return (intAttributes & Attr::Archive) || (intStampAttr & Attr::Archive) ? Attr::Archive : 0;
}

bool WriteFolder(const QByteArray& path, const struct stat& stInfo, int intAttributes)
{
    const int intOld = Read(path, stInfo);
    constexpr int Shown = FolderXattrBits | Attr::Archive;
    if ((intOld & Shown) == (intAttributes & Shown))
        return true;
    WriteBitLoan loan(path, stInfo);
    const int intStamp = HostAttributes::Read(path, stInfo);
    const int intRaw = ReadAttribValue(path);
    const int intValue = AttribValueFor(intRaw, intStamp, intAttributes, true);
    if (intValue != intRaw && !WriteAttribValue(path, intValue))
        return false;
    if ((intAttributes & Attr::Archive) && !(intStamp & Attr::Archive)) {
        // The backup's stamp goes; everything else is handed back as it now is.
        struct stat stNow;
        if (lstat(path.constData(), &stNow) != 0)
            return false;
        const int intCurrent = HostAttributes::Read(path, stNow);
        return HostAttributes::Write(path, (intCurrent & ~Attr::Directory) | Attr::Archive);
    }
    return true;
}

bool WriteAnyFile(const QByteArray& path, const struct stat& stInfo, int intAttributes)
{
    const int intStamp = HostAttributes::Read(path, stInfo);
    const int intRaw = ReadAttribValue(path);
    const bool bWasReadOnly = intStamp & Attr::ReadOnly;
    const bool bWantReadOnly = intAttributes & Attr::ReadOnly;
    const int intValue = AttribValueFor(intRaw, intStamp, intAttributes, false);
    // What HostAttributes::Write gets: the attribute is already as wanted by then, so it
    // does not write it again, and the archive bit never asks for a stamp.
    const int intPass = (intAttributes & (Attr::Hidden | Attr::System)) |
                        ArchiveToPass(intStamp, intAttributes);
    if (bWasReadOnly && !bWantReadOnly) {
        // Made writable the way "chmod +w" would, not for the owner alone.
        if (!HostAttributes::ChangeModeChecked(AT_FDCWD, path.constData(), stInfo,
                                               (stInfo.st_mode & 07777) | WritableBits()))
            return false;
        if (intValue != intRaw && !WriteAttribValue(path, intValue))
            return false;
        return HostAttributes::Write(path, intPass);
    }
    if (bWasReadOnly && bWantReadOnly) {
        const bool bStampGoes = (intPass & Attr::Archive) && !(intStamp & Attr::Archive);
        if (intValue == intRaw && !bStampGoes)
            return true;
        WriteBitLoan loan(path, stInfo);
        if (intValue != intRaw && !WriteAttribValue(path, intValue))
            return false;
        return HostAttributes::Write(path, intPass);
    }
    if (intValue != intRaw && !WriteAttribValue(path, intValue))
        return false;
    return HostAttributes::Write(path, intPass | (bWantReadOnly ? Attr::ReadOnly : 0));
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
    if (ReadAttribValue(path) & ToolArchiveCleared)
        return intAttr & ~Attr::Archive;
    return intAttr;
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
    return Read(path, stInfo);
}

bool WriteFile(const QByteArray& path, const struct stat& stInfo, int intOld, int intAttributes)
{
    constexpr int Kept = Attr::ReadOnly | Attr::Archive;
    // Hidden and system alone on a writable file: one extended attribute, nothing else.
    if ((intOld & Kept) == (intAttributes & Kept) && !(intOld & Attr::ReadOnly) &&
        S_ISREG(stInfo.st_mode)) {
        const int intRaw = ReadAttribValue(path);
        return WriteAttribValue(path, (intRaw & ~(Attr::Hidden | Attr::System)) |
                                          (intAttributes & (Attr::Hidden | Attr::System)));
    }
    return Write(path, stInfo, intAttributes);
}

bool SetFileReadOnlyAt(int dirFd, const char* name, const struct stat& stInfo, bool bReadOnly)
{
    if (!S_ISREG(stInfo.st_mode)) {
        errno = ELOOP;
        return false;
    }
    const mode_t intMode = stInfo.st_mode & 07777;
    return HostAttributes::ChangeModeChecked(
        dirFd, name, stInfo, bReadOnly ? (intMode & ~mode_t(0222)) : (intMode | WritableBits()));
}

} // namespace TreeAttributes
