/*
 * Drives the engine's backup-folder forget and delete commands against an EngineFixture whose
 * drive letters map to host folders. It then checks the folder list, the catalogue records, the
 * BackupDir section of the configuration file and the host tree. Most tests build their state with
 * Populate, queue answers on the fixture's prompter before the command runs, and compare the
 * questions it recorded afterwards. cmdDeleteBackupdir_Click(0) forgets a folder and
 * cmdDeleteBackupdir_Click(1) deletes it, as the mapping in CancelChangesNothing shows. Paths and
 * environment variables a test changes are put back by cleanup or by small restoring structs.
 */
#include "config/AppValues.h"
#include "engine/BackupDirSurvey.h"
#include "engine/PathFunctions.h"
#include "tests/engine/EngineFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>

// Forgetting and deleting backup folders on a real drive table: what leaves the lists and
// the configuration file, what leaves the disk, and the folders that are never deleted
// whole (only the copies of their entries are taken out of them).
class tst_BackupDirDelete : public QObject
{
    Q_OBJECT

private slots:
    // Test mode sends QStandardPaths locations to test-only folders, so nothing written there
    // touches the real user's settings.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // QtTest runs this after every test function and after each data row, clearing the system and
    // personal paths that ProtectedFolderLosesOnlyCopies sets.
    void cleanup();

    void ForgetOnlyRenumbersTheList();
    void DeleteOnFixedDisk();
    void VersionsAreaGoesWithTheFolder_data();
    void VersionsAreaGoesWithTheFolder();
    void ProtectedFolderLosesOnlyCopies_data();
    void ProtectedFolderLosesOnlyCopies();
    void RemovableBranches_data();
    void RemovableBranches();
    void DevicesThatCannotBeDeleted_data();
    void DevicesThatCannotBeDeleted();
    void MissingFolderIsForgottenWithoutAQuestion();
    void QuestionNamesPlaceAndUnrecordedFiles_data();
    void QuestionNamesPlaceAndUnrecordedFiles();
    void SurveyStopsAtItsBound();
    void FailedFolderDeleteKeepsItListed_data();
    void FailedFolderDeleteKeepsItListed();
    void CancelChangesNothing_data();
    void CancelChangesNothing();

private:
    // D:\Backup and D:\Other listed, D:\Backup selected; two entries with copies in
    // D:\Backup and one in D:\Other.
    static void Populate(EngineFixture& fx,
                         const QString& strFolder = QStringLiteral("D:\\Backup"));
    static QStringList ConfigDirs(EngineFixture& fx);
    // The line of our own that names where a folder really is.
    static QString PlaceLine(const QString& strHost);
};

// Builds the expected tail of a delete question: a CRLF, then the delete.folderPlace text with its
// placeholder filled by the given host path, so a test compares the real location rather than the
// drive-letter form.
QString tst_BackupDirDelete::PlaceLine(const QString& strHost)
{
    return QStringLiteral("\r\n") + VxText("delete.folderPlace").arg(strHost);
}

void tst_BackupDirDelete::cleanup()
{
    App().WindowsPath.clear();
    App().PersonalPath.clear();
}

// Makes both folders and two source files, then three entries: a.txt and Proj backed up into
// strFolder, and a second a.txt entry into D:\Other. Every entry is backed up, so each folder
// holds copies laid out as the source path without its drive letter, for example
// D:\Other\Docs\a.txt. The folders are then listed with strFolder selected.
void tst_BackupDirDelete::Populate(EngineFixture& fx, const QString& strFolder)
{
    fx.drives.MakeDir(strFolder);
    fx.drives.MakeDir(QStringLiteral("D:\\Other"));
    fx.drives.WriteFile(QStringLiteral("C:\\Docs\\a.txt"), "a");
    fx.drives.WriteFile(QStringLiteral("C:\\Data\\Proj\\b.txt"), "b");
    fx.AddEntry(QStringLiteral("a.txt"), QStringLiteral("C:\\Docs\\a.txt"), strFolder);
    fx.AddEntry(QStringLiteral("Proj"), QStringLiteral("C:\\Data\\Proj"), strFolder);
    fx.AddEntry(QStringLiteral("a other"), QStringLiteral("C:\\Docs\\a.txt"),
                QStringLiteral("D:\\Other"));
    for (int i = 0; i < 3; ++i)
        fx.BackupEntry(i);
    fx.view.AddBackupDirItem(strFolder);
    fx.view.AddBackupDirItem(QStringLiteral("D:\\Other"));
    // The index is looked up by value, since this code does not fix the position strFolder takes
    // in the list.
    fx.view.intDirIndex = fx.view.lstDirs.indexOf(strFolder);
    // Saving here makes the file on disk start as Dir0=strFolder, Dir1=D:\Other, so later checks
    // of ConfigDirs or the tree see only what the command itself wrote.
    fx.config.SaveBackupData(fx.catalogue, fx.view.lstDirs);
}

