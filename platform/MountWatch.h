#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

// Looks at the mounted file systems every few seconds and says when a volume a backup
// folder was set on (DriveMemory) has been mounted since the last look, so that a run that
// failed for want of it need not wait for its next retry.
class MountWatch : public QObject
{
    Q_OBJECT

public:
    // The folders file systems are mounted at now.
    using MountLister = std::function<QStringList()>;

    static constexpr int PollMilliseconds = 5000;

    // lister empty: QStorageInfo::mountedVolumes(). The mounts present now are the
    // baseline: they are not news.
    explicit MountWatch(QObject* pParent = nullptr, MountLister lister = {});

    void Start() { m_timer.start(); }
    // One look (the timer's work; tests call it on their own time).
    void Poll();

signals:
    // A remembered backup volume was mounted at strHostFolder.
    void BackupVolumeMounted(const QString& strHostFolder);

private:
    QStringList Mounts() const;

    MountLister m_lister;
    QSet<QString> m_known;
    QTimer m_timer;
};
