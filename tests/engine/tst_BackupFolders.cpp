/*
 * Checks how the engine adds backup folders: a typed path is cleaned, checked and made level by
 * level, and a browsed folder is added or selected. Each accepted change is written straight to
 * the BackupDir section of the configuration file. Tests set text or browse results on the
 * fixture's view and platform, queue prompter answers, and call the engine's click handlers or
 * Folders.MakeFinalBackupDir. They then read the file back through a fresh IniFile.
 * UnpluggedDriveIsNotReady also swaps a drive's mount folder for a link to a real mounted file
 * system.
 */
#include "config/AppValues.h"
#include "config/IniFile.h"
#include "tests/engine/EngineFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>

// The backup-folder list: typing a folder (made when missing), browsing for one, and the
// list written to the configuration file at once.
class tst_BackupFolders : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void cleanup();

    void TypedPathCreatedLevelByLevel();
    void TypedPathWithTrailingBackslash();
    void TypedPathRefused_data();
    void TypedPathRefused();
    void ExistingListedFolderIsSelected();
    void ExistingUnlistedFolderIsAdded();
    void FloppyQuestionCancelChangesNothing();
    void FloppyRootAfterOK();
    void BrowsedFolderAddedOnce();
    void MakeFinalBackupDirRules_data();
    void MakeFinalBackupDirRules();
    void KeyinPanelButtons();
    void UnpluggedDriveIsNotReady_data();
    void UnpluggedDriveIsNotReady();
};

namespace {

// Reads a key from the file on disk through a new IniFile, so a test sees what was written rather
// than any state held in memory.
QString Ini(const EngineFixture& fx, const QString& strKey)
{
    return IniFile(fx.drives.ConfigHostPath()).ReadString(QStringLiteral("BackupDir"), strKey);
}

} // namespace

// Clears the system path that TypedPathRefused sets, before the next row or test.
void tst_BackupFolders::cleanup()
{
    App().WindowsPath.clear();
}

void tst_BackupFolders::TypedPathCreatedLevelByLevel()
{
    EngineFixture fx;
    fx.view.lstDirs = {QStringLiteral("D:\\Zeta")};
    // The fixture clock's start time is kept to measure the pauses taken while folders are made.
    const QDateTime dtStart = fx.clock.Now();
    // Spaces around the whole text and around each level are dropped, so the expected result is
    // D:\New\Deep\Folder, made as three levels: New, Deep and Folder.
    fx.view.strKeyin = QStringLiteral("  D:\\New\\ Deep \\Folder ");
    fx.engine.cmdKeyinPath_Click(0);

    QVERIFY(QDir(fx.drives.Host(QStringLiteral("D:\\New\\Deep\\Folder"))).exists());
    QCOMPARE(fx.view.strKeyin, QStringLiteral("D:\\New\\Deep\\Folder"));
    // The new folder is listed ahead of the existing D:\Zeta and selected, and the file numbers
    // the two in that same order.
    QCOMPARE(fx.view.lstDirs,
             (QStringList{QStringLiteral("D:\\New\\Deep\\Folder"), QStringLiteral("D:\\Zeta")}));
    QCOMPARE(fx.view.CurrentBackupDir(), QStringLiteral("D:\\New\\Deep\\Folder"));
    QCOMPARE(Ini(fx, QStringLiteral("Dir0")), QStringLiteral("D:\\New\\Deep\\Folder"));
    QCOMPARE(Ini(fx, QStringLiteral("Dir1")), QStringLiteral("D:\\Zeta"));
    // Three folders made, each followed by its pause.
    QVERIFY(dtStart.msecsTo(fx.clock.Now()) >= 600);
    QCOMPARE(fx.prompter.Boxes().size(), 0);
    QVERIFY(!fx.view.bBusy);
}

