/*
 * Gives the properties panel what it shows of a source: size text, file times read with statx, the
 * source's own stat, and the measure of a folder tree. MeasureFolder puts the root in a shared
 * WalkQueue and runs WalkFromQueue on the calling thread and up to three helpers. Each walker
 * takes a folder, reads it with MeasureOneFolder into its own FolderMeasure and pushes the
 * subfolders it found back onto the queue. The walk ends when the queue is empty with no walker
 * busy, or when the cancel flag is seen. The per-thread measures are summed only after every
 * helper has joined, so the counters themselves need no lock.
 */
#include "display/FileProperties.h"

#include "platform/FileError.h"
#include "platform/Platform.h"


#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Two decimals, a half going away from zero. A quotient whose decimal form ends in a 5
// may be stored a hair below it (1.005 is 1.00499...); it still counts as a half, as it
// does when the number is formatted as text and read back.
double RoundTwoDecimals(double dblValue)
{
    // Worked: 1.005 is stored as 1.00499...; times 100 gives 100.4999..., floor 100, fraction
    // 0.4999...; the tolerance of about 1e-7 lifts it to 0.5, so the result is 101, that is 1.01.
    const long double ldHundreds = static_cast<long double>(dblValue) * 100.0L;
    const long double ldFloor = std::floor(ldHundreds);
    const long double ldFraction = ldHundreds - ldFloor;
    // The tolerance grows with the value, so large numbers whose hundredths lie far from the
    // decimal point still see a hair-short half as a half; it never drops below 1e-9.
    const long double ldTolerance = 1e-9L * std::max<long double>(1.0L, ldHundreds);
    const long double ldRounded = ldFraction + ldTolerance >= 0.5L ? ldFloor + 1 : ldFloor;
    return static_cast<double>(ldRounded / 100.0L);
}

// The number without thousands separators and without trailing zeros.
QString NumberText(double dblValue)
{
    // Formatted to two places and then stripped: 1.10 becomes "1.1", 3.00 becomes "3".
    QString strText = QString::number(dblValue, 'f', 2);
    while (strText.endsWith(QLatin1Char('0')))
        strText.chop(1);
    if (strText.endsWith(QLatin1Char('.')))
        strText.chop(1);
    return strText;
}

QDateTime LocalTime(const struct statx_timestamp& stamp)
{
    // Nanoseconds are cut down to whole milliseconds, never rounded up.
    return QDateTime::fromMSecsSinceEpoch(qint64(stamp.tv_sec) * 1000 + stamp.tv_nsec / 1000000,
                                          Qt::LocalTime);
}

bool IsOwnTemporary(const char* pszName)
{
    const size_t intLength = std::strlen(pszName);
    // More than nine characters are required, so the four-character prefix and the five-character
    // suffix cannot overlap and at least one character lies between them.
    return intLength > 9 && std::strncmp(pszName, ".vx-", 4) == 0 &&
           std::strcmp(pszName + intLength - 5, ".part") == 0;
}

// The folders still to be read, shared by the walking threads.
struct WalkQueue
{
    // Guards pending, busy and done; every read or change of them happens under this lock.
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<QByteArray> pending;
    // Walkers currently reading a folder, which may still push more subfolders.
    int busy = 0;
    // Once set it is never cleared, and every walker returns on seeing it.
    bool done = false;
};

