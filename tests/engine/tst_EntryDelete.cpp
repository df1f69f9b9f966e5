/*
 * Drives the engine's delete and remove commands against a fixture whose drive letters map onto
 * real host folders. After each command it checks host files, catalogue records, the archive
 * attribute and the boxes shown. Each test builds its own EngineFixture, writes files under
 * drive-letter paths, adds and backs up entries, and queues the prompter's answers in the order
 * the boxes are expected before calling the command. Records are composed or rewritten by hand
 * where a test needs a state a normal backup would not leave. Comparing TreeSnapshot listings
 * before and after proves that a refused delete touched nothing under the fixture's base folder.
 */
#include "config/AppValues.h"
#include "engine/CopyOwner.h"
#include "engine/PathFunctions.h"
#include "tests/engine/EngineFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>

// Deleting copies and removing entries on a real drive table: the copy goes to the trash
// or for good, emptied folders go up to but never including the backup folder, and no
// delete acts outside the entry's own place or on a copy another entry still records.
class tst_EntryDelete : public QObject
{
    Q_OBJECT

private slots:
    // Test mode sends QStandardPaths locations to test folders, so no test reads or writes the
    // user's real data locations.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void TrashOrForGood_data();
    void TrashOrForGood();
    void PruningStopsAtTheBackupFolder_data();
    void PruningStopsAtTheBackupFolder();
    void FolderStillHoldingACopyStays();
    void PruningTakesDerivedNamesAsTheyAre();
    void ReadOnlyFolderCopyIsDeletedForGood_data();
    void ReadOnlyFolderCopyIsDeletedForGood();
    void CopyOutsideItsPlaceIsNotDeleted_data();
    void CopyOutsideItsPlaceIsNotDeleted();
    void CopyRecordedByAnotherEntryIsKept();
    void FailedDeleteIsReportedAndKeepsRecord();
    void RowDeleteOfMissingCopy();
    void RowDeleteOnNetworkDrive();
    void RemoveOneSelection_data();
    void RemoveOneSelection();
    void RemoveOneWithoutSelectionAsksNothing();
    void RemoveAllEmptiesCatalogue();
    void DeleteAllKeepsEveryEntry();

private:
    // Reads a whole host file; a file that cannot be opened reads as the marker "<missing>", so a
    // failed comparison shows a readable value instead of an empty one.
    static QByteArray Read(const QString& strHost);
};

