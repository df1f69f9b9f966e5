/*
 * Works on the dated versions of an entry's copy. It finds the versions that belong to the entry,
 * picks the version of each file in force at a moment, puts one version back over its source, and
 * opens one as a read-only temporary copy. OwnVersions keeps a listed version only when
 * VersionIsOwn judges its copy to have been made from this entry's source. RestoreVersion steps
 * through ownership, device, parent folder, confirmation, link target, setting aside differing
 * files, and a shell copy through a named link, stopping at the first failure. Opened copies sit
 * in temporary folders kept until RemoveOpenedVersions clears them.
 */
#include "engine/VersionRestore.h"

#include "config/Catalogue.h"
#include "config/ErrorGuard.h"
#include "engine/CopyOwner.h"
#include "engine/CopyPlace.h"
#include "engine/EngineContext.h"
#include "engine/EngineMessages.h"
#include "engine/EntryRestore.h"
#include "engine/PathFunctions.h"
#include "engine/RestoreInto.h"
#include "engine/Versions.h"
#include "platform/Clock.h"
#include "platform/Platform.h"
#include "platform/Prompter.h"
#include "platform/RestorePlace.h"

#include <QDir>
#include <QHash>
#include <QTemporaryDir>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace RestoreSteps;

// A version with no relative part stands for the source itself. Otherwise the path is
// WithBackslash of the source followed by the relative part, e.g. C:\Docs and a\b.txt.
QString VersionTargetPath(const EntryFields& fields, const VersionFile& version)
{
    return version.strRelative.isEmpty() ? fields.SourcePath
                                         : WithBackslash(fields.SourcePath) + version.strRelative;
}

bool VersionIsOwn(const Platform& platform, const QStringList& lstRecords,
                  const EntryFields& fields, const VersionFile& version)
{
    // The recorded backup path when there is one; otherwise the final backup folder plus the
    // source's last part.
    const QString strCopy = fields.BackupPath.isEmpty() ? WithBackslash(fields.FinalBackupDir) +
                                                              LastPathPart(fields.SourcePath)
                                                        : fields.BackupPath;
    // A version of the whole copy is judged by the copy itself.
    if (version.strRelative.isEmpty())
        return CopyIsOwn(platform, lstRecords, fields, strCopy);
    // A file of a folder copy is judged as the copy of the file of the source it stands for.
    EntryFields file = fields;
    file.SourcePath = WithBackslash(fields.SourcePath) + version.strRelative;
    return CopyIsOwn(platform, lstRecords, file, WithBackslash(strCopy) + version.strRelative);
}

std::vector<VersionFile> OwnVersions(const Platform& platform, const QStringList& lstRecords,
                                     const EntryFields& fields)
{
    std::vector<VersionFile> lstOwn;
    for (const VersionFile& version : Versions::ListVersions(platform, fields))
        if (VersionIsOwn(platform, lstRecords, fields, version))
            lstOwn.push_back(version);
    return lstOwn;
}

// Keeps, for each relative file, the earliest version whose time is not before dtAt, keeping the
// input order. For a.txt with versions at 10:00, 12:00 and 14:00 and dtAt 11:00, only the 12:00
// version is kept.
std::vector<VersionFile> VersionsAsOf(const std::vector<VersionFile>& lstVersions,
                                      const QDateTime& dtAt)
{
    QHash<QString, size_t> oldest;
    for (size_t i = 0; i < lstVersions.size(); ++i) {
        const VersionFile& v = lstVersions[i];
        // Versions dated before the moment can never be chosen.
        if (v.dtTime < dtAt)
            continue;
        const QString& strFile = v.strRelative;
        const auto it = oldest.constFind(strFile);
        // The comparison is strict, so of two versions with the same time the earlier one in the
        // list stays.
        if (it == oldest.constEnd() || v.dtTime < lstVersions[*it].dtTime)
            oldest.insert(strFile, i);
    }
    std::vector<VersionFile> lstAt;
    // size_t(-1) matches no real index, so files whose versions were all skipped give nothing.
    for (size_t i = 0; i < lstVersions.size(); ++i)
        if (oldest.value(lstVersions[i].strRelative, size_t(-1)) == i)
            lstAt.push_back(lstVersions[i]);
    return lstAt;
}

