#pragma once

#include <QGroupBox>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The key-in panel fraBackupDir, shown in the settings panel's place while the user types
// a backup folder's path.
class KeyinPanel : public QGroupBox
{
    Q_OBJECT

public:
    // It takes the place of the settings panel.
    KeyinPanel(const QRect& place, QWidget* pParent);

    QLineEdit* txtBackupDirPath() const { return m_txtBackupDirPath; }
    QCheckBox* chkTargetDir() const { return m_chkTargetDir; }
    QPushButton* cmdKeyinPath(int intIndex) const { return m_cmdKeyinPath[intIndex]; }

    void SetCaptionsAndTips();

signals:
    void KeyinPathClicked(int Index);

private:
    QLabel* m_lblBackupDirPath = nullptr;
    QLineEdit* m_txtBackupDirPath = nullptr;
    QCheckBox* m_chkTargetDir = nullptr;
    QPushButton* m_cmdKeyinPath[3] = {nullptr, nullptr, nullptr};
};
