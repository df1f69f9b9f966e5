#include "platform/VolumeStore.h"

#include <QCryptographicHash>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QStandardPaths>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <utility>

namespace VolumeStore {

namespace {

struct Mount
{
    dev_t device = 0;
    QByteArray root;       // the folder of the file system that is mounted here
    QByteArray mountPoint; // where it is mounted
    QByteArray source;     // the device or the name the mount table gives
    QByteArray type;
};

struct Volume
{
    QHash<QByteArray, QByteArray> records; // name + '\0' + relative -> value
    bool bDirty = false;
    // Its file is there but could not be read: what is held is not what the file holds,
    // so the file is never replaced by it.
    bool bUnreadable = false;
};

QMutex s_mutex;
QList<QByteArray> s_unreadable; // state files found unreadable, not yet told
QList<Mount> s_mounts;
QHash<dev_t, QByteArray> s_uuidOfDevice; // filled on demand, dropped with the mount table
int s_mountinfoFd = -1;
QHash<QByteArray, Volume> s_volumes;
thread_local int t_intBatchDepth = 0;

// The mount table's escapes (\040 for a blank ...) turned back into bytes.
QByteArray Unescape(const QByteArray& field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' &&
            field[i + 1] <= '7') {
            out += char(field.mid(i + 1, 3).toInt(nullptr, 8));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

QByteArray ReadWhole(int fd, bool* pFailed = nullptr)
{
    QByteArray data;
    char buffer[16384];
    lseek(fd, 0, SEEK_SET);
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && pFailed)
            *pFailed = true;
        if (n <= 0)
            break;
        data.append(buffer, n);
    }
    return data;
}

// Reads the mount table again when the kernel says it changed (the mountinfo file signals
// a change to poll()), so a lookup costs no read of it while nothing is mounted or unmounted.
void RefreshMounts()
{
    bool bChanged = false;
    if (s_mountinfoFd < 0) {
        s_mountinfoFd = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
        bChanged = true;
    } else {
        pollfd poller{s_mountinfoFd, POLLPRI, 0};
        bChanged = poll(&poller, 1, 0) > 0 && (poller.revents & (POLLPRI | POLLERR));
    }
    if (!bChanged || s_mountinfoFd < 0)
        return;
    s_mounts.clear();
    s_uuidOfDevice.clear();
    const QByteArray table = ReadWhole(s_mountinfoFd);
    for (const QByteArray& line : table.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype intDash = fields.indexOf("-");
        if (fields.size() < 7 || intDash < 6 || intDash + 2 >= fields.size())
            continue;
        const QList<QByteArray> numbers = fields[2].split(':');
        if (numbers.size() != 2)
            continue;
        Mount mount;
        mount.device = makedev(numbers[0].toUInt(), numbers[1].toUInt());
        mount.root = Unescape(fields[3]);
        mount.mountPoint = Unescape(fields[4]);
        mount.type = Unescape(fields[intDash + 1]);
        mount.source = Unescape(fields[intDash + 2]);
        s_mounts.append(mount);
    }
}

// The UUID of the block device, from the links of /dev/disk/by-uuid; empty when none.
QByteArray UuidOfDevice(dev_t device)
{
    const auto found = s_uuidOfDevice.constFind(device);
    if (found != s_uuidOfDevice.cend())
        return *found;
    QByteArray uuid;
    if (DIR* dir = opendir("/dev/disk/by-uuid")) {
        while (const dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.')
                continue;
            struct stat stInfo;
            if (fstatat(dirfd(dir), entry->d_name, &stInfo, 0) == 0 && S_ISBLK(stInfo.st_mode) &&
                stInfo.st_rdev == device) {
                uuid = entry->d_name;
                break;
            }
        }
        closedir(dir);
    }
    s_uuidOfDevice.insert(device, uuid);
    return uuid;
}

// The label of the block device, from the links of /dev/disk/by-label (udev writes a blank
// and other unsafe bytes as \xHH); empty when none.
QByteArray LabelOfDevice(dev_t device)
{
    QByteArray label;
    if (DIR* dir = opendir("/dev/disk/by-label")) {
        while (const dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.')
                continue;
            struct stat stInfo;
            if (fstatat(dirfd(dir), entry->d_name, &stInfo, 0) != 0 || !S_ISBLK(stInfo.st_mode) ||
                stInfo.st_rdev != device)
                continue;
            const QByteArray name(entry->d_name);
            for (qsizetype i = 0; i < name.size(); ++i) {
                if (name.at(i) == '\\' && i + 3 < name.size() && name.at(i + 1) == 'x') {
                    bool bOk = false;
                    const int intByte = name.mid(i + 2, 2).toInt(&bOk, 16);
                    if (bOk) {
                        label += char(intByte);
                        i += 3;
                        continue;
                    }
                }
                label += name.at(i);
            }
            break;
        }
        closedir(dir);
    }
    return label;
}

bool IsUnder(const QByteArray& path, const QByteArray& folder)
{
    if (folder == "/")
        return path.startsWith('/');
    return path == folder || (path.startsWith(folder) && path.at(folder.size()) == '/');
}

// The real path of hostPath: its nearest existing folder resolved, the rest kept as given,
// so a record can be written before the file it describes exists. The last part is never
// resolved: a record of a link is the link's own.
QByteArray RealPath(const QByteArray& hostPath, dev_t* pDevice)
{
    qsizetype intEnd = hostPath.size();
    while (intEnd > 1 && hostPath.at(intEnd - 1) == '/')
        --intEnd;
    const qsizetype intSlash = hostPath.lastIndexOf('/', intEnd - 1);
    QByteArray existing = intSlash <= 0 ? QByteArray("/") : hostPath.left(intSlash);
    QByteArray rest = hostPath.mid(intSlash + 1, intEnd - intSlash - 1);
    for (;;) {
        char resolved[PATH_MAX];
        struct stat stInfo;
        if (realpath(existing.constData(), resolved) && stat(resolved, &stInfo) == 0) {
            *pDevice = stInfo.st_dev;
            QByteArray real(resolved);
            if (!rest.isEmpty())
                real += (real.endsWith('/') ? "" : "/") + rest;
            // The last part, when it exists, decides the device: it may be a mount point.
            struct stat stLast;
            if (lstat(real.constData(), &stLast) == 0)
                *pDevice = stLast.st_dev;
            return real;
        }
        if (existing == "/")
            return QByteArray();
        const qsizetype intUp = existing.lastIndexOf('/');
        const QByteArray name = existing.mid(intUp + 1);
        if (!name.isEmpty())
            rest = rest.isEmpty() ? name : name + '/' + rest;
        existing = intUp <= 0 ? QByteArray("/") : existing.left(intUp);
    }
}

bool LocateLocked(const QByteArray& hostPath, Place* pPlace)
{
    if (!hostPath.startsWith('/'))
        return false;
    dev_t device = 0;
    const QByteArray real = RealPath(hostPath, &device);
    if (real.isEmpty())
        return false;
    RefreshMounts();
    const Mount* pBest = nullptr;
    for (const Mount& mount : std::as_const(s_mounts)) {
        if (mount.device == device && IsUnder(real, mount.mountPoint) &&
            (!pBest || mount.mountPoint.size() > pBest->mountPoint.size()))
            pBest = &mount;
    }
    if (!pBest)
        return false;
    QByteArray inside = real.mid(pBest->mountPoint == "/" ? 0 : pBest->mountPoint.size());
    if (pBest->root != "/")
        inside = pBest->root + inside;
    if (inside.isEmpty())
        inside = "/";
    // A FUSE file system (exfat-fuse) has a device number of its own; its block device is
    // the mount's source.
    QByteArray uuid;
    struct stat stSource;
    if (pBest->source.startsWith("/dev/") && stat(pBest->source.constData(), &stSource) == 0 &&
        S_ISBLK(stSource.st_mode))
        uuid = UuidOfDevice(stSource.st_rdev);
    if (uuid.isEmpty() && major(device) != 0)
        uuid = UuidOfDevice(device);
    if (!uuid.isEmpty()) {
        pPlace->volume = "uuid-" + uuid;
    } else {
        // No UUID (tmpfs, a network share): the mount itself names the volume.
        const QByteArray key = pBest->type + '\0' + pBest->source + '\0' + pBest->mountPoint;
        pPlace->volume =
            "mount-" + QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(20);
    }
    pPlace->relative = inside;
    return true;
}

QByteArray FileOfVolume(const QByteArray& volume)
{
    QByteArray safe = volume;
    for (char& c : safe) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'))
            c = '_';
    }
    return StateFolder() + "/volumes/" + safe + ".records";
}

