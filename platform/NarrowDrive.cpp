/*
 * Works out what the file system under a file or path cannot store, and rewrites names to fit such
 * drives. Limits come from the statfs type of an open descriptor: FAT, exFAT, and FUSE drivers the
 * mount table calls fuseblk. Limits from the test seam in the environment are merged on top of
 * these. Path lookups first walk up to the nearest existing folder. Substitute maps each refused
 * byte to a three-byte UTF-8 private-use character and Original maps it back, taking dot and blank
 * substitutes as real only in a trailing run. The parsed seam and the FUSE type cache are
 * process-wide, each behind its own mutex.
 */
#include "platform/NarrowDrive.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QString>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace NarrowDrive {

namespace {

// File system type numbers that LimitsOf compares with f_type; FatLargestFile is the size limit
// reported for FAT.
constexpr long MsdosMagic = 0x4d44;
constexpr long ExfatMagic = 0x2011BAB0;
constexpr long FuseMagic = 0x65735546;
constexpr qint64 FatLargestFile = 0xFFFFFFFFLL;
constexpr unsigned int FirstSubstitute = 0xF000;

bool IsRefusedChar(unsigned char ch)
{
    // Control bytes 1 to 31 and the eight listed characters count as refused.
    return (ch >= 0x01 && ch <= 0x1F) || std::strchr("\\:*?\"<>|", ch) != nullptr;
}

void AppendSubstitute(QByteArray& out, unsigned char ch)
{
    // Writes U+F000 + ch as three UTF-8 bytes. Example: ':' (0x3A) gives U+F03A, written EF 80 BA.
    const unsigned int code = FirstSubstitute + ch;
    out += char(0xE0 | (code >> 12));
    out += char(0x80 | ((code >> 6) & 0x3F));
    out += char(0x80 | (code & 0x3F));
}

// The character a substitute at i stands for, 0 when no substitute starts there.
unsigned char SubstituteAt(const QByteArray& name, qsizetype i)
{
    // Three bytes are needed from i. Only a lead byte EF with two continuation bytes qualifies,
    // and the code point must lie between U+F000 and U+F07F, the range left for 7-bit characters.
    if (i + 3 > name.size())
        return 0;
    const auto b0 = static_cast<unsigned char>(name[i]);
    const auto b1 = static_cast<unsigned char>(name[i + 1]);
    const auto b2 = static_cast<unsigned char>(name[i + 2]);
    if (b0 != 0xEF || (b1 & 0xC0) != 0x80 || (b2 & 0xC0) != 0x80)
        return 0;
    const unsigned int code = 0xF000 | ((b1 & 0x3F) << 6) | (b2 & 0x3F);
    if (code < FirstSubstitute || code > FirstSubstitute + 0x7F)
        return 0;
    return static_cast<unsigned char>(code - FirstSubstitute);
}

// The parsed seam kept together with the raw text it came from, so that a changed variable is
// noticed.
struct Seam
{
    QByteArray raw;
    QList<QPair<QByteArray, Limits>> folders;
};

QMutex s_seamMutex;
Seam s_seam;

void ParseSeam(const char* pszRaw)
{
    s_seam.raw = pszRaw;
    s_seam.folders.clear();
    // Example: "/mnt/a/=names,max:100;/b=noxattr" gives /mnt/a with refused names and a 100-byte
    // largest file, and /b without attributes. A part without = or not starting with / is skipped,
    // the last = splits the folder from its flags, and unknown flags are ignored.
    for (const QByteArray& part : s_seam.raw.split(';')) {
        const qsizetype intEq = part.lastIndexOf('=');
        if (intEq <= 0 || !part.startsWith('/'))
            continue;
        QByteArray folder = part.left(intEq);
        // Trailing slashes are dropped, but / on its own stays.
        while (folder.size() > 1 && folder.endsWith('/'))
            folder.chop(1);
        Limits limits;
        for (const QByteArray& flag : part.mid(intEq + 1).split(',')) {
            if (flag == "noxattr")
                limits.noXattr = true;
            else if (flag == "names")
                limits.refusedNames = true;
            else if (flag == "nocase")
                limits.ignoresCase = true;
            else if (flag.startsWith("max:"))
                limits.maxFileSize = flag.mid(4).toLongLong();
        }
        s_seam.folders.append({folder, limits});
    }
}

void Merge(Limits& into, const Limits& more)
{
    // A limit from either side holds. Of two positive size limits the smaller wins, and 0 yields
    // to any positive one: 100 merged with 50 gives 50, and 0 merged with 4096 gives 4096.
    into.noXattr = into.noXattr || more.noXattr;
    into.refusedNames = into.refusedNames || more.refusedNames;
    into.ignoresCase = into.ignoresCase || more.ignoresCase;
    if (more.maxFileSize > 0 && (into.maxFileSize == 0 || more.maxFileSize < into.maxFileSize))
        into.maxFileSize = more.maxFileSize;
}

// One result per device, empty ones included, so the mount table is read at most once per device
// for the life of the process.
QMutex s_fuseMutex;
QHash<dev_t, QByteArray> s_fuseTypes;

// The type the mount table gives the FUSE file system on the device ("fuseblk" for a
// user-space driver of a disk: exFAT, NTFS).
QByteArray FuseType(dev_t device)
{
    QMutexLocker lock(&s_fuseMutex);
    const auto found = s_fuseTypes.constFind(device);
    if (found != s_fuseTypes.cend())
        return *found;
    QByteArray type;
    if (FILE* file = std::fopen("/proc/self/mountinfo", "re")) {
        char line[4096];
        // A mountinfo line carries major:minor as its third field and the file system type right
        // after the lone - separator.
        const QByteArray numbers =
            QByteArray::number(major(device)) + ':' + QByteArray::number(minor(device));
        while (std::fgets(line, sizeof line, file)) {
            const QList<QByteArray> fields = QByteArray(line).split(' ');
            const qsizetype intDash = fields.indexOf("-");
            if (fields.size() > 3 && fields[2] == numbers && intDash > 0 &&
                intDash + 1 < fields.size()) {
                type = fields[intDash + 1];
                break;
            }
        }
        std::fclose(file);
    }
    s_fuseTypes.insert(device, type);
    return type;
}

} // namespace

