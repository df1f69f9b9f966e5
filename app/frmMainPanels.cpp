// The main window's backup-folder list, key-in panel, colours and settings panel.
#include "app/frmMain.h"

#include "app/BackupDirBar.h"
#include "app/KeyinPanel.h"
#include "app/SettingsPanel.h"
#include "display/WidgetLook.h"
#include "display/frmColorSet.h"
#include "platform/Platform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

// ---- backup-folder list and key-in panel --------------------------------------------

QStringList frmMain::BackupDirItems() const
{
    return m_backupDirs->Items();
}

QString frmMain::CurrentBackupDir() const
{
    // The combo's current text is returned as shown.
    return cboBackupDirList()->currentText();
}

void frmMain::SelectBackupDir(int intListIndex)
{
    m_backupDirs->SelectItem(intListIndex);
}

int frmMain::AddBackupDirItem(const QString& strDir)
{
    return m_backupDirs->AddItem(strDir);
}

void frmMain::RemoveBackupDirItem(int intListIndex)
{
    m_backupDirs->RemoveItem(intListIndex);
}

QString frmMain::KeyinText() const
{
    return m_keyin->txtBackupDirPath()->text();
}

void frmMain::SetKeyinText(const QString& strText)
{
    m_keyin->txtBackupDirPath()->setText(strText);
}

void frmMain::ShowKeyinPanel(bool bShow)
{
    // The key-in panel and the settings panel take turns: showing one always hides the other.
    m_keyin->setVisible(bShow);
    m_settings->setVisible(!bShow);
}

void frmMain::TextBoxFocus()
{
    QLineEdit* pBox = m_keyin->txtBackupDirPath();
    // A hidden box is left alone. Otherwise its first 255 characters are selected, so what the
    // user types replaces the old path.
    if (!pBox->isVisible())
        return;
    pBox->setSelection(0, 255);
    pBox->setFocus();
}

void frmMain::FocusBackupDirButton()
{
    // The button takes the focus only while it is visible.
    if (m_backupDirs->cmdBackupDir()->isVisible())
        m_backupDirs->cmdBackupDir()->setFocus();
}

void frmMain::SetBackupDirTip(const QString& strTip)
{
    cboBackupDirList()->setToolTip(strTip);
}

bool frmMain::ImmediateSave() const
{
    return chkImmediateSave()->isChecked();
}

bool frmMain::PlaySoundTicked() const
{
    return chkSound()->isChecked();
}

bool frmMain::TargetDirTicked() const
{
    return chkTargetDir()->isChecked();
}

// ---- colours ---------------------------------------------------------------------------

void frmMain::ReadBackColor()
{
    // As in RefreshColors, this calls the free function of the same name.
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
    // On any exception the scheme is reset to defaults, so a broken config still leaves usable
    // colours.
    try {
        ReadBackColor();
        SetBackColor(m_colors.BackColor);
        ReadOtherColor();
    } catch (...) {
        m_colors = ColorScheme();
        SetBackColor(m_colors.BackColor);
    }
    ApplyColors();
}

void frmMain::ApplyColors()
{
    for (int i = 0; i < m_rows->RowCount(); ++i) {
        m_rows->PaintRow(i);
        // This uses the window's own SetBackup, which recomputes the row's state from the
        // catalogue.
        SetBackup(i);
    }
}

// ---- settings panel ------------------------------------------------------------------------

void frmMain::LoadSettings()
{
    const Settings settings = m_config.ReadSettings();
    // Setting a box from a key runs its handler when its state changes, as a click does.
    chkAutoStart()->setChecked(settings.AutoStart == 1);
    chkImmediateSave()->setChecked(settings.ImmediateSave == 1);
    chkSound()->setChecked(settings.PlaySound == 1);
    // Any stored value other than 1 selects button 0. For example, a Recycle of 2 checks
    // optRecycle(0).
    optRecycle(settings.Recycle == 1 ? 1 : 0)->setChecked(true);
    chkTargetDir()->setChecked(settings.TargetDir == 1);
    optDeleteDir(settings.DeleteDir == 1 ? 1 : 0)->setChecked(true);
    // This reads m_recycleIndex as the radio's handler just left it. When the button was already
    // checked, no handler runs and the index keeps its earlier value.
    m_platform.ShellFileOperationFlags =
        m_recycleIndex == 0 ? FOF_ALLOWUNDO | FOF_NOCONFIRMATION : FOF_NOCONFIRMATION;
}

void frmMain::SaveSettings()
{
    Settings settings;
    settings.AutoStart = chkAutoStart()->isChecked() ? 1 : 0;
    settings.ImmediateSave = chkImmediateSave()->isChecked() ? 1 : 0;
    settings.PlaySound = chkSound()->isChecked() ? 1 : 0;
    // The radio choices are saved from the recorded indexes, not from the buttons.
    settings.Recycle = m_recycleIndex;
    settings.TargetDir = chkTargetDir()->isChecked() ? 1 : 0;
    settings.DeleteDir = m_deleteDirIndex;
    m_config.SaveSettings(settings);
}

void frmMain::chkAutoStart_Click()
{
    // The busy pointer comes off after the try block, so a throw from the autostart calls cannot
    // leave it on.
    SetBusy(true);
    try {
        const QString strValue = m_platform.ReadAutoStart();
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
    SetBusy(false);
}

void frmMain::optRecycle_Click(int intIndex)
{
    m_recycleIndex = intIndex;
    // Only button 0's state decides the flags: with it checked, deletions can go to the recycle
    // bin.
    m_platform.ShellFileOperationFlags =
        optRecycle(0)->isChecked() ? FOF_ALLOWUNDO | FOF_NOCONFIRMATION : FOF_NOCONFIRMATION;
}

void frmMain::optDeleteDir_Click(int intIndex)
{
    m_deleteDirIndex = intIndex;
}
