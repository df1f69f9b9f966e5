/*
 * Gathers copy records in memory and, once 8192 accumulate, appends them to an unnamed private
 * file, then reads them back in file order followed by whatever is still in memory. Each record is
 * stored as a 32-bit path length, the path bytes and four 64-bit numbers. Add triggers Spill, and
 * a failed spill sets m_bNoFile so later records simply accumulate in m_recent. m_lngFileBytes
 * marks the end of the last complete block.
 */
#include "platform/CopiedLog.h"

#include "platform/VolumeStore.h"

#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The fixed tail of each record holds mtimeNs, size, inode and device as 64-bit numbers, 32 bytes
// in all, so a record with a 10-byte path takes 4 + 10 + 32 = 46 bytes.
constexpr size_t NumbersBytes = 4 * sizeof(qint64);

bool WriteAll(int fd, const char* pData, size_t intLen)
{
    while (intLen > 0) {
        // write may take fewer bytes than asked, so the loop carries on from where it stopped, and
        // a call interrupted by a signal is retried rather than failing the block.
        const ssize_t intDone = write(fd, pData, intLen);
        if (intDone < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        pData += intDone;
        intLen -= size_t(intDone);
    }
    return true;
}

// An unnamed file, gone with its descriptor (and with the process, however it ends), in
// the user's own state folder rather than a shared /tmp: it holds the user's file names.
int OpenUnnamedFile()
{
    const QByteArray folder = VolumeStore::StateFolder();
    if (folder.isEmpty())
        return -1;
    // The folder and its parents, private, as the state files' own writer makes them.
    for (qsizetype i = 1; i <= folder.size(); ++i) {
        // Runs mkdir on each prefix ending at a slash and on the whole path, so "/a/b" makes "/a"
        // and then "/a/b"; failures such as an existing folder are ignored.
        if (i == folder.size() || folder[i] == '/')
            mkdir(folder.left(i).constData(), 0700);
    }
    const int fd = open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // Only errors meaning the file system cannot make unnamed files fall back to a named one; any
    // other failure returns -1 as it is.
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
        return fd;
    // A file system without unnamed files: a named one, unlinked at once.
    QByteArray name = folder + "/.copied-XXXXXX";
    const int named = mkostemp(name.data(), O_CLOEXEC);
    // Unlinked at once, so the file has no name and lasts only as long as its descriptor.
    if (named >= 0)
        unlink(name.constData());
    return named;
}

} // namespace

CopiedLog::~CopiedLog()
{
    if (m_fd >= 0)
        close(m_fd);
}

void CopiedLog::Add(CopiedSource copied)
{
    m_recent.push_back(std::move(copied));
    ++m_intCount;
    // After one failed spill, m_bNoFile stops further attempts and m_recent keeps growing past
    // ChunkRecords.
    if (m_recent.size() >= ChunkRecords && !m_bNoFile && !Spill())
        m_bNoFile = true;
}

void CopiedLog::Clear()
{
    m_recent.clear();
    m_recent.shrink_to_fit();
    m_intCount = 0;
    m_lngFileBytes = 0;
    // If truncation fails, the descriptor is closed and the next Spill opens a new file.
    if (m_fd >= 0 && ftruncate(m_fd, 0) != 0) {
        close(m_fd);
        m_fd = -1;
    }
}

bool CopiedLog::Spill()
{
    if (m_fd < 0) {
        m_fd = OpenUnnamedFile();
        if (m_fd < 0)
            return false;
    }
    QByteArray block;
    for (const CopiedSource& copied : m_recent) {
        const quint32 intLen = quint32(copied.hostPath.size());
        block.append(reinterpret_cast<const char*>(&intLen), sizeof intLen);
        block.append(copied.hostPath);
        const qint64 numbers[4] = {copied.mtimeNs, copied.size, qint64(copied.inode),
                                   qint64(copied.device)};
        block.append(reinterpret_cast<const char*>(numbers), NumbersBytes);
    }
    // Written at m_lngFileBytes, so the bytes of a block that failed partway lie past that mark
    // and are never read back.
    if (lseek(m_fd, m_lngFileBytes, SEEK_SET) < 0 ||
        !WriteAll(m_fd, block.constData(), size_t(block.size()))) {
        // What the file did not take stays in memory; what it took before stays there.
        return false;
    }
    m_lngFileBytes += block.size();
    m_recent.clear();
    return true;
}

bool CopiedLog::ForEachChunk(
    const std::function<void(const std::vector<CopiedSource>&)>& chunk) const
{
    bool bOk = true;
    if (m_fd >= 0 && m_lngFileBytes > 0) {
        std::vector<CopiedSource> lstChunk;
        QByteArray buffer;
        long long lngOffset = 0;
        const auto readAt = [&](char* pData, size_t intLen) {
            while (intLen > 0) {
                const ssize_t intDone = pread(m_fd, pData, intLen, lngOffset);
                if (intDone < 0 && errno == EINTR)
                    continue;
                // A read that returns 0 at end of file means the record is incomplete and ends the
                // read as an error does.
                if (intDone <= 0)
                    return false;
                pData += intDone;
                intLen -= size_t(intDone);
                lngOffset += intDone;
            }
            return true;
        };
        while (lngOffset < m_lngFileBytes) {
            quint32 intLen = 0;
            qint64 numbers[4] = {};
            if (!readAt(reinterpret_cast<char*>(&intLen), sizeof intLen) ||
                intLen > 1024 * 1024) {
                bOk = false;
                break;
            }
            buffer.resize(qsizetype(intLen));
            if (!readAt(buffer.data(), intLen) ||
                !readAt(reinterpret_cast<char*>(numbers), NumbersBytes)) {
                bOk = false;
                break;
            }
            lstChunk.push_back({buffer, numbers[0], numbers[1], quint64(numbers[2]),
                                quint64(numbers[3])});
            if (lstChunk.size() >= ChunkRecords) {
                chunk(lstChunk);
                lstChunk.clear();
            }
        }
        if (!lstChunk.empty())
            chunk(lstChunk);
    }
    // Records still in memory come last, as they were added after everything in the file.
    if (!m_recent.empty())
        chunk(m_recent);
    return bOk;
}

std::vector<CopiedSource> CopiedLog::All() const
{
    std::vector<CopiedSource> lstAll;
    // The false return for records that could not be read back is dropped here.
    ForEachChunk([&](const std::vector<CopiedSource>& lstChunk) {
        lstAll.insert(lstAll.end(), lstChunk.begin(), lstChunk.end());
    });
    return lstAll;
}
