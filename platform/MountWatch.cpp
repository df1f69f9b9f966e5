/*
 * Keeps the set of mount folders between polls: the constructor takes the mounts present at that
 * moment as known, and each Poll compares a fresh listing with that set and then replaces it. A
 * folder that is new is mapped to its volume's uuid through VolumeStore and looked up among the
 * drives DriveMemory remembers. The signal fires only when that entry is marked as a backup.
 */
#include "platform/MountWatch.h"

#include "platform/DriveMemory.h"
#include "platform/DriveTable.h"
#include "platform/VolumeStore.h"

#include <QStorageInfo>

MountWatch::MountWatch(QObject* pParent, MountLister lister)
    : QObject(pParent), m_lister(std::move(lister))
{
    const QStringList lstNow = Mounts();
    m_known = QSet<QString>(lstNow.cbegin(), lstNow.cend());
    m_timer.setInterval(PollMilliseconds);
    connect(&m_timer, &QTimer::timeout, this, &MountWatch::Poll);
}

QStringList MountWatch::Mounts() const
{
    if (m_lister)
        return m_lister();
    QStringList lst;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
        lst << volume.rootPath();
    return lst;
}

void MountWatch::Poll()
{
    const QStringList lstNow = Mounts();
    const QSet<QString> now(lstNow.cbegin(), lstNow.cend());
    QStringList lstNew;
    for (const QString& strFolder : lstNow) {
        // A folder listed twice in one listing is reported once.
        if (!m_known.contains(strFolder) && !lstNew.contains(strFolder))
            lstNew << strFolder;
    }
    // An unmounted volume is forgotten, so its return is news again.
    m_known = now;
    if (lstNew.isEmpty())
        return;
    const QList<DriveMemory::Entry> memory = DriveMemory::Load();
    for (const QString& strFolder : std::as_const(lstNew)) {
        const QByteArray uuid = VolumeStore::VolumeAt(DriveTable::EncodeHostPath(strFolder)).uuid;
        // A volume without a uuid in the VolumeStore can match no remembered drive.
        const DriveMemory::Entry* entry =
            uuid.isEmpty() ? nullptr : DriveMemory::OfUuid(memory, uuid);
        if (entry && entry->bBackup)
            emit BackupVolumeMounted(strFolder);
    }
}