// Reads one folder: counts its files and subfolders and hands the subfolders back.
void MeasureOneFolder(const QByteArray& folder, FolderMeasure& measure,
                      std::vector<QByteArray>& lstSubfolders, const std::atomic_bool* pCancel)
{
    // The descriptor is kept open so fstatat below can look entries up relative to this folder.
    const int intFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (intFd < 0)
        return; // unreadable or gone: its contents are unknown
    DIR* dir = ::fdopendir(intFd);
    if (!dir) {
        ::close(intFd);
        return;
    }
    int intSeen = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const char* pszName = entry->d_name;
        // Skips the "." and ".." entries, which would otherwise loop back up the tree.
        if (pszName[0] == '.' && (pszName[1] == 0 || (pszName[1] == '.' && pszName[2] == 0)))
            continue;
        // Only every 1024th entry loads the cancel flag; a break leaves this folder's counts
        // partial.
        if (pCancel && (++intSeen & 1023) == 0 && pCancel->load(std::memory_order_relaxed))
            break;
        // A d_type of DT_DIR saves a stat call; entries whose type the file system leaves unknown
        // fall through to fstatat.
        if (entry->d_type == DT_DIR) {
            ++measure.FolderCount;
            lstSubfolders.push_back(folder + '/' + pszName);
            continue;
        }
        struct stat stInfo;
        // A file removed while the folder is read is no longer part of it.
        if (::fstatat(intFd, pszName, &stInfo, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(stInfo.st_mode)) {
            ++measure.FolderCount;
            lstSubfolders.push_back(folder + '/' + pszName);
            continue;
        }
        if (IsOwnTemporary(pszName))
            continue;
        // The size goes through quint64 so the full 64-bit value reaches the double.
        measure.TotalSize += double(quint64(stInfo.st_size));
        ++measure.FileCount;
    }
    ::closedir(dir);
}

void WalkFromQueue(WalkQueue& queue, FolderMeasure& measure, const std::atomic_bool* pCancel)
{
    std::vector<QByteArray> lstSubfolders;
    for (;;) {
        QByteArray folder;
        {
            std::unique_lock lock(queue.mutex);
            // A walker wakes for work, for the end of the walk, or when no walker is busy, which
            // together with an empty queue means nothing more can arrive.
            queue.wake.wait(lock, [&] {
                return queue.done || !queue.pending.empty() || queue.busy == 0;
            });
            // A seen cancel is turned into done so the other walkers stop too.
            if (!queue.done && pCancel && pCancel->load())
                queue.done = true;
            // Ending requires both an empty queue and no busy walker: a busy one may still push
            // subfolders.
            if (queue.done || (queue.pending.empty() && queue.busy == 0)) {
                queue.done = true;
                queue.wake.notify_all();
                return;
            }
            // Folders are taken from the back, so the most recently found subfolders are read
            // first.
            folder = std::move(queue.pending.back());
            queue.pending.pop_back();
            // busy is raised under the same lock as the pop, so no other walker can see an empty
            // queue with busy at 0 while this folder is still being read.
            ++queue.busy;
        }
        lstSubfolders.clear();
        MeasureOneFolder(folder, measure, lstSubfolders, pCancel);
        {
            std::lock_guard lock(queue.mutex);
            for (QByteArray& sub : lstSubfolders)
                queue.pending.push_back(std::move(sub));
            --queue.busy;
        }
        // Wakes the waiting walkers both for the new subfolders and for busy possibly reaching 0.
        queue.wake.notify_all();
    }
}

} // namespace

QString FormatSize(double dblBytes)
{
    // Each step rounds before it compares: 1160 bytes is 1.1328 KB, shown "1.13 KB"; 1048575 bytes
    // is 1023.999 KB, which rounds to 1024 and so is shown as "1 MB".
    if (dblBytes < 1024)
        return NumberText(dblBytes) + QStringLiteral(" Bytes");
    const double dblKilo = RoundTwoDecimals(dblBytes / 1024);
    if (dblKilo < 1024)
        return NumberText(dblKilo) + QStringLiteral(" KB");
    const double dblMega = RoundTwoDecimals(dblKilo / 1024);
    if (dblMega < 1024)
        return NumberText(dblMega) + QStringLiteral(" MB");
    return NumberText(RoundTwoDecimals(dblMega / 1024)) + QStringLiteral(" GB");
}

