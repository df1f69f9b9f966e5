#include "engine/BackupDirDelete.h"

#include "config/Catalogue.h"
#include "config/ConfigFile.h"
#include "config/ErrorGuard.h"
#include "engine/BackupDirSurvey.h"
#include "engine/CopyOwner.h"
#include "engine/CopyPlace.h"
#include "engine/EngineContext.h"
#include "engine/EngineMessages.h"
#include "engine/EntryDelete.h"
#include "engine/MainView.h"
#include "engine/PathFunctions.h"
#include "engine/ProtectedFolder.h"
#include "engine/SourceRules.h"
#include "engine/Versions.h"
#include "platform/Platform.h"
#include "platform/Prompter.h"

#include <functional>

#include <sys/stat.h>

namespace {

// The versions area beside a backup folder when it goes with the folder: a folder of its
// own that is not protected. An area that is a link leads where the user put it, and
// stays. Empty when there is none to delete.
QString VersionsAreaToDelete(EngineContext& context, const QString& strFolder)
{
    const QString strArea = Versions::AreaOf(strFolder);
    try {
        struct stat stInfo;
        const QByteArray area = DriveTable::EncodeHostPath(context.platform.HostPathOf(strArea));
        if (lstat(area.constData(), &stInfo) != 0 || !S_ISDIR(stInfo.st_mode))
            return QString();
    } catch (const FileError&) {
        return QString();
    }
    if (IsProtectedFolder(context.platform, context.catalogue,
                          context.view.backupDirs.BackupDirItems(), strArea))
        return QString();
    return strArea;
}

// The versions kept beside a deleted backup folder are of copies that are gone: they go
// too, under the protections of the folder itself.
void DeleteVersionsArea(EngineContext& context, const QString& strFolder)
{
    const QString strArea = VersionsAreaToDelete(context, strFolder);
    if (!strArea.isEmpty())
        ShellFileOperationReported(context, FO_DELETE, strArea, QString());
}

// Deletes a whole backup folder; true when it is gone afterwards. A delete that failed
// (reported by its file error box) or was aborted leaves the folder listed with its
// entries, so that nothing left on the disk drops out of sight.
bool DeleteWholeBackupDir(EngineContext& context, const QString& strFolder)
{
    if (ShellFileOperationReported(context, FO_DELETE, strFolder, QString()) == -1) {
        DeleteVersionsArea(context, strFolder);
        return true;
    }
    bool bGone = false;
    try {
        bGone = context.platform.PathKind(strFolder) == 0;
    } catch (const FileError&) {
        return false;
    }
    if (bGone)
        DeleteVersionsArea(context, strFolder);
    return bGone;
}

} // namespace

BackupDirDelete::BackupDirDelete(EngineContext& context, SourceRules& rules, EntryDelete& deleter)
    : m_ctx(context), m_rules(rules), m_deleter(deleter)
{
}

int BackupDirDelete::SpecialFolder(const QString& strFolder) const
{
    return IsProtectedFolder(m_ctx.platform, m_ctx.catalogue,
                             m_ctx.view.backupDirs.BackupDirItems(), strFolder)
               ? -1
               : 0;
}

void BackupDirDelete::RebuildRows()
{
    MainView& view = m_ctx.view;
    view.fileList.RefreshAllList();
    view.rows.RefreshControls();
    for (int i = 0; i < m_ctx.catalogue.Count(); ++i)
        view.rows.SetBackup(i);
}

void BackupDirDelete::RemoveEntriesOf(const QString& strFolder)
{
    Catalogue& catalogue = m_ctx.catalogue;
    int i = 0;
    while (i < catalogue.Count()) {
        if (SamePath(ParseEntry(catalogue.Record(i)).BackupDir, strFolder))
            catalogue.RemoveAt(i);
        else
            ++i;
    }
}

void BackupDirDelete::ForgetBackupDir(int intListIndex, const QString& strFolder)
{
    MainView& view = m_ctx.view;
    RemoveEntriesOf(strFolder);
    RebuildRows();
    if (intListIndex >= 0 && intListIndex < view.backupDirs.BackupDirItems().size())
        view.backupDirs.RemoveBackupDirItem(intListIndex);
    view.fileList.SetIndex(0);
    // Written at once, so that a forgotten folder does not come back at the next start.
    const QStringList lstItems = view.backupDirs.BackupDirItems();
    Guarded(m_ctx.prompter, [&] { m_ctx.config.SaveBackupDirs(lstItems); });
    if (lstItems.isEmpty()) {
        view.backupDirs.SelectBackupDir(-1);
        view.backupDirs.SetBackupDirTip(ResString(174));
    } else {
        view.backupDirs.SelectBackupDir(0);
        view.backupDirs.SetBackupDirTip(lstItems.first());
    }
    view.busy.SetBusy(false);
}

