/*
 * Turns a drop of files and folders on the main window into catalogue entries. DropOperation
 * guards the whole drop, then hands each path in turn to GetDropFiles, and finally selects the
 * last entry and scrolls to it. An empty list only resets the pointer and busy state. A full
 * catalogue or a refused backup folder stops the drop before any path is read. GetDropFiles checks
 * one path with SourceRules, appends its record, updates the list and rows, settles a clashing
 * name, writes the entry to the configuration file and, when immediate save is on, backs it up
 * through BackupFolders and EntryBackup.
 */
#include "engine/SourceDrop.h"

#include "config/Catalogue.h"
#include "config/ConfigFile.h"
#include "engine/BackupFolders.h"
#include "engine/EngineContext.h"
#include "engine/EngineMessages.h"
#include "engine/EntryBackup.h"
#include "engine/MainView.h"
#include "engine/PathFunctions.h"
#include "engine/SourceRules.h"
#include "platform/Platform.h"
#include "platform/Prompter.h"

SourceDrop::SourceDrop(EngineContext& context, SourceRules& rules, BackupFolders& folders,
                       EntryBackup& backup)
    : m_ctx(context), m_rules(rules), m_folders(folders), m_backup(backup)
{
}

void SourceDrop::DropOperation(const QStringList& lstDosPaths)
{
    MainView& view = m_ctx.view;
    Catalogue& catalogue = m_ctx.catalogue;
    // An empty list ends the drop at once; the no-drop pointer and the busy state are both turned
    // off.
    if (lstDosPaths.isEmpty()) {
        view.busy.SetNoDropPointer(false);
        view.busy.SetBusy(false);
        return;
    }
    try {
        // A full catalogue is reported before any path is looked at. A refused backup folder has
        // already shown its own message inside CheckBackupDir, so the next check only returns.
        if (catalogue.IsFull()) {
            ShowLimitMessage(m_ctx.prompter);
            return;
        }
        if (m_rules.CheckBackupDir(view.backupDirs.CurrentBackupDir()) == 0)
            return;
        view.busy.SetBusy(true);
        for (const QString& strPath : lstDosPaths) {
            // The limit is checked again for each path because an earlier path may have taken the
            // last free slot; the rest of the list is then dropped with one message.
            if (catalogue.IsFull()) {
                view.busy.SetBusy(false);
                ShowLimitMessage(m_ctx.prompter);
                return;
            }
            GetDropFiles(strPath);
        }
        // The last entry is selected and scrolled to, whether or not this drop added it; an empty
        // catalogue gets no selection (-1).
        if (catalogue.Count() > 0) {
            view.fileList.SetIndex(catalogue.Count() - 1);
            view.rows.MoveScrollBar(catalogue.CurrentIndex());
        } else {
            view.fileList.SetIndex(-1);
        }
    } catch (const FileError&) {
    }
    // A file error from any check above also lands here, so the busy state set before the loop is
    // cleared after it.
    view.busy.SetBusy(false);
}

