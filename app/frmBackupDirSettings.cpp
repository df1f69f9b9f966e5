/*
 * Edits the version and verify settings of one backup folder. The constructor builds the controls,
 * fills them from ReadVersionSettings and only then ties the two spin boxes to the versions check
 * box. Settings() reads the controls back into a VersionSettings. OK goes through cmdOK_Click,
 * which writes with WriteVersionSettings, and the dialog is accepted only when that write
 * succeeds.
 */
#include "app/frmBackupDirSettings.h"

#include "config/ConfigFile.h"
#include "config/ErrorGuard.h"
#include "config/IniFile.h"
#include "platform/FileError.h"
#include "platform/Platform.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
constexpr int MaxKeep = 9999;
constexpr int MaxDays = 36500;
} // namespace

frmBackupDirSettings::frmBackupDirSettings(ConfigFile& config, Prompter& prompter,
                                           const QString& strBackupDir, QWidget* pParent)
    : QDialog(pParent), m_config(config), m_prompter(prompter), m_strBackupDir(strBackupDir)
{
    setObjectName(QStringLiteral("frmBackupDirSettings"));
    setWindowTitle(VxText("versions.settings.title").arg(strBackupDir));
    setMinimumWidth(380);
    auto* pLayout = new QVBoxLayout(this);
    auto* pFolder = new QLabel(strBackupDir, this);
    pFolder->setObjectName(QStringLiteral("lblBackupDir"));
    pLayout->addWidget(pFolder);

    m_chkVersions = new QCheckBox(VxText("versions.settings.keep"), this);
    m_chkVersions->setObjectName(QStringLiteral("chkVersions"));
    pLayout->addWidget(m_chkVersions);
    auto* pForm = new QFormLayout;
    pForm->setContentsMargins(24, 0, 0, 0);
    m_txtKeep = new QSpinBox(this);
    m_txtKeep->setObjectName(QStringLiteral("txtKeep"));
    // At the minimum of 0 the spin box shows the no-limit text in place of the number, so 0 is how
    // "no limit" is stored.
    m_txtKeep->setRange(0, MaxKeep);
    m_txtKeep->setSpecialValueText(VxText("versions.settings.nolimit"));
    m_txtDays = new QSpinBox(this);
    m_txtDays->setObjectName(QStringLiteral("txtDays"));
    // A value of 0 shows the same no-limit text as the count does.
    m_txtDays->setRange(0, MaxDays);
    m_txtDays->setSpecialValueText(VxText("versions.settings.nolimit"));
    pForm->addRow(VxText("versions.settings.count"), m_txtKeep);
    pForm->addRow(VxText("versions.settings.days"), m_txtDays);
    pLayout->addLayout(pForm);
    // A trailing backslash is dropped from the shown folder, so "D:\Backup\" appears as
    // "D:\Backup"; m_strBackupDir itself is left unchanged.
    auto* pWhere =
        new QLabel(VxText("versions.settings.where")
                       .arg(m_strBackupDir.endsWith(QLatin1Char('\\')) ? m_strBackupDir.chopped(1)
                                                                       : m_strBackupDir),
                   this);
    pWhere->setObjectName(QStringLiteral("lblWhere"));
    pWhere->setWordWrap(true);
    pLayout->addWidget(pWhere);

    m_chkVerify = new QCheckBox(VxText("versions.settings.verify"), this);
    m_chkVerify->setObjectName(QStringLiteral("chkVerify"));
    pLayout->addWidget(m_chkVerify);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("cmdOK"));
    m_buttons->button(QDialogButtonBox::Ok)->setText(VxText("versions.settings.save"));
    m_buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cmdCancel"));
    m_buttons->button(QDialogButtonBox::Cancel)->setText(VxText("versions.settings.cancel"));
    pLayout->addWidget(m_buttons);
    // A failed save leaves the dialog open, so what the user entered in the controls stays in
    // place.
    connect(m_buttons, &QDialogButtonBox::accepted, this, [this] {
        if (cmdOK_Click())
            accept();
    });
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Loaded before the toggled connection below, so setting the check box here does not trigger
    // EnableVersionControls; the call after the connection sets the spin boxes' starting state.
    // Stored values outside a spin box's range are clamped by QSpinBox.
    const VersionSettings settings = ReadVersionSettings(m_config, m_strBackupDir);
    m_chkVersions->setChecked(settings.bVersions);
    m_txtKeep->setValue(settings.intKeep);
    m_txtDays->setValue(settings.intDays);
    m_chkVerify->setChecked(settings.bVerify);
    connect(m_chkVersions, &QCheckBox::toggled, this, &frmBackupDirSettings::EnableVersionControls);
    EnableVersionControls();
}

void frmBackupDirSettings::EnableVersionControls()
{
    // The numbers mean nothing while versions are off: they are kept, not offered.
    m_txtKeep->setEnabled(m_chkVersions->isChecked());
    m_txtDays->setEnabled(m_chkVersions->isChecked());
}

VersionSettings frmBackupDirSettings::Settings() const
{
    VersionSettings settings;
    settings.bVersions = m_chkVersions->isChecked();
    settings.intKeep = m_txtKeep->value();
    settings.intDays = m_txtDays->value();
    settings.bVerify = m_chkVerify->isChecked();
    return settings;
}

bool frmBackupDirSettings::cmdOK_Click()
{
    // Settings() is read fresh from the controls at the moment of saving.
    if (WriteVersionSettings(m_config, m_strBackupDir, Settings()))
        return true;
    // The configuration file's own handler has already said why when it has one.
    if (!m_config.Ini().OnWriteFailed) {
        // A code of 0 is replaced by PathFileAccess, so the user is always shown some error.
        const int intCode = m_config.Ini().WritableCode();
        ShowFileError(m_prompter, intCode != 0 ? intCode : FileErrorCode::PathFileAccess);
    }
    return false;
}
