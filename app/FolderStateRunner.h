#pragma once

#include "engine/FolderState.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

class QThreadPool;

// Runs folder state walks one at a time on a background thread of low priority, so that
// the window never waits for one. A walk asked for again while it runs is stopped and
// started anew; asked for again while it waits, it waits once.
class FolderStateRunner : public QObject
{
    Q_OBJECT

public:
    explicit FolderStateRunner(QObject* pParent = nullptr);
    ~FolderStateRunner() override;

    // Queues a walk under strKey (an entry's source, copy and date).
    void Request(const QString& strKey, const FolderStateQuery& query);
    // Drops every queued or running walk whose key is not in lstKeys.
    void KeepOnly(const QStringList& lstKeys);
    // Walks started since the runner was made.
    int WalksStarted() const { return m_walksStarted; }
    bool Idle() const { return !m_running && m_queue.isEmpty(); }
    // For tests and benchmarks: waits until no walk is running or queued.
    bool WaitForDone(int intMilliseconds);

signals:
    // A walk ended with an answer (a cancelled walk reports nothing).
    void StateKnown(const QString& strKey, const FolderState& state);

private:
    struct Running
    {
        QString strKey;
        std::atomic<bool> cancel{false};
    };
    void StartNext();
    void OnFinished(const std::shared_ptr<Running>& job, const FolderState& state);

    std::unique_ptr<QThreadPool> m_pool;
    QStringList m_queue; // keys in the order asked
    QHash<QString, FolderStateQuery> m_queries;
    std::shared_ptr<Running> m_running;
    int m_walksStarted = 0;
};
