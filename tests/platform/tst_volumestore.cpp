/*
 * Tests VolumeStore, which keeps per-file key and value records in a state folder under
 * XDG_STATE_HOME rather than on the files' own volume. Each test writes through Write, then calls
 * ForgetCache so the next Read must come from disk, as it would after a restart, and compares what
 * comes back. The records files stay in the temporary state folder for the whole run, so later
 * tests see what earlier ones wrote. Permission tests chmod a folder or file, capture the result,
 * and restore the permission before asserting. A failing check therefore leaves nothing locked for
 * later tests or for cleanup of the temporary folders.
 */
#include "platform/VolumeStore.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Records kept for files whose volume cannot carry them: what a restart reads back, what a
// deleted folder takes with it, and paths whose names are not UTF-8.
class TestVolumeStore : public QObject
{
    Q_OBJECT

    QTemporaryDir m_state;
    // Holds the files that records describe, kept apart from m_state so the store's own files
    // never mix with them; m_root is this folder's path as bytes.
    QTemporaryDir m_files;
    QByteArray m_root;

    // Creates an empty file with open so the byte path is used as given, including names that are
    // not UTF-8. Without O_TRUNC an existing file keeps its content. A failure to create is
    // ignored and the path is returned anyway.
    QByteArray MakeFile(const QByteArray& relative)
    {
        const QByteArray path = m_root + '/' + relative;
        const int fd = open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd >= 0)
            close(fd);
        return path;
    }

