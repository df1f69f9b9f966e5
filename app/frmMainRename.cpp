// The main window's renaming of a row in place, from the line editor to the catalogue.
#include "app/frmMain.h"

#include "app/MainToolbar.h"
#include "platform/Clock.h"
#include "platform/Platform.h"
#include "platform/Prompter.h"

#include <QLineEdit>
#include <QPushButton>

// ---- renaming in place -------------------------------------------------------------------

bool frmMain::NameHeld() const
{
    // Any index of 0 or more from HeldRow means a row is held.
    return m_rows->HeldRow() >= 0;
}

void frmMain::txtBackupName_GotFocus(int intIndex)
{
    // While a name is held, only its own box can take the focus back.
    const int intHeld = m_rows->HeldRow();
    // While another row is held, focusing this box changes nothing, so the held row keeps the
    // selection.
    if (intHeld >= 0 && intHeld != intIndex)
        return;
    // A row past the catalogue's end has no entry to select.
    if (intIndex >= m_catalogue.Count())
        return;
    // Focusing a name box makes its entry current and selects it in the file list. That selection
    // also runs cboFileList_Click.
    m_catalogue.SetCurrentIndex(intIndex);
    EnableVersionsButton();
    SelectFileListIndex(intIndex);
    m_clock.Pause(0.2);
}

void frmMain::txtBackupName_Click(int intIndex)
{
    if (intIndex < 0 || intIndex >= m_rows->RowCount())
        return;
    QLineEdit* pBox = m_rows->Row(intIndex).txtBackupName;
    // The tooltip carries the full name, which the box may be too narrow to show.
    m_rows->MarkNameBox(intIndex);
    pBox->setToolTip(pBox->text());
    if (intIndex >= m_catalogue.Count())
        return;
    // Clicking a name also selects that entry's backup folder in the backup-folder list.
    SelectEntryBackupDir(ParseEntry(m_catalogue.Record(intIndex)).BackupDir);
}

void frmMain::txtBackupName_KeyPress(int intIndex, int intKey)
{
    // Enter (key 13) moves the focus to the row's backup button; any other key does nothing here.
    if (intKey == 13 && intIndex >= 0 && intIndex < m_rows->RowCount())
        m_rows->Row(intIndex).cmdBackup->setFocus();
}

void frmMain::txtBackupName_LostFocus(int intIndex)
{
    const int intHeld = m_rows->HeldRow();
    // While another row is held, leaving this box neither checks nor saves anything.
    if (intHeld >= 0 && intHeld != intIndex)
        return;
    if (intIndex < 0 || intIndex >= m_catalogue.Count() || intIndex >= m_rows->RowCount())
        return;
    QLineEdit* pBox = m_rows->Row(intIndex).txtBackupName;
    const EntryFields fields = ParseEntry(m_catalogue.Record(intIndex));
    const QString strName = pBox->text();

    // An invalid name brings back the stored name and holds the row until a good name is entered.
    if (InvalidCharactor(strName)) {
        pBox->setText(fields.FileName);
        HoldEdit(intIndex);
        return;
    }
    // The new name is compared, ignoring case, with every other visible row, so "Report" clashes
    // with "REPORT"; hidden rows are skipped.
    for (int k = 0; k < m_rows->RowCount(); ++k) {
        const QLineEdit* pOther = m_rows->Row(k).txtBackupName;
        if (k == intIndex || pOther->isHidden())
            continue;
        if (pOther->text().compare(strName, Qt::CaseInsensitive) == 0) {
            pBox->setText(fields.FileName);
            HoldEdit(intIndex);
            m_prompter.ShowMessage(ResString(279), Msg::Exclamation, Msg::OKOnly);
            return;
        }
    }

    m_rows->UnmarkNameBox(intIndex);
    pBox->setCursorPosition(0);
    QString strDate = fields.BackupDate;
    // The schedule mark is taken out of a copy of the date and passed back to ComposeEntry, so
    // renaming keeps the mark.
    const bool bMark = TakeScheduleMark(strDate);
    m_catalogue.SetRecord(intIndex,
                          ComposeEntry(strName, fields.SourcePath, fields.BackupDir,
                                       fields.FinalBackupDir, fields.BackupPath, strDate, bMark));
    // The hold is released even when this row was not held, which also re-enables closing and the
    // toolbar.
    ReleaseHold();
}

bool frmMain::InvalidCharactor(const QString& strName)
{
    try {
        // An empty name is refused before the character check.
        if (strName.isEmpty()) {
            m_prompter.ShowMessage(ResString(276), Msg::Critical, Msg::OKOnly);
            return true;
        }
        const QString strForbidden = QStringLiteral("\\/:*?\"<>|");
        for (const QChar ch : strForbidden) {
            if (strName.contains(ch)) {
                m_prompter.ShowMessage(ResString(277) + QStringLiteral("\r\n") +
                                           QStringLiteral("\\ / : * ? \" < > |"),
                                       Msg::Critical, Msg::OKOnly);
                return true;
            }
        }
        return false;
    } catch (...) {
        m_prompter.ShowMessage(ResString(278), Msg::Exclamation, Msg::OKOnly);
        return true;
    }
}

void frmMain::HoldEdit(int intIndex)
{
    // A held row blocks closing and the whole toolbar until ReleaseHold runs.
    m_rows->HoldRow(intIndex);
    DisableClose();
    m_Toolbar1->setEnabled(false);
}

void frmMain::ReleaseHold()
{
    m_rows->ReleaseRow();
    EnableClose();
    m_Toolbar1->setEnabled(true);
}

void frmMain::DisableClose()
{
    m_closeEnabled = false;
}

void frmMain::EnableClose()
{
    m_closeEnabled = true;
}
