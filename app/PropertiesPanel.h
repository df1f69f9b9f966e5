#pragma once

#include <QGroupBox>

class QLabel;

// What the window shows of the current entry: the properties panel fraProperties (name,
// type, size and dates of its source) and, in the frame below the rows, where and when
// its copy was made (lblBackupTime, lblBackupPath).
class PropertiesPanel : public QGroupBox
{
    Q_OBJECT

public:
    // The location labels are placed in pLocationFrame, beside the backup-folder bar.
    PropertiesPanel(QWidget* pParent, QWidget* pLocationFrame);

    QLabel* lblName() const { return m_lblName; }
    QLabel* lblType() const { return m_lblType; }
    QLabel* lblSize() const { return m_lblSize; }
    QLabel* lblCreateDate() const { return m_lblCreateDate; }
    QLabel* lblModifiedDate() const { return m_lblModifiedDate; }
    QLabel* lblBackupTime() const { return m_lblBackupTime; }
    QLabel* lblBackupPath() const { return m_lblBackupPath; }

    // The copy's date (without the schedule mark) and path; a long path is compressed.
    void ShowLocation(const QString& strDate, const QString& strBackupPath);
    void ClearLocation();

    void SetCaptionsAndTips();

private:
    QLabel* m_lblName = nullptr;
    QLabel* m_lblType = nullptr;
    QLabel* m_lblSize = nullptr;
    QLabel* m_lblCreateDate = nullptr;
    QLabel* m_lblModifiedDate = nullptr;
    QLabel* m_lblBackupDate = nullptr;
    QLabel* m_lblBackupTime = nullptr;
    QLabel* m_lblBackupLoc = nullptr;
    QLabel* m_lblBackupPath = nullptr;
};
