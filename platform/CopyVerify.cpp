#include "platform/CopyVerify.h"

#include "platform/DriveTable.h"
#include "platform/LongPath.h"
#include "platform/ShellJob.h"
#include "platform/VolumeStore.h"

#include <QHash>

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace CopyVerify {

namespace {

// The session the next copy job takes; only the user-interface thread arms and takes.
Session* s_pArmed = nullptr;

qint64 MtimeNs(const struct stat& stInfo)
{
    return qint64(stInfo.st_mtim.tv_sec) * 1000000000 + stInfo.st_mtim.tv_nsec;
}

} // namespace

namespace {

// Fetched once: an implicit fetch on every file of a tree of thousands costs a lookup each.
const EVP_MD* Digest()
{
    static EVP_MD* const pMd = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return pMd;
}

EVP_MD_CTX* Context(void* p)
{
    return static_cast<EVP_MD_CTX*>(p);
}

// Reads of the read-back: large, so a big file costs few calls; one per thread, as each
// read-back thread reads files of its own.
constexpr size_t ReadBackChunk = 4 * 1024 * 1024;

} // namespace

Hasher::Hasher() : m_pContext(EVP_MD_CTX_new())
{
    m_bFailed = !m_pContext || !Digest() || EVP_DigestInit_ex(Context(m_pContext), Digest(), nullptr) != 1;
}

Hasher::~Hasher()
{
    EVP_MD_CTX_free(Context(m_pContext));
}

void Hasher::AddZeros(qint64 lngLength)
{
    static const QByteArray zeros(64 * 1024, '\0');
    while (lngLength > 0) {
        const qint64 lngPart = std::min<qint64>(lngLength, zeros.size());
        Add(m_lngAt, zeros.constData(), lngPart);
        lngLength -= lngPart;
    }
}

void Hasher::Add(qint64 lngOffset, const char* pData, qint64 lngLength)
{
    // A copy keeps the holes of a sparse file by skipping them: they read as zeros.
    if (lngOffset > m_lngAt)
        AddZeros(lngOffset - m_lngAt);
    if (!m_bFailed && EVP_DigestUpdate(Context(m_pContext), pData, size_t(lngLength)) != 1)
        m_bFailed = true;
    m_lngAt = lngOffset + lngLength;
}

QByteArray Hasher::Finish(qint64 lngSize)
{
    if (lngSize > m_lngAt)
        AddZeros(lngSize - m_lngAt);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int intLength = 0;
    // A hash that could not be made is empty: such a copy never reads back as right.
    if (m_bFailed || EVP_DigestFinal_ex(Context(m_pContext), digest, &intLength) != 1)
        return QByteArray();
    m_bFailed = true;
    return QByteArray(reinterpret_cast<const char*>(digest), int(intLength));
}

QByteArray HashFromDisk(int fd, qint64* pSize, const std::atomic<bool>* pCancel)
{
    *pSize = 0;
    // The pages are clean once the caller flushed them: dropped, they must come from the
    // device, which is what a later restore will read.
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    Hasher hasher;
    thread_local std::unique_ptr<char[]> buffer;
    if (!buffer)
        buffer.reset(new char[ReadBackChunk]);
    for (qint64 lngAt = 0;;) {
        if (pCancel && pCancel->load(std::memory_order_relaxed))
            return QByteArray();
        const ssize_t intRead = pread(fd, buffer.get(), ReadBackChunk, lngAt);
        if (intRead < 0) {
            if (errno == EINTR)
                continue;
            return QByteArray();
        }
        if (intRead == 0)
            break;
        // The device reads the next part while this one is hashed.
        posix_fadvise(fd, lngAt + intRead, off_t(2 * ReadBackChunk), POSIX_FADV_WILLNEED);
        hasher.Add(lngAt, buffer.get(), intRead);
        lngAt += intRead;
        *pSize = lngAt;
    }
    // What was read leaves the cache again rather than crowd out the user's own files.
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    const int intErrno = errno;
    QByteArray hash = hasher.Finish(*pSize);
    errno = intErrno;
    return hash;
}

void Session::AddVerified(int dirFd, const QByteArray& name, const QByteArray& hash)
{
    // The folder's path as the kernel knows it: the job walks by open folders, not names.
    char szFolder[PATH_MAX];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(dirFd);
    const ssize_t intLen = readlink(link.constData(), szFolder, sizeof szFolder - 1);
    struct stat stCopy;
    if (intLen <= 0 || fstatat(dirFd, name.constData(), &stCopy, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    const QByteArray folder(szFolder, int(intLen));
    if (!folder.startsWith('/'))
        return;
    verified.push_back({folder.endsWith('/') ? folder + name : folder + '/' + name, hash,
                        qint64(stCopy.st_size), MtimeNs(stCopy)});
}

bool Session::WriteIndex(qint64 lngVerifiedAt)
{
    if (verified.empty())
        return true;
    bool bOk = true;
    {
        VolumeStore::Batch batch;
        for (const Verified& copy : verified) {
            const Record record{copy.hash, copy.size, copy.mtimeNs, lngVerifiedAt};
            bOk = VolumeStore::Write(copy.hostPath, IndexName, record.ToText()) && bOk;
        }
        bOk = batch.Commit() && bOk;
    }
    verified.clear();
    return bOk;
}

int Session::CorruptAttempts(const QByteArray& name) const
{
    for (const auto& entry : m_corrupt) {
        if (entry.first == name)
            return entry.second;
    }
    return 0;
}

Armed::Armed(Session* pSession)
{
    s_pArmed = pSession;
    if (!pSession)
        return;
    pSession->m_corrupt.clear();
    const QByteArray seam = qgetenv("VAULTRIX_TEST_CORRUPT_COPIES");
    for (const QByteArray& entry : seam.split(';')) {
        const qsizetype intEqual = entry.lastIndexOf('=');
        if (intEqual > 0)
            pSession->m_corrupt.append({entry.left(intEqual), entry.mid(intEqual + 1).toInt()});
    }
}

Armed::~Armed()
{
    s_pArmed = nullptr;
}

Session* TakeArmed()
{
    return std::exchange(s_pArmed, nullptr);
}

void Corrupt(int dirFd, const QByteArray& name)
{
    const int fd = openat(dirFd, name.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat stInfo;
    if (fstat(fd, &stInfo) == 0) {
        char ch = 0;
        if (stInfo.st_size > 0 && pread(fd, &ch, 1, 0) == 1) {
            ch = char(ch ^ 0x01);
            pwrite(fd, &ch, 1, 0);
        } else if (stInfo.st_size == 0) {
            pwrite(fd, &ch, 1, 0);
        }
        fsync(fd);
        const struct timespec times[2] = {stInfo.st_atim, stInfo.st_mtim};
        futimens(fd, times);
    }
    close(fd);
}

QByteArray Record::ToText() const
{
    // Compact, as a volume may hold a million of them: "tag.hash.size.mtime.verified", the
    // hash in base64url so the store keeps it as it stands.
    return QByteArray(AlgorithmTag) + '.' + hash.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals) + '.' +
           QByteArray::number(size) + '.' + QByteArray::number(mtimeNs) + '.' +
           QByteArray::number(verifiedAt);
}

bool Record::FromText(const QByteArray& text, Record* pRecord)
{
    QList<QByteArray> fields = text.split('.');
    if (fields.size() != 5 || fields.takeFirst() != AlgorithmTag)
        return false;
    const auto decoded = QByteArray::fromBase64Encoding(
        fields[0], QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    bool bSize = false, bTime = false, bAt = false;
    Record record;
    record.hash = decoded.decoded;
    record.size = fields[1].toLongLong(&bSize);
    record.mtimeNs = fields[2].toLongLong(&bTime);
    record.verifiedAt = fields[3].toLongLong(&bAt);
    if (!decoded || record.hash.size() != 32 || !bSize || !bTime || !bAt || record.size < 0)
        return false;
    *pRecord = record;
    return true;
}

// ---- verifying a backup folder -------------------------------------------------------

namespace {

struct FolderFile
{
    QByteArray relative;
    qint64 size;
};

// The regular files below a folder, by path below it; links are not followed, our
// temporaries are left out. False when the folder itself cannot be read.
bool ListFiles(int fd, const QByteArray& relative, std::vector<FolderFile>* pFiles,
               const std::atomic<bool>* pCancel)
{
    std::vector<QByteArray> names;
    if (!ShellJobs::ListNames(fd, &names))
        return false;
    std::sort(names.begin(), names.end());
    for (const QByteArray& name : names) {
        if (pCancel && pCancel->load(std::memory_order_relaxed))
            return true;
        if (IsShellTemporaryName(name.constData()))
            continue;
        struct stat stInfo;
        if (fstatat(fd, name.constData(), &stInfo, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        const QByteArray path = relative + '/' + name;
        if (S_ISREG(stInfo.st_mode)) {
            pFiles->push_back({path, qint64(stInfo.st_size)});
        } else if (S_ISDIR(stInfo.st_mode)) {
            const int child =
                openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0) {
                ListFiles(child, path, pFiles, pCancel);
                close(child);
            }
        }
    }
    return true;
}

} // namespace

QString DosPathBelow(const QString& strFolder, const QByteArray& relative)
{
    QString strPath = strFolder;
    while (strPath.endsWith(QLatin1Char('\\')))
        strPath.chop(1);
    for (const QByteArray& part : relative.split('/')) {
        if (!part.isEmpty())
            strPath +=
                QLatin1Char('\\') + DriveTable::HostNameToDos(DriveTable::DecodeHostPath(part));
    }
    return strPath;
}

FolderReport CheckFolder(const QByteArray& hostFolder, const FolderProgress& progress,
                         const std::atomic<bool>* pCancel)
{
    FolderReport report;
    auto cancelled = [&] { return pCancel && pCancel->load(std::memory_order_relaxed); };
    QByteArray folder = hostFolder;
    while (folder.size() > 1 && folder.endsWith('/'))
        folder.chop(1);
    const int fd = LongPath::Open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        report.unreadableFolder = true;
        return report;
    }
    std::vector<FolderFile> files;
    const bool bListed = ListFiles(fd, QByteArray(), &files, pCancel);
    close(fd);
    if (!bListed) {
        report.unreadableFolder = true;
        return report;
    }
    QHash<QByteArray, QByteArray> records;
    for (const auto& entry : VolumeStore::ReadTree(folder, IndexName))
        records.insert(entry.first, entry.second);
    qint64 lngBytesTotal = 0;
    for (const FolderFile& file : files)
        lngBytesTotal += file.size;
    qint64 lngBytesDone = 0, lngFilesDone = 0;
    for (const FolderFile& file : files) {
        if (cancelled()) {
            report.cancelled = true;
            return report;
        }
        if (progress)
            progress(lngFilesDone, qint64(files.size()), lngBytesDone, lngBytesTotal,
                     file.relative);
        const auto found = records.constFind(file.relative);
        Record record;
        const bool bRecorded = found != records.cend() && Record::FromText(found.value(), &record);
        if (found != records.cend())
            records.erase(found);
        ++lngFilesDone;
        if (!bRecorded) {
            report.unrecorded.append(file.relative);
            lngBytesDone += file.size;
            continue;
        }
        const QByteArray path = folder + file.relative;
        const int in = LongPath::Open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat stInfo;
        if (in < 0 || fstat(in, &stInfo) != 0) {
            if (in >= 0)
                close(in);
            report.changed.append(file.relative);
            lngBytesDone += file.size;
            continue;
        }
        // Written again since it was verified (a backup without verification, or a
        // program): its record no longer describes it, which is not damage.
        if (MtimeNs(stInfo) != record.mtimeNs) {
            close(in);
            report.unrecorded.append(file.relative);
            lngBytesDone += file.size;
            continue;
        }
        qint64 lngRead = 0;
        const QByteArray hash = HashFromDisk(in, &lngRead, pCancel);
        close(in);
        lngBytesDone += file.size;
        if (cancelled()) {
            report.cancelled = true;
            return report;
        }
        if (hash.isEmpty() || hash != record.hash || lngRead != record.size)
            report.changed.append(file.relative);
        else
            ++report.matched;
    }
    for (auto it = records.cbegin(); it != records.cend(); ++it)
        report.missing.append(it.key());
    std::sort(report.missing.begin(), report.missing.end());
    if (progress)
        progress(lngFilesDone, qint64(files.size()), lngBytesDone, lngBytesTotal, QByteArray());
    return report;
}

} // namespace CopyVerify

// ---- the copy job's read-back ---------------------------------------------------------

namespace ShellJobs {

bool ShellJob::HoldForReadBack(CopyVerify::Hasher& hasher, bool bTop, bool bFollow)
{
    Pending& pending = m_pending.back();
    struct stat stOut;
    pending.hash = hasher.Finish(fstat(pending.fd, &stOut) == 0 ? stOut.st_size : 0);
    pending.tries = m_intTry;
    pending.top = bTop;
    pending.follow = bFollow;
    // Not held open: a batch of thousands of small files then costs no descriptor each, and
    // one flush covers them all. The read-back opens each again. The folder's hold, taken
    // while the file's own lock still stands, keeps a clean-up of leftovers (this job's or
    // another's) from taking the file meanwhile.
    if (pending.folder->readBackHold < 0) {
        const int hold =
            openat(pending.folder->fd, ".", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (hold >= 0)
            flock(hold, LOCK_SH);
        pending.folder->readBackHold = hold;
    }
    const int intClosed = close(pending.fd);
    pending.fd = -1;
    if (intClosed == 0)
        return true;
    const int intErrno = errno;
    unlinkat(pending.folder->fd, pending.temp.constData(), 0);
    if (--pending.folder->pendingRenames == 0 && pending.folder->finishWaiting)
        FinishFolder(*pending.folder);
    m_pending.pop_back();
    return Fail(FileErrorFromErrno(intErrno));
}

bool ShellJob::ReadBackPending(bool bSynced)
{
    (void)bSynced; // the batch's own descriptors are closed: flushed here through its folders
    std::vector<dev_t> devices;
    bool bAllSynced = true;
    for (const Pending& pending : m_pending) {
        if (std::find(devices.begin(), devices.end(), pending.folder->dev) != devices.end())
            continue;
        devices.push_back(pending.folder->dev);
        if (syncfs(pending.folder->fd) != 0)
            bAllSynced = false;
    }
    // Read back only what is on the disk; a file system that cannot flush as a whole is
    // asked file by file, and a file it cannot flush is not read back but failed.
    std::vector<char> lstDurable(m_pending.size(), 1);
    if (!bAllSynced) {
        for (size_t i = 0; i < m_pending.size(); ++i) {
            const int fd = openat(m_pending[i].folder->fd, m_pending[i].temp.constData(),
                                  O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            lstDurable[i] = fd >= 0 && fsync(fd) == 0;
            if (fd >= 0)
                close(fd);
        }
    }
    for (size_t i = 0; i < m_pending.size(); ++i) {
        const Pending& pending = m_pending[i];
        if (lstDurable[i] && pending.tries < pVerify->CorruptAttempts(NameOf(pending.source)))
            CopyVerify::Corrupt(pending.folder->fd, pending.temp);
    }
    // Small files cost a wait on the device each rather than processor time: the batch is
    // shared by several threads, so the device has several reads to serve at once.
    std::vector<char> lstSame(m_pending.size(), 0);
    std::atomic<size_t> next{0};
    auto readBack = [&] {
        for (size_t i = next.fetch_add(1); i < m_pending.size(); i = next.fetch_add(1)) {
            const Pending& pending = m_pending[i];
            if (!lstDurable[i])
                continue;
            const int in = openat(pending.folder->fd, pending.temp.constData(),
                                  O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            if (in < 0)
                continue;
            qint64 lngRead = 0;
            const QByteArray hash = CopyVerify::HashFromDisk(in, &lngRead);
            struct stat stTemp;
            lstSame[i] = !hash.isEmpty() && hash == pending.hash && fstat(in, &stTemp) == 0 &&
                         lngRead == qint64(stTemp.st_size);
            close(in);
        }
    };
    constexpr size_t ReadBackThreads = 8;
    std::vector<std::thread> lstHelpers;
    const size_t intHelpers = std::min<size_t>(m_pending.size(), ReadBackThreads) - 1;
    for (size_t i = 0; i < intHelpers; ++i)
        lstHelpers.emplace_back(readBack);
    readBack();
    for (std::thread& helper : lstHelpers)
        helper.join();
    std::vector<Pending> lstKept;
    lstKept.reserve(m_pending.size());
    for (size_t i = 0; i < m_pending.size(); ++i) {
        Pending& pending = m_pending[i];
        if (lstSame[i]) {
            lstKept.push_back(std::move(pending));
            continue;
        }
        // Never under its name: the bad copy goes, and what stood there stays.
        const int dirFd = pending.folder->fd;
        unlinkat(dirFd, pending.temp.constData(), 0);
        m_pendingBytes -= pending.stSource.st_size;
        if (pending.tries == 0 && lstDurable[i]) {
            m_readBackFailed.push_back(std::move(pending));
            continue;
        }
        pVerify->failed.push_back(pending.source);
        if (pending.item < notCopied.size())
            notCopied[pending.item] = 1;
        if (!lstDurable[i])
            Fail(FileErrorCode::DeviceIO);
        else if (pMisses)
            pMisses->push_back({pending.source, CopyMissCause::ReadBackDiffers});
        else if (!error && !aborted)
            error = FileErrorCode::DeviceIO;
        if (--pending.folder->pendingRenames == 0 && pending.folder->finishWaiting)
            FinishFolder(*pending.folder);
    }
    m_pending = std::move(lstKept);
    return true;
}

void ShellJob::RetryReadBackFailures()
{
    std::vector<Pending> lstRetry = std::move(m_readBackFailed);
    m_readBackFailed.clear();
    const size_t intItem = m_item;
    const bool bFailed = m_itemFailed, bMissed = m_itemMissed;
    for (Pending& retry : lstRetry) {
        m_item = retry.item;
        m_itemFailed = false;
        m_itemMissed = false;
        m_intTry = 1;
        const FolderRef src =
            TakeFolder(LongPath::Open(ParentOf(retry.source), O_PATH | O_DIRECTORY | O_CLOEXEC));
        bool bOk = false;
        if (!src)
            Fail(ErrorFor(retry.source, errno));
        else
            bOk = CopyFile(src, NameOf(retry.source), retry.name, retry.source, retry.folder,
                           retry.top, retry.follow);
        m_intTry = 0;
        if ((!bOk || m_itemMissed) && retry.item < notCopied.size())
            notCopied[retry.item] = 1;
        // The folder waited for this file; the new copy waits in its place.
        if (--retry.folder->pendingRenames == 0 && retry.folder->finishWaiting)
            FinishFolder(*retry.folder);
    }
    m_item = intItem;
    m_itemFailed = bFailed;
    m_itemMissed = bMissed;
    // Checked now, while the job still knows which item each belongs to.
    Flush();
}

} // namespace ShellJobs
