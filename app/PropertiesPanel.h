#pragma once

#include "display/FileProperties.h"

#include <QGroupBox>

#include <memory>

class QLabel;
class QPushButton;
class QThreadPool;

// What the window shows of the current entry: the properties panel fraProperties (name,
// type, size and dates of its source) and, in the frame below the rows, where and when
// its copy was made (lblBackupTime, lblBackupPath).
class PropertiesPanel : public QGroupBox
{
    Q_OBJECT

public:
    // The location labels are placed in pLocationFrame, beside the backup-folder bar.
    PropertiesPanel(QWidget* pParent, QWidget* pLocationFrame);
    ~PropertiesPanel() override;

    QLabel* lblName() const { return m_lblName; }
    QLabel* lblType() const { return m_lblType; }
    QLabel* lblSize() const { return m_lblSize; }
    QLabel* lblCreateDate() const { return m_lblCreateDate; }
    QLabel* lblModifiedDate() const { return m_lblModifiedDate; }
    QLabel* lblBackupTime() const { return m_lblBackupTime; }
    QLabel* lblBackupPath() const { return m_lblBackupPath; }
    // The caption beside lblBackupPath.
    QLabel* lblBackupLoc() const { return m_lblBackupLoc; }
    // Opens the kept versions of the current entry.
    QPushButton* cmdVersions() const { return m_cmdVersions; }

    // The copy's date (without the schedule mark) and path; a long path is compressed.
    void ShowLocation(const QString& strDate, const QString& strBackupPath);
    void ClearLocation();

    void SetCaptionsAndTips();

    // ---- the source's properties ----------------------------------------------------
    // The five labels with their bare captions, the location labels empty; a folder still
    // being measured is forgotten.
    void EmptyProperties();
    void ShowFile(const QString& strName, const QString& strType, double dblSize,
                  const FileTimes& times);
    // A folder's name, type and date at once; its size and counts show "…" until
    // ShowFolderMeasure.
    void ShowFolder(const QString& strName, const QString& strType, const QDateTime& dtDate);
    void ShowFolderMeasure(const FolderMeasure& measure);

    // Measures the folder off the user-interface thread; FolderMeasured reports it unless
    // another measure or EmptyProperties came first. An earlier measure is cancelled.
    void StartMeasure(const QString& strPath, const QByteArray& hostFolder);
    void CancelMeasure();
    bool Measuring() const { return m_job != nullptr; }
    // Waits until no measure runs (its report may still be on its way); false on timeout.
    bool WaitForMeasures(int intMilliseconds);

signals:
    void FolderMeasured(const QString& strPath, const FolderMeasure& measure);

private:
    struct MeasureJob;
    void OnMeasured(const std::shared_ptr<MeasureJob>& job, const QString& strPath,
                    const FolderMeasure& measure);

    std::unique_ptr<QThreadPool> m_pool;
    std::shared_ptr<MeasureJob> m_job;
    QLabel* m_lblName = nullptr;
    QLabel* m_lblType = nullptr;
    QLabel* m_lblSize = nullptr;
    QLabel* m_lblCreateDate = nullptr;
    QLabel* m_lblModifiedDate = nullptr;
    QLabel* m_lblBackupDate = nullptr;
    QLabel* m_lblBackupTime = nullptr;
    QLabel* m_lblBackupLoc = nullptr;
    QLabel* m_lblBackupPath = nullptr;
    QPushButton* m_cmdVersions = nullptr;
};
