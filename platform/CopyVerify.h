#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QtGlobal>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <vector>

// Copies that are checked. When a backup folder asks for it, each file a copy writes is
// hashed while it is read from its source; once the batch it belongs to is on the disk,
// the copy is dropped from the cache, read back and compared before it takes its name.
// A copy that reads back wrong is removed and made once more; a second failure is
// reported as a file the backup could not copy. What was verified goes into an index of
// ours (the volume store, keyed by the copy's path inside its volume), which "verify
// backup folder" reads the copies against later.
namespace CopyVerify {

// SHA-256, computed by libcrypto: with the processor's SHA instructions it runs at well
// over a gigabyte a second, faster than BLAKE2b there and six times Qt's own SHA-256. Qt
// computes the same hash (more slowly) for anyone who checks a copy by other means.
constexpr QCryptographicHash::Algorithm Algorithm = QCryptographicHash::Sha256;
// The tag a record begins with: which hash made it. A record of another hash, or of the
// untagged form that came first, reads as no record, never as a changed copy.
inline constexpr char AlgorithmTag[] = "s256";

// Verified files wait for their flush and read-back in batches this large (or of the
// copy's batch size in bytes): one flush for thousands of small files.
constexpr int BatchFiles = 4096;

// The hash of a file's bytes given in order; a hole of a sparse file counts as the zeros
// it reads as.
class Hasher
{
public:
    Hasher();
    ~Hasher();
    Hasher(const Hasher&) = delete;
    Hasher& operator=(const Hasher&) = delete;
    void Add(qint64 lngOffset, const char* pData, qint64 lngLength);
    // The hash of the first lngSize bytes, the part not given being zeros.
    QByteArray Finish(qint64 lngSize);

private:
    void AddZeros(qint64 lngLength);
    void* m_pContext; // libcrypto's digest context
    bool m_bFailed = false;
    qint64 m_lngAt = 0;
};

// The hash of what an open file holds on the disk: its pages are dropped from the cache
// first (they must be clean: the caller flushed them), so the device itself is read.
// Empty, errno set, when the file cannot be read. *pSize gets the bytes read.
QByteArray HashFromDisk(int fd, qint64* pSize, const std::atomic<bool>* pCancel = nullptr);

// One copy that read back as written.
struct Verified
{
    QByteArray hostPath;
    QByteArray hash;
    qint64 size = 0;
    qint64 mtimeNs = 0; // the copy's own modification time
};

// What the copies of one backup verified. The engine arms it for each copy it starts;
// the copy job that starts next takes it and fills it from its worker thread.
class Session
{
public:
    std::vector<Verified> verified;
    // Sources whose copy read back wrong twice.
    std::vector<QByteArray> failed;
    // Notes a copy that read back right; it stands under name in the open folder dirFd.
    void AddVerified(int dirFd, const QByteArray& name, const QByteArray& hash);
    // Writes what was verified into the index in one batch, and forgets it. False when the
    // state folder could not be written.
    bool WriteIndex(qint64 lngVerifiedAt);
    // Test seam: how many attempts at copying a file of this name are damaged between
    // the write and the read-back (VAULTRIX_TEST_CORRUPT_COPIES, "name=count;...").
    int CorruptAttempts(const QByteArray& name) const;

private:
    friend class Armed;
    QList<QPair<QByteArray, int>> m_corrupt;
};

// Arms session for the next copy job that starts; a job takes it (TakeArmed) as it is set
// up, so a copy of another command that runs while this one waits is never verified.
class Armed
{
public:
    explicit Armed(Session* pSession);
    ~Armed();
    Armed(const Armed&) = delete;
    Armed& operator=(const Armed&) = delete;
};
Session* TakeArmed();

// Test seam: damages the copy of an open file (its first byte flipped, or one appended
// to an empty file) as a bad stick would, keeping its size and times.
void Corrupt(int dirFd, const QByteArray& name);

// ---- the index ----------------------------------------------------------------------

// One record: the hash, the size and modification time the copy had, and when (seconds
// since the epoch) it was verified.
struct Record
{
    QByteArray hash;
    qint64 size = 0;
    qint64 mtimeNs = 0;
    qint64 verifiedAt = 0;

    QByteArray ToText() const;
    static bool FromText(const QByteArray& text, Record* pRecord);
};

// The record's name in the volume store.
inline constexpr char IndexName[] = "hash";

// ---- verifying a backup folder -------------------------------------------------------

// What reading every copy of a backup folder against the index found. Paths are host
// paths below the folder ("/C/Docs/a.txt").
struct FolderReport
{
    QList<QByteArray> changed;    // reads back other than recorded: damage on the disk
    QList<QByteArray> missing;    // recorded, no longer there
    QList<QByteArray> unrecorded; // no record, or written again since it was verified
    qint64 matched = 0;
    bool cancelled = false;
    bool unreadableFolder = false; // the folder itself could not be read
};

// Progress of CheckFolder: files and bytes done of the totals, and the file at hand.
// Called on the thread that runs CheckFolder.
using FolderProgress =
    std::function<void(qint64 lngFilesDone, qint64 lngFilesTotal, qint64 lngBytesDone,
                       qint64 lngBytesTotal, const QByteArray& current)>;

// A path below a folder as the report gives it ("/C/Docs/a.txt"), in the drive-letter
// form below strFolder, the folder's own drive-letter path.
QString DosPathBelow(const QString& strFolder, const QByteArray& relative);

// Reads every regular file under hostFolder back from the disk and compares it with its
// record; any thread. Our temporaries are left out, links are not followed.
FolderReport CheckFolder(const QByteArray& hostFolder, const FolderProgress& progress,
                         const std::atomic<bool>* pCancel);

} // namespace CopyVerify
