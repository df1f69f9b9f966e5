// The main window's rows and properties panel: row state, scrolling, selection, properties.
#include "app/frmMain.h"

#include "app/BackupDirBar.h"
#include "app/FileListBar.h"
#include "app/LiveRowStates.h"
#include "app/PropertiesPanel.h"
#include "display/FileProperties.h"
#include "platform/FileError.h"
#include "platform/Platform.h"
#include "platform/Prompter.h"

#include <QApplication>
#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>

// ---- rows -----------------------------------------------------------------------------

ColorValue frmMain::RowStateColor(int intIndex) const
{
    return m_rows->RowStateColor(intIndex);
}

void frmMain::ShowLocation(const EntryFields& fields)
{
    QString strDate = fields.BackupDate;
    // The mark is stripped only for display; whether one was there is not used here.
    TakeScheduleMark(strDate);
    m_properties->ShowLocation(strDate, fields.BackupPath);
    // Where the copy lies as the desktop's file manager shows it; the path's own tip keeps
    // the drive-letter form alone.
    QString strHost;
    // If HostPathOf throws FileError, strHost stays empty, and the tooltip and accessible
    // description are cleared.
    try {
        strHost = m_platform.HostPathOf(fields.BackupPath);
    } catch (const FileError&) {
    }
    m_properties->lblBackupLoc()->setToolTip(strHost);
    m_properties->lblBackupPath()->setAccessibleDescription(strHost);
}

void frmMain::SetBackup(int intIndex)
{
    if (intIndex < 0 || intIndex >= m_catalogue.Count() || intIndex >= m_rows->RowCount())
        return;
    // DecideEntryState is given the whole record list as well as this record.
    const EntryStatus status =
        DecideEntryState(m_platform, m_catalogue.Record(intIndex), &m_catalogue.Records());
    // An entry that cannot be decided shows as NoSource with its copy part and the location
    // cleared.
    if (!status.ok) {
        m_rows->SetRowState(intIndex, EntryState::NoSource);
        m_rows->ClearRowCopy(intIndex);
        m_properties->ClearLocation();
        return;
    }
    // The live state is computed with walking on, then the live states are told the catalogue was
    // touched.
    m_rows->SetRowState(intIndex, m_live->RowState(m_catalogue.Record(intIndex), status, true));
    m_live->CatalogueTouched();
    // A held row keeps the text being typed instead of the stored name.
    if (m_rows->HeldRow() != intIndex)
        SetRowNameText(intIndex, status.fields.FileName);
    // When copyKind is 0, the row's copy part and the location are cleared.
    if (status.copyKind == 0) {
        m_rows->ClearRowCopy(intIndex);
        m_properties->ClearLocation();
        return;
    }
    GetIcon(intIndex, status.fields.BackupPath);
    m_rows->EnableCopyButtons(intIndex);
    ShowLocation(status.fields);
}

void frmMain::RefreshRowState(int intIndex, bool bWalk)
{
    if (intIndex < 0 || intIndex >= m_catalogue.Count() || intIndex >= m_rows->RowCount())
        return;
    const QString& strRecord = m_catalogue.Record(intIndex);
    const EntryStatus status = DecideEntryState(m_platform, strRecord, &m_catalogue.Records());
    // This differs from SetBackup in setting only the state; the name, icon and location are left
    // as they are.
    m_rows->SetRowState(intIndex, status.ok ? m_live->RowState(strRecord, status, bWalk)
                                            : EntryState::NoSource);
}

void frmMain::GetIcon(int intIndex, const QString& strPath)
{
    if (strPath.isEmpty() || intIndex < 0 || intIndex >= m_rows->RowCount())
        return;
    QPixmap picture;
    try {
        // The icon is taken at 16 by 16. When there is none, or SmallIcon throws, m_Image1's
        // picture is used.
        const QIcon icon = m_platform.SmallIcon(strPath);
        if (!icon.isNull())
            picture = icon.pixmap(16, 16);
    } catch (...) {
    }
    if (picture.isNull())
        picture = m_Image1->pixmap();
    m_rows->SetRowIcon(intIndex, picture);
}

void frmMain::ShowBasicControls()
{
    m_rows->ShowBasicControls();
}