// Returns the BackupDir section as key=value strings in the order SectionKeys gives them, so a
// test checks both the paths and their Dir numbering.
QStringList tst_BackupDirDelete::ConfigDirs(EngineFixture& fx)
{
    QStringList lstValues;
    for (const QString& strKey : fx.config.SectionKeys(QStringLiteral("BackupDir"), 4096))
        lstValues << strKey + QLatin1Char('=') +
                         fx.config.ReadConfigString(QStringLiteral("BackupDir"), strKey);
    return lstValues;
}

void tst_BackupDirDelete::ForgetOnlyRenumbersTheList()
{
    EngineFixture fx;
    Populate(fx);
    // Forgetting Dir0 must leave D:\Other renumbered to Dir0 rather than a gap at Dir1.
    QCOMPARE(ConfigDirs(fx),
             (QStringList{QStringLiteral("Dir0=D:\\Backup"), QStringLiteral("Dir1=D:\\Other")}));
    // The D drive tree is captured so the end of the test can prove that forgetting deletes
    // nothing there.
    const QStringList lstDisk = TreeSnapshot(fx.drives.Root(QLatin1Char('D')));

    fx.prompter.Answer(Msg::OK);
    // Index 0 is the forget branch; the single queued OK answers its one question.
    fx.engine.cmdDeleteBackupdir_Click(0);

    QCOMPARE(fx.prompter.Boxes().size(), 1);
    QCOMPARE(fx.prompter.Boxes().at(0).text, S(220) + QStringLiteral("D:\\Backup") + S(231));
    QCOMPARE(fx.view.lstDirs, QStringList{QStringLiteral("D:\\Other")});
    QCOMPARE(ConfigDirs(fx), QStringList{QStringLiteral("Dir0=D:\\Other")});
    // Three entries become one: the two that named D:\Backup are dropped with the folder, while
    // the D:\Other entry stays.
    QCOMPARE(fx.catalogue.Count(), 1);
    QCOMPARE(fx.Fields(0).BackupDir, QStringLiteral("D:\\Other"));
    QCOMPARE(TreeSnapshot(fx.drives.Root(QLatin1Char('D'))), lstDisk);
    // Both the catalogue's current entry and the selected folder fall back to the first remaining
    // item.
    QCOMPARE(fx.catalogue.CurrentIndex(), 0);
    QCOMPARE(fx.view.intDirIndex, 0);
}

void tst_BackupDirDelete::DeleteOnFixedDisk()
{
    EngineFixture fx;
    Populate(fx);
    fx.prompter.Answer(Msg::OK);
    // Index 1 is the delete branch, acting on D:\Backup, the folder Populate selected.
    fx.engine.cmdDeleteBackupdir_Click(1);

    QCOMPARE(fx.prompter.Boxes().size(), 1);
    // Only the entries' copies are in it: the question adds where it is, nothing more.
    QCOMPARE(fx.prompter.Boxes().at(0).text,
             S(220) + QStringLiteral("D:\\Backup") + S(225) +
                 PlaceLine(fx.drives.Host(QStringLiteral("D:\\Backup"))));
    // The whole folder goes from the host disk, while the copy of the same source kept in D:\Other
    // does not.
    QVERIFY(!QFileInfo::exists(fx.drives.Host(QStringLiteral("D:\\Backup"))));
    QVERIFY(QFileInfo::exists(fx.drives.Host(QStringLiteral("D:\\Other\\Docs\\a.txt"))));
    QCOMPARE(fx.catalogue.Count(), 1);
    QCOMPARE(ConfigDirs(fx), QStringList{QStringLiteral("Dir0=D:\\Other")});
    // The sources are untouched.
    QVERIFY(QFileInfo::exists(fx.drives.Host(QStringLiteral("C:\\Docs\\a.txt"))));
    QVERIFY(QFileInfo::exists(fx.drives.Host(QStringLiteral("C:\\Data\\Proj\\b.txt"))));

    // The last folder: the list is empty and says what it is for.
    fx.prompter.Clear();
    fx.prompter.Answer(Msg::OK);
    fx.engine.cmdDeleteBackupdir_Click(1);
    QVERIFY(fx.view.lstDirs.isEmpty());
    QCOMPARE(fx.view.strDirTip, S(174));
    QCOMPARE(fx.catalogue.Count(), 0);
    QCOMPARE(ConfigDirs(fx), QStringList());
}

// The removable row runs the same path on an A: folder; the link row makes the versions area a
// symbolic link to the Proj source instead of a real folder.
void tst_BackupDirDelete::VersionsAreaGoesWithTheFolder_data()
{
    QTest::addColumn<QString>("strFolder");
    QTest::addColumn<bool>("bLinkedIntoSource");
    QTest::newRow("fixed disk") << QStringLiteral("D:\\Backup") << false;
    QTest::newRow("removable drive") << QStringLiteral("A:\\Backup") << false;
    QTest::newRow("area is a link into a catalogued source")
        << QStringLiteral("D:\\Backup") << true;
}

