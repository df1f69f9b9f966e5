#include "engine/CopyOwner.h"
#include "engine/LongCommand.h"
#include "engine/PathFunctions.h"
#include "tests/engine/EngineFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>

// Restoring copies over their sources on a real drive table: what comes back, what the
// record and the archive attribute say afterwards, and every refusal that keeps the
// user's files and the catalogue as they were.
class tst_EntryRestore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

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

private:
    static QByteArray Read(const QString& strHost);
};

QByteArray tst_EntryRestore::Read(const QString& strHost)
{
    QFile file(strHost);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void tst_EntryRestore::DeletedSourceComesBack()
{
    EngineFixture fx;
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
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
    QCOMPARE(fx.view.lstNormalRows, QList<int>{i});
    QCOMPARE(fx.prompter.Boxes().size(), 1);
    QCOMPARE(fx.prompter.Boxes().at(0).text, S(238) + QStringLiteral("a.txt") + S(239));
    QCOMPARE(fx.prompter.Boxes().at(0).buttons, int(Msg::OKCancel));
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
    fx.drives.WriteFile(QStringLiteral("C:\\Data\\Proj\\a.txt"), "a2, edited");
    fx.drives.WriteFile(QStringLiteral("C:\\Data\\Proj\\only-here.txt"), "mine");
    QVERIFY(QFile::remove(fx.drives.Host(QStringLiteral("C:\\Data\\Proj\\Sub\\b.txt"))));

    fx.prompter.Answer(Msg::OK);
    fx.engine.cmdRestore_Click(i);

    QCOMPARE(Read(fx.drives.Host(QStringLiteral("C:\\Data\\Proj\\a.txt"))), QByteArray("a1"));
    QCOMPARE(Read(fx.drives.Host(QStringLiteral("C:\\Data\\Proj\\Sub\\b.txt"))), QByteArray("b1"));
    QCOMPARE(Read(fx.drives.Host(QStringLiteral("C:\\Data\\Proj\\only-here.txt"))),
             QByteArray("mine"));
    QCOMPARE(fx.view.lstNormalRows, QList<int>{i});
    QCOMPARE(fx.prompter.Unexpected(), 0);
}

void tst_EntryRestore::Refusals_data()
{
    QTest::addColumn<QString>("strSource");
    QTest::addColumn<QString>("strCopy"); // the copy placed and recorded
    QTest::addColumn<QString>("strText");
    QTest::addColumn<int>("intIcon");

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
    QVERIFY(QFile::remove(fx.drives.Host(QStringLiteral("D:\\Backup\\Docs\\a.txt"))));
    fx.view.lstSetBackupCalls.clear();

    fx.engine.cmdRestore_Click(i);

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
    QVERIFY(QFile::setPermissions(strUnreadable, QFileDevice::WriteOwner));
    if (QFile(strUnreadable).open(QIODevice::ReadOnly))
        QSKIP("running with rights that read any file (root); the failure cannot be made");

    fx.prompter.Answer(Msg::OK); // the question
    fx.prompter.Answer(Msg::OK); // the file error
    fx.engine.cmdRestore_Click(i);

    QCOMPARE(fx.prompter.Boxes().size(), 2);
    QCOMPARE(fx.prompter.Boxes().at(1).text, S(390));
    QCOMPARE(Read(fx.drives.Host(QStringLiteral("C:\\Data\\Proj\\b.txt"))), newer);
    const QStringList lstLeft = QDir(fx.drives.Host(QStringLiteral("C:\\Data\\Proj")))
                                    .entryList(QDir::Files | QDir::Hidden);
    for (const QString& strName : lstLeft)
        QVERIFY2(!strName.endsWith(QLatin1String(".part")), qPrintable(strName));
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
    fx.platform.bAbortCopies = true;

    fx.prompter.Answer(Msg::OK);
    fx.engine.cmdRestore_Click(i);

    QCOMPARE(fx.prompter.Boxes().size(), 1); // the question only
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
    fx.catalogue.SetRecord(d, ComposeEntry(fd.FileName, fd.SourcePath, fd.BackupDir,
                                           fd.FinalBackupDir, fc.BackupPath, fc.BackupDate, false));

    fx.engine.cmdRestore_Click(c);
    QCOMPARE(fx.prompter.Boxes().size(), 1);
    QCOMPARE(fx.prompter.Boxes().at(0).text, QStringLiteral("a.txt ") + S(236));
    QCOMPARE(Read(strC), QByteArray("C content"));

    fx.prompter.Clear();
    fx.prompter.Answer(Msg::OK);
    fx.engine.RestoreAll();
    QCOMPARE(Read(strC), QByteArray("C content"));
    QCOMPARE(Read(fx.drives.Host(QStringLiteral("D:\\Docs\\a.txt"))), QByteArray("D content"));
}

void tst_EntryRestore::RestoreAllRestoresAndReports()
{
    EngineFixture fx;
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
    fx.drives.WriteFile(QStringLiteral("C:\\Docs\\b.txt"), "b edited");
    // A row whose name box differs from its record is passed over without a word.
    fx.view.SetRowNameText(b, QStringLiteral("being renamed"));

    fx.prompter.Answer(Msg::OK);
    fx.engine.RestoreAll();

    QCOMPARE(Read(strA), QByteArray("a"));
    QCOMPARE(Read(strB), QByteArray("b edited"));
    QVERIFY(!fx.ArchiveSet(QStringLiteral("C:\\Docs\\a.txt")));
    QCOMPARE(fx.prompter.Boxes().size(), 2);
    QCOMPARE(fx.prompter.Boxes().at(0).text, S(255));
    QCOMPARE(fx.prompter.Boxes().at(1).text, QStringLiteral("never.txt ") + S(256));
    QCOMPARE(fx.platform.lstSounds, QStringList{QStringLiteral("RESTORE")});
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
    QVERIFY(QFile::setPermissions(strCopy, QFileDevice::WriteOwner));
    if (QFile(strCopy).open(QIODevice::ReadOnly))
        QSKIP("running with rights that read any file (root); the failure cannot be made");

    fx.prompter.Answer(Msg::OK); // the question
    fx.prompter.Answer(Msg::OK); // the file error of the copy
    fx.engine.RestoreAll();

    QCOMPARE(fx.prompter.Boxes().size(), 2);
    QCOMPARE(fx.prompter.Boxes().at(1).text, S(390));
    QCOMPARE(Read(strHost), QByteArray("v2, not backed up"));
    QVERIFY(fx.ArchiveSet(QStringLiteral("C:\\Docs\\a.txt")));
}

void tst_EntryRestore::RestoreAllHoldsTheLongCommand()
{
    // A box inside the loop is a moment when the schedule's tick can run: it must find
    // the long command running then, and not after the loop.
    struct WatchingPrompter : ScriptedPrompter
    {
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
    BackupEngine engine{fx.platform, prompter, fx.clock, fx.catalogue, fx.config, fx.view};
    fx.drives.WriteFile(QStringLiteral("C:\\Docs\\never.txt"), "never copied");
    fx.AddEntry(QStringLiteral("never.txt"), QStringLiteral("C:\\Docs\\never.txt"),
                QStringLiteral("D:\\Backup"));

    prompter.Answer(Msg::OK);
    prompter.Answer(Msg::OK);
    engine.RestoreAll();

    QCOMPARE(prompter.lstRunning, (QList<bool>{false, true}));
    QVERIFY(!LongCommand::Running());
}

QTEST_GUILESS_MAIN(tst_EntryRestore)
#include "tst_EntryRestore.moc"
