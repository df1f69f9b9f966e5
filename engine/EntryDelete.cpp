#include "engine/EntryDelete.h"

#include "config/AppValues.h"
#include "config/Catalogue.h"
#include "config/ErrorGuard.h"
#include "engine/CopyOwner.h"
#include "engine/CopyPlace.h"
#include "engine/EngineContext.h"
#include "engine/EngineMessages.h"
#include "engine/LongCommand.h"
#include "engine/MainView.h"
#include "engine/PathFunctions.h"
#include "platform/Clock.h"
#include "platform/FolderPlace.h"
#include "platform/Platform.h"
#include "platform/Prompter.h"

#include <algorithm>
#include <functional>

namespace {

constexpr double SelectPause = 0.2;

// The shell folders of the user, which pruning never removes even when empty.
bool UserShellFolder(const QString& strFolder)
{
    const AppValues& app = App();
    for (const QString& strShell : {app.DesktopPath, app.PersonalPath, app.MyPicturesPath}) {
        if (!strShell.isEmpty() && SamePath(WithBackslash(strShell), WithBackslash(strFolder)))
            return true;
    }
    return false;
}

// Errors a remove command passes over: a copy that cannot be reached does not stop it.
bool RemovePassesOver(int intCode)
{
    switch (intCode) {
    case 52:
    case 53:
    case 68:
    case 70:
    case 71:
    case 76:
    case 326:
    case 1026:
        return true;
    default:
        return false;
    }
}

// Every entry's copy goes in this command, for as long as it runs.
struct AllGo
{
    explicit AllGo(bool& bFlag) : m_bFlag(bFlag) { m_bFlag = true; }
    ~AllGo() { m_bFlag = false; }
    AllGo(const AllGo&) = delete;
    AllGo& operator=(const AllGo&) = delete;
    bool& m_bFlag;
};

} // namespace

EntryDelete::EntryDelete(EngineContext& context) : m_ctx(context) {}

int EntryDelete::DeleteBackupDir(const QString& strFinalBackupDir)
{
    try {
        return RemoveEmptyDir(m_ctx.platform, strFinalBackupDir) ? -1 : 0;
    } catch (const FileError& error) {
        // A folder that cannot be removed stays; the user hears why, once.
        if (ShowFileError(m_ctx.prompter, error.code) == Msg::Retry)
            return DeleteBackupDir(strFinalBackupDir);
        return 0;
    }
}

void EntryDelete::RemoveEmptiedFolders(const QString& strFinalBackupDir,
                                       const QString& strBackupDir)
{
    QString strFolder = strFinalBackupDir;
    while (strFolder.size() > 3 && strFolder.endsWith(QLatin1Char('\\')))
        strFolder.chop(1);
    // Only what lies strictly inside the backup folder is a candidate, however the
    // backup folder is written (a drive root, a trailing backslash, another case).
    while (IsInsideFolder(strFolder, strBackupDir) && !UserShellFolder(strFolder)) {
        if (DeleteBackupDir(strFolder) != -1)
            return;
        // A derived path is taken as it stands: trimming it could name a folder beside the
        // one that was emptied (" Docs" is not "Docs").
        strFolder = ParentFolder(strFolder);
    }
}

