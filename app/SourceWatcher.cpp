/*
 * Watches backup sources with inotify and reports, in debounced batches, which of them changed.
 * Each source gets a watch on its parent folder, which sees it appear, vanish or be renamed. Each
 * folder source also gets a watch per subfolder, placed by a walk on one background thread. The
 * walk and the event reader share m_watches under m_mutex; m_sources, m_noParent and m_changed are
 * used only on the object's thread, and walk results come back there as queued calls. Sources
 * whose parent cannot be watched are retried every second, and trees cut short are walked again on
 * the rewalk timer.
 */
#include "app/SourceWatcher.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QMetaObject>
#include <QSocketNotifier>
#include <QThreadPool>
#include <QTimer>

#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Every change that can alter a row: a name added, removed or renamed, content written,
// a time, mode or attribute (the archive stamp) changed, the folder itself gone.
constexpr uint32_t FolderEvents = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE |
                                  IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF |
                                  IN_ONLYDIR;

// A burst (a build, an archive being unpacked) is reported once it has been quiet this
// long, and at the latest this long after its first change.
constexpr int QuietMs = 200;
constexpr int LongestWaitMs = 800;
constexpr int TenMinutesMs = 10 * 60 * 1000;

// Takes a quarter of the system's watch limit, at least 64. A limit of 8192 gives 2048, a limit of
// 100 gives 64, and an unreadable or non-positive value counts as 8192.
int DefaultBudget()
{
    QFile limit(QStringLiteral("/proc/sys/fs/inotify/max_user_watches"));
    int intLimit = 8192;
    if (limit.open(QIODevice::ReadOnly)) {
        bool bOk = false;
        const int intRead = limit.readAll().trimmed().toInt(&bOk);
        if (bOk && intRead > 0)
            intLimit = intRead;
    }
    // Other programs of the desktop (file managers, editors, indexers) share the limit.
    return std::max(64, intLimit / 4);
}

// For example, "/home/a/src" gives "/home/a" with name "src". "/src", with its slash at index 0,
// and a path with no slash (index -1) both give "/".
QByteArray ParentOf(const QByteArray& hostPath, QByteArray* pName)
{
    const qsizetype intSlash = hostPath.lastIndexOf('/');
    if (pName)
        *pName = hostPath.mid(intSlash + 1);
    return intSlash <= 0 ? QByteArray("/") : hostPath.left(intSlash);
}

} // namespace

SourceWatcher::SourceWatcher(QObject* pParent) : QObject(pParent), m_budget(DefaultBudget())
{
    // If inotify cannot start, m_fd stays negative and no notifier is made. SetSources then only
    // drops sources and never adds any.
    m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd >= 0) {
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &SourceWatcher::ReadEvents);
    }
    m_report = new QTimer(this);
    m_report->setSingleShot(true);
    connect(m_report, &QTimer::timeout, this, &SourceWatcher::Report);
    m_rewalk = new QTimer(this);
    m_rewalk->setInterval(TenMinutesMs);
    connect(m_rewalk, &QTimer::timeout, this, &SourceWatcher::RewalkUnwatched);
    m_rewalk->start();
    m_retry = new QTimer(this);
    m_retry->setInterval(1000);
    connect(m_retry, &QTimer::timeout, this, &SourceWatcher::RetryParents);
    m_pool = std::make_unique<QThreadPool>();
    // A single thread, so walks run one at a time in the order they were started.
    m_pool->setMaxThreadCount(1);
}

SourceWatcher::~SourceWatcher()
{
    // The cancel flags are raised first, so a running walk stops at its next folder. Resetting the
    // pool then waits for it, so no walk touches this object afterwards.
    for (Tree& tree : m_sources)
        *tree.cancel = true;
    m_pool.reset(); // waits for a placing still ending
    if (m_fd >= 0)
        ::close(m_fd);
}

void SourceWatcher::SetRewalkInterval(int intMilliseconds)
{
    m_rewalk->setInterval(intMilliseconds);
}

int SourceWatcher::WatchCount() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_watches.size());
}

bool SourceWatcher::Quiet() const
{
    return !m_report->isActive();
}

bool SourceWatcher::FullyWatched(const QString& strDosPath) const
{
    const auto it = m_sources.constFind(strDosPath);
    // Requires that no walk is in flight and that the walks since the last top walk all finished
    // within the budget. File sources are complete as soon as they are added.
    return it != m_sources.constEnd() && it->intPending == 0 && it->bComplete;
}

