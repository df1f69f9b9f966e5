/*
 * Shows a source's name, type, size and dates in five labels, and a copy's date and path in four
 * labels placed in another frame. FillProperties reads the source. A file is shown at once. A
 * folder is shown with "…" placeholders, and a measure is started on a one-thread pool. Each
 * measure has a MeasureJob whose cancel flag is handed to MeasureFolder, and m_job holds the
 * current one. The result comes back through a queued call to OnMeasured on the panel's thread,
 * then goes out as FolderMeasured, which OnFolderMeasured shows only while the same entry is
 * selected. Attach must run before FillProperties or ShowEntryLocation.
 */
#include "app/PropertiesPanel.h"

#include "config/Catalogue.h"
#include "display/CompressPath.h"
#include "display/WidgetLook.h"
#include "engine/views/BusyView.h"
#include "platform/FileError.h"
#include "platform/Platform.h"

#include <QLabel>
#include <QThreadPool>

#include <atomic>

#include <sys/resource.h>
#include <unistd.h>

// Shared by the panel and the worker lambda. The flag is atomic because the user-interface thread
// sets it while the pool thread reads it.
struct PropertiesPanel::MeasureJob
{
    std::atomic_bool cancel{false};
};

namespace {
// Shown where a folder's figures will be once it is measured.
const QString Pending = QStringLiteral("\u2026");
} // namespace

PropertiesPanel::PropertiesPanel(QWidget* pParent, QWidget* pLocationFrame) : QGroupBox(pParent)
{
    setObjectName(QStringLiteral("fraProperties"));
    setGeometry(TwRect(5160, 1260, 3000, 1452));
    QLabel** labels[] = {&m_lblName, &m_lblType, &m_lblSize, &m_lblCreateDate, &m_lblModifiedDate};
    const char* names[] = {"lblName", "lblType", "lblSize", "lblCreateDate", "lblModifiedDate"};
    // The five labels stack 18 px apart from y 6, so the last one sits at y 78. Their height is
    // 17, which leaves a one-pixel gap between them.
    for (int i = 0; i < 5; ++i) {
        *labels[i] = new QLabel(this);
        (*labels[i])->setObjectName(QString::fromLatin1(names[i]));
        (*labels[i])->setGeometry(8, 6 + i * 18, width() - 14, 17);
    }

    // These labels are children of pLocationFrame, not of this panel, so Qt deletes them with that
    // frame.
    auto label = [pLocationFrame](const char* name, const QRect& place) {
        auto* pLabel = new QLabel(pLocationFrame);
        pLabel->setObjectName(QString::fromLatin1(name));
        pLabel->setGeometry(place);
        return pLabel;
    };
    m_lblBackupDate = label("lblBackupDate", QRect(6, 28, 64, 18));
    m_lblBackupTime = label("lblBackupTime", QRect(70, 28, 300, 18));
    m_lblBackupLoc = label("lblBackupLoc", QRect(6, 49, 64, 18));
    m_lblBackupPath = label("lblBackupPath", QRect(70, 49, 310, 18));

    // One measure at a time; a cancelled one ends within a folder's worth of reading.
    m_pool = std::make_unique<QThreadPool>();
    // When the single thread is still busy, start() queues the new measure behind the one that is
    // ending.
    m_pool->setMaxThreadCount(1);
}

PropertiesPanel::~PropertiesPanel()
{
    // Cancelling first lets a running walk stop early, so the pool's wait below is short.
    CancelMeasure();
    m_pool.reset(); // waits for a measure still ending
}

void PropertiesPanel::ShowLocation(const QString& strDate, const QString& strBackupPath)
{
    m_lblBackupTime->setText(strDate);
    m_lblBackupTime->setToolTip(strDate);
    // A path shorter than CompressFromLength is shown whole. The tip below always holds the full
    // path.
    m_lblBackupPath->setText(strBackupPath.size() < CompressFromLength
                                 ? strBackupPath
                                 : CompressPath(strBackupPath));
    m_lblBackupPath->setToolTip(strBackupPath);
}

