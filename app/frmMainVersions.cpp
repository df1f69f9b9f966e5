// The window's doors to versions: the kept versions of the current entry, and the
// settings of the selected backup folder.

#include "app/frmMain.h"

#include "app/BackupDirBar.h"
#include "app/EntryRowsPanel.h"
#include "app/PropertiesPanel.h"
#include "app/frmBackupDirSettings.h"
#include "app/frmVersions.h"
#include "config/Catalogue.h"
#include "engine/BackupEngine.h"

#include <QComboBox>
#include <QPushButton>

void frmMain::cmdVersions_Click()
{
    const int intIndex = m_catalogue.CurrentIndex();
    if (intIndex < 0 || intIndex >= m_catalogue.Count())
        return;
    const EntryFields fields = ParseEntry(m_catalogue.Record(intIndex));
    if (!fields.valid)
        return;
    frmVersions dialog(m_engine->Context, fields, this);
    dialog.exec();
    // A restored version makes its source differ from the copy.
    m_rows->SetBackup(intIndex);
}

void frmMain::EnableVersionsButton()
{
    const int intIndex = m_catalogue.CurrentIndex();
    m_properties->cmdVersions()->setEnabled(intIndex >= 0 && intIndex < m_catalogue.Count());
}

void frmMain::cmdBackupDirSettings_Click()
{
    const QString strDir = m_backupDirs->cboBackupDirList()->currentText();
    if (strDir.isEmpty())
        return;
    frmBackupDirSettings dialog(m_config, m_prompter, strDir, this);
    dialog.exec();
}