// The versions kept beside a deleted backup folder go with it; an area that leads into a
// catalogued source is protected as the folder itself would be.
void tst_BackupDirDelete::VersionsAreaGoesWithTheFolder()
{
    QFETCH(QString, strFolder);
    QFETCH(bool, bLinkedIntoSource);
    EngineFixture fx;
    Populate(fx, strFolder);
    // The versions area is a sibling named after the folder with .versions appended, for example
    // D:\Backup.versions.
    const QString strArea = strFolder + QStringLiteral(".versions");
    QStringList lstSource;
    if (bLinkedIntoSource) {
        // The source tree is snapshotted so the test can prove nothing under it was removed
        // through the link.
        QVERIFY(
            QFile::link(fx.drives.Host(QStringLiteral("C:\\Data\\Proj")), fx.drives.Host(strArea)));
        lstSource = TreeSnapshot(fx.drives.Host(QStringLiteral("C:\\Data\\Proj")));
    } else {
        fx.drives.WriteFile(strArea + QStringLiteral("\\Docs\\a.txt\\a 2024-03-05 102030.txt"),
                            "older a");
    }
    // A versions area belonging to D:\Other, which must survive deleting the other folder.
    fx.drives.WriteFile(QStringLiteral("D:\\Other.versions\\Docs\\a.txt\\a 2024-03-05 102030.txt"),
                        "kept");
    fx.prompter.Answer(Msg::OK);
    fx.engine.cmdDeleteBackupdir_Click(1);

    QCOMPARE(fx.prompter.Boxes().size(), 1);
    // The question says what goes with the folder.
    QCOMPARE(fx.prompter.Boxes().at(0).text.contains(strArea), !bLinkedIntoSource);
    QVERIFY(!QFileInfo::exists(fx.drives.Host(strFolder)));
    if (bLinkedIntoSource)
        QCOMPARE(TreeSnapshot(fx.drives.Host(QStringLiteral("C:\\Data\\Proj"))), lstSource);
    else
        QVERIFY(!QFileInfo::exists(fx.drives.Host(strArea)));
    // Another folder's versions stay.
    QVERIFY(QFileInfo::exists(fx.drives.Host(
        QStringLiteral("D:\\Other.versions\\Docs\\a.txt\\a 2024-03-05 102030.txt"))));
    QVERIFY(!fx.view.lstDirs.contains(strFolder));
}

// intWarning is the message number expected at the start of the second box. strHome, strExtraDir
// and strExtraSource are empty when a row does not need them.
void tst_BackupDirDelete::ProtectedFolderLosesOnlyCopies_data()
{
    QTest::addColumn<QString>("strFolder");
    QTest::addColumn<QString>("strHome");     // drive-letter form of $HOME, when set
    QTest::addColumn<QString>("strExtraDir"); // another listed backup folder
    QTest::addColumn<QString>("strExtraSource");
    QTest::addColumn<int>("intWarning");

    // Each row names a folder whose deletion would reach beyond the copies. These are the home
    // folder or a folder above it, and a folder nested with another listed backup folder either
    // way. Others are a folder above a catalogued source, the personal documents path, and a
    // folder under the system path set in the test.
    QTest::newRow("the home folder")
        << QStringLiteral("C:\\home\\u") << QStringLiteral("C:\\home\\u") << QString() << QString()
        << 228;
    QTest::newRow("a folder holding the home folder")
        << QStringLiteral("C:\\home") << QStringLiteral("C:\\home\\u") << QString() << QString()
        << 228;
    QTest::newRow("a folder holding another backup folder")
        << QStringLiteral("D:\\Backup") << QString() << QStringLiteral("D:\\Backup\\Inner")
        << QString() << 228;
    QTest::newRow("a folder inside another backup folder")
        << QStringLiteral("D:\\Backup\\Inner") << QString() << QStringLiteral("D:\\Backup")
        << QString() << 228;
    QTest::newRow("a folder holding a catalogued source")
        << QStringLiteral("D:\\Work") << QString() << QString()
        << QStringLiteral("D:\\Work\\Mine\\plan.txt") << 228;
    QTest::newRow("the documents folder")
        << QStringLiteral("C:\\Users\\Documents") << QString() << QString() << QString() << 228;
    QTest::newRow("a folder in the system folder")
        << QStringLiteral("C:\\usr\\share\\bk") << QString() << QString() << QString() << 226;
}