// Returns -1 only when the copy succeeded, otherwise 0. Each refusal names the file as the entry
// name, followed by the relative part for a file within a folder.
int RestoreVersion(EngineContext& ctx, const EntryFields& f, const VersionFile& version)
{
    Platform& platform = ctx.platform;
    Prompter& prompter = ctx.prompter;
    const QString strTarget = VersionTargetPath(f, version);
    const QString strShownName = version.strRelative.isEmpty()
                                     ? f.FileName
                                     : f.FileName + QLatin1Char('\\') + version.strRelative;
    auto refuse = [&](int intId) {
        SayRes(
            prompter, [&] { return strShownName + QLatin1Char(' ') + Res(intId); }, Msg::Critical);
        return 0;
    };
    // An invalid record or a version without a host file returns 0 with no message.
    if (!f.valid || version.hostPath.isEmpty())
        return 0;
    // Only a version of a copy made from this very source is put back over it.
    bool bOwn = false;
    // The ownership test may read files, so it runs under the guard, and giving up ends the call.
    if (Guarded(prompter, [&] {
            bOwn = VersionIsOwn(platform, ctx.catalogue.Records(), f, version);
        }) == GuardResult::GaveUp)
        return 0;
    if (!bOwn)
        return refuse(236);
    EntryRestore checks(ctx);
    if (checks.CheckSourceDeviceR(strTarget) != -1)
        return 0;
    const QString strParent = ParentFolder(strTarget);
    int intParentKind = 0;
    if (Guarded(prompter, [&] { intParentKind = platform.PathKind(strParent); }) ==
        GuardResult::GaveUp)
        return 0;
    // A parent that is a drive root (three characters, colon second) is accepted whatever PathKind
    // reports.
    const bool bRoot = strParent.size() == 3 && strParent.at(1) == QLatin1Char(':');
    if (intParentKind != 1 && !bRoot)
        return refuse(233);
    if (SayRes(
            prompter,
            [&] {
                return Res(238) + strShownName + QLatin1Char(' ') +
                       VxText("versions.ofTime").arg(DateTimeText(version.dtTime)) + Res(239);
            },
            Msg::Question, Msg::OKCancel) != Msg::OK)
        return 0;

    QByteArray source, target;
    bool bLink = false;
    if (Guarded(prompter, [&] {
            source = DriveTable::EncodeHostPath(platform.HostPathOf(strTarget));
        }) == GuardResult::GaveUp)
        return 0;
    int intTargetError = 0;
    // PathNotFound is kept from Reported so it is not shown as a file error; it becomes message
    // 233 below. Any other code is reported and ends the call.
    if (!Reported(prompter, [&] {
            intTargetError = RestorePlace::FinalTarget(source, &target, &bLink);
            return intTargetError == FileErrorCode::PathNotFound ? 0 : intTargetError;
        }))
        return 0;
    // Reached only for PathNotFound, because Reported already ended the call for every other code.
    if (intTargetError == FileErrorCode::PathNotFound)
        return refuse(233);
    // Through a source that is a link, what it points at is written, and only on a fixed
    // drive, as a restore of the entry would.
    QString strFinal = strTarget;
    // bLink and target come from FinalTarget; a target with no drive-letter form is refused like
    // one off a fixed drive.
    if (bLink) {
        strFinal = platform.DosPathOf(DriveTable::DecodeHostPath(target));
        if (strFinal.isEmpty() || platform.GetDriveType(strFinal) != DRIVE_FIXED)
            return refuse(236);
    }

    RestoreReport report;
    const QString strTag = VxText("restore.keptTag")
                               .arg(ctx.clock.Now().toString(QStringLiteral("yyyy-MM-dd HHmmss")));
    std::vector<RestorePlace::SetAsideFile> lstSetAside;
    // Files at the target that differ from the version are set aside before anything is written.
    // Each one is either trashed (empty keptPath) or kept under a name carrying a tag from the
    // current time.
    const bool bSetAside = Reported(prompter, [&] {
        return RestorePlace::SetAsideDiffering(version.hostPath, target, strTag, &lstSetAside);
    });
    // The report is shown even when setting aside failed part-way, so the user learns what had
    // already moved.
    for (const RestorePlace::SetAsideFile& done : lstSetAside) {
        if (done.keptPath.isEmpty())
            report.lstTrashed << Shown(platform, done.path);
        else
            report.lstKept << VxText("restore.keptAs")
                                  .arg(Shown(platform, done.path), Shown(platform, done.keptPath));
    }
    SayWhatWasSetAside(prompter, report);
    if (!bSetAside)
        return 0;
    // The version's own name is not the file's: a link of the file's name to it, in a
    // private folder beside the file, is copied as what it points at.
    RestorePlace::NamedLink named;
    if (!Reported(prompter,
                  [&] { return named.Make(ParentOf(target), NameOf(target), version.hostPath); }))
        return 0;
    const QString strNamed = platform.DosPathOf(DriveTable::DecodeHostPath(named.LinkPath()));
    if (strNamed.isEmpty())
        return refuse(236);
    // The copy goes into the parent of strFinal, which is the link's target when the source is a
    // link, so the file takes its own name there. Any result other than -1 ends the call.
    if (ShellFileOperationReported(ctx, FO_COPY, strNamed, ParentFolder(strFinal)) != -1)
        return 0;
    // The file is no longer what the current copy holds.
    Guarded(prompter, [&] { platform.SetArchiveBit(strFinal); });
    return -1;
}