bool SourceWatcher::WaitForWatches(int intMilliseconds)
{
    // Running the event loop lets the queued OnTreeWatched calls decrement intPending. The result
    // is false if walks are still pending when the deadline passes.
    QDeadlineTimer deadline(intMilliseconds);
    auto placing = [this] {
        for (const Tree& tree : std::as_const(m_sources)) {
            if (tree.intPending > 0)
                return true;
        }
        return false;
    };
    while (placing()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void SourceWatcher::SetSources(const QList<Source>& lstSources)
{
    QSet<QString> given;
    for (const Source& source : lstSources)
        given.insert(source.strDosPath);
    const QStringList lstKnown = m_sources.keys();
    for (const QString& strKnown : lstKnown) {
        const auto it = m_sources.constFind(strKnown);
        // A source that is no longer given, or whose host path or folder flag changed, is
        // unwatched here. A changed one is then missing from m_sources, so the loop below adds it
        // again afresh.
        bool bSame = given.contains(strKnown);
        for (const Source& source : lstSources) {
            if (source.strDosPath == strKnown)
                bSame = bSame && source.hostPath == it->source.hostPath &&
                        source.bFolder == it->source.bFolder;
        }
        if (!bSame)
            Unwatch(strKnown);
    }
    if (m_fd < 0)
        return;
    for (const Source& source : lstSources) {
        if (m_sources.contains(source.strDosPath))
            continue;
        Tree tree;
        tree.source = source;
        tree.cancel = std::make_shared<std::atomic<bool>>(false);
        m_sources.insert(source.strDosPath, tree);
        // A parent that cannot be watched, for example one that does not exist yet, puts the
        // source on the one-second retry list.
        if (!WatchParent(source)) {
            m_noParent.insert(source.strDosPath);
            m_retry->start();
        }
        if (source.bFolder)
            WatchTree(source.strDosPath, source.hostPath);
        else
            m_sources[source.strDosPath].bComplete = true;
    }
}

int SourceWatcher::AddWatch(const QByteArray& hostPath, const QString& strTree)
{
    // The top folder of a tree may be a link (a source is backed up by what it points
    // to); every folder below was found as a folder, and a link put in its place since is
    // not followed.
    const uint32_t intMask = strTree.isEmpty() ? FolderEvents : FolderEvents | IN_DONT_FOLLOW;
    const int intWd = inotify_add_watch(m_fd, hostPath.constData(), intMask);
    if (intWd < 0)
        return -1;
    const std::lock_guard<std::mutex> lock(m_mutex);
    // The kernel returns the same descriptor for a folder that is already watched, so an existing
    // entry is reused; tree names are added only once.
    Watch& watch = m_watches[intWd];
    watch.hostPath = hostPath;
    if (!strTree.isEmpty() && !watch.trees.contains(strTree))
        watch.trees.append(strTree);
    return intWd;
}

bool SourceWatcher::WatchParent(const Source& source)
{
    QByteArray name;
    const QByteArray parent = ParentOf(source.hostPath, &name);
    const int intWd = AddWatch(parent, QString());
    if (intWd < 0)
        return false;
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Children are keyed by entry name, so an event that names the entry finds the sources behind
    // it.
    QStringList& lstHeld = m_watches[intWd].children[name];
    if (!lstHeld.contains(source.strDosPath))
        lstHeld.append(source.strDosPath);
    return true;
}

void SourceWatcher::WatchTree(const QString& strDosPath, const QByteArray& hostFolder)
{
    const auto it = m_sources.find(strDosPath);
    if (it == m_sources.end())
        return;
    // Only a walk from the top clears the over-budget mark; walks from new subfolders keep it.
    if (hostFolder == it->source.hostPath)
        it->bOverBudget = false;
    // intPending counts walks in flight, and OnTreeWatched decrements it once for each.
    ++it->intPending;
    it->bComplete = false;
    const std::shared_ptr<std::atomic<bool>> cancel = it->cancel;
    const int intBudget = m_budget;
    const bool bTop = hostFolder == it->source.hostPath;
    m_pool->start([this, strDosPath, hostFolder, cancel, intBudget, bTop] {
        // The walking thread lowers its own priority so that it yields to the rest of the desktop.
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
        bool bComplete = true;
        std::vector<QByteArray> lstFolders{hostFolder};
        bool bFirst = bTop;
        while (!lstFolders.empty() && !*cancel) {
            const QByteArray folder = std::move(lstFolders.back());
            lstFolders.pop_back();
            // When the budget is reached the walk stops. A path too long is skipped alone, and the
            // walk goes on with the other folders. Either way the tree is marked incomplete.
            if (WatchCount() >= intBudget || folder.size() >= PATH_MAX) {
                bComplete = false;
                if (folder.size() < PATH_MAX)
                    break;
                continue;
            }
            // The top folder of the source is watched as the source is backed up: through
            // a link when it is one.
            const int intWd = AddWatch(folder, bFirst ? QString() : strDosPath);
            if (intWd >= 0 && bFirst) {
                const std::lock_guard<std::mutex> lock(m_mutex);
                QStringList& lstTrees = m_watches[intWd].trees;
                if (!lstTrees.contains(strDosPath))
                    lstTrees.append(strDosPath);
            }
            bFirst = false;
            if (intWd < 0) {
                // Out of watches: the tree is walked again from time to time instead.
                if (errno == ENOSPC || errno == ENOMEM)
                    bComplete = false;
                continue;
            }
            DIR* dir = opendir(folder.constData());
            if (!dir)
                continue;
            const int intFd = dirfd(dir);
            while (const dirent* entry = readdir(dir)) {
                const char* pszName = entry->d_name;
                // Skips "." and "..".
                if (pszName[0] == '.' &&
                    (pszName[1] == 0 || (pszName[1] == '.' && pszName[2] == 0)))
                    continue;
                bool bFolder = entry->d_type == DT_DIR;
                // When the type is unknown, fstatat does not follow links, so a link to a folder
                // is not entered. This matches DT_DIR, which never names a link.
                if (entry->d_type == DT_UNKNOWN) {
                    struct stat stInfo;
                    bFolder = fstatat(intFd, pszName, &stInfo, AT_SYMLINK_NOFOLLOW) == 0 &&
                              S_ISDIR(stInfo.st_mode);
                }
                if (bFolder)
                    lstFolders.push_back(folder + '/' + pszName);
            }
            closedir(dir);
        }
        // Told even when cancelled: watches placed after the source was dropped go again.
        QMetaObject::invokeMethod(
            this,
            [this, strDosPath, cancel, bComplete] { OnTreeWatched(strDosPath, cancel, bComplete); },
            Qt::QueuedConnection);
    });
}

void SourceWatcher::OnTreeWatched(const QString& strDosPath,
                                  const std::shared_ptr<std::atomic<bool>>& cancel, bool bComplete)
{
    // The source was dropped while its walk ran, so the watches that the walk placed after the
    // drop are removed here.
    const auto it = m_sources.find(strDosPath);
    if (it == m_sources.end()) {
        DropWatches(strDosPath);
        return;
    }
    // A different cancel flag means the source was dropped and added again, so the old walk's
    // result must not decrement the new tree's counter.
    if (it->cancel != cancel)
        return;
    if (!bComplete)
        it->bOverBudget = true;
    // The result is decided only when the last pending walk ends. Any walk that was cut short
    // since the last top walk keeps bComplete false.
    if (--it->intPending == 0)
        it->bComplete = !it->bOverBudget;
}

void SourceWatcher::Unwatch(const QString& strDosPath)
{
    const auto it = m_sources.find(strDosPath);
    if (it == m_sources.end())
        return;
    *it->cancel = true;
    m_sources.erase(it);
    m_noParent.remove(strDosPath);
    m_changed.remove(strDosPath);
    DropWatches(strDosPath);
}

void SourceWatcher::DropWatches(const QString& strDosPath)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Each watch loses this source from its trees and children. A watch left with neither is
    // removed from the kernel and the map: a parent folder holding two sources keeps its watch
    // until both are gone.
    for (auto w = m_watches.begin(); w != m_watches.end();) {
        w->trees.removeAll(strDosPath);
        for (auto c = w->children.begin(); c != w->children.end();) {
            c->removeAll(strDosPath);
            c = c->isEmpty() ? w->children.erase(c) : std::next(c);
        }
        if (w->trees.isEmpty() && w->children.isEmpty()) {
            inotify_rm_watch(m_fd, w.key());
            w = m_watches.erase(w);
        } else {
            ++w;
        }
    }
}

void SourceWatcher::ReadEvents()
{
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        // The descriptor is non-blocking, so the loop ends when read returns -1 with nothing left
        // to read.
        const ssize_t intRead = ::read(m_fd, buffer, sizeof buffer);
        if (intRead <= 0)
            break;
        for (ssize_t intAt = 0; intAt < intRead;) {
            const auto* pEvent = reinterpret_cast<const inotify_event*>(buffer + intAt);
            // Each record is a fixed header followed by len bytes of a padded, null-terminated
            // name.
            intAt += ssize_t(sizeof(inotify_event) + pEvent->len);
            // An overflow record has no watch descriptor, so it is handled before the lookup.
            if (pEvent->mask & IN_Q_OVERFLOW) {
                // Changes were lost, new folders among them: everything is looked at again.
                const QStringList lstAll = m_sources.keys();
                for (const QString& strSource : lstAll) {
                    MarkChanged(strSource);
                    const Tree& tree = m_sources[strSource];
                    if (tree.source.bFolder)
                        WatchTree(strSource, tree.source.hostPath);
                }
                continue;
            }
            const QByteArray name = pEvent->len ? QByteArray(pEvent->name) : QByteArray();
            QStringList trees;
            QStringList lstHeld;
            QByteArray hostPath;
            {
                // The entry is copied under the lock because the walking thread may change
                // m_watches at the same time. After DropWatches the entry is already gone, so its
                // IN_IGNORED misses the lookup.
                const std::lock_guard<std::mutex> lock(m_mutex);
                const auto it = m_watches.find(pEvent->wd);
                if (it == m_watches.end())
                    continue;
                trees = it->trees;
                hostPath = it->hostPath;
                if (!name.isEmpty())
                    lstHeld = it->children.value(name);
                // IN_IGNORED means the kernel ended the watch, for example because the folder was
                // deleted.
                if (pEvent->mask & IN_IGNORED) {
                    // The folder is gone: sources it held wait for it to come back.
                    for (const QStringList& lstSources : std::as_const(it->children)) {
                        for (const QString& strSource : lstSources)
                            m_noParent.insert(strSource);
                    }
                    m_watches.erase(it);
                }
            }
            if (!m_noParent.isEmpty() && !m_retry->isActive())
                m_retry->start();
            for (const QString& strTree : std::as_const(trees))
                MarkChanged(strTree);
            // A folder created or moved in: either a new subfolder of a watched tree or a folder
            // source appearing in its parent.
            const bool bNewFolder =
                (pEvent->mask & IN_ISDIR) && (pEvent->mask & (IN_CREATE | IN_MOVED_TO));
            for (const QString& strSource : std::as_const(lstHeld)) {
                MarkChanged(strSource);
                // A folder source made again (or moved back) gets its watches anew.
                if (bNewFolder && m_sources.contains(strSource)) {
                    m_sources[strSource].source.bFolder = true;
                    WatchTree(strSource, m_sources[strSource].source.hostPath);
                }
            }
            // Each tree watching this folder walks the new subfolder. For example, "b" created in
            // "/src/a" walks "/src/a/b".
            if (bNewFolder && !name.isEmpty()) {
                for (const QString& strTree : std::as_const(trees))
                    WatchTree(strTree, hostPath + '/' + name);
            }
        }
    }
}

