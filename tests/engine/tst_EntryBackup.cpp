/*
 * Drives the backup engine through an EngineFixture whose drive letters map to host folders, and
 * checks the copies, the catalogue records, the archive attributes and the message boxes that
 * result. Each test builds its own fixture, writes source files, adds entries with AddEntry and
 * runs BackupEntry, often several times with the fixture clock advanced in between so that a
 * renewed stamp can be told from the old one. The AfterCopy hook, bAbortCopies and scripted
 * prompter answers inject a change, an abort or a reply at the point where the engine reacts to
 * it. Read returns a placeholder for an absent file, so a missing copy fails a comparison visibly.
 */
#include "display/EntryState.h"
#include "engine/FolderState.h"
#include "engine/PathFunctions.h"
#include "tests/engine/EngineFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

// Backing up files and folders on a real drive table: what is copied, where it lands,
// what the record says afterwards, and which archive attributes are cleared.
class tst_EntryBackup : public QObject
{
    Q_OBJECT

private slots:
    // Test mode points the standard locations at test folders, so no test touches the user's real
    // settings.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void FirstBackupCopiesAndStamps();
    void UnchangedFileIsNotCopiedButDateRenewed();
    void EmptyDateForcesCopy();
    void ChangedFileIsCopiedAgain();
    void CdromSourceCopiedEveryTime();
    void ScheduleMarkSurvives_data();
    void ScheduleMarkSurvives();
    void AbortedUpdateKeepsPreviousCopy();
    void FileWrittenDuringCopyStaysChanged();
    void ReadOnlySourcesAreStamped_data();
    void ReadOnlySourcesAreStamped();
    void FolderFirstCopy();
    void FolderUpdateCopiesChangedAndMissingFiles();
    void FolderUpdateRemovesWhatAKilledCopyLeft_data();
    void FolderUpdateRemovesWhatAKilledCopyLeft();
    void FolderUpdateOfManyFoldersSomeReadOnly();
    void FolderWrittenDuringCopyStaysChanged();
    void FolderUpdateWithAFailedFile();
    void FileInPlaceOfFolderCopy();
    void FolderUpdateReportsAndSkipsABlockedFolder_data();
    void FolderUpdateReportsAndSkipsABlockedFolder();
    void CancelledFolderUpdateKeepsTheRecord();
    void HostNamesAndLinksInAFolder();
    void NamesThatAreNotUtf8();
    void SourceLinkedToAFileIsStampedOnItsTarget_data();
    void SourceLinkedToAFileIsStampedOnItsTarget();
    void FolderNamesWithEdgeBlanks();
    void MeasuringWalk();
    void WalkReadsTheArchiveAttribute();
    void EntryRemovedDuringCopy();
    void EntryRenamedDuringCopy_data();
    void EntryRenamedDuringCopy();
    void BackupAllSkipsMissingSource();
    void RowButtonReportsMissingSource();
    void OneSourceInTwoBackupFolders_data();
    void OneSourceInTwoBackupFolders();

private:
    static QByteArray Read(const QString& strHost);
};