void tst_BackupFolders::TypedPathWithTrailingBackslash()
{
    EngineFixture fx;
    fx.view.strKeyin = QStringLiteral("D:\\Backup\\");
    // With bTargetDir set, the folder is also opened for viewing, which lstShown records.
    fx.view.bTargetDir = true;
    fx.engine.cmdKeyinPath_Click(0);

    // The trailing backslash is dropped before the folder is made, listed and shown.
    QVERIFY(QDir(fx.drives.Host(QStringLiteral("D:\\Backup"))).exists());
    QCOMPARE(fx.view.lstDirs, QStringList{QStringLiteral("D:\\Backup")});
    QCOMPARE(fx.platform.lstShown, QStringList{QStringLiteral("D:\\Backup")});
}

void tst_BackupFolders::TypedPathRefused_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("messageId");
    QTest::newRow("Recycled") << "C:\\Recycled" << 241;
    QTest::newRow("inside the Windows folder") << "C:\\usr\\Backup" << 207;
    QTest::newRow("hard disk root") << "D:\\" << 196;
    QTest::newRow("CD-ROM") << "E:\\Backup" << 261;
    QTest::newRow("network") << "N:\\Backup" << 197;
    QTest::newRow("RAM disk") << "R:\\Backup" << 197;
    QTest::newRow("no drive") << "Backup" << 191;
}

void tst_BackupFolders::TypedPathRefused()
{
    QFETCH(QString, typed);
    QFETCH(int, messageId);
    EngineFixture fx;
    App().WindowsPath = QStringLiteral("C:\\usr");
    fx.view.strKeyin = typed;
    // One OK is queued for the refusal message.
    fx.prompter.Answer(Msg::OK);
    fx.engine.cmdKeyinPath_Click(0);

    QCOMPARE(fx.prompter.Boxes().size(), 1);
    QCOMPARE(fx.prompter.Boxes().at(0).text, S(messageId));
    QVERIFY(fx.view.lstDirs.isEmpty());
    // The file may not exist at all, or may exist without Dir0; either way nothing was saved.
    QVERIFY(!QFile::exists(fx.drives.ConfigHostPath()) ||
            Ini(fx, QStringLiteral("Dir0")).isEmpty());
    // The typed text stays, selected for another try.
    QVERIFY(fx.view.intTextSelected > 0);
    QVERIFY(!fx.view.bBusy);
}

void tst_BackupFolders::ExistingListedFolderIsSelected()
{
    EngineFixture fx;
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    // D:\Backup already sits at index 1 of the list.
    fx.view.lstDirs = {QStringLiteral("C:\\Other"), QStringLiteral("D:\\Backup")};
    fx.view.bTargetDir = true;
    fx.view.strKeyin = QStringLiteral("D:\\Backup");
    fx.prompter.Answer(Msg::OK);
    fx.engine.cmdKeyinPath_Click(0);

    // The folder is selected rather than added again: the list keeps two items and a single box is
    // shown.
    QCOMPARE(fx.view.intDirIndex, 1);
    QCOMPARE(fx.prompter.Boxes().size(), 1);
    QCOMPARE(fx.prompter.Boxes().at(0).text, S(215));
    // The file manager opens before the message.
    QCOMPARE(fx.platform.lstShown, QStringList{QStringLiteral("D:\\Backup")});
    QCOMPARE(fx.view.lstDirs.size(), 2);
}

void tst_BackupFolders::ExistingUnlistedFolderIsAdded()
{
    EngineFixture fx;
    // The folder exists with a file in it but is not listed.
    fx.drives.WriteFile(QStringLiteral("D:\\Backup\\keep.txt"), "kept");
    fx.view.strKeyin = QStringLiteral("D:\\Backup");
    fx.engine.cmdKeyinPath_Click(0);

    QCOMPARE(fx.view.lstDirs, QStringList{QStringLiteral("D:\\Backup")});
    // Adding an existing folder keeps what is already in it and asks nothing.
    QVERIFY(QFile::exists(fx.drives.Host(QStringLiteral("D:\\Backup\\keep.txt"))));
    QCOMPARE(fx.prompter.Boxes().size(), 0);
}