int EntryDelete::Delete(int intIndex, const QString& strFileName, const QString& strSourcePath,
                        const QString& strBackupDir, const QString& strFinalBackupDir,
                        const QString& strBackupPath)
{
    Platform& platform = m_ctx.platform;
    Prompter& prompter = m_ctx.prompter;
    Catalogue& catalogue = m_ctx.catalogue;
    auto step = [&](const std::function<void()>& statement) {
        return Guarded(prompter, statement, {FileErrorCode::ControlMissing}) != GuardResult::GaveUp;
    };
    // An entry without a copy has nothing to delete.
    if (strBackupPath.isEmpty())
        return 0;

    EntryFields f;
    f.FileName = strFileName;
    f.SourcePath = strSourcePath;
    f.BackupDir = strBackupDir;
    f.FinalBackupDir = strFinalBackupDir;
    f.BackupPath = strBackupPath;
    f.valid = true;
    bool bInPlace = false;
    if (!step([&] {
            bInPlace = CopyInItsPlace(platform, f) && !DeleteRefused(m_ctx, intIndex, f, m_bAllGo);
        }))
        return 0;
    // A copy outside its place, in a protected folder, of another source, or one that
    // another entry still records, is not this entry's to delete.
    if (!bInPlace) {
        SayRes(
            prompter, [&f] { return f.FileName + QLatin1Char(' ') + Res(394); }, Msg::Exclamation);
        return 0;
    }

    // A folder copy that is only partly deleted must not read as current: marked first,
    // the mark goes with the folder when it is all gone.
    int intKindBefore = 0;
    if (!step([&] { intKindBefore = platform.PathKind(strBackupPath); }))
        return 0;
    if (intKindBefore == 1)
        platform.MarkPartialCopy(strBackupPath, true);
    if (ShellFileOperationReported(m_ctx, FO_DELETE, strBackupPath, QString()) != -1)
        return 0;
    ForgetCopyOwners(platform, strBackupPath);

    if (platform.GetDriveType(strSourcePath) == DRIVE_FIXED) {
        int intKind = 0;
        if (!step([&] { intKind = platform.PathKind(strSourcePath); }))
            return 0;
        if (intKind == 2 && !step([&] { platform.SetArchiveBit(strSourcePath); }))
            return 0;
    }

    RemoveEmptiedFolders(strFinalBackupDir, strBackupDir);

    int intCopyKind = 0;
    if (!step([&] { intCopyKind = platform.PathKind(strBackupPath); }))
        return 0;
    if (intCopyKind > 0)
        return 0;
    if (intIndex >= 0 && intIndex < catalogue.Count()) {
        const QString& strCurrent = catalogue.Record(intIndex);
        const EntryFields now = ParseEntry(strCurrent);
        // The window stays alive during the delete; another entry now at this index keeps
        // its own record.
        if (SamePath(now.SourcePath, strSourcePath) && SamePath(now.BackupDir, strBackupDir))
            catalogue.SetRecord(intIndex, RecordWithoutCopy(now, strCurrent));
    }
    return -1;
}

void EntryDelete::CheckandDelete(int intIndex, const QString& strFileNameL,
                                 const QString& strSourcePathL, const QString& strBackupDirL,
                                 const QString& strFinalBackupDirL, const QString& strBackupPathL)
{
    Delete(intIndex, strFileNameL, strSourcePathL, strBackupDirL, strFinalBackupDirL,
           strBackupPathL);
    if (intIndex < m_ctx.catalogue.Count())
        m_ctx.view.rows.SetBackup(intIndex);
    m_ctx.view.rows.MoveScrollBar(intIndex);
}

void EntryDelete::cmdDelete_Click(int Index)
{
    MainView& view = m_ctx.view;
    Catalogue& catalogue = m_ctx.catalogue;
    Platform& platform = m_ctx.platform;
    Prompter& prompter = m_ctx.prompter;
    auto step = [&](const std::function<void()>& statement) {
        if (Guarded(prompter, statement) != GuardResult::GaveUp)
            return true;
        view.busy.SetBusy(false);
        if (Index > 0)
            view.rows.FocusRowDeleteButton(Index);
        return false;
    };

    if (Index < 0 || Index >= catalogue.Count())
        return;
    view.fileList.SetIndex(Index);
    m_ctx.clock.Pause(SelectPause);
    if (Index >= catalogue.Count())
        return;
    const EntryFields f = ParseEntry(catalogue.Record(Index));
    if (!f.valid)
        return;
    // The copy's medium first: a stick that is out is "not ready", not a missing copy.
    if (!f.BackupPath.isEmpty() && !CopyMediumReady(f.BackupPath)) {
        if (Index > 0)
            view.rows.FocusRowDeleteButton(Index);
        return;
    }
    int intCopyKind = 0;
    if (!step([&] { intCopyKind = platform.PathKind(f.BackupPath); }))
        return;
    if (intCopyKind < 1) {
        view.rows.SetBackup(Index);
        SayRes(prompter, 212, Msg::Critical);
        return;
    }
    if (SayRes(
            prompter, [&f] { return Res(213) + f.FileName + Res(214); }, Msg::Question,
            Msg::OKCancel) != Msg::OK)
        return;
    switch (platform.GetDriveType(f.BackupPath)) {
    case DRIVE_REMOVABLE:
    case DRIVE_FIXED:
        if (!step([&] { platform.ProbeDir(f.BackupPath); }))
            return;
        break;
    default:
        SayRes(prompter, 197, Msg::Critical);
        return;
    }
    view.busy.SetBusy(true);
    Delete(Index, f.FileName, f.SourcePath, f.BackupDir, f.FinalBackupDir, f.BackupPath);
    if (Index < catalogue.Count()) {
        view.rows.SetBackup(Index);
        view.fileList.SetIndex(Index);
    }
    view.busy.SetBusy(false);
}

