#include "engine/EntryRestore.h"

#include "config/Catalogue.h"
#include "config/ErrorGuard.h"
#include "engine/CopyOwner.h"
#include "engine/CopyPlace.h"
#include "engine/EngineContext.h"
#include "engine/EngineMessages.h"
#include "engine/LongCommand.h"
#include "engine/MainView.h"
#include "engine/PathFunctions.h"
#include "engine/RestoreInto.h"
#include "platform/Clock.h"
#include "platform/Platform.h"
#include "platform/Prompter.h"

#include <functional>

namespace {

constexpr double SelectPause = 0.2;

// The restore target's folder: an existing folder, or a drive root by its form alone (a
// root cannot be probed with PathKind).
bool ParentUsable(const Platform& platform, const QString& strParent)
{
    if (strParent.size() > 3)
        return platform.PathKind(strParent) == 1;
    return strParent.size() >= 2 && strParent.at(1) == QLatin1Char(':') &&
           strParent.endsWith(QLatin1Char('\\'));
}

// The entry at intIndex is still the one a command started on: the window stays alive
// during a copy and a question, so it may have been removed or replaced meanwhile.
bool SameEntry(const Catalogue& catalogue, int intIndex, const EntryFields& fields)
{
    if (intIndex < 0 || intIndex >= catalogue.Count())
        return false;
    const EntryFields now = ParseEntry(catalogue.Record(intIndex));
    return SamePath(now.SourcePath, fields.SourcePath) && SamePath(now.BackupDir, fields.BackupDir);
}

} // namespace

EntryRestore::EntryRestore(EngineContext& context) : m_ctx(context) {}

int EntryRestore::CheckSourceDeviceR(const QString& strSourcePath)
{
    switch (m_ctx.platform.GetDriveType(strSourcePath)) {
    case DRIVE_REMOVABLE:
        SayRes(m_ctx.prompter, 234, Msg::Critical);
        return 0;
    case DRIVE_FIXED:
        return Guarded(m_ctx.prompter, [&] { m_ctx.platform.ProbeDir(strSourcePath); }) ==
                       GuardResult::GaveUp
                   ? 0
                   : -1;
    case DRIVE_REMOTE:
    case DRIVE_RAMDISK:
        SayRes(m_ctx.prompter, 197, Msg::Critical);
        return 0;
    case DRIVE_CDROM:
        SayRes(m_ctx.prompter, 235, Msg::Critical);
        return 0;
    default:
        SayRes(m_ctx.prompter, 236, Msg::Critical);
        return 0;
    }
}

int EntryRestore::CheckBackupDevieceR(const QString& strBackupPath)
{
    switch (m_ctx.platform.GetDriveType(strBackupPath)) {
    case DRIVE_REMOVABLE:
    case DRIVE_FIXED:
        return Guarded(m_ctx.prompter, [&] { m_ctx.platform.ProbeDir(strBackupPath); }) ==
                       GuardResult::GaveUp
                   ? 0
                   : -1;
    case DRIVE_REMOTE:
    case DRIVE_RAMDISK:
        SayRes(m_ctx.prompter, 197, Msg::Critical);
        return 0;
    case DRIVE_CDROM:
        SayRes(m_ctx.prompter, 236, Msg::Critical);
        return 0;
    default:
        SayRes(m_ctx.prompter, 236, Msg::Exclamation);
        return 0;
    }
}

bool EntryRestore::CopyMayBeRestored(int /*intIndex*/, const EntryFields& fields, int intIcon)
{
    bool bInPlace = false;
    // Only a copy made from this very source is put back over it.
    if (Guarded(m_ctx.prompter, [&] {
            bInPlace = CopyInItsPlace(m_ctx.platform, fields) &&
                       CopyIsOwn(m_ctx.platform, m_ctx.catalogue.Records(), fields,
                                 fields.BackupPath);
        }) == GuardResult::GaveUp)
        return false;
    // The copy's name must be the source's own: it lands in the source's folder under it.
    if (bInPlace && SamePath(LastPathPart(fields.BackupPath), LastPathPart(fields.SourcePath)))
        return true;
    SayRes(
        m_ctx.prompter, [&fields] { return fields.FileName + QLatin1Char(' ') + Res(236); },
        intIcon);
    return false;
}

