/*
 * Handles editing in a row's name box. Focus selects the entry, a click marks the box and selects
 * the entry's backup folder, Enter moves the focus to the row's backup button, and losing focus
 * checks the name. An empty name, a forbidden character or a duplicate restores the stored file
 * name and holds the row: HeldRow is set, closing is disabled and the toolbar is disabled. The
 * hold lasts until a valid name is committed or the held row is unloaded. A valid name is written
 * back into the catalogue record, and its other fields and schedule mark are kept.
 */
#include "app/RenameHold.h"

#include "app/BackupDirBar.h"
#include "app/EntryRowsPanel.h"
#include "app/FileListBar.h"
#include "config/Catalogue.h"
#include "platform/Clock.h"
#include "platform/Platform.h"
#include "platform/Prompter.h"

#include <QLineEdit>
#include <QPushButton>

RenameHold::RenameHold(EntryRowsPanel& rows, FileListBar& fileList, BackupDirBar& backupDirs,
                       Catalogue& catalogue, Prompter& prompter, Clock& clock, QWidget* pToolbar,
                       QObject* pParent)
    : QObject(pParent), m_rows(rows), m_fileList(fileList), m_backupDirs(backupDirs),
      m_catalogue(catalogue), m_prompter(prompter), m_clock(clock), m_pToolbar(pToolbar)
{
    connect(&rows, &EntryRowsPanel::NameGotFocus, this, &RenameHold::txtBackupName_GotFocus);
    connect(&rows, &EntryRowsPanel::NameLostFocus, this, &RenameHold::txtBackupName_LostFocus);
    connect(&rows, &EntryRowsPanel::NameClicked, this, &RenameHold::txtBackupName_Click);
    connect(&rows, &EntryRowsPanel::NameEnterPressed, this,
            [this](int intIndex) { txtBackupName_KeyPress(intIndex, 13); });
    connect(&rows, &EntryRowsPanel::HeldRowUnloaded, this, &RenameHold::ReleaseHold);
}

bool RenameHold::NameHeld() const
{
    // HeldRow is negative when no row is held.
    return m_rows.HeldRow() >= 0;
}

void RenameHold::txtBackupName_GotFocus(int intIndex)
{
    // While a name is held, only its own box can take the focus back.
    const int intHeld = m_rows.HeldRow();
    if (intHeld >= 0 && intHeld != intIndex)
        return;
    // A row past the catalogue's end, such as the blank row 0 of an empty catalogue, selects
    // nothing.
    if (intIndex >= m_catalogue.Count())
        return;
    m_catalogue.SetCurrentIndex(intIndex);
    m_fileList.SelectIndex(intIndex);
    m_clock.Pause(0.2);
}

void RenameHold::txtBackupName_Click(int intIndex)
{
    if (intIndex < 0 || intIndex >= m_rows.RowCount())
        return;
    QLineEdit* pBox = m_rows.Row(intIndex).txtBackupName;
    m_rows.MarkNameBox(intIndex);
    pBox->setToolTip(pBox->text());
    // A box past the catalogue's end is still marked, but no folder is selected.
    if (intIndex >= m_catalogue.Count())
        return;
    m_backupDirs.SelectItem(
        m_backupDirs.FindItem(ParseEntry(m_catalogue.Record(intIndex)).BackupDir));
}

void RenameHold::txtBackupName_KeyPress(int intIndex, int intKey)
{
    if (intKey == 13 && intIndex >= 0 && intIndex < m_rows.RowCount())
        m_rows.Row(intIndex).cmdBackup->setFocus();
}

void RenameHold::txtBackupName_LostFocus(int intIndex)
{
    const int intHeld = m_rows.HeldRow();
    if (intHeld >= 0 && intHeld != intIndex)
        return;
    if (intIndex < 0 || intIndex >= m_catalogue.Count() || intIndex >= m_rows.RowCount())
        return;
    QLineEdit* pBox = m_rows.Row(intIndex).txtBackupName;
    const EntryFields fields = ParseEntry(m_catalogue.Record(intIndex));
    const QString strName = pBox->text();

    // Any rejection restores the stored name and holds the row, so the focus cannot leave it with
    // the bad text.
    if (InvalidCharactor(strName)) {
        pBox->setText(fields.FileName);
        HoldEdit(intIndex);
        return;
    }
    // Only visible boxes are compared, and case is ignored, so "Docs" and "docs" clash.
    for (int k = 0; k < m_rows.RowCount(); ++k) {
        const QLineEdit* pOther = m_rows.Row(k).txtBackupName;
        if (k == intIndex || pOther->isHidden())
            continue;
        if (pOther->text().compare(strName, Qt::CaseInsensitive) == 0) {
            pBox->setText(fields.FileName);
            HoldEdit(intIndex);
            m_prompter.ShowMessage(ResString(279), Msg::Exclamation, Msg::OKOnly);
            return;
        }
    }

    // The mark is removed from the date here and passed back as bMark, so the new record keeps it.
    m_rows.UnmarkNameBox(intIndex);
    pBox->setCursorPosition(0);
    QString strDate = fields.BackupDate;
    const bool bMark = TakeScheduleMark(strDate);
    m_catalogue.SetRecord(intIndex,
                          ComposeEntry(strName, fields.SourcePath, fields.BackupDir,
                                       fields.FinalBackupDir, fields.BackupPath, strDate, bMark));
    // This runs even when no row was held before.
    ReleaseHold();
}

bool RenameHold::InvalidCharactor(const QString& strName)
{
    try {
        // An empty name gets message 276; a name holding any of the nine characters below gets
        // 277.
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

void RenameHold::HoldEdit(int intIndex)
{
    // The hold has three parts: the row is held, closing is disabled and the whole toolbar is
    // disabled. ReleaseHold undoes the same three.
    m_rows.HoldRow(intIndex);
    DisableClose();
    m_pToolbar->setEnabled(false);
}

void RenameHold::ReleaseHold()
{
    m_rows.ReleaseRow();
    EnableClose();
    m_pToolbar->setEnabled(true);
}