namespace {

// Copies a file byte for byte into a new file made read-only; 0 or the file error code.
int CopyReadOnly(const QByteArray& from, const QByteArray& to)
{
    // Both descriptors are closed on every path after both are open; a failure to open the target
    // closes the source first.
    const int in = open(from.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return FileErrorFromErrno(errno);
    // O_EXCL makes the copy fail instead of writing over an existing file; mode 0600 keeps it
    // writable until the chmod below.
    const int out = open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        const int intErrno = errno;
        close(in);
        return FileErrorFromErrno(intErrno);
    }
    char buffer[1 << 16];
    int intCode = 0;
    // A read interrupted by a signal is retried; end of file or an error ends the loop.
    for (;;) {
        const ssize_t n = read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n < 0)
                intCode = FileErrorFromErrno(errno);
            break;
        }
        // A short write continues from where it stopped, and an interrupted write is retried.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = write(out, buffer + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0) {
                intCode = FileErrorFromErrno(errno);
                break;
            }
            done += w;
        }
        if (intCode)
            break;
    }
    // The mode is set even after an earlier error, and only the first error code is kept.
    if (fchmod(out, 0444) != 0 && intCode == 0)
        intCode = FileErrorFromErrno(errno);
    close(out);
    close(in);
    // Any failure removes the partial copy, so only a complete read-only file is left behind.
    if (intCode)
        unlink(to.constData());
    return intCode;
}

// The folders of the read-only copies opened in this run: a viewer may read its copy long
// after it was opened, so each stays until the program ends, and goes then.
std::vector<std::unique_ptr<QTemporaryDir>>& OpenedFolders()
{
    // A function-local static, so the folders are released when the program ends, unless
    // RemoveOpenedVersions has cleared them first.
    static std::vector<std::unique_ptr<QTemporaryDir>> lstFolders;
    return lstFolders;
}

} // namespace

void RemoveOpenedVersions()
{
    // Each copy was made read-only; its folder is ours and writable, so it goes all the same.
    OpenedFolders().clear();
}

// Returns false when the folder cannot be made, the copy fails, the copy has no drive-letter form,
// or no viewer opens it; the last two cases show the host path.
bool OpenVersionReadOnly(EngineContext& ctx, const VersionFile& version)
{
    auto folder = std::make_unique<QTemporaryDir>(QDir::tempPath() +
                                                  QStringLiteral("/vaultrix-version-XXXXXX"));
    if (!folder->isValid()) {
        ShowFileError(ctx.prompter, FileErrorCode::PathFileAccess);
        return false;
    }
    const QByteArray copy =
        DriveTable::EncodeHostPath(folder->path()) + '/' + NameOf(version.hostPath);
    // Registered before the copy, so the folder is removed later even when the copy fails.
    OpenedFolders().push_back(std::move(folder));
    if (!Reported(ctx.prompter, [&] { return CopyReadOnly(version.hostPath, copy); }))
        return false;
    const QString strDos = ctx.platform.DosPathOf(DriveTable::DecodeHostPath(copy));
    // The copy keeps the version's own host file name inside its private folder.
    if (strDos.isEmpty() || !ctx.platform.OpenDocument(strDos)) {
        Say(ctx.prompter, VxText("versions.noviewer").arg(DriveTable::DecodeHostPath(copy)),
            Msg::Exclamation);
        return false;
    }
    return true;
}
