// The main window's handlers: the toolbar and the menu, the commands the backup engine
// serves, the entry list, the settings panel's ticks and the colours.
#include "app/frmMain.h"

#include "app/HelpFile.h"
#include "app/HelpWindow.h"
#include "app/ScheduleStatus.h"
#include "app/TrayIcon.h"
#include "app/frmAbout.h"
#include "config/AppValues.h"
#include "display/WidgetLook.h"
#include "display/frmColorSet.h"
#include "engine/BackupEngine.h"
#include "engine/EngineMessages.h"
#include "engine/LongCommand.h"
#include "platform/HostPathInput.h"
#include "platform/Platform.h"
#include "platform/Prompter.h"
#include "tool/ModifyToolHost.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QRadioButton>

// ---- commands ------------------------------------------------------------------------------

void frmMain::Toolbar1_ButtonClick(int Index)
{
    // Indexes 1 to 10 follow the toolbar's buttons and any other index does nothing. Only the add,
    // restore-all and delete-all cases take LongCommand here; the others hand over to their
    // handlers without holding it.
    switch (Index) {
    case 1: {
        if (LongCommand::Refused(m_prompter))
            break;
        // The guard is a named object, so it lives until this case's closing brace and covers the
        // whole browse and add; an unnamed temporary would be destroyed at the end of its
        // statement.
        const LongCommand adding;
        m_engine->AddBrowsedSource();
        break;
    }
    case 2:
        mnuBackupAll_Click();
        break;
    case 3: {
        if (LongCommand::Refused(m_prompter))
            break;
        const LongCommand restoring;
        m_engine->RestoreAll();
        break;
    }
    case 4: {
        if (LongCommand::Refused(m_prompter))
            break;
        const LongCommand deleting;
        m_engine->DeleteAll();
        break;
    }
    case 5:
        mnuModification_Click();
        break;
    case 6:
        // With an empty catalogue the schedule is never opened, and the user gets resource message
        // 201 instead.
        if (m_catalogue.Count() == 0)
            SayRes(m_prompter, 201, Msg::Critical);
        else
            mnuSchedule_Click();
        break;
    case 7:
        mnuColor_Click();
        break;
    case 8:
        mnuHelp_Click();
        break;
    case 9:
        mnuAbout_Click();
        break;
    case 10:
        // Button 10 and the menu's exit both go through ExitProgram, so closing by either path is
        // the same.
        ExitProgram();
        break;
    default:
        break;
    }
}

void frmMain::cmdMinimize_Click()
{
    // The tray icon is handed this window; mnuMaxWindow_Click later asks the same tray object to
    // restore it.
    m_tray->AddTrayIcon(this);
}

void frmMain::mnuMaxWindow_Click()
{
    m_tray->RestoreFromTray();
}

void frmMain::mnuSchedule_Click()
{
    m_schedule->mnuSchedule_Click();
}

void frmMain::mnuColor_Click()
{
    // The dialog is modal and lives on the stack. Each ColorsSaved it emits calls RefreshColors,
    // which reads the colours back from the config rather than taking them from the dialog.
    frmColorSet dialog(m_config, m_prompter, this);
    connect(&dialog, &frmColorSet::ColorsSaved, this, &frmMain::RefreshColors);
    dialog.exec();
}

void frmMain::mnuModification_Click()
{
    m_modifyTool->Open();
}

QString frmMain::HelpFile() const
{
    // The guide lies beside a portable copy, in the data folder of an installed one; "" when
    // there is none, or when it lies outside every drive.
    return m_platform.Drives().ToDos(HelpFilePath(App().ProgramHostFolder));
}