QByteArray tst_EntryDelete::Read(const QString& strHost)
{
    QFile file(strHost);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Two flag sets for the platform's shell file operation: with FOF_ALLOWUNDO the copy must land in
// the trash, without it the copy is removed for good and no trash folder appears.
void tst_EntryDelete::TrashOrForGood_data()
{
    QTest::addColumn<int>("intFlags");
    QTest::addColumn<bool>("bTrashed");
    QTest::newRow("recycle bin") << (FOF_ALLOWUNDO | FOF_NOCONFIRMATION) << true;
    QTest::newRow("for good") << int(FOF_NOCONFIRMATION) << false;
}

void tst_EntryDelete::TrashOrForGood()
{
    QFETCH(int, intFlags);
    QFETCH(bool, bTrashed);
    EngineFixture fx;
    // The freedesktop trash lives under XDG_DATA_HOME, so pointing it inside the fixture's base
    // keeps a trashed copy where the test can read it, as
    // <base>/home/.local/share/Trash/files/a.txt.
    const QString strDataHome = fx.drives.Base() + QStringLiteral("/home/.local/share");
    const QByteArray oldDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", strDataHome.toUtf8());
    // Puts the old XDG_DATA_HOME back when the function leaves, including the early return of the
    // for-good row and the return a failed check makes.
    struct RestoreEnv
    {
        QByteArray value;
        ~RestoreEnv() { qputenv("XDG_DATA_HOME", value); }
    } restoreEnv{oldDataHome};
    fx.platform.ShellFileOperationFlags = intFlags;
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    fx.drives.WriteFile(QStringLiteral("C:\\Docs\\Letters\\a.txt"), "letter");
    const int i = fx.AddEntry(QStringLiteral("a.txt"), QStringLiteral("C:\\Docs\\Letters\\a.txt"),
                              QStringLiteral("D:\\Backup"), true);
    fx.BackupEntry(i);
    // A fresh backup leaves the archive attribute cleared; the delete must set it again, as
    // checked below, so the next backup copies the file anew.
    QVERIFY(!fx.ArchiveSet(QStringLiteral("C:\\Docs\\Letters\\a.txt")));

    // One OK answers the confirmation; the box count of 1 below then shows the delete raised
    // nothing else.
    fx.prompter.Answer(Msg::OK);
    fx.engine.cmdDelete_Click(i);

    QCOMPARE(fx.prompter.Boxes().size(), 1);
    QCOMPARE(fx.prompter.Boxes().at(0).text, S(213) + QStringLiteral("a.txt") + S(214));
    // Both Letters and Docs under the backup folder existed only for the copy, so pruning removes
    // them while D:\Backup itself stays.
    QVERIFY(!QFileInfo::exists(fx.drives.Host(QStringLiteral("D:\\Backup\\Docs"))));
    QVERIFY(QFileInfo::exists(fx.drives.Host(QStringLiteral("D:\\Backup"))));
    // The record keeps name, source, backup folder and the final folder D:\Backup\Docs\Letters;
    // the parts after the final folder are emptied.
    QCOMPARE(
        fx.catalogue.Record(i),
        QStringLiteral("a.txt<C:\\Docs\\Letters\\a.txt>D:\\Backup|D:\\Backup\\Docs\\Letters*?@"));
    QVERIFY(fx.ArchiveSet(QStringLiteral("C:\\Docs\\Letters\\a.txt")));
    // Deleting a copy never touches its source.
    QCOMPARE(Read(fx.drives.Host(QStringLiteral("C:\\Docs\\Letters\\a.txt"))),
             QByteArray("letter"));
    const QString strTrash = strDataHome + QStringLiteral("/Trash");
    if (!bTrashed) {
        QVERIFY(!QDir(strTrash).exists());
        return;
    }
    // The trash keeps the copy under its own name with a matching .trashinfo file beside it in
    // info, as the trash layout requires.
    QCOMPARE(Read(strTrash + QStringLiteral("/files/a.txt")), QByteArray("letter"));
    QVERIFY(QFileInfo::exists(strTrash + QStringLiteral("/info/a.txt.trashinfo")));
}

// Spellings of the same backup folder: with or without a trailing backslash, in another case, and
// the root of a floppy or a fixed drive; pruning must stop at each of them.
void tst_EntryDelete::PruningStopsAtTheBackupFolder_data()
{
    QTest::addColumn<QString>("strBackupDir");
    QTest::newRow("plain") << QStringLiteral("D:\\Backup");
    QTest::newRow("trailing backslash") << QStringLiteral("D:\\Backup\\");
    QTest::newRow("other case") << QStringLiteral("d:\\BACKUP");
    QTest::newRow("floppy root") << QStringLiteral("A:\\");
    QTest::newRow("fixed root") << QStringLiteral("D:\\");
}

void tst_EntryDelete::PruningStopsAtTheBackupFolder()
{
    QFETCH(QString, strBackupDir);
    EngineFixture fx;
    fx.drives.MakeDir(strBackupDir);
    fx.drives.WriteFile(QStringLiteral("C:\\Docs\\Letters\\a.txt"), "letter");
    const int i = fx.AddEntry(QStringLiteral("a.txt"), QStringLiteral("C:\\Docs\\Letters\\a.txt"),
                              strBackupDir);
    fx.BackupEntry(i);
    const QString strCopy = fx.Fields(i).BackupPath;
    // A copy must exist before the delete; the record is printed when it does not.
    QVERIFY2(fx.platform.PathKind(strCopy) == 2, qPrintable(fx.catalogue.Record(i)));
    // The host root of the backup folder's drive, e.g. "d:\BACKUP" gives 'D'; it must survive even
    // when the backup folder is that root itself.
    const QString strRoot = fx.drives.Root(strBackupDir.at(0).toUpper());

    fx.prompter.Answer(Msg::OK);
    fx.engine.cmdDelete_Click(i);

    // The kind that read 2 for the copy must read 0 once the copy is deleted.
    QCOMPARE(fx.platform.PathKind(strCopy), 0);
    // The backup folder stays in every spelling. WithBackslash below gives "D:\Backup\" for both
    // the plain and the trailing-backslash rows and "A:\" for a root, so the checked path is
    // always the Docs folder one level below it.
    QVERIFY(QFileInfo(fx.drives.Host(strBackupDir)).isDir());
    QVERIFY(QFileInfo(strRoot).isDir());
    // Letters and Docs were made for the copy and are gone; nothing else was.
    QVERIFY(
        !QFileInfo::exists(fx.drives.Host(WithBackslash(strBackupDir) + QStringLiteral("Docs"))));
    QCOMPARE(fx.prompter.Unexpected(), 0);
}

// Two copies share D:\Backup\Docs\Letters: deleting a's copy must not prune that folder, because
// b's copy still lies in it, while a's record loses its copy path.
void tst_EntryDelete::FolderStillHoldingACopyStays()
{
    EngineFixture fx;
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    fx.drives.WriteFile(QStringLiteral("C:\\Docs\\Letters\\a.txt"), "a");
    fx.drives.WriteFile(QStringLiteral("C:\\Docs\\Letters\\b.txt"), "b");
    const int a = fx.AddEntry(QStringLiteral("a.txt"), QStringLiteral("C:\\Docs\\Letters\\a.txt"),
                              QStringLiteral("D:\\Backup"));
    const int b = fx.AddEntry(QStringLiteral("b.txt"), QStringLiteral("C:\\Docs\\Letters\\b.txt"),
                              QStringLiteral("D:\\Backup"));
    fx.BackupEntry(a);
    fx.BackupEntry(b);

    fx.prompter.Answer(Msg::OK);
    fx.engine.cmdDelete_Click(a);

    QCOMPARE(Read(fx.drives.Host(QStringLiteral("D:\\Backup\\Docs\\Letters\\b.txt"))),
             QByteArray("b"));
    QCOMPARE(fx.platform.PathKind(QStringLiteral("D:\\Backup\\Docs\\Letters\\a.txt")), 0);
    QCOMPARE(fx.Fields(a).BackupPath, QString());
}

void tst_EntryDelete::PruningTakesDerivedNamesAsTheyAre()
{
    // The copy's folders come from the source's own: "Docs " (a blank at its end, as
    // written in the record) is not "Docs", an empty folder of the user's beside it.
    EngineFixture fx;
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    // The user's own empty folder, made before the backup; MakeDir returns its host path so its
    // survival can be checked afterwards.
    const QString strBeside = fx.drives.MakeDir(QStringLiteral("D:\\Backup\\Docs"));
    fx.drives.WriteFile(QStringLiteral("C:\\Docs \\Letters\\a.txt"), "letter");
    const int i = fx.AddEntry(QStringLiteral("a.txt"), QStringLiteral("C:\\Docs \\Letters\\a.txt"),
                              QStringLiteral("D:\\Backup"));
    fx.BackupEntry(i);
    // The folder made for the copy keeps the trailing blank of the source's "Docs ", so it is
    // looked up by host path.
    const QString strMade = fx.drives.Root(QLatin1Char('D')) + QStringLiteral("/Backup/Docs ");
    QVERIFY2(QFileInfo::exists(strMade + QStringLiteral("/Letters/a.txt")),
             qPrintable(fx.catalogue.Record(i)));

    fx.prompter.Answer(Msg::OK);
    fx.engine.cmdDelete_Click(i);

    // Pruning removed the folder it made, the one named with the blank, and left the user's "Docs"
    // beside it.
    QVERIFY(!QFileInfo::exists(strMade));
    QVERIFY(QFileInfo(strBeside).isDir());
    QCOMPARE(fx.prompter.Unexpected(), 0);
}

// Which folder of a folder copy is locked, whether it loses all rights, and whether the delete is
// still expected to remove the copy.
void tst_EntryDelete::ReadOnlyFolderCopyIsDeletedForGood_data()
{
    QTest::addColumn<QString>("strLocked"); // a folder of the copy made read-only
    QTest::addColumn<bool>("bUnreadable");  // without any rights at all
    QTest::addColumn<bool>("bDeleted");

    QTest::newRow("read-only subfolder")
        << QStringLiteral("D:\\Backup\\Data\\Proj\\Sub") << false << true;
    QTest::newRow("read-only top folder")
        << QStringLiteral("D:\\Backup\\Data\\Proj") << false << true;
    QTest::newRow("subfolder without rights")
        << QStringLiteral("D:\\Backup\\Data\\Proj\\Sub") << true << true;
    // The folder that holds the copy is not the copy's: its mode is never lent.
    QTest::newRow("folder holding the copy")
        << QStringLiteral("D:\\Backup\\Data") << false << false;
}

void tst_EntryDelete::ReadOnlyFolderCopyIsDeletedForGood()
{
    QFETCH(QString, strLocked);
    QFETCH(bool, bUnreadable);
    QFETCH(bool, bDeleted);
    EngineFixture fx;
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    fx.drives.WriteFile(QStringLiteral("C:\\Data\\Proj\\a.txt"), "a");
    fx.drives.WriteFile(QStringLiteral("C:\\Data\\Proj\\Sub\\b.txt"), "b");
    const int i = fx.AddEntry(QStringLiteral("Proj"), QStringLiteral("C:\\Data\\Proj"),
                              QStringLiteral("D:\\Backup"));
    fx.BackupEntry(i);
    const QString strCopy = fx.drives.Host(QStringLiteral("D:\\Backup\\Data\\Proj"));
    QVERIFY(QFileInfo::exists(strCopy + QStringLiteral("/Sub/b.txt")));
    const QString strHost = fx.drives.Host(strLocked);
    // Read and execute for owner and group with no write, or no permission bits at all for the
    // unreadable row.
    const QFileDevice::Permissions locked =
        bUnreadable ? QFileDevice::Permissions()
                    : QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                          QFileDevice::ExeGroup;
    QVERIFY(QFile::setPermissions(strHost, locked));
    // Gives the owner full rights back on scope exit, so the temporary tree can be removed even
    // when a check fails first.
    struct Unlock
    {
        QString path;
        ~Unlock()
        {
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ExeOwner);
        }
    } unlock{strHost};
    // If a file can still be created in the locked folder, the process ignores permissions and the
    // refusal cannot be made, so the row is skipped.
    if (QFile(strHost + QStringLiteral("/probe")).open(QIODevice::WriteOnly))
        QSKIP("running with rights that write anywhere (root); the failure cannot be made");
    // Kept to prove the record is untouched when the delete fails.
    const QString strRecord = fx.catalogue.Record(i);

    fx.prompter.Answer(Msg::OK); // the question
    fx.prompter.Answer(Msg::OK); // a file error, when there is one
    fx.engine.cmdDelete_Click(i);

    QCOMPARE(QFileInfo::exists(strCopy), !bDeleted);
    // A deleted copy needs only the confirmation box, and pruning also removes D:\Backup\Data,
    // which held nothing but the copy.
    if (bDeleted) {
        QCOMPARE(fx.prompter.Boxes().size(), 1);
        QCOMPARE(fx.Fields(i).BackupPath, QString());
        QVERIFY(!QFileInfo::exists(fx.drives.Host(QStringLiteral("D:\\Backup\\Data"))));
        return;
    }
    // When the locked folder is the one holding the copy, the second box is the file error S(390),
    // the record is kept and the folder's mode is unchanged.
    QCOMPARE(fx.prompter.Boxes().size(), 2);
    QCOMPARE(fx.prompter.Boxes().at(1).text, S(390));
    QCOMPARE(fx.catalogue.Record(i), strRecord);
    // 0x7070 keeps the owner bits (0x7000) and group bits (0x0070) of Qt's permission flags, the
    // ones the test set; the user and other bits are left out of the comparison.
    QCOMPARE(QFileInfo(strHost).permissions() & 0x7070, locked & 0x7070);
}

