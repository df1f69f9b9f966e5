#pragma once

#include "engine/views/KeyinView.h"

#include <QGroupBox>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The key-in panel fraBackupDir, shown in the settings panel's place while the user types
// a backup folder's path.
class KeyinPanel : public QGroupBox, public KeyinView
{
    Q_OBJECT

public:
    // It takes the place of the settings panel.
    KeyinPanel(const QRect& place, QWidget* pParent);

    QLineEdit* txtBackupDirPath() const { return m_txtBackupDirPath; }
    QCheckBox* chkTargetDir() const { return m_chkTargetDir; }
    QPushButton* cmdKeyinPath(int intIndex) const { return m_cmdKeyinPath[intIndex]; }

    void SetCaptionsAndTips();
    // The panel whose place this one takes while shown.
    void SetSettingsPanel(QWidget* pSettings) { m_pSettings = pSettings; }

    // ---- KeyinView ----------------------------------------------------------------------
    QString KeyinText() const override;
    void SetKeyinText(const QString& strText) override;
    void ShowKeyinPanel(bool bShow) override;
    void TextBoxFocus() override;
    bool TargetDirTicked() const override;

signals:
    void KeyinPathClicked(int Index);

private:
    QWidget* m_pSettings = nullptr;
    QLabel* m_lblBackupDirPath = nullptr;
    QLineEdit* m_txtBackupDirPath = nullptr;
    QCheckBox* m_chkTargetDir = nullptr;
    QPushButton* m_cmdKeyinPath[3] = {nullptr, nullptr, nullptr};
};