void tst_BackupDirDelete::ProtectedFolderLosesOnlyCopies()
{
    QFETCH(QString, strFolder);
    QFETCH(QString, strHome);
    QFETCH(QString, strExtraDir);
    QFETCH(QString, strExtraSource);
    QFETCH(int, intWarning);
    EngineFixture fx;
    // HOME is saved and written back by RestoreHome's destructor, which runs on every exit,
    // including a failed QCOMPARE returning early. Because it is declared after the fixture, it
    // runs before the fixture is torn down.
    const QByteArray oldHome = qgetenv("HOME");
    struct RestoreHome
    {
        QByteArray value;
        ~RestoreHome() { qputenv("HOME", value); }
    } restoreHome{oldHome};
    if (!strHome.isEmpty()) {
        fx.drives.MakeDir(strHome);
        // HOME is pointed at the host form of strHome, so the home-folder rows see the
        // drive-letter folder the row names.
        qputenv("HOME", fx.drives.Host(strHome).toUtf8());
    }
    // The documents row and the system-folder row depend on these two paths; cleanup clears them
    // again.
    App().PersonalPath = QStringLiteral("C:\\Users\\Documents");
    App().WindowsPath = QStringLiteral("C:\\usr");

    fx.drives.WriteFile(QStringLiteral("C:\\Docs\\a.txt"), "a");
    // keep.txt is a file of the user's own that no entry records, and it must survive.
    const QString strKeep = fx.drives.WriteFile(
        WithBackslash(strFolder) + QStringLiteral("keep.txt"), "the user's own");
    const int i =
        fx.AddEntry(QStringLiteral("a.txt"), QStringLiteral("C:\\Docs\\a.txt"), strFolder);
    fx.BackupEntry(i);
    const QString strCopy = fx.Fields(i).BackupPath;
    // The copy must exist before the command for the later PathKind comparison to show it was
    // removed; the record is printed when it does not.
    QVERIFY2(fx.platform.PathKind(strCopy) == 2, qPrintable(fx.catalogue.Record(i)));
    fx.view.AddBackupDirItem(strFolder);
    if (!strExtraDir.isEmpty()) {
        fx.drives.MakeDir(strExtraDir);
        fx.view.AddBackupDirItem(strExtraDir);
    }
    // The source lives inside strFolder while its entry backs up to D:\Elsewhere, so strFolder
    // holds a catalogued source without holding its copy.
    if (!strExtraSource.isEmpty()) {
        fx.drives.WriteFile(strExtraSource, "plan");
        fx.drives.MakeDir(QStringLiteral("D:\\Elsewhere"));
        fx.AddEntry(QStringLiteral("plan.txt"), strExtraSource, QStringLiteral("D:\\Elsewhere"));
    }
    fx.view.intDirIndex = fx.view.lstDirs.indexOf(strFolder);

    // Two OKs are queued: one for the delete question and one for the warning that follows it.
    fx.prompter.Answer(Msg::OK);
    fx.prompter.Answer(Msg::OK);
    fx.engine.cmdDeleteBackupdir_Click(1);

    QCOMPARE(fx.prompter.Boxes().size(), 2);
    QCOMPARE(fx.prompter.Boxes().at(1).text, S(intWarning) + S(227));
    QCOMPARE(fx.prompter.Boxes().at(1).icon, int(Msg::Exclamation));
    // Only the copy and its Docs folder go; the folder itself, the user's keep.txt and any
    // catalogued source inside it remain.
    QCOMPARE(fx.platform.PathKind(strCopy), 0);
    QVERIFY(!QFileInfo::exists(fx.drives.Host(WithBackslash(strFolder) + QStringLiteral("Docs"))));
    QVERIFY(QFileInfo(fx.drives.Host(strFolder)).isDir());
    QVERIFY(QFileInfo::exists(strKeep));
    if (!strExtraSource.isEmpty())
        QVERIFY(QFileInfo::exists(fx.drives.Host(strExtraSource)));
    QVERIFY(!fx.view.lstDirs.contains(strFolder));
    // No record may still name the folder, compared with SamePath so that a differently spelled
    // form of the same path would still be caught.
    for (const QString& strRecord : fx.catalogue.Records())
        QVERIFY(!SamePath(ParseEntry(strRecord).BackupDir, strFolder));
}