void frmMain::mnuHelp_Click()
{
    // An empty path and a path whose PathKind is not 2 are both treated as no guide, and the user
    // is told so.
    const QString strHelp = HelpFile();
    if (strHelp.isEmpty() || m_platform.PathKind(strHelp) != 2) {
        m_prompter.ShowMessage(VxText("usable.noGuide"), Msg::Exclamation, Msg::OKOnly);
        return;
    }
    // Without a browser the guide still opens, in a window of our own.
    if (!m_platform.OpenDocument(strHelp))
        (new HelpWindow(m_platform.HostPathOf(strHelp), this))->show();
}

void frmMain::mnuAbout_Click()
{
    // The about box is modal; this handler returns only when it is closed.
    frmAbout about(this);
    about.exec();
}

void frmMain::mnuExit_Click()
{
    ExitProgram();
}

// ---- handlers the backup engine serves ----------------------------------------------------
// A command that touches copies or sources holds LongCommand from its first question to its
// end, so that the schedule's timer waits for it; one started while another is at work (the
// window takes clicks while a copy runs) is refused.

void frmMain::cmdBackup_Click(int Index)
{
    // The guard is released when running leaves scope, whether the engine's handler returns or
    // throws, so a failed command does not leave the timer waiting.
    if (LongCommand::Refused(m_prompter))
        return;
    const LongCommand running;
    m_engine->cmdBackup_Click(Index);
}

void frmMain::cmdRestore_Click(int Index)
{
    if (LongCommand::Refused(m_prompter))
        return;
    const LongCommand running;
    m_engine->cmdRestore_Click(Index);
}

void frmMain::cmdDelete_Click(int Index)
{
    if (LongCommand::Refused(m_prompter))
        return;
    const LongCommand running;
    m_engine->cmdDelete_Click(Index);
}

void frmMain::cmdRemoveOne_Click()
{
    if (LongCommand::Refused(m_prompter))
        return;
    const LongCommand running;
    m_engine->cmdRemoveOne_Click();
}

void frmMain::cmdRemoveAll_Click()
{
    if (LongCommand::Refused(m_prompter))
        return;
    const LongCommand running;
    m_engine->cmdRemoveAll_Click();
}

void frmMain::cmdDeleteBackupdir_Click()
{
    if (LongCommand::Refused(m_prompter))
        return;
    const LongCommand running;
    // The engine gets the delete-folder choice recorded by the last optDeleteDir_Click, not a
    // fresh read of the radio buttons.
    m_engine->cmdDeleteBackupdir_Click(m_deleteDirIndex);
}

void frmMain::cmdBackupDir_Click()
{
    // This handler and the next take no LongCommand and are not refused, so they reach the engine
    // even while another command runs.
    m_engine->cmdBackupDir_Click();
}

void frmMain::cmdKeyinBackupDir_Click()
{
    m_engine->cmdKeyinBackupDir_Click();
}

void frmMain::cmdKeyinPath_Click(int Index)
{
    // A folder typed the Linux way is taken in its drive-letter form, or refused with the
    // drives there are.
    if (Index == 0) {
        // Only index 0 reads the typed text as a possible host path; the home folder is passed
        // along to ReadHostPathInput.
        const HostPathInput input =
            ReadHostPathInput(m_platform, m_keyin->KeyinText(), QDir::homePath());
        // A host path with no drive-letter form stops here: the message names the typed path and
        // the drives there are, and the focus goes back to the box for correction.
        if (input.isHostPath && input.dosPath.isEmpty()) {
            m_prompter.ShowMessage(VxText("usable.keyinNoDrive")
                                       .arg(input.hostPath, DriveListText(m_platform.Drives())),
                                   Msg::Exclamation, Msg::OKOnly);
            m_keyin->TextBoxFocus();
            return;
        }
        // A convertible host path is replaced in the box by its drive-letter form before the
        // engine's handler runs.
        if (input.isHostPath)
            m_keyin->SetKeyinText(input.dosPath);
    }
    // The path check comes first, so a path error is shown even when another command holds
    // LongCommand.
    if (LongCommand::Refused(m_prompter))
        return;
    const LongCommand running;
    m_engine->cmdKeyinPath_Click(Index);
}