// Hand-made records whose final folder or copy path reaches outside the entry's place. Each row
// names what must survive; strLink, when set, turns a folder into a link to C:\Docs before the
// record is added.
void tst_EntryDelete::CopyOutsideItsPlaceIsNotDeleted_data()
{
    QTest::addColumn<QString>("strFinal");
    QTest::addColumn<QString>("strCopy");
    QTest::addColumn<QString>("strLink");   // a folder made a link to C:\Docs, when given
    QTest::addColumn<QString>("strVictim"); // what must survive

    // "..\.." from D:\Backup\Docs climbs to D:\, so the recorded copy resolves to D:\Keep.
    QTest::newRow("copy climbs out with ..")
        << QStringLiteral("D:\\Backup\\Docs") << QStringLiteral("D:\\Backup\\Docs\\..\\..\\Keep")
        << QString() << QStringLiteral("D:\\Keep\\k.txt");
    QTest::newRow("copy is its final folder")
        << QStringLiteral("D:\\Backup\\Docs") << QStringLiteral("D:\\Backup\\Docs") << QString()
        << QStringLiteral("D:\\Backup\\Docs\\k.txt");
    QTest::newRow("copy outside the final folder")
        << QStringLiteral("D:\\Backup\\Docs") << QStringLiteral("D:\\Keep") << QString()
        << QStringLiteral("D:\\Keep\\k.txt");
    QTest::newRow("final folder outside the backup folder")
        << QStringLiteral("D:\\Keep") << QStringLiteral("D:\\Keep\\k.txt") << QString()
        << QStringLiteral("D:\\Keep\\k.txt");
    QTest::newRow("copy is the source")
        << QStringLiteral("C:\\Docs") << QStringLiteral("C:\\Docs\\a.txt") << QString()
        << QStringLiteral("C:\\Docs\\a.txt");
    // The copy path looks as if it lies inside the backup folder, but through the link it is the
    // user's C:\Docs\a.txt.
    QTest::newRow("final folder is a link to the source's folder")
        << QStringLiteral("D:\\Backup\\Docs") << QStringLiteral("D:\\Backup\\Docs\\a.txt")
        << QStringLiteral("D:\\Backup\\Docs") << QStringLiteral("C:\\Docs\\a.txt");
}