// lstAnswers are queued in order, and lstTexts are the boxes expected in the same order. Any %1
// left in an expected text is filled with the host path of A:\Backup before comparing.
void tst_BackupDirDelete::RemovableBranches_data()
{
    QTest::addColumn<QString>("strFolder");
    QTest::addColumn<QList<int>>("lstAnswers");
    QTest::addColumn<QStringList>("lstTexts");
    QTest::addColumn<bool>("bDeleted");
    // B: gets no folder and no backup. Cancel answers its only question, yet the folder and its
    // entry are still forgotten, as the checks below require.
    QTest::newRow("stick not inserted")
        << QStringLiteral("B:\\Backup") << QList<int>{Msg::Cancel} << QStringList{S(391)} << false;
    // The root of A: is not deleted as a folder, so bDeleted is false and its copy must remain
    // after OK.
    QTest::newRow("whole floppy") << QStringLiteral("A:\\") << QList<int>{Msg::OK}
                                  << QStringList{S(220) + QStringLiteral("A:\\") + S(221) +
                                                 QStringLiteral("\r\n") + S(222)}
                                  << false;
    // The place line is expected unfilled here; the test body substitutes the host path before
    // comparing.
    QTest::newRow("folder on floppy")
        << QStringLiteral("A:\\Backup") << QList<int>{Msg::OK}
        << QStringList{S(223) + QStringLiteral("A:\\Backup") + S(224) + QStringLiteral("\r\n") +
                       VxText("delete.folderPlace")}
        << true;
}

void tst_BackupDirDelete::RemovableBranches()
{
    QFETCH(QString, strFolder);
    QFETCH(QList<int>, lstAnswers);
    QFETCH(QStringList, lstTexts);
    QFETCH(bool, bDeleted);
    EngineFixture fx;
    fx.drives.WriteFile(QStringLiteral("C:\\Docs\\a.txt"), "a");
    QString strCopy;
    // Only A: rows get a folder, an unrelated file on the disk and a real backup; the B: row
    // leaves that drive empty.
    if (strFolder.startsWith(QLatin1Char('A'))) {
        fx.drives.MakeDir(strFolder);
        fx.drives.WriteFile(QStringLiteral("A:\\Other\\x.txt"), "on the disk");
    }
    fx.AddEntry(QStringLiteral("a.txt"), QStringLiteral("C:\\Docs\\a.txt"), strFolder);
    if (strFolder.startsWith(QLatin1Char('A'))) {
        fx.BackupEntry(0);
        strCopy = fx.Fields(0).BackupPath;
        QVERIFY(fx.platform.PathKind(strCopy) == 2);
    }
    fx.view.AddBackupDirItem(strFolder);
    fx.view.intDirIndex = 0;
    for (int intAnswer : lstAnswers)
        fx.prompter.Answer(intAnswer);

    fx.engine.cmdDeleteBackupdir_Click(1);

    QCOMPARE(fx.prompter.Boxes().size(), lstTexts.size());
    for (int k = 0; k < lstTexts.size(); ++k)
        QCOMPARE(fx.prompter.Boxes().at(k).text,
                 QString(lstTexts.at(k))
                     .replace(QStringLiteral("%1"), fx.drives.Host(QStringLiteral("A:\\Backup"))));
    // Forgotten in every case, deleted only when asked about the folder's files.
    QVERIFY(fx.view.lstDirs.isEmpty());
    QCOMPARE(fx.catalogue.Count(), 0);
    // strCopy is empty for the B: row, so the copy check is skipped there.
    if (!strCopy.isEmpty())
        QCOMPARE(fx.platform.PathKind(strCopy), bDeleted ? 0 : 2);
    QVERIFY(QFileInfo::exists(fx.drives.Host(QStringLiteral("C:\\Docs\\a.txt"))));
    // A file on the floppy outside the entries' copies must survive, even in the row where the
    // whole root was offered.
    if (strFolder.startsWith(QLatin1Char('A')))
        QVERIFY(QFileInfo::exists(fx.drives.Host(QStringLiteral("A:\\Other\\x.txt"))));
}

// intText is the single message expected; the row named unknown drive expects a different one from
// the three device rows.
void tst_BackupDirDelete::DevicesThatCannotBeDeleted_data()
{
    QTest::addColumn<QString>("strFolder");
    QTest::addColumn<int>("intText");
    QTest::newRow("network") << QStringLiteral("N:\\Backup") << 197;
    QTest::newRow("cd") << QStringLiteral("E:\\Backup") << 197;
    QTest::newRow("ram disk") << QStringLiteral("R:\\Backup") << 197;
    QTest::newRow("unknown drive") << QStringLiteral("Q:\\Backup") << 230;
}

void tst_BackupDirDelete::DevicesThatCannotBeDeleted()
{
    QFETCH(QString, strFolder);
    QFETCH(int, intText);
    EngineFixture fx;
    // Q: gets no file, so only the other rows have one whose survival the tree snapshot watches.
    if (strFolder.at(0) != QLatin1Char('Q'))
        fx.drives.WriteFile(WithBackslash(strFolder) + QStringLiteral("x.txt"), "x");
    fx.AddEntry(QStringLiteral("a.txt"), QStringLiteral("C:\\Docs\\a.txt"), strFolder);
    fx.view.AddBackupDirItem(strFolder);
    fx.view.intDirIndex = 0;
    // The whole host base is snapshotted, because refusing must leave every drive untouched.
    const QStringList lstTree = TreeSnapshot(fx.drives.Base());

    // No answer is queued before the single box this command shows.
    fx.engine.cmdDeleteBackupdir_Click(1);

    QCOMPARE(fx.prompter.Boxes().size(), 1);
    QCOMPARE(fx.prompter.Boxes().at(0).text, S(intText));
    QCOMPARE(fx.view.lstDirs, QStringList{strFolder});
    QCOMPARE(fx.catalogue.Count(), 1);
    QCOMPARE(TreeSnapshot(fx.drives.Base()), lstTree);
    QVERIFY(!fx.view.bBusy);
}