void frmMain::cmdTargetBackup_Click()
{
    m_engine->cmdTargetBackup_Click();
}

void frmMain::cboBackupDirList_Click()
{
    m_engine->cboBackupDirList_Click();
}

void frmMain::mnuBackupAll_Click()
{
    // Backup-all goes through the schedule status rather than straight to the engine, and takes no
    // LongCommand here.
    m_schedule->mnuBackupAll_Click();
}

void frmMain::OnFilesDropped(const QStringList& lstDosPaths)
{
    if (LongCommand::Refused(m_prompter))
        return;
    const LongCommand running;
    m_engine->OnFilesDropped(lstDosPaths);
}

void frmMain::Timer1_Timer()
{
    // Each tick of Timer1 is handed to the schedule status.
    m_schedule->Timer1_Timer();
}

// ---- the entry list ----------------------------------------------------------------------

void frmMain::RebuildRows()
{
    // A rebuild can find the lists differing again; it never starts a second one.
    if (m_rebuilding)
        return;
    // The flag is set before any refresh, so a nested call that lands back in RebuildRows returns
    // at once.
    m_rebuilding = true;
    m_busy.SetBusy(true);
    m_fileListBar->RefreshAllList();
    m_rows->RefreshControls();
    for (int i = 0; i < m_catalogue.Count(); ++i)
        m_rows->SetBackup(i);
    // After the rows are rebuilt, the selection is reset through the file list bar with -1.
    m_fileListBar->SetIndex(-1);
    m_busy.SetBusy(false);
    m_rebuilding = false;
}

void frmMain::cboFileList_Click()
{
    QComboBox* pList = cboFileList();
    // An empty list only gets the tooltip of resource 117; the catalogue's current index is left
    // as it is.
    if (pList->count() == 0) {
        pList->setToolTip(ResString(117));
        return;
    }
    pList->setToolTip(pList->currentText());
    // A list count that differs from the catalogue's means the two are out of step, so the rows
    // are rebuilt instead of selecting. If the rebuild comes back here, m_rebuilding makes the
    // nested call return.
    if (pList->count() != m_catalogue.Count()) {
        RebuildRows();
        return;
    }
    const int i = pList->currentIndex();
    // The catalogue follows the list even when the index is -1 (nothing selected), and then the
    // method stops.
    m_catalogue.SetCurrentIndex(i);
    if (i < 0)
        return;
    // The rows scroll only for a choice made by the user or while the list has the focus, so
    // selections made by code leave the view where it is.
    if (m_userChoice || pList->hasFocus())
        m_rows->MoveScrollBar(i);
    m_rows->SetBackup(i);
    const EntryFields fields = ParseEntry(m_catalogue.Record(i));
    m_properties->FillProperties(fields.SourcePath);
    m_properties->ShowEntryLocation(fields);

    // The entry's backup folder is selected in the backup-folder list. A folder not listed yet is
    // added and selected, but only when it is non-empty and PathKind reports 1 for it.
    const int intFound = m_backupDirs->FindItem(fields.BackupDir);
    m_backupDirs->SelectItem(intFound);
    if (intFound < 0 && !fields.BackupDir.isEmpty() && m_platform.PathKind(fields.BackupDir) == 1)
        m_backupDirs->SelectItem(m_backupDirs->AddItem(fields.BackupDir));
}

void frmMain::cmdTargetSource_Click()
{
    const QString strSource = cboFileList()->currentText();
    // The click does something only when the list is non-empty, the text is longer than two
    // characters and PathKind is above 0. For example, "C:\" passes the length test, while "C:"
    // does nothing.
    if (cboFileList()->count() > 0 && strSource.size() > 2 && m_platform.PathKind(strSource) > 0)
        m_platform.ShowInExplorer(strSource);
}

void frmMain::cmdProperties_Click()
{
    const QString strSource = cboFileList()->currentText();
    if (cboFileList()->count() > 0 && strSource.size() > 2 && m_platform.PathKind(strSource) > 0)
        m_platform.ShowProperties(strSource);
}

