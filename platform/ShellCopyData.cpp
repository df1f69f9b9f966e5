// The data of one file: the kernel's copy or our own read and write, holes kept, and its
// write-back started while the copy goes on.
#include "platform/ShellJob.h"

#include <algorithm>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <vector>

namespace ShellJobs {

// Starts the write-back of what a file copy wrote while the copy goes on, so that the
// job's final flush waits only for the tail instead of the whole job's data. It makes
// nothing durable on its own (no metadata, no journal): the flush before any record does.
struct ShellJob::WriteBehind
{
    int in;
    int out;
    // Data below this offset has its write-back started; below settled it is on the disk
    // and out of the page cache.
    qint64 started = 0;
    qint64 settled = 0;
    // Only a large file leaves the cache: small ones are what a later read may want again,
    // and their pages are few.
    bool large;

    WriteBehind(int intIn, int intOut, qint64 lngSize)
        : in(intIn), out(intOut), large(lngSize >= ChunkBytes)
    {
    }

    // The data up to lngEnd is written.
    void Written(qint64 lngEnd)
    {
        if (lngEnd - started < WriteBackBytes)
            return;
        // A refusal (a file system without the call) costs only the overlap.
        sync_file_range(out, started, lngEnd - started, SYNC_FILE_RANGE_WRITE);
        started = lngEnd;
        if (!large || started - settled < 2 * WriteBackLag)
            return;
        // Waiting for ranges written long ago bounds the dirty pages a large file holds
        // and paces the copy to the disk; those pages are then clean and can go.
        const qint64 lngUpTo = started - WriteBackLag;
        if (sync_file_range(out, settled, lngUpTo - settled,
                            SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                SYNC_FILE_RANGE_WAIT_AFTER) == 0) {
            posix_fadvise(out, settled, lngUpTo - settled, POSIX_FADV_DONTNEED);
            posix_fadvise(in, settled, lngUpTo - settled, POSIX_FADV_DONTNEED);
        }
        settled = lngUpTo;
    }

    // The whole file is written: the rest of it goes to the disk while the next is copied.
    void Finish() { sync_file_range(out, started, 0, SYNC_FILE_RANGE_WRITE); }
};

bool ShellJob::CopyRange(int in, int out, qint64 lngOffset, qint64 lngLength, bool* pbKernelCopy,
                         WriteBehind& writeBehind)
{
    // Bytes pass through this process only on the read-and-write way; where the kernel
    // copies, they never do. Whatever must see each chunk (a check of the data) joins here.
    std::vector<char> buffer;
    // A target that cannot hold a file this large is a miss, not a failure of the copy.
    auto failed = [this](int intErrno) {
        if (intErrno == EFBIG) {
            m_tooLarge = true;
            return false;
        }
        return Fail(FileErrorFromErrno(intErrno));
    };
    const qint64 lngEnd = lngOffset + lngLength;
    loff_t offIn = lngOffset, offOut = lngOffset;
    while (offIn < lngEnd) {
        if (Stopped())
            return false;
        // Chunks the size of a write-back step keep the disk busy from the first of them.
        const size_t intWant = size_t(std::min<qint64>(WriteBackBytes, lngEnd - offIn));
        ssize_t intDone;
        if (*pbKernelCopy) {
            intDone = copy_file_range(in, &offIn, out, &offOut, intWant, 0);
            if (intDone < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS ||
                                errno == EOPNOTSUPP || errno == EBADF)) {
                *pbKernelCopy = false;
                continue;
            }
            // Some file systems (network and user-space ones) answer 0 without copying
            // anything: the data is read and written by hand instead, never left out.
            if (intDone == 0) {
                *pbKernelCopy = false;
                continue;
            }
        } else {
            // No larger than the file: a megabyte cleared for each small file costs more
            // than copying it.
            if (buffer.empty())
                buffer.resize(size_t(std::min<qint64>(1024 * 1024, lngEnd - offIn)));
            intDone = pread(in, buffer.data(), std::min(buffer.size(), intWant), offIn);
            // The source's next part comes from its disk while this one is hashed.
            if (intDone > 0 && m_hasher) {
                posix_fadvise(in, offIn + intDone, 4 * 1024 * 1024, POSIX_FADV_WILLNEED);
                m_hasher->Add(offIn, buffer.data(), intDone);
            }
            if (intDone > 0) {
                for (ssize_t intOff = 0; intOff < intDone;) {
                    const ssize_t intWritten =
                        pwrite(out, buffer.data() + intOff, size_t(intDone - intOff), offOut);
                    if (intWritten < 0) {
                        if (errno == EINTR)
                            continue;
                        return failed(errno);
                    }
                    intOff += intWritten;
                    offOut += intWritten;
                }
                offIn += intDone;
            }
        }
        if (intDone < 0) {
            if (errno == EINTR)
                continue;
            return failed(errno);
        }
        // The file shrank while it was read: what is there is copied, and the size that
        // no longer matches keeps the file counted as changed.
        if (intDone == 0)
            return true;
        bytesDone.fetch_add(intDone, std::memory_order_relaxed);
        writeBehind.Written(offOut);
    }
    return true;
}