void PropertiesPanel::ClearLocation()
{
    m_lblBackupTime->clear();
    m_lblBackupPath->clear();
}

void PropertiesPanel::SetCaptionsAndTips()
{
    m_lblName->setText(ResString(127));
    m_lblType->setText(ResString(128));
    m_lblSize->setText(ResString(129));
    m_lblCreateDate->setText(ResString(130));
    m_lblModifiedDate->setText(ResString(131));
    m_lblBackupDate->setText(ResString(159));
    m_lblBackupLoc->setText(ResString(160));
}

void PropertiesPanel::EmptyProperties()
{
    // After this, m_job is null, so a late result fails the job == m_job test in OnMeasured.
    CancelMeasure();
    m_lblName->setText(ResString(127));
    m_lblType->setText(ResString(128));
    m_lblSize->setText(ResString(129));
    m_lblCreateDate->setText(ResString(130));
    m_lblModifiedDate->setText(ResString(131));
    // Also clears the counts tip that ShowFolderMeasure puts on lblModifiedDate.
    for (QLabel* pLabel : {m_lblName, m_lblType, m_lblSize, m_lblCreateDate, m_lblModifiedDate})
        pLabel->setToolTip(QString());
    ClearLocation();
}

void PropertiesPanel::ShowFile(const QString& strName, const QString& strType, double dblSize,
                               const FileTimes& times)
{
    // A file has no measure, so any folder walk still running is cancelled.
    CancelMeasure();
    m_lblName->setText(ResString(127) + strName);
    m_lblName->setToolTip(strName);
    m_lblType->setText(ResString(128) + strType);
    m_lblSize->setText(ResString(129) + FormatSize(dblSize));
    m_lblCreateDate->setText(ResString(130) + DateTimeText(times.Creation));
    m_lblModifiedDate->setText(ResString(131) + DateTimeText(times.LastWrite));
}

void PropertiesPanel::ShowFolder(const QString& strName, const QString& strType,
                                 const QDateTime& dtDate)
{
    m_lblName->setText(ResString(127) + strName);
    m_lblName->setToolTip(strName);
    m_lblType->setText(ResString(128) + strType);
    m_lblSize->setText(ResString(129) + Pending);
    m_lblCreateDate->setText(ResString(130) + DateTimeText(dtDate));
    // For a folder, the fifth label uses caption 202 instead of 131, because it will hold counts
    // rather than a date.
    m_lblModifiedDate->setText(ResString(202) + Pending);
}

void PropertiesPanel::ShowFolderMeasure(const FolderMeasure& measure)
{
    m_lblSize->setText(ResString(129) + FormatSize(measure.TotalSize));
    // For 12 files and 3 folders, this builds caption 202, "12", 203, 204, " , ", "3", 203, 245,
    // in that order.
    m_lblModifiedDate->setText(ResString(202) + QString::number(measure.FileCount) +
                               ResString(203) + ResString(204) + QStringLiteral(" , ") +
                               QString::number(measure.FolderCount) + ResString(203) +
                               ResString(245));
    // The tip repeats the whole text, so it can still be read if the label cuts it off.
    m_lblModifiedDate->setToolTip(m_lblModifiedDate->text());
}

void PropertiesPanel::StartMeasure(const QString& strPath, const QByteArray& hostFolder)
{
    CancelMeasure();
    auto job = std::make_shared<MeasureJob>();
    // m_job is replaced before the work is queued, so a result from any earlier job no longer
    // matches.
    m_job = job;
    // The lambda holds its own copy of job, so the cancel flag outlives CancelMeasure's reset of
    // m_job.
    m_pool->start([this, job, strPath, hostFolder] {
        // Background work: the window's thread, and the schedule's timer with it, go
        // first when the processors are busy. The walk's helpers inherit this.
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
        FolderMeasure measure;
        // When MeasureFolder returns false, nothing is posted, and the labels keep their "…" until
        // something else rewrites them.
        if (!MeasureFolder(hostFolder, measure, &job->cancel))
            return;
        // The panel outlives every measure: its destructor waits for them.
        QMetaObject::invokeMethod(
            this, [this, job, strPath, measure] { OnMeasured(job, strPath, measure); },
            Qt::QueuedConnection);
    });
}