void frmMain::LoadControls(int intIndex)
{
    if (intIndex < 0)
        return;
    // Index 0 shows the basic controls and an index equal to RowCount appends a row; any other
    // index does nothing, so rows are added only at the end, one at a time.
    if (intIndex == 0)
        ShowBasicControls();
    else if (intIndex == m_rows->RowCount())
        m_rows->AppendRow();
}

void frmMain::UnloadControls(int intIndex)
{
    if (intIndex < 0 || intIndex >= m_rows->RowCount())
        return;
    // A held row is released before it goes, so closing and the toolbar come back.
    if (m_rows->HeldRow() == intIndex)
        ReleaseHold();
    // Row 0 is never destroyed, only hidden.
    if (intIndex >= 1)
        m_rows->DestroyRow(intIndex);
    else
        m_rows->HideRow(0);
}

void frmMain::RefreshControls()
{
    const int n = m_catalogue.Count();
    // A catalogue over MaxEntries leaves the rows untouched.
    if (n > Catalogue::MaxEntries)
        return;
    const int c = m_rows->RowCount();
    const bool bRow0Hidden = m_rows->RowHidden(0);
    if (c == n) {
        if (n == 1 && bRow0Hidden)
            ShowBasicControls();
    } else if (n < c) {
        if (n > 0) {
            // Rows are unloaded from the end. For example, with 5 rows and 3 entries, rows 4 and
            // then 3 are unloaded.
            for (int k = c - 1; k >= n; --k)
                UnloadControls(k);
        } else {
            // With no entries, every extra row is destroyed, and row 0 is hidden and its name
            // cleared.
            for (int k = c - 1; k >= 1; --k)
                UnloadControls(k);
            UnloadControls(0);
            SetRowNameText(0, QString());
        }
    } else {
        if (bRow0Hidden)
            ShowBasicControls();
        // Each LoadControls call appends one row, because k equals the row count each time. For
        // example, 2 rows and 4 entries append rows 2 and 3.
        for (int k = c; k < n; ++k)
            LoadControls(k);
    }
    m_rows->FitRows();
}

void frmMain::VScroll1_Change()
{
    m_rows->VScroll1_Change();
}

void frmMain::MoveScrollBar(int intIndex)
{
    if (intIndex < 0) {
        m_rows->ScrollToTop();
        return;
    }
    FocusRowBackupButton(intIndex);
    // ScrollToRow is given the last entry's index as well as the target.
    m_rows->ScrollToRow(intIndex, m_catalogue.Count() - 1);
}

void frmMain::RefreshAllList()
{
    QComboBox* pList = cboFileList();
    {
        // With signals blocked, clearing and filling the list never runs the selection handler on
        // a half-built list.
        const QSignalBlocker blocker(pList);
        pList->clear();
        EmptyProperties();
        for (int i = 0; i < m_catalogue.Count(); ++i) {
            const QString& strRecord = m_catalogue.Record(i);
            // Records that are not usable are skipped, so the list can end up shorter than the
            // catalogue; cboFileList_Click then sees the mismatch and rebuilds.
            if (IsUsableRecord(strRecord))
                pList->insertItem(i, ParseEntry(strRecord).SourcePath);
        }
    }
    if (m_catalogue.Count() == 0)
        pList->setToolTip(ResString(117));
}

void frmMain::RebuildRows()
{
    // A rebuild can find the lists differing again; it never starts a second one.
    if (m_rebuilding)
        return;
    m_rebuilding = true;
    SetBusy(true);
    RefreshAllList();
    RefreshControls();
    for (int i = 0; i < m_catalogue.Count(); ++i)
        SetBackup(i);
    SetIndex(-1);
    SetBusy(false);
    m_rebuilding = false;
}

void frmMain::SelectFileListIndex(int intIndex)
{
    {
        // Signals are blocked while the index changes, and the handler is then called once,
        // whether or not the index changed.
        const QSignalBlocker blocker(cboFileList());
        cboFileList()->setCurrentIndex(intIndex);
    }
    cboFileList_Click();
}