bool EntryDelete::CopyMediumReady(const QString& strBackupPath)
{
    switch (m_ctx.platform.GetDriveType(strBackupPath)) {
    case DRIVE_REMOVABLE:
    case DRIVE_FIXED:
        return Guarded(m_ctx.prompter, [&] { m_ctx.platform.ProbeDir(strBackupPath); }) !=
               GuardResult::GaveUp;
    default:
        return true;
    }
}

void EntryDelete::RebuildRows()
{
    MainView& view = m_ctx.view;
    view.fileList.RefreshAllList();
    view.rows.RefreshControls();
    for (int i = 0; i < m_ctx.catalogue.Count(); ++i)
        view.rows.SetBackup(i);
}

void EntryDelete::cmdRemoveOne_Click()
{
    MainView& view = m_ctx.view;
    Catalogue& catalogue = m_ctx.catalogue;
    const int idx = catalogue.CurrentIndex();
    if (catalogue.Count() == 0) {
        view.fileList.RefreshAllList();
        view.properties.EmptyProperties();
        return;
    }
    if (idx < 0 || idx >= catalogue.Count())
        return;
    const EntryFields f = ParseEntry(catalogue.Record(idx));
    if (f.FileName.isEmpty() || f.SourcePath.isEmpty())
        return;
    if (SayRes(
            m_ctx.prompter, [&f] { return Res(218) + f.FileName + Res(219); }, Msg::Question,
            Msg::OKCancel) != Msg::OK)
        return;
    // The screen and the catalogue must agree on what the user saw and confirmed.
    if (idx >= catalogue.Count() || !SamePath(view.rows.RowNameText(idx), f.FileName) ||
        !SamePath(view.fileList.FileListText(idx), f.SourcePath))
        return;
    // A copy on a medium that is out is not a copy that is gone: the entry stays until the
    // medium is back or the user gives up on it.
    if (!f.BackupPath.isEmpty() && !CopyMediumReady(f.BackupPath))
        return;
    view.busy.SetBusy(true);
    try {
        if (m_ctx.platform.PathKind(f.BackupPath) > 0)
            Delete(idx, f.FileName, f.SourcePath, f.BackupDir, f.FinalBackupDir, f.BackupPath);
        // The copy step may have let the list change: remove only the entry confirmed.
        const EntryFields now =
            idx < catalogue.Count() ? ParseEntry(catalogue.Record(idx)) : EntryFields();
        if (SamePath(now.SourcePath, f.SourcePath) && SamePath(now.BackupDir, f.BackupDir))
            catalogue.RemoveAt(idx);
        RebuildRows();
        const int intLast = catalogue.Count() - 1;
        const int intSelect = idx < intLast ? idx : intLast;
        view.fileList.SetIndex(intSelect);
    } catch (const FileError& error) {
        if (!RemovePassesOver(error.code)) {
            RebuildRows();
            view.fileList.SetIndex(catalogue.Count() == 0 ? -1 : 0);
            if (catalogue.Count() > 0)
                view.fileList.FocusFileList();
        }
    }
    view.busy.SetBusy(false);
}