// ---- colours ---------------------------------------------------------------------------

void frmMain::ReadBackColor()
{
    // The :: prefix calls the free function of the same name, not this member.
    m_colors.BackColor = ::ReadBackColor(m_config);
}

void frmMain::ReadOtherColor()
{
    ::ReadOtherColor(m_config, m_colors);
}

void frmMain::SetBackColor(ColorValue lngBackColor)
{
    m_rows->SetBackColor(lngBackColor);
}

void frmMain::RefreshColors()
{
    // If either read throws, the whole scheme goes back to its defaults and the default back
    // colour is applied, so the rows never keep a half-read scheme.
    try {
        ReadBackColor();
        SetBackColor(m_colors.BackColor);
        ReadOtherColor();
    } catch (...) {
        m_colors = ColorScheme();
        SetBackColor(m_colors.BackColor);
    }
    // ApplyColors runs in both cases.
    ApplyColors();
}

void frmMain::ApplyColors()
{
    // Each row is repainted, then its state is set again, so the scheme's colour for each state
    // shows at once.
    for (int i = 0; i < m_rows->RowCount(); ++i) {
        m_rows->PaintRow(i);
        m_rows->SetBackup(i);
    }
}

// ---- settings panel ------------------------------------------------------------------------

void frmMain::SaveSettings()
{
    Settings settings;
    // Each tick is stored as 1 or 0, and the two radio choices as the indexes last clicked;
    // LoadSettings turns any value other than 1 back into 0.
    settings.AutoStart = chkAutoStart()->isChecked() ? 1 : 0;
    settings.ImmediateSave = chkImmediateSave()->isChecked() ? 1 : 0;
    settings.PlaySound = chkSound()->isChecked() ? 1 : 0;
    settings.Recycle = m_recycleIndex;
    settings.TargetDir = chkTargetDir()->isChecked() ? 1 : 0;
    settings.DeleteDir = m_deleteDirIndex;
    m_config.SaveSettings(settings);
}

void frmMain::chkAutoStart_Click()
{
    // The busy pointer is cleared after the try block, so it is released even when reading or
    // writing the autostart entry throws; such failures are swallowed and the tick stays as the
    // user set it.
    m_busy.SetBusy(true);
    try {
        const QString strValue = m_platform.ReadAutoStart();
        // Unticking removes an existing entry. Ticking writes one only when none exists, so an
        // entry already present is kept whatever it names.
        if (!chkAutoStart()->isChecked()) {
            if (!strValue.isEmpty())
                m_platform.DeleteAutoStart();
        } else if (strValue.isEmpty()) {
            // The entry must start this very program, so it names the running file rather
            // than the installed name the program expects for itself.
            const QString strHostProgram = QCoreApplication::applicationFilePath();
            const QString strDosProgram = m_platform.Drives().ToDos(strHostProgram);
            m_platform.WriteAutoStart(strDosProgram.isEmpty() ? strHostProgram : strDosProgram);
        }
    } catch (...) {
    }
    m_busy.SetBusy(false);
}

void frmMain::optRecycle_Click(int intIndex)
{
    m_recycleIndex = intIndex;
    // Option 0 adds FOF_ALLOWUNDO, which lets the shell send deletions to the recycle bin; both
    // choices keep FOF_NOCONFIRMATION, so the shell asks nothing. The flags follow button 0's
    // checked state, not intIndex.
    m_platform.ShellFileOperationFlags =
        optRecycle(0)->isChecked() ? FOF_ALLOWUNDO | FOF_NOCONFIRMATION : FOF_NOCONFIRMATION;
}

void frmMain::optDeleteDir_Click(int intIndex)
{
    // The choice is only recorded here; cmdDeleteBackupdir_Click and SaveSettings read it later.
    m_deleteDirIndex = intIndex;
}
