/*
 * Adds an entry chosen through a browse dialog to the catalogue and brings the main window's list
 * and rows in line with it. AddBrowsedSource checks the catalogue's room, the current backup
 * folder and the chosen path through SourceRules, and refuses a source and backup folder pair
 * already catalogued. It then appends the record, updates the view and writes the entry to the
 * configuration. When the settings ask for it, the new entry is backed up at once; the busy state
 * is cleared on every return after it is set.
 */
#include "engine/SourceBrowse.h"

#include "config/Catalogue.h"
#include "config/ConfigFile.h"
#include "config/ErrorGuard.h"
#include "engine/BackupFolders.h"
#include "engine/EngineContext.h"
#include "engine/EngineMessages.h"
#include "engine/EntryBackup.h"
#include "engine/MainView.h"
#include "engine/PathFunctions.h"
#include "engine/SourceRules.h"
#include "platform/Clock.h"
#include "platform/Platform.h"
#include "platform/Prompter.h"

#include <functional>

namespace {

constexpr int BrowseIncludeFiles = 16384;
constexpr double FocusPause = 0.1;

} // namespace

SourceBrowse::SourceBrowse(EngineContext& context, SourceRules& rules, BackupFolders& folders,
                           EntryBackup& backup)
    : m_ctx(context), m_rules(rules), m_folders(folders), m_backup(backup)
{
}

void SourceBrowse::AddBrowsedSource()
{
    Catalogue& catalogue = m_ctx.catalogue;
    MainView& view = m_ctx.view;
    Prompter& prompter = m_ctx.prompter;
    bool bGaveUp = false;
    // A failed step that the user does not retry ends the command with the display
    // rebuilt from the catalogue.
    auto step = [&](const std::function<void()>& statement) {
        // Once one step has been given up, later steps do not run, so each caller tests the result
        // and stops.
        if (bGaveUp)
            return false;
        if (Guarded(prompter, statement) == GuardResult::GaveUp)
            bGaveUp = true;
        return !bGaveUp;
    };
    auto recover = [&] {
        view.busy.SetBusy(true);
        view.fileList.RefreshAllList();
        view.rows.RefreshControls();
        view.fileList.SetIndex(catalogue.Count() - 1);
        view.busy.SetBusy(false);
    };

    if (catalogue.IsFull()) {
        ShowLimitMessage(prompter);
        return;
    }
    const QString strBackupDir = view.backupDirs.CurrentBackupDir();
    // Each rule check shows its own message; CheckBackupDir passes only with -1, while
    // CheckSamePath ends the command when it returns -1.
    if (m_rules.CheckBackupDir(strBackupDir) != -1)
        return;
    const QString strPath = m_rules.BrowseForPath(BrowseIncludeFiles, ResString(205));
    if (strPath.isEmpty())
        return;
    const QString strName = m_rules.DisplayName();
    if (m_rules.CheckSamePath(strPath, strBackupDir) == -1)
        return;
    view.busy.SetBusy(true);
    // Duplicates are found on the whole source>backup folder text, case-insensitively, so D:\A
    // with E:\B matches an existing d:\a with e:\b.
    const QString strPair = strPath + QLatin1Char('>') + strBackupDir;
    for (const QString& strRecord : catalogue.Records()) {
        const EntryFields f = ParseEntry(strRecord);
        if (SamePath(f.SourcePath + QLatin1Char('>') + f.BackupDir, strPair)) {
            view.busy.SetBusy(false);
            SayRes(
                prompter, [&strPath] { return Res(254) + strPath; }, Msg::Exclamation);
            return;
        }
    }
    if (catalogue.IsFull() || strName.isEmpty()) {
        view.busy.SetBusy(false);
        return;
    }

    const QString strFinal = m_folders.GetFinalBackupDir(strPath, strBackupDir);
    const QString strValue = QLatin1Char('<') + strPath + QLatin1Char('>') + strBackupDir +
                             QLatin1Char('|') + strFinal + QStringLiteral("*?");
    // A name another entry has already is settled in the row's name box below.
    const bool bNameFree = catalogue.FindName(strName) < 0;
    if (!catalogue.Append(strName + strValue)) {
        view.busy.SetBusy(false);
        return;
    }
    const int idx = catalogue.Count() - 1;
    if (!step([&] {
            view.fileList.InsertFileListItem(idx, strPath);
            view.rows.RefreshControls();
            view.rows.SetRowNameText(idx, strName);
        })) {
        recover();
        return;
    }
    // The configuration key is written only when no entry had the name before Append, which is why
    // bNameFree is taken before it.
    if (bNameFree && !step([&] { m_ctx.config.WriteBackupFileKey(strName, strValue); })) {
        recover();
        return;
    }
    if (view.settings.ImmediateSave()) {
        const EntryFields f = ParseEntry(catalogue.Record(idx));
        // The backup runs only when making the final backup folder returns -1.
        if (m_folders.MakeFinalBackupDir(f.FinalBackupDir) == -1)
            m_backup.Backup(idx, f.FileName, f.SourcePath, f.BackupDir, f.FinalBackupDir,
                            f.BackupPath, f.BackupDate);
    }
    view.fileList.SetIndex(idx);
    view.rows.MoveScrollBar(idx);
    view.rows.SetBackup(idx);
    if (idx > 0) {
        view.rows.FocusRowNameBox(idx);
        m_ctx.clock.Pause(FocusPause);
        view.rows.FocusRowBackupButton(idx);
    }
    view.busy.SetBusy(false);
}