void EntryDelete::cmdRemoveAll_Click()
{
    MainView& view = m_ctx.view;
    Catalogue& catalogue = m_ctx.catalogue;
    if (catalogue.Count() == 0)
        return;
    if (SayRes(m_ctx.prompter, 217, Msg::Question, Msg::OKCancel) != Msg::OK)
        return;
    const LongCommand running;
    view.rows.MoveScrollBar(catalogue.Count() - 1);
    view.busy.SetBusy(true);
    const AllGo allGo(m_bAllGo);
    // Entries whose copy is on a medium the user gave up on stay, with their copies.
    int intKept = 0;
    for (int i = catalogue.Count() - 1; i >= 0; --i) {
        const int last = catalogue.Count() - 1 - intKept;
        if (last < 0)
            break;
        const EntryFields f = ParseEntry(catalogue.Record(last));
        if (!f.BackupPath.isEmpty() && !CopyMediumReady(f.BackupPath)) {
            ++intKept;
            continue;
        }
        // A copy inside another entry's recorded copy, or one shared with an entry that owns
        // it, goes with that entry's copy.
        bool bTakenByOther = false;
        for (int k = 0; k < catalogue.Count() && !f.BackupPath.isEmpty(); ++k) {
            if (k == last)
                continue;
            const EntryFields other = ParseEntry(catalogue.Record(k));
            if (other.BackupPath.isEmpty())
                continue;
            if (IsInsideFolder(f.BackupPath, other.BackupPath))
                bTakenByOther = true;
            else if (SamePath(other.BackupPath, f.BackupPath))
                try {
                    bTakenByOther =
                        CopyIsOwn(m_ctx.platform, catalogue.Records(), other, other.BackupPath);
                } catch (const FileError&) {
                }
            if (bTakenByOther)
                break;
        }
        if (!bTakenByOther && m_ctx.platform.PathKind(f.BackupPath) > 0)
            Delete(last, f.FileName, f.SourcePath, f.BackupDir, f.FinalBackupDir, f.BackupPath);
        view.rows.MoveScrollBar(i);
        if (last < catalogue.Count())
            catalogue.RemoveAt(last);
    }
    RebuildRows();
    if (view.settings.PlaySoundTicked())
        m_ctx.platform.PlayWaveSound(QStringLiteral("DELETE"));
    view.busy.SetBusy(false);
}

void EntryDelete::DeleteAll()
{
    MainView& view = m_ctx.view;
    Catalogue& catalogue = m_ctx.catalogue;
    if (catalogue.Count() == 0)
        return;
    if (SayRes(m_ctx.prompter, 257, Msg::Question, Msg::OKCancel) != Msg::OK)
        return;
    const LongCommand running;
    view.rows.MoveScrollBar(catalogue.Count() - 1);
    view.busy.SetBusy(true);
    // Outer copies first: the copies inside them go with them, once.
    const AllGo allGo(m_bAllGo);
    QStringList lstDeleted;
    for (const int i : OuterCopiesFirst(m_ctx)) {
        if (i >= catalogue.Count())
            continue;
        const EntryFields f = ParseEntry(catalogue.Record(i));
        const bool bWithAnother =
            !f.BackupPath.isEmpty() &&
            std::any_of(lstDeleted.cbegin(), lstDeleted.cend(), [&f](const QString& strGone) {
                return SamePath(strGone, f.BackupPath) || IsInsideFolder(f.BackupPath, strGone);
            });
        if (bWithAnother && m_ctx.platform.PathKind(f.BackupPath) == 0) {
            catalogue.SetRecord(i, RecordWithoutCopy(f, catalogue.Record(i)));
            view.rows.SetBackup(i);
            continue;
        }
        CheckandDelete(i, f.FileName, f.SourcePath, f.BackupDir, f.FinalBackupDir, f.BackupPath);
        if (!f.BackupPath.isEmpty() && i < catalogue.Count() &&
            ParseEntry(catalogue.Record(i)).BackupPath.isEmpty())
            lstDeleted << f.BackupPath;
    }
    view.fileList.RefreshAllList();
    view.rows.RefreshControls();
    view.fileList.SetIndex(0);
    if (view.settings.PlaySoundTicked())
        m_ctx.platform.PlayWaveSound(QStringLiteral("DELETE"));
    view.rows.MoveScrollBar(-1);
    view.busy.SetBusy(false);
}