// D:\Gone is listed and catalogued but never made on disk; deleting it asks nothing and drops both
// the list item and its entry.
void tst_BackupDirDelete::MissingFolderIsForgottenWithoutAQuestion()
{
    EngineFixture fx;
    fx.AddEntry(QStringLiteral("a.txt"), QStringLiteral("C:\\Docs\\a.txt"),
                QStringLiteral("D:\\Gone"));
    fx.view.AddBackupDirItem(QStringLiteral("D:\\Gone"));
    fx.view.intDirIndex = 0;
    fx.engine.cmdDeleteBackupdir_Click(1);
    QCOMPARE(fx.prompter.Boxes().size(), 0);
    QVERIFY(fx.view.lstDirs.isEmpty());
    QCOMPARE(fx.catalogue.Count(), 0);
}

// lstOwnFiles are relative to the folder. Docs\notes.txt counts as the user's own because Docs
// holds only a file copy. Data\Proj is a folder copy, so a file added inside it belongs to that
// copy.
void tst_BackupDirDelete::QuestionNamesPlaceAndUnrecordedFiles_data()
{
    QTest::addColumn<QStringList>("lstOwnFiles"); // files no entry records
    QTest::addColumn<bool>("bLinked");            // the listed folder is a link to D:\Real
    QTest::addColumn<int>("intUnrecorded");

    QTest::newRow("only copies") << QStringList() << false << 0;
    QTest::newRow("the user's files beside the copies")
        << QStringList{QStringLiteral("thesis.docx"), QStringLiteral("Docs\\notes.txt"),
                       QStringLiteral("Mine\\Deep\\x.txt")}
        << false << 3;
    // A file inside a folder copy is part of that copy, not the user's own.
    QTest::newRow("a file inside a folder copy")
        << QStringList{QStringLiteral("Data\\Proj\\added.txt")} << false << 0;
    // Here the folder is D:\Via\Backup, and D:\Via becomes a link to D:\Real, so the question must
    // name the real place.
    QTest::newRow("listed through a link")
        << QStringList{QStringLiteral("thesis.docx")} << true << 1;
}

void tst_BackupDirDelete::QuestionNamesPlaceAndUnrecordedFiles()
{
    QFETCH(QStringList, lstOwnFiles);
    QFETCH(bool, bLinked);
    QFETCH(int, intUnrecorded);
    EngineFixture fx;
    const QString strFolder =
        bLinked ? QStringLiteral("D:\\Via\\Backup") : QStringLiteral("D:\\Backup");
    Populate(fx, strFolder);
    QString strReal = fx.drives.Host(strFolder);
    // D:\Via is renamed to Real on the host and a link named Via is made to it; Populate's copies
    // now live under Real/Backup and are reached through the link.
    if (bLinked) {
        // The folder above moved elsewhere and a link took its place.
        const QString strVia = fx.drives.Host(QStringLiteral("D:\\Via"));
        const QString strMoved = fx.drives.Root(QLatin1Char('D')) + QStringLiteral("/Real");
        QVERIFY(QDir().rename(strVia, strMoved));
        QVERIFY(QFile::link(strMoved, strVia));
        strReal = strMoved + QStringLiteral("/Backup");
    }
    // Own files are written through the listed path, so in the linked row they land under the real
    // folder.
    for (const QString& strFile : lstOwnFiles)
        fx.drives.WriteFile(WithBackslash(strFolder) + strFile, "the user's own");
    // A link to a folder of the user's counts as one item and is never followed.
    const QString strOutside = fx.drives.WriteFile(QStringLiteral("C:\\Keep\\k.txt"), "k");
    // The link is added only to rows that expect own files, so it raises their count by exactly
    // one.
    if (intUnrecorded > 0)
        QVERIFY(QFile::link(QFileInfo(strOutside).path(),
                            fx.drives.Host(WithBackslash(strFolder) + QStringLiteral("KeepLink"))));
    // Each counted row shows one more than its own files because of KeepLink: three files show 4
    // and thesis.docx alone shows 2. Rows with none show no count line at all.
    const int intCounted = intUnrecorded > 0 ? intUnrecorded + 1 : 0;

    // Cancel keeps both folders listed, so only the question's text is under test.
    fx.prompter.Answer(Msg::Cancel);
    fx.engine.cmdDeleteBackupdir_Click(1);

    // The place line uses strReal, the host path with the link resolved, not the listed
    // D:\Via\Backup.
    QString strExpected = S(220) + strFolder + S(225) + PlaceLine(strReal);
    if (intCounted > 0)
        strExpected += QStringLiteral("\r\n") + VxText("delete.folderUnrecorded").arg(intCounted);
    QCOMPARE(fx.prompter.Boxes().size(), 1);
    QCOMPARE(fx.prompter.Boxes().at(0).text, strExpected);
    QCOMPARE(fx.view.lstDirs.size(), 2);
}