bool PropertiesPanel::WaitForMeasures(int intMilliseconds)
{
    // Returns false when the timeout passes first; a result may still be queued for OnMeasured.
    return m_pool->waitForDone(intMilliseconds);
}

void PropertiesPanel::CancelMeasure()
{
    // The flag is set before the reference is dropped; the worker still reads it through its own
    // copy.
    if (m_job)
        m_job->cancel = true;
    m_job.reset();
}

// Runs on the panel's thread. It is reached only through the queued call in StartMeasure.
void PropertiesPanel::OnMeasured(const std::shared_ptr<MeasureJob>& job, const QString& strPath,
                                 const FolderMeasure& measure)
{
    // A result for a folder that is no longer shown is dropped.
    if (job != m_job || job->cancel)
        return;
    // After this reset, Measuring() reports false once the result has been delivered.
    m_job.reset();
    emit FolderMeasured(strPath, measure);
}

// ---- the panel as the engine sees it ------------------------------------------------------

void PropertiesPanel::Attach(const Platform& platform, const Catalogue& catalogue, BusyView& busy)
{
    m_platform = &platform;
    m_catalogue = &catalogue;
    m_busy = &busy;
    // FillProperties and ShowEntryLocation dereference the three pointers set here, so this must
    // run before either of them.
    connect(this, &PropertiesPanel::FolderMeasured, this, &PropertiesPanel::OnFolderMeasured);
}

void PropertiesPanel::ShowEntryLocation(const EntryFields& fields)
{
    QString strDate = fields.BackupDate;
    // Removes the schedule mark from the date in place, so only the plain date is shown.
    TakeScheduleMark(strDate);
    ShowLocation(strDate, fields.BackupPath);
    // Where the copy lies as the desktop's file manager shows it; the path's own tip keeps
    // the drive-letter form alone.
    QString strHost;
    // If HostPathOf throws FileError, strHost stays empty, and the tip and description below are
    // cleared.
    try {
        strHost = m_platform->HostPathOf(fields.BackupPath);
    } catch (const FileError&) {
    }
    m_lblBackupLoc->setToolTip(strHost);
    m_lblBackupPath->setAccessibleDescription(strHost);
}

void PropertiesPanel::FillProperties(const QString& strPath)
{
    // The busy pointer is cleared on both exits of this method.
    m_busy->SetBusy(true);
    const SourceProperties source = ReadSourceProperties(*m_platform, strPath);
    if (!source.Found) {
        EmptyProperties();
        m_busy->SetBusy(false);
        return;
    }
    // The type name is shown in lower case. An empty one falls back to string 268.
    QString strType = m_platform->FileTypeName(strPath).toLower();
    if (strType.isEmpty())
        strType = ResString(268);
    if (source.IsFolder) {
        // A large tree takes a while: it is measured off this thread, so the window and
        // the schedule's timer stay alive meanwhile.
        ShowFolder(source.Name, strType, source.Times.LastWrite);
        StartMeasure(strPath, source.HostPath);
    } else {
        ShowFile(source.Name, strType, source.Size, source.Times);
    }
    m_busy->SetBusy(false);
}

void PropertiesPanel::OnFolderMeasured(const QString& strPath, const FolderMeasure& measure)
{
    // Shown only while its entry is still the one selected.
    const int i = m_catalogue->CurrentIndex();
    // The check rejects an index of −1 or one past the end, and a selection that has moved to
    // another entry. The comparison ignores case, so "C:\Data" matches "c:\data".
    if (i < 0 || i >= m_catalogue->Count() ||
        ParseEntry(m_catalogue->Record(i)).SourcePath.compare(strPath, Qt::CaseInsensitive) != 0)
        return;
    ShowFolderMeasure(measure);
}