void SourceWatcher::MarkChanged(const QString& strDosPath)
{
    // Changes to sources that are not watched are ignored.
    if (!m_sources.contains(strDosPath))
        return;
    m_changed.insert(strDosPath);
    // The first change starts the 200 ms timer. Later changes restart it only while under 600 ms
    // have passed since then, so a steady stream is reported no more than 800 ms after its first
    // change.
    if (!m_report->isActive()) {
        m_firstChange.start();
        m_report->start(QuietMs);
    } else if (m_firstChange.elapsed() < LongestWaitMs - QuietMs) {
        m_report->start(QuietMs);
    }
}

void SourceWatcher::Report()
{
    // The set may be empty if Unwatch removed every marked source before the timer fired.
    if (m_changed.isEmpty())
        return;
    const QStringList lstChanged(m_changed.cbegin(), m_changed.cend());
    m_changed.clear();
    ++m_reports;
    emit SourcesChanged(lstChanged);
}

void SourceWatcher::RetryParents()
{
    // A copy, because the set is changed inside the loop.
    const QStringList lstWaiting(m_noParent.cbegin(), m_noParent.cend());
    for (const QString& strSource : lstWaiting) {
        const auto it = m_sources.constFind(strSource);
        if (it == m_sources.constEnd()) {
            m_noParent.remove(strSource);
            continue;
        }
        if (!WatchParent(it->source))
            continue;
        m_noParent.remove(strSource);
        MarkChanged(strSource);
        struct stat stInfo;
        // stat follows links. If the source is now a folder it gets a tree walk; a file gets none.
        if (::stat(it->source.hostPath.constData(), &stInfo) == 0 && S_ISDIR(stInfo.st_mode))
            WatchTree(strSource, it->source.hostPath);
    }
    // The timer stops once no source waits for its parent.
    if (m_noParent.isEmpty())
        m_retry->stop();
}

void SourceWatcher::RewalkUnwatched()
{
    const QStringList lstAll = m_sources.keys();
    for (const QString& strSource : lstAll) {
        const Tree& tree = m_sources[strSource];
        // Skips files, trees with a walk in flight and trees already complete.
        if (!tree.source.bFolder || tree.intPending > 0 || tree.bComplete)
            continue;
        MarkChanged(strSource);
        // The budget may have room by now.
        WatchTree(strSource, tree.source.hostPath);
    }
}