// SurveyBackupDir is called directly; with no bound the thirty own files under Mine are each
// counted and the survey is complete.
void tst_BackupDirDelete::SurveyStopsAtItsBound()
{
    EngineFixture fx;
    Populate(fx);
    for (int k = 0; k < 30; ++k)
        fx.drives.WriteFile(QStringLiteral("D:\\Backup\\Mine\\f%1.txt").arg(k), "own");

    const BackupDirSurvey whole =
        SurveyBackupDir(fx.platform, fx.catalogue, QStringLiteral("D:\\Backup"));
    QVERIFY(whole.bComplete);
    QCOMPARE(whole.lngUnrecorded, 30);

    // With a bound of 10 the survey stops early and reports itself incomplete, having counted
    // fewer than 10, so a caller can tell a partial count from a whole one.
    const BackupDirSurvey bounded =
        SurveyBackupDir(fx.platform, fx.catalogue, QStringLiteral("D:\\Backup"), 10);
    QVERIFY(!bounded.bComplete);
    QVERIFY(bounded.lngUnrecorded < 10);
}

void tst_BackupDirDelete::FailedFolderDeleteKeepsItListed_data()
{
    QTest::addColumn<bool>("bToTrash");
    // The trash cannot be made (its folder is read-only): nothing is moved.
    QTest::newRow("to the trash, which refuses") << true;
    // Everything inside goes, but the folder itself stays: its parent is read-only.
    QTest::newRow("for good, the folder itself stays") << false;
}