void tst_EntryDelete::CopyOutsideItsPlaceIsNotDeleted()
{
    QFETCH(QString, strFinal);
    QFETCH(QString, strCopy);
    QFETCH(QString, strLink);
    QFETCH(QString, strVictim);
    EngineFixture fx;
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    fx.drives.WriteFile(QStringLiteral("C:\\Docs\\a.txt"), "the user's file");
    // Without a link the victim file is written here; with one, the victim is the user's
    // C:\Docs\a.txt written just above.
    if (strLink.isEmpty())
        fx.drives.WriteFile(strVictim, "keep me");
    else
        QVERIFY(QFile::link(fx.drives.Host(QStringLiteral("C:\\Docs")), fx.drives.Host(strLink)));
    // The record is appended directly, bypassing AddEntry and BackupEntry, so a place no backup
    // would make can be stored; LoadRows then brings the view in line with the catalogue.
    fx.catalogue.Append(ComposeEntry(QStringLiteral("a.txt"), QStringLiteral("C:\\Docs\\a.txt"),
                                     QStringLiteral("D:\\Backup"), strFinal, strCopy,
                                     QStringLiteral("2024/3/1 08:00:00"), false));
    fx.view.LoadRows();
    const QString strRecord = fx.catalogue.Record(0);
    // A listing of everything under the fixture's base, compared after the command to prove
    // nothing was created, changed or removed.
    const QStringList lstTree = TreeSnapshot(fx.drives.Base());

    fx.prompter.Answer(Msg::OK);
    fx.engine.cmdDelete_Click(0);

    QCOMPARE(TreeSnapshot(fx.drives.Base()), lstTree);
    QCOMPARE(fx.catalogue.Record(0), strRecord);
    QVERIFY(!fx.prompter.Boxes().isEmpty());
    // The refusal is the last box, "a.txt " followed by S(394).
    QCOMPARE(fx.prompter.Boxes().last().text, QStringLiteral("a.txt ") + S(394));
}