// Returns whether any seam folder is hostPath or a folder above it. The limits of every such
// folder are merged into *pLimits, which is added to and never reset.
bool TestLimits(const QByteArray& hostPath, Limits* pLimits)
{
    const char* pszRaw = std::getenv("VAULTRIX_TEST_NARROW_DRIVES");
    if (!pszRaw || !*pszRaw)
        return false;
    QMutexLocker lock(&s_seamMutex);
    // The seam is reparsed only when the variable's text has changed since the last call.
    if (s_seam.raw != pszRaw)
        ParseSeam(pszRaw);
    bool bFound = false;
    for (const auto& folder : std::as_const(s_seam.folders)) {
        // The slash check keeps /mnt/ab from matching a seam folder /mnt/a.
        if (hostPath == folder.first ||
            (hostPath.startsWith(folder.first) && hostPath.at(folder.first.size()) == '/')) {
            Merge(*pLimits, folder.second);
            bFound = true;
        }
    }
    return bFound;
}

Limits LimitsOf(int fd)
{
    Limits limits;
    struct statfs stFs;
    if (fstatfs(fd, &stFs) == 0) {
        if (stFs.f_type == MsdosMagic) {
            // The fields are noXattr, refusedNames, ignoresCase and maxFileSize, in that order;
            // FAT also caps the file size, exFAT does not.
            limits = {true, true, true, FatLargestFile};
        } else if (stFs.f_type == ExfatMagic) {
            limits = {true, true, true, 0};
        } else if (stFs.f_type == FuseMagic) {
            struct stat stInfo;
            // A user-space disk driver of this kind writes Windows drives: the names they
            // refuse are refused here too. Case and attributes are learnt as they are met.
            if (fstat(fd, &stInfo) == 0 && FuseType(stInfo.st_dev) == "fuseblk")
                limits.refusedNames = true;
        }
    }
    // The seam matches by path, so the descriptor is turned back into one through /proc/self/fd.
    // readlink does not end its text with a NUL, hence the explicit length.
    if (std::getenv("VAULTRIX_TEST_NARROW_DRIVES")) {
        char path[PATH_MAX];
        char link[64];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        const ssize_t intLen = readlink(link, path, sizeof path - 1);
        if (intLen > 0) {
            Limits seam;
            if (TestLimits(QByteArray(path, int(intLen)), &seam))
                Merge(limits, seam);
        }
    }
    return limits;
}