void tst_BackupDirDelete::FailedFolderDeleteKeepsItListed()
{
    QFETCH(bool, bToTrash);
    EngineFixture fx;
    Populate(fx);
    // XDG_DATA_HOME and the locked folder's owner permissions are put back by Restore's destructor
    // on every exit. Being declared after the fixture, it runs before the fixture is torn down, so
    // the tree can be removed again.
    const QByteArray oldDataHome = qgetenv("XDG_DATA_HOME");
    struct Restore
    {
        QByteArray value;
        QString locked;
        ~Restore()
        {
            qputenv("XDG_DATA_HOME", value);
            QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner);
        }
    } restore{oldDataHome, QString()};
    if (bToTrash) {
        // FOF_ALLOWUNDO asks the file operation to send the folder to the trash, and
        // FOF_NOCONFIRMATION skips that operation's own confirmation.
        fx.platform.ShellFileOperationFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION;
        restore.locked = fx.drives.MakeDir(QStringLiteral("D:\\Home"));
        // Under the freedesktop trash convention the trash sits beneath XDG_DATA_HOME, here inside
        // the read-only D:\Home, so it cannot be made.
        qputenv("XDG_DATA_HOME", (restore.locked + QStringLiteral("/share")).toUtf8());
    } else {
        // For deleting for good, the D: root itself is locked, so D:\Backup's contents can go but
        // its own entry in D: cannot.
        restore.locked = fx.drives.Root(QLatin1Char('D'));
    }
    // Owner read and execute only: the folder can be listed and entered but not written.
    QVERIFY(QFile::setPermissions(restore.locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    // If a write still succeeds, permissions are not enforced for this user and the failure the
    // test needs cannot be produced.
    if (QFile(restore.locked + QStringLiteral("/probe")).open(QIODevice::WriteOnly))
        QSKIP("running with rights that write anywhere (root); the failure cannot be made");
    // Records are captured to prove that the entries stay exactly as they were.
    const QStringList lstRecords = fx.catalogue.Records();

    fx.prompter.Answer(Msg::OK); // the question
    fx.prompter.Answer(Msg::OK); // the file error
    fx.engine.cmdDeleteBackupdir_Click(1);

    QCOMPARE(fx.prompter.Boxes().size(), 2);
    QCOMPARE(fx.prompter.Boxes().at(1).text, S(390));
    QVERIFY(QFileInfo(fx.drives.Host(QStringLiteral("D:\\Backup"))).isDir());
    // Contents remain only in the trash row; in the for-good row they are gone although the folder
    // stands.
    QCOMPARE(QFileInfo::exists(fx.drives.Host(QStringLiteral("D:\\Backup\\Docs\\a.txt"))),
             bToTrash);
    // Still listed with its entries until it is really gone, and the list on disk agrees.
    QCOMPARE(fx.view.lstDirs,
             (QStringList{QStringLiteral("D:\\Backup"), QStringLiteral("D:\\Other")}));
    QCOMPARE(fx.catalogue.Records(), lstRecords);
    QCOMPARE(ConfigDirs(fx),
             (QStringList{QStringLiteral("Dir0=D:\\Backup"), QStringLiteral("Dir1=D:\\Other")}));
    QVERIFY(!fx.view.bBusy);
}

// Every command that asks before acting, each answered with Cancel. The protected-folder row
// answers OK to the first question and Cancel to the warning after it.
void tst_BackupDirDelete::CancelChangesNothing_data()
{
    QTest::addColumn<QString>("strCommand");
    QTest::addColumn<QList<int>>("lstAnswers");
    QTest::newRow("restore") << QStringLiteral("restore") << QList<int>{Msg::Cancel};
    QTest::newRow("restore all") << QStringLiteral("restore all") << QList<int>{Msg::Cancel};
    QTest::newRow("delete copy") << QStringLiteral("delete") << QList<int>{Msg::Cancel};
    QTest::newRow("delete all") << QStringLiteral("delete all") << QList<int>{Msg::Cancel};
    QTest::newRow("remove one") << QStringLiteral("remove one") << QList<int>{Msg::Cancel};
    QTest::newRow("remove all") << QStringLiteral("remove all") << QList<int>{Msg::Cancel};
    QTest::newRow("forget folder") << QStringLiteral("forget") << QList<int>{Msg::Cancel};
    QTest::newRow("delete folder") << QStringLiteral("delete folder") << QList<int>{Msg::Cancel};
    QTest::newRow("delete protected folder, second question")
        << QStringLiteral("delete protected folder") << QList<int>{Msg::OK, Msg::Cancel};
}

void tst_BackupDirDelete::CancelChangesNothing()
{
    QFETCH(QString, strCommand);
    QFETCH(QList<int>, lstAnswers);
    EngineFixture fx;
    Populate(fx);
    // D:\Backup\Inner makes D:\Backup hold another listed backup folder, which brings the second,
    // warning question. Saving the list keeps the file on disk in step before the snapshot is
    // taken.
    if (strCommand == QLatin1String("delete protected folder")) {
        fx.drives.MakeDir(QStringLiteral("D:\\Backup\\Inner"));
        fx.view.AddBackupDirItem(QStringLiteral("D:\\Backup\\Inner"));
        fx.view.intDirIndex = fx.view.lstDirs.indexOf(QStringLiteral("D:\\Backup"));
        fx.config.SaveBackupDirs(fx.view.lstDirs);
    }
    // Something to restore over, so that a restore would change the disk.
    QVERIFY(QFile::remove(fx.drives.Host(QStringLiteral("C:\\Docs\\a.txt"))));
    // The first entry is made current so that commands acting on the current entry have one.
    fx.catalogue.SetCurrentIndex(0);
    // The host tree, records and list are the baseline that every branch must leave intact.
    const QStringList lstTree = TreeSnapshot(fx.drives.Base());
    const QStringList lstRecords = fx.catalogue.Records();
    const QStringList lstDirs = fx.view.lstDirs;
    for (int intAnswer : lstAnswers)
        fx.prompter.Answer(intAnswer);

    if (strCommand == QLatin1String("restore"))
        fx.engine.cmdRestore_Click(0);
    else if (strCommand == QLatin1String("restore all"))
        fx.engine.RestoreAll();
    else if (strCommand == QLatin1String("delete"))
        fx.engine.cmdDelete_Click(0);
    else if (strCommand == QLatin1String("delete all"))
        fx.engine.DeleteAll();
    else if (strCommand == QLatin1String("remove one"))
        fx.engine.cmdRemoveOne_Click();
    else if (strCommand == QLatin1String("remove all"))
        fx.engine.cmdRemoveAll_Click();
    else if (strCommand == QLatin1String("forget"))
        fx.engine.cmdDeleteBackupdir_Click(0);
    else
        fx.engine.cmdDeleteBackupdir_Click(1);

    // Each queued answer must have been taken by one box, with no extra boxes and the prompter's
    // Unexpected count at 0.
    QCOMPARE(fx.prompter.Boxes().size(), lstAnswers.size());
    QCOMPARE(fx.prompter.Unexpected(), 0);
    QCOMPARE(TreeSnapshot(fx.drives.Base()), lstTree); // the configuration file included
    QCOMPARE(fx.catalogue.Records(), lstRecords);
    QCOMPARE(fx.view.lstDirs, lstDirs);
    QVERIFY(!fx.view.bBusy);
}

QTEST_GUILESS_MAIN(tst_BackupDirDelete)
#include "tst_BackupDirDelete.moc"