Volume ReadVolume(const QByteArray& volume)
{
    Volume loaded;
    const QByteArray file = FileOfVolume(volume);
    const int fd = open(file.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Only a file that is not there is an empty volume.
        if (errno != ENOENT && errno != ENOTDIR) {
            loaded.bUnreadable = true;
            if (!s_unreadable.contains(file))
                s_unreadable.append(file);
        }
    } else {
        bool bFailed = false;
        const QByteArray data = ReadWhole(fd, &bFailed);
        close(fd);
        if (bFailed) {
            loaded.bUnreadable = true;
            if (!s_unreadable.contains(file))
                s_unreadable.append(file);
        }
        for (const QByteArray& line : data.split('\n')) {
            const QList<QByteArray> fields = line.split('\t');
            if (fields.size() != 3)
                continue;
            loaded.records.insert(fields[0] + '\0' + QByteArray::fromPercentEncoding(fields[1]),
                                  QByteArray::fromPercentEncoding(fields[2]));
        }
    }
    return loaded;
}

Volume& LoadedVolume(const QByteArray& volume)
{
    auto found = s_volumes.find(volume);
    if (found != s_volumes.end())
        return *found;
    return *s_volumes.insert(volume, ReadVolume(volume));
}

// The volume about to be changed: one whose file could not be read is read again (its
// permissions may have been mended meanwhile) and stays unchangeable while it still
// cannot be.
Volume& VolumeToChange(const QByteArray& volume)
{
    Volume& loaded = LoadedVolume(volume);
    if (loaded.bUnreadable)
        loaded = ReadVolume(volume);
    return loaded;
}

