/*
 * Prepares a target for a restore from a copy and finishes it afterwards. SetAsideDiffering walks
 * the copy and the target side by side and hands each target file or link whose content differs to
 * the trash, or gives it a tagged name beside itself, so that the restore cannot lose it.
 * NotInCopy lists the target items the copy lacks. SettleRestored applies the modes and attributes
 * recorded in the state store and stamps each file whose size and time match the copy. Every walk
 * turns copy names into target names through NameMapping.
 */
#include "platform/RestorePlace.h"

#include "platform/FileError.h"
#include "platform/HostAttributes.h"
#include "platform/NarrowDrive.h"
#include "platform/Platform.h"
#include "platform/Trash.h"
#include "platform/VolumeStore.h"

#include <QHash>
#include <QSet>

#include <algorithm>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace RestorePlace {

namespace {

// In FinalTarget, a chain of 40 links resolves; reading a 41st link ends in ELOOP.
constexpr int MaxLinkHops = 40;

QByteArray ParentOf(const QByteArray& path)
{
    const qsizetype intSlash = path.lastIndexOf('/');
    // A slash at index 0 gives the root: "/home" gives "/", and "/home/a" gives "/home".
    return intSlash <= 0 ? QByteArray("/") : path.left(intSlash);
}

QByteArray NameOf(const QByteArray& path)
{
    // A path ending in '/' gives an empty name, which ResolveFolder refuses.
    return path.mid(path.lastIndexOf('/') + 1);
}

QByteArray Join(const QByteArray& folder, const QByteArray& name)
{
    // ParentOf may return "/", and this check keeps the result from starting with "//".
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

// The folder resolved, the last part kept: a link there is looked at, not followed.
int ResolveFolder(const QByteArray& path, QByteArray* pResolved)
{
    const QByteArray name = NameOf(path);
    if (name.isEmpty() || name == "." || name == "..")
        return FileErrorCode::PathNotFound;
    // realpath resolves every link in the parent, so only the last part of the path can still be a
    // link.
    char* pszReal = realpath(ParentOf(path).constData(), nullptr);
    if (!pszReal)
        return FileErrorFromErrno(errno, true);
    const QByteArray folder(pszReal);
    free(pszReal);
    struct stat stFolder;
    // realpath also succeeds on a file, so the parent must be checked to be a folder.
    if (stat(folder.constData(), &stFolder) != 0 || !S_ISDIR(stFolder.st_mode))
        return FileErrorCode::PathNotFound;
    *pResolved = Join(folder, name);
    return 0;
}

bool ReadLink(const QByteArray& path, QByteArray* pTarget)
{
    QByteArray buffer(PATH_MAX, Qt::Uninitialized);
    const ssize_t intLen = readlink(path.constData(), buffer.data(), size_t(buffer.size()));
    // readlink writes no terminating NUL. A result that fills the whole buffer may have been cut,
    // so it counts as a failure.
    if (intLen < 0 || intLen >= buffer.size())
        return false;
    buffer.truncate(int(intLen));
    *pTarget = buffer;
    return true;
}

// 1 when the two differ, 0 when they hold the same, -1 when the copy cannot be read (the
// restore cannot replace the file with it either).
int Differs(const QByteArray& copy, const struct stat& stCopy, const QByteArray& target,
            const struct stat& stTarget)
{
    // A link compared with a file differs without either being read.
    if (S_ISLNK(stCopy.st_mode) != S_ISLNK(stTarget.st_mode))
        return 1;
    // Links are compared by the text they hold. An unreadable copy link gives -1, and an
    // unreadable target link counts as differing.
    if (S_ISLNK(stCopy.st_mode)) {
        QByteArray copyLink, targetLink;
        if (!ReadLink(copy, &copyLink))
            return -1;
        return ReadLink(target, &targetLink) && copyLink == targetLink ? 0 : 1;
    }
    // O_NONBLOCK keeps the open from waiting if the path has become a pipe since the lstat.
    const int in = open(copy.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (in < 0)
        return -1;
    // The copy is opened before the sizes are compared, so an unreadable copy gives -1 even when
    // the sizes differ.
    if (stCopy.st_size != stTarget.st_size) {
        close(in);
        return 1;
    }
    // The copy keeps its source's time: the same size and time to the nanosecond is the
    // file as it was copied (the archive stamp trusts the same), and a restore over an
    // unchanged tree need not read it twice.
    if (stCopy.st_mtim.tv_sec == stTarget.st_mtim.tv_sec &&
        stCopy.st_mtim.tv_nsec == stTarget.st_mtim.tv_nsec) {
        close(in);
        return 0;
    }
    // A file the user cannot read counts as differing: it is kept rather than lost.
    const int mine = open(target.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (mine < 0) {
        close(in);
        return 1;
    }
    constexpr qsizetype Chunk = 256 * 1024;
    QByteArray a(Chunk, Qt::Uninitialized), b(Chunk, Qt::Uninitialized);
    int intResult = 0;
    // Each chunk of the copy is matched against as many target bytes as it holds. The inner loop
    // refills after short reads, so a short read alone never shows as a difference.
    for (;;) {
        const ssize_t intA = read(in, a.data(), size_t(Chunk));
        if (intA < 0) {
            if (errno == EINTR)
                continue;
            intResult = -1;
            break;
        }
        qsizetype intB = 0;
        while (intB < intA) {
            const ssize_t intRead = read(mine, b.data() + intB, size_t(intA - intB));
            if (intRead < 0 && errno == EINTR)
                continue;
            if (intRead <= 0)
                break;
            intB += intRead;
        }
        // The target ending early or failing to read leaves intB below intA, which counts as
        // differing.
        if (intB != intA || memcmp(a.constData(), b.constData(), size_t(intA)) != 0) {
            intResult = 1;
            break;
        }
        // Both files reached their end in the same round, with every chunk equal.
        if (intA == 0)
            break;
    }
    close(in);
    close(mine);
    return intResult;
}

// "report.docx" with the tag: "report<tag>.docx"; a counter when that name is taken.
QByteArray KeptName(const QByteArray& name, const QByteArray& tag, int intTry)
{
    qsizetype intDot = name.lastIndexOf('.');
    // A name with no dot, or whose only dot is at index 0 (".profile"), keeps its whole self as
    // the stem. With the tag "-kept" and try 2, "report.docx" becomes "report-kept 2.docx".
    if (intDot <= 0)
        intDot = name.size();
    QByteArray stem = name.left(intDot);
    const QByteArray ext = name.mid(intDot);
    QByteArray extra = tag;
    if (intTry > 1)
        extra += ' ' + QByteArray::number(intTry);
    // A name holds at most 255 bytes: the stem gives way, cut at a character boundary.
    const qsizetype intRoom = 255 - extra.size() - ext.size();
    if (stem.size() > intRoom) {
        stem.truncate(qMax<qsizetype>(intRoom, 1));
        // After the cut, trailing UTF-8 continuation bytes (10xxxxxx) go first, then the lead byte
        // before them. The last multibyte character is dropped whole, even when the cut left it
        // complete.
        while (stem.size() > 1 && (uchar(stem.back()) & 0xC0) == 0x80)
            stem.chop(1);
        if (stem.size() > 1 && uchar(stem.back()) >= 0xC0)
            stem.chop(1);
    }
    return stem + extra + ext;
}

int SetAsideOne(const QByteArray& path, const QByteArray& tag, SetAsideFile* pDone)
{
    pDone->path = path;
    pDone->keptPath.clear();
    // pDone->path is set first, so a file taken by the trash is still recorded with an empty
    // keptPath.
    if (Trash::LinkToTrash(path) == 0 || Trash::MoveToTrash(path) == 0)
        return 0;
    // No trash on this file system: the file keeps a name of its own beside itself.
    for (int intTry = 1; intTry < 1000; ++intTry) {
        const QByteArray kept = Join(ParentOf(path), KeptName(NameOf(path), tag, intTry));
        // linkat keeps the file at its own path as well. Rename with RENAME_NOREPLACE is tried
        // only when linking failed for a reason other than a taken name. A taken name moves on to
        // the next counter.
        if (linkat(AT_FDCWD, path.constData(), AT_FDCWD, kept.constData(), 0) == 0 ||
            (errno != EEXIST && renameat2(AT_FDCWD, path.constData(), AT_FDCWD, kept.constData(),
                                          RENAME_NOREPLACE) == 0)) {
            pDone->keptPath = kept;
            return 0;
        }
        // The errno here comes from renameat2, or from linkat when it reported EEXIST.
        if (errno != EEXIST)
            return FileErrorFromErrno(errno);
    }
    // Every counter from 1 to 999 gave a taken name.
    return FileErrorCode::PathFileAccess;
}

// How names of the copy become names of the target, as the copy itself names what it
// writes: a stick that refuses some names holds them under substitutes, which stand for the
// source's own names.
struct NameMapping
{
    // The copy's drive refuses some names, so names in the copy may be substitutes that stand for
    // the originals.
    bool bCopyNarrow = false;
    // The target's drive refuses some names, so each name is written there under its substitute.
    bool bTargetNarrow = false;

    // A narrow target takes the copy's name through Substitute as it stands. Otherwise, a narrow
    // copy has its name turned back with Original.
    QByteArray TargetName(const QByteArray& name) const
    {
        if (bTargetNarrow)
            return NarrowDrive::Substitute(name);
        return bCopyNarrow ? NarrowDrive::Original(name) : name;
    }
};

// setDone: files set aside already (by an earlier try that failed part-way); a file that
// keeps its place in the trash too must not go there twice.
int Walk(const QByteArray& copy, const QByteArray& target, bool bTop, const QByteArray& tag,
         const NameMapping& mapping, const QSet<QByteArray>& setDone,
         std::vector<SetAsideFile>* pSetAside)
{
    struct stat stCopy, stTarget;
    // The copy's own top item is copied as what it points at; inside, links are links.
    if ((bTop ? stat(copy.constData(), &stCopy) : lstat(copy.constData(), &stCopy)) != 0)
        return 0; // nothing there to restore
    if (lstat(target.constData(), &stTarget) != 0)
        return 0; // nothing there to replace
    if (S_ISDIR(stCopy.st_mode)) {
        // A folder copy goes into a folder only; anything else there makes the copy fail
        // without replacing it.
        if (!S_ISDIR(stTarget.st_mode))
            return 0;
        DIR* dir = opendir(copy.constData());
        if (!dir)
            return 0; // the copy fails on it as well, replacing nothing
        std::vector<QByteArray> names;
        // The names are gathered and the folder is closed before descending, so no more than one
        // directory handle is open at any depth.
        while (const dirent* entry = readdir(dir)) {
            const char* pszName = entry->d_name;
            // Temporaries of a copy are never restored, so they never cause a set-aside.
            if (qstrcmp(pszName, ".") == 0 || qstrcmp(pszName, "..") == 0 ||
                IsShellTemporaryName(pszName))
                continue;
            names.emplace_back(pszName);
        }
        closedir(dir);
        for (const QByteArray& name : names) {
            // The first error stops the whole walk. Files already set aside stay in *pSetAside, so
            // a later try can skip them through setDone.
            if (const int intCode = Walk(Join(copy, name), Join(target, mapping.TargetName(name)),
                                         false, tag, mapping, setDone, pSetAside))
                return intCode;
        }
        return 0;
    }
    // The top copy item, read through stat, must be a regular file. Deeper down, a link counts
    // too. The target, read through lstat, may be a file or the link itself.
    const bool bCopyKind = S_ISREG(stCopy.st_mode) || (!bTop && S_ISLNK(stCopy.st_mode));
    const bool bTargetKind = S_ISREG(stTarget.st_mode) || S_ISLNK(stTarget.st_mode);
    // A result of 0 (same content) or -1 (unreadable copy) leaves the target where it is.
    if (!bCopyKind || !bTargetKind || setDone.contains(target) ||
        Differs(copy, stCopy, target, stTarget) != 1)
        return 0;
    SetAsideFile done;
    const int intCode = SetAsideOne(target, tag, &done);
    if (intCode)
        return intCode;
    pSetAside->push_back(done);
    return 0;
}

std::vector<QByteArray> NamesIn(const QByteArray& folder)
{
    std::vector<QByteArray> names;
    DIR* dir = opendir(folder.constData());
    if (!dir)
        return names;
    while (const dirent* entry = readdir(dir)) {
        const char* pszName = entry->d_name;
        if (qstrcmp(pszName, ".") != 0 && qstrcmp(pszName, "..") != 0 &&
            !IsShellTemporaryName(pszName))
            names.emplace_back(pszName);
    }
    closedir(dir);
    // Byte order makes the walks and the list of items the same from run to run.
    std::sort(names.begin(), names.end());
    return names;
}

void WalkNotInCopy(const QByteArray& copy, const QByteArray& target, const NameMapping& mapping,
                   int intMax, std::vector<QByteArray>* pItems)
{
    // Names compared as the copy gives them, byte for byte: a drive that ignores case
    // would find "notes.txt" under "NOTES.TXT", which is another file.
    QHash<QByteArray, QByteArray> held; // the target's name -> the copy's
    // Keys are the names the target would get, and values are the copy's names, so each target
    // name is looked up directly.
    for (const QByteArray& name : NamesIn(copy))
        held.insert(mapping.TargetName(name), name);
    for (const QByteArray& name : NamesIn(target)) {
        // The check comes before each name, across every level of recursion, so no more than
        // intMax items are gathered in all.
        if (int(pItems->size()) >= intMax)
            return;
        const QByteArray item = Join(target, name);
        const auto found = held.constFind(name);
        // A target folder missing from the copy is listed once as itself, and its contents are not
        // walked.
        if (found == held.cend()) {
            pItems->push_back(item);
            continue;
        }
        const QByteArray copyItem = Join(copy, *found);
        struct stat stCopy, stTarget;
        // Only a name that is a folder on both sides is descended into. A folder on one side and a
        // file on the other is not listed.
        if (lstat(item.constData(), &stTarget) == 0 && S_ISDIR(stTarget.st_mode) &&
            lstat(copyItem.constData(), &stCopy) == 0 && S_ISDIR(stCopy.st_mode))
            WalkNotInCopy(copyItem, item, mapping, intMax, pItems);
    }
}

void SettleOne(const QByteArray& copy, const QByteArray& target, const QByteArray& mode,
               const QByteArray& attrib, const QByteArray& copyKey)
{
    struct stat stCopy, stTarget;
    // Both sides must be regular files, and links are left as they are.
    if (lstat(copy.constData(), &stCopy) != 0 || !S_ISREG(stCopy.st_mode) ||
        lstat(target.constData(), &stTarget) != 0 || !S_ISREG(stTarget.st_mode))
        return;
    if (!mode.isEmpty()) {
        bool bOk = false;
        // The record is octal text: "644" gives 0644 (420). It is applied only when it fits in
        // 07777 and differs from the current mode.
        const uint intMode = mode.toUInt(&bOk, 8);
        if (bOk && intMode <= 07777 && (stTarget.st_mode & 07777) != intMode)
            HostAttributes::ChangeModeChecked(AT_FDCWD, target.constData(), stTarget,
                                              mode_t(intMode));
    }
    if (!attrib.isEmpty())
        HostAttributes::WriteExtendedAttribute(target.constData(), HostAttributes::AttribName,
                                               attrib);
    // The restore gave the file its copy's time: the file as it is now is the copy.
    if (lstat(target.constData(), &stTarget) != 0 || stTarget.st_size != stCopy.st_size ||
        stTarget.st_mtim.tv_sec != stCopy.st_mtim.tv_sec ||
        stTarget.st_mtim.tv_nsec != stCopy.st_mtim.tv_nsec)
        return;
    // The stat read just above, after the mode and attribute writes, is passed on, and the stamp
    // names the copy through copyKey.
    HostAttributes::WriteArchiveStamp(target, true, stTarget, &stTarget, nullptr, copyKey);
}

// tail is the item's path below the copy's top, in the copy's own names (for example
// "/docs/a.txt"). It keys the mode and attribute records.
void WalkSettle(const QByteArray& copy, const QByteArray& target, const QByteArray& tail,
                const NameMapping& mapping, const QHash<QByteArray, QByteArray>& modes,
                const QHash<QByteArray, QByteArray>& attribs, const QByteArray& copyKey)
{
    for (const QByteArray& name : NamesIn(copy)) {
        const QByteArray copyItem = Join(copy, name);
        const QByteArray targetItem = Join(target, mapping.TargetName(name));
        const QByteArray itemTail = tail + '/' + name;
        struct stat stCopy;
        if (lstat(copyItem.constData(), &stCopy) != 0)
            continue;
        // A folder's children are settled first, then the folder's own attribute is written, but
        // only when the target item is a folder.
        if (S_ISDIR(stCopy.st_mode)) {
            WalkSettle(copyItem, targetItem, itemTail, mapping, modes, attribs, copyKey);
            struct stat stTarget;
            const QByteArray attrib = attribs.value(itemTail);
            if (!attrib.isEmpty() && lstat(targetItem.constData(), &stTarget) == 0 &&
                S_ISDIR(stTarget.st_mode))
                HostAttributes::WriteExtendedAttribute(targetItem.constData(),
                                                       HostAttributes::AttribName, attrib);
        } else if (S_ISREG(stCopy.st_mode))
            SettleOne(copyItem, targetItem, modes.value(itemTail), attribs.value(itemTail),
                      copyKey);
    }
}

} // namespace

void SettleRestored(const QByteArray& copy, const QByteArray& target, const QByteArray& copyKey)
{
    struct stat stCopy;
    // stat follows a top item that is a link, as the restore does.
    if (stat(copy.constData(), &stCopy) != 0)
        return;
    if (!S_ISDIR(stCopy.st_mode)) {
        // A single file keeps its records under its own copy path rather than in a tree.
        SettleOne(copy, target, VolumeStore::Read(copy, HostAttributes::ModeRecord),
                  VolumeStore::Read(copy, HostAttributes::AttribRecord), copyKey);
        return;
    }
    NameMapping mapping;
    mapping.bCopyNarrow = NarrowDrive::LimitsOfPath(copy).refusedNames;
    mapping.bTargetNarrow = NarrowDrive::LimitsOfPath(target).refusedNames;
    QHash<QByteArray, QByteArray> modes, attribs;
    for (const auto& [tail, value] : VolumeStore::ReadTree(copy, HostAttributes::ModeRecord))
        modes.insert(tail, value);
    for (const auto& [tail, value] : VolumeStore::ReadTree(copy, HostAttributes::AttribRecord))
        attribs.insert(tail, value);
    // Where the stamps live in the state store, a whole tree's are written there at once.
    const VolumeStore::Batch batch;
    WalkSettle(copy, target, QByteArray(), mapping, modes, attribs, copyKey);
    // The top folder's own attribute is written last, after its whole tree.
    const QByteArray attrib = VolumeStore::Read(copy, HostAttributes::AttribRecord);
    struct stat stTarget;
    if (!attrib.isEmpty() && lstat(target.constData(), &stTarget) == 0 && S_ISDIR(stTarget.st_mode))
        HostAttributes::WriteExtendedAttribute(target.constData(), HostAttributes::AttribName,
                                               attrib);
}

void NotInCopy(const QByteArray& copy, const QByteArray& target, int maxItems,
               std::vector<QByteArray>* pItems)
{
    NameMapping mapping;
    mapping.bCopyNarrow = NarrowDrive::LimitsOfPath(copy).refusedNames;
    mapping.bTargetNarrow = NarrowDrive::LimitsOfPath(target).refusedNames;
    struct stat stCopy, stTarget;
    // The target is read through lstat, so a link to a folder lists nothing.
    if (stat(copy.constData(), &stCopy) != 0 || !S_ISDIR(stCopy.st_mode) ||
        lstat(target.constData(), &stTarget) != 0 || !S_ISDIR(stTarget.st_mode))
        return;
    WalkNotInCopy(copy, target, mapping, maxItems, pItems);
}

int FinalTarget(const QByteArray& path, QByteArray* pTarget, bool* pbLink)
{
    *pbLink = false;
    QByteArray current = path;
    // On each hop the folders of the current path are resolved and its last part is examined.
    for (int intHop = 0; intHop <= MaxLinkHops; ++intHop) {
        QByteArray resolved;
        if (const int intCode = ResolveFolder(current, &resolved))
            return intCode;
        struct stat stInfo;
        // A missing last part also ends the walk. A dangling link therefore gives the path it
        // points to, with *pbLink true.
        if (lstat(resolved.constData(), &stInfo) != 0 || !S_ISLNK(stInfo.st_mode)) {
            *pTarget = resolved;
            return 0;
        }
        *pbLink = true;
        QByteArray link;
        if (!ReadLink(resolved, &link))
            return FileErrorFromErrno(errno ? errno : ENAMETOOLONG);
        if (link.isEmpty())
            return FileErrorCode::PathNotFound;
        // A relative link text is joined to the folder holding the link.
        current = link.startsWith('/') ? link : Join(ParentOf(resolved), link);
        // Trailing slashes are trimmed so that NameOf finds the last part on the next hop, while
        // "/" stays as it is.
        while (current.size() > 1 && current.endsWith('/'))
            current.chop(1);
    }
    return FileErrorFromErrno(ELOOP);
}

int SetAsideDiffering(const QByteArray& copy, const QByteArray& target, const QString& strTag,
                      std::vector<SetAsideFile>* pSetAside)
{
    QSet<QByteArray> setDone;
    // Entries from an earlier try that failed part-way are skipped by this walk, and new entries
    // are appended after them.
    for (const SetAsideFile& done : *pSetAside)
        setDone.insert(done.path);
    NameMapping names;
    names.bCopyNarrow = NarrowDrive::LimitsOfPath(copy).refusedNames;
    names.bTargetNarrow = NarrowDrive::LimitsOfPath(target).refusedNames;
    return Walk(copy, target, true, strTag.toUtf8(), names, setDone, pSetAside);
}

QByteArray RestoredName(const QByteArray& copy, const QByteArray& targetFolder)
{
    NameMapping names;
    names.bCopyNarrow = NarrowDrive::LimitsOfPath(copy).refusedNames;
    names.bTargetNarrow = NarrowDrive::LimitsOfPath(targetFolder).refusedNames;
    // The name the copy's top item takes in targetFolder, with the mapping worked out from both
    // drives' name limits.
    return names.TargetName(NameOf(copy));
}

int NamedLink::Make(const QByteArray& folder, const QByteArray& name, const QByteArray& target)
{
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    // Each try makes a folder whose name has the temporary form, so listings and copies pass it
    // by. A name already taken leads to a new random name, up to 100 times.
    for (int intTry = 0; intTry < 100; ++intTry) {
        unsigned char random[12];
        if (getrandom(random, sizeof random, 0) != sizeof random)
            return FileErrorCode::DeviceIO;
        QByteArray own(".vx-");
        for (unsigned char ch : random)
            own += digits[ch % 36];
        own += ".part";
        const QByteArray made = Join(folder, own);
        if (mkdir(made.constData(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            return FileErrorFromErrno(errno);
        }
        const QByteArray link = Join(made, name);
        if (symlink(target.constData(), link.constData()) != 0) {
            const int intErrno = errno;
            // The empty folder is removed, so a failed link leaves nothing behind.
            rmdir(made.constData());
            return FileErrorFromErrno(intErrno);
        }
        // The members are set only on success, so the destructor removes nothing after a failed
        // Make.
        m_folder = made;
        m_link = link;
        return 0;
    }
    return FileErrorCode::PathFileAccess;
}

NamedLink::~NamedLink()
{
    // The link goes first: rmdir removes only an empty folder.
    if (!m_link.isEmpty())
        unlink(m_link.constData());
    if (!m_folder.isEmpty())
        rmdir(m_folder.constData());
}

} // namespace RestorePlace