Limits LimitsOfPath(const QByteArray& hostPath)
{
    Limits limits;
    QByteArray folder = hostPath;
    int fd = -1;
    // Walks up to the nearest folder that opens. For /media/stick/new/a.txt with new missing,
    // /media/stick is the folder asked about. A path with no slash left ends the walk with no
    // limits.
    while (!folder.isEmpty()) {
        fd = open(folder.constData(), O_PATH | O_CLOEXEC);
        if (fd >= 0)
            break;
        const qsizetype intSlash = folder.lastIndexOf('/');
        if (intSlash < 0)
            break;
        folder = intSlash == 0 ? QByteArray("/") : folder.left(intSlash);
        // A host path of / itself stops after one failed try of /.
        if (folder == "/" && intSlash == 0 && hostPath == "/")
            break;
    }
    if (fd < 0)
        return limits;
    limits = LimitsOf(fd);
    close(fd);
    // The seam names folders by the path given, which may not be resolved yet.
    TestLimits(hostPath, &limits);
    return limits;
}

bool NeedsSubstitute(const QByteArray& name)
{
    // An empty name, "." and ".." are never substituted.
    if (name.isEmpty() || name == "." || name == "..")
        return false;
    if (name.endsWith('.') || name.endsWith(' '))
        return true;
    for (const char ch : name) {
        if (IsRefusedChar(static_cast<unsigned char>(ch)))
            return true;
    }
    return false;
}

QByteArray Substitute(const QByteArray& name)
{
    if (!NeedsSubstitute(name))
        return name;
    // intTrail is where the trailing run of dots and blanks starts. For "a:b" followed by a dot
    // and a blank (five bytes) it is 3, so the colon, the dot and the blank are substituted while
    // a and b are kept.
    qsizetype intTrail = name.size();
    while (intTrail > 0 && (name.at(intTrail - 1) == '.' || name.at(intTrail - 1) == ' '))
        --intTrail;
    QByteArray out;
    out.reserve(name.size() + 8);
    for (qsizetype i = 0; i < name.size(); ++i) {
        const auto ch = static_cast<unsigned char>(name.at(i));
        if (i >= intTrail || IsRefusedChar(ch))
            AppendSubstitute(out, ch);
        else
            out += char(ch);
    }
    return out;
}

QByteArray Original(const QByteArray& name)
{
    // Without an EF byte the name holds no substitute.
    if (!name.contains("\xEF"))
        return name;
    // Dots and blanks are substituted only at the end of a name: a substitute for one
    // counts only in the trailing run of substitutes, so that any name maps back to the
    // name it was made from.
    qsizetype intTrail = name.size();
    // intTrail moves back over each whole trailing substitute of a dot or a blank.
    while (intTrail >= 3) {
        const unsigned char ch = SubstituteAt(name, intTrail - 3);
        if (ch != '.' && ch != ' ')
            break;
        intTrail -= 3;
    }
    QByteArray out;
    out.reserve(name.size());
    for (qsizetype i = 0; i < name.size();) {
        const unsigned char ch = SubstituteAt(name, i);
        // A substitute is turned back when it stands for a refused character anywhere, or for a
        // dot or blank inside the trailing run. Any other EF sequence is copied byte by byte.
        if (ch && (IsRefusedChar(ch) || (i >= intTrail && (ch == '.' || ch == ' ')))) {
            out += char(ch);
            i += 3;
        } else {
            out += name.at(i++);
        }
    }
    return out;
}

QByteArray FoldCase(const QByteArray& name)
{
    // Pure ASCII is lowered byte by byte; anything else goes through Unicode case folding of the
    // UTF-8 text.
    bool bAscii = true;
    for (const char ch : name)
        bAscii = bAscii && static_cast<unsigned char>(ch) < 0x80;
    if (bAscii)
        return name.toLower();
    return QString::fromUtf8(name).toCaseFolded().toUtf8();
}

} // namespace NarrowDrive