void tst_BackupFolders::FloppyQuestionCancelChangesNothing()
{
    EngineFixture fx;
    fx.view.strKeyin = QStringLiteral("A:\\Stick");
    // A folder typed on A: first raises one OK/Cancel question; Cancel must leave no folder, no
    // list item and no configuration file.
    fx.prompter.Answer(Msg::Cancel);
    fx.engine.cmdKeyinPath_Click(0);

    QCOMPARE(fx.prompter.Boxes().size(), 1);
    QCOMPARE(fx.prompter.Boxes().at(0).text, S(192) + QStringLiteral("\r\n") + S(193));
    QCOMPARE(fx.prompter.Boxes().at(0).buttons, int(Msg::OKCancel));
    QVERIFY(!QDir(fx.drives.Host(QStringLiteral("A:\\Stick"))).exists());
    QVERIFY(fx.view.lstDirs.isEmpty());
    QVERIFY(!QFile::exists(fx.drives.ConfigHostPath()));
}

void tst_BackupFolders::FloppyRootAfterOK()
{
    EngineFixture fx;
    // The A: root is accepted after OK, unlike the D: root that TypedPathRefused expects to be
    // refused.
    fx.view.strKeyin = QStringLiteral("A:\\");
    fx.prompter.Answer(Msg::OK);
    fx.engine.cmdKeyinPath_Click(0);
    QCOMPARE(fx.view.lstDirs, QStringList{QStringLiteral("A:\\")});
    QCOMPARE(Ini(fx, QStringLiteral("Dir0")), QStringLiteral("A:\\"));
}

void tst_BackupFolders::BrowsedFolderAddedOnce()
{
    EngineFixture fx;
    fx.drives.MakeDir(QStringLiteral("D:\\Picked"));
    // The browse result the platform returns is set before the click.
    fx.platform.strBrowsePath = QStringLiteral("D:\\Picked");
    fx.platform.strBrowseName = QStringLiteral("Picked");
    fx.engine.cmdBackupDir_Click();
    QCOMPARE(fx.platform.intBrowseFlags, 32);
    QCOMPARE(fx.view.lstDirs, QStringList{QStringLiteral("D:\\Picked")});
    QCOMPARE(Ini(fx, QStringLiteral("Dir0")), QStringLiteral("D:\\Picked"));

    // Browsing to a listed folder only selects it; a missing folder is never made.
    fx.view.intDirIndex = -1;
    // The same folder in lower case with nothing selected matches the listed D:\Picked regardless
    // of case. It is selected at index 0 without a second item, anything opened for viewing, or a
    // question.
    fx.platform.strBrowsePath = QStringLiteral("d:\\picked");
    fx.engine.cmdBackupDir_Click();
    QCOMPARE(fx.view.lstDirs.size(), 1);
    QCOMPARE(fx.view.intDirIndex, 0);
    QVERIFY(fx.platform.lstShown.isEmpty());
    QCOMPARE(fx.prompter.Boxes().size(), 0);
}

void tst_BackupFolders::MakeFinalBackupDirRules_data()
{
    // verdict is what MakeFinalBackupDir must return, and made says whether the folder must then
    // exist on the host. The floppy root returns the same verdict as a made folder, but nothing is
    // checked as made there.
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("verdict");
    QTest::addColumn<bool>("made");
    QTest::newRow("fixed, three levels") << "D:\\Backup\\Docs\\Work" << -1 << true;
    QTest::newRow("fixed root") << "D:\\" << 0 << false;
    QTest::newRow("floppy root") << "A:\\" << -1 << false;
    QTest::newRow("floppy folder") << "A:\\Docs" << -1 << true;
    QTest::newRow("network") << "N:\\Docs" << 0 << false;
    QTest::newRow("CD-ROM") << "E:\\Docs" << 0 << false;
}

void tst_BackupFolders::MakeFinalBackupDirRules()
{
    QFETCH(QString, folder);
    QFETCH(int, verdict);
    QFETCH(bool, made);
    EngineFixture fx;
    QCOMPARE(fx.engine.Folders.MakeFinalBackupDir(folder), verdict);
    if (made)
        QVERIFY(QDir(fx.drives.Host(folder)).exists());
    // No row may show a box, the refused ones included.
    QCOMPARE(fx.prompter.Boxes().size(), 0);
}

