#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>

class QSocketNotifier;
class QThreadPool;
class QTimer;

// Watches the catalogue's sources through inotify and says, within a second or so and once
// per burst, which of them changed: a file source by the folder that holds it (an editor
// that saves by renaming stays seen), a folder source by every folder of its tree as long
// as the watches fit a budget well under the user's limit. A tree beyond the budget is
// walked again every ten minutes and whenever the window is shown. Links are never followed.
class SourceWatcher : public QObject
{
    Q_OBJECT

public:
    struct Source
    {
        QString strDosPath;
        QByteArray hostPath;
        bool bFolder = false;
    };

    explicit SourceWatcher(QObject* pParent = nullptr);
    ~SourceWatcher() override;

    // The sources to watch; those no longer given lose their watches.
    void SetSources(const QList<Source>& lstSources);
    // Folder watches at most (a quarter of the user's limit unless set).
    int WatchBudget() const { return m_budget; }
    void SetWatchBudget(int intBudget) { m_budget = intBudget; }
    void SetRewalkInterval(int intMilliseconds);
    // The window came into view: trees that are not fully watched are looked at again.
    void RewalkUnwatched();

    int WatchCount() const;
    // True when every folder of the source's tree is watched (false while watches are
    // being placed).
    bool FullyWatched(const QString& strDosPath) const;
    // For tests and benchmarks: waits until every tree has its watches.
    bool WaitForWatches(int intMilliseconds);
    // Bursts reported since the watcher was made.
    int Reports() const { return m_reports; }
    // True when no change waits to be reported.
    bool Quiet() const;

signals:
    // Sources that changed (or may have: the event queue overflowed), one signal per burst.
    void SourcesChanged(const QStringList& lstDosPaths);

private:
    // One inotify watch: the folder, the trees it belongs to, and the sources it holds by
    // name (the folder above a source).
    struct Watch
    {
        QByteArray hostPath;
        QStringList trees; // mostly one: a list costs far less than a set
        QHash<QByteArray, QStringList> children;
    };
    struct Tree
    {
        Source source;
        bool bComplete = false; // every folder watched
        bool bOverBudget = false;
        std::shared_ptr<std::atomic<bool>> cancel;
        int intPending = 0; // placings running
    };

    void ReadEvents();
    void MarkChanged(const QString& strDosPath);
    void Report();
    // The folder above the source, watched for its name.
    bool WatchParent(const Source& source);
    // Places watches on every folder of hostFolder's tree for the source, off this thread.
    void WatchTree(const QString& strDosPath, const QByteArray& hostFolder);
    void OnTreeWatched(const QString& strDosPath, const std::shared_ptr<std::atomic<bool>>& cancel,
                       bool bComplete);
    void Unwatch(const QString& strDosPath);
    // Removes the source from every watch, and the watches left for nothing.
    void DropWatches(const QString& strDosPath);
    void RetryParents();
    // Adds (or finds) the watch of one folder; -1 when it cannot be placed. Any thread.
    int AddWatch(const QByteArray& hostPath, const QString& strTree);

    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
    QTimer* m_report = nullptr;
    QTimer* m_rewalk = nullptr;
    QTimer* m_retry = nullptr;
    std::unique_ptr<QThreadPool> m_pool;
    int m_budget = 0;
    int m_reports = 0;

    mutable std::mutex m_mutex; // guards m_watches: placings add to it from their thread
    QHash<int, Watch> m_watches;

    QHash<QString, Tree> m_sources; // by drive-letter path
    QSet<QString> m_changed;
    QElapsedTimer m_firstChange;
    QSet<QString> m_noParent; // sources whose folder above cannot be watched yet
};
