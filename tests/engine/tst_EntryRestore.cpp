/*
 * Drives the engine's restore commands against a fixture of drive-letter paths mapped onto real
 * host folders. It checks what comes back over the source, what the catalogue record and the
 * archive attribute say afterwards, and which boxes appear. Per-test setup points XDG_DATA_HOME at
 * a fresh temporary folder, so anything the restore sets aside lands in a trash the test reads
 * through Trash(); cleanup puts the variable back. Several tests make drive D a stick through
 * MakeStick, either by naming in an environment variable what it cannot do, or by linking its root
 * onto a real exFAT mount; they skip when no mount is given. Refusal tests snapshot the tree and
 * the record first and require both unchanged.
 */
#include "engine/CopyOwner.h"
#include "engine/LongCommand.h"
#include "engine/PathFunctions.h"
#include "tests/engine/EngineFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

// Restoring copies over their sources on a real drive table: what comes back, what the
// record and the archive attribute say afterwards, and every refusal that keeps the
// user's files and the catalogue as they were.
class tst_EntryRestore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Each test has a trash of its own.
    void init();
    // Restores XDG_DATA_HOME before the temporary folders go; resetting m_stick deletes the test's
    // folder on the exFAT mount.
    void cleanup();

    void DeletedSourceComesBack();
    void SourceUnderDriveRoot();
    void FolderRestoreKeepsSourceOnlyFiles();
    void Refusals_data();
    void Refusals();
    void MissingCopyOnPresentDriveClearsRecord();
    void CopyMediumAbsentKeepsRecord();
    void FailedRestoreLeavesFilesWholeAndIsReported();
    void AbortedRestoreIsSilent();
    void CopySharedByTwoDrivesIsNotRestored();
    void RestoreAllRestoresAndReports();
    void RestoreAllClearsArchiveOnlyAfterSuccess();
    void RestoreAllHoldsTheLongCommand();
    void RestoreThroughLink_data();
    void RestoreThroughLink();
    void LinkToAPlaceNotToWriteIsRefused_data();
    void LinkToAPlaceNotToWriteIsRefused();
    void NewerWorkIsSetAside_data();
    void NewerWorkIsSetAside();
    void NewerWorkUnderRefusedNamesIsSetAside_data();
    void NewerWorkUnderRefusedNamesIsSetAside();
    void PartlyHeldCopyIsRestored_data();
    void PartlyHeldCopyIsRestored();
    void StandInCharactersNeverBecomeAnotherName_data();
    void StandInCharactersNeverBecomeAnotherName();
    void RestoreKeepsModesAndAttributes_data();
    void RestoreKeepsModesAndAttributes();

private:
    // Drive D made a stick: the narrow-drive seam with these flags, or with "exfat" a
    // folder on the real exFAT drive (false, the test skipped, when there is none).
    bool MakeStick(EngineFixture& fx, const QByteArray& narrow);
    // Reads a whole host file, or the marker "<missing>" when it cannot be opened.
    static QByteArray Read(const QString& strHost);
    QString Trash() const { return m_data->path() + QStringLiteral("/Trash"); }
    // The box that tells what was set aside, for files in the trash.
    static QString TrashedText(const QStringList& lstPaths);

    // Made fresh in init() and used as XDG_DATA_HOME, so the trash is <temp>/Trash.
    std::unique_ptr<QTemporaryDir> m_data;
    std::unique_ptr<QTemporaryDir> m_stick; // a folder on a real exFAT drive, when one is used
    // XDG_DATA_HOME as it was before init(), put back in cleanup().
    QByteArray m_oldDataHome;
};

void tst_EntryRestore::init()
{
    m_data = std::make_unique<QTemporaryDir>();
    QVERIFY(m_data->isValid());
    m_oldDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", m_data->path().toUtf8());
}

void tst_EntryRestore::cleanup()
{
    qputenv("XDG_DATA_HOME", m_oldDataHome);
    m_data.reset();
    m_stick.reset();
}

// Builds the expected set-aside box: the heading text, then each path on its own line with CRLF
// between them, e.g. heading + "\r\n" + "C:\Docs\a.txt" for one file.
QString tst_EntryRestore::TrashedText(const QStringList& lstPaths)
{
    return VxText("restore.setAsideTrash") + QStringLiteral("\r\n") +
           lstPaths.join(QStringLiteral("\r\n"));
}