void tst_BackupFolders::KeyinPanelButtons()
{
    EngineFixture fx;
    // Opening the panel clears any earlier text.
    fx.view.strKeyin = QStringLiteral("old");
    fx.engine.cmdKeyinBackupDir_Click();
    QVERIFY(fx.view.bKeyinShown);
    QVERIFY(fx.view.strKeyin.isEmpty());
    fx.view.strKeyin = QStringLiteral("typed");
    // Button 1 clears the text but keeps the panel open; button 2 hides the panel.
    fx.engine.cmdKeyinPath_Click(1);
    QVERIFY(fx.view.strKeyin.isEmpty());
    QVERIFY(fx.view.bKeyinShown);
    fx.engine.cmdKeyinPath_Click(2);
    QVERIFY(!fx.view.bKeyinShown);
}


void tst_BackupFolders::UnpluggedDriveIsNotReady_data()
{
    // One removable and one fixed drive, both declared mounted in the fixture's drive description.
    QTest::addColumn<QChar>("chLetter");
    QTest::newRow("stick") << QChar(QLatin1Char('S'));
    QTest::newRow("fixed disk") << QChar(QLatin1Char('F'));
}

// A drive pulled out leaves its empty mount folder behind: that folder is on the system
// disk, so nothing may land there. The drive is "not ready" until a file system is
// mounted there again, and then Retry goes on.
void tst_BackupFolders::UnpluggedDriveIsNotReady()
{
    QFETCH(QChar, chLetter);
    // The description declares drives C and D, S as removable and F as fixed, the last two
    // mounted; Root gives the host folder for a letter.
    EngineFixture fx(QStringLiteral("C;D;S:removable:mounted;F:fixed:mounted"));
    const QString strRoot = fx.drives.Root(chLetter);
    QVERIFY(QDir(strRoot).exists());
    // Cancel on the retry question must make MakeFinalBackupDir return 0, with one Retry/Cancel
    // box, and must leave the empty mount folder untouched.
    fx.prompter.Answer(Msg::Cancel);
    QCOMPARE(fx.engine.Folders.MakeFinalBackupDir(QString(chLetter) +
                                                  QStringLiteral(":\\Backup\\Docs")),
             0);
    QCOMPARE(fx.prompter.Boxes().size(), 1);
    QCOMPARE(fx.prompter.Boxes().first().text, S(391));
    QCOMPARE(fx.prompter.Boxes().first().buttons, int(Msg::RetryCancel));
    QVERIFY(QDir(strRoot).isEmpty());

    // Plugged in again: a mounted file system at the same folder. /dev/shm is one that an
    // ordinary user may write to.
    const QString strMedium = QStringLiteral("/dev/shm");
    // The test is skipped when /dev/shm is not a mount point or not writable for this user.
    if (!DriveTable::IsMountPoint(strMedium) || !QFileInfo(strMedium).isWritable())
        QSKIP("needs /dev/shm as a writable mounted file system to stand for the medium");
    // The folder name carries the process id so that parallel runs sharing /dev/shm do not
    // collide; Cleanup removes the folder on every exit.
    const QString strName = QStringLiteral("vx-test-%1").arg(QCoreApplication::applicationPid());
    struct Cleanup
    {
        QString path;
        ~Cleanup() { QDir(path).removeRecursively(); }
    } cleanup{strMedium + QLatin1Char('/') + strName};
    fx.prompter.Clear();
    // The OnBox hook replaces the mount folder with a link to /dev/shm while the retry question is
    // up, so the Retry answer finds a file system mounted there.
    fx.prompter.OnBox = [&] {
        QDir(strRoot).removeRecursively();
        QVERIFY(QFile::link(strMedium, strRoot));
    };
    fx.prompter.Answer(Msg::Retry);
    // After Retry the call returns -1, and Docs is made inside /dev/shm through the link, with
    // only the single box recorded.
    QCOMPARE(fx.engine.Folders.MakeFinalBackupDir(QString(chLetter) + QStringLiteral(":\\") +
                                                  strName + QStringLiteral("\\Docs")),
             -1);
    QCOMPARE(fx.prompter.Boxes().size(), 1);
    QVERIFY(QDir(cleanup.path + QStringLiteral("/Docs")).exists());
}

QTEST_GUILESS_MAIN(tst_BackupFolders)
#include "tst_BackupFolders.moc"