void frmMain::SetIndex(int intIndex)
{
    QComboBox* pList = cboFileList();
    const int n = m_catalogue.Count();
    // Indexes above the last entry are clamped to it. For example, 3 entries and an index of 7
    // give 2, while -1 stays -1.
    const int intSelected = intIndex < n - 1 ? intIndex : n - 1;
    // An index below -1, or one the list cannot show, falls back to 0 (or to -1 when the catalogue
    // is empty) without running the selection handler.
    if (intSelected < -1 || intSelected >= pList->count()) {
        const int intFallback = n == 0 ? -1 : 0;
        m_catalogue.SetCurrentIndex(intFallback);
        EnableVersionsButton();
        const QSignalBlocker blocker(pList);
        pList->setCurrentIndex(intFallback < pList->count() ? intFallback : -1);
        return;
    }
    m_catalogue.SetCurrentIndex(intSelected);
    EnableVersionsButton();
    SelectFileListIndex(intSelected);
    if (intSelected >= 0)
        FocusRowBackupButton(intSelected);
}

void frmMain::SelectEntryBackupDir(const QString& strDir)
{
    m_backupDirs->SelectItem(m_backupDirs->FindItem(strDir));
}

void frmMain::cboFileList_Click()
{
    QComboBox* pList = cboFileList();
    if (pList->count() == 0) {
        pList->setToolTip(ResString(117));
        return;
    }
    pList->setToolTip(pList->currentText());
    if (pList->count() != m_catalogue.Count()) {
        RebuildRows();
        return;
    }
    const int i = pList->currentIndex();
    m_catalogue.SetCurrentIndex(i);
    // The versions button follows every change of the current index, including -1.
    EnableVersionsButton();
    if (i < 0)
        return;
    if (m_userChoice || pList->hasFocus())
        MoveScrollBar(i);
    SetBackup(i);
    const EntryFields fields = ParseEntry(m_catalogue.Record(i));
    FillProperties(fields.SourcePath);
    ShowLocation(fields);

    const int intFound = m_backupDirs->FindItem(fields.BackupDir);
    m_backupDirs->SelectItem(intFound);
    if (intFound < 0 && !fields.BackupDir.isEmpty() && m_platform.PathKind(fields.BackupDir) == 1)
        m_backupDirs->SelectItem(AddBackupDirItem(fields.BackupDir));
}

void frmMain::cmdTargetSource_Click()
{
    const QString strSource = cboFileList()->currentText();
    if (cboFileList()->count() > 0 && strSource.size() > 2 && m_platform.PathKind(strSource) > 0)
        m_platform.ShowInExplorer(strSource);
}

void frmMain::cmdProperties_Click()
{
    const QString strSource = cboFileList()->currentText();
    if (cboFileList()->count() > 0 && strSource.size() > 2 && m_platform.PathKind(strSource) > 0)
        m_platform.ShowProperties(strSource);
}

// ---- properties panel ---------------------------------------------------------------------

void frmMain::FillProperties(const QString& strPath)
{
    SetBusy(true);
    // A source that cannot be found empties the panel, and the busy pointer is cleared before
    // returning.
    const SourceProperties source = ReadSourceProperties(m_platform, strPath);
    if (!source.Found) {
        EmptyProperties();
        SetBusy(false);
        return;
    }
    // The type name is lowercased; when it is empty, resource text 268 is shown instead.
    QString strType = m_platform.FileTypeName(strPath).toLower();
    if (strType.isEmpty())
        strType = ResString(268);
    if (source.IsFolder) {
        // A large tree takes a while: it is measured off this thread, so the window and
        // the schedule's timer stay alive meanwhile.
        m_properties->ShowFolder(source.Name, strType, source.Times.LastWrite);
        m_properties->StartMeasure(strPath, source.HostPath);
    } else {
        m_properties->ShowFile(source.Name, strType, source.Size, source.Times);
    }
    SetBusy(false);
}

void frmMain::OnFolderMeasured(const QString& strPath, const FolderMeasure& measure)
{
    // Shown only while its entry is still the one selected.
    const int i = m_catalogue.CurrentIndex();
    // A result is dropped when the selection moved to another entry meanwhile; paths are compared
    // ignoring case.
    if (i < 0 || i >= m_catalogue.Count() ||
        ParseEntry(m_catalogue.Record(i)).SourcePath.compare(strPath, Qt::CaseInsensitive) != 0)
        return;
    m_properties->ShowFolderMeasure(measure);
}