void EntryRestore::cmdRestore_Click(int Index)
{
    MainView& view = m_ctx.view;
    Catalogue& catalogue = m_ctx.catalogue;
    Platform& platform = m_ctx.platform;
    Prompter& prompter = m_ctx.prompter;
    auto end = [&] {
        view.busy.SetBusy(false);
        if (Index > 0)
            view.rows.FocusRowRestoreButton(Index);
    };
    auto step = [&](const std::function<void()>& statement) {
        if (Guarded(prompter, statement,
                    {FileErrorCode::ResourceMissing, FileErrorCode::ControlMissing}) !=
            GuardResult::GaveUp)
            return true;
        end();
        return false;
    };
    auto refuse = [&](int intId, int intIcon) { SayRes(prompter, intId, intIcon); };

    if (Index < 0 || Index >= catalogue.Count())
        return;
    view.fileList.SetIndex(Index);
    m_ctx.clock.Pause(SelectPause);
    if (Index >= catalogue.Count())
        return;
    const EntryFields f = ParseEntry(catalogue.Record(Index));
    if (!f.valid)
        return;
    if (SamePath(f.BackupPath, f.SourcePath)) {
        refuse(232, Msg::Critical);
        return;
    }
    bool bParent = false;
    if (!step([&] { bParent = ParentUsable(platform, ParentFolder(f.SourcePath)); }))
        return;
    if (!bParent) {
        SayRes(
            prompter, [&f] { return f.FileName + QLatin1Char(' ') + Res(233); }, Msg::Critical);
        return;
    }

    switch (platform.GetDriveType(f.SourcePath)) {
    case DRIVE_REMOVABLE:
        refuse(234, Msg::Critical);
        return;
    case DRIVE_FIXED:
        if (!step([&] { platform.ProbeDir(f.SourcePath); }))
            return;
        break;
    case DRIVE_REMOTE:
    case DRIVE_RAMDISK:
        refuse(197, Msg::Critical);
        return;
    case DRIVE_CDROM:
        refuse(235, Msg::Critical);
        return;
    default:
        refuse(236, Msg::Critical);
        return;
    }

    // The copy's medium is probed before the copy is believed gone: a stick that is out
    // would otherwise cost the entry its record. Retry works once the medium is back.
    if (!f.BackupPath.isEmpty()) {
        switch (platform.GetDriveType(f.BackupPath)) {
        case DRIVE_REMOVABLE:
        case DRIVE_FIXED:
            if (!step([&] { platform.ProbeDir(f.BackupPath); }))
                return;
            break;
        case DRIVE_REMOTE:
        case DRIVE_RAMDISK:
            refuse(197, Msg::Critical);
            return;
        default:
            refuse(236, Msg::Exclamation);
            return;
        }
    }
    int intCopyKind = 0;
    if (!step([&] { intCopyKind = platform.PathKind(f.BackupPath); }))
        return;
    if (intCopyKind < 1) {
        catalogue.SetRecord(Index, RecordWithoutCopy(f, catalogue.Record(Index)));
        view.rows.SetBackup(Index);
        refuse(237, Msg::Critical);
        return;
    }
    if (!CopyMayBeRestored(Index, f, Msg::Exclamation))
        return;

    if (SayRes(
            prompter, [&f] { return Res(238) + f.FileName + Res(239); }, Msg::Question,
            Msg::OKCancel) != Msg::OK)
        return;
    view.busy.SetBusy(true);
    RestoreReport report;
    RestoreInto into(m_ctx, report);
    const bool bCopied = into.Copy(f, Msg::Exclamation) == -1;
    SayWhatWasSetAside(prompter, report);
    if (!bCopied) {
        view.busy.SetBusy(false);
        return;
    }
    // Through a source that is a link, what it points at is what was restored.
    const QString strRestored = into.TargetPath();
    int intKind = 0;
    if (!step([&] { intKind = platform.PathKind(strRestored); }))
        return;
    // The restored file is its copy again: it counts as unchanged since that copy.
    if (intKind == 2 && !step([&] { platform.ClearArchiveBit(strRestored, f.BackupPath); }))
        return;
    if (SameEntry(catalogue, Index, f)) {
        if (intKind == 0)
            view.rows.SetRowNoSource(Index);
        else if (!report.lstNotInCopy.isEmpty() || platform.IsPartialCopy(f.BackupPath))
            view.rows.SetBackup(Index); // its state as it is: not all came back
        else
            view.rows.SetRowNormal(Index);
    }
    view.properties.FillProperties(f.SourcePath);
    view.busy.SetBusy(false);
}

