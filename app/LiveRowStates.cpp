/*
 * Decides a row's live state by joining what the record and the disk say with the last walk result
 * cached per walk key, and keeps a SourceWatcher and a FolderStateRunner in step with the
 * catalogue. RowState reads the cache and may queue a walk; OnStateKnown fills the cache and
 * announces the key so the rows can be decided again. CatalogueTouched defers one SyncWatches,
 * which sets the watched sources and prunes the cache and the walks to the keys still in use.
 * After Stop, every row keeps the state its record gives.
 */
#include "app/LiveRowStates.h"

#include "app/FolderStateRunner.h"
#include "app/SourceWatcher.h"
#include "config/Catalogue.h"
#include "platform/FileError.h"
#include "platform/Platform.h"

#include <QSet>
#include <QTimer>

LiveRowStates::LiveRowStates(const Platform& platform, std::function<QStringList()> records,
                             QObject* pParent)
    : QObject(pParent), m_platform(platform), m_records(std::move(records))
{
    m_watcher = new SourceWatcher(this);
    m_runner = new FolderStateRunner(this);
    connect(m_watcher, &SourceWatcher::SourcesChanged, this, &LiveRowStates::SourcesChanged);
    connect(m_runner, &FolderStateRunner::StateKnown, this, &LiveRowStates::OnStateKnown);
}

LiveRowStates::~LiveRowStates() = default;

QString LiveRowStates::WalkKey(const EntryFields& fields)
{
    QString strDate = fields.BackupDate;
    // TakeScheduleMark works on a copy of the date, so the field itself is left as it was; the key
    // joins source, copy and that date with '>' and '?'.
    TakeScheduleMark(strDate);
    return fields.SourcePath + QLatin1Char('>') + fields.BackupPath + QLatin1Char('?') + strDate;
}

EntryState LiveRowStates::RowState(const QString& strRecord, const EntryStatus& status, bool bWalk)
{
    // Only a record that parses and reads Normal can turn Modified; any other state, and every
    // state after Stop, passes through.
    if (!status.ok || status.state != EntryState::Normal || m_stopped)
        return status.state;
    const EntryFields& fields = status.fields;
    try {
        // Only a source on a fixed drive (its first three characters name the drive) whose
        // TargetKind is 1 gets walked; an exception from these checks also leaves the state as it
        // is.
        if (m_platform.GetDriveType(fields.SourcePath.left(3)) != DRIVE_FIXED ||
            m_platform.TargetKind(fields.SourcePath) != 1)
            return status.state;
    } catch (...) {
        return status.state;
    }
    (void)strRecord;
    const QString strKey = WalkKey(fields);
    const auto it = m_known.constFind(strKey);
    // Names changed since the update stay changed until the next one (a folder's ctime
    // never goes back), which gives the entry a new key: a tree that keeps changing is
    // not walked over and over for nothing.
    const bool bSettled = it != m_known.constEnd() && *it == FolderChange::Listing;
    // A key already known as Listing is not walked again; any other known or unknown key is walked
    // when bWalk asks.
    if (bWalk && !bSettled)
        m_runner->Request(strKey, PrepareFolderState(m_platform, fields.SourcePath,
                                                     fields.BackupPath, fields.BackupDate));
    // Nothing known yet (the first walk of this copy runs): what the record and the copy
    // say stands until it ends.
    if (it == m_known.constEnd() || *it == FolderChange::None)
        return status.state;
    // A key known with any change other than None reads Modified.
    return EntryState::Modified;
}

void LiveRowStates::OnStateKnown(const QString& strKey, const FolderState& state)
{
    m_known.insert(strKey, state.change);
    emit FolderStateKnown(strKey);
}

void LiveRowStates::CatalogueTouched()
{
    if (m_syncQueued || m_stopped)
        return;
    // Many calls in one handler queue a single sync: the flag stays set until the zero-delay timer
    // runs.
    m_syncQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_syncQueued = false;
        SyncWatches();
    });
}

void LiveRowStates::SyncWatches()
{
    if (m_stopped)
        return;
    QList<SourceWatcher::Source> lstSources;
    QSet<QString> seen;
    QStringList lstKeys;
    for (const QString& strRecord : m_records()) {
        const EntryFields fields = ParseEntry(strRecord);
        if (!fields.valid || fields.SourcePath.isEmpty())
            continue;
        lstKeys << WalkKey(fields);
        // Every valid record's key is kept, but a source shared by several entries is watched
        // once.
        if (seen.contains(fields.SourcePath))
            continue;
        seen.insert(fields.SourcePath);
        try {
            // A source whose checks throw FileError is left unwatched, though its key still stays.
            if (m_platform.GetDriveType(fields.SourcePath.left(3)) != DRIVE_FIXED)
                continue;
            SourceWatcher::Source source;
            source.strDosPath = fields.SourcePath;
            source.hostPath = DriveTable::EncodeHostPath(m_platform.HostPathOf(fields.SourcePath));
            source.bFolder = m_platform.TargetKind(fields.SourcePath) == 1;
            lstSources << source;
        } catch (const FileError&) {
        }
    }
    m_watcher->SetSources(lstSources);
    // States of copies no entry refers to any more are forgotten.
    for (auto it = m_known.begin(); it != m_known.end();)
        it = lstKeys.contains(it.key()) ? std::next(it) : m_known.erase(it);
    m_runner->KeepOnly(lstKeys);
}

void LiveRowStates::WindowShown()
{
    if (!m_stopped)
        m_watcher->RewalkUnwatched();
}

void LiveRowStates::Stop()
{
    m_stopped = true;
    // Clearing the sources and keeping no key ends every watch and cancels queued and running
    // walks; m_stopped keeps later syncs from starting them again.
    m_watcher->SetSources({});
    m_runner->KeepOnly({});
}
