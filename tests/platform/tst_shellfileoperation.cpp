/*
 * Exercises Platform's shell-style copy and delete against TestDrives, which maps DOS drive paths
 * onto temporary host folders. Each test builds its own drives and Platform, runs
 * ShellFileOperation (FO_COPY or FO_DELETE on a NUL-joined source list), ShellCopyFiles (source
 * file and target folder pairs) or a CopyFeed, and then checks the host tree directly. A return of
 * -1 means done and 0 means not done, and LastShellError tells a failure (a FileErrorCode) from a
 * cancel (0). The helpers above the test class build slow, deep and sparse inputs and inspect
 * results by host path. Tests that change the environment, file modes or immutable flags undo them
 * in RAII structs, so an early return from a failed check still restores them.
 */
#include "platform/CopiedLog.h"
#include "platform/CopyVerify.h"
#include "platform/FileError.h"
#include "platform/Platform.h"
#include "platform/Trash.h"
#include "tests/support/TestDrives.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <climits>
#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Returns the file's bytes, or the marker "<missing>" when it cannot be opened, so a failed
// QCOMPARE prints a readable value; an existing empty file still reads as an empty array, not as
// the marker.
QByteArray ReadAll(const QString& strHost)
{
    QFile file(strHost);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Cancels as soon as some bytes have been copied, like a user pressing Cancel.
class CancellingProgress : public OperationProgress
{
public:
    // Keeps only a pointer to the counter owned by CancellingPlatform, so the count outlives each
    // progress object; the platform must outlive every progress it creates.
    explicit CancellingProgress(int* pintUpdates) : m_updates(pintUpdates) {}
    void Update(qint64, qint64, qint64 lngBytesDone, qint64, const QString&) override
    {
        // Counts every call, so a test can prove that progress was reported at all before the
        // cancel took effect.
        ++*m_updates;
        // Once set the flag stays set. Updates with 0, 0 and then 4096 bytes done give Cancelled()
        // false, false, true, and every later call also gives true.
        m_cancel = m_cancel || lngBytesDone > 0;
    }
    // Stays false until bytes have moved, so the cancel can only come after copying of a file has
    // begun; the 512 MiB slow file is what keeps that file unfinished at that point.
    bool Cancelled() const override { return m_cancel; }

private:
    int* m_updates;
    bool m_cancel = false;
};

// Reuses every Platform constructor and replaces only the progress factory, so each operation this
// platform runs gets a fresh CancellingProgress writing into the one shared counter.
class CancellingPlatform : public Platform
{
public:
    using Platform::Platform;
    // The int argument is ignored; every progress cancels in the same way.
    std::unique_ptr<OperationProgress> CreateProgress(int) override
    {
        return std::make_unique<CancellingProgress>(&intUpdates);
    }
    // Public so a test can read it after the call; it adds up across every progress this platform
    // has created.
    int intUpdates = 0;
};

// A file that takes a while to copy, so that a cancel given on the first look at the
// progress comes while its data is still being copied. Its data is dense: holes would be
// skipped by the copy, and many small pieces make deleting it slow on disks with discard.
void MakeSlowFile(const QString& strHost)
{
    // On failure QVERIFY and QCOMPARE return from this helper only: Qt has already recorded the
    // failure, but the calling test carries on with a short file.
    QFile file(strHost);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // One 4 MiB buffer of 'x' is reused for every write, so the file holds real bytes everywhere
    // and has no holes.
    const QByteArray block(4 * 1024 * 1024, 'x');
    // 128 writes of 4 MiB give 512 MiB in all.
    for (int i = 0; i < 128; ++i)
        QCOMPARE(file.write(block), block.size());
}

// Makes a chain of folders with long names below strHost until the path is longer than
// the system takes in one call; returns the names, top first.
QList<QByteArray> MakeDeepFolders(const QString& strHost)
{
    // Names collected top first; only names whose folder was created are added.
    QList<QByteArray> lstNames;
    // Works through directory descriptors and the *at calls, so each call names a single
    // component; the full path grows past PATH_MAX and could not be given to mkdir or open whole.
    int fd = open(QFile::encodeName(strHost).constData(), O_RDONLY | O_DIRECTORY);
    // Byte length of the path built so far: the top's encoded length plus each name and its slash.
    qsizetype intLength = QFile::encodeName(strHost).size();
    // Stops once the path is more than 200 bytes past PATH_MAX. With PATH_MAX 4096 and a 60-byte
    // top, names 0 to 9 add 202 bytes each (2080 in all) and later ones 203, so 21 folders (0 to
    // 20) reach 4343 > 4296.
    for (int i = 0; intLength <= PATH_MAX + 200; ++i) {
        // Each name is its index followed by 200 'd's: unique, and 201 to 203 bytes long, under
        // the common 255-byte name limit.
        const QByteArray name = QByteArray::number(i) + QByteArray(200, 'd');
        // A failed mkdirat ends the chain early; the caller's size check notices a chain that is
        // too short.
        if (mkdirat(fd, name.constData(), 0755) != 0)
            break;
        // The child is opened before the parent is closed, because the next mkdirat needs the
        // child's descriptor; a failed openat leaves fd at -1, so the next mkdirat fails and the
        // loop ends.
        const int next = openat(fd, name.constData(), O_RDONLY | O_DIRECTORY);
        close(fd);
        fd = next;
        lstNames << name;
        // Plus one for the slash that joins this name to the path.
        intLength += name.size() + 1;
    }
    // The bottom file is written only when the deepest folder is open.
    if (fd >= 0) {
        // bottom.txt in the deepest folder holds "deep", which ReadDeep later reads back from the
        // copy.
        const int file = openat(fd, "bottom.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (file >= 0) {
            // The written count is kept only to silence an unused-result warning; a short write
            // shows up later as a mismatch in ReadDeep.
            [[maybe_unused]] const ssize_t intWritten = write(file, "deep", 4);
            close(file);
        }
        close(fd);
    }
    // Top first, so joining the top path with these names in order gives the deep path.
    return lstNames;
}

// Reads a file below a chain of folders without naming its whole path at once.
QByteArray ReadDeep(const QString& strTop, const QList<QByteArray>& lstNames, const char* pszFile)
{
    // Walks down one openat per name, the same way MakeDeepFolders built the chain, so no call
    // sees the whole path.
    int fd = open(QFile::encodeName(strTop).constData(), O_RDONLY | O_DIRECTORY);
    for (const QByteArray& name : lstNames) {
        // After a failed step fd stays -1 for the rest of the walk and nothing more is opened;
        // only a valid descriptor is closed.
        const int next = fd < 0 ? -1 : openat(fd, name.constData(), O_RDONLY | O_DIRECTORY);
        if (fd >= 0)
            close(fd);
        fd = next;
    }
    // Separate markers tell a missing folder from a missing file in a failed comparison.
    if (fd < 0)
        return "<missing folder>";
    // The file is opened relative to the deepest folder, which is closed right after.
    const int file = openat(fd, pszFile, O_RDONLY);
    close(fd);
    if (file < 0)
        return "<missing>";
    // 64 bytes is ample for the 4-byte "deep"; longer content would be cut to its first 64 bytes.
    char buffer[64];
    const ssize_t intRead = read(file, buffer, sizeof buffer);
    close(file);
    // A read error (-1) becomes an empty array instead of a negative length.
    return QByteArray(buffer, int(std::max<ssize_t>(intRead, 0)));
}

// True when some extent of the file still waits for its place on the disk (delayed
// allocation): its data lives in memory only.
bool WaitsForTheDisk(const QString& strHost, bool* pbKnown)
{
    *pbKnown = false;
    // *pbKnown stays false when the file cannot be opened or the ioctl fails, so the caller can
    // skip instead of treating false as an answer.
    const int fd = open(QFile::encodeName(strHost).constData(), O_RDONLY);
    if (fd < 0)
        return false;
    // A zeroed buffer holds the fiemap header and room for 64 extents, aligned for struct fiemap;
    // zeroing leaves fm_start and fm_flags at 0.
    alignas(
        struct fiemap) char buffer[sizeof(struct fiemap) + 64 * sizeof(struct fiemap_extent)] = {};
    // The header is read in place in the buffer; fm_extents is its trailing array.
    auto* map = reinterpret_cast<struct fiemap*>(buffer);
    // From offset 0 to FIEMAP_MAX_OFFSET covers the whole file.
    map->fm_length = FIEMAP_MAX_OFFSET;
    // At most 64 extents come back; a file with more has only its first 64 looked at.
    map->fm_extent_count = 64;
    // Setting FIEMAP_FLAG_SYNC would flush the file before mapping it and so hide the very state
    // this test looks for.
    const bool bOk = ioctl(fd, FS_IOC_FIEMAP, map) == 0; // no FIEMAP_FLAG_SYNC: as it stands
    close(fd);
    if (!bOk)
        return false;
    *pbKnown = true;
    // fm_mapped_extents is how many entries the kernel filled in.
    for (quint32 i = 0; i < map->fm_mapped_extents; ++i) {
        // DELALLOC or UNKNOWN on any extent means that part of the data has no place on the disk
        // yet.
        if (map->fm_extents[i].fe_flags & (FIEMAP_EXTENT_DELALLOC | FIEMAP_EXTENT_UNKNOWN))
            return true;
    }
    // Every extent has its place, or the file has no extents at all.
    return false;
}

// Lists every entry below strRoot, hidden ones included, so .vx-*.part temporaries show up;
// without FollowSymlinks a linked folder is one entry and is not entered, so link loops list once,
// and System brings in FIFOs, sockets and device entries.
QStringList TreeOf(const QString& strRoot)
{
    QStringList lst;
    QDirIterator it(strRoot, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        lst << it.next().mid(strRoot.size());
    // Sorted, so comparisons do not depend on the order the directory returns.
    lst.sort();
    return lst;
}

// The descriptors this process holds open.
qsizetype OpenFiles()
{
    // Tests compare the count before and after an operation to see that no descriptor stayed open;
    // System is needed because the entries for sockets and pipes are links whose targets are not
    // real paths, which Files alone leaves out.
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size();
}

} // namespace

// Copies and deletes as the shell does them, with the safety a copy tool on Linux needs.
class TestShellFileOperation : public QObject
{
    Q_OBJECT

private slots:
    // Test mode sends QStandardPaths lookups to test locations, so the run does not touch the
    // user's real folders.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // An empty source or target is refused with 0, and the existing source is left as it was:
    // PathKind gives 2 for a file, 1 for a folder and 0 for nothing, as the other tests use it.
    void refusesEmptyArguments()
    {
        TestDrives drives(QStringLiteral("C;D"));
        drives.WriteFile(QStringLiteral("C:\\a.txt"));
        Platform platform(drives.Table());
        // 0 here means the call did nothing; a successful call returns -1.
        QCOMPARE(platform.ShellFileOperation(FO_COPY, QString(), QStringLiteral("D:\\B")), 0);
        QCOMPARE(platform.ShellFileOperation(FO_COPY, QStringLiteral("C:\\a.txt"), QString()), 0);
        QCOMPARE(platform.ShellFileOperation(FO_DELETE, QString(), QString()), 0);
        // The refused calls left the file in place.
        QCOMPARE(platform.PathKind(QStringLiteral("C:\\a.txt")), 2);
    }

    // A single file copied into a folder that does not exist yet: both folders are made, and the
    // times, permission bits and archive bit are checked on the copy.
    void copiesAFileIntoAFolder()
    {
        TestDrives drives(QStringLiteral("C;D"));
        const QString strSource =
            drives.WriteFile(QStringLiteral("C:\\Docs\\report.doc"), "report");
        // Readable by owner and group only: the copy must still be made, and must carry these same
        // bits.
        QFile::setPermissions(strSource, QFile::ReadOwner | QFile::ReadGroup);
        // Three days back, so a copy stamped with the current time would differ clearly.
        const QDateTime dtOld = QDateTime::currentDateTime().addDays(-3);
        {
            QFile file(strSource);
            // Opened read-only because setFileTime needs an open file and write permission was
            // taken away just above.
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY(file.setFileTime(dtOld, QFileDevice::FileModificationTime));
        }
        Platform platform(drives.Table());
        // D:\Backup\Docs is missing, so the copy has to create D:\Backup and D:\Backup\Docs, as
        // the tree check below shows.
        QCOMPARE(platform.ShellFileOperation(FO_COPY, QStringLiteral("C:\\Docs\\report.doc"),
                                             QStringLiteral("D:\\Backup\\Docs")),
                 -1);
        const QString strCopy = drives.Host(QStringLiteral("D:\\Backup\\Docs\\report.doc"));
        QCOMPARE(ReadAll(strCopy), QByteArray("report"));
        // Compared in whole seconds, so a target that keeps less precision than the source still
        // passes.
        QCOMPARE(QFileInfo(strCopy).lastModified().toSecsSinceEpoch(), dtOld.toSecsSinceEpoch());
        // The 0x7777 mask keeps the owner, user, group and other permission nibbles and drops any
        // other flag bits.
        QCOMPARE(QFile::permissions(strCopy) & 0x7777, QFile::permissions(strSource) & 0x7777);
        // The copy is a new file: its archive bit is set even when the source's is clear.
        QVERIFY(platform.GetAttributes(QStringLiteral("D:\\Backup\\Docs\\report.doc")) &
                Attr::Archive);
        // Exactly these three entries: nothing else, such as a temporary file, is left on D.
        QCOMPARE(TreeOf(drives.Root(QLatin1Char('D'))),
                 QStringList({QStringLiteral("/Backup"), QStringLiteral("/Backup/Docs"),
                              QStringLiteral("/Backup/Docs/report.doc")}));
        // A successful call leaves no error behind.
        QCOMPARE(platform.LastShellError(), 0);
    }

    // Several sources joined by NUL and ending with a NUL, in the form of the list SHFileOperation
    // takes.
    void copiesSeveralSourcesJoinedByNul()
    {
        TestDrives drives(QStringLiteral("C;D"));
        drives.WriteFile(QStringLiteral("C:\\a.txt"), "a");
        drives.WriteFile(QStringLiteral("C:\\b.txt"), "b");
        Platform platform(drives.Table());
        QCOMPARE(platform.ShellFileOperation(FO_COPY,
                                             QStringLiteral("C:\\a.txt") + QChar(0) +
                                                 QStringLiteral("C:\\b.txt") + QChar(0),
                                             QStringLiteral("D:\\")),
                 -1);
        // Each source lands in the target folder under its own name.
        QCOMPARE(ReadAll(drives.Host(QStringLiteral("D:\\a.txt"))), QByteArray("a"));
        QCOMPARE(ReadAll(drives.Host(QStringLiteral("D:\\b.txt"))), QByteArray("b"));
    }

    // Copies a tree over an earlier copy: files are overwritten, files only in the copy stay,
    // empty folders and links are copied, and attributes travel with it.
    void copiesATreeMergingAndOverwriting()
    {
        TestDrives drives(QStringLiteral("C;D"));
        drives.WriteFile(QStringLiteral("C:\\Src\\top.txt"), "new top");
        drives.WriteFile(QStringLiteral("C:\\Src\\Sub\\deep.txt"), "new deep");
        drives.MakeDir(QStringLiteral("C:\\Src\\Empty"));
        // A relative link inside Sub pointing up to top.txt; the link text is copied as it stands.
        QVERIFY(QFile::link(QStringLiteral("../top.txt"),
                            drives.Host(QStringLiteral("C:\\Src\\Sub\\link"))));
        // An earlier copy with a file the source no longer has, and an old version.
        drives.WriteFile(QStringLiteral("D:\\B\\Src\\top.txt"), "old top");
        drives.WriteFile(QStringLiteral("D:\\B\\Src\\only-in-copy.txt"), "keep");
        Platform platform(drives.Table());
        // TrySetAttributes also returns -1 on success.
        QCOMPARE(platform.TrySetAttributes(QStringLiteral("C:\\Src\\Sub"), Attr::Hidden), -1);
        QCOMPARE(platform.TrySetAttributes(QStringLiteral("C:\\Src\\top.txt"),
                                           Attr::System | Attr::ReadOnly),
                 -1);
        QCOMPARE(platform.ShellFileOperation(FO_COPY, QStringLiteral("C:\\Src"),
                                             QStringLiteral("D:\\B")),
                 -1);
        // Hidden, system and read-only travel with the copy, which counts as changed.
        QCOMPARE(platform.GetAttributes(QStringLiteral("D:\\B\\Src\\Sub")) & ~Attr::Archive,
                 Attr::Hidden | Attr::Directory);
        // The file gets Archive on top of its copied attributes.
        QCOMPARE(platform.GetAttributes(QStringLiteral("D:\\B\\Src\\top.txt")),
                 Attr::System | Attr::ReadOnly | Attr::Archive);
        const QString strCopy = drives.Host(QStringLiteral("D:\\B\\Src"));
        // /only-in-copy.txt remains: the copy merges into the existing folder and does not remove
        // what the source lacks.
        QCOMPARE(TreeOf(strCopy),
                 QStringList({QStringLiteral("/Empty"), QStringLiteral("/Sub"),
                              QStringLiteral("/Sub/deep.txt"), QStringLiteral("/Sub/link"),
                              QStringLiteral("/only-in-copy.txt"), QStringLiteral("/top.txt")}));
        // The old version of top.txt was replaced.
        QCOMPARE(ReadAll(strCopy + QStringLiteral("/top.txt")), QByteArray("new top"));
        QCOMPARE(ReadAll(strCopy + QStringLiteral("/Sub/deep.txt")), QByteArray("new deep"));
        QCOMPARE(ReadAll(strCopy + QStringLiteral("/only-in-copy.txt")), QByteArray("keep"));
        // The copied relative text "../top.txt" resolves to the copy's own top.txt, not to the
        // source's.
        QCOMPARE(QFile::symLinkTarget(strCopy + QStringLiteral("/Sub/link")),
                 strCopy + QStringLiteral("/top.txt"));
        QVERIFY(QFileInfo(strCopy + QStringLiteral("/Sub/link")).isSymLink());
    }

    // A folder whose names take many reads of the folder: the copy is read while its copy
    // is written, the delete removes names while it reads them; neither may pass over one.
    void folderOfManyNamesIsCopiedAndDeletedWhole()
    {
        // Checks both that the copy misses no name and that the delete leaves nothing behind.
        TestDrives drives(QStringLiteral("C;D"));
        const QString strSource = drives.MakeDir(QStringLiteral("C:\\Many"));
        // More small files than one batch written to the disk together.
        constexpr int Names = 9000;
        // Each name is 100 'n's plus the index, about 104 bytes, so 9000 names take many reads of
        // the folder.
        const QByteArray padding(100, 'n');
        for (int i = 0; i < Names; ++i) {
            const QByteArray path =
                QFile::encodeName(strSource) + '/' + padding + QByteArray::number(i);
            // O_EXCL makes a name that already exists fail the test instead of being reused.
            const int fd = open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            QVERIFY(fd >= 0);
            // Each file holds the last four bytes of its path: n1234 holds "1234", and n5 holds
            // "nnn5".
            QCOMPARE(write(fd, path.constData() + path.size() - 4, 4), 4);
            close(fd);
        }
        drives.WriteFile(QStringLiteral("C:\\Many\\Sub\\deep.txt"), "deep");
        // Counted before Platform exists, so the later check also covers anything the platform
        // itself keeps open.
        const qsizetype intOpenBefore = OpenFiles();
        Platform platform(drives.Table());
        QCOMPARE(platform.ShellFileOperation(FO_COPY, QStringLiteral("C:\\Many"),
                                             QStringLiteral("D:\\B")),
                 -1);
        // The same count: every descriptor opened during the copy, folder handles included, has
        // been closed again.
        QCOMPARE(OpenFiles(), intOpenBefore);
        const QString strCopy = drives.Host(QStringLiteral("D:\\B\\Many"));
        // Every name below the source, including Sub/deep.txt, is also below the copy.
        QCOMPARE(TreeOf(strCopy), TreeOf(strSource));
        QCOMPARE(ReadAll(strCopy + QLatin1Char('/') + QLatin1String(padding) +
                         QStringLiteral("1234")),
                 QByteArray("1234"));

        // FOF_NOCONFIRMATION without FOF_ALLOWUNDO deletes for good, as the "for good" row of
        // deleteToTrashOrForGood shows.
        platform.ShellFileOperationFlags = FOF_NOCONFIRMATION;
        QCOMPARE(platform.ShellFileOperation(FO_DELETE, QStringLiteral("D:\\B\\Many"), QString()),
                 -1);
        QVERIFY(!QFileInfo::exists(strCopy));
        // Only the named folder goes; its parent stays.
        QVERIFY(QFileInfo::exists(drives.Host(QStringLiteral("D:\\B"))));
    }

    // "self" points at "." and "back" at Src by absolute path: following either while copying
    // would recurse without end, so both must be copied as links.
    void symlinkLoopIsCopiedAsALink()
    {
        TestDrives drives(QStringLiteral("C;D"));
        drives.WriteFile(QStringLiteral("C:\\Src\\a.txt"));
        QVERIFY(QFile::link(QStringLiteral("."), drives.Host(QStringLiteral("C:\\Src\\self"))));
        // An absolute target, so the copied link still points back at the source folder on C.
        QVERIFY(QFile::link(drives.Host(QStringLiteral("C:\\Src")),
                            drives.Host(QStringLiteral("C:\\Src\\back"))));
        Platform platform(drives.Table());
        QCOMPARE(
            platform.ShellFileOperation(FO_COPY, QStringLiteral("C:\\Src"), QStringLiteral("D:\\")),
            -1);
        // TreeOf does not enter links, so each link shows up as a single entry.
        QCOMPARE(TreeOf(drives.Host(QStringLiteral("D:\\Src"))),
                 QStringList(
                     {QStringLiteral("/a.txt"), QStringLiteral("/back"), QStringLiteral("/self")}));
        // The copy of "self" is itself a link.
        QVERIFY(QFileInfo(drives.Host(QStringLiteral("D:\\Src\\self"))).isSymLink());
    }

    // Copying a folder into its own subfolder is refused, while copying a file onto the folder it
    // is already in succeeds without doing harm.
    void refusesAFolderIntoItself()
    {
        TestDrives drives(QStringLiteral("C;D"));
        drives.WriteFile(QStringLiteral("C:\\Src\\a.txt"));
        Platform platform(drives.Table());
        // Copying Src into Src\In would go on copying its own copy; the call returns 0 and sets an
        // error.
        QCOMPARE(platform.ShellFileOperation(FO_COPY, QStringLiteral("C:\\Src"),
                                             QStringLiteral("C:\\Src\\In")),
                 0);
        QVERIFY(platform.LastShellError() != 0);
        // PathKind 0: not even the first nested level of such a copy exists.
        QCOMPARE(platform.PathKind(QStringLiteral("C:\\Src\\In\\Src\\Src")), 0);
        // Onto itself is already done.
        QCOMPARE(platform.ShellFileOperation(FO_COPY, QStringLiteral("C:\\Src\\a.txt"),
                                             QStringLiteral("C:\\Src")),
                 -1);
        // The file still holds "data", which is what WriteFile writes when it is given no content.
        QCOMPARE(ReadAll(drives.Host(QStringLiteral("C:\\Src\\a.txt"))), QByteArray("data"));
    }

    // Each row gives a bad source and the code LastShellError must hold: a missing file gives
    // FileNotFound, a missing parent folder gives PathNotFound, ".." above the root gives
    // PathNotFound rather than being clamped to the root, and a drive without its medium gives
    // DiskNotReady.
    void missingSourceFails_data()
    {
        QTest::addColumn<QString>("strFrom");
        QTest::addColumn<int>("intError");
        QTest::newRow("missing file") << "C:\\none.txt" << FileErrorCode::FileNotFound;
        QTest::newRow("missing folder") << "C:\\no\\none.txt" << FileErrorCode::PathNotFound;
        QTest::newRow("above the root") << "C:\\..\\x" << FileErrorCode::PathNotFound;
        QTest::newRow("absent medium") << "A:\\x" << FileErrorCode::DiskNotReady;
    }
    void missingSourceFails()
    {
        QFETCH(QString, strFrom);
        QFETCH(int, intError);
        // Drive A is set up as absent, for the last row.
        TestDrives drives(QStringLiteral("C;D;A:absent"));
        Platform platform(drives.Table());
        QCOMPARE(platform.ShellFileOperation(FO_COPY, strFrom, QStringLiteral("D:\\B")), 0);
        QCOMPARE(platform.LastShellError(), intError);
    }

    void cancelledCopyKeepsThePreviousTarget()
    {
        TestDrives drives(QStringLiteral("C;D"));
        // Large enough to last beyond the first look at the progress.
        MakeSlowFile(drives.WriteFile(QStringLiteral("C:\\big.bin"), QByteArray()));
        drives.WriteFile(QStringLiteral("D:\\big.bin"), "previous copy");
        // This platform cancels at the first progress report that shows bytes copied.
        CancellingPlatform platform(drives.Table());
        // A cancelled copy also returns 0, just like a failed one.
        QCOMPARE(platform.ShellFileOperation(FO_COPY, QStringLiteral("C:\\big.bin"),
                                             QStringLiteral("D:\\")),
                 0);
        QCOMPARE(platform.LastShellError(), 0); // aborted, not failed
        // Progress was reported, so the cancel really came during the copy and not before it
        // started.
        QVERIFY(platform.intUpdates > 0);
        // The earlier target is left whole, and no partial file or temporary sits beside it.
        QCOMPARE(ReadAll(drives.Host(QStringLiteral("D:\\big.bin"))), QByteArray("previous copy"));
        QCOMPARE(TreeOf(drives.Root(QLatin1Char('D'))), QStringList{QStringLiteral("/big.bin")});
    }

    void failedCopyKeepsThePreviousTarget()
    {
        // A folder copied onto an earlier copy whose folder cannot take any new name.
        TestDrives drives(QStringLiteral("C;D"));
        drives.WriteFile(QStringLiteral("C:\\Src\\a.txt"), "new a");
        drives.WriteFile(QStringLiteral("D:\\Src\\a.txt"), "old a");
        const QString strFolder = drives.Host(QStringLiteral("D:\\Src"));
        // An immutable folder refuses every new name, even to root.
        if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), strFolder}) != 0)
            QSKIP("chattr +i is not available here");
        // The destructor clears the immutable flag on every exit, including an early return from a
        // failed check, so the temporary folder can be removed afterwards.
        struct Restore
        {
            QString path;
            ~Restore()
            {
                QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), path});
            }
        } restore{strFolder};
        // Setting +i needs privileges a plain user lacks, so reaching this line means the folder
        // is really immutable.
        Platform platform(drives.Table());
        QCOMPARE(
            platform.ShellFileOperation(FO_COPY, QStringLiteral("C:\\Src"), QStringLiteral("D:\\")),
            0);
        // The replacement file for a.txt cannot be created in an immutable folder.
        QCOMPARE(platform.LastShellError(), FileErrorCode::PermissionDenied);
        QCOMPARE(ReadAll(strFolder + QStringLiteral("/a.txt")), QByteArray("old a"));
        // Only a.txt: no temporary name was left there either.
        QCOMPARE(TreeOf(strFolder), QStringList{QStringLiteral("/a.txt")});
    }

    // New files, a fresh folder and a single file added to it all land under their final names,
    // with nothing else left on D.
    void newFilesLandWholeWithoutTemporaries()
    {
        TestDrives drives(QStringLiteral("C;D"));
        // 3 MiB and 17 bytes, so the end is a short piece after whole megabytes.
        QByteArray big(3 * 1024 * 1024 + 17, Qt::Uninitialized);
        // The pattern i*7 + i/4096 differs between 4 KiB blocks: byte 0 is 0 and byte 4096 is
        // 28673 mod 256 = 1, so a block placed at the wrong offset would fail the comparison.
        for (qsizetype i = 0; i < big.size(); ++i)
            big[i] = char(i * 7 + i / 4096);
        drives.WriteFile(QStringLiteral("C:\\Src\\big.bin"), big);
        drives.WriteFile(QStringLiteral("C:\\Src\\Sub\\small.txt"), "small");
        drives.WriteFile(QStringLiteral("C:\\one.txt"), "one");
        Platform platform(drives.Table());
        QCOMPARE(
            platform.ShellFileOperation(FO_COPY, QStringLiteral("C:\\Src"), QStringLiteral("D:\\")),
            -1);
        // D:\Src exists by now, so one.txt joins the copied tree.
        QCOMPARE(platform.ShellFileOperation(FO_COPY, QStringLiteral("C:\\one.txt"),
                                             QStringLiteral("D:\\Src")),
                 -1);
        QCOMPARE(ReadAll(drives.Host(QStringLiteral("D:\\Src\\big.bin"))), big);
        QCOMPARE(ReadAll(drives.Host(QStringLiteral("D:\\Src\\Sub\\small.txt"))),
                 QByteArray("small"));
        QCOMPARE(ReadAll(drives.Host(QStringLiteral("D:\\Src\\one.txt"))), QByteArray("one"));
        // Exactly these entries: no .vx-*.part temporary remains anywhere on D.
        QCOMPARE(TreeOf(drives.Root(QLatin1Char('D'))),
                 QStringList({QStringLiteral("/Src"), QStringLiteral("/Src/Sub"),
                              QStringLiteral("/Src/Sub/small.txt"), QStringLiteral("/Src/big.bin"),
                              QStringLiteral("/Src/one.txt")}));
    }

    void cancelledNewFileLeavesNothing()
    {
        // Like cancelledCopyKeepsThePreviousTarget, but with no earlier file at the target.
        TestDrives drives(QStringLiteral("C;D"));
        MakeSlowFile(drives.WriteFile(QStringLiteral("C:\\big.bin"), QByteArray()));
        // D:\B exists beforehand, so the tree check tests only the file.
        drives.MakeDir(QStringLiteral("D:\\B"));
        CancellingPlatform platform(drives.Table());
        QCOMPARE(platform.ShellFileOperation(FO_COPY, QStringLiteral("C:\\big.bin"),
                                             QStringLiteral("D:\\B")),
                 0);
        // Cancelled, not failed, so no error code is set.
        QCOMPARE(platform.LastShellError(), 0);
        // Neither a partial file under the target name nor the temporary is left.
        QCOMPARE(TreeOf(drives.Root(QLatin1Char('D'))), QStringList{QStringLiteral("/B")});
    }

    // Each pair is a source file and the folder it goes into; missing folders are made and
    // existing files replaced.
    void copiesPairsEachIntoItsOwnFolder()
    {
        TestDrives drives(QStringLiteral("C;D"));
        drives.WriteFile(QStringLiteral("C:\\P\\a.txt"), "new a");
        drives.WriteFile(QStringLiteral("C:\\P\\sub\\b.txt"), "new b");
        drives.WriteFile(QStringLiteral("C:\\P\\sub\\deep\\c.txt"), "new c");
        drives.WriteFile(QStringLiteral("D:\\Copy\\a.txt"), "old a");
        drives.WriteFile(QStringLiteral("D:\\Copy\\keep.txt"), "keep");
        Platform platform(drives.Table());
        // Starts holding 99, so the empty check below proves that the call clears the list rather
        // than leaving it as it was.
        QList<qsizetype> lstNotCopied{99};
        QCOMPARE(platform.ShellCopyFiles(
                     {{QStringLiteral("C:\\P\\a.txt"), QStringLiteral("D:\\Copy")},
                      {QStringLiteral("C:\\P\\sub\\b.txt"), QStringLiteral("D:\\Copy\\sub")},
                      {QStringLiteral("C:\\P\\sub\\deep\\c.txt"),
                       QStringLiteral("D:\\Copy\\sub\\deep")}},
                     &lstNotCopied),
                 -1);
        // The last error is 0 after a call where every pair succeeded.
        QCOMPARE(platform.LastShellError(), 0);
        // No index is listed when every pair was copied.
        QVERIFY(lstNotCopied.isEmpty());
        // keep.txt, named by no pair, stays beside the new files.
        QCOMPARE(TreeOf(drives.Host(QStringLiteral("D:\\Copy"))),
                 QStringList({QStringLiteral("/a.txt"), QStringLiteral("/keep.txt"),
                              QStringLiteral("/sub"), QStringLiteral("/sub/b.txt"),
                              QStringLiteral("/sub/deep"), QStringLiteral("/sub/deep/c.txt")}));
        QCOMPARE(ReadAll(drives.Host(QStringLiteral("D:\\Copy\\a.txt"))), QByteArray("new a"));
        QCOMPARE(ReadAll(drives.Host(QStringLiteral("D:\\Copy\\sub\\b.txt"))), QByteArray("new b"));
        QCOMPARE(ReadAll(drives.Host(QStringLiteral("D:\\Copy\\sub\\deep\\c.txt"))),
                 QByteArray("new c"));
        // An empty list has nothing to do and counts as done.
        QCOMPARE(platform.ShellCopyFiles({}), -1);
    }

    // Many pairs in many folders: more than one batch of renames, and the next files looked
    // at ahead of their turn. Every copy lands whole, and the job holds nothing open after.
    void manyPairsLandWholeAndHoldNothingOpen()
    {
        // 600 pairs over 40 folders, so each folder gets 15 files.
        TestDrives drives(QStringLiteral("C;D"));
        QList<QPair<QString, QString>> lstPairs;
        for (int i = 0; i < 600; ++i) {
            // i % 40 picks the folder and i names the file: i=123 gives \P\f3\n123.txt.
            const QString strFolder = QStringLiteral("\\P\\f%1").arg(i % 40);
            const QString strName = QStringLiteral("\\n%1.txt").arg(i);
            // Content is the index repeated 1 + i % 50 times: i=123 gives "123" 24 times, 72
            // bytes.
            drives.WriteFile(QStringLiteral("C:") + strFolder + strName,
                             QByteArray::number(i).repeated(1 + i % 50));
            // Every third file (i % 3 == 0, 200 in all) has an old copy for the copy to replace.
            if (i % 3 == 0)
                drives.WriteFile(QStringLiteral("D:\\Copy") + strFolder + strName, "old");
            lstPairs.append({QStringLiteral("C:") + strFolder + strName,
                             QStringLiteral("D:\\Copy") + strFolder});
        }
        // Counted before Platform exists, so the check below covers everything the job opened.
        const qsizetype intOpenBefore = OpenFiles();
        Platform platform(drives.Table());
        QList<qsizetype> lstNotCopied;
        QCOMPARE(platform.ShellCopyFiles(lstPairs, &lstNotCopied), -1);
        // Every pair succeeded.
        QVERIFY(lstNotCopied.isEmpty());
        // The files the copies replaced are let go of on a thread of their own.
        QTRY_COMPARE_WITH_TIMEOUT(OpenFiles(), intOpenBefore, 10000);
        // Every file, new or replaced, holds its full source content.
        for (int i = 0; i < 600; ++i) {
            QCOMPARE(ReadAll(drives.Host(QStringLiteral("D:\\Copy\\P\\f%1\\n%2.txt")
                                             .arg(i % 40)
                                             .arg(i))),
                     QByteArray::number(i).repeated(1 + i % 50));
        }
    }

    // One pair whose source is missing and one blocked by a folder do not stop the pairs after
    // them.
    void failedPairLeavesTheOthersIntact()
    {
        TestDrives drives(QStringLiteral("C;D"));
        drives.WriteFile(QStringLiteral("C:\\P\\a.txt"), "new a");
        drives.WriteFile(QStringLiteral("C:\\P\\x.txt"), "new x");
        drives.WriteFile(QStringLiteral("C:\\P\\c.txt"), "new c");
        drives.WriteFile(QStringLiteral("D:\\Copy\\a.txt"), "old a");
        drives.WriteFile(QStringLiteral("D:\\Copy\\c.txt"), "old c");
        // A folder stands where x.txt belongs: that pair cannot be completed.
        drives.WriteFile(QStringLiteral("D:\\Copy\\x.txt\\inside.txt"), "inside");
        // The target of the missing-source pair, which must stay untouched.
        drives.WriteFile(QStringLiteral("D:\\Gone\\m.txt"), "old m");
        Platform platform(drives.Table());
        QList<qsizetype> lstNotCopied;
        // Pair 1 has no source and pair 2 is blocked by a folder; pairs 0 and 3 can be done.
        QCOMPARE(platform.ShellCopyFiles(
                     {{QStringLiteral("C:\\P\\a.txt"), QStringLiteral("D:\\Copy")},
                      {QStringLiteral("C:\\P\\missing.txt"), QStringLiteral("D:\\Gone")},
                      {QStringLiteral("C:\\P\\x.txt"), QStringLiteral("D:\\Copy")},
                      {QStringLiteral("C:\\P\\c.txt"), QStringLiteral("D:\\Copy")}},
                     &lstNotCopied),
                 0);
        // The first failure is the one reported; the pairs after it were still copied.
        QCOMPARE(platform.LastShellError(), FileErrorCode::FileNotFound);
        // Zero-based indices into the pair list: the missing source and the blocked one.
        QCOMPARE(lstNotCopied, QList<qsizetype>({1, 2}));
        QCOMPARE(ReadAll(drives.Host(QStringLiteral("D:\\Copy\\a.txt"))), QByteArray("new a"));
        QCOMPARE(ReadAll(drives.Host(QStringLiteral("D:\\Copy\\c.txt"))), QByteArray("new c"));
        // The missing source removed nothing from its target folder.
        QCOMPARE(ReadAll(drives.Host(QStringLiteral("D:\\Gone\\m.txt"))), QByteArray("old m"));
        // The blocking folder and its content are kept.
        QCOMPARE(ReadAll(drives.Host(QStringLiteral("D:\\Copy\\x.txt\\inside.txt"))),
                 QByteArray("inside"));
        // Nothing else on D: no temporary left, and no file put in the blocking folder's place.
        QCOMPARE(TreeOf(drives.Root(QLatin1Char('D'))),
                 QStringList({QStringLiteral("/Copy"), QStringLiteral("/Copy/a.txt"),
                              QStringLiteral("/Copy/c.txt"), QStringLiteral("/Copy/x.txt"),
                              QStringLiteral("/Copy/x.txt/inside.txt"), QStringLiteral("/Gone"),
                              QStringLiteral("/Gone/m.txt")}));
    }

    // A cancel during the first pair leaves every target as it was and reports both pairs as not
    // copied.
    void abortedPairCopyReturnsZero()
    {
        TestDrives drives(QStringLiteral("C;D"));
        // 512 MiB, so the cancel comes while this file is still being copied.
        MakeSlowFile(drives.WriteFile(QStringLiteral("C:\\P\\big.bin"), QByteArray()));
        drives.WriteFile(QStringLiteral("C:\\P\\small.txt"), "new small");
        drives.WriteFile(QStringLiteral("D:\\Copy\\big.bin"), "previous big");
        drives.WriteFile(QStringLiteral("D:\\Copy\\small.txt"), "previous small");
        // Cancels at the first progress report that shows bytes copied.
        CancellingPlatform platform(drives.Table());
        QList<qsizetype> lstNotCopied;
        QCOMPARE(platform.ShellCopyFiles(
                     {{QStringLiteral("C:\\P\\big.bin"), QStringLiteral("D:\\Copy")},
                      {QStringLiteral("C:\\P\\small.txt"), QStringLiteral("D:\\Copy")}},
                     &lstNotCopied),
                 0);
        QCOMPARE(platform.LastShellError(), 0); // aborted, not failed
        // Both pairs are listed as not copied, and below both keep their previous content.
        QCOMPARE(lstNotCopied, QList<qsizetype>({0, 1}));
        QCOMPARE(ReadAll(drives.Host(QStringLiteral("D:\\Copy\\big.bin"))),
                 QByteArray("previous big"));
        QCOMPARE(ReadAll(drives.Host(QStringLiteral("D:\\Copy\\small.txt"))),
                 QByteArray("previous small"));
        QCOMPARE(TreeOf(drives.Host(QStringLiteral("D:\\Copy"))),
                 QStringList({QStringLiteral("/big.bin"), QStringLiteral("/small.txt")}));
    }

    // A source file named Sub meets a folder named Sub in the earlier copy: the call fails and the
    // folder is neither replaced nor changed.
    void copyOverAFolderOfTheSameNameFails()
    {
        TestDrives drives(QStringLiteral("C;D"));
        drives.WriteFile(QStringLiteral("C:\\Src\\Sub"), "a file where the copy has a folder");
        drives.WriteFile(QStringLiteral("D:\\Src\\Sub\\keep.txt"), "keep");
        Platform platform(drives.Table());
        QCOMPARE(
            platform.ShellFileOperation(FO_COPY, QStringLiteral("C:\\Src"), QStringLiteral("D:\\")),
            0);
        QVERIFY(platform.LastShellError() != 0);
        QCOMPARE(ReadAll(drives.Host(QStringLiteral("D:\\Src\\Sub\\keep.txt"))),
                 QByteArray("keep"));
        // D:\Src holds only the old folder: no file or temporary was put beside it.
        QCOMPARE(TreeOf(drives.Host(QStringLiteral("D:\\Src"))),
                 QStringList({QStringLiteral("/Sub"), QStringLiteral("/Sub/keep.txt")}));
    }

    // FOF_ALLOWUNDO sends deleted items to the trash; without it they go for good.
    void deleteToTrashOrForGood_data()
    {
        QTest::addColumn<int>("intFlags");
        QTest::addColumn<bool>("bTrashed");
        QTest::newRow("recycle bin") << (FOF_ALLOWUNDO | FOF_NOCONFIRMATION) << true;
        QTest::newRow("for good") << FOF_NOCONFIRMATION << false;
    }
    void deleteToTrashOrForGood()
    {
        QFETCH(int, intFlags);
        QFETCH(bool, bTrashed);
        // Deletes a file and a tree, then a second file of the same name, and checks where they
        // went.
        TestDrives drives(QStringLiteral("C;D"));
        // A fresh home whose data folder does not exist yet.
        const QString strDataHome = drives.Base() + QStringLiteral("/home/.local/share");
        // The old value is saved and put back by RestoreEnv's destructor on every exit, so later
        // tests see it again.
        const QByteArray oldDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", strDataHome.toUtf8());
        struct RestoreEnv
        {
            QByteArray value;
            ~RestoreEnv() { qputenv("XDG_DATA_HOME", value); }
        } restoreEnv{oldDataHome};

        drives.WriteFile(QStringLiteral("D:\\B\\a.txt"), "file");
        drives.WriteFile(QStringLiteral("D:\\B\\Tree\\Sub\\x.txt"), "tree");
        drives.WriteFile(QStringLiteral("D:\\B\\Other\\a.txt"), "same name");
        Platform platform(drives.Table());
        platform.ShellFileOperationFlags = intFlags;
        // A file and a whole tree in one NUL-joined list.
        QCOMPARE(platform.ShellFileOperation(FO_DELETE,
                                             QStringLiteral("D:\\B\\a.txt") + QChar(0) +
                                                 QStringLiteral("D:\\B\\Tree"),
                                             QString()),
                 -1);
        // A second a.txt, deleted after the first one already sits in the trash.
        QCOMPARE(platform.ShellFileOperation(FO_DELETE, QStringLiteral("D:\\B\\Other\\a.txt"),
                                             QString()),
                 -1);
        // Only the folder Other remains, now empty.
        QCOMPARE(TreeOf(drives.Host(QStringLiteral("D:\\B"))),
                 QStringList{QStringLiteral("/Other")});

        const QString strTrash = strDataHome + QStringLiteral("/Trash");
        // HomeTrash follows XDG_DATA_HOME, as the freedesktop trash layout places it at
        // $XDG_DATA_HOME/Trash.
        QCOMPARE(Trash::HomeTrash(), strTrash);
        if (!bTrashed) {
            // Deleting for good never creates the trash folder.
            QVERIFY(!QDir(strTrash).exists());
            return;
        }
        QCOMPARE(ReadAll(strTrash + QStringLiteral("/files/a.txt")), QByteArray("file"));
        // The name clash with the first a.txt in files/ gives the second one the name a.txt.2.
        QCOMPARE(ReadAll(strTrash + QStringLiteral("/files/a.txt.2")), QByteArray("same name"));
        QCOMPARE(ReadAll(strTrash + QStringLiteral("/files/Tree/Sub/x.txt")), QByteArray("tree"));
        // The info file for a trashed item is its name in files/ plus .trashinfo.
        const QByteArray info = ReadAll(strTrash + QStringLiteral("/info/a.txt.2.trashinfo"));
        // The header, then Path as the absolute original path percent-encoded with '/' kept, then
        // DeletionDate.
        QVERIFY2(info.startsWith("[Trash Info]\nPath=" +
                                 QUrl::toPercentEncoding(
                                     drives.Host(QStringLiteral("D:\\B\\Other\\a.txt")), "/") +
                                 "\nDeletionDate="),
                 info.constData());
    }

    void deleteOnAnotherFileSystemUsesItsOwnTrash()
    {
        // /dev/shm is usually a separate in-memory file system; the st_dev check below confirms
        // that it differs from the drives' file system, or the test is skipped.
        QTemporaryDir other(QStringLiteral("/dev/shm/vx-trash-XXXXXX"));
        struct stat stOther, stHome;
        TestDrives drives(QStringLiteral("C;D"));
        if (!other.isValid() || stat(QFile::encodeName(other.path()).constData(), &stOther) != 0 ||
            stat(QFile::encodeName(drives.Base()).constData(), &stHome) != 0 ||
            stOther.st_dev == stHome.st_dev)
            QSKIP("no second file system (/dev/shm) to delete on");
        const QByteArray oldDataHome = qgetenv("XDG_DATA_HOME");
        // The home trash is pointed inside the test base, so the check at the end can see that it
        // was never used.
        qputenv("XDG_DATA_HOME", (drives.Base() + QStringLiteral("/share")).toUtf8());
        // The trash at the top of the other file system, .Trash-<uid>, with /dev/shm as that top.
        const QString strTrash = QStringLiteral("/dev/shm/.Trash-%1").arg(getuid());
        // Remembered so that Cleanup removes the trash folder only when this test created it.
        const bool bTrashExisted = QDir(strTrash).exists();
        // Named after the unique temporary folder, so it cannot clash with entries already in the
        // shared trash.
        const QString strName = QFileInfo(other.path()).fileName() + QStringLiteral(".txt");
        // Puts XDG_DATA_HOME back and removes this test's trashed file and info on every exit.
        struct Cleanup
        {
            QByteArray dataHome;
            QString trash, name;
            bool existed;
            ~Cleanup()
            {
                qputenv("XDG_DATA_HOME", dataHome);
                QFile::remove(trash + QStringLiteral("/files/") + name);
                QFile::remove(trash + QStringLiteral("/info/") + name +
                              QStringLiteral(".trashinfo"));
                if (!existed)
                    QDir(trash).removeRecursively();
            }
        } cleanup{oldDataHome, strTrash, strName, bTrashExisted};

        QFile file(other.path() + QLatin1Char('/') + strName);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("elsewhere");
        file.close();
        // C is the host root and R the folder on the other file system, marked as a ramdisk.
        Platform platform(DriveTable::Parse(QStringLiteral("C=/;R=") + other.path() +
                                            QStringLiteral(":ramdisk")));
        QCOMPARE(
            platform.ShellFileOperation(FO_DELETE, QStringLiteral("R:\\") + strName, QString()),
            -1);
        // The original is gone from its place.
        QVERIFY(!QFile::exists(file.fileName()));
        QCOMPARE(ReadAll(strTrash + QStringLiteral("/files/") + strName), QByteArray("elsewhere"));
        // Paths in a trash at the top of a file system are relative to that top.
        const QByteArray info =
            ReadAll(strTrash + QStringLiteral("/info/") + strName + QStringLiteral(".trashinfo"));
        // mid(9) drops "/dev/shm/" (9 characters): for /dev/shm/vx-trash-abc the expected line is
        // Path=vx-trash-abc/vx-trash-abc.txt.
        QVERIFY2(info.contains("\nPath=" + QFile::encodeName(other.path().mid(9)) + '/' +
                               strName.toUtf8() + '\n'),
                 info.constData());
        // The home trash was not used at all.
        QVERIFY(!QDir(drives.Base() + QStringLiteral("/share/Trash")).exists());
    }

    void deleteOfAMissingItemFails()
    {
        // A missing item fails with FileNotFound, and a drive root is never deleted.
        TestDrives drives(QStringLiteral("C;D"));
        Platform platform(drives.Table());
        platform.ShellFileOperationFlags = FOF_NOCONFIRMATION;
        QCOMPARE(platform.ShellFileOperation(FO_DELETE, QStringLiteral("D:\\none"), QString()), 0);
        QCOMPARE(platform.LastShellError(), FileErrorCode::FileNotFound);
        // Deleting the drive root itself is refused with 0, and the root stays.
        QCOMPARE(platform.ShellFileOperation(FO_DELETE, QStringLiteral("D:\\"), QString()), 0);
        QVERIFY(QDir(drives.Root(QLatin1Char('D'))).exists());
    }

    // A wildcard source deletes only the matching names; "*.TXT" matches a.txt whatever the case.
    void deleteByWildcard()
    {
        TestDrives drives(QStringLiteral("C;D"));
        drives.WriteFile(QStringLiteral("D:\\B\\a.txt"));
        drives.WriteFile(QStringLiteral("D:\\B\\b.doc"));
        Platform platform(drives.Table());
        platform.ShellFileOperationFlags = FOF_NOCONFIRMATION;
        QCOMPARE(platform.ShellFileOperation(FO_DELETE, QStringLiteral("D:\\B\\*.TXT"), QString()),
                 -1);
        // b.doc does not match and stays.
        QCOMPARE(TreeOf(drives.Host(QStringLiteral("D:\\B"))),
                 QStringList{QStringLiteral("/b.doc")});
    }
    // A new file, a replaced file, and a new file copied by ShellCopyFiles.
    void copyIsOnTheDiskWhenTheCallReturns_data()
    {
        QTest::addColumn<bool>("bReplace");
        QTest::addColumn<bool>("bPairs");
        QTest::newRow("new file") << false << false;
        QTest::newRow("replaced file") << true << false;
        QTest::newRow("new file of a pair") << false << true;
    }
    void copyIsOnTheDiskWhenTheCallReturns()
    {
        QFETCH(bool, bReplace);
        QFETCH(bool, bPairs);
        TestDrives drives(QStringLiteral("C;D"));
        // 256 KiB of data, enough to have extents to inspect.
        drives.WriteFile(QStringLiteral("C:\\Src\\a.bin"), QByteArray(256 * 1024, 'a'));
        if (bReplace)
            drives.WriteFile(QStringLiteral("D:\\Src\\a.bin"), "old");
        Platform platform(drives.Table());
        if (bPairs)
            QCOMPARE(platform.ShellCopyFiles(
                         {{QStringLiteral("C:\\Src\\a.bin"), QStringLiteral("D:\\Src")}}),
                     -1);
        else
            QCOMPARE(platform.ShellFileOperation(FO_COPY, QStringLiteral("C:\\Src\\a.bin"),
                                                 QStringLiteral("D:\\Src")),
                     -1);
        // A caller stamps the source as backed up right after this: the copy's data must
        // have its place on the disk by then, not wait in memory for a later write-back.
        bool bKnown = false;
        // Checked at once after the call returns, before any later write-back could give the data
        // its place.
        const bool bWaits = WaitsForTheDisk(drives.Host(QStringLiteral("D:\\Src\\a.bin")), &bKnown);
        // Without FIEMAP there is no way to tell, so the test is skipped rather than passed.
        if (!bKnown)
            QSKIP("the file system does not tell where a file's data lies");
        QVERIFY(!bWaits);
        QCOMPARE(ReadAll(drives.Host(QStringLiteral("D:\\Src\\a.bin"))),
                 QByteArray(256 * 1024, 'a'));
    }

    // A 1 GiB file holding only 10 bytes of data must be copied with its holes, not written out in
    // full.
    void sparseFileKeepsItsHoles()
    {
        TestDrives drives(QStringLiteral("C;D"));
        const QString strSource = drives.WriteFile(QStringLiteral("C:\\sparse.bin"), QByteArray());
        {
            const int fd = open(QFile::encodeName(strSource).constData(), O_WRONLY);
            QVERIFY(fd >= 0);
            // "head" at 0 and "middle" at 512 MiB, with holes between them.
            QCOMPARE(pwrite(fd, "head", 4, 0), 4);
            QCOMPARE(pwrite(fd, "middle", 6, 512LL << 20), 6);
            QCOMPARE(ftruncate(fd, 1LL << 30), 0); // a hole at the end as well
            close(fd);
        }
        struct stat stSource;
        QCOMPARE(stat(QFile::encodeName(strSource).constData(), &stSource), 0);
        // st_blocks counts 512-byte units: when the blocks cover the whole size, this file system
        // made no holes and the test is skipped.
        if (qint64(stSource.st_blocks) * 512 >= stSource.st_size)
            QSKIP("the file system here keeps no holes");
        Platform platform(drives.Table());
        QCOMPARE(platform.ShellFileOperation(FO_COPY, QStringLiteral("C:\\sparse.bin"),
                                             QStringLiteral("D:\\")),
                 -1);
        const QString strCopy = drives.Host(QStringLiteral("D:\\sparse.bin"));
        struct stat stCopy;
        QCOMPARE(stat(QFile::encodeName(strCopy).constData(), &stCopy), 0);
        QCOMPARE(stCopy.st_size, stSource.st_size);
        // At most 1 MiB of blocks for 1 GiB of size shows that the holes were kept and not filled
        // with zeros.
        QVERIFY2(qint64(stCopy.st_blocks) * 512 <= 1024 * 1024,
                 qPrintable(QString::number(qint64(stCopy.st_blocks) * 512)));
        QFile copy(strCopy);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        // "head" followed by zeros from the hole after it.
        QCOMPARE(copy.read(6), QByteArray("head\0\0", 6));
        // From 2 bytes before "middle" to 2 bytes after it, so both edges of that data are
        // checked.
        QVERIFY(copy.seek((512LL << 20) - 2));
        QCOMPARE(copy.read(10), QByteArray("\0\0middle\0\0", 10));
        // Reading 8 bytes from 4 before the end gives only 4, and they must be zero: the size is
        // kept up to the end.
        QVERIFY(copy.seek((1LL << 30) - 4));
        QCOMPARE(copy.read(8), QByteArray(4, '\0'));
    }

    // Items without content to copy: a FIFO, a socket, and a link to a device node.
    void pipeDeviceOrSocketIsRefused_data()
    {
        QTest::addColumn<QString>("strKind");
        QTest::newRow("pipe") << "pipe";
        QTest::newRow("socket") << "socket";
        QTest::newRow("link to a device") << "device";
    }
    void pipeDeviceOrSocketIsRefused()
    {
        QFETCH(QString, strKind);
        TestDrives drives(QStringLiteral("C;D"));
        drives.MakeDir(QStringLiteral("C:\\Src"));
        const QString strItem = drives.Host(QStringLiteral("C:\\Src\\item"));
        const QByteArray item = QFile::encodeName(strItem);
        // Only the socket row opens a descriptor; CloseSocket skips -1.
        int intSocket = -1;
        if (strKind == QLatin1String("pipe")) {
            QCOMPARE(mkfifo(item.constData(), 0644), 0);
        } else if (strKind == QLatin1String("device")) {
            // A link to /dev/null rather than a device node of its own.
            QVERIFY(QFile::link(QStringLiteral("/dev/null"), strItem));
        } else {
            // Binding a Unix socket at the path creates a socket entry there.
            intSocket = socket(AF_UNIX, SOCK_STREAM, 0);
            struct sockaddr_un address = {};
            address.sun_family = AF_UNIX;
            // sun_path holds about a hundred bytes, and a longer temporary path would not fit.
            if (size_t(item.size()) >= sizeof address.sun_path)
                QSKIP("the temporary folder's path is too long for a socket");
            // The path is shorter than sun_path, and the address was zeroed, so the path stays
            // NUL-terminated.
            std::memcpy(address.sun_path, item.constData(), size_t(item.size()));
            QCOMPARE(bind(intSocket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        }
        // Closes the socket on every exit from the test.
        struct CloseSocket
        {
            int fd;
            ~CloseSocket()
            {
                if (fd >= 0)
                    close(fd);
            }
        } closeSocket{intSocket};
        drives.WriteFile(QStringLiteral("C:\\Src\\file.txt"), "file");
        Platform platform(drives.Table());
        // Asked for by name it is an error, never a copy that "worked" with nothing written.
        QCOMPARE(platform.ShellFileOperation(FO_COPY, QStringLiteral("C:\\Src\\item"),
                                             QStringLiteral("D:\\B")),
                 0);
        // Each kind, asked for directly, fails with PathFileAccess; for the device row the link is
        // followed to /dev/null.
        QCOMPARE(platform.LastShellError(), FileErrorCode::PathFileAccess);
        // A link inside a tree is copied as a link, never followed.
        if (strKind != QLatin1String("device")) {
            // The pair form refuses the FIFO and the socket the same way.
            QCOMPARE(platform.ShellCopyFiles(
                         {{QStringLiteral("C:\\Src\\item"), QStringLiteral("D:\\B")}}),
                     0);
            QCOMPARE(platform.LastShellError(), FileErrorCode::PathFileAccess);
        }
        // Nothing at all was written below D:\B by either refused call.
        QCOMPARE(TreeOf(drives.Host(QStringLiteral("D:\\B"))), QStringList());
        // Inside a tree it has no content to keep and is passed over, as the walk does.
        QCOMPARE(
            platform.ShellFileOperation(FO_COPY, QStringLiteral("C:\\Src"), QStringLiteral("D:\\")),
            -1);
        // The device row's link inside the tree is copied as a link, so /item appears; a FIFO or
        // socket is passed over.
        const QStringList lstExpected =
            strKind == QLatin1String("device")
                ? QStringList({QStringLiteral("/file.txt"), QStringLiteral("/item")})
                : QStringList{QStringLiteral("/file.txt")};
        QCOMPARE(TreeOf(drives.Host(QStringLiteral("D:\\Src"))), lstExpected);
    }

    // The named item is itself a link, to a file or to a folder.
    void linkAsTheItemIsCopiedAsWhatItPointsAt_data()
    {
        QTest::addColumn<bool>("bFolder");
        QTest::newRow("link to a file") << false;
        QTest::newRow("link to a folder") << true;
    }
    void linkAsTheItemIsCopiedAsWhatItPointsAt()
    {
        QFETCH(bool, bFolder);
        TestDrives drives(QStringLiteral("C;D"));
        drives.WriteFile(QStringLiteral("C:\\Real\\a.txt"), "content");
        // A relative link inside Real, which must stay a link in the copy.
        QVERIFY(
            QFile::link(QStringLiteral("a.txt"), drives.Host(QStringLiteral("C:\\Real\\inner"))));
        const QString strTarget =
            drives.Host(bFolder ? QStringLiteral("C:\\Real") : QStringLiteral("C:\\Real\\a.txt"));
        // C:\Docs is an absolute link to the chosen target.
        QVERIFY(QFile::link(strTarget, drives.Host(QStringLiteral("C:\\Docs"))));
        Platform platform(drives.Table());
        // Records each source the copy took, by host path.
        CopiedLog log;
        QCOMPARE(platform.ShellFileOperation(FO_COPY, QStringLiteral("C:\\Docs"),
                                             QStringLiteral("D:\\B"), &log),
                 -1);
        const std::vector<CopiedSource> lstCopied = log.All();
        const QString strCopy = drives.Host(QStringLiteral("D:\\B\\Docs"));
        // The copy is real content, not a copy of the link.
        QVERIFY(!QFileInfo(strCopy).isSymLink());
        if (!bFolder) {
            QCOMPARE(ReadAll(strCopy), QByteArray("content"));
            // A single file gives a single record.
            QCOMPARE(int(lstCopied.size()), 1);
            return;
        }
        QVERIFY(QFileInfo(strCopy).isDir());
        QCOMPARE(TreeOf(strCopy),
                 QStringList({QStringLiteral("/a.txt"), QStringLiteral("/inner")}));
        QCOMPARE(ReadAll(strCopy + QStringLiteral("/a.txt")), QByteArray("content"));
        // Links inside the tree stay links.
        QVERIFY(QFileInfo(strCopy + QStringLiteral("/inner")).isSymLink());
        // What was copied is named by the path through the link, as the caller knows it.
        QCOMPARE(int(lstCopied.size()), 2);
        // Every record begins with the C:\Docs path, not with the Real path the link resolves to.
        for (const CopiedSource& copied : lstCopied)
            QVERIFY(copied.hostPath.startsWith(
                QFile::encodeName(drives.Host(QStringLiteral("C:\\Docs\\")))));
    }

    // A link whose target is another drive's root is refused rather than copying that whole drive
    // as a folder.
    void linkToADriveRootIsRefused()
    {
        TestDrives drives(QStringLiteral("C;D;E"));
        drives.WriteFile(QStringLiteral("E:\\whole.txt"));
        QVERIFY(
            QFile::link(drives.Root(QLatin1Char('E')), drives.Host(QStringLiteral("C:\\drive"))));
        Platform platform(drives.Table());
        QCOMPARE(platform.ShellFileOperation(FO_COPY, QStringLiteral("C:\\drive"),
                                             QStringLiteral("D:\\B")),
                 0);
        QCOMPARE(platform.LastShellError(), FileErrorCode::PathFileAccess);
        // Nothing named drive was made in D:\B.
        QCOMPARE(platform.PathKind(QStringLiteral("D:\\B\\drive")), 0);
    }

    void temporariesAreNeverListedOrCopied()
    {
        TestDrives drives(QStringLiteral("C;D"));
        drives.WriteFile(QStringLiteral("C:\\Src\\a.txt"), "a");
        // ".vx-" plus twelve characters plus ".part", and ".vx<digits>-<digits>.part", are taken
        // as the copy's temporaries.
        drives.WriteFile(QStringLiteral("C:\\Src\\.vx-0123456789ab.part"), "half a copy");
        drives.WriteFile(QStringLiteral("C:\\Src\\.vx4242-7.part"), "half of an older copy");
        // Names a user may well give are the user's.
        drives.WriteFile(QStringLiteral("C:\\Src\\.vx-notes.part"), "mine");
        drives.WriteFile(QStringLiteral("C:\\Src\\vx-0123456789ab.part"), "mine too");
        Platform platform(drives.Table());
        // Sorted names the user owns, kept by both the listing and the copy: ".vx-notes.part" does
        // not have the temporary form, and the last has no leading dot.
        const QStringList lstMine{QStringLiteral(".vx-notes.part"), QStringLiteral("a.txt"),
                                  QStringLiteral("vx-0123456789ab.part")};
        QStringList lstListed;
        // FindFiles leaves the two temporary names out of the listing.
        for (const FindData& data : platform.FindFiles(QStringLiteral("C:\\Src\\*.*")))
            lstListed << data.name;
        lstListed.sort();
        QCOMPARE(lstListed, lstMine);
        QCOMPARE(
            platform.ShellFileOperation(FO_COPY, QStringLiteral("C:\\Src"), QStringLiteral("D:\\")),
            -1);
        // Only files, hidden ones included and sorted by name, so the copy is compared with the
        // same three names.
        QStringList lstCopied = QDir(drives.Host(QStringLiteral("D:\\Src")))
                                    .entryList(QDir::Files | QDir::Hidden, QDir::Name);
        QCOMPARE(lstCopied, lstMine);
    }

    // Leftovers are cleared by both the tree copy and the pair copy, with and without a backup's
    // miss list.
    void leftoversOfAKilledCopyAreRemovedNextTime_data()
    {
        QTest::addColumn<bool>("bPairs");
        QTest::addColumn<bool>("bBackup");
        QTest::newRow("tree copy") << false << false;
        QTest::newRow("pairs") << true << false;
        QTest::newRow("tree copy into a backup folder") << false << true;
        QTest::newRow("pairs into a backup folder") << true << true;
    }
    void leftoversOfAKilledCopyAreRemovedNextTime()
    {
        QFETCH(bool, bPairs);
        QFETCH(bool, bBackup);
        TestDrives drives(QStringLiteral("C;D"));
        drives.WriteFile(QStringLiteral("C:\\Src\\a.txt"), "new a");
        drives.WriteFile(QStringLiteral("C:\\Src\\Sub\\b.txt"), "new b");
        drives.WriteFile(QStringLiteral("D:\\Src\\a.txt"), "old a");
        drives.WriteFile(QStringLiteral("D:\\Src\\Sub\\b.txt"), "old b");
        // What killed copies left: full-size files under temporary names, of this version
        // and of an older one, and a temporary link.
        drives.WriteFile(QStringLiteral("D:\\Src\\.vx-zzzzzzzzzzzz.part"), "left");
        drives.WriteFile(QStringLiteral("D:\\Src\\Sub\\.vx-000000000000.part"), "left");
        drives.WriteFile(QStringLiteral("D:\\Src\\Sub\\.vx31-2.part"), "left");
        // A temporary that is a link is a leftover as well.
        QVERIFY(QFile::link(QStringLiteral("b.txt"),
                            drives.Host(QStringLiteral("D:\\Src\\Sub\\.vx-111111111111.part"))));
        // One that another running copy still writes (it holds it locked) is left alone.
        const QString strBusy =
            drives.WriteFile(QStringLiteral("D:\\Src\\.vx-busybusybusy.part"), "busy");
        // This process holds an exclusive lock on the file, standing for another copy that is
        // still writing it.
        const int intBusy = open(QFile::encodeName(strBusy).constData(), O_RDONLY);
        QVERIFY(intBusy >= 0);
        // LOCK_NB makes the call fail instead of waiting, should the file already be locked.
        QCOMPARE(flock(intBusy, LOCK_EX | LOCK_NB), 0);
        // Closing the descriptor on every exit releases the lock.
        struct CloseBusy
        {
            int fd;
            ~CloseBusy() { close(fd); }
        } closeBusy{intBusy};
        drives.WriteFile(QStringLiteral("D:\\Src\\.vx-notes.part"), "the user's");
        Platform platform(drives.Table());
        // Only a backup says that the folders it writes are backup folders.
        std::vector<CopyMiss> lstMisses;
        std::vector<CopyMiss>* pMisses = bBackup ? &lstMisses : nullptr;
        if (bPairs)
            QCOMPARE(platform.ShellCopyFiles(
                         {{QStringLiteral("C:\\Src\\a.txt"), QStringLiteral("D:\\Src")},
                          {QStringLiteral("C:\\Src\\Sub\\b.txt"), QStringLiteral("D:\\Src\\Sub")}},
                         nullptr, 0, pMisses),
                     -1);
        else
            QCOMPARE(platform.ShellFileOperation(FO_COPY, QStringLiteral("C:\\Src"),
                                                 QStringLiteral("D:\\"), nullptr, pMisses),
                     -1);
        // In the backup rows no miss was recorded; in the others the list was never given and
        // stays empty.
        QVERIFY(lstMisses.empty());
        // The older form of name is ours only inside a backup folder: elsewhere (the user's
        // own folders a restore writes into) a file of the user's may be named like it.
        QStringList lstExpected({QStringLiteral("/.vx-busybusybusy.part"),
                                 QStringLiteral("/.vx-notes.part"), QStringLiteral("/Sub"),
                                 QStringLiteral("/Sub/b.txt"), QStringLiteral("/a.txt")});
        // Index 3 keeps the sorted order: "/Sub/.vx31-2.part" comes after "/Sub" and before
        // "/Sub/b.txt", since '.' sorts before 'b'.
        if (!bBackup)
            lstExpected.insert(3, QStringLiteral("/Sub/.vx31-2.part"));
        QCOMPARE(TreeOf(drives.Host(QStringLiteral("D:\\Src"))), lstExpected);
        // The new b.txt replaced the old one despite the leftovers beside it.
        QCOMPARE(ReadAll(drives.Host(QStringLiteral("D:\\Src\\Sub\\b.txt"))), QByteArray("new b"));
    }

    // With SCF_VANISHEDISDONE, a source missing since the listing, file or whole folder, counts as
    // done and not as a failure.
    void fileGoneSinceTheListingIsNothingToCopy()
    {
        TestDrives drives(QStringLiteral("C;D"));
        drives.WriteFile(QStringLiteral("C:\\P\\a.txt"), "new a");
        drives.WriteFile(QStringLiteral("D:\\Copy\\gone.txt"), "old copy");
        Platform platform(drives.Table());
        // Starts holding 99, so the check below proves that the call cleared the list.
        QList<qsizetype> lstNotCopied{99};
        QCOMPARE(platform.ShellCopyFiles(
                     {{QStringLiteral("C:\\P\\gone.txt"), QStringLiteral("D:\\Copy")},
                      {QStringLiteral("C:\\P\\Gone\\x.txt"), QStringLiteral("D:\\Copy\\Gone")},
                      {QStringLiteral("C:\\P\\a.txt"), QStringLiteral("D:\\Copy")}},
                     &lstNotCopied, SCF_VANISHEDISDONE),
                 -1);
        // No error was set for the missing sources.
        QCOMPARE(platform.LastShellError(), 0);
        QVERIFY(lstNotCopied.isEmpty());
        QCOMPARE(ReadAll(drives.Host(QStringLiteral("D:\\Copy\\a.txt"))), QByteArray("new a"));
        // The copy of a vanished source is kept, not removed.
        QCOMPARE(ReadAll(drives.Host(QStringLiteral("D:\\Copy\\gone.txt"))),
                 QByteArray("old copy"));
    }

    // A tree whose paths are longer than PATH_MAX is copied, copied into, and deleted.
    void treeDeeperThanThePathLimit()
    {
        TestDrives drives(QStringLiteral("C;D"));
        drives.MakeDir(QStringLiteral("C:\\Deep"));
        const QList<QByteArray> lstNames = MakeDeepFolders(drives.Host(QStringLiteral("C:\\Deep")));
        // More than 20 folders of over 200 bytes each puts the path well past PATH_MAX, which is
        // 4096 on Linux.
        QVERIFY(lstNames.size() > 20);
        Platform platform(drives.Table());
        QCOMPARE(platform.ShellFileOperation(FO_COPY, QStringLiteral("C:\\Deep"),
                                             QStringLiteral("D:\\")),
                 -1);
        // Read back by walking down, since the whole path is too long for a single open.
        QCOMPARE(ReadDeep(drives.Host(QStringLiteral("D:\\Deep")), lstNames, "bottom.txt"),
                 QByteArray("deep"));
        // A single deep file into its deep folder, as an update copies it.
        QString strDeepSource = QStringLiteral("C:\\Deep");
        QString strDeepCopy = QStringLiteral("D:\\Deep");
        for (const QByteArray& name : lstNames) {
            strDeepSource += QLatin1Char('\\') + QString::fromLatin1(name);
            strDeepCopy += QLatin1Char('\\') + QString::fromLatin1(name);
        }
        // PathKind also takes paths this long.
        QCOMPARE(platform.PathKind(strDeepCopy), 1);
        QCOMPARE(platform.PathKind(strDeepCopy + QStringLiteral("\\bottom.txt")), 2);
        // Confirms that the host path of the source folder alone is already over PATH_MAX.
        QVERIFY(QFile::encodeName(drives.Host(strDeepSource)).size() > PATH_MAX);
        // A new folder at the bottom of the copy, so a deep pair can be tested.
        platform.MakeDir(strDeepCopy + QStringLiteral("\\more"));
        QCOMPARE(platform.PathKind(strDeepCopy + QStringLiteral("\\more")), 1);
        // One deep file into the new deep folder, the way an update copies a changed file.
        QCOMPARE(platform.ShellCopyFiles({{strDeepSource + QStringLiteral("\\bottom.txt"),
                                           strDeepCopy + QStringLiteral("\\more")}}),
                 -1);
        QList<QByteArray> lstMore = lstNames;
        lstMore << "more";
        QCOMPARE(ReadDeep(drives.Host(QStringLiteral("D:\\Deep")), lstMore, "bottom.txt"),
                 QByteArray("deep"));
        // And the whole tree goes again for good.
        platform.ShellFileOperationFlags = FOF_NOCONFIRMATION;
        QCOMPARE(platform.ShellFileOperation(FO_DELETE, QStringLiteral("D:\\Deep"), QString()), -1);
        // D's root is empty again.
        QCOMPARE(TreeOf(drives.Root(QLatin1Char('D'))), QStringList());
        // The source goes as well: the temporary folder cannot remove a tree this deep.
        QCOMPARE(platform.ShellFileOperation(FO_DELETE, QStringLiteral("C:\\Deep"), QString()), -1);
    }

    // Folder modes are copied, kept on a read-only folder that is written into, and put back when
    // a copy finds them changed.
    void foldersKeepTheirModes()
    {
        TestDrives drives(QStringLiteral("C;D"));
        drives.WriteFile(QStringLiteral("C:\\Src\\Shared\\a.txt"), "a");
        drives.WriteFile(QStringLiteral("C:\\Src\\Locked\\b.txt"), "b");
        const QString strShared = drives.Host(QStringLiteral("C:\\Src\\Shared"));
        const QString strLocked = drives.Host(QStringLiteral("C:\\Src\\Locked"));
        // 0750 keeps others out, and 0555 takes write permission away from everyone.
        QCOMPARE(chmod(QFile::encodeName(strShared).constData(), 0750), 0);
        QCOMPARE(chmod(QFile::encodeName(strLocked).constData(), 0555), 0);
        // Gives the source Locked folder back its write permission on every exit, so the temporary
        // folder can be removed.
        struct Unlock
        {
            QString path;
            ~Unlock() { chmod(QFile::encodeName(path).constData(), 0755); }
        } unlock{strLocked};
        // Returns the permission and special bits (07777) of the host file behind a DOS path, or
        // -1 when stat fails.
        auto modeOf = [&](const QString& strDos) {
            struct stat stInfo;
            return stat(QFile::encodeName(drives.Host(strDos)).constData(), &stInfo) == 0
                       ? int(stInfo.st_mode & 07777)
                       : -1;
        };
        Platform platform(drives.Table());
        QCOMPARE(
            platform.ShellFileOperation(FO_COPY, QStringLiteral("C:\\Src"), QStringLiteral("D:\\")),
            -1);
        QCOMPARE(modeOf(QStringLiteral("D:\\Src\\Shared")), 0750);
        // The read-only mode was copied too, after the copy had finished writing into the folder.
        QCOMPARE(modeOf(QStringLiteral("D:\\Src\\Locked")), 0555);
        // A copy into a read-only folder of the copy still lands, and the folder keeps
        // its mode afterwards.
        drives.WriteFile(QStringLiteral("C:\\new.txt"), "new");
        // The source folder is opened up only long enough to add c.txt, then locked again.
        QCOMPARE(chmod(QFile::encodeName(strLocked).constData(), 0755), 0);
        drives.WriteFile(QStringLiteral("C:\\Src\\Locked\\c.txt"), "c");
        QCOMPARE(chmod(QFile::encodeName(strLocked).constData(), 0555), 0);
        // The copy's Locked folder is 0555, so the new file has to land in a folder that is not
        // writable.
        QCOMPARE(platform.ShellCopyFiles({{QStringLiteral("C:\\Src\\Locked\\c.txt"),
                                           QStringLiteral("D:\\Src\\Locked")}}),
                 -1);
        QCOMPARE(ReadAll(drives.Host(QStringLiteral("D:\\Src\\Locked\\c.txt"))), QByteArray("c"));
        QCOMPARE(modeOf(QStringLiteral("D:\\Src\\Locked")), 0555);
        // A folder left private by an interrupted copy is mended by the next one.
        QCOMPARE(
            chmod(QFile::encodeName(drives.Host(QStringLiteral("D:\\Src\\Shared"))).constData(),
                  0700),
            0);
        // A pair copy into the folder sets its mode back to the source's 0750.
        QCOMPARE(platform.ShellCopyFiles({{QStringLiteral("C:\\Src\\Shared\\a.txt"),
                                           QStringLiteral("D:\\Src\\Shared")}}),
                 -1);
        QCOMPARE(modeOf(QStringLiteral("D:\\Src\\Shared")), 0750);
        // The same damage again, this time mended by a tree copy.
        QCOMPARE(
            chmod(QFile::encodeName(drives.Host(QStringLiteral("D:\\Src\\Shared"))).constData(),
                  0700),
            0);
        QCOMPARE(
            platform.ShellFileOperation(FO_COPY, QStringLiteral("C:\\Src"), QStringLiteral("D:\\")),
            -1);
        QCOMPARE(modeOf(QStringLiteral("D:\\Src\\Shared")), 0750);
        // Gives the copy's Locked folder write permission, so it can be removed.
        QCOMPARE(
            chmod(QFile::encodeName(drives.Host(QStringLiteral("D:\\Src\\Locked"))).constData(),
                  0755),
            0);
    }

    // A verified copy keeps each file closed under its temporary name until it has read it
    // back. Another copy into that folder meanwhile (a second command, the schedule) clears
    // the leftovers of killed runs there: the waiting file is no leftover and must stay.
    void verifiedFileWaitingForItsReadBackStays_data()
    {
        // The second copy either is a plain one or passes a miss list, which marks it as a backup.
        QTest::addColumn<bool>("bIntoBackupFolder");
        QTest::newRow("another copy") << false;
        QTest::newRow("another copy into a backup folder") << true;
    }
    void verifiedFileWaitingForItsReadBackStays()
    {
        QFETCH(bool, bIntoBackupFolder);
        // No drive spec is given; the table is built from the C and D roots by hand.
        TestDrives drives;
        const QString strRootD = drives.Root(QLatin1Char('D'));
        Platform platform(DriveTable::Parse(
            QStringLiteral("C=%1;D=%2").arg(drives.Root(QLatin1Char('C')), strRootD)));
        drives.WriteFile(QStringLiteral("C:\\Src\\a.txt"), "alpha");
        drives.WriteFile(QStringLiteral("C:\\Other\\b.txt"), "beta");
        const QString strDest = strRootD + QStringLiteral("/B");
        QVERIFY(QDir().mkpath(strDest));
        // Collects which files the verified copy confirmed or failed.
        CopyVerify::Session session;
        std::vector<CopyMiss> lstMisses;
        std::unique_ptr<CopyFeed> feed;
        {
            // Only StartCopyFeed runs while the session is armed; the scope ends before the second
            // copy is made.
            const CopyVerify::Armed armed(&session);
            feed = platform.StartCopyFeed(0, &lstMisses);
        }
        QVERIFY(feed);
        // Add takes encoded host byte paths, a source file and a target folder.
        feed->Add(DriveTable::EncodeHostPath(drives.Host(QStringLiteral("C:\\Src\\a.txt"))),
                  DriveTable::EncodeHostPath(strDest));
        const QStringList lstTempFilter{QStringLiteral(".vx-*.part")};
        // Waits until exactly one temporary shows up: the fed file written and waiting for its
        // read-back.
        QTRY_COMPARE(QDir(strDest).entryList(lstTempFilter, QDir::Files | QDir::Hidden).size(), 1);
        // Its name is kept to check that this very file survives the second copy.
        const QString strWaiting =
            QDir(strDest).entryList(lstTempFilter, QDir::Files | QDir::Hidden).first();

        std::vector<CopyMiss> lstOtherMisses;
        // Another copy into the same folder, which clears leftovers there as it runs.
        QCOMPARE(
            platform.ShellCopyFiles({{QStringLiteral("C:\\Other\\b.txt"), QStringLiteral("D:\\B")}},
                                    nullptr, 0, bIntoBackupFolder ? &lstOtherMisses : nullptr),
            -1);
        QVERIFY2(QFile::exists(strDest + u'/' + strWaiting), qPrintable(strWaiting));

        QList<qsizetype> lstNotCopied;
        // Finishing reads the file back and renames it into place; -1 means every item was done.
        QCOMPARE(platform.FinishCopyFeed(std::move(feed), {}, &lstNotCopied, 0), -1);
        QVERIFY(lstNotCopied.isEmpty());
        QVERIFY(session.failed.empty());
        // The one fed file was verified.
        QCOMPARE(session.verified.size(), size_t(1));
        QCOMPARE(ReadAll(strDest + QStringLiteral("/a.txt")), QByteArray("alpha"));
        QCOMPARE(ReadAll(strDest + QStringLiteral("/b.txt")), QByteArray("beta"));
        // No temporary remains once the feed is finished.
        QVERIFY(QDir(strDest).entryList(lstTempFilter, QDir::Files | QDir::Hidden).isEmpty());
    }
};

// Provides main with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestShellFileOperation)
#include "tst_shellfileoperation.moc"
