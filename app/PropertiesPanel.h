#pragma once

#include "display/FileProperties.h"
#include "engine/views/PropertiesView.h"

#include <QGroupBox>

#include <memory>

class BusyView;
class Catalogue;
class Platform;
class QLabel;
struct EntryFields;
class QThreadPool;

// What the window shows of the current entry: the properties panel fraProperties (name,
// type, size and dates of its source) and, in the frame below the rows, where and when
// its copy was made (lblBackupTime, lblBackupPath).
class PropertiesPanel : public QGroupBox, public PropertiesView
{
    Q_OBJECT

public:
    // The location labels are placed in pLocationFrame, beside the backup-folder bar.
    PropertiesPanel(QWidget* pParent, QWidget* pLocationFrame);
    ~PropertiesPanel() override;

    // What the panel reads a source from: the disk, the catalogue's current entry (a
    // folder's measure shows only while its entry is still the one selected) and the
    // pointer shown while a source is read.
    void Attach(const Platform& platform, const Catalogue& catalogue, BusyView& busy);

    // ---- PropertiesView -------------------------------------------------------------
    void FillProperties(const QString& strPath) override;
    void EmptyProperties() override;

    QLabel* lblName() const { return m_lblName; }
    QLabel* lblType() const { return m_lblType; }
    QLabel* lblSize() const { return m_lblSize; }
    QLabel* lblCreateDate() const { return m_lblCreateDate; }
    QLabel* lblModifiedDate() const { return m_lblModifiedDate; }
    QLabel* lblBackupTime() const { return m_lblBackupTime; }
    QLabel* lblBackupPath() const { return m_lblBackupPath; }
    // The caption beside lblBackupPath.
    QLabel* lblBackupLoc() const { return m_lblBackupLoc; }

    // The copy's date (without the schedule mark) and path; a long path is compressed.
    void ShowLocation(const QString& strDate, const QString& strBackupPath);
    void ClearLocation();
    // An entry's copy, with where it lies on the host as the path's tip.
    void ShowEntryLocation(const EntryFields& fields);

    void SetCaptionsAndTips();

    // ---- the source's properties ----------------------------------------------------
    // EmptyProperties: the five labels with their bare captions, the location labels
    // empty; a folder still being measured is forgotten.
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

    void OnFolderMeasured(const QString& strPath, const FolderMeasure& measure);

    const Platform* m_platform = nullptr;
    const Catalogue* m_catalogue = nullptr;
    BusyView* m_busy = nullptr;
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
};