void EntryRestore::RestoreAll()
{
    MainView& view = m_ctx.view;
    Catalogue& catalogue = m_ctx.catalogue;
    Platform& platform = m_ctx.platform;
    Prompter& prompter = m_ctx.prompter;
    if (catalogue.Count() == 0)
        return;
    if (SayRes(prompter, 255, Msg::Question, Msg::OKCancel) != Msg::OK)
        return;
    const LongCommand running;
    view.busy.SetBusy(true);
    view.rows.MoveScrollBar(-1);
    RestoreReport report;

    // The count is read each turn: questions and copies let the user change the list.
    for (int i = 0; i < catalogue.Count(); ++i) {
        bool bSkip = false;
        // A failed statement that the user does not retry skips this entry.
        auto step = [&](const std::function<void()>& statement) {
            if (Guarded(prompter, statement,
                        {FileErrorCode::ResourceMissing, FileErrorCode::ControlMissing}) ==
                GuardResult::GaveUp)
                bSkip = true;
            return !bSkip;
        };
        const EntryFields f = ParseEntry(catalogue.Record(i));
        auto say = [&](int intId, int intIcon) {
            SayRes(
                prompter, [&f, intId] { return f.FileName + QLatin1Char(' ') + Res(intId); },
                intIcon);
        };
        [&] {
            if (!f.valid)
                return;
            // A stick that is out is offered a retry before its copy is called missing.
            if (!f.BackupPath.isEmpty() && platform.GetDriveType(f.BackupPath) == DRIVE_REMOVABLE &&
                !step([&] { platform.ProbeDir(f.BackupPath); }))
                return;
            int intCopyKind = 0;
            if (!step([&] { intCopyKind = platform.PathKind(f.BackupPath); }))
                return;
            if (intCopyKind <= 0) {
                say(256, Msg::Exclamation);
                return;
            }
            if (!SamePath(view.rows.RowNameText(i), f.FileName) ||
                SamePath(f.BackupPath, f.SourcePath))
                return;
            if (CheckSourceDeviceR(f.SourcePath) != -1)
                return;
            const QString strParent = ParentFolder(f.SourcePath);
            if (strParent.size() > 3) {
                int intParentKind = 0;
                if (!step([&] { intParentKind = platform.PathKind(strParent); }))
                    return;
                if (intParentKind != 1) {
                    say(233, Msg::Exclamation);
                    return;
                }
                if (CheckBackupDevieceR(f.BackupPath) != -1)
                    return;
            } else if (!ParentUsable(platform, strParent)) {
                say(233, Msg::Exclamation);
                return;
            }
            if (!CopyMayBeRestored(i, f, Msg::Exclamation))
                return;
            RestoreInto into(m_ctx, report);
            const bool bCopied = into.Copy(f, Msg::Exclamation) == -1;
            view.rows.MoveScrollBar(i);
            // Only a copy that succeeded made the source what its copy is.
            const QString strRestored = into.TargetPath();
            if (bCopied && platform.GetDriveType(strRestored) == DRIVE_FIXED) {
                int intKind = 0;
                if (step([&] { intKind = platform.PathKind(strRestored); }) && intKind == 2)
                    step([&] { platform.ClearArchiveBit(strRestored, f.BackupPath); });
            }
        }();
        if (i < catalogue.Count())
            view.rows.SetBackup(i);
    }
    view.fileList.SetIndex(catalogue.Count() - 1);
    SayWhatWasSetAside(prompter, report);
    if (view.settings.PlaySoundTicked())
        platform.PlayWaveSound(QStringLiteral("RESTORE"));
    view.busy.SetBusy(false);
}