void tst_EntryDelete::CopyRecordedByAnotherEntryIsKept()
{
    // Sources that differ only by drive letter share one copy place, both recorded, as an
    // older version without owners left them: the copy holds D's content.
    EngineFixture fx;
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    fx.drives.WriteFile(QStringLiteral("C:\\Docs\\a.txt"), "C content");
    fx.drives.WriteFile(QStringLiteral("D:\\Docs\\a.txt"), "D content");
    const int c = fx.AddEntry(QStringLiteral("a.txt"), QStringLiteral("C:\\Docs\\a.txt"),
                              QStringLiteral("D:\\Backup"));
    const int d = fx.AddEntry(QStringLiteral("a (D).txt"), QStringLiteral("D:\\Docs\\a.txt"),
                              QStringLiteral("D:\\Backup"));
    fx.BackupEntry(c);
    // c's copy path and date are written into d's record, so both entries record one file.
    const EntryFields fc = fx.Fields(c);
    ForgetCopyOwners(fx.platform, fc.BackupPath);
    fx.drives.WriteFile(fc.BackupPath, "D content");
    const EntryFields fd = fx.Fields(d);
    fx.catalogue.SetRecord(d, ComposeEntry(fd.FileName, fd.SourcePath, fd.BackupDir,
                                           fd.FinalBackupDir, fc.BackupPath, fc.BackupDate, false));
    const QString strCopy = fx.drives.Host(QStringLiteral("D:\\Backup\\Docs\\a.txt"));

    fx.prompter.Answer(Msg::OK);
    fx.engine.cmdDelete_Click(c);
    // Deleting c is refused with S(394) because d still records the copy; the file keeps D's
    // content and d's record keeps its copy path.
    QCOMPARE(Read(strCopy), QByteArray("D content"));
    QCOMPARE(fx.prompter.Boxes().last().text, QStringLiteral("a.txt ") + S(394));
    QCOMPARE(fx.Fields(d).BackupPath, QStringLiteral("D:\\Backup\\Docs\\a.txt"));

    // Removing all: the copy goes with the last entry that records it.
    fx.prompter.Clear();
    fx.prompter.Answer(Msg::OK);
    fx.engine.cmdRemoveAll_Click();
    QCOMPARE(fx.catalogue.Count(), 0);
    // Once the last entry recording it is removed, the copy itself is deleted.
    QVERIFY(!QFileInfo::exists(strCopy));
}