void BackupDirDelete::DeleteInsideSpecialFolder(int intIndex, const QString& strBackupDir)
{
    MainView& view = m_ctx.view;
    Catalogue& catalogue = m_ctx.catalogue;
    Platform& platform = m_ctx.platform;
    auto step = [&](const std::function<void()>& statement) {
        if (Guarded(m_ctx.prompter, statement, {}) != GuardResult::GaveUp)
            return true;
        view.backupDirs.FocusDeleteBackupdirButton();
        return false;
    };
    for (int i = 0; i < catalogue.Count(); ++i) {
        const EntryFields f = ParseEntry(catalogue.Record(i));
        if (!SamePath(f.BackupDir, strBackupDir) || !SamePath(view.rows.RowNameText(i), f.FileName))
            continue;
        int intFinalKind = 0;
        if (!step([&] { intFinalKind = platform.PathKind(f.FinalBackupDir); }))
            return;
        if (intFinalKind != 1 || f.BackupPath.isEmpty())
            continue;
        int intCopyKind = 0;
        if (!step([&] { intCopyKind = platform.PathKind(f.BackupPath); }))
            return;
        if (intCopyKind == 0)
            continue;
        // Only the entry's own copy, strictly inside its place and recorded by no entry
        // that stays: nothing else in the protected folder is touched.
        bool bInPlace = false;
        if (!step([&] {
                bInPlace = CopyInItsPlace(platform, f) && !DeleteRefused(m_ctx, i, f, true);
            }))
            return;
        bool bShared = false;
        for (int k = 0; k < catalogue.Count(); ++k) {
            const EntryFields other = ParseEntry(catalogue.Record(k));
            if (k != i && !SamePath(other.BackupDir, strBackupDir) && !other.BackupPath.isEmpty() &&
                (SamePath(other.BackupPath, f.BackupPath) ||
                 IsInsideFolder(other.BackupPath, f.BackupPath)))
                bShared = true;
        }
        if (!bInPlace || bShared) {
            SayRes(
                m_ctx.prompter, [&f] { return f.FileName + QLatin1Char(' ') + Res(394); },
                Msg::Exclamation);
            continue;
        }
        // A folder copy only partly deleted must not read as current.
        if (intCopyKind == 1)
            platform.MarkPartialCopy(f.BackupPath, true);
        if (ShellFileOperationReported(m_ctx, FO_DELETE, f.BackupPath, QString()) != -1) {
            view.backupDirs.FocusDeleteBackupdirButton();
            return;
        }
        ForgetCopyOwners(platform, f.BackupPath);
        // The folders made for the copies go too, when nothing else is in them.
        m_deleter.RemoveEmptiedFolders(f.FinalBackupDir, f.BackupDir);
    }
    RemoveEntriesOf(strBackupDir);
    RebuildRows();
    view.fileList.SetIndex(0);
    const QStringList lstBefore = view.backupDirs.BackupDirItems();
    if (!lstBefore.isEmpty() && intIndex >= 0 && intIndex < lstBefore.size()) {
        view.backupDirs.RemoveBackupDirItem(intIndex);
        const int intCount = view.backupDirs.BackupDirItems().size();
        view.backupDirs.SelectBackupDir(intIndex < intCount - 1 ? intIndex : intCount - 1);
    }
    const QStringList lstItems = view.backupDirs.BackupDirItems();
    Guarded(m_ctx.prompter, [&] { m_ctx.config.SaveBackupDirs(lstItems); });
    if (lstItems.isEmpty())
        view.backupDirs.SetBackupDirTip(ResString(174));
}