bool ShellJob::CopyData(int in, int out, const struct stat& stInfo)
{
    // The size the file had when it was looked at is what gets copied (and what its
    // archive stamp will name); a file that grows meanwhile counts as changed anyway.
    const qint64 lngSize = stInfo.st_size;
    if (lngSize <= 0)
        return true;
    // A verified copy is read through our own buffer, to be hashed on its way.
    if (!m_noClone && !m_hasher) {
        if (ioctl(out, FICLONE, in) == 0) {
            bytesDone.fetch_add(lngSize, std::memory_order_relaxed);
            return true;
        }
        // Shared blocks are a property of the file system: one refusal stands for the rest.
        if (errno == EOPNOTSUPP || errno == ENOTTY || errno == EXDEV || errno == EINVAL ||
            errno == ENOSYS)
            m_noClone = true;
    }
    bool bKernelCopy = !m_hasher;
    WriteBehind writeBehind(in, out, lngSize);
    const bool bOk = CopyDataRanges(in, out, stInfo, &bKernelCopy, writeBehind);
    if (bOk) {
        // A file of some size is worth a request to the disk of its own, started now;
        // smaller ones go to the disk together, a batch at a time.
        if (lngSize >= OwnWriteBackBytes)
            writeBehind.Finish();
        else
            m_writeBack.Written(out, lngSize);
    }
    return bOk;
}

bool ShellJob::CopyDataRanges(int in, int out, const struct stat& stInfo, bool* pbKernelCopy,
                              WriteBehind& writeBehind)
{
    const qint64 lngSize = stInfo.st_size;
    // Fewer blocks than bytes: the file has holes, which the copy keeps (as cp does) by
    // copying only the parts that hold data.
    if (qint64(stInfo.st_blocks) * 512 >= lngSize)
        return CopyRange(in, out, 0, lngSize, pbKernelCopy, writeBehind);
    qint64 lngOffset = 0;
    while (lngOffset < lngSize) {
        if (Stopped())
            return false;
        off_t data = lseek(in, lngOffset, SEEK_DATA);
        if (data < 0) {
            if (errno != ENXIO) // the file system cannot tell: copy the rest whole
                return CopyRange(in, out, lngOffset, lngSize - lngOffset, pbKernelCopy,
                                 writeBehind) &&
                       ftruncate(out, lngSize) == 0;
            data = lngSize; // nothing but a hole up to the end
        }
        data = std::min<off_t>(data, lngSize);
        bytesDone.fetch_add(data - lngOffset, std::memory_order_relaxed);
        if (data >= lngSize)
            break;
        off_t hole = lseek(in, data, SEEK_HOLE);
        if (hole < 0)
            hole = lngSize;
        hole = std::min<off_t>(hole, lngSize);
        if (!CopyRange(in, out, data, hole - data, pbKernelCopy, writeBehind))
            return false;
        lngOffset = hole;
    }
    // A hole at the end is the file's length alone.
    if (ftruncate(out, lngSize) != 0) {
        if (errno == EFBIG) {
            m_tooLarge = true;
            return false;
        }
        return Fail(FileErrorFromErrno(errno));
    }
    return true;
}

} // namespace ShellJobs