FileTimes GetHostFileTimes(const QByteArray& hostPath)
{
    FileTimes times;
    struct statx stx;
    // The first call follows a link; if that fails, as for a link that points nowhere, the link
    // itself is read.
    if (::statx(AT_FDCWD, hostPath.constData(), 0, STATX_BASIC_STATS | STATX_BTIME, &stx) != 0 &&
        ::statx(AT_FDCWD, hostPath.constData(), AT_SYMLINK_NOFOLLOW,
                STATX_BASIC_STATS | STATX_BTIME, &stx) != 0)
        return times;
    times.LastWrite = LocalTime(stx.stx_mtime);
    times.LastAccess = LocalTime(stx.stx_atime);
    // Where statx reports no birth time in its mask, the last-write time stands in for creation.
    times.Creation = (stx.stx_mask & STATX_BTIME) ? LocalTime(stx.stx_btime) : times.LastWrite;
    return times;
}

FileTimes GetFileTimes(const Platform& platform, const QString& strPath)
{
    try {
        // A path the platform cannot map throws FileError, which gives three invalid times.
        return GetHostFileTimes(DriveTable::EncodeHostPath(platform.HostPathOf(strPath)));
    } catch (const FileError&) {
        return FileTimes();
    }
}

SourceProperties ReadSourceProperties(const Platform& platform, const QString& strPath)
{
    SourceProperties source;
    QString strHost;
    try {
        strHost = platform.HostPathOf(strPath);
    } catch (const FileError&) {
        return source;
    }
    // Trailing slashes are removed but a lone "/" is kept, so the name below is taken after the
    // last real separator; for "/" itself it is empty.
    while (strHost.size() > 1 && strHost.endsWith(QLatin1Char('/')))
        strHost.chop(1);
    const QByteArray hostPath = DriveTable::EncodeHostPath(strHost);
    struct stat stInfo;
    // stat follows a link; lstat describes a link that points nowhere as itself.
    if (::stat(hostPath.constData(), &stInfo) != 0 && ::lstat(hostPath.constData(), &stInfo) != 0)
        return source;
    source.Found = true;
    source.IsFolder = S_ISDIR(stInfo.st_mode);
    source.Name = DriveTable::HostNameToDos(strHost.mid(strHost.lastIndexOf(QLatin1Char('/')) + 1));
    // A folder's size stays 0 here; its contents are counted only by MeasureFolder.
    source.Size = source.IsFolder ? 0 : double(quint64(stInfo.st_size));
    source.Times = GetHostFileTimes(hostPath);
    source.HostPath = hostPath;
    return source;
}

bool MeasureFolder(const QByteArray& hostFolder, FolderMeasure& measure,
                   const std::atomic_bool* pCancel)
{
    WalkQueue queue;
    queue.pending.push_back(hostFolder);
    // hardware_concurrency may return 0; the clamp keeps between one and four walkers.
    const int intThreads = std::clamp(int(std::thread::hardware_concurrency()), 1, 4);
    // One measure per walker, sized before any thread starts, so the references the threads hold
    // stay valid.
    std::vector<FolderMeasure> lstMeasures(intThreads);
    std::vector<std::thread> lstThreads;
    for (int i = 1; i < intThreads; ++i) {
        try {
            lstThreads.emplace_back(
                [&, i] { WalkFromQueue(queue, lstMeasures[size_t(i)], pCancel); });
        } catch (const std::system_error&) {
            // A failed thread start only stops adding helpers; the slots for helpers never started
            // stay at zero.
            break; // fewer helpers: the walk is the same, only slower
        }
    }
    // The calling thread walks as well, into slot 0, and returns only when the walk has ended.
    WalkFromQueue(queue, lstMeasures[0], pCancel);
    for (std::thread& thread : lstThreads)
        thread.join();
    // Summed after every join, so no walker is still writing its part.
    for (const FolderMeasure& part : lstMeasures) {
        measure.TotalSize += part.TotalSize;
        measure.FileCount += part.FileCount;
        measure.FolderCount += part.FolderCount;
    }
    // A cancel set after the walk ended still reports false.
    return !(pCancel && pCancel->load());
}