void BackupDirDelete::cmdDeleteBackupdir_Click(int intDeleteDir)
{
    MainView& view = m_ctx.view;
    Platform& platform = m_ctx.platform;
    Prompter& prompter = m_ctx.prompter;
    const QString strFolder = view.backupDirs.CurrentBackupDir();
    const QStringList lstItems = view.backupDirs.BackupDirItems();
    int intListIndex = -1;
    for (int i = 0; i < lstItems.size(); ++i) {
        if (lstItems.at(i) == strFolder) {
            intListIndex = i;
            break;
        }
    }
    if (strFolder.isEmpty() || intListIndex < 0)
        return;
    view.busy.SetBusy(true);
    auto stop = [&] {
        view.busy.SetBusy(false);
        view.backupDirs.FocusDeleteBackupdirButton();
    };
    auto ask = [&](const std::function<QString()>& fnText, int intIcon) {
        return SayRes(prompter, fnText, intIcon, Msg::OKCancel) == Msg::OK;
    };
    auto forget = [&] { ForgetBackupDir(intListIndex, strFolder); };
    // Where the folder really is and what in it no entry recorded: a backup folder may be
    // a place the user keeps other work in.
    auto note = [&] {
        QString strNote = BackupDirDeleteNote(platform, m_ctx.catalogue, strFolder);
        const QString strArea = VersionsAreaToDelete(m_ctx, strFolder);
        if (!strArea.isEmpty())
            strNote += QStringLiteral("\r\n") + VxText("versions.deletedToo").arg(strArea);
        return strNote;
    };
    // The protected path: only the copies of the folder's entries are deleted.
    auto protectedPath = [&](int intFirstId) {
        const bool bOK = ask([intFirstId] { return Res(intFirstId) + Res(227); }, Msg::Exclamation);
        if (bOK)
            DeleteInsideSpecialFolder(intListIndex, strFolder);
        view.busy.SetBusy(false);
    };

    if (intDeleteDir != 1) {
        if (!ask([&] { return Res(220) + strFolder + Res(231); }, Msg::Question)) {
            view.busy.SetBusy(false);
            return;
        }
        forget();
        return;
    }

    int intKind = 0;
    switch (platform.GetDriveType(strFolder)) {
    case DRIVE_REMOVABLE: {
        // A disk that is not there is forgotten without deleting anything.
        if (Guarded(prompter, [&] { platform.ProbeDir(strFolder); }) == GuardResult::GaveUp) {
            forget();
            return;
        }
        if (strFolder.size() == 3) {
            if (!ask(
                    [&] {
                        return Res(220) + strFolder + Res(221) + QStringLiteral("\r\n") + Res(222);
                    },
                    Msg::Question)) {
                view.busy.SetBusy(false);
                return;
            }
            forget();
            return;
        }
        if (Guarded(prompter, [&] { intKind = platform.PathKind(strFolder); }) ==
                GuardResult::GaveUp ||
            intKind != 1) {
            forget();
            return;
        }
        if (!ask([&] { return Res(223) + strFolder + Res(224) + note(); }, Msg::Question)) {
            view.busy.SetBusy(false);
            return;
        }
        if (SpecialFolder(strFolder) == -1) {
            protectedPath(228);
            return;
        }
        if (DeleteWholeBackupDir(m_ctx, strFolder))
            forget();
        else
            stop();
        return;
    }
    case DRIVE_FIXED:
        if (Guarded(prompter, [&] { platform.ProbeDir(strFolder); }) == GuardResult::GaveUp ||
            Guarded(prompter, [&] { intKind = platform.PathKind(strFolder); }) ==
                GuardResult::GaveUp) {
            stop();
            return;
        }
        if (intKind != 1) {
            forget();
            return;
        }
        if (!ask([&] { return Res(220) + strFolder + Res(225) + note(); }, Msg::Question)) {
            view.busy.SetBusy(false);
            return;
        }
        if (m_rules.WindowsDir(strFolder) == -1) {
            protectedPath(226);
            return;
        }
        if (SpecialFolder(strFolder) == -1) {
            protectedPath(228);
            return;
        }
        if (DeleteWholeBackupDir(m_ctx, strFolder))
            forget();
        else
            stop();
        return;
    case DRIVE_REMOTE:
    case DRIVE_CDROM:
    case DRIVE_RAMDISK:
        view.busy.SetBusy(false);
        SayRes(prompter, 197, Msg::Critical);
        return;
    default:
        view.busy.SetBusy(false);
        SayRes(prompter, 230, Msg::Critical);
        return;
    }
}
