#pragma once

#include "display/EntryState.h"
#include "engine/FolderState.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class FolderStateRunner;
class Platform;
class SourceWatcher;

// Keeps the rows' colours true while the window is open: a folder entry reads Normal only
// when a walk of its tree found nothing for the next update to do, and every source is
// watched so that a change shows without a click. The walks run in the background; until
// one ends, a row shows the last state known for its entry.
class LiveRowStates : public QObject
{
    Q_OBJECT

public:
    // records gives the catalogue's records whenever the watched sources are brought up to
    // date with it.
    LiveRowStates(const Platform& platform, std::function<QStringList()> records,
                  QObject* pParent = nullptr);
    ~LiveRowStates() override;

    // The state a row shows for strRecord, status being what the record and the disk say
    // at once. A folder entry that they call Normal is Modified when the last walk of its
    // tree found a change; with bWalk a walk is started to learn it anew.
    EntryState RowState(const QString& strRecord, const EntryStatus& status, bool bWalk);
    // The catalogue may have changed: its sources are watched anew once the present
    // handler is done.
    void CatalogueTouched();
    // The window came into view.
    void WindowShown();
    // Ends all watching and walking (the program is closing).
    void Stop();

    SourceWatcher& Watcher() const { return *m_watcher; }
    FolderStateRunner& Runner() const { return *m_runner; }
    // The key of a folder entry's walk: its source, copy and date of the last update.
    static QString WalkKey(const EntryFields& fields);

signals:
    // Rows of these sources must be decided again, a walk started for folders.
    void SourcesChanged(const QStringList& lstSourcePaths);
    // A walk ended: rows whose record has this key show what it found.
    void FolderStateKnown(const QString& strKey);

private:
    void SyncWatches();
    void OnStateKnown(const QString& strKey, const FolderState& state);

    const Platform& m_platform;
    std::function<QStringList()> m_records;
    SourceWatcher* m_watcher = nullptr;
    FolderStateRunner* m_runner = nullptr;
    QHash<QString, FolderChange> m_known;
    bool m_syncQueued = false;
    bool m_stopped = false;
};
