#pragma once

#include "config/VersionSettings.h"

#include <QDialog>

class ConfigFile;
class Prompter;
class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QSpinBox;

// The settings of one backup folder: whether replaced copies are kept as versions, how
// many and for how long, and whether copies are verified. Saved when confirmed; a save
// that fails is reported and the dialog stays open, so nothing typed is lost.
class frmBackupDirSettings : public QDialog
{
    Q_OBJECT

public:
    frmBackupDirSettings(ConfigFile& config, Prompter& prompter, const QString& strBackupDir,
                         QWidget* pParent = nullptr);

    QCheckBox* chkVersions() const { return m_chkVersions; }
    QSpinBox* txtKeep() const { return m_txtKeep; }
    QSpinBox* txtDays() const { return m_txtDays; }
    QCheckBox* chkVerify() const { return m_chkVerify; }
    QDialogButtonBox* Buttons() const { return m_buttons; }

    // The settings as the controls show them.
    VersionSettings Settings() const;
    // Saves; true when the file was written (the dialog then closes).
    bool cmdOK_Click();

private:
    void EnableVersionControls();

    ConfigFile& m_config;
    Prompter& m_prompter;
    QString m_strBackupDir;
    QCheckBox* m_chkVersions = nullptr;
    QSpinBox* m_txtKeep = nullptr;
    QSpinBox* m_txtDays = nullptr;
    QCheckBox* m_chkVerify = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
};