// mkdir -p on the bytes of the path, private to the user: the records name their files.
bool MakeFolders(const QByteArray& path)
{
    for (qsizetype i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path.at(i) != '/')
            continue;
        const QByteArray part = path.left(i);
        if (mkdir(part.constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    struct stat stInfo;
    return stat(path.constData(), &stInfo) == 0 && S_ISDIR(stInfo.st_mode);
}

// Temporary file, fsync, rename, fsync of the folder: a crash leaves the old file or the
// new one, never half of either.
bool WriteFileAtomically(const QByteArray& file, const QByteArray& data)
{
    const QByteArray folder = file.left(file.lastIndexOf('/'));
    if (!MakeFolders(folder))
        return false;
    QByteArray temporary = file + ".XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    bool bOk = true;
    for (qsizetype intDone = 0; bOk && intDone < data.size();) {
        const ssize_t n = write(fd, data.constData() + intDone, size_t(data.size() - intDone));
        if (n < 0 && errno == EINTR)
            continue;
        bOk = n > 0;
        intDone += n > 0 ? n : 0;
    }
    bOk = bOk && fsync(fd) == 0;
    bOk = close(fd) == 0 && bOk;
    if (!bOk || rename(temporary.constData(), file.constData()) != 0) {
        unlink(temporary.constData());
        return false;
    }
    const int folderFd = open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        fsync(folderFd);
        close(folderFd);
    }
    return true;
}

bool SaveVolume(const QByteArray& volume, Volume& loaded)
{
    if (loaded.bUnreadable)
        return false;
    QByteArray data;
    for (auto it = loaded.records.cbegin(); it != loaded.records.cend(); ++it) {
        const qsizetype intZero = it.key().indexOf('\0');
        data += it.key().left(intZero) + '\t' + it.key().mid(intZero + 1).toPercentEncoding("/") +
                '\t' + it.value().toPercentEncoding() + '\n';
    }
    if (!WriteFileAtomically(FileOfVolume(volume), data))
        return false;
    loaded.bDirty = false;
    return true;
}

bool SaveDirty()
{
    bool bOk = true;
    for (auto it = s_volumes.begin(); it != s_volumes.end(); ++it) {
        if (it->bDirty)
            bOk = SaveVolume(it.key(), *it) && bOk;
    }
    return bOk;
}

bool Finish(const QByteArray& volume, Volume& loaded)
{
    if (!loaded.bDirty || t_intBatchDepth > 0)
        return true;
    return SaveVolume(volume, loaded);
}

} // namespace

