/*
 * Checks that CopiedLog gives back every added CopiedSource once, whole and in order, in chunks of
 * at most ChunkRecords. Once the count reaches a chunk, the records go to a file the process holds
 * under XDG_STATE_HOME/vaultrix. Record rebuilds the same record from its index, so the reader can
 * recompute what it expects. FilesHeldIn counts open descriptors pointing into a folder. The test
 * points XDG_STATE_HOME at a temporary folder, which it may make read-only so that only memory can
 * hold the records.
 */
#include "platform/CopiedLog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

CopiedSource Record(size_t i)
{
    // Names are bytes: a path that is no valid UTF-8 and holds a NUL-free odd byte.
    QByteArray path = "/src/folder " + QByteArray::number(qulonglong(i / 100)) + "/f\xff\x01" +
                      QByteArray::number(qulonglong(i));
    // Each field is derived from i. For example, i=250 gives folder 2, size 250 and inode 261. For
    // i of 3 or more, mtimeNs no longer fits in 32 bits.
    return {path, qint64(i) * 1000000007, qint64(i % 4096), quint64(i + 11), quint64(0x801)};
}

bool Same(const CopiedSource& a, const CopiedSource& b)
{
    return a.hostPath == b.hostPath && a.mtimeNs == b.mtimeNs && a.size == b.size &&
           a.inode == b.inode && a.device == b.device;
}

// The unnamed files this process holds in folder.
int FilesHeldIn(const QByteArray& folder)
{
    int intHeld = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& strFd : fds.entryList(QDir::Files | QDir::System)) {
        char target[4096];
        const QByteArray link = QFile::encodeName(fds.filePath(strFd));
        // readlink writes no closing NUL, so the target is taken by its returned length. The link
        // of an unlinked file still begins with its folder, so unnamed files are counted.
        const ssize_t intLen = readlink(link.constData(), target, sizeof target - 1);
        if (intLen > 0 && QByteArray(target, intLen).startsWith(folder + '/'))
            ++intHeld;
    }
    return intHeld;
}

} // namespace

class tst_copiedlog : public QObject
{
    Q_OBJECT

private slots:
    // Every record comes back once, whole and in order, however many there are; past a
    // chunk they wait in a file of the user's own state folder, not in memory.
    void recordsComeBackInOrder_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("stateFolderWritable");
        const int intChunk = int(CopiedLog::ChunkRecords);
        QTest::newRow("none") << 0 << true;
        QTest::newRow("one") << 1 << true;
        QTest::newRow("one short of a chunk") << intChunk - 1 << true;
        QTest::newRow("a chunk") << intChunk << true;
        QTest::newRow("three chunks and some") << 3 * intChunk + 5 << true;
        // With the state folder read-only, the records can only stay in memory.
        QTest::newRow("no state folder to write: memory") << 2 * intChunk + 3 << false;
    }

    void recordsComeBackInOrder()
    {
        QFETCH(int, count);
        QFETCH(bool, stateFolderWritable);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray base = QFile::encodeName(dir.path()) + "/state";
        QVERIFY(mkdir(base.constData(), 0700) == 0);
        if (!stateFolderWritable)
            QVERIFY(chmod(base.constData(), 0500) == 0);
        qputenv("XDG_STATE_HOME", base);

        {
            CopiedLog log;
            for (int i = 0; i < count; ++i)
                log.Add(Record(size_t(i)));
            QCOMPARE(log.Count(), size_t(count));
            // A spill is expected exactly at count >= ChunkRecords with a writable folder, so one
            // short of a chunk stays in memory.
            const bool bSpilled = stateFolderWritable && count >= int(CopiedLog::ChunkRecords);
            QCOMPARE(FilesHeldIn(base + "/vaultrix") > 0, bSpilled);

            size_t intSeen = 0;
            size_t intLargestChunk = 0;
            bool bAllSame = true;
            // intSeen runs on across chunks, so Record(intSeen) checks the order across chunk
            // boundaries as well as within them.
            QVERIFY(log.ForEachChunk([&](const std::vector<CopiedSource>& lstChunk) {
                intLargestChunk = std::max(intLargestChunk, lstChunk.size());
                for (const CopiedSource& copied : lstChunk)
                    bAllSame = bAllSame && Same(copied, Record(intSeen++));
            }));
            QCOMPARE(intSeen, size_t(count));
            QVERIFY(bAllSame);
            // Chunk size is bounded only for spilled logs; records held in memory may come back in
            // one larger chunk.
            if (stateFolderWritable)
                QVERIFY(intLargestChunk <= CopiedLog::ChunkRecords);

            // A retry starts the log again.
            log.Clear();
            QCOMPARE(log.Count(), size_t(0));
            log.Add(Record(7));
            const std::vector<CopiedSource> lstAgain = log.All();
            QCOMPARE(lstAgain.size(), size_t(1));
            QVERIFY(Same(lstAgain[0], Record(7)));
        }
        // Nothing of it outlives the log.
        QCOMPARE(FilesHeldIn(base + "/vaultrix"), 0);
        QCOMPARE(QDir(QFile::decodeName(base + "/vaultrix")).entryList(QDir::Files | QDir::Hidden).size(), 0);
        // Write permission is given back so that QTemporaryDir can remove the folder.
        chmod(base.constData(), 0700);
    }
};

QTEST_GUILESS_MAIN(tst_copiedlog)
#include "tst_copiedlog.moc"