QByteArray tst_EntryRestore::Read(const QString& strHost)
{
    QFile file(strHost);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void tst_EntryRestore::DeletedSourceComesBack()
{
    EngineFixture fx;
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    // WriteFile returns the host path, used to delete the source and read it back directly.
    const QString strHost = fx.drives.WriteFile(QStringLiteral("C:\\Docs\\a.txt"), "original");
    const int i = fx.AddEntry(QStringLiteral("a.txt"), QStringLiteral("C:\\Docs\\a.txt"),
                              QStringLiteral("D:\\Backup"), true);
    fx.BackupEntry(i);
    const QString strRecord = fx.catalogue.Record(i);
    QVERIFY(QFile::remove(strHost));

    fx.prompter.Answer(Msg::OK);
    fx.engine.cmdRestore_Click(i);

    QCOMPARE(Read(strHost), QByteArray("original"));
    QVERIFY(!fx.ArchiveSet(QStringLiteral("C:\\Docs\\a.txt")));
    QCOMPARE(fx.catalogue.Record(i), strRecord); // copy place and date unchanged
    // The row is shown as normal again, and the only box is the question S(238), the name, S(239),
    // with OK and Cancel.
    QCOMPARE(fx.view.lstNormalRows, QList<int>{i});
    QCOMPARE(fx.prompter.Boxes().size(), 1);
    QCOMPARE(fx.prompter.Boxes().at(0).text, S(238) + QStringLiteral("a.txt") + S(239));
    QCOMPARE(fx.prompter.Boxes().at(0).buttons, int(Msg::OKCancel));
    // The busy state is off again and no sound was played.
    QVERIFY(!fx.view.bBusy);
    QVERIFY(fx.platform.lstSounds.isEmpty());
}

void tst_EntryRestore::SourceUnderDriveRoot()
{
    EngineFixture fx;
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    const QString strHost = fx.drives.WriteFile(QStringLiteral("C:\\top.txt"), "top");
    const int i = fx.AddEntry(QStringLiteral("top.txt"), QStringLiteral("C:\\top.txt"),
                              QStringLiteral("D:\\Backup"));
    fx.BackupEntry(i);
    QCOMPARE(fx.Fields(i).BackupPath, QStringLiteral("D:\\Backup\\top.txt"));
    QVERIFY(QFile::remove(strHost));

    fx.prompter.Answer(Msg::OK);
    fx.engine.cmdRestore_Click(i);
    QCOMPARE(Read(strHost), QByteArray("top"));
}

void tst_EntryRestore::FolderRestoreKeepsSourceOnlyFiles()
{
    EngineFixture fx;
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    fx.drives.WriteFile(QStringLiteral("C:\\Data\\Proj\\a.txt"), "a1");
    fx.drives.WriteFile(QStringLiteral("C:\\Data\\Proj\\Sub\\b.txt"), "b1");
    const int i = fx.AddEntry(QStringLiteral("Proj"), QStringLiteral("C:\\Data\\Proj"),
                              QStringLiteral("D:\\Backup"));
    fx.BackupEntry(i);
    // After the backup, one file is edited, one is added that the copy never held, and one is
    // removed.
    fx.drives.WriteFile(QStringLiteral("C:\\Data\\Proj\\a.txt"), "a2, edited");
    fx.drives.WriteFile(QStringLiteral("C:\\Data\\Proj\\only-here.txt"), "mine");
    QVERIFY(QFile::remove(fx.drives.Host(QStringLiteral("C:\\Data\\Proj\\Sub\\b.txt"))));

    fx.prompter.Answer(Msg::OK); // the question
    fx.prompter.Answer(Msg::OK); // what was set aside
    fx.engine.cmdRestore_Click(i);

    // The restore writes the copy's files back and brings the removed b.txt back; only-here.txt,
    // which the copy does not hold, is left alone.
    QCOMPARE(Read(fx.drives.Host(QStringLiteral("C:\\Data\\Proj\\a.txt"))), QByteArray("a1"));
    QCOMPARE(Read(fx.drives.Host(QStringLiteral("C:\\Data\\Proj\\Sub\\b.txt"))), QByteArray("b1"));
    QCOMPARE(Read(fx.drives.Host(QStringLiteral("C:\\Data\\Proj\\only-here.txt"))),
             QByteArray("mine"));
    QCOMPARE(fx.view.lstNormalRows, QList<int>{i});
    QCOMPARE(fx.prompter.Unexpected(), 0);
    // The edited file that the copy replaced is in the trash; nothing else went there.
    QCOMPARE(fx.prompter.Boxes().size(), 2);
    QCOMPARE(fx.prompter.Boxes().at(1).text,
             TrashedText({QStringLiteral("C:\\Data\\Proj\\a.txt")}));
    QCOMPARE(fx.prompter.Boxes().at(1).icon, int(Msg::Information));
    // Only the edited a.txt is in the trash: the removed b.txt had nothing to set aside, and
    // only-here.txt was never replaced.
    QCOMPARE(Read(Trash() + QStringLiteral("/files/a.txt")), QByteArray("a2, edited"));
    // QDir's default filter counts "." and "..", so 3 means the trash's files folder holds exactly
    // one entry.
    QCOMPARE(QDir(Trash() + QStringLiteral("/files")).count(), 3u);
}

// Each row places and records a copy and gives the source; it expects one box with this text and
// icon, and no change to the record or the files.
void tst_EntryRestore::Refusals_data()
{
    QTest::addColumn<QString>("strSource");
    QTest::addColumn<QString>("strCopy"); // the copy placed and recorded
    QTest::addColumn<QString>("strText");
    QTest::addColumn<int>("intIcon");

    // Texts built from it read "a.txt " followed by the message.
    const QString a = QStringLiteral("a.txt ");
    QTest::newRow("source folder gone")
        << QStringLiteral("C:\\Gone\\a.txt") << QStringLiteral("D:\\Backup\\Gone\\a.txt")
        << a + S(233) << int(Msg::Critical);
    QTest::newRow("source without backslash")
        << QStringLiteral("C:a.txt") << QStringLiteral("D:\\Backup\\a.txt") << a + S(233)
        << int(Msg::Critical);
    QTest::newRow("source on floppy")
        << QStringLiteral("A:\\Docs\\a.txt") << QStringLiteral("D:\\Backup\\Docs\\a.txt") << S(234)
        << int(Msg::Critical);
    QTest::newRow("source on cd") << QStringLiteral("E:\\Docs\\a.txt")
                                  << QStringLiteral("D:\\Backup\\Docs\\a.txt") << S(235)
                                  << int(Msg::Critical);
    QTest::newRow("source on network")
        << QStringLiteral("N:\\Docs\\a.txt") << QStringLiteral("D:\\Backup\\Docs\\a.txt") << S(197)
        << int(Msg::Critical);
    QTest::newRow("source on ram disk")
        << QStringLiteral("R:\\Docs\\a.txt") << QStringLiteral("D:\\Backup\\Docs\\a.txt") << S(197)
        << int(Msg::Critical);
    QTest::newRow("source on unknown drive")
        << QStringLiteral("Q:\\a.txt") << QStringLiteral("D:\\Backup\\a.txt") << S(236)
        << int(Msg::Critical);
    QTest::newRow("copy on cd") << QStringLiteral("C:\\Docs\\a.txt")
                                << QStringLiteral("E:\\Backup\\Docs\\a.txt") << S(236)
                                << int(Msg::Exclamation);
    QTest::newRow("copy on network")
        << QStringLiteral("C:\\Docs\\a.txt") << QStringLiteral("N:\\Backup\\Docs\\a.txt") << S(197)
        << int(Msg::Critical);
    // The copy path differs from the source only in case, so it names the user's own file; the
    // setup writes nothing there.
    QTest::newRow("copy is the source, other case")
        << QStringLiteral("C:\\Docs\\a.txt") << QStringLiteral("c:\\DOCS\\A.TXT") << S(232)
        << int(Msg::Critical);
    // A record edited by hand must not lead a restore to write another file of the
    // user's, or to read from outside the backup folder.
    QTest::newRow("copy of another name")
        << QStringLiteral("C:\\Docs\\a.txt") << QStringLiteral("D:\\Backup\\Docs\\b.txt")
        << a + S(236) << int(Msg::Exclamation);
    QTest::newRow("copy outside its final folder")
        << QStringLiteral("C:\\Docs\\a.txt") << QStringLiteral("D:\\Elsewhere\\a.txt") << a + S(236)
        << int(Msg::Exclamation);
}

void tst_EntryRestore::Refusals()
{
    QFETCH(QString, strSource);
    QFETCH(QString, strCopy);
    QFETCH(QString, strText);
    QFETCH(int, intIcon);
    EngineFixture fx;
    fx.drives.MakeDir(QStringLiteral("C:\\Docs"));
    fx.drives.WriteFile(QStringLiteral("C:\\Docs\\a.txt"), "user's own");
    // The source's folder exists on the other drives, so that their own rule speaks.
    if (QStringLiteral("ANRE").contains(strSource.at(0)))
        fx.drives.MakeDir(ParentFolder(strSource));
    // For the same-file row the copy is not written, since that would overwrite the user's file
    // before the test starts.
    if (!SamePath(strCopy, QStringLiteral("C:\\Docs\\a.txt")))
        fx.drives.WriteFile(strCopy, "copy");
    const QString strRecord = ComposeEntry(
        QStringLiteral("a.txt"), strSource, QStringLiteral("D:\\Backup"),
        QStringLiteral("D:\\Backup\\Docs"), strCopy, QStringLiteral("2024/3/1 08:00:00"), false);
    if (strCopy.startsWith(QLatin1Char('E')) || strCopy.startsWith(QLatin1Char('N')))
        fx.catalogue.Append(ComposeEntry(QStringLiteral("a.txt"), strSource, strCopy.left(9),
                                         strCopy.left(14), strCopy,
                                         QStringLiteral("2024/3/1 08:00:00"), false));
    else
        fx.catalogue.Append(strRecord);
    fx.view.LoadRows();
    const QString strBefore = fx.catalogue.Record(0);
    const QStringList lstTree = TreeSnapshot(fx.drives.Base());

    // No answer is queued: each refusal comes before the confirmation question.
    fx.engine.cmdRestore_Click(0);

    QCOMPARE(fx.prompter.Boxes().size(), 1);
    QCOMPARE(fx.prompter.Boxes().at(0).text, strText);
    QCOMPARE(fx.prompter.Boxes().at(0).icon, intIcon);
    QCOMPARE(fx.catalogue.Record(0), strBefore);
    QCOMPARE(TreeSnapshot(fx.drives.Base()), lstTree);
}

void tst_EntryRestore::MissingCopyOnPresentDriveClearsRecord()
{
    EngineFixture fx;
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    fx.drives.WriteFile(QStringLiteral("C:\\Docs\\a.txt"), "v1");
    const int i = fx.AddEntry(QStringLiteral("a.txt"), QStringLiteral("C:\\Docs\\a.txt"),
                              QStringLiteral("D:\\Backup"), true);
    fx.BackupEntry(i);
    // The copy is removed behind the engine's back, on a drive that is present.
    QVERIFY(QFile::remove(fx.drives.Host(QStringLiteral("D:\\Backup\\Docs\\a.txt"))));
    fx.view.lstSetBackupCalls.clear();

    // No answer is queued: without a copy there is no question, only the box S(237).
    fx.engine.cmdRestore_Click(i);

    // The record drops the copy path and date and keeps the final folder, and the view is given
    // the row's backup state again.
    QCOMPARE(fx.catalogue.Record(i),
             QStringLiteral("a.txt<C:\\Docs\\a.txt>D:\\Backup|D:\\Backup\\Docs*?@"));
    QVERIFY(fx.view.lstSetBackupCalls.contains(i));
    QCOMPARE(fx.prompter.Boxes().size(), 1);
    QCOMPARE(fx.prompter.Boxes().at(0).text, S(237));
}

void tst_EntryRestore::CopyMediumAbsentKeepsRecord()
{
    // The copy lies on a stick that is out (drive B has no medium): the user is offered a
    // retry, and giving up leaves the record as it was.
    EngineFixture fx;
    fx.drives.WriteFile(QStringLiteral("C:\\Docs\\a.txt"), "v1");
    fx.catalogue.Append(ComposeEntry(
        QStringLiteral("a.txt"), QStringLiteral("C:\\Docs\\a.txt"), QStringLiteral("B:\\Backup"),
        QStringLiteral("B:\\Backup\\Docs"), QStringLiteral("B:\\Backup\\Docs\\a.txt"),
        QStringLiteral("2024/3/1 08:00:00"), true));
    fx.view.LoadRows();
    const QString strBefore = fx.catalogue.Record(0);

    // Retry shows the same box again and Cancel then gives up, so two identical S(391) boxes with
    // Retry and Cancel buttons are expected.
    fx.prompter.Answer(Msg::Retry);
    fx.prompter.Answer(Msg::Cancel);
    fx.engine.cmdRestore_Click(0);

    QCOMPARE(fx.catalogue.Record(0), strBefore);
    QCOMPARE(fx.prompter.Boxes().size(), 2);
    for (const ScriptedPrompter::Box& box : fx.prompter.Boxes()) {
        QCOMPARE(box.text, S(391));
        QCOMPARE(box.buttons, int(Msg::RetryCancel));
    }
    QCOMPARE(Read(fx.drives.Host(QStringLiteral("C:\\Docs\\a.txt"))), QByteArray("v1"));
}

void tst_EntryRestore::FailedRestoreLeavesFilesWholeAndIsReported()
{
    EngineFixture fx;
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    fx.drives.WriteFile(QStringLiteral("C:\\Data\\Proj\\a.txt"), "a1");
    fx.drives.WriteFile(QStringLiteral("C:\\Data\\Proj\\b.txt"), QByteArray(64 * 1024, 'b'));
    const int i = fx.AddEntry(QStringLiteral("Proj"), QStringLiteral("C:\\Data\\Proj"),
                              QStringLiteral("D:\\Backup"));
    fx.BackupEntry(i);
    const QByteArray newer(100 * 1024, 'n');
    fx.drives.WriteFile(QStringLiteral("C:\\Data\\Proj\\a.txt"), newer);
    fx.drives.WriteFile(QStringLiteral("C:\\Data\\Proj\\b.txt"), newer);
    // One file of the copy cannot be read: the restore fails part-way.
    const QString strUnreadable = fx.drives.Host(QStringLiteral("D:\\Backup\\Data\\Proj\\b.txt"));
    // Write-only for the owner: the copy of b.txt cannot be opened for reading, so its restore
    // fails part-way.
    QVERIFY(QFile::setPermissions(strUnreadable, QFileDevice::WriteOwner));
    if (QFile(strUnreadable).open(QIODevice::ReadOnly))
        QSKIP("running with rights that read any file (root); the failure cannot be made");

    fx.prompter.Answer(Msg::OK); // the question
    fx.prompter.Answer(Msg::OK); // the file error
    fx.prompter.Answer(Msg::OK); // what was set aside
    fx.engine.cmdRestore_Click(i);

    // The boxes are the question, the file error S(390), then the set-aside list naming only
    // a.txt.
    QCOMPARE(fx.prompter.Boxes().size(), 3);
    QCOMPARE(fx.prompter.Boxes().at(1).text, S(390));
    // b.txt, which could not be restored, still holds the newer content in place.
    QCOMPARE(Read(fx.drives.Host(QStringLiteral("C:\\Data\\Proj\\b.txt"))), newer);
    // The newer a.txt was replaced, and is in the trash; b.txt, which the copy could not
    // replace, was not set aside.
    QCOMPARE(fx.prompter.Boxes().at(2).text,
             TrashedText({QStringLiteral("C:\\Data\\Proj\\a.txt")}));
    QCOMPARE(Read(Trash() + QStringLiteral("/files/a.txt")), newer);
    // No file ending in .part may be left in the source folder after the failure.
    const QStringList lstLeft = QDir(fx.drives.Host(QStringLiteral("C:\\Data\\Proj")))
                                    .entryList(QDir::Files | QDir::Hidden);
    for (const QString& strName : lstLeft)
        QVERIFY2(!strName.endsWith(QLatin1String(".part")), qPrintable(strName));
    // The row is not shown as normal after a failed restore, and the busy state is cleared.
    QVERIFY(fx.view.lstNormalRows.isEmpty());
    QVERIFY(!fx.view.bBusy);
}

void tst_EntryRestore::AbortedRestoreIsSilent()
{
    EngineFixture fx;
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    const QString strHost = fx.drives.WriteFile(QStringLiteral("C:\\Docs\\a.txt"), "v1");
    const int i = fx.AddEntry(QStringLiteral("a.txt"), QStringLiteral("C:\\Docs\\a.txt"),
                              QStringLiteral("D:\\Backup"));
    fx.BackupEntry(i);
    fx.drives.WriteFile(QStringLiteral("C:\\Docs\\a.txt"), "v2, still wanted");
    // Every copy the platform makes is aborted.
    fx.platform.bAbortCopies = true;

    fx.prompter.Answer(Msg::OK);
    fx.prompter.Answer(Msg::OK);
    fx.engine.cmdRestore_Click(i);

    // No error box; the newer file stays where it is, and the trash holds it as well.
    QCOMPARE(fx.prompter.Boxes().size(), 2);
    QCOMPARE(fx.prompter.Boxes().at(1).text, TrashedText({QStringLiteral("C:\\Docs\\a.txt")}));
    // The source keeps the newer content and stays marked for backup, since nothing was restored
    // over it.
    QCOMPARE(Read(strHost), QByteArray("v2, still wanted"));
    QVERIFY(fx.ArchiveSet(QStringLiteral("C:\\Docs\\a.txt")));
}

void tst_EntryRestore::CopySharedByTwoDrivesIsNotRestored()
{
    // C:\Docs\a.txt and D:\Docs\a.txt both have their copy at D:\Backup\Docs\a.txt, as an
    // older version left them, without owners; the copy holds D's content, which must never
    // land on C's file.
    EngineFixture fx;
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    const QString strC = fx.drives.WriteFile(QStringLiteral("C:\\Docs\\a.txt"), "C content");
    fx.drives.WriteFile(QStringLiteral("D:\\Docs\\a.txt"), "D content");
    const int c = fx.AddEntry(QStringLiteral("a.txt"), QStringLiteral("C:\\Docs\\a.txt"),
                              QStringLiteral("D:\\Backup"));
    const int d = fx.AddEntry(QStringLiteral("a (D).txt"), QStringLiteral("D:\\Docs\\a.txt"),
                              QStringLiteral("D:\\Backup"));
    fx.BackupEntry(c);
    const EntryFields fc = fx.Fields(c);
    ForgetCopyOwners(fx.platform, fc.BackupPath);
    fx.drives.WriteFile(fc.BackupPath, "D content");
    const EntryFields fd = fx.Fields(d);
    // d's record is rewritten to c's copy path and date, so one copy is recorded by two entries.
    fx.catalogue.SetRecord(d, ComposeEntry(fd.FileName, fd.SourcePath, fd.BackupDir,
                                           fd.FinalBackupDir, fc.BackupPath, fc.BackupDate, false));

    // Restoring c is refused with a single box before any question: "a.txt " followed by S(236).
    fx.engine.cmdRestore_Click(c);
    QCOMPARE(fx.prompter.Boxes().size(), 1);
    QCOMPARE(fx.prompter.Boxes().at(0).text, QStringLiteral("a.txt ") + S(236));
    QCOMPARE(Read(strC), QByteArray("C content"));

    fx.prompter.Clear();
    fx.prompter.Answer(Msg::OK);
    // RestoreAll, after its one OK, must also leave C's file alone, and D's file still holds D
    // content.
    fx.engine.RestoreAll();
    QCOMPARE(Read(strC), QByteArray("C content"));
    QCOMPARE(Read(fx.drives.Host(QStringLiteral("D:\\Docs\\a.txt"))), QByteArray("D content"));
}

void tst_EntryRestore::RestoreAllRestoresAndReports()
{
    EngineFixture fx;
    // With the sound option on, a single RESTORE sound is expected for the whole command.
    fx.view.bSound = true;
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    const QString strA = fx.drives.WriteFile(QStringLiteral("C:\\Docs\\a.txt"), "a");
    fx.drives.WriteFile(QStringLiteral("C:\\Docs\\never.txt"), "never copied");
    const QString strB = fx.drives.WriteFile(QStringLiteral("C:\\Docs\\b.txt"), "b");
    const int a = fx.AddEntry(QStringLiteral("a.txt"), QStringLiteral("C:\\Docs\\a.txt"),
                              QStringLiteral("D:\\Backup"));
    fx.AddEntry(QStringLiteral("never.txt"), QStringLiteral("C:\\Docs\\never.txt"),
                QStringLiteral("D:\\Backup"));
    const int b = fx.AddEntry(QStringLiteral("b.txt"), QStringLiteral("C:\\Docs\\b.txt"),
                              QStringLiteral("D:\\Backup"));
    fx.BackupEntry(a);
    fx.BackupEntry(b);
    QVERIFY(QFile::remove(strA));
    // b's source is edited after its backup, so any restore of b would show.
    fx.drives.WriteFile(QStringLiteral("C:\\Docs\\b.txt"), "b edited");
    // A row whose name box differs from its record is passed over without a word.
    fx.view.SetRowNameText(b, QStringLiteral("being renamed"));

    fx.prompter.Answer(Msg::OK);
    fx.engine.RestoreAll();

    QCOMPARE(Read(strA), QByteArray("a"));
    // b was passed over because of its name box, so its edit stays.
    QCOMPARE(Read(strB), QByteArray("b edited"));
    QVERIFY(!fx.ArchiveSet(QStringLiteral("C:\\Docs\\a.txt")));
    QCOMPARE(fx.prompter.Boxes().size(), 2);
    // The question S(255), then "never.txt " and S(256) for the entry without a copy.
    QCOMPARE(fx.prompter.Boxes().at(0).text, S(255));
    QCOMPARE(fx.prompter.Boxes().at(1).text, QStringLiteral("never.txt ") + S(256));
    QCOMPARE(fx.platform.lstSounds, QStringList{QStringLiteral("RESTORE")});
    // The selection ends on index 2, the last of the three rows.
    QCOMPARE(fx.catalogue.CurrentIndex(), 2);
    QVERIFY(!fx.view.bBusy);
}

void tst_EntryRestore::RestoreAllClearsArchiveOnlyAfterSuccess()
{
    EngineFixture fx;
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    const QString strHost = fx.drives.WriteFile(QStringLiteral("C:\\Docs\\a.txt"), "v1");
    const int i = fx.AddEntry(QStringLiteral("a.txt"), QStringLiteral("C:\\Docs\\a.txt"),
                              QStringLiteral("D:\\Backup"));
    fx.BackupEntry(i);
    fx.drives.WriteFile(QStringLiteral("C:\\Docs\\a.txt"), "v2, not backed up");
    QVERIFY(fx.ArchiveSet(QStringLiteral("C:\\Docs\\a.txt")));
    const QString strCopy = fx.drives.Host(QStringLiteral("D:\\Backup\\Docs\\a.txt"));
    // Write-only: the copy cannot be read, so RestoreAll fails on this entry.
    QVERIFY(QFile::setPermissions(strCopy, QFileDevice::WriteOwner));
    if (QFile(strCopy).open(QIODevice::ReadOnly))
        QSKIP("running with rights that read any file (root); the failure cannot be made");

    fx.prompter.Answer(Msg::OK); // the question
    fx.prompter.Answer(Msg::OK); // the file error of the copy
    fx.engine.RestoreAll();

    QCOMPARE(fx.prompter.Boxes().size(), 2);
    QCOMPARE(fx.prompter.Boxes().at(1).text, S(390));
    // The unrestored source keeps its newer content and its archive attribute, so the next backup
    // still copies it.
    QCOMPARE(Read(strHost), QByteArray("v2, not backed up"));
    QVERIFY(fx.ArchiveSet(QStringLiteral("C:\\Docs\\a.txt")));
}

void tst_EntryRestore::RestoreAllHoldsTheLongCommand()
{
    // A box inside the loop is a moment when the schedule's tick can run: it must find
    // the long command running then, and not after the loop.
    struct WatchingPrompter : ScriptedPrompter
    {
        // Whether the long command was running at each box, in the order the boxes came.
        QList<bool> lstRunning;
        int ShowMessage(const QString& strText, int intIcon, int intButtons,
                        const QString& strTitle) override
        {
            lstRunning << LongCommand::Running();
            return ScriptedPrompter::ShowMessage(strText, intIcon, intButtons, strTitle);
        }
    };
    EngineFixture fx;
    WatchingPrompter prompter;
    // A second engine built on the fixture's parts, but with the watching prompter.
    BackupEngine engine{fx.platform, prompter, fx.clock, fx.catalogue, fx.config, fx.view};
    fx.drives.WriteFile(QStringLiteral("C:\\Docs\\never.txt"), "never copied");
    fx.AddEntry(QStringLiteral("never.txt"), QStringLiteral("C:\\Docs\\never.txt"),
                QStringLiteral("D:\\Backup"));

    // One OK for the question and one for the box about never.txt, which has no copy.
    prompter.Answer(Msg::OK);
    prompter.Answer(Msg::OK);
    engine.RestoreAll();

    // The question comes before the long command starts, the box inside the loop finds it running,
    // and after RestoreAll it has ended.
    QCOMPARE(prompter.lstRunning, (QList<bool>{false, true}));
    QVERIFY(!LongCommand::Running());
}

void tst_EntryRestore::RestoreThroughLink_data()
{
    // Each row links a source to a target: a file or a folder, under the same or another name, by
    // an absolute, relative or two-step link, or to a target deleted before the restore.
    QTest::addColumn<QString>("strSource"); // a link
    QTest::addColumn<QString>("strTarget"); // what it points at
    QTest::addColumn<QString>(
        "strLinkText"); // the link as written; the target's host path when empty
    QTest::addColumn<bool>("bFolder");
    QTest::addColumn<bool>("bDangling"); // the target is gone before the restore

    QTest::newRow("file, same name")
        << QStringLiteral("C:\\Docs\\a.txt") << QStringLiteral("C:\\Real\\a.txt") << QString()
        << false << false;
    QTest::newRow("file, another name")
        << QStringLiteral("C:\\Docs\\a.txt") << QStringLiteral("C:\\Real\\current-v3.txt")
        << QString() << false << false;
    QTest::newRow("relative link")
        << QStringLiteral("C:\\Docs\\a.txt") << QStringLiteral("C:\\Real\\x.txt")
        << QStringLiteral("../Real/x.txt") << false << false;
    QTest::newRow("link to a link")
        << QStringLiteral("C:\\Docs\\a.txt") << QStringLiteral("C:\\Real\\x.txt")
        << QStringLiteral("hop") << false << false;
    QTest::newRow("target gone") << QStringLiteral("C:\\Docs\\a.txt")
                                 << QStringLiteral("C:\\Real\\x.txt") << QString() << false << true;
    QTest::newRow("folder, same name")
        << QStringLiteral("C:\\Data\\Proj") << QStringLiteral("C:\\Real\\Proj") << QString() << true
        << false;
    QTest::newRow("folder, another name")
        << QStringLiteral("C:\\Data\\Proj") << QStringLiteral("C:\\Real\\Work 2024") << QString()
        << true << false;
}

void tst_EntryRestore::RestoreThroughLink()
{
    QFETCH(QString, strSource);
    QFETCH(QString, strTarget);
    QFETCH(QString, strLinkText);
    QFETCH(bool, bFolder);
    QFETCH(bool, bDangling);
    EngineFixture fx;
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    fx.drives.MakeDir(ParentFolder(strSource));
    const QString strTargetHost = fx.drives.Host(strTarget);
    // For a folder the test file is Sub/f.txt inside the target; for a file it is the target
    // itself.
    const QString strFile = bFolder ? strTargetHost + QStringLiteral("/Sub/f.txt") : strTargetHost;
    QDir().mkpath(QFileInfo(strFile).path());
    {
        QFile file(strFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("as backed up");
    }
    const QString strLink = fx.drives.Host(strSource);
    // An empty link text means an absolute link to the target's host path; the relative
    // "../Real/x.txt" resolves from C:\Docs's host folder to C:\Real\x.txt.
    QString strWritten = strLinkText.isEmpty() ? strTargetHost : strLinkText;
    if (strLinkText == QLatin1String("hop")) {
        // a.txt -> hop.txt -> the target
        const QString strHop = QFileInfo(strLink).path() + QStringLiteral("/hop.txt");
        QVERIFY(QFile::link(strTargetHost, strHop));
        // a.txt's own link text becomes the relative "hop.txt".
        strWritten = QStringLiteral("hop.txt");
    }
    QVERIFY(QFile::link(strWritten, strLink));
    // LastPathPart gives the entry name, a.txt or Proj.
    const int i = fx.AddEntry(LastPathPart(strSource), strSource, QStringLiteral("D:\\Backup"));
    fx.BackupEntry(i);
    // The backup must have followed the link and made a copy; the record is printed if not.
    QVERIFY2(!fx.Fields(i).BackupPath.isEmpty(), qPrintable(fx.catalogue.Record(i)));

    // The user's later work, or the target gone.
    if (bDangling) {
        QVERIFY(QFile::remove(strFile));
    } else {
        QFile file(strFile);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("edited later");
    }

    fx.prompter.Answer(Msg::OK); // the question
    fx.prompter.Answer(Msg::OK); // what was set aside
    fx.engine.cmdRestore_Click(i);

    // The link stays a link, as it was written; what it points at has the copy's content.
    QVERIFY(QFileInfo(strLink).isSymLink());
    // Zero-filled and read with one byte less than its size, so the link text always ends in a
    // NUL.
    char szLink[4096] = {};
    QVERIFY(::readlink(QFile::encodeName(strLink).constData(), szLink, sizeof szLink - 1) > 0);
    // The link's own text is unchanged: the restore wrote through the link, not over it.
    QCOMPARE(QString::fromUtf8(szLink), strWritten);
    QCOMPARE(Read(strFile), QByteArray("as backed up"));
    QCOMPARE(fx.prompter.Unexpected(), 0);
    QCOMPARE(fx.view.lstNormalRows, QList<int>{i});
    // For a file, the restore clears the target's archive attribute.
    if (!bFolder)
        QVERIFY(!fx.ArchiveSet(strTarget));
    // Nothing of ours is left beside the link.
    const QStringList lstBeside =
        QDir(QFileInfo(strLink).path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // No entry starting with ".vx" may be left in the link's folder.
    for (const QString& strName : lstBeside)
        QVERIFY2(!strName.startsWith(QLatin1String(".vx")), qPrintable(strName));
    // A gone target had nothing to set aside, so only the question box appears.
    if (bDangling) {
        QCOMPARE(fx.prompter.Boxes().size(), 1);
        return;
    }
    QCOMPARE(fx.prompter.Boxes().size(), 2);
    // The set-aside box names the real path, e.g. C:\Real\Proj\Sub\f.txt for a folder, not the
    // link's path.
    const QString strEdited = bFolder ? strTarget + QStringLiteral("\\Sub\\f.txt") : strTarget;
    QCOMPARE(fx.prompter.Boxes().at(1).text, TrashedText({strEdited}));
    QCOMPARE(Read(Trash() + QStringLiteral("/files/") + QFileInfo(strFile).fileName()),
             QByteArray("edited later"));
}

// Two places a restore must not write: inside the backup folder, and on a floppy.
void tst_EntryRestore::LinkToAPlaceNotToWriteIsRefused_data()
{
    QTest::addColumn<QString>("strPointsAt");
    QTest::newRow("into the backup folder") << QStringLiteral("D:\\Backup\\Elsewhere\\a.txt");
    QTest::newRow("onto a floppy") << QStringLiteral("A:\\Docs\\a.txt");
}

void tst_EntryRestore::LinkToAPlaceNotToWriteIsRefused()
{
    QFETCH(QString, strPointsAt);
    EngineFixture fx;
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    const QString strReal = fx.drives.WriteFile(QStringLiteral("C:\\Real\\a.txt"), "real");
    const QString strLink = fx.drives.Host(QStringLiteral("C:\\Docs\\a.txt"));
    QDir().mkpath(QFileInfo(strLink).path());
    QVERIFY(QFile::link(strReal, strLink));
    const int i = fx.AddEntry(QStringLiteral("a.txt"), QStringLiteral("C:\\Docs\\a.txt"),
                              QStringLiteral("D:\\Backup"));
    fx.BackupEntry(i);
    // The link now points somewhere a restore must not write.
    const QString strThere = fx.drives.WriteFile(strPointsAt, "not to be written");
    // The link is retargeted after the backup, so the restore meets a source that points elsewhere
    // than the one backed up.
    QVERIFY(QFile::remove(strLink));
    QVERIFY(QFile::link(strThere, strLink));
    const QStringList lstTree = TreeSnapshot(fx.drives.Base());

    fx.prompter.Answer(Msg::OK);
    fx.engine.cmdRestore_Click(i);

    // After the question the restore is refused with "a.txt " and S(236); the tree is unchanged
    // and the row is not shown as normal.
    QCOMPARE(fx.prompter.Boxes().size(), 2);
    QCOMPARE(fx.prompter.Boxes().at(1).text, QStringLiteral("a.txt ") + S(236));
    QCOMPARE(TreeSnapshot(fx.drives.Base()), lstTree);
    QVERIFY(fx.view.lstNormalRows.isEmpty());
}

// Row restore or RestoreAll, with the source edited, unchanged or edited to the same size, and
// with or without a trash that can be made.
void tst_EntryRestore::NewerWorkIsSetAside_data()
{
    QTest::addColumn<bool>("bAll");          // restore all instead of the row's restore
    QTest::addColumn<QByteArray>("edited");  // what the source holds now; empty: unchanged
    QTest::addColumn<bool>("bTrashRefuses"); // no trash can be made

    const QByteArray weeks("draft 7, weeks of work");
    QTest::newRow("row, edited") << false << weeks << false;
    QTest::newRow("row, unchanged") << false << QByteArray() << false;
    // "draft 2" is as long as "draft 1", seven bytes each, so only the content differs, and it
    // must still be set aside.
    QTest::newRow("row, edited to the same size") << false << QByteArray("draft 2") << false;
    QTest::newRow("row, edited, no trash") << false << weeks << true;
    QTest::newRow("all, edited") << true << weeks << false;
    QTest::newRow("all, edited, no trash") << true << weeks << true;
}

void tst_EntryRestore::NewerWorkIsSetAside()
{
    QFETCH(bool, bAll);
    QFETCH(QByteArray, edited);
    QFETCH(bool, bTrashRefuses);
    const bool bEdited = !edited.isEmpty();
    EngineFixture fx;
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    const QString strHost = fx.drives.WriteFile(QStringLiteral("C:\\Docs\\thesis.docx"), "draft 1");
    const int i =
        fx.AddEntry(QStringLiteral("thesis.docx"), QStringLiteral("C:\\Docs\\thesis.docx"),
                    QStringLiteral("D:\\Backup"));
    fx.BackupEntry(i);
    if (bEdited)
        fx.drives.WriteFile(QStringLiteral("C:\\Docs\\thesis.docx"), edited);
    // A folder under the test's data folder, made read-only when the trash must be refused.
    const QString strLocked = m_data->path() + QStringLiteral("/locked");
    // Gives the owner full rights back on scope exit, so the temporary folder can be removed.
    struct Unlock
    {
        QString path;
        ~Unlock()
        {
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ExeOwner);
        }
    } unlock{strLocked};
    if (bTrashRefuses) {
        QVERIFY(QDir().mkpath(strLocked));
        QVERIFY(QFile::setPermissions(strLocked, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        if (QFile(strLocked + QStringLiteral("/probe")).open(QIODevice::WriteOnly))
            QSKIP("running with rights that write anywhere (root); the trash cannot be refused");
        // The trash would have to be made under locked/share, which cannot be created in a
        // read-only folder; cleanup() restores the variable.
        qputenv("XDG_DATA_HOME", (strLocked + QStringLiteral("/share")).toUtf8());
    }

    fx.prompter.Answer(Msg::OK); // the question
    fx.prompter.Answer(Msg::OK); // what was set aside, when anything was
    if (bAll)
        fx.engine.RestoreAll();
    else
        fx.engine.cmdRestore_Click(i);

    // In every row the source ends with the backed-up content.
    QCOMPARE(Read(strHost), QByteArray("draft 1"));
    QCOMPARE(fx.prompter.Boxes().at(0).text,
             bAll ? S(255) : S(238) + QStringLiteral("thesis.docx") + S(239));
    // An unchanged source needs no setting aside: only the question box appears and no trash
    // folder is made.
    if (!bEdited) {
        QCOMPARE(fx.prompter.Boxes().size(), 1);
        QVERIFY(!QFileInfo::exists(Trash()));
        return;
    }
    QCOMPARE(fx.prompter.Boxes().size(), 2);
    QCOMPARE(fx.prompter.Boxes().at(1).icon, int(Msg::Information));
    if (!bTrashRefuses) {
        QCOMPARE(fx.prompter.Boxes().at(1).text,
                 TrashedText({QStringLiteral("C:\\Docs\\thesis.docx")}));
        QCOMPARE(Read(Trash() + QStringLiteral("/files/thesis.docx")), edited);
        QVERIFY(QFileInfo::exists(Trash() + QStringLiteral("/info/thesis.docx.trashinfo")));
        return;
    }
    // Kept beside itself under a name that says what it is, and the box says where.
    const QString strKeptName = QStringLiteral("thesis") +
                                VxText("restore.keptTag").arg(QStringLiteral("2024-03-05 102030")) +
                                QStringLiteral(".docx");
    QCOMPARE(Read(fx.drives.Root(QLatin1Char('C')) + QStringLiteral("/Docs/") + strKeptName),
             edited);
    // The box gives the heading, then the old and the kept path filled into keptAs.
    QCOMPARE(fx.prompter.Boxes().at(1).text,
             VxText("restore.setAsideKept") + QStringLiteral("\r\n") +
                 VxText("restore.keptAs")
                     .arg(QStringLiteral("C:\\Docs\\thesis.docx"),
                          QStringLiteral("C:\\Docs\\") + strKeptName));
}

// Drive D as an ordinary drive, as a narrow drive refusing names, as one refusing names and case,
// or as a real exFAT mount.
void tst_EntryRestore::NewerWorkUnderRefusedNamesIsSetAside_data()
{
    QTest::addColumn<QByteArray>("narrow"); // what drive D cannot do; "exfat": a real one
    QTest::newRow("ordinary drive") << QByteArray();
    QTest::newRow("narrow drive, names") << QByteArray("names,noxattr");
    QTest::newRow("narrow drive, names and case") << QByteArray("names,nocase,noxattr");
    QTest::newRow("real exFAT") << QByteArray("exfat");
}

void tst_EntryRestore::NewerWorkUnderRefusedNamesIsSetAside()
{
    QFETCH(QByteArray, narrow);
    EngineFixture fx;
    // Clears the narrow-drive variable on every exit, including QSKIP and failed checks.
    const auto unset = qScopeGuard([] { qunsetenv("VAULTRIX_TEST_NARROW_DRIVES"); });
    if (!MakeStick(fx, narrow))
        QSKIP("no exFAT drive: VX_TEST_EXFAT_DIR is set by scripts/test where it can mount one");
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    // Names the stick refuses: a colon in a folder's name, a question mark in a file's.
    const QString strAgenda =
        QStringLiteral("C:\\Notes\\Meeting 10") + QChar(0xF022) + QStringLiteral("30\\agenda.md");
    const QString strWhy =
        QStringLiteral("C:\\Notes\\Why") + QChar(0xF025) + QStringLiteral(".txt");
    const QString strPlain = QStringLiteral("C:\\Notes\\plain.txt");
    for (const QString& strFile : {strAgenda, strWhy, strPlain})
        fx.drives.WriteFile(strFile, "as backed up");
    const int i = fx.AddEntry(QStringLiteral("Notes"), QStringLiteral("C:\\Notes"),
                              QStringLiteral("D:\\Backup"));
    fx.BackupEntry(i);
    QVERIFY(!fx.Fields(i).BackupPath.isEmpty());
    for (const QString& strFile : {strAgenda, strWhy, strPlain})
        fx.drives.WriteFile(strFile, "edited after the backup: " + strFile.toUtf8());

    fx.prompter.Answer(Msg::OK); // the question
    fx.prompter.Answer(Msg::OK); // what was set aside
    fx.engine.cmdRestore_Click(i);

    // Trashed content is compared as sorted lists, so the names the trash chose do not matter;
    // each edited text is unique because it embeds its own path.
    QStringList lstTrashed;
    for (const QString& strFile : {strAgenda, strWhy, strPlain}) {
        QCOMPARE(Read(fx.drives.Host(strFile)), QByteArray("as backed up"));
        lstTrashed << QString::fromUtf8("edited after the backup: " + strFile.toUtf8());
    }
    // Every edited file is in the trash under its own name, whatever the stick calls it.
    QStringList lstInTrash;
    const QString strFiles = Trash() + QStringLiteral("/files/");
    for (const QString& strName : QDir(strFiles).entryList(QDir::Files))
        lstInTrash << QString::fromUtf8(Read(strFiles + strName));
    lstTrashed.sort();
    lstInTrash.sort();
    QCOMPARE(lstInTrash, lstTrashed);
    // The trash names use the real characters: "Why?.txt", and "agenda.md" from inside the folder
    // named with a colon.
    QVERIFY(QFileInfo::exists(strFiles + QStringLiteral("Why?.txt")));
    QVERIFY(QFileInfo::exists(strFiles + QStringLiteral("agenda.md")));
    QCOMPARE(fx.prompter.Boxes().size(), 2);
    // The box names them as the user knows them, not by their drive-letter stand-ins.
    const QString strBox = fx.prompter.Boxes().at(1).text;
    // U+F022 in the drive-letter paths appears in the box as a colon, and U+F025 as a question
    // mark.
    QVERIFY2(strBox.contains(QStringLiteral("C:\\Notes\\Meeting 10:30\\agenda.md")) &&
                 strBox.contains(QStringLiteral("C:\\Notes\\Why?.txt")),
             qPrintable(strBox));
    QCOMPARE(fx.prompter.Unexpected(), 0);
}

// Returns true and leaves D as it is for an ordinary drive. Other flags go into the narrow-drive
// variable as "<encoded host root of D>=<flags>". For "exfat", a temporary folder on the mount
// named by VX_TEST_EXFAT_DIR replaces D's root through a link; the result is false, and the caller
// skips, when the variable is unset or any step fails.
bool tst_EntryRestore::MakeStick(EngineFixture& fx, const QByteArray& narrow)
{
    if (narrow.isEmpty())
        return true;
    if (narrow != "exfat") {
        qputenv("VAULTRIX_TEST_NARROW_DRIVES",
                DriveTable::EncodeHostPath(fx.drives.Root(QLatin1Char('D'))) + '=' + narrow);
        return true;
    }
    const QByteArray mount = qgetenv("VX_TEST_EXFAT_DIR");
    if (mount.isEmpty())
        return false;
    // Drive D's folder becomes a way onto the exFAT drive.
    m_stick = std::make_unique<QTemporaryDir>(QString::fromUtf8(mount) +
                                              QStringLiteral("/restore-XXXXXX"));
    const QString strRoot = fx.drives.Root(QLatin1Char('D'));
    // D's root folder is removed first, because QFile::link fails when the link's path already
    // exists.
    return m_stick->isValid() && QDir(strRoot).removeRecursively() &&
           QFile::link(m_stick->path(), strRoot);
}

// Rows name one item the stick cannot hold: a twin by case on a drive without case, a file over a
// size limit, a twin by case on real exFAT, or a link on real exFAT.
void tst_EntryRestore::PartlyHeldCopyIsRestored_data()
{
    QTest::addColumn<QByteArray>("narrow");    // what drive D cannot do; "exfat": a real one
    QTest::addColumn<QString>("strLeftOut");   // the one item the stick cannot hold
    QTest::addColumn<QByteArray>("leftOutAs"); // what it is: a file's content, or "->" a link

    QTest::newRow("case twin, narrow drive")
        << QByteArray("names,nocase,noxattr") << QStringLiteral("C:\\P\\sub\\notes.txt")
        << QByteArray("lower");
    // With max:1000 and a 1500-byte file, big.bin is too large for the stick.
    QTest::newRow("too large, narrow drive")
        << QByteArray("noxattr,max:1000") << QStringLiteral("C:\\P\\big.bin")
        << QByteArray(1500, 'b');
    QTest::newRow("case twin, real exFAT")
        << QByteArray("exfat") << QStringLiteral("C:\\P\\sub\\notes.txt") << QByteArray("lower");
    QTest::newRow("link, real exFAT")
        << QByteArray("exfat") << QStringLiteral("C:\\P\\link") << QByteArray("->a.txt");
}

void tst_EntryRestore::PartlyHeldCopyIsRestored()
{
    QFETCH(QByteArray, narrow);
    QFETCH(QString, strLeftOut);
    QFETCH(QByteArray, leftOutAs);
    EngineFixture fx;
    const auto unset = qScopeGuard([] { qunsetenv("VAULTRIX_TEST_NARROW_DRIVES"); });
    if (!MakeStick(fx, narrow))
        QSKIP("no exFAT drive: VX_TEST_EXFAT_DIR is set by scripts/test where it can mount one");
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    fx.drives.WriteFile(QStringLiteral("C:\\P\\a.txt"), "a1");
    fx.drives.WriteFile(QStringLiteral("C:\\P\\sub\\b.txt"), "b1");
    // Its twin by case is written by host path: drive-letter paths find names in any case.
    fx.drives.WriteFile(QStringLiteral("C:\\P\\sub\\NOTES.TXT"), "upper");
    // mid(4) drops "C:\P": e.g. "C:\P\sub\notes.txt" gives "\sub\notes.txt", which becomes
    // "/sub/notes.txt" after the slash swap and is appended to C:\P's host path.
    const QString strLeftOutHost = fx.drives.Host(QStringLiteral("C:\\P")) +
                                   strLeftOut.mid(4).replace(QLatin1Char('\\'), QLatin1Char('/'));
    // "->a.txt" makes a relative link to a.txt beside it; any other value is written as the file's
    // content.
    if (leftOutAs.startsWith("->")) {
        QVERIFY(QFile::link(QString::fromUtf8(leftOutAs.mid(2)), strLeftOutHost));
    } else {
        QFile file(strLeftOutHost);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(leftOutAs);
    }
    const int i =
        fx.AddEntry(QStringLiteral("P"), QStringLiteral("C:\\P"), QStringLiteral("D:\\Backup"));
    fx.BackupEntry(i);
    // The backup says what it left out, and claims no completed backup...
    QCOMPARE(fx.prompter.Boxes().size(), 1);
    QVERIFY2(fx.prompter.Boxes().at(0).text.contains(strLeftOut),
             qPrintable(fx.prompter.Boxes().at(0).text));
    QVERIFY(fx.Fields(i).BackupDate.isEmpty());
    // ...but the copy of everything else is there to be restored.
    QCOMPARE(fx.Fields(i).BackupPath, QStringLiteral("D:\\Backup\\P"));

    // After the backup, a.txt is deleted and b.txt is edited.
    QVERIFY(QFile::remove(fx.drives.Host(QStringLiteral("C:\\P\\a.txt"))));
    fx.drives.WriteFile(QStringLiteral("C:\\P\\sub\\b.txt"), "b2, edited");
    fx.prompter.Answer(Msg::OK); // the question
    fx.prompter.Answer(Msg::OK); // what was set aside
    fx.prompter.Answer(Msg::OK); // what the copy does not hold
    fx.engine.cmdRestore_Click(i);

    QCOMPARE(Read(fx.drives.Host(QStringLiteral("C:\\P\\a.txt"))), QByteArray("a1"));
    QCOMPARE(Read(fx.drives.Host(QStringLiteral("C:\\P\\sub\\b.txt"))), QByteArray("b1"));
    // What the stick does not hold is named, and left as it is.
    QCOMPARE(fx.prompter.Boxes().size(), 4);
    // The boxes are 0 the backup summary, 1 the question, 2 the set-aside b.txt, and 3 the items
    // the copy lacks, with an exclamation icon.
    QCOMPARE(fx.prompter.Boxes().at(2).text, TrashedText({QStringLiteral("C:\\P\\sub\\b.txt")}));
    QCOMPARE(fx.prompter.Boxes().at(3).text,
             VxText("restore.notInCopy") + QStringLiteral("\r\n") + strLeftOut);
    QCOMPARE(fx.prompter.Boxes().at(3).icon, int(Msg::Exclamation));
    // The left-out link still points at a.txt, or the left-out file keeps its content.
    if (leftOutAs.startsWith("->"))
        QCOMPARE(QFile::symLinkTarget(strLeftOutHost),
                 fx.drives.Host(QStringLiteral("C:\\P\\a.txt")));
    else
        QCOMPARE(Read(strLeftOutHost), leftOutAs);
    // The upper-case twin, which the copy did hold, is unchanged.
    QCOMPARE(Read(fx.drives.Host(QStringLiteral("C:\\P\\sub\\NOTES.TXT"))), QByteArray("upper"));
    // Not everything came back: the row does not claim the source equals its copy.
    QVERIFY(fx.view.lstNormalRows.isEmpty());
    QVERIFY(fx.Fields(i).BackupDate.isEmpty());
}

void tst_EntryRestore::StandInCharactersNeverBecomeAnotherName_data()
{
    QTest::addColumn<QByteArray>("narrow"); // what drive D cannot do; "exfat": a real one
    QTest::addColumn<bool>("bFolder");      // the name inside a folder entry, or the entry's own
    QTest::addColumn<bool>("bUpdate");      // in a folder made after the first backup
    QTest::newRow("in a folder, narrow drive") << QByteArray("names,noxattr") << true << false;
    QTest::newRow("a file entry, narrow drive") << QByteArray("names,noxattr") << false << false;
    QTest::newRow("a new folder, narrow drive") << QByteArray("names,noxattr") << true << true;
    QTest::newRow("in a folder, real exFAT") << QByteArray("exfat") << true << false;
    QTest::newRow("a file entry, real exFAT") << QByteArray("exfat") << false << false;
    QTest::newRow("a new folder, real exFAT") << QByteArray("exfat") << true << true;
}

void tst_EntryRestore::StandInCharactersNeverBecomeAnotherName()
{
    QFETCH(QByteArray, narrow);
    QFETCH(bool, bFolder);
    QFETCH(bool, bUpdate);
    EngineFixture fx;
    const auto unset = qScopeGuard([] { qunsetenv("VAULTRIX_TEST_NARROW_DRIVES"); });
    if (!MakeStick(fx, narrow))
        QSKIP("no exFAT drive: VX_TEST_EXFAT_DIR is set by scripts/test where it can mount one");
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    // U+F03A is how such a stick stores a colon: a name that really holds it must not come
    // back as "a:b", over a file of that name.
    const QString strOddName = QStringLiteral("a") + QChar(0xF03A) + QStringLiteral("b");
    const QString strFolder =
        bUpdate ? QStringLiteral("C:\\P\\x") + QChar(0xF03A) + QStringLiteral("y\\")
                : QStringLiteral("C:\\P\\");
    const QString strOdd = strFolder + strOddName;
    // The same path with U+F022, the drive-letter form of a real colon, giving the user's own
    // "a:b".
    const QString strColon = QString(strOdd).replace(QChar(0xF03A), QChar(0xF022));
    fx.drives.WriteFile(QStringLiteral("C:\\P\\plain.txt"), "plain");
    const int i = bFolder ? fx.AddEntry(QStringLiteral("P"), QStringLiteral("C:\\P"),
                                        QStringLiteral("D:\\Backup"))
                          : fx.AddEntry(strOddName, strOdd, QStringLiteral("D:\\Backup"));
    // The first backup runs before the odd folder exists and shows no box, so the second backup
    // meets a folder new since then.
    if (bUpdate) {
        fx.BackupEntry(i);
        QCOMPARE(fx.prompter.Boxes().size(), 0);
    }
    fx.drives.WriteFile(strOdd, "private-use name");
    fx.BackupEntry(i);
    // Refused with its reason; never stored where it stands for another name.
    QCOMPARE(fx.prompter.Boxes().size(), 1);
    const QString strSummary = fx.prompter.Boxes().at(0).text;
    QVERIFY2(strSummary.contains(strOdd) && strSummary.contains(VxText("exfat.cause.standin")),
             qPrintable(strSummary));
    const QString strCopy = fx.drives.Host(QStringLiteral("D:\\Backup\\P"));
    // Neither the odd file nor the odd folder appears in the copy.
    QVERIFY(!QFileInfo::exists(strCopy + QLatin1Char('/') + strOddName));
    QVERIFY(
        !QFileInfo::exists(strCopy + QStringLiteral("/x") + QChar(0xF03A) + QStringLiteral("y")));
    // A file entry whose only file is refused gets no copy path.
    if (!bFolder) {
        QVERIFY(fx.Fields(i).BackupPath.isEmpty());
        return;
    }
    QCOMPARE(Read(strCopy + QStringLiteral("/plain.txt")), QByteArray("plain"));

    // The user's own "a:b", written later, is not the backed-up file.
    fx.drives.WriteFile(strColon, "unrelated");
    fx.prompter.Answer(Msg::OK); // the question
    fx.prompter.Answer(Msg::OK); // what the copy does not hold
    fx.engine.cmdRestore_Click(i);
    // The user's colon-named file is untouched, the odd-named source keeps its content, and
    // nothing was set aside into the trash.
    QCOMPARE(Read(fx.drives.Host(strColon)), QByteArray("unrelated"));
    QCOMPARE(Read(fx.drives.Host(strOdd)), QByteArray("private-use name"));
    QVERIFY(!QDir(Trash() + QStringLiteral("/files")).exists() ||
            QDir(Trash() + QStringLiteral("/files")).isEmpty());
}

// Modes and attributes on an ordinary drive, on a narrow drive that keeps no extended attributes,
// and on real exFAT.
void tst_EntryRestore::RestoreKeepsModesAndAttributes_data()
{
    QTest::addColumn<QByteArray>("narrow"); // what drive D cannot do; "exfat": a real one
    QTest::newRow("ordinary drive") << QByteArray();
    QTest::newRow("narrow drive") << QByteArray("noxattr");
    QTest::newRow("real exFAT") << QByteArray("exfat");
}

void tst_EntryRestore::RestoreKeepsModesAndAttributes()
{
    QFETCH(QByteArray, narrow);
    EngineFixture fx;
    const auto unset = qScopeGuard([] { qunsetenv("VAULTRIX_TEST_NARROW_DRIVES"); });
    if (!MakeStick(fx, narrow))
        QSKIP("no exFAT drive: VX_TEST_EXFAT_DIR is set by scripts/test where it can mount one");
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    // Each file with the mode it gets: owner-only for mine.txt, executable for run.sh.
    const QList<std::pair<QString, int>> lstFiles = {{QStringLiteral("C:\\P\\a.txt"), 0644},
                                                     {QStringLiteral("C:\\P\\run.sh"), 0755},
                                                     {QStringLiteral("C:\\P\\sub\\mine.txt"), 0600},
                                                     {QStringLiteral("C:\\P\\hidden.txt"), 0640}};
    for (const auto& [strFile, intMode] : lstFiles) {
        const QString strHost = fx.drives.WriteFile(strFile, strFile.toUtf8());
        // chmod on the encoded host path sets exactly the mode asked for.
        QCOMPARE(::chmod(DriveTable::EncodeHostPath(strHost).constData(), mode_t(intMode)), 0);
    }
    // Hidden and System on one file, and Hidden on the sub folder.
    fx.platform.SetAttributes(QStringLiteral("C:\\P\\hidden.txt"), Attr::Hidden | Attr::System);
    fx.platform.SetAttributes(QStringLiteral("C:\\P\\sub"), Attr::Directory | Attr::Hidden);
    const int i =
        fx.AddEntry(QStringLiteral("P"), QStringLiteral("C:\\P"), QStringLiteral("D:\\Backup"));
    fx.BackupEntry(i);
    // A complete backup: no box and a backup date.
    QCOMPARE(fx.prompter.Boxes().size(), 0);
    QVERIFY(!fx.Fields(i).BackupDate.isEmpty());
    if (!narrow.isEmpty() && narrow != "exfat") {
        // What such a stick shows of every file: all modes alike, no attributes.
        for (const auto& [strFile, intMode] : lstFiles) {
            const QByteArray copy = DriveTable::EncodeHostPath(
                fx.drives.Host(QStringLiteral("D:\\Backup\\P") + strFile.mid(4)));
            // Every copy is set to 0755 and the named attribute removed, so the restore cannot
            // take modes or attributes from the copy's own files.
            QCOMPARE(::chmod(copy.constData(), 0755), 0);
            ::removexattr(copy.constData(), "user.vaultrix.attrib");
        }
        ::removexattr(
            DriveTable::EncodeHostPath(fx.drives.Host(QStringLiteral("D:\\Backup\\P\\sub")))
                .constData(),
            "user.vaultrix.attrib");
    }

    // The whole source tree is removed, so everything checked comes from the restore.
    QVERIFY(QDir(fx.drives.Host(QStringLiteral("C:\\P"))).removeRecursively());
    fx.prompter.Answer(Msg::OK); // the question
    fx.engine.cmdRestore_Click(i);
    // Only the question box.
    QCOMPARE(fx.prompter.Boxes().size(), 1);

    for (const auto& [strFile, intMode] : lstFiles) {
        const QString strHost = fx.drives.Host(strFile);
        QCOMPARE(Read(strHost), strFile.toUtf8());
        struct stat stInfo;
        QCOMPARE(::stat(DriveTable::EncodeHostPath(strHost).constData(), &stInfo), 0);
        // 07777 keeps the permission bits plus setuid, setgid and sticky, so e.g. run.sh must read
        // 0755.
        QCOMPARE(int(stInfo.st_mode & 07777), intMode);
        // What the restore put back counts as backed up: the next backup copies nothing.
        QVERIFY2(!fx.ArchiveSet(strFile), qPrintable(strFile));
    }
    // Attributes come back: Hidden and System on hidden.txt, none on a.txt, Hidden on sub.
    QCOMPARE(fx.platform.GetAttributes(QStringLiteral("C:\\P\\hidden.txt")) &
                 (Attr::Hidden | Attr::System),
             Attr::Hidden | Attr::System);
    QCOMPARE(fx.platform.GetAttributes(QStringLiteral("C:\\P\\a.txt")) & Attr::Hidden, 0);
    QCOMPARE(fx.platform.GetAttributes(QStringLiteral("C:\\P\\sub")) & Attr::Hidden, Attr::Hidden);
    QCOMPARE(fx.view.lstNormalRows, QList<int>{i});
}

QTEST_GUILESS_MAIN(tst_EntryRestore)
#include "tst_EntryRestore.moc"