QByteArray tst_EntryBackup::Read(const QString& strHost)
{
    QFile file(strHost);
    // An absent or unopenable file yields "<missing>" rather than an empty array, so a failed
    // comparison shows that the copy is not there at all.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void tst_EntryBackup::FirstBackupCopiesAndStamps()
{
    EngineFixture fx;
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    fx.drives.WriteFile(QStringLiteral("C:\\Docs\\Work\\report.doc"), "v1");
    const int i =
        fx.AddEntry(QStringLiteral("report.doc"), QStringLiteral("C:\\Docs\\Work\\report.doc"),
                    QStringLiteral("D:\\Backup"));
    fx.BackupEntry(i);

    // The copy keeps the source's path below the drive letter: C:\Docs\Work\report.doc lands as
    // D:\Backup\Docs\Work\report.doc.
    QCOMPARE(Read(fx.drives.Host(QStringLiteral("D:\\Backup\\Docs\\Work\\report.doc"))),
             QByteArray("v1"));
    // The record joins name, source, backup folder, final folder, copy path and stamp with the
    // separators < > | * ?, in the order ComposeEntry takes them. The stamp is the fixture clock's
    // time, not yet advanced.
    QCOMPARE(fx.catalogue.Record(i),
             QStringLiteral("report.doc<C:\\Docs\\Work\\report.doc>D:\\Backup|D:\\Backup\\Docs\\"
                            "Work*D:\\Backup\\Docs\\Work\\report.doc?2024/3/5 10:20:30"));
    // A completed copy clears the source's archive attribute and shows no box.
    QVERIFY(!fx.ArchiveSet(QStringLiteral("C:\\Docs\\Work\\report.doc")));
    QCOMPARE(fx.prompter.Boxes().size(), 0);
}

void tst_EntryBackup::UnchangedFileIsNotCopiedButDateRenewed()
{
    EngineFixture fx;
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    fx.drives.WriteFile(QStringLiteral("C:\\Docs\\a.txt"), "source");
    const int i = fx.AddEntry(QStringLiteral("a.txt"), QStringLiteral("C:\\Docs\\a.txt"),
                              QStringLiteral("D:\\Backup"));
    fx.BackupEntry(i);
    // A marker in the copy shows whether the next backup copies again.
    fx.drives.WriteFile(QStringLiteral("D:\\Backup\\Docs\\a.txt"), "marker");
    // One hour on. If the date below moved by that hour while the marker survives, the backup ran
    // but skipped the copy.
    fx.clock.Advance(3600);
    fx.BackupEntry(i);

    QCOMPARE(Read(fx.drives.Host(QStringLiteral("D:\\Backup\\Docs\\a.txt"))), QByteArray("marker"));
    // The stamp is exactly the advanced 3600 seconds later than the first one, and the copy path
    // is unchanged.
    QCOMPARE(fx.Fields(i).BackupDate, QStringLiteral("2024/3/5 11:20:30"));
    QCOMPARE(fx.Fields(i).BackupPath, QStringLiteral("D:\\Backup\\Docs\\a.txt"));
}

void tst_EntryBackup::EmptyDateForcesCopy()
{
    EngineFixture fx;
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    fx.drives.WriteFile(QStringLiteral("C:\\Docs\\a.txt"), "source");
    const int i = fx.AddEntry(QStringLiteral("a.txt"), QStringLiteral("C:\\Docs\\a.txt"),
                              QStringLiteral("D:\\Backup"));
    fx.BackupEntry(i);
    fx.drives.WriteFile(QStringLiteral("D:\\Backup\\Docs\\a.txt"), "marker");
    EntryFields f = fx.Fields(i);
    // Rewrites the record with an empty date and no schedule mark, keeping every other field as
    // the first backup left it.
    fx.catalogue.SetRecord(i, ComposeEntry(f.FileName, f.SourcePath, f.BackupDir, f.FinalBackupDir,
                                           f.BackupPath, QString(), false));
    // The archive attribute is already clear, so only the empty date can make the next backup copy
    // over the marker.
    QVERIFY(!fx.ArchiveSet(QStringLiteral("C:\\Docs\\a.txt")));
    fx.BackupEntry(i);

    QCOMPARE(Read(fx.drives.Host(QStringLiteral("D:\\Backup\\Docs\\a.txt"))), QByteArray("source"));
    // The clock was not advanced, so the renewed stamp equals the first one.
    QCOMPARE(fx.Fields(i).BackupDate, QStringLiteral("2024/3/5 10:20:30"));
}

void tst_EntryBackup::ChangedFileIsCopiedAgain()
{
    EngineFixture fx;
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    fx.drives.WriteFile(QStringLiteral("C:\\Docs\\a.txt"), "one");
    const int i = fx.AddEntry(QStringLiteral("a.txt"), QStringLiteral("C:\\Docs\\a.txt"),
                              QStringLiteral("D:\\Backup"));
    fx.BackupEntry(i);
    fx.drives.WriteFile(QStringLiteral("C:\\Docs\\a.txt"), "two, longer");
    // Writing the source sets its archive attribute again, which is how the backup knows it
    // changed.
    QVERIFY(fx.ArchiveSet(QStringLiteral("C:\\Docs\\a.txt")));
    fx.BackupEntry(i);

    QCOMPARE(Read(fx.drives.Host(QStringLiteral("D:\\Backup\\Docs\\a.txt"))),
             QByteArray("two, longer"));
    // Copying the new content clears the attribute once more.
    QVERIFY(!fx.ArchiveSet(QStringLiteral("C:\\Docs\\a.txt")));
}

void tst_EntryBackup::CdromSourceCopiedEveryTime()
{
    EngineFixture fx;
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    fx.drives.WriteFile(QStringLiteral("E:\\Disc\\a.txt"), "disc");
    const int i = fx.AddEntry(QStringLiteral("a.txt"), QStringLiteral("E:\\Disc\\a.txt"),
                              QStringLiteral("D:\\Backup"));
    fx.BackupEntry(i);
    // A marker in the copy of a fixed-drive file survives an unchanged update; here the marker is
    // replaced, so the E: source was copied again.
    fx.drives.WriteFile(QStringLiteral("D:\\Backup\\Disc\\a.txt"), "marker");
    fx.BackupEntry(i);

    QCOMPARE(Read(fx.drives.Host(QStringLiteral("D:\\Backup\\Disc\\a.txt"))), QByteArray("disc"));
    QCOMPARE(fx.Fields(i).BackupPath, QStringLiteral("D:\\Backup\\Disc\\a.txt"));
    // The attributes of a disc are never touched: no stamp was written.
    QVERIFY(fx.ArchiveSet(QStringLiteral("E:\\Disc\\a.txt")));
}

void tst_EntryBackup::ScheduleMarkSurvives_data()
{
    QTest::addColumn<QString>("backupDir");
    QTest::addColumn<bool>("abort");
    // answer is the scripted reply to the one expected box; 0 scripts none and expects no box at
    // all.
    QTest::addColumn<int>("answer");
    // stamped tells whether the backup should end with a copy path and a renewed date.
    QTest::addColumn<bool>("stamped");
    QTest::newRow("success") << "D:\\Backup" << false << 0 << true;
    QTest::newRow("aborted copy") << "D:\\Backup" << true << 0 << false;
    // A backup folder on a floppy that is not inserted: the error box is answered Cancel.
    QTest::newRow("Cancel in the error box") << "B:\\Backup" << false << int(Msg::Cancel) << false;
}

void tst_EntryBackup::ScheduleMarkSurvives()
{
    QFETCH(QString, backupDir);
    QFETCH(bool, abort);
    QFETCH(int, answer);
    QFETCH(bool, stamped);
    EngineFixture fx;
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    // Large enough that the copy is still running when the abort is seen.
    fx.drives.WriteFile(QStringLiteral("C:\\Docs\\a.txt"), QByteArray(8 << 20, 'x'));
    // The trailing true adds the entry with the schedule mark, the '@' that ends its record.
    const int i =
        fx.AddEntry(QStringLiteral("a.txt"), QStringLiteral("C:\\Docs\\a.txt"), backupDir, true);
    // An earlier stamped form: a failure must clear it, keeping the mark.
    EntryFields f = fx.Fields(i);
    fx.catalogue.SetRecord(i, ComposeEntry(f.FileName, f.SourcePath, f.BackupDir, f.FinalBackupDir,
                                           QStringLiteral("old"),
                                           QStringLiteral("2020/1/1 00:00:01"), true));
    // With bAbortCopies set, the fixture platform aborts copies, which is the failure the aborted
    // row needs.
    fx.platform.bAbortCopies = abort;
    if (answer)
        fx.prompter.Answer(answer);
    // The fields are read again, so the call below receives the stale path and old date just
    // written into the record.
    f = fx.Fields(i);
    fx.engine.Backups.Backup(i, f.FileName, f.SourcePath, f.BackupDir, f.FinalBackupDir,
                             f.BackupPath, f.BackupDate);

    // Every outcome, success or failure, must keep the mark at the end of the record.
    QVERIFY(fx.catalogue.Record(i).endsWith(QLatin1Char('@')));
    // For example the aborted row expects an empty copy path and a date that is not the new stamp.
    // The success row expects a copy path and the clock's stamp followed by '@'.
    QCOMPARE(fx.Fields(i).BackupPath.isEmpty(), !stamped);
    QCOMPARE(fx.Fields(i).BackupDate == QStringLiteral("2024/3/5 10:20:30@"), stamped);
    QCOMPARE(fx.prompter.Unexpected(), 0);
    // Only the Cancel row scripts an answer, and it expects exactly that one box.
    QCOMPARE(fx.prompter.Boxes().size(), answer ? 1 : 0);
    if (answer)
        QCOMPARE(fx.prompter.Boxes().at(0).text, S(391));
    // Only the aborted row gets here: the success row is stamped, and the B: row never wrote
    // anything on D:.
    if (!stamped && !backupDir.startsWith(QLatin1Char('B'))) {
        // No partial copy is left behind.
        QVERIFY(!QFile::exists(fx.drives.Host(QStringLiteral("D:\\Backup\\Docs\\a.txt"))));
        QVERIFY(fx.ArchiveSet(QStringLiteral("C:\\Docs\\a.txt")));
    }
}

void tst_EntryBackup::AbortedUpdateKeepsPreviousCopy()
{
    EngineFixture fx;
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    fx.drives.WriteFile(QStringLiteral("C:\\Docs\\a.txt"), "first");
    const int i = fx.AddEntry(QStringLiteral("a.txt"), QStringLiteral("C:\\Docs\\a.txt"),
                              QStringLiteral("D:\\Backup"));
    fx.BackupEntry(i);
    // The whole record is kept so it can be compared byte for byte after the failed update.
    const QString strRecord = fx.catalogue.Record(i);
    // An 8 MiB (8 << 20 bytes) source with bAbortCopies set makes sure the update's copy is
    // aborted while it runs.
    fx.drives.WriteFile(QStringLiteral("C:\\Docs\\a.txt"), QByteArray(8 << 20, 'y'));
    fx.platform.bAbortCopies = true;
    // The clock moves, so a new stamp written by mistake would differ from the kept record.
    fx.clock.Advance(60);
    fx.BackupEntry(i);

    // The last good copy and the record that describes it stay; the source stays changed.
    QCOMPARE(Read(fx.drives.Host(QStringLiteral("D:\\Backup\\Docs\\a.txt"))), QByteArray("first"));
    QCOMPARE(fx.catalogue.Record(i), strRecord);
    QVERIFY(fx.ArchiveSet(QStringLiteral("C:\\Docs\\a.txt")));
}

void tst_EntryBackup::FileWrittenDuringCopyStaysChanged()
{
    EngineFixture fx;
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    const QString strHost = fx.drives.WriteFile(QStringLiteral("C:\\Docs\\a.txt"), "before");
    const int i = fx.AddEntry(QStringLiteral("a.txt"), QStringLiteral("C:\\Docs\\a.txt"),
                              QStringLiteral("D:\\Backup"));
    // The user saves the file while it is being backed up.
    fx.engine.Backups.AfterCopy = [&](const QString&) {
        fx.drives.WriteFile(QStringLiteral("C:\\Docs\\a.txt"), "after, saved meanwhile");
    };
    // During this backup the hook rewrites the source after its copy. The copy therefore holds the
    // old content, while the source's archive attribute is set again and must stay set.
    fx.BackupEntry(i);
    // With the hook removed, the next backup copies without interference.
    fx.engine.Backups.AfterCopy = nullptr;

    QCOMPARE(Read(fx.drives.Host(QStringLiteral("D:\\Backup\\Docs\\a.txt"))), QByteArray("before"));
    QVERIFY(fx.ArchiveSet(QStringLiteral("C:\\Docs\\a.txt")));
    // So the next backup copies the new content.
    fx.BackupEntry(i);
    QCOMPARE(Read(fx.drives.Host(QStringLiteral("D:\\Backup\\Docs\\a.txt"))),
             QByteArray("after, saved meanwhile"));
    QVERIFY(!fx.ArchiveSet(QStringLiteral("C:\\Docs\\a.txt")));
    Q_UNUSED(strHost);
}

void tst_EntryBackup::ReadOnlySourcesAreStamped_data()
{
    QTest::addColumn<bool>("bFolder");
    QTest::newRow("a read-only file") << false;
    QTest::newRow("read-only files in a folder") << true;
}

// Read-only sources (every object file of a git folder is one) lose their archive
// attribute like any other: backed up once, not copied again, the row Normal. Their
// hidden and system bits reach the copy.
void tst_EntryBackup::ReadOnlySourcesAreStamped()
{
    QFETCH(bool, bFolder);
    EngineFixture fx;
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    // In the folder row the file lies three levels below the entry's source folder; in the file
    // row the file is itself the source.
    const QString strFile = bFolder ? QStringLiteral("C:\\Repo\\objects\\ab\\cdef")
                                    : QStringLiteral("C:\\Repo\\pack.idx");
    const QString strSource = bFolder ? QStringLiteral("C:\\Repo") : strFile;
    const QString strHost = fx.drives.WriteFile(strFile, "object");
    // Hidden and System are set together with Archive, so the checks below can tell which bit the
    // backup clears and which bits reach the copy.
    QCOMPARE(fx.platform.TrySetAttributes(strFile, Attr::Hidden | Attr::System | Attr::Archive),
             -1);
    QVERIFY(fx.ArchiveSet(strFile));
    // Removing every write permission is what makes the platform report the file as ReadOnly.
    QVERIFY(QFile::setPermissions(strHost, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const int i = fx.AddEntry(LastPathPart(strSource), strSource, QStringLiteral("D:\\Backup"));
    fx.BackupEntry(i);

    QVERIFY(!fx.ArchiveSet(strFile));
    // Only Archive is gone: ReadOnly, Hidden and System all stay on the source.
    QCOMPARE(fx.platform.GetAttributes(strFile),
             Attr::ReadOnly | Attr::Hidden | Attr::System);
    // mid(2) drops the drive letter and colon, so C:\Repo\pack.idx maps to
    // D:\Backup\Repo\pack.idx.
    const QString strCopy = QStringLiteral("D:\\Backup") + strFile.mid(2);
    // The copy's own archive bit is masked out, leaving only the three bits that must have been
    // carried over.
    QCOMPARE(fx.platform.GetAttributes(strCopy) & ~Attr::Archive,
             Attr::ReadOnly | Attr::Hidden | Attr::System);
    // With the attribute cleared, DecideEntryState sees no pending change and reports Normal.
    QCOMPARE(DecideEntryState(fx.platform, fx.catalogue.Record(i)).state, EntryState::Normal);

    // Not copied again: a marker put into the copy stays.
    const QString strCopyHost = fx.drives.Host(strCopy);
    // The copy is read-only as well, so owner write is granted before the marker can be written
    // into it.
    QVERIFY(QFile::setPermissions(strCopyHost, QFile::ReadOwner | QFile::WriteOwner));
    fx.drives.WriteFile(strCopy, "marker");
    fx.BackupEntry(i);
    QCOMPARE(Read(strCopyHost), QByteArray("marker"));
    // Neither backup shows a box despite the read-only files.
    QVERIFY(fx.prompter.Boxes().isEmpty());
}

void tst_EntryBackup::FolderFirstCopy()
{
    EngineFixture fx;
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    fx.drives.WriteFile(QStringLiteral("C:\\Projects\\Alpha\\a.txt"), "a");
    fx.drives.WriteFile(QStringLiteral("C:\\Projects\\Alpha\\sub\\b.txt"), "b");
    fx.drives.MakeDir(QStringLiteral("C:\\Projects\\Alpha\\empty"));
    const int i = fx.AddEntry(QStringLiteral("Alpha"), QStringLiteral("C:\\Projects\\Alpha"),
                              QStringLiteral("D:\\Backup"));
    // A first copy of a folder takes the whole tree in one go.
    fx.BackupEntry(i);

    QCOMPARE(Read(fx.drives.Host(QStringLiteral("D:\\Backup\\Projects\\Alpha\\sub\\b.txt"))),
             QByteArray("b"));
    // A first copy takes the whole tree, empty folders included.
    QVERIFY(QDir(fx.drives.Host(QStringLiteral("D:\\Backup\\Projects\\Alpha\\empty"))).exists());
    // For a folder the copy path is the copied folder itself, not a file inside it.
    QCOMPARE(fx.Fields(i).BackupPath, QStringLiteral("D:\\Backup\\Projects\\Alpha"));
    QVERIFY(!fx.ArchiveSet(QStringLiteral("C:\\Projects\\Alpha\\a.txt")));
    QVERIFY(!fx.ArchiveSet(QStringLiteral("C:\\Projects\\Alpha\\sub\\b.txt")));
}

void tst_EntryBackup::FolderUpdateCopiesChangedAndMissingFiles()
{
    EngineFixture fx;
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    fx.drives.WriteFile(QStringLiteral("C:\\P\\a.txt"), "a");
    fx.drives.WriteFile(QStringLiteral("C:\\P\\sub\\b.txt"), "b");
    fx.drives.WriteFile(QStringLiteral("C:\\P\\sub\\deep\\c.txt"), "c");
    fx.drives.WriteFile(QStringLiteral("C:\\P\\gone.txt"), "gone");
    const int i =
        fx.AddEntry(QStringLiteral("P"), QStringLiteral("C:\\P"), QStringLiteral("D:\\Backup"));
    fx.BackupEntry(i);

    // Unchanged a.txt: its copy is marked to show that it is not copied again.
    fx.drives.WriteFile(QStringLiteral("D:\\Backup\\P\\a.txt"), "marker");
    fx.drives.WriteFile(QStringLiteral("C:\\P\\sub\\b.txt"), "b changed");
    // Deleting c.txt and its folder from the copy leaves that file missing, even though its source
    // is unchanged and its attribute clear; the update must still bring it back.
    QFile::remove(fx.drives.Host(QStringLiteral("D:\\Backup\\P\\sub\\deep\\c.txt")));
    QDir(fx.drives.Host(QStringLiteral("D:\\Backup\\P\\sub\\deep"))).removeRecursively();
    fx.drives.WriteFile(QStringLiteral("C:\\P\\sub\\new\\n.txt"), "new");
    fx.drives.MakeDir(QStringLiteral("C:\\P\\emptynew"));
    // gone.txt disappears from the source only; its copy is left in place.
    QFile::remove(fx.drives.Host(QStringLiteral("C:\\P\\gone.txt")));
    // Ten seconds on, which gives the expected stamp below.
    fx.clock.Advance(10);
    fx.BackupEntry(i);

    QCOMPARE(Read(fx.drives.Host(QStringLiteral("D:\\Backup\\P\\a.txt"))), QByteArray("marker"));
    QCOMPARE(Read(fx.drives.Host(QStringLiteral("D:\\Backup\\P\\sub\\b.txt"))),
             QByteArray("b changed"));
    QCOMPARE(Read(fx.drives.Host(QStringLiteral("D:\\Backup\\P\\sub\\deep\\c.txt"))),
             QByteArray("c"));
    QCOMPARE(Read(fx.drives.Host(QStringLiteral("D:\\Backup\\P\\sub\\new\\n.txt"))),
             QByteArray("new"));
    // Only files are listed: a new empty folder is not made, a deleted file stays.
    QVERIFY(!QDir(fx.drives.Host(QStringLiteral("D:\\Backup\\P\\emptynew"))).exists());
    QCOMPARE(Read(fx.drives.Host(QStringLiteral("D:\\Backup\\P\\gone.txt"))), QByteArray("gone"));
    QVERIFY(!fx.ArchiveSet(QStringLiteral("C:\\P\\sub\\b.txt")));
    QVERIFY(!fx.ArchiveSet(QStringLiteral("C:\\P\\sub\\new\\n.txt")));
    // The stamp is ten seconds past the first one, matching the Advance(10) above.
    QCOMPARE(fx.Fields(i).BackupDate, QStringLiteral("2024/3/5 10:20:40"));
    // Once every listed file is copied, the walk's list is left empty.
    QVERIFY(fx.engine.Backups.Walk().ChangedFileList.isEmpty());
}

void tst_EntryBackup::FolderUpdateRemovesWhatAKilledCopyLeft_data()
{
    QTest::addColumn<QString>("strLeftover");
    QTest::addColumn<bool>("bLink");
    // Each leftover is named like a copy's temporary file; the link row makes the leftover a
    // symbolic link to b.txt instead of a plain file.
    QTest::newRow("a file") << QStringLiteral(".vx-0123456789ab.part") << false;
    QTest::newRow("a file named as older versions named them")
        << QStringLiteral(".vx31-2.part") << false;
    QTest::newRow("a link") << QStringLiteral(".vx-abcdefghijkl.part") << true;
}

void tst_EntryBackup::FolderUpdateRemovesWhatAKilledCopyLeft()
{
    QFETCH(QString, strLeftover);
    QFETCH(bool, bLink);
    EngineFixture fx;
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    fx.drives.WriteFile(QStringLiteral("C:\\P\\a.txt"), "a");
    fx.drives.WriteFile(QStringLiteral("C:\\P\\sub\\b.txt"), "b");
    fx.drives.WriteFile(QStringLiteral("C:\\P\\other\\c.txt"), "c");
    const int i =
        fx.AddEntry(QStringLiteral("P"), QStringLiteral("C:\\P"), QStringLiteral("D:\\Backup"));
    fx.BackupEntry(i);

    // A copy killed while it wrote into sub left its temporary there; the next update
    // writes into sub and into a folder without one.
    const QString strLeft =
        fx.drives.Host(QStringLiteral("D:\\Backup\\P\\sub")) + QLatin1Char('/') + strLeftover;
    if (bLink)
        QVERIFY(QFile::link(QStringLiteral("b.txt"), strLeft));
    else
        fx.drives.WriteFile(QStringLiteral("D:\\Backup\\P\\sub\\") + strLeftover, "left");
    fx.drives.WriteFile(QStringLiteral("C:\\P\\sub\\b.txt"), "b changed");
    fx.drives.WriteFile(QStringLiteral("C:\\P\\other\\c.txt"), "c changed");
    fx.clock.Advance(10);
    // The update writes into sub, which holds the leftover, and into other, which holds none.
    fx.BackupEntry(i);

    QCOMPARE(fx.prompter.Boxes().size(), 0);
    // QFileInfo::exists follows a link to its target, so isSymLink is checked too, to prove that
    // the link itself is gone.
    QVERIFY(!QFileInfo(strLeft).exists() && !QFileInfo(strLeft).isSymLink());
    // sub must hold nothing but b.txt, with hidden and system entries included in the listing.
    QCOMPARE(QDir(fx.drives.Host(QStringLiteral("D:\\Backup\\P\\sub")))
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("b.txt")});
    QCOMPARE(Read(fx.drives.Host(QStringLiteral("D:\\Backup\\P\\sub\\b.txt"))),
             QByteArray("b changed"));
    QCOMPARE(Read(fx.drives.Host(QStringLiteral("D:\\Backup\\P\\other\\c.txt"))),
             QByteArray("c changed"));
}

// The update copies while its walk still reads the tree, from several walkers at once:
// every changed file of every folder lands whole, read-only folders keep their mode and
// still take their new files, and nothing of the copy's work is left behind.
void tst_EntryBackup::FolderUpdateOfManyFoldersSomeReadOnly()
{
    EngineFixture fx;
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    // 48 folders are spread by f % 4 over g0 to g3, with three files each: 144 files in all, plus
    // top.txt.
    constexpr int Folders = 48, Files = 3;
    // For example f = 5, j = 2 gives C:\P\g1\f5\x2.txt, which first holds "52".
    auto file = [](int f, int j) {
        return QStringLiteral("C:\\P\\g%1\\f%2\\x%3.txt").arg(f % 4).arg(f).arg(j);
    };
    for (int f = 0; f < Folders; ++f)
        for (int j = 0; j < Files; ++j)
            fx.drives.WriteFile(file(f, j), QByteArray::number(f * 10 + j));
    fx.drives.WriteFile(QStringLiteral("C:\\P\\top.txt"), "top");
    const int i =
        fx.AddEntry(QStringLiteral("P"), QStringLiteral("C:\\P"), QStringLiteral("D:\\Backup"));
    fx.BackupEntry(i);

    auto folderOf = [](int f) { return QStringLiteral("\\g%1\\f%2").arg(f % 4).arg(f); };
    for (int f = 0; f < Folders; ++f) {
        for (int j = 0; j < Files; ++j) {
            // Every other file changes; a third of the folders are read-only.
            if ((f + j) % 2 == 0)
                fx.drives.WriteFile(file(f, j), "changed " + QByteArray::number(f * 10 + j));
        }
        // f % 3 == 0 picks 16 folders (0, 3, …, 45). Dropping owner write makes them read-only,
        // while read and execute keep them listable.
        if (f % 3 == 0)
            QVERIFY(QFile::setPermissions(fx.drives.Host(QStringLiteral("C:\\P") + folderOf(f)),
                                          QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                              QFileDevice::ReadGroup | QFileDevice::ExeGroup));
    }
    // The destructor gives owner write back to those folders in the source and in the copy on
    // every exit, including a failed QVERIFY, so the trees can be deleted again.
    struct Writable
    {
        EngineFixture& fx;
        ~Writable()
        {
            for (const QString& strRoot : {QStringLiteral("C:\\P"), QStringLiteral("D:\\Backup\\P")})
                for (int f = 0; f < Folders; f += 3)
                    QFile::setPermissions(
                        fx.drives.Host(strRoot + QStringLiteral("\\g%1\\f%2").arg(f % 4).arg(f)),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
    } writable{fx};
    fx.clock.Advance(10);
    // The update copies the changed files, reading through the read-only folders on the source
    // side.
    fx.BackupEntry(i);

    QCOMPARE(fx.prompter.Boxes().size(), 0);
    QCOMPARE(fx.Fields(i).BackupDate, QStringLiteral("2024/3/5 10:20:40"));
    for (int f = 0; f < Folders; ++f) {
        const QString strCopyFolder = fx.drives.Host(QStringLiteral("D:\\Backup\\P") + folderOf(f));
        for (int j = 0; j < Files; ++j) {
            // The expected content is the first content, prefixed with "changed " for the files
            // that changed.
            const QByteArray expected = ((f + j) % 2 == 0 ? "changed " : "") +
                                        QByteArray::number(f * 10 + j);
            QCOMPARE(Read(strCopyFolder + QStringLiteral("/x%1.txt").arg(j)), expected);
            QVERIFY(!fx.ArchiveSet(file(f, j)));
        }
        // Exactly three entries per copy folder: no temporary of the copy remains beside the
        // files.
        QCOMPARE(QDir(strCopyFolder)
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                     .size(),
                 Files);
        // Each copy folder's mode matches its source's, read-only ones included, although new
        // files were written into them.
        QCOMPARE(QFileInfo(strCopyFolder).permissions(),
                 QFileInfo(fx.drives.Host(QStringLiteral("C:\\P") + folderOf(f))).permissions());
    }
    QVERIFY(fx.engine.Backups.Walk().ChangedFileList.isEmpty());
}

void tst_EntryBackup::FolderWrittenDuringCopyStaysChanged()
{
    EngineFixture fx;
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    fx.drives.WriteFile(QStringLiteral("C:\\P\\a.txt"), "a");
    fx.drives.WriteFile(QStringLiteral("C:\\P\\sub\\b.txt"), "b");
    const int i =
        fx.AddEntry(QStringLiteral("P"), QStringLiteral("C:\\P"), QStringLiteral("D:\\Backup"));
    // First copy: b.txt is saved again between its copy and the clearing of attributes.
    fx.engine.Backups.AfterCopy = [&](const QString&) {
        fx.drives.WriteFile(QStringLiteral("C:\\P\\sub\\b.txt"), "b saved meanwhile");
    };
    // a.txt is stamped, while b.txt, written after its copy, keeps its archive attribute.
    fx.BackupEntry(i);
    QVERIFY(!fx.ArchiveSet(QStringLiteral("C:\\P\\a.txt")));
    QVERIFY(fx.ArchiveSet(QStringLiteral("C:\\P\\sub\\b.txt")));

    // Update: b.txt is copied and saved again during that copy.
    fx.engine.Backups.AfterCopy = [&](const QString&) {
        fx.drives.WriteFile(QStringLiteral("C:\\P\\sub\\b.txt"), "b saved once more");
    };
    // Because b.txt stayed marked, the update lists and copies it. The copy receives the content
    // the first hook saved, and the second hook's write keeps the attribute set.
    fx.BackupEntry(i);
    QCOMPARE(Read(fx.drives.Host(QStringLiteral("D:\\Backup\\P\\sub\\b.txt"))),
             QByteArray("b saved meanwhile"));
    QVERIFY(fx.ArchiveSet(QStringLiteral("C:\\P\\sub\\b.txt")));

    fx.engine.Backups.AfterCopy = nullptr;
    // Without the hook the third backup copies the last content and finally clears the attribute.
    fx.BackupEntry(i);
    QCOMPARE(Read(fx.drives.Host(QStringLiteral("D:\\Backup\\P\\sub\\b.txt"))),
             QByteArray("b saved once more"));
    QVERIFY(!fx.ArchiveSet(QStringLiteral("C:\\P\\sub\\b.txt")));
}

void tst_EntryBackup::FolderUpdateWithAFailedFile()
{
    EngineFixture fx;
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    fx.drives.WriteFile(QStringLiteral("C:\\P\\a.txt"), "a");
    fx.drives.WriteFile(QStringLiteral("C:\\P\\sub\\b.txt"), "b");
    fx.drives.WriteFile(QStringLiteral("C:\\P\\x.txt"), "x");
    const int i =
        fx.AddEntry(QStringLiteral("P"), QStringLiteral("C:\\P"), QStringLiteral("D:\\Backup"));
    fx.BackupEntry(i);
    QVERIFY(fx.prompter.Boxes().isEmpty());

    // A folder now stands where the copy of x.txt belongs, so its copy fails.
    const QString strCopyX = fx.drives.Host(QStringLiteral("D:\\Backup\\P\\x.txt"));
    QVERIFY(QFile::remove(strCopyX));
    fx.drives.WriteFile(QStringLiteral("D:\\Backup\\P\\x.txt\\in.txt"), "in");
    fx.drives.WriteFile(QStringLiteral("C:\\P\\a.txt"), "a changed");
    fx.drives.WriteFile(QStringLiteral("C:\\P\\sub\\b.txt"), "b changed");
    // The one expected error box is answered Cancel.
    fx.prompter.Answer(Msg::Cancel);
    fx.BackupEntry(i);

    QCOMPARE(fx.prompter.Boxes().size(), 1);
    // The other files still reached the copy, each in its own folder...
    QCOMPARE(Read(fx.drives.Host(QStringLiteral("D:\\Backup\\P\\a.txt"))), QByteArray("a changed"));
    QCOMPARE(Read(fx.drives.Host(QStringLiteral("D:\\Backup\\P\\sub\\b.txt"))),
             QByteArray("b changed"));
    // The folder that blocks x.txt's copy keeps its own content.
    QCOMPARE(Read(strCopyX + QStringLiteral("/in.txt")), QByteArray("in"));
    // ...but with one copy failed no attribute is cleared: the next backup lists them again.
    QVERIFY(fx.ArchiveSet(QStringLiteral("C:\\P\\a.txt")));
    QVERIFY(fx.ArchiveSet(QStringLiteral("C:\\P\\sub\\b.txt")));

    // With the blocking folder gone, x.txt's missing copy is made, and with no failure the
    // attributes left set are cleared.
    QDir(strCopyX).removeRecursively();
    fx.BackupEntry(i);
    // Still one box in total: this backup adds none.
    QCOMPARE(fx.prompter.Boxes().size(), 1);
    QCOMPARE(Read(strCopyX), QByteArray("x"));
    QVERIFY(!fx.ArchiveSet(QStringLiteral("C:\\P\\a.txt")));
    QVERIFY(!fx.ArchiveSet(QStringLiteral("C:\\P\\sub\\b.txt")));
}

void tst_EntryBackup::FileInPlaceOfFolderCopy()
{
    EngineFixture fx;
    fx.drives.WriteFile(QStringLiteral("C:\\P\\a.txt"), "a");
    // Writing this file also provides D:\Backup, and P inside it is a file rather than a folder.
    fx.drives.WriteFile(QStringLiteral("D:\\Backup\\P"), "a file where the copy belongs");
    const int i = fx.AddEntry(QStringLiteral("P"), QStringLiteral("C:\\P"),
                              QStringLiteral("D:\\Backup"), true);
    fx.BackupEntry(i);

    // The record keeps the name, source, folders and schedule mark, with an empty copy path and an
    // empty date.
    QCOMPARE(fx.catalogue.Record(i), QStringLiteral("P<C:\\P>D:\\Backup|D:\\Backup*?@"));
    QCOMPARE(Read(fx.drives.Host(QStringLiteral("D:\\Backup\\P"))),
             QByteArray("a file where the copy belongs"));
    // Nothing was copied, so the source file stays marked as changed.
    QVERIFY(fx.ArchiveSet(QStringLiteral("C:\\P\\a.txt")));
}

void tst_EntryBackup::FolderUpdateReportsAndSkipsABlockedFolder_data()
{
    QTest::addColumn<bool>("bUnreadable");
    QTest::addColumn<int>("intMessage");
    // The second column is the number of the message that the single box must show.
    QTest::newRow("unreadable source folder") << true << 390;
    QTest::newRow("a file where the folder's copy belongs") << false << 386;
}

// A folder the update cannot handle is reported and skipped; the rest of the tree is
// copied, but the entry keeps its old record and shows as changed until an update
// completes.
void tst_EntryBackup::FolderUpdateReportsAndSkipsABlockedFolder()
{
    QFETCH(bool, bUnreadable);
    QFETCH(int, intMessage);
    EngineFixture fx;
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    fx.drives.WriteFile(QStringLiteral("C:\\P\\a.txt"), "a");
    fx.drives.WriteFile(QStringLiteral("C:\\P\\sub\\b.txt"), "b");
    fx.drives.WriteFile(QStringLiteral("C:\\P\\sub\\deep\\c.txt"), "c");
    fx.drives.WriteFile(QStringLiteral("C:\\P\\z\\d.txt"), "d");
    const int i =
        fx.AddEntry(QStringLiteral("P"), QStringLiteral("C:\\P"), QStringLiteral("D:\\Backup"));
    fx.BackupEntry(i);
    const QString strFirstDate = fx.Fields(i).BackupDate;

    fx.drives.WriteFile(QStringLiteral("C:\\P\\a.txt"), "a changed");
    fx.drives.WriteFile(QStringLiteral("C:\\P\\sub\\b.txt"), "b changed");
    fx.drives.WriteFile(QStringLiteral("C:\\P\\z\\d.txt"), "d changed");
    const QString strSub = fx.drives.Host(QStringLiteral("C:\\P\\sub"));
    const QString strCopySub = fx.drives.Host(QStringLiteral("D:\\Backup\\P\\sub"));
    // block makes sub fail in one of two ways: no permissions at all on the source folder, or a
    // file standing where the folder's copy belongs.
    auto block = [&] {
        if (bUnreadable) {
            QVERIFY(QFile::setPermissions(strSub, QFileDevice::Permissions()));
        } else {
            QVERIFY(QDir(strCopySub).removeRecursively());
            fx.drives.WriteFile(QStringLiteral("D:\\Backup\\P\\sub"), "in the way");
        }
    };
    // unblock undoes either change. It runs again from Restore's destructor, where a repeat only
    // sets the same permissions or finds nothing to remove.
    auto unblock = [&] {
        if (bUnreadable) {
            QFile::setPermissions(strSub, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner);
        } else {
            QFile::remove(strCopySub);
        }
    };
    // Restore runs unblock on every exit, QSKIP and failed checks included, so no folder without
    // permissions is left behind.
    struct Restore
    {
        std::function<void()> fn;
        ~Restore() { fn(); }
    } restore{unblock};
    block();
    // If b.txt is still visible through a folder that has no permissions, this process cannot
    // exercise the unreadable case.
    if (bUnreadable && QFileInfo(strSub + QStringLiteral("/b.txt")).exists())
        QSKIP("an unreadable folder can be read here (run as root?)");
    fx.clock.Advance(60);
    fx.BackupEntry(i);

    QCOMPARE(fx.prompter.Boxes().size(), 1);
    QCOMPARE(fx.prompter.Boxes().first().text, S(intMessage));
    // The rest of the tree, before and after the blocked folder, was copied...
    QCOMPARE(Read(fx.drives.Host(QStringLiteral("D:\\Backup\\P\\a.txt"))), QByteArray("a changed"));
    QCOMPARE(Read(fx.drives.Host(QStringLiteral("D:\\Backup\\P\\z\\d.txt"))),
             QByteArray("d changed"));
    // A file copied outside the blocked folder is stamped, even though the entry as a whole is
    // not.
    QVERIFY(!fx.ArchiveSet(QStringLiteral("C:\\P\\a.txt")));
    // ...but the entry does not claim a backup that did not happen.
    QCOMPARE(fx.Fields(i).BackupDate, strFirstDate);
    // The unchanged record, judged against the changed tree, shows Modified.
    QCOMPARE(DecideEntryState(fx.platform, fx.catalogue.Record(i)).state, EntryState::Modified);

    unblock();
    // Clearing the boxes lets the next check count only this backup's.
    fx.prompter.Clear();
    fx.clock.Advance(60);
    fx.BackupEntry(i);
    QCOMPARE(fx.prompter.Boxes().size(), 0);
    QCOMPARE(Read(fx.drives.Host(QStringLiteral("D:\\Backup\\P\\sub\\b.txt"))),
             QByteArray("b changed"));
    // In the file row the old copy of sub was removed, so the unchanged c.txt has to come back
    // from this update.
    QCOMPARE(Read(fx.drives.Host(QStringLiteral("D:\\Backup\\P\\sub\\deep\\c.txt"))),
             QByteArray("c"));
    // A complete update finally renews the date, and the row turns Normal.
    QVERIFY(fx.Fields(i).BackupDate != strFirstDate);
    QCOMPARE(DecideEntryState(fx.platform, fx.catalogue.Record(i)).state, EntryState::Normal);
}

// Cancel in the progress window: the copy holds old content, so the record keeps its date
// and the row shows the entry as changed.
void tst_EntryBackup::CancelledFolderUpdateKeepsTheRecord()
{
    EngineFixture fx;
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    fx.drives.WriteFile(QStringLiteral("C:\\P\\a.txt"), "a");
    const int i =
        fx.AddEntry(QStringLiteral("P"), QStringLiteral("C:\\P"), QStringLiteral("D:\\Backup"));
    fx.BackupEntry(i);
    // The record of a completed backup is kept to compare it after the cancelled one.
    const QString strRecord = fx.catalogue.Record(i);
    QCOMPARE(DecideEntryState(fx.platform, strRecord).state, EntryState::Normal);

    fx.drives.WriteFile(QStringLiteral("C:\\P\\a.txt"), "a changed");
    fx.platform.bAbortCopies = true;
    fx.clock.Advance(60);
    // The abort stands for Cancel in the progress window.
    fx.BackupEntry(i);
    QCOMPARE(fx.catalogue.Record(i), strRecord);
    QCOMPARE(Read(fx.drives.Host(QStringLiteral("D:\\Backup\\P\\a.txt"))), QByteArray("a"));
    // The kept record, judged against the changed source, now shows Modified: its date no longer
    // covers the content.
    QCOMPARE(DecideEntryState(fx.platform, strRecord).state, EntryState::Modified);
    QVERIFY(fx.ArchiveSet(QStringLiteral("C:\\P\\a.txt")));
    // A cancelled copy shows no box.
    QCOMPARE(fx.prompter.Boxes().size(), 0);

    fx.platform.bAbortCopies = false;
    // With copies no longer aborted, the next backup brings the change and the row turns Normal.
    fx.BackupEntry(i);
    QCOMPARE(Read(fx.drives.Host(QStringLiteral("D:\\Backup\\P\\a.txt"))), QByteArray("a changed"));
    QCOMPARE(DecideEntryState(fx.platform, fx.catalogue.Record(i)).state, EntryState::Normal);
}

void tst_EntryBackup::HostNamesAndLinksInAFolder()
{
    EngineFixture fx;
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    // MakeDir returns the host path, under which names are created directly.
    const QString strRoot = fx.drives.MakeDir(QStringLiteral("C:\\P"));
    // Names a drive-letter path cannot hold, and a link back up the tree.
    QDir().mkpath(strRoot + QStringLiteral("/sub"));
    // Backslash, colon, question mark and bar are legal in a host file name, but not in a
    // drive-letter path.
    const QString strOdd = strRoot + QStringLiteral("/sub/what?:\\|.txt");
    QFile odd(strOdd);
    QVERIFY(odd.open(QIODevice::WriteOnly));
    odd.write("odd");
    odd.close();
    // loop points at the entry's own root. Following it would walk the tree without end, so the
    // copy must keep it as a link.
    QVERIFY(QFile::link(strRoot, strRoot + QStringLiteral("/sub/loop")));
    const int i =
        fx.AddEntry(QStringLiteral("P"), QStringLiteral("C:\\P"), QStringLiteral("D:\\Backup"));
    fx.BackupEntry(i);
    const QString strCopyRoot = fx.drives.Host(QStringLiteral("D:\\Backup\\P"));
    QVERIFY(QFileInfo(strCopyRoot + QStringLiteral("/sub/loop")).isSymLink());
    QCOMPARE(Read(strCopyRoot + QStringLiteral("/sub/what?:\\|.txt")), QByteArray("odd"));

    // An update finds the odd name changed and copies it to the same odd name.
    QVERIFY(odd.open(QIODevice::WriteOnly));
    odd.write("odd, changed");
    odd.close();
    fx.BackupEntry(i);
    QCOMPARE(Read(strCopyRoot + QStringLiteral("/sub/what?:\\|.txt")), QByteArray("odd, changed"));
    QVERIFY(!fx.ArchiveSet(fx.platform.Drives().ToDos(strOdd)));
    // The copy path is still the folder, however odd the names inside it.
    QCOMPARE(fx.Fields(i).BackupPath, QStringLiteral("D:\\Backup\\P"));
}

// Names that are not UTF-8 (an old Latin-1 archive, a camera's card): the first copy
// and every update reach the same files, and an unchanged one is not copied again.
void tst_EntryBackup::NamesThatAreNotUtf8()
{
    EngineFixture fx;
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    // EncodeHostPath yields the root as bytes, so raw name bytes can be appended to it.
    const QByteArray root = DriveTable::EncodeHostPath(fx.drives.MakeDir(QStringLiteral("C:\\P")));
    auto write = [](const QByteArray& path, const QByteArray& data) {
        // Plain POSIX calls take the name bytes as given. A failing QVERIFY inside this lambda
        // only returns from the lambda.
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        QVERIFY2(fd >= 0, path.constData());
        QCOMPARE(::write(fd, data.constData(), size_t(data.size())), ssize_t(data.size()));
        ::close(fd);
    };
    // Qt would spell these names as UTF-8: the files are read by their bytes.
    auto read = [](const QByteArray& path) {
        const int fd = ::open(path.constData(), O_RDONLY);
        if (fd < 0)
            return QByteArray("<missing>");
        char buffer[256];
        // At most 256 bytes are read, enough for these contents; a failed read gives an empty
        // array because the length is clamped to 0.
        const ssize_t intLen = ::read(fd, buffer, sizeof buffer);
        ::close(fd);
        return QByteArray(buffer, int(std::max<ssize_t>(intLen, 0)));
    };
    // One folder and three files whose names are bytes that are not valid UTF-8.
    QVERIFY(::mkdir((root + "/d\xe9j\xe0").constData(), 0755) == 0);
    write(root + "/d\xe9j\xe0/caf\xe9.txt", "one");
    write(root + "/d\xe9j\xe0/same.txt", "same");
    write(root + "/\xff\xfe.bin", "two");
    const int i =
        fx.AddEntry(QStringLiteral("P"), QStringLiteral("C:\\P"), QStringLiteral("D:\\Backup"));
    fx.BackupEntry(i);
    const QByteArray copy = DriveTable::EncodeHostPath(fx.drives.Host(QStringLiteral("D:\\Backup\\P")));
    QCOMPARE(read(copy + "/d\xe9j\xe0/caf\xe9.txt"), QByteArray("one"));
    QCOMPARE(read(copy + "/\xff\xfe.bin"), QByteArray("two"));

    write(root + "/d\xe9j\xe0/caf\xe9.txt", "one, changed");
    // The unchanged same.txt gets a marker in its copy, which the update must leave.
    write(copy + "/d\xe9j\xe0/same.txt", "marker");
    fx.clock.Advance(10);
    fx.BackupEntry(i);
    QCOMPARE(read(copy + "/d\xe9j\xe0/caf\xe9.txt"), QByteArray("one, changed"));
    QCOMPARE(read(copy + "/d\xe9j\xe0/same.txt"), QByteArray("marker"));
    QVERIFY(fx.prompter.Boxes().isEmpty());
    QCOMPARE(fx.Fields(i).BackupDate, QStringLiteral("2024/3/5 10:20:40"));
    // The changed file's bytes are decoded into a host path and mapped to drive-letter form so its
    // stamp can be checked.
    const QString strChanged =
        fx.platform.Drives().ToDos(DriveTable::DecodeHostPath(root + "/d\xe9j\xe0/caf\xe9.txt"));
    QVERIFY(!fx.ArchiveSet(strChanged));
}

void tst_EntryBackup::SourceLinkedToAFileIsStampedOnItsTarget_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("link to a file beside it") << "C:\\Docs\\real.txt";
    QTest::newRow("link to a file in another folder") << "C:\\Elsewhere\\real.txt";
}

// A source that is a link to a file is copied as that file, so that file is what the
// backup stamps: an unchanged source is not copied again at every backup, a changed one is.
void tst_EntryBackup::SourceLinkedToAFileIsStampedOnItsTarget()
{
    QFETCH(QString, target);
    EngineFixture fx;
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    const QString strTarget = fx.drives.WriteFile(target, "one");
    fx.drives.MakeDir(QStringLiteral("C:\\Docs"));
    // C:\Docs\a.txt becomes a link whose target is the real file's absolute host path.
    QVERIFY(QFile::link(strTarget, fx.drives.Host(QStringLiteral("C:\\Docs")) +
                                       QStringLiteral("/a.txt")));
    const QString strSource = QStringLiteral("C:\\Docs\\a.txt");
    const int i = fx.AddEntry(QStringLiteral("a.txt"), strSource, QStringLiteral("D:\\Backup"));
    fx.BackupEntry(i);
    const QString strCopy = fx.drives.Host(QStringLiteral("D:\\Backup\\Docs\\a.txt"));
    QCOMPARE(Read(strCopy), QByteArray("one"));
    QCOMPARE(fx.Fields(i).BackupPath, QStringLiteral("D:\\Backup\\Docs\\a.txt"));
    // The link's path and its target both report the attribute cleared, because both resolve to
    // the same file.
    QVERIFY(!fx.ArchiveSet(strSource));
    QVERIFY(!fx.ArchiveSet(target));

    // Unchanged: not copied again.
    fx.drives.WriteFile(QStringLiteral("D:\\Backup\\Docs\\a.txt"), "marker");
    fx.clock.Advance(60);
    fx.BackupEntry(i);
    QCOMPARE(Read(strCopy), QByteArray("marker"));

    // Changed through its target: copied again, and stamped again.
    fx.drives.WriteFile(target, "two, longer");
    // Writing the target shows through the link's path as a change.
    QVERIFY(fx.ArchiveSet(strSource));
    fx.clock.Advance(60);
    fx.BackupEntry(i);
    QCOMPARE(Read(strCopy), QByteArray("two, longer"));
    QVERIFY(!fx.ArchiveSet(strSource));
    // The source is still a link after the copy, not replaced by a file.
    QVERIFY(QFileInfo(fx.drives.Host(QStringLiteral("C:\\Docs"))+ QStringLiteral("/a.txt")).isSymLink());
    QVERIFY(fx.prompter.Boxes().isEmpty());
}

// Blanks around a folder's name are part of it: only what the user types is trimmed.
void tst_EntryBackup::FolderNamesWithEdgeBlanks()
{
    EngineFixture fx;
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    fx.drives.WriteFile(QStringLiteral("C:\\ lead\\  two\\a.txt"), "a");
    const int i = fx.AddEntry(QStringLiteral("a.txt"), QStringLiteral("C:\\ lead\\  two\\a.txt"),
                              QStringLiteral("D:\\Backup"));
    // The final folder keeps the leading blanks of both folder names as they are.
    QCOMPARE(fx.Fields(i).FinalBackupDir, QStringLiteral("D:\\Backup\\ lead\\  two"));
    fx.BackupEntry(i);
    QCOMPARE(Read(fx.drives.Root(QLatin1Char('D')) + QStringLiteral("/Backup/ lead/  two/a.txt")),
             QByteArray("a"));
    // No trimmed "lead" folder appears beside the right one.
    QVERIFY(!QFileInfo::exists(fx.drives.Root(QLatin1Char('D')) + QStringLiteral("/Backup/lead")));
    QCOMPARE(fx.Fields(i).BackupPath, QStringLiteral("D:\\Backup\\ lead\\  two\\a.txt"));
    QCOMPARE(DecideEntryState(fx.platform, fx.catalogue.Record(i)).state, EntryState::Normal);
    QCOMPARE(fx.prompter.Boxes().size(), 0);
}

void tst_EntryBackup::MeasuringWalk()
{
    EngineFixture fx;
    fx.drives.WriteFile(QStringLiteral("C:\\P\\a.txt"), QByteArray(1000, 'a'));
    fx.drives.WriteFile(QStringLiteral("C:\\P\\sub\\b.txt"), QByteArray(234, 'b'));
    fx.drives.WriteFile(QStringLiteral("C:\\P\\sub\\deep\\c.txt"), QByteArray(5, 'c'));
    fx.drives.MakeDir(QStringLiteral("C:\\P\\empty"));
    // A walk on its own, outside any entry's backup.
    InTheFolder walk(fx.platform);
    FolderScan s;
    s.DriveType = DRIVE_FIXED;
    // ScanMode 0 is the measuring mode here, as the checks after the walk show.
    s.ScanMode = 0;
    s.FolderPath = QStringLiteral("C:\\P");
    walk.ScanFolderTree(s);
    // Three files, and three folders (sub, deep and empty) with the root not counted; sizes 1000 +
    // 234 + 5 give 1239.
    QCOMPARE(s.FileCount, 3);
    QCOMPARE(s.FolderCount, 3);
    QCOMPARE(s.TotalSize, 1239.0);
    // Measuring changes nothing and lists nothing.
    QVERIFY(walk.ChangedFileList.isEmpty());
    // Measuring leaves a file's archive attribute set.
    QVERIFY(fx.ArchiveSet(QStringLiteral("C:\\P\\a.txt")));
}

void tst_EntryBackup::WalkReadsTheArchiveAttribute()
{
    // The walk and the platform agree on what a cleared archive attribute is.
    EngineFixture fx;
    fx.drives.WriteFile(QStringLiteral("C:\\P\\a.txt"), "a");
    fx.drives.WriteFile(QStringLiteral("D:\\Copy\\a.txt"), "a");
    // The attribute is cleared through the platform and then read back through the fixture.
    fx.platform.ClearArchiveBit(QStringLiteral("C:\\P\\a.txt"));
    QVERIFY(!fx.ArchiveSet(QStringLiteral("C:\\P\\a.txt")));
    InTheFolder walk(fx.platform);
    FolderScan s;
    s.DriveType = DRIVE_FIXED;
    // With ScanMode 2 and a CopyPath, the walk lists the files it finds changed against the copy.
    s.ScanMode = 2;
    s.FolderPath = QStringLiteral("C:\\P");
    s.CopyPath = QStringLiteral("D:\\Copy");
    walk.ScanFolderTree(s);
    // A cleared attribute with a present copy lists nothing.
    QVERIFY(walk.ChangedFileList.isEmpty());

    fx.drives.WriteFile(QStringLiteral("C:\\P\\a.txt"), "a, written again");
    s.FolderPath = QStringLiteral("C:\\P");
    s.CopyPath = QStringLiteral("D:\\Copy");
    walk.ScanFolderTree(s);
    // Each listed path ends in a NUL character, so one changed file gives exactly its path and one
    // NUL.
    QCOMPARE(walk.ChangedFileList, QStringLiteral("C:\\P\\a.txt") + QChar());
}

void tst_EntryBackup::EntryRemovedDuringCopy()
{
    EngineFixture fx;
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    fx.drives.WriteFile(QStringLiteral("C:\\Docs\\one.txt"), "1");
    fx.AddEntry(QStringLiteral("one.txt"), QStringLiteral("C:\\Docs\\one.txt"),
                QStringLiteral("D:\\Backup"));
    fx.AddEntry(QStringLiteral("two.txt"), QStringLiteral("C:\\Docs\\two.txt"),
                QStringLiteral("D:\\Backup"));
    // The second entry's record is taken before the copy starts.
    const QString strSecond = fx.catalogue.Record(1);
    // The window stays alive during the copy: the user removes the entry being backed up.
    fx.engine.Backups.AfterCopy = [&](const QString&) { fx.catalogue.RemoveAt(0); };
    fx.BackupEntry(0);
    // Only the second record remains: the end of the copy must not write entry 0's result over
    // what now sits at index 0.
    QCOMPARE(fx.catalogue.Records(), QStringList{strSecond});
}

void tst_EntryBackup::EntryRenamedDuringCopy_data()
{
    QTest::addColumn<QString>("strSource");
    QTest::addColumn<QString>("strCopy");
    QTest::newRow("file") << QStringLiteral("C:\\Docs\\one.txt")
                          << QStringLiteral("D:\\Backup\\Docs\\one.txt");
    // The folder row backs up C:\Docs as a first copy, so its copy path is the folder itself.
    QTest::newRow("folder, first copy") << QStringLiteral("C:\\Docs")
                                        << QStringLiteral("D:\\Backup\\Docs");
}

// The window stays alive during a copy: a name typed into the row meanwhile is the
// entry's name from then on, and the end of the copy must not bring the old one back.
void tst_EntryBackup::EntryRenamedDuringCopy()
{
    QFETCH(QString, strSource);
    QFETCH(QString, strCopy);
    EngineFixture fx;
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    fx.drives.WriteFile(QStringLiteral("C:\\Docs\\one.txt"), "1");
    fx.AddEntry(LastPathPart(strSource), strSource, QStringLiteral("D:\\Backup"), true);
    // The hook renames the entry and keeps its other fields. TakeScheduleMark strips the '@' from
    // the date and reports whether it was there, so ComposeEntry can set the mark again.
    fx.engine.Backups.AfterCopy = [&](const QString&) {
        const EntryFields f = fx.Fields(0);
        QString strDate = f.BackupDate;
        const bool bMark = TakeScheduleMark(strDate);
        fx.catalogue.SetRecord(0, ComposeEntry(QStringLiteral("typed meanwhile"), f.SourcePath,
                                               f.BackupDir, f.FinalBackupDir, f.BackupPath,
                                               strDate, bMark));
    };
    fx.BackupEntry(0);
    // The typed name survives, the copy path is filled in, and the mark is still there.
    QCOMPARE(fx.Fields(0).FileName, QStringLiteral("typed meanwhile"));
    QCOMPARE(fx.Fields(0).BackupPath, strCopy);
    QVERIFY(fx.catalogue.Record(0).endsWith(QLatin1Char('@')));
}

void tst_EntryBackup::BackupAllSkipsMissingSource()
{
    EngineFixture fx;
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    fx.drives.WriteFile(QStringLiteral("C:\\Docs\\one.txt"), "1");
    fx.drives.WriteFile(QStringLiteral("C:\\Docs\\three.txt"), "3");
    fx.AddEntry(QStringLiteral("one.txt"), QStringLiteral("C:\\Docs\\one.txt"),
                QStringLiteral("D:\\Backup"));
    fx.AddEntry(QStringLiteral("two.txt"), QStringLiteral("C:\\Docs\\two.txt"),
                QStringLiteral("D:\\Backup"));
    fx.AddEntry(QStringLiteral("three.txt"), QStringLiteral("C:\\Docs\\three.txt"),
                QStringLiteral("D:\\Backup"));
    // With bSound set, the run must play BACKUP exactly once.
    fx.view.bSound = true;
    // Earlier calls are dropped, so only this run's SetBackup calls are counted.
    fx.view.lstSetBackupCalls.clear();
    fx.engine.mnuBackupAll_Click();

    QCOMPARE(Read(fx.drives.Host(QStringLiteral("D:\\Backup\\Docs\\one.txt"))), QByteArray("1"));
    QCOMPARE(Read(fx.drives.Host(QStringLiteral("D:\\Backup\\Docs\\three.txt"))), QByteArray("3"));
    QVERIFY(!fx.Fields(0).BackupDate.isEmpty());
    // two.txt has no source file: it is skipped without a box and gets no date.
    QVERIFY(fx.Fields(1).BackupDate.isEmpty());
    QVERIFY(!fx.Fields(2).BackupDate.isEmpty());
    QCOMPARE(fx.platform.lstSounds, QStringList{QStringLiteral("BACKUP")});
    QCOMPARE(fx.prompter.Boxes().size(), 0);
    // Every row, the skipped one included, is passed to SetBackup once and in order.
    QCOMPARE(fx.view.lstSetBackupCalls, (QList<int>{0, 1, 2}));
    // The current row is left on the last row.
    QCOMPARE(fx.catalogue.CurrentIndex(), 2);
}

void tst_EntryBackup::RowButtonReportsMissingSource()
{
    EngineFixture fx;
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    fx.drives.WriteFile(QStringLiteral("C:\\Docs\\one.txt"), "1");
    fx.AddEntry(QStringLiteral("one.txt"), QStringLiteral("C:\\Docs\\one.txt"),
                QStringLiteral("D:\\Backup"));
    fx.AddEntry(QStringLiteral("two.txt"), QStringLiteral("C:\\Docs\\two.txt"),
                QStringLiteral("D:\\Backup"));
    // The box about the missing source is answered OK.
    fx.prompter.Answer(Msg::OK);
    fx.engine.cmdBackup_Click(1);

    QCOMPARE(fx.prompter.Boxes().size(), 1);
    // The text is the entry's name, a space, and message 211.
    QCOMPARE(fx.prompter.Boxes().at(0).text, QStringLiteral("two.txt ") + S(211));
    // Row 1 is reported as lacking its source.
    QCOMPARE(fx.view.lstNoSourceRows, QList<int>{1});
    // The busy state is cleared even after the failure.
    QVERIFY(!fx.view.bBusy);

    // The row button makes a backup folder that has disappeared, then backs up.
    QDir(fx.drives.Host(QStringLiteral("D:\\Backup"))).removeRecursively();
    // D:\Backup no longer exists when row 0's button is used.
    fx.engine.cmdBackup_Click(0);
    QCOMPARE(Read(fx.drives.Host(QStringLiteral("D:\\Backup\\Docs\\one.txt"))), QByteArray("1"));
    QVERIFY(fx.view.lstSetBackupCalls.contains(0));
    QVERIFY(!fx.view.bBusy);
}

// The same file in two entries, each backed up into a backup folder of its own: bringing
// one copy up to date says nothing of the other, whichever is backed up first.
void tst_EntryBackup::OneSourceInTwoBackupFolders_data()
{
    QTest::addColumn<QString>("strSource");
    QTest::newRow("a file") << QStringLiteral("C:\\Docs\\a.txt");
    QTest::newRow("a folder") << QStringLiteral("C:\\Docs");
}

void tst_EntryBackup::OneSourceInTwoBackupFolders()
{
    QFETCH(QString, strSource);
    EngineFixture fx;
    const QString strFile = QStringLiteral("C:\\Docs\\a.txt");
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    fx.drives.MakeDir(QStringLiteral("D:\\Backup2"));
    fx.drives.WriteFile(strFile, "v1");
    // The entry name is the last path part, a.txt or Docs, and both entries use it.
    const QString strName = LastPathPart(strSource);
    const int intFirst = fx.AddEntry(strName, strSource, QStringLiteral("D:\\Backup"));
    const int intSecond = fx.AddEntry(strName, strSource, QStringLiteral("D:\\Backup2"));
    const QString strFirstCopy = fx.drives.Host(QStringLiteral("D:\\Backup\\Docs\\a.txt"));
    const QString strSecondCopy = fx.drives.Host(QStringLiteral("D:\\Backup2\\Docs\\a.txt"));
    fx.BackupEntry(intFirst);
    fx.BackupEntry(intSecond);
    QCOMPARE(Read(strFirstCopy), QByteArray("v1"));
    QCOMPARE(Read(strSecondCopy), QByteArray("v1"));
    // Row states are compared only in the file row; the folder row relies on EntryHasWork alone.
    const bool bFile = strSource == strFile;
    auto state = [&](int intIndex) {
        return DecideEntryState(fx.platform, fx.catalogue.Record(intIndex)).state;
    };

    struct Step
    {
        QByteArray content;
        int intBackedUp;
        int intBehind;
        QString strBehindCopy;
    };
    // The first step writes v2 and backs up the first entry while the second lags behind; the
    // second step writes v3 and backs up the second while the first lags.
    const Step steps[] = {{"v2", intFirst, intSecond, strSecondCopy},
                          {"v3", intSecond, intFirst, strFirstCopy}};
    for (const Step& step : steps) {
        fx.drives.WriteFile(strFile, step.content);
        fx.clock.Advance(60);
        fx.BackupEntry(step.intBackedUp);
        // The other copy still holds the older content: its row is not current, and its
        // own backup brings the change.
        QCOMPARE(Read(step.strBehindCopy), QByteArray(step.content == "v2" ? "v1" : "v2"));
        if (bFile) {
            QCOMPARE(state(step.intBackedUp), EntryState::Normal);
            QCOMPARE(state(step.intBehind), EntryState::Modified);
        }
        // EntryHasWork must see that the lagging entry needs a copy, for a file and a folder
        // alike.
        QVERIFY(EntryHasWork(fx.platform, fx.catalogue.Record(step.intBehind)));
        fx.clock.Advance(60);
        fx.BackupEntry(step.intBehind);
        QCOMPARE(Read(step.strBehindCopy), step.content);
        // Both copies now hold the file as it is: neither needs another copy.
        if (bFile) {
            QCOMPARE(state(intFirst), EntryState::Normal);
            QCOMPARE(state(intSecond), EntryState::Normal);
        }
    }
    // After both steps the first copy holds v3 as well.
    QCOMPARE(Read(strFirstCopy), QByteArray("v3"));
    QCOMPARE(fx.prompter.Boxes().size(), 0);
}

// Runs every test slot without a GUI application object.
QTEST_GUILESS_MAIN(tst_EntryBackup)
#include "tst_EntryBackup.moc"