private slots:
    void initTestCase()
    {
        // Must run before any store call, so that the state folder resolves inside m_state.
        QStandardPaths::setTestModeEnabled(true);
        qputenv("XDG_STATE_HOME", QFile::encodeName(m_state.path()));
        m_root = QFile::encodeName(m_files.path());
        // The names "sub" and "subway" share a prefix, which lets
        // removingAFolderTakesOnlyWhatIsInside check that RemoveTree matches whole path
        // components.
        QVERIFY(mkdir((m_root + "/sub").constData(), 0755) == 0);
        QVERIFY(mkdir((m_root + "/subway").constData(), 0755) == 0);
    }

    // Clears cached records before each test function so nothing read or written by one test is
    // served from memory to the next.
    void init() { VolumeStore::ForgetCache(); }

    void recordsSurviveARestart_data()
    {
        QTest::addColumn<QByteArray>("relative");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("plain") << QByteArray("plain.txt") << QByteArray("1 2");
        // The lone byte 0xE9 is not valid UTF-8, so the path must round-trip as raw bytes.
        QTest::newRow("name not UTF-8") << QByteArray("caf\xE9.htm") << QByteArray("x");
        // The name and the value both carry tab, newline and percent, and the round trip must
        // return them byte for byte.
        QTest::newRow("tab, newline and percent") << QByteArray("a\tb\nc%d")
                                                  << QByteArray("v\tw\nx%y");
        // No file is created for this row, so Write must also accept a path that does not exist
        // yet.
        QTest::newRow("file not made yet") << QByteArray("sub/later.doc") << QByteArray("v");
    }
    void recordsSurviveARestart()
    {
        QFETCH(QByteArray, relative);
        QFETCH(QByteArray, value);
        // Only the "later" row skips MakeFile.
        const QByteArray path = relative.contains("later") ? m_root + '/' + relative
                                                           : MakeFile(relative);
        QVERIFY(VolumeStore::Write(path, "owner", value));
        VolumeStore::ForgetCache();
        QCOMPARE(VolumeStore::Read(path, "owner"), value);
        // A key that was never written reads back empty.
        QCOMPARE(VolumeStore::Read(path, "partial"), QByteArray());
        // Writing an empty value removes the record, and after a restart the key reads empty
        // again.
        QVERIFY(VolumeStore::Write(path, "owner", QByteArray()));
        VolumeStore::ForgetCache();
        QCOMPARE(VolumeStore::Read(path, "owner"), QByteArray());
    }

    void thePlaceIsInsideTheVolume()
    {
        VolumeStore::Place first, second;
        QVERIFY(VolumeStore::Locate(MakeFile("sub/a"), &first));
        // The file b is never created, and the path goes through "..". It must still land on the
        // same volume, with ".." resolved away in the relative part.
        QVERIFY(VolumeStore::Locate(m_root + "/sub/../sub/b", &second));
        QCOMPARE(first.volume, second.volume);
        QVERIFY(first.relative.endsWith("/sub/a"));
        QVERIFY(second.relative.endsWith("/sub/b"));
        // A path that is not absolute cannot be located.
        QVERIFY(!VolumeStore::Locate("relative/path", &first));
    }

    void removingAFolderTakesOnlyWhatIsInside()
    {
        const QByteArray inside = MakeFile("sub/in");
        const QByteArray sibling = MakeFile("subway/out");
        // Three records are written: one on the folder itself, one on a file inside it, and one on
        // a file in the sibling "subway". The sibling's path starts with the same text as "/sub".
        QVERIFY(VolumeStore::Write(m_root + "/sub", "partial", "1"));
        QVERIFY(VolumeStore::Write(inside, "partial", "1"));
        QVERIFY(VolumeStore::Write(sibling, "partial", "1"));
        QVERIFY(VolumeStore::RemoveTree(m_root + "/sub"));
        VolumeStore::ForgetCache();
        QCOMPARE(VolumeStore::Read(m_root + "/sub", "partial"), QByteArray());
        QCOMPARE(VolumeStore::Read(inside, "partial"), QByteArray());
        // The sibling survives because RemoveTree must not treat "/subway" as inside "/sub".
        QCOMPARE(VolumeStore::Read(sibling, "partial"), QByteArray("1"));
    }

    void aBatchWritesOnceAtItsEnd()
    {
        const QByteArray path = MakeFile("batched");
        VolumeStore::Place place;
        QVERIFY(VolumeStore::Locate(path, &place));
        {
            // The batch lasts until the end of this block, and the write made inside it must not
            // reach disk before then.
            VolumeStore::Batch batch;
            QVERIFY(VolumeStore::Write(path, "stamp", "42"));
            // Another process (a restart) does not see it before the batch ends.
            QFile file(QFile::decodeName(VolumeStore::StateFolder()) + QStringLiteral("/volumes"));
            // Concatenates every records file in the volumes folder, so the check does not depend
            // on which file the volume uses.
            QByteArray onDisk;
            for (const QString& name : QDir(file.fileName()).entryList(QDir::Files)) {
                QFile records(file.fileName() + QLatin1Char('/') + name);
                QVERIFY(records.open(QIODevice::ReadOnly));
                onDisk += records.readAll();
            }
            QVERIFY(!onDisk.contains("batched\t42"));
        }
        // Once the batch has ended, a read from disk must find the value.
        VolumeStore::ForgetCache();
        QCOMPARE(VolumeStore::Read(path, "stamp"), QByteArray("42"));
    }

    void anUnwritableStateFolderFailsTheWrite()
    {
        const QByteArray folder = VolumeStore::StateFolder() + "/volumes";
        // The first write succeeds and makes sure the volumes folder exists before its permission
        // is changed.
        QVERIFY(VolumeStore::Write(MakeFile("before"), "stamp", "1"));
        // 0500 leaves the folder readable but not writable.
        QVERIFY(chmod(folder.constData(), 0500) == 0);
        const bool bWritten = VolumeStore::Write(MakeFile("refused"), "stamp", "1");
        // Permission is restored before any skip or check, so later tests can still write.
        chmod(folder.constData(), 0700);
        if (geteuid() == 0)
            QSKIP("root writes into any folder");
        QVERIFY(!bWritten);
    }

    // A volume's file that is there but cannot be read holds records nobody can see now,
    // not an empty volume: every change to that volume fails, the file keeps every
    // record, and the store names it for the message.
    void anUnreadableFileIsNeverReplaced_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("write") << QStringLiteral("write");
        QTest::newRow("remove a record") << QStringLiteral("remove");
        QTest::newRow("remove a tree") << QStringLiteral("tree");
        QTest::newRow("write in a batch") << QStringLiteral("batch");
    }
    void anUnreadableFileIsNeverReplaced()
    {
        if (geteuid() == 0)
            QSKIP("root reads a file without read permission");
        QFETCH(QString, change);
        const QByteArray kept = MakeFile("kept.doc");
        QVERIFY(VolumeStore::Write(kept, "owner", "C:\\Docs\\kept.doc"));
        QVERIFY(VolumeStore::Write(MakeFile("sub/inside.doc"), "hash", "abc"));
        VolumeStore::Place place;
        QVERIFY(VolumeStore::Locate(kept, &place));
        const QByteArray file =
            VolumeStore::StateFolder() + "/volumes/" + place.volume + ".records";
        QFile records(QFile::decodeName(file));
        QVERIFY(records.open(QIODevice::ReadOnly));
        const QByteArray before = records.readAll();
        records.close();
        QVERIFY(before.contains("kept.doc"));
        // ForgetCache forces the next change to read the records file from disk. Emptying the list
        // of unreadable files makes lstTold hold only what this change reports.
        VolumeStore::ForgetCache();
        VolumeStore::TakeUnreadableFiles();

        // 0200 keeps the file present but unreadable.
        QVERIFY(chmod(file.constData(), 0200) == 0);
        bool bChanged = true;
        const QByteArray added = MakeFile("added.doc");
        if (change == QStringLiteral("write")) {
            bChanged = VolumeStore::Write(added, "owner", "C:\\Docs\\added.doc");
        } else if (change == QStringLiteral("remove")) {
            bChanged = VolumeStore::Write(kept, "owner", QByteArray());
        } else if (change == QStringLiteral("tree")) {
            bChanged = VolumeStore::RemoveTree(m_root + "/sub");
        } else {
            VolumeStore::Batch batch;
            bChanged = VolumeStore::Write(added, "owner", "C:\\Docs\\added.doc");
            // In the batch row, bChanged is false if either the write or the commit reported
            // failure.
            bChanged = batch.Commit() && bChanged;
        }
        // The report is taken while the file is still unreadable, then the permission is restored
        // before checking.
        const QList<QByteArray> lstTold = VolumeStore::TakeUnreadableFiles();
        QVERIFY(chmod(file.constData(), 0600) == 0);

        QVERIFY(!bChanged);
        QVERIFY(records.open(QIODevice::ReadOnly));
        // The file must hold exactly the bytes it had before the change was attempted.
        QCOMPARE(records.readAll(), before);
        // Exactly one file is named, with its full path.
        QCOMPARE(lstTold, QList<QByteArray>{file});
        // Once it can be read again, the volume is whole and takes changes.
        QVERIFY(VolumeStore::Write(added, "owner", "C:\\Docs\\added.doc"));
        QCOMPARE(VolumeStore::Read(kept, "owner"), QByteArray("C:\\Docs\\kept.doc"));
        QCOMPARE(VolumeStore::Read(m_root + "/sub/inside.doc", "hash"), QByteArray("abc"));
    }

    // A whole state file (the drive letters, the last run's report) is written from what
    // was read of it: one that cannot be read is not replaced by what was made without it.
    void anUnreadableStateFileIsNeverReplaced()
    {
        if (geteuid() == 0)
            QSKIP("root reads a file without read permission");
        // The first write makes the file exist and be readable, so its content is known before it
        // is locked.
        QVERIFY(VolumeStore::WriteStateFile("drive-letters", "E\tuuid-1\n"));
        const QByteArray file = VolumeStore::StateFolder() + "/drive-letters";
        VolumeStore::TakeUnreadableFiles();
        QVERIFY(chmod(file.constData(), 0200) == 0);
        // Fails because the current content cannot be read first. The file keeps "E\tuuid-1\n",
        // and its path is reported once.
        const bool bWritten = VolumeStore::WriteStateFile("drive-letters", "F\tuuid-2\n");
        const QList<QByteArray> lstTold = VolumeStore::TakeUnreadableFiles();
        QVERIFY(chmod(file.constData(), 0600) == 0);
        QVERIFY(!bWritten);
        QCOMPARE(VolumeStore::ReadStateFile("drive-letters"), QByteArray("E\tuuid-1\n"));
        QCOMPARE(lstTold, QList<QByteArray>{file});
        // Once readable again, the same write goes through.
        QVERIFY(VolumeStore::WriteStateFile("drive-letters", "F\tuuid-2\n"));
        QCOMPARE(VolumeStore::ReadStateFile("drive-letters"), QByteArray("F\tuuid-2\n"));
    }
};

QTEST_GUILESS_MAIN(TestVolumeStore)
#include "tst_volumestore.moc"