void frmMain::EmptyProperties()
{
    m_properties->EmptyProperties();
}

QString frmMain::RowNameText(int intIndex) const
{
    // An out-of-range row gives an empty string.
    if (intIndex < 0 || intIndex >= m_rows->RowCount())
        return QString();
    return m_rows->Row(intIndex).txtBackupName->text();
}

void frmMain::SetRowNameText(int intIndex, const QString& strText)
{
    if (intIndex >= 0 && intIndex < m_rows->RowCount())
        m_rows->SetNameText(intIndex, strText);
}

void frmMain::SetBusy(bool bBusy)
{
    if (bBusy) {
        // Calls nest: the wait cursor is set on the first true and restored only when the count
        // returns to 0, so true, true, false still shows it. A false at depth 0 is ignored.
        if (m_busyDepth++ == 0)
            QApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (m_busyDepth > 0) {
        if (--m_busyDepth == 0)
            QApplication::restoreOverrideCursor();
    }
}

void frmMain::SetNoDropPointer(bool bNoDrop)
{
    // Qt shows the no-drop pointer itself for every drag that is not accepted.
    (void)bNoDrop;
}

void frmMain::InsertFileListItem(int intIndex, const QString& strSourcePath)
{
    // The item is inserted without signals, so the selection handler does not run.
    const QSignalBlocker blocker(cboFileList());
    cboFileList()->insertItem(intIndex, strSourcePath);
}

void frmMain::SetRowNoSource(int intIndex)
{
    if (intIndex >= 0 && intIndex < m_rows->RowCount())
        m_rows->SetRowState(intIndex, EntryState::NoSource);
}

void frmMain::FocusRowBackupButton(int intIndex)
{
    if (intIndex >= 0 && intIndex < m_rows->RowCount() &&
        m_rows->Row(intIndex).cmdBackup->isVisible())
        m_rows->Row(intIndex).cmdBackup->setFocus();
}

void frmMain::SetRowNormal(int intIndex)
{
    if (intIndex >= 0 && intIndex < m_rows->RowCount()) {
        // Normal is set first, then the live state is computed for the record with walking on.
        m_rows->SetRowState(intIndex, EntryState::Normal);
        // A restored folder is walked: what the restore left decides its colour.
        if (intIndex < m_catalogue.Count()) {
            const QString& strRecord = m_catalogue.Record(intIndex);
            m_live->RowState(strRecord,
                             DecideEntryState(m_platform, strRecord, &m_catalogue.Records()), true);
        }
    }
}

QString frmMain::FileListText(int intIndex) const
{
    // An out-of-range index gives an empty string.
    return intIndex >= 0 && intIndex < cboFileList()->count() ? cboFileList()->itemText(intIndex)
                                                              : QString();
}

void frmMain::FocusRowRestoreButton(int intIndex)
{
    // Each of these focus helpers ignores out-of-range rows and hidden widgets.
    if (intIndex >= 0 && intIndex < m_rows->RowCount() &&
        m_rows->Row(intIndex).cmdRestore->isVisible())
        m_rows->Row(intIndex).cmdRestore->setFocus();
}

void frmMain::FocusRowDeleteButton(int intIndex)
{
    if (intIndex >= 0 && intIndex < m_rows->RowCount() &&
        m_rows->Row(intIndex).cmdDelete->isVisible())
        m_rows->Row(intIndex).cmdDelete->setFocus();
}

void frmMain::FocusRowNameBox(int intIndex)
{
    if (intIndex >= 0 && intIndex < m_rows->RowCount() &&
        m_rows->Row(intIndex).txtBackupName->isVisible())
        m_rows->Row(intIndex).txtBackupName->setFocus();
}

void frmMain::FocusFileList()
{
    if (cboFileList()->isVisible())
        cboFileList()->setFocus();
}

void frmMain::FocusDeleteBackupdirButton()
{
    if (m_backupDirs->cmdDeleteBackupdir()->isVisible())
        m_backupDirs->cmdDeleteBackupdir()->setFocus();
}