void SourceDrop::GetDropFiles(const QString& strFileDropped)
{
    const QString& p = strFileDropped;
    Catalogue& catalogue = m_ctx.catalogue;
    MainView& view = m_ctx.view;
    Prompter& prompter = m_ctx.prompter;
    // No step of a drop shows a file error box: a step that fails is passed over.
    auto step = [](const auto& statement) {
        try {
            statement();
        } catch (const FileError&) {
        }
    };
    auto refuse = [&](int intId) { SayRes(prompter, intId, Msg::Critical); };

    // A text shorter than a drive letter and colon is skipped without a message.
    if (p.size() < 2)
        return;
    // The drive type decides first. Removable, network and RAM drives are refused outright, and a
    // fixed or CD drive is refused when the path is its bare root (three characters or fewer, such
    // as "D:\"). Any other type is skipped silently.
    switch (m_ctx.platform.GetDriveType(p)) {
    case DRIVE_REMOVABLE:
        refuse(259);
        return;
    case DRIVE_FIXED:
        if (p.size() <= 3) {
            refuse(260);
            return;
        }
        break;
    case DRIVE_REMOTE:
    case DRIVE_RAMDISK:
        refuse(197);
        return;
    case DRIVE_CDROM:
        if (p.size() <= 3) {
            refuse(262);
            return;
        }
        break;
    default:
        return;
    }

    // A dropped link stands for what it points at: a link to a drive's root is a whole
    // drive, a link into the backup folder a source inside it.
    if (m_rules.CheckLinkedSource(p) != -1)
        return;
    // For a link this is what it points at; for anything else it is the path itself.
    const QString strTarget = m_rules.SourceTarget(p);
    const QString strBackupDir = view.backupDirs.CurrentBackupDir();
    // The dropped path and, when it differs, its target are each checked against the current
    // backup folder, so a link cannot bring the backup folder in as a source.
    if (m_rules.CheckSamePath(p, strBackupDir) == -1)
        return;
    if (strTarget != p && m_rules.CheckSamePath(strTarget, strBackupDir) == -1)
        return;
    // Recycle-bin folders and anything inside them are passed over silently, as is a .swp file in
    // any letter case.
    if (m_rules.IsRecycleBin(p) || m_rules.IsRecycleBin(strTarget))
        return;
    if (p.endsWith(QLatin1String(".swp"), Qt::CaseInsensitive))
        return;
    // Source and backup folder joined by '>' form the pair a record holds, so one source may
    // appear again only with another backup folder. For example, "C:\Docs>D:\Bak" matching an
    // existing record is refused with message 254 naming that record's source.
    const QString strPair = p + QLatin1Char('>') + strBackupDir;
    for (const QString& strRecord : catalogue.Records()) {
        const EntryFields f = ParseEntry(strRecord);
        if (SamePath(f.SourcePath + QLatin1Char('>') + f.BackupDir, strPair)) {
            SayRes(
                prompter, [&f] { return Res(254) + f.SourcePath; }, Msg::Exclamation);
            return;
        }
    }
    // Only paths longer than a drive root go on to become entries.
    if (p.size() < 4)
        return;
    // The entry's name starts as the last part of the path, e.g. "Docs" for C:\Data\Docs; it may
    // be lengthened below.
    QString strName = LastPathPart(p);
    // Checked again right before the append, so a full catalogue never gets one more record.
    if (catalogue.IsFull())
        return;
    const QString strFinal = m_folders.GetFinalBackupDir(p, strBackupDir);

    // The record is the name followed by "<source>backup|final*?". With name Docs, source C:\Docs,
    // backup D:\Bak and final F, it reads Docs<C:\Docs>D:\Bak|F*?.
    const QString strValue = QLatin1Char('<') + p + QLatin1Char('>') + strBackupDir +
                             QLatin1Char('|') + strFinal + QStringLiteral("*?");
    // When the append fails nothing has changed, so nothing else is done.
    if (!catalogue.Append(strName + strValue))
        return;
    // The new entry's index, used by every step below.
    const int i = catalogue.Count() - 1;
    step([&] {
        view.fileList.InsertFileListItem(i, p);
        view.rows.RefreshControls();
    });

    // Clashes are looked for in the rows' name boxes, not in the records, and the new row is
    // skipped. Each clash appends text 265, tells the user and tests again. Only once the name is
    // free are the row and the record rewritten with it.
    step([&] {
        bool bRenamed = false;
        auto taken = [&] {
            for (int j = 0; j < catalogue.Count(); ++j) {
                if (j != i && SamePath(view.rows.RowNameText(j), strName))
                    return true;
            }
            return false;
        };
        while (taken()) {
            strName += Res(265);
            bRenamed = true;
            SayRes(
                prompter, [&strName] { return Res(266) + strName + Res(267); }, Msg::Exclamation);
        }
        if (bRenamed) {
            view.rows.SetRowNameText(i, strName);
            catalogue.SetRecord(i, strName + strValue);
        }
    });

    // The new entry is in the file at once: a crash before the next full save keeps it.
    step([&] { m_ctx.config.WriteBackupFileKey(strName, strValue); });

    // The record is read back so a renamed entry's fields are used. The immediate backup runs only
    // when MakeFinalBackupDir returns -1.
    if (view.settings.ImmediateSave()) {
        step([&] {
            const EntryFields f = ParseEntry(catalogue.Record(i));
            if (m_folders.MakeFinalBackupDir(strFinal) == -1)
                m_backup.Backup(i, f.FileName, f.SourcePath, f.BackupDir, f.FinalBackupDir,
                                f.BackupPath, f.BackupDate);
        });
    }
    // Runs even after earlier steps failed, because each step swallows its own file error.
    step([&] { view.rows.SetBackup(i); });
}