void tst_EntryDelete::FailedDeleteIsReportedAndKeepsRecord()
{
    EngineFixture fx;
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    fx.drives.WriteFile(QStringLiteral("C:\\Docs\\a.txt"), "v1");
    const int i = fx.AddEntry(QStringLiteral("a.txt"), QStringLiteral("C:\\Docs\\a.txt"),
                              QStringLiteral("D:\\Backup"));
    fx.BackupEntry(i);
    const QString strRecord = fx.catalogue.Record(i);
    const QString strFolder = fx.drives.Host(QStringLiteral("D:\\Backup\\Docs"));
    // Without write on D:\Backup\Docs the copy inside it cannot be unlinked, so the delete fails
    // after the confirmation.
    QVERIFY(QFile::setPermissions(strFolder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    struct Unlock
    {
        QString path;
        ~Unlock()
        {
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ExeOwner);
        }
    } unlock{strFolder};
    if (QFile(strFolder + QStringLiteral("/probe")).open(QIODevice::WriteOnly))
        QSKIP("running with rights that write anywhere (root); the failure cannot be made");

    fx.prompter.Answer(Msg::OK); // the question
    fx.prompter.Answer(Msg::OK); // the file error
    fx.engine.cmdDelete_Click(i);

    // The question, then the file error S(390). The record stays as it was and the archive
    // attribute stays cleared, because the copy is still there.
    QCOMPARE(fx.prompter.Boxes().size(), 2);
    QCOMPARE(fx.prompter.Boxes().at(1).text, S(390));
    QCOMPARE(fx.catalogue.Record(i), strRecord);
    QVERIFY(!fx.ArchiveSet(QStringLiteral("C:\\Docs\\a.txt")));
    QVERIFY(QFileInfo::exists(strFolder + QStringLiteral("/a.txt")));
}

// The copy is removed behind the engine's back. No answer is queued: the only box is S(212), shown
// without any confirmation.
void tst_EntryDelete::RowDeleteOfMissingCopy()
{
    EngineFixture fx;
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    fx.drives.WriteFile(QStringLiteral("C:\\Docs\\a.txt"), "v1");
    const int i = fx.AddEntry(QStringLiteral("a.txt"), QStringLiteral("C:\\Docs\\a.txt"),
                              QStringLiteral("D:\\Backup"));
    fx.BackupEntry(i);
    const QString strRecord = fx.catalogue.Record(i);
    QVERIFY(QFile::remove(fx.drives.Host(QStringLiteral("D:\\Backup\\Docs\\a.txt"))));
    // Cleared so that only calls made by the delete are seen.
    fx.view.lstSetBackupCalls.clear();

    fx.engine.cmdDelete_Click(i);

    QCOMPARE(fx.prompter.Boxes().size(), 1);
    QCOMPARE(fx.prompter.Boxes().at(0).text, S(212));
    // The catalogue record stays as it was, while the view is still given the row's backup state
    // again.
    QCOMPARE(fx.catalogue.Record(i), strRecord);
    QVERIFY(fx.view.lstSetBackupCalls.contains(i));
}

// A record with its copy on network drive N is made by hand; after the confirmation the delete
// stops with S(197) and leaves the copy.
void tst_EntryDelete::RowDeleteOnNetworkDrive()
{
    EngineFixture fx;
    fx.drives.WriteFile(QStringLiteral("C:\\Docs\\a.txt"), "v1");
    fx.drives.WriteFile(QStringLiteral("N:\\Backup\\Docs\\a.txt"), "copy");
    fx.catalogue.Append(ComposeEntry(
        QStringLiteral("a.txt"), QStringLiteral("C:\\Docs\\a.txt"), QStringLiteral("N:\\Backup"),
        QStringLiteral("N:\\Backup\\Docs"), QStringLiteral("N:\\Backup\\Docs\\a.txt"),
        QStringLiteral("2024/3/1 08:00:00"), false));
    fx.view.LoadRows();

    fx.prompter.Answer(Msg::OK);
    fx.engine.cmdDelete_Click(0);

    QCOMPARE(fx.prompter.Boxes().size(), 2);
    QCOMPARE(fx.prompter.Boxes().at(1).text, S(197));
    QCOMPARE(Read(fx.drives.Host(QStringLiteral("N:\\Backup\\Docs\\a.txt"))), QByteArray("copy"));
}

// Row count, row removed and the selection expected afterwards. A middle row leaves index 1
// selected, the last of three moves the selection to index 1, and removing the only entry leaves
// -1.
void tst_EntryDelete::RemoveOneSelection_data()
{
    QTest::addColumn<int>("intCount");
    QTest::addColumn<int>("intRemove");
    QTest::addColumn<int>("intSelected");
    QTest::newRow("middle keeps its place") << 3 << 1 << 1;
    QTest::newRow("last selects the new last") << 3 << 2 << 1;
    QTest::newRow("first") << 3 << 0 << 0;
    QTest::newRow("only entry leaves nothing selected") << 1 << 0 << -1;
}

void tst_EntryDelete::RemoveOneSelection()
{
    QFETCH(int, intCount);
    QFETCH(int, intRemove);
    QFETCH(int, intSelected);
    EngineFixture fx;
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    QStringList lstSources;
    // Builds f0.txt, f1.txt, and so on, each added and backed up at index k, which relies on
    // entries being appended in order.
    for (int k = 0; k < intCount; ++k) {
        const QString strName = QStringLiteral("f%1.txt").arg(k);
        lstSources << QStringLiteral("C:\\Docs\\") + strName;
        fx.drives.WriteFile(lstSources.last(), "data");
        fx.AddEntry(strName, lstSources.last(), QStringLiteral("D:\\Backup"), true);
        fx.BackupEntry(k);
    }
    // The selection picks the entry to remove; the command takes no index.
    fx.catalogue.SetCurrentIndex(intRemove);
    const QString strCopy = fx.Fields(intRemove).BackupPath;

    fx.prompter.Answer(Msg::OK);
    fx.engine.cmdRemoveOne_Click();

    // The confirmation names the entry, e.g. f1.txt for the middle row, between S(218) and S(219).
    QCOMPARE(fx.prompter.Boxes().at(0).text,
             S(218) + QStringLiteral("f%1.txt").arg(intRemove) + S(219));
    QCOMPARE(fx.catalogue.Count(), intCount - 1);
    // No remaining record may mention the removed source path.
    for (const QString& strRecord : fx.catalogue.Records())
        QVERIFY(!strRecord.contains(lstSources.at(intRemove)));
    QCOMPARE(fx.platform.PathKind(strCopy), 0);
    QCOMPARE(fx.catalogue.CurrentIndex(), intSelected);
    QCOMPARE(fx.view.lstFileList.size(), intCount - 1);
    // The source itself is never touched.
    QCOMPARE(Read(fx.drives.Host(lstSources.at(intRemove))), QByteArray("data"));
    QCOMPARE(fx.prompter.Unexpected(), 0);
}

// With nothing selected, the remove command returns without any box and keeps the entry.
void tst_EntryDelete::RemoveOneWithoutSelectionAsksNothing()
{
    EngineFixture fx;
    fx.drives.WriteFile(QStringLiteral("C:\\Docs\\a.txt"), "data");
    fx.AddEntry(QStringLiteral("a.txt"), QStringLiteral("C:\\Docs\\a.txt"),
                QStringLiteral("D:\\Backup"));
    fx.catalogue.SetCurrentIndex(-1);
    fx.engine.cmdRemoveOne_Click();
    QCOMPARE(fx.prompter.Boxes().size(), 0);
    QCOMPARE(fx.catalogue.Count(), 1);
}

// Three entries, one never backed up, are removed in one go. The only box is S(217), the catalogue
// is emptied, every copy and every folder made for them under D:\Backup goes, and D:\Backup itself
// stays.
void tst_EntryDelete::RemoveAllEmptiesCatalogue()
{
    EngineFixture fx;
    // With the sound option on, a single DELETE sound is expected for the whole command, not one
    // per entry.
    fx.view.bSound = true;
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    fx.drives.WriteFile(QStringLiteral("C:\\Docs\\a.txt"), "a");
    fx.drives.WriteFile(QStringLiteral("C:\\Data\\Proj\\b.txt"), "b");
    fx.AddEntry(QStringLiteral("a.txt"), QStringLiteral("C:\\Docs\\a.txt"),
                QStringLiteral("D:\\Backup"));
    fx.AddEntry(QStringLiteral("Proj"), QStringLiteral("C:\\Data\\Proj"),
                QStringLiteral("D:\\Backup"));
    fx.AddEntry(QStringLiteral("never"), QStringLiteral("C:\\Docs\\never.txt"),
                QStringLiteral("D:\\Backup"));
    fx.BackupEntry(0);
    fx.BackupEntry(1);

    fx.prompter.Answer(Msg::OK);
    fx.engine.cmdRemoveAll_Click();

    QCOMPARE(fx.prompter.Boxes().size(), 1);
    QCOMPARE(fx.prompter.Boxes().at(0).text, S(217));
    QCOMPARE(fx.catalogue.Count(), 0);
    QCOMPARE(TreeSnapshot(fx.drives.Host(QStringLiteral("D:\\Backup"))), QStringList());
    QVERIFY(QFileInfo(fx.drives.Host(QStringLiteral("D:\\Backup"))).isDir());
    // The source of a folder entry survives removal of its copy.
    QCOMPARE(Read(fx.drives.Host(QStringLiteral("C:\\Data\\Proj\\b.txt"))), QByteArray("b"));
    QCOMPARE(fx.platform.lstSounds, QStringList{QStringLiteral("DELETE")});
}

// Unlike removing all, DeleteAll keeps all three entries and only deletes their copies, after one
// S(257) question.
void tst_EntryDelete::DeleteAllKeepsEveryEntry()
{
    EngineFixture fx;
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    fx.drives.WriteFile(QStringLiteral("C:\\Docs\\a.txt"), "a");
    fx.drives.WriteFile(QStringLiteral("C:\\Data\\Proj\\b.txt"), "b");
    fx.AddEntry(QStringLiteral("a.txt"), QStringLiteral("C:\\Docs\\a.txt"),
                QStringLiteral("D:\\Backup"), true);
    fx.AddEntry(QStringLiteral("Proj"), QStringLiteral("C:\\Data\\Proj"),
                QStringLiteral("D:\\Backup"));
    const int never = fx.AddEntry(QStringLiteral("never"), QStringLiteral("C:\\Docs\\never.txt"),
                                  QStringLiteral("D:\\Backup"));
    fx.BackupEntry(0);
    fx.BackupEntry(1);
    const QString strNever = fx.catalogue.Record(never);

    fx.prompter.Answer(Msg::OK);
    fx.engine.DeleteAll();

    QCOMPARE(fx.prompter.Boxes().size(), 1);
    QCOMPARE(fx.prompter.Boxes().at(0).text, S(257));
    QCOMPARE(fx.catalogue.Count(), 3);
    // Entry 0's record keeps its final folder D:\Backup\Docs with the copy parts emptied; the
    // never-backed-up entry's record is unchanged.
    QCOMPARE(fx.catalogue.Record(0),
             QStringLiteral("a.txt<C:\\Docs\\a.txt>D:\\Backup|D:\\Backup\\Docs*?@"));
    QCOMPARE(fx.Fields(1).BackupPath, QString());
    QCOMPARE(fx.catalogue.Record(never), strNever);
    QCOMPARE(TreeSnapshot(fx.drives.Host(QStringLiteral("D:\\Backup"))), QStringList());
    // The source is marked for the next backup again.
    QVERIFY(fx.ArchiveSet(QStringLiteral("C:\\Docs\\a.txt")));
    QVERIFY(fx.platform.lstSounds.isEmpty()); // the sound box is not ticked
    // The selection is on the first row afterwards.
    QCOMPARE(fx.catalogue.CurrentIndex(), 0);
}

QTEST_GUILESS_MAIN(tst_EntryDelete)
#include "tst_EntryDelete.moc"