QByteArray StateFolder()
{
    QByteArray base = qgetenv("XDG_STATE_HOME");
    if (!base.startsWith('/')) {
        base = qgetenv("HOME") +
               (QStandardPaths::isTestModeEnabled() ? "/.qttest/state" : "/.local/state");
    }
    return base + "/vaultrix";
}

Identity VolumeAt(const QByteArray& hostFolder)
{
    Identity identity;
    if (qEnvironmentVariableIsSet("VAULTRIX_TEST_VOLUME_IDS")) {
        const int fd = open((hostFolder + "/.vaultrix-volume-id").constData(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            const QList<QByteArray> lines = ReadWhole(fd).split('\n');
            close(fd);
            identity.uuid = lines.value(0).trimmed();
            identity.label = lines.value(1).trimmed();
        }
        return identity;
    }
    char resolved[PATH_MAX];
    struct stat stFolder;
    if (!realpath(hostFolder.constData(), resolved) || stat(resolved, &stFolder) != 0)
        return identity;
    const QByteArray real(resolved);
    QMutexLocker lock(&s_mutex);
    RefreshMounts();
    // The last mount at the folder is the one that shows there.
    const Mount* pFound = nullptr;
    for (const Mount& mount : std::as_const(s_mounts)) {
        if (mount.mountPoint == real && mount.device == stFolder.st_dev)
            pFound = &mount;
    }
    if (!pFound)
        return identity;
    dev_t device = stFolder.st_dev;
    struct stat stSource;
    if (pFound->source.startsWith("/dev/") && stat(pFound->source.constData(), &stSource) == 0 &&
        S_ISBLK(stSource.st_mode))
        device = stSource.st_rdev;
    identity.uuid = UuidOfDevice(device);
    if (!identity.uuid.isEmpty())
        identity.label = LabelOfDevice(device);
    return identity;
}

Identity VolumeHolding(const QByteArray& hostPath)
{
    Identity identity;
    if (qEnvironmentVariableIsSet("VAULTRIX_TEST_VOLUME_IDS")) {
        for (QByteArray folder = hostPath; folder.startsWith('/');) {
            const int fd =
                open((folder + "/.vaultrix-volume-id").constData(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0) {
                const QList<QByteArray> lines = ReadWhole(fd).split('\n');
                close(fd);
                identity.uuid = "uuid-" + lines.value(0).trimmed();
                identity.label = lines.value(1).trimmed();
                return identity;
            }
            const qsizetype intSlash = folder.lastIndexOf('/');
            if (folder == "/")
                break;
            folder = intSlash <= 0 ? QByteArray("/") : folder.left(intSlash);
        }
    }
    QMutexLocker lock(&s_mutex);
    Place place;
    if (LocateLocked(hostPath, &place))
        identity.uuid = place.volume;
    return identity;
}

bool WriteStateFile(const QByteArray& name, const QByteArray& data)
{
    // What the caller writes was made from what it read: from nothing, when the file there
    // could not be read, and then it must not take that file's place.
    const QByteArray file = StateFolder() + '/' + name;
    const int fd = open(file.constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        close(fd);
    } else if (errno != ENOENT && errno != ENOTDIR) {
        QMutexLocker lock(&s_mutex);
        if (!s_unreadable.contains(file))
            s_unreadable.append(file);
        return false;
    }
    return WriteFileAtomically(file, data);
}

QByteArray ReadStateFile(const QByteArray& name)
{
    const int fd = open((StateFolder() + '/' + name).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return QByteArray();
    const QByteArray data = ReadWhole(fd);
    close(fd);
    return data;
}

bool Locate(const QByteArray& hostPath, Place* pPlace)
{
    QMutexLocker lock(&s_mutex);
    return LocateLocked(hostPath, pPlace);
}

QByteArray Read(const QByteArray& hostPath, const char* name)
{
    QMutexLocker lock(&s_mutex);
    Place place;
    if (!LocateLocked(hostPath, &place))
        return QByteArray();
    return LoadedVolume(place.volume).records.value(QByteArray(name) + '\0' + place.relative);
}

QByteArray FolderRecords::Read(const char* pszFileName, const char* name)
{
    QMutexLocker lock(&s_mutex);
    if (m_intLocated == 0)
        m_intLocated = LocateLocked(m_folder, &m_place) ? 1 : -1;
    if (m_intLocated < 0)
        return QByteArray();
    QByteArray key = QByteArray(name) + '\0' + m_place.relative;
    if (!key.endsWith('/'))
        key += '/';
    key += pszFileName;
    return LoadedVolume(m_place.volume).records.value(key);
}

bool Write(const QByteArray& hostPath, const char* name, const QByteArray& value)
{
    QMutexLocker lock(&s_mutex);
    Place place;
    if (!LocateLocked(hostPath, &place))
        return false;
    Volume& loaded = VolumeToChange(place.volume);
    if (loaded.bUnreadable)
        return false;
    const QByteArray key = QByteArray(name) + '\0' + place.relative;
    const auto found = loaded.records.constFind(key);
    const bool bHad = found != loaded.records.cend();
    const QByteArray oldValue = bHad ? *found : QByteArray();
    if (bHad ? oldValue == value : value.isEmpty())
        return true;
    if (value.isEmpty())
        loaded.records.remove(key);
    else
        loaded.records.insert(key, value);
    const bool bWasDirty = loaded.bDirty;
    loaded.bDirty = true;
    if (Finish(place.volume, loaded))
        return true;
    // What is read must be what a restart would read.
    if (bHad)
        loaded.records.insert(key, oldValue);
    else
        loaded.records.remove(key);
    loaded.bDirty = bWasDirty;
    return false;
}

bool RemoveTree(const QByteArray& hostPath)
{
    QMutexLocker lock(&s_mutex);
    Place place;
    if (!LocateLocked(hostPath, &place))
        return false;
    Volume& loaded = VolumeToChange(place.volume);
    if (loaded.bUnreadable)
        return false;
    for (auto it = loaded.records.begin(); it != loaded.records.end();) {
        const QByteArray relative = it.key().mid(it.key().indexOf('\0') + 1);
        if (IsUnder(relative, place.relative)) {
            it = loaded.records.erase(it);
            loaded.bDirty = true;
        } else {
            ++it;
        }
    }
    return Finish(place.volume, loaded);
}

QList<QPair<QByteArray, QByteArray>> ReadTree(const QByteArray& hostPath, const char* name)
{
    QMutexLocker lock(&s_mutex);
    QList<QPair<QByteArray, QByteArray>> lstFound;
    Place place;
    if (!LocateLocked(hostPath, &place))
        return lstFound;
    const QByteArray prefix = QByteArray(name) + '\0';
    const Volume& loaded = LoadedVolume(place.volume);
    for (auto it = loaded.records.cbegin(); it != loaded.records.cend(); ++it) {
        if (!it.key().startsWith(prefix))
            continue;
        const QByteArray relative = it.key().mid(prefix.size());
        if (relative != place.relative && IsUnder(relative, place.relative))
            lstFound.append(
                {relative.mid(place.relative == "/" ? 0 : place.relative.size()), it.value()});
    }
    return lstFound;
}

Batch::Batch()
{
    QMutexLocker lock(&s_mutex);
    ++t_intBatchDepth;
}

Batch::~Batch()
{
    QMutexLocker lock(&s_mutex);
    if (--t_intBatchDepth == 0)
        SaveDirty();
}

bool Batch::Commit()
{
    QMutexLocker lock(&s_mutex);
    return SaveDirty();
}

QList<QByteArray> TakeUnreadableFiles()
{
    QMutexLocker lock(&s_mutex);
    return std::exchange(s_unreadable, {});
}

void ForgetCache()
{
    QMutexLocker lock(&s_mutex);
    SaveDirty();
    s_volumes.clear();
}

} // namespace VolumeStore
