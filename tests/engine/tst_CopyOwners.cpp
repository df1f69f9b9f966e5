/*
 * Drives the engine's copy commands through an EngineFixture and checks who may write, restore and
 * delete each copy place. Each test builds drives, catalogue entries and queued prompter answers,
 * runs one or more engine commands, then reads files back from the host and compares a state
 * letter per remaining row. OneOwnerPerCopy reads a small step language from its data table, so
 * many command sequences share one body. The other tests each build one configuration: a user's
 * own folder, a system folder, a copy inside another copy, a link with a raw name, a read-only
 * backup folder or a drive with no medium. Answers are queued before the command that asks for
 * them, and initTestCase points XDG_STATE_HOME at a temporary folder so owner records stay within
 * one run.
 */
#include "display/EntryState.h"
#include "engine/CopyOwner.h"
#include "engine/PathFunctions.h"
#include "engine/ProtectedFolder.h"
#include "platform/DriveTable.h"
#include "tests/engine/EngineFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

// Copies and their owners: every copy place is written, restored from and deleted only for
// the source it was made from, never where the user's own folders are, and never through a
// link out of the backup folder. Configurations are built by hand where an older version or
// a hand-edited file could leave them.
class tst_CopyOwners : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void OneOwnerPerCopy_data();
    void OneOwnerPerCopy();
    void ProtectedCopyPlace_data();
    void ProtectedCopyPlace();
    void CopyPlaceInSystemFolder_data();
    void CopyPlaceInSystemFolder();
    void DeleteInsideAnotherEntrysCopy_data();
    void DeleteInsideAnotherEntrysCopy();
    void DeleteThroughLinkWithRawName_data();
    void DeleteThroughLinkWithRawName();
    void FailedFolderDeleteReadsModified_data();
    void FailedFolderDeleteReadsModified();
    void CopyOnStickThatIsOut_data();
    void CopyOnStickThatIsOut();

private:
    // Returns the file's bytes, or the text "<missing>" when it cannot be opened, so expected
    // values can state absence as ordinary text.
    static QByteArray Read(const QString& strHost);
    // Holds the owner records for the whole run; it lives as long as the test object, so
    // XDG_STATE_HOME stays valid for every test.
    QTemporaryDir m_state;
};

namespace {

// Sets an environment variable for the life of the object.
struct ScopedEnv
{
    // Saves the old value and whether the variable existed before overwriting it, so the
    // destructor can restore either case.
    ScopedEnv(const char* pszName, const QByteArray& value)
        : name(pszName), old(qgetenv(pszName)), bHad(qEnvironmentVariableIsSet(pszName))
    {
        qputenv(pszName, value);
    }
    ~ScopedEnv()
    {
        // A variable that was set to an empty value is put back empty rather than unset; bHad
        // keeps that apart from never set.
        if (bHad)
            qputenv(name, old);
        else
            qunsetenv(name);
    }
    const char* name;
    QByteArray old;
    bool bHad;
};

// Builds one letter per catalogue row in row order: N for Normal, M for Modified and S for any
// other state, so Normal then Modified gives "NM". All records are passed because a row's state
// can depend on the other rows.
QString StateLetters(EngineFixture& fx)
{
    QString strStates;
    for (int i = 0; i < fx.catalogue.Count(); ++i) {
        const EntryState state =
            DecideEntryState(fx.platform, fx.catalogue.Record(i), &fx.catalogue.Records()).state;
        strStates += state == EntryState::Normal     ? QLatin1Char('N')
                     : state == EntryState::Modified ? QLatin1Char('M')
                                                     : QLatin1Char('S');
    }
    return strStates;
}

// Entry intTo records entry intFrom's copy, as a version without owners left it.
void Share(EngineFixture& fx, int intFrom, int intTo)
{
    // Keeps the target's own name, source and folders but takes the backup path and date from the
    // source row; only the catalogue changes, and nothing on the drives is touched.
    const EntryFields from = fx.Fields(intFrom);
    const EntryFields to = fx.Fields(intTo);
    fx.catalogue.SetRecord(intTo,
                           ComposeEntry(to.FileName, to.SourcePath, to.BackupDir, to.FinalBackupDir,
                                        from.BackupPath, from.BackupDate, false));
}

} // namespace

void tst_CopyOwners::initTestCase()
{
    // Test mode sends QStandardPaths lookups to test locations, so the run does not touch the
    // user's real settings.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_state.isValid());
    // Owner records of this run stay with it.
    qputenv("XDG_STATE_HOME", m_state.path().toUtf8());
}

QByteArray tst_CopyOwners::Read(const QString& strHost)
{
    QFile file(strHost);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void tst_CopyOwners::OneOwnerPerCopy_data()
{
    QTest::addColumn<QStringList>("dirs");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("survive");
    QTest::addColumn<QString>("states");
    // entries: "source>backup folder". steps: "backup N", "restore N", "delete N",
    // "deleteall"; "legacy N" forgets the owner of N's copy (made before owners existed);
    // "share N M" makes entry M record N's copy; "drop N" removes entry N, copy kept;
    // "write PATH=TEXT"; "erase PATH" removes a folder by hand. survive: "PATH=TEXT" afterwards.
    // states: each remaining row, N Normal, M Modified, S no source.
    const QString C = QStringLiteral("C:\\Docs\\a.txt>D:\\Backup");
    const QString D = QStringLiteral("D:\\Docs\\a.txt>D:\\Backup");
    const QString strShared = QStringLiteral("D:\\Backup\\Docs\\a.txt");
    // Entry 0 makes the copy first, so entry 1's backup is refused: the copy still holds "C a",
    // row 0 reads Normal and row 1 Modified.
    QTest::newRow("drive letters: the second backup keeps the first copy")
        << QStringList{"D:\\Backup"} << QStringList{C, D} << QStringList{"backup 0", "backup 1"}
        << QStringList{strShared + "=C a"} << "NM";
    // Entry 1 makes the copy first; neither restore 0 nor restore all may write D's content over
    // C's file, which stays "C a".
    QTest::newRow("drive letters: restore refuses the other source's copy")
        << QStringList{"D:\\Backup"} << QStringList{C, D}
        << QStringList{"backup 1", "backup 0", "restore 0", "restoreall"}
        << QStringList{"C:\\Docs\\a.txt=C a", strShared + "=D a"} << "MN";
    // Once entry 1 is dropped, entry 0 is the copy's owner again, so its restore puts "C a" back
    // over the later "C a2".
    QTest::newRow("drive letters: restore after the other entry was removed")
        << QStringList{"D:\\Backup"} << QStringList{C, D}
        << QStringList{"backup 0", "backup 1", "drop 1", "write C:\\Docs\\a.txt=C a2", "restore 0"}
        << QStringList{"C:\\Docs\\a.txt=C a", "D:\\Docs\\a.txt=D a"} << "N";
    // Dropping row 0 shifts C's entry to row 0; the copy still belongs to the dropped D source, so
    // C's backup and restore leave it as "D a".
    QTest::newRow("drive letters: the other entry's copy outlives its entry")
        << QStringList{"D:\\Backup"} << QStringList{D, C}
        << QStringList{"backup 0", "drop 0", "backup 0", "restore 0"}
        << QStringList{"C:\\Docs\\a.txt=C a", strShared + "=D a"} << "M";
    // C:\C\x.txt under D:\Backup and C:\x.txt under D:\Backup\C both map to D:\Backup\C\x.txt, so
    // the second entry may neither overwrite nor restore from it.
    QTest::newRow("nested backup folders share a place")
        << QStringList{"D:\\Backup", "D:\\Backup\\C"}
        << QStringList{"C:\\C\\x.txt>D:\\Backup", "C:\\x.txt>D:\\Backup\\C"}
        << QStringList{"backup 0", "backup 1", "restore 1"}
        << QStringList{"D:\\Backup\\C\\x.txt=C C x", "C:\\x.txt=C x"} << "NM";
    // Copying the C:\Docs folder would replace the copy D's a.txt already holds, so the folder
    // backup is refused and that copy stays "D a".
    QTest::newRow("a folder copy over another source's file")
        << QStringList{"D:\\Backup"} << QStringList{D, "C:\\Docs>D:\\Backup"}
        << QStringList{"backup 0", "backup 1"} << QStringList{strShared + "=D a"} << "NM";
    // The file entry's copy lies inside its own folder's copy; backups update it to "C a2" and the
    // restore brings "C a2" back over "C a3", leaving both rows Normal.
    QTest::newRow("a file copy inside its own folder's copy")
        << QStringList{"D:\\Backup"} << QStringList{"C:\\Docs>D:\\Backup", C}
        << QStringList{"backup 0",
                       "backup 1",
                       "write C:\\Docs\\a.txt=C a2",
                       "backup 1",
                       "write C:\\Docs\\a.txt=C a3",
                       "restore 1"}
        << QStringList{strShared + "=C a2", "C:\\Docs\\a.txt=C a2"} << "NN";
    // Erasing the copy by hand leaves no owner for the place, so the folder entry, now row 0 after
    // the drop, may back up there.
    QTest::newRow("a copy deleted by hand leaves no owner behind")
        << QStringList{"D:\\Backup"} << QStringList{D, "C:\\Docs>D:\\Backup"}
        << QStringList{"backup 0",
                       "drop 0",
                       "erase D:\\Backup\\Docs",
                       "backup 0",
                       "write C:\\Docs\\a.txt=C a2",
                       "backup 0"}
        << QStringList{strShared + "=C a2"} << "N";
    // A copy whose owner was forgotten is taken over by the one entry that records it, so the
    // restore still works.
    QTest::newRow("made before owners: adopted by its entry")
        << QStringList{"D:\\Backup"} << QStringList{C}
        << QStringList{"backup 0", "legacy 0", "write C:\\Docs\\a.txt=C a2", "restore 0"}
        << QStringList{"C:\\Docs\\a.txt=C a"} << "N";
    // Two entries record the ownerless copy, so neither may back up over it or restore from it:
    // the source keeps "C a2" and the copy keeps "D a".
    QTest::newRow("made before owners: a shared copy belongs to neither")
        << QStringList{"D:\\Backup"} << QStringList{C, D}
        << QStringList{"backup 0",
                       "legacy 0",
                       "share 0 1",
                       "write " + strShared + "=D a",
                       "write C:\\Docs\\a.txt=C a2",
                       "backup 0",
                       "restore 0"}
        << QStringList{"C:\\Docs\\a.txt=C a2", strShared + "=D a"} << "MM";
    // Both rows name the same copy; delete all removes it once, leaves both sources untouched and
    // turns both rows Modified.
    QTest::newRow("delete all takes a shared copy once")
        << QStringList{"D:\\Backup"} << QStringList{D, C}
        << QStringList{"backup 0", "share 0 1", "deleteall"}
        << QStringList{strShared + "=<missing>", "C:\\Docs\\a.txt=C a", "D:\\Docs\\a.txt=D a"}
        << "MM";
    // After the owner's row is dropped, the remaining row that shares its record may not delete
    // the copy, neither alone nor through delete all.
    QTest::newRow("delete leaves the other source's copy")
        << QStringList{"D:\\Backup"} << QStringList{D, C}
        << QStringList{"backup 0", "share 0 1", "drop 0", "delete 0", "deleteall"}
        << QStringList{strShared + "=D a"} << "M";
}

void tst_CopyOwners::OneOwnerPerCopy()
{
    QFETCH(QStringList, dirs);
    QFETCH(QStringList, entries);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, survive);
    QFETCH(QString, states);
    EngineFixture fx;
    for (const QString& strDir : dirs) {
        // Each backup folder is made on its drive and listed in the view before any entry refers
        // to it.
        fx.drives.MakeDir(strDir);
        fx.view.lstDirs << strDir;
    }
    // Every row starts from the same source files; rows that do not name a file simply leave it
    // unused.
    fx.drives.WriteFile(QStringLiteral("C:\\Docs\\a.txt"), "C a");
    fx.drives.WriteFile(QStringLiteral("C:\\Docs\\b.txt"), "C b");
    fx.drives.WriteFile(QStringLiteral("D:\\Docs\\a.txt"), "D a");
    fx.drives.WriteFile(QStringLiteral("C:\\C\\x.txt"), "C C x");
    fx.drives.WriteFile(QStringLiteral("C:\\x.txt"), "C x");
    for (const QString& strEntry : entries) {
        const QString strSource = strEntry.section(QLatin1Char('>'), 0, 0);
        // The entry name is the last path part plus the current count, such as "a.txt0" and
        // "a.txt1", so two sources with the same file name stay distinct.
        fx.AddEntry(LastPathPart(strSource) + QString::number(fx.catalogue.Count()), strSource,
                    strEntry.section(QLatin1Char('>'), 1));
    }
    for (const QString& strStep : steps) {
        const QStringList lstWords = strStep.split(QLatin1Char(' '));
        const QString& strVerb = lstWords.at(0);
        // Verbs without a number, such as "restoreall" and "deleteall", get -1, which they never
        // use.
        const int n = lstWords.size() > 1 ? lstWords.at(1).toInt() : -1;
        if (strVerb == QLatin1String("backup")) {
            fx.BackupEntry(n);
        } else if (strVerb == QLatin1String("restore")) {
            // Each command that asks first gets one OK queued just before it runs.
            fx.prompter.Answer(Msg::OK);
            fx.engine.cmdRestore_Click(n);
        } else if (strVerb == QLatin1String("restoreall")) {
            fx.prompter.Answer(Msg::OK);
            fx.engine.RestoreAll();
        } else if (strVerb == QLatin1String("delete")) {
            fx.prompter.Answer(Msg::OK);
            fx.engine.cmdDelete_Click(n);
        } else if (strVerb == QLatin1String("deleteall")) {
            fx.prompter.Answer(Msg::OK);
            fx.engine.DeleteAll();
        } else if (strVerb == QLatin1String("legacy")) {
            ForgetCopyOwners(fx.platform, fx.Fields(n).BackupPath);
        } else if (strVerb == QLatin1String("share")) {
            Share(fx, n, lstWords.at(2).toInt());
        } else if (strVerb == QLatin1String("drop")) {
            fx.catalogue.RemoveAt(n);
            fx.view.LoadRows();
        } else if (strVerb == QLatin1String("erase")) {
            // Erase removes the folder on the host directly, so the engine does not see it happen.
            QVERIFY(QDir(fx.drives.Host(lstWords.at(1))).removeRecursively());
        } else if (strVerb == QLatin1String("write")) {
            // The text after "write " is split at the first '=' into the drive path and the
            // content.
            const QString strRest = strStep.mid(6);
            // A later write must read as a change of the file.
            QTest::qWait(10);
            fx.drives.WriteFile(strRest.section(QLatin1Char('='), 0, 0),
                                strRest.section(QLatin1Char('='), 1).toUtf8());
        } else {
            // An unknown verb fails the row and names the step, so a typo in the table cannot pass
            // quietly.
            QFAIL(qPrintable(strStep));
        }
    }
    for (const QString& strSurvivor : survive) {
        const QString strPath = strSurvivor.section(QLatin1Char('='), 0, 0);
        // Each survivor names a drive path and the exact bytes expected there afterwards, with
        // "<missing>" for a removed file.
        QCOMPARE(Read(fx.drives.Host(strPath)), strSurvivor.section(QLatin1Char('='), 1).toUtf8());
    }
    QCOMPARE(StateLetters(fx), states);
}

void tst_CopyOwners::ProtectedCopyPlace_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("folder");
    // The home folder as the backup folder and a source folder of the same name as one of
    // the user's folders on another drive: the copy place is the user's own folder.
    const QStringList lstCommands{"backup",     "row delete", "remove one",
                                  "remove all", "delete all", "delete backup folder"};
    // Every command is tried against Documents; Pictures and Music add two more of the user's
    // folders for backup and delete all.
    for (const QString& strCommand : lstCommands)
        QTest::newRow(qPrintable(strCommand + QStringLiteral(", Documents")))
            << strCommand << "Documents";
    QTest::newRow("backup, Pictures") << "backup"
                                      << "Pictures";
    QTest::newRow("delete all, Music") << "delete all"
                                       << "Music";
}

void tst_CopyOwners::ProtectedCopyPlace()
{
    QFETCH(QString, command);
    QFETCH(QString, folder);
    EngineFixture fx;
    // MakeDir returns the host path, which then serves as HOME for the platform's lookup of the
    // user's folders.
    const QString strHome = fx.drives.MakeDir(QStringLiteral("D:\\Home"));
    const ScopedEnv home("HOME", strHome.toUtf8());
    // Points the user's configuration at the drive's home folder; both variables are restored when
    // the test returns.
    const ScopedEnv userDirs("XDG_CONFIG_HOME", (strHome + QStringLiteral("/.config")).toUtf8());
    // This file inside the user's folder is what each command must leave alone.
    const QString strMine = fx.drives.WriteFile(
        QStringLiteral("D:\\Home\\") + folder + QStringLiteral("\\mine.txt"), "the user's own");
    fx.drives.WriteFile(QStringLiteral("C:\\") + folder + QStringLiteral("\\report.txt"), "report");
    fx.view.lstDirs << QStringLiteral("D:\\Home");
    fx.view.intDirIndex = 0;
    const int i = fx.AddEntry(folder, QStringLiteral("C:\\") + folder, QStringLiteral("D:\\Home"));
    const QString strCopy = QStringLiteral("D:\\Home\\") + folder;
    // Confirms that before any command the copy place is exactly the user's own folder, as the row
    // intends.
    QCOMPARE(fx.Fields(i).FinalBackupDir + QLatin1Char('\\') + folder, strCopy);

    if (command == QLatin1String("backup")) {
        // The backup is refused with a single message naming the folder and the place, nothing is
        // copied in, and no backup path is recorded.
        fx.BackupEntry(i);
        QCOMPARE(fx.prompter.Boxes().size(), 1);
        QCOMPARE(fx.prompter.Boxes().at(0).text,
                 VxText("owners.protectedPlace").arg(folder, strCopy));
        QVERIFY(!QFileInfo::exists(strHome + QLatin1Char('/') + folder + "/report.txt"));
        QVERIFY(fx.Fields(i).BackupPath.isEmpty());
    } else {
        // As a version that merged the backup into the folder recorded it.
        const EntryFields f = fx.Fields(i);
        // The record claims the user's folder as its copy, so each delete or remove command gets a
        // chance to remove it.
        fx.catalogue.SetRecord(i,
                               ComposeEntry(f.FileName, f.SourcePath, f.BackupDir, f.FinalBackupDir,
                                            strCopy, QStringLiteral("2024/3/1 08:00:00"), false));
        fx.view.LoadRows();
        fx.catalogue.SetCurrentIndex(i);
        // Four OKs are queued so that any confirmation the command asks for is accepted.
        for (int k = 0; k < 4; ++k)
            fx.prompter.Answer(Msg::OK);
        if (command == QLatin1String("row delete"))
            fx.engine.cmdDelete_Click(i);
        else if (command == QLatin1String("remove one"))
            fx.engine.cmdRemoveOne_Click();
        else if (command == QLatin1String("remove all"))
            fx.engine.cmdRemoveAll_Click();
        else if (command == QLatin1String("delete all"))
            fx.engine.DeleteAll();
        else
            fx.engine.cmdDeleteBackupdir_Click(1);
    }
    // Whatever the command, the user's file and the home folder remain.
    QCOMPARE(Read(strMine), QByteArray("the user's own"));
    QVERIFY(QFileInfo(strHome).isDir());
}

void tst_CopyOwners::CopyPlaceInSystemFolder_data()
{
    QTest::addColumn<QString>("strFolder"); // where the drive's folder is made
    QTest::addColumn<bool>("bProtected");
    // A plain folder of the root, where an ordinary user may write.
    QTest::newRow("in a plain system folder") << "/var/tmp" << true;
    // A link of the root (merged /usr): the copy is judged where it leads.
    QTest::newRow("through a system folder that is a link") << "/bin" << true;
    // The system temporary folder counts as an ordinary place, so the copy place there is not
    // protected.
    QTest::newRow("outside the system folders") << QDir::tempPath() << false;
}

// The system folders are judged where they really are, on the real host: a drive whose
// folder lies in one holds no copy place.
void tst_CopyOwners::CopyPlaceInSystemFolder()
{
    QFETCH(QString, strFolder);
    QFETCH(bool, bProtected);
    if (!QFileInfo(strFolder).isDir())
        QSKIP("this system has no such folder");
    // Where an ordinary user cannot make a folder, the drive is the system folder itself.
    QTemporaryDir inside(strFolder + QStringLiteral("/vx-system-XXXXXX"));
    const QString strRoot = inside.isValid() ? inside.path() : strFolder;
    // Drive S is mapped to that host folder, so S:\Backup lies inside the system folder or beside
    // it.
    Platform platform(DriveTable::Parse(QStringLiteral("S=") + strRoot));
    Catalogue catalogue;
    // The check runs with an empty catalogue and S:\Backup as the only backup folder, so only the
    // location decides the result.
    QCOMPARE(IsProtectedCopyPlace(platform, catalogue, {QStringLiteral("S:\\Backup")},
                                  QStringLiteral("S:\\Backup"),
                                  QStringLiteral("S:\\Backup\\Docs\\a.txt")),
             bProtected);
}

void tst_CopyOwners::DeleteInsideAnotherEntrysCopy_data()
{
    QTest::addColumn<bool>("bFolderFirst");
    QTest::newRow("folder entry listed first") << true;
    QTest::newRow("file entry listed first") << false;
}

void tst_CopyOwners::DeleteInsideAnotherEntrysCopy()
{
    QFETCH(bool, bFolderFirst);
    EngineFixture fx;
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    fx.drives.WriteFile(QStringLiteral("C:\\Docs\\a.txt"), "a");
    fx.drives.WriteFile(QStringLiteral("C:\\Docs\\b.txt"), "b");
    const auto addFolder = [&] {
        return fx.AddEntry(QStringLiteral("Docs"), QStringLiteral("C:\\Docs"),
                           QStringLiteral("D:\\Backup"));
    };
    const auto addFile = [&] {
        return fx.AddEntry(QStringLiteral("a.txt"), QStringLiteral("C:\\Docs\\a.txt"),
                           QStringLiteral("D:\\Backup"));
    };
    // Catalogue order varies by row; intFolder is -1 when the folder entry is added after the
    // file.
    const int intFolder = bFolderFirst ? addFolder() : -1;
    const int intFile = addFile();
    const int intFolderEntry = bFolderFirst ? intFolder : addFolder();
    // The folder is backed up first, so the file's copy lands inside the folder's copy.
    fx.BackupEntry(intFolderEntry);
    fx.BackupEntry(intFile);
    const QString strInner = fx.drives.Host(QStringLiteral("D:\\Backup\\Docs\\a.txt"));
    QCOMPARE(Read(strInner), QByteArray("a"));

    // The file's copy is part of the folder's: deleting it alone would leave the folder's
    // copy short of a file while its row says Normal.
    fx.prompter.Answer(Msg::OK);
    // Deleting the file entry alone is refused: its copy stays and the last message names a.txt.
    fx.engine.cmdDelete_Click(intFile);
    QCOMPARE(Read(strInner), QByteArray("a"));
    QCOMPARE(fx.prompter.Boxes().last().text, QStringLiteral("a.txt ") + S(394));
    // Both rows still read Normal after the refusal.
    QCOMPARE(StateLetters(fx), QStringLiteral("NN"));

    // Deleting all takes both copies, once, without a refusal.
    fx.prompter.Clear();
    fx.prompter.Answer(Msg::OK);
    fx.engine.DeleteAll();
    QCOMPARE(fx.prompter.Boxes().size(), 1);
    QCOMPARE(fx.prompter.Boxes().at(0).text, S(257));
    // Delete all removes the folder copy and both recorded paths, while the source file stays.
    QVERIFY(!QFileInfo::exists(fx.drives.Host(QStringLiteral("D:\\Backup\\Docs"))));
    QVERIFY(fx.Fields(intFile).BackupPath.isEmpty());
    QVERIFY(fx.Fields(intFolderEntry).BackupPath.isEmpty());
    QCOMPARE(Read(fx.drives.Host(QStringLiteral("C:\\Docs\\a.txt"))), QByteArray("a"));
}

void tst_CopyOwners::DeleteThroughLinkWithRawName_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("row delete") << "row delete";
    QTest::newRow("delete all") << "delete all";
    QTest::newRow("remove one") << "remove one";
}

void tst_CopyOwners::DeleteThroughLinkWithRawName()
{
    QFETCH(QString, command);
    EngineFixture fx;
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    const QString strOutside = fx.drives.WriteFile(QStringLiteral("C:\\Outside\\a.txt"), "outside");
    fx.drives.WriteFile(QStringLiteral("C:\\Docs\\a.txt"), "a");
    // A link in the backup folder whose name is not valid UTF-8, leading out of it.
    const QByteArray link =
        DriveTable::EncodeHostPath(fx.drives.Host(QStringLiteral("D:\\Backup"))) + "/lnk\xff\xfe";
    // The link in the backup folder leads to C:\Outside's host folder.
    QCOMPARE(
        symlink(
            DriveTable::EncodeHostPath(fx.drives.Host(QStringLiteral("C:\\Outside"))).constData(),
            link.constData()),
        0);
    // The decoded host path of the link must map back to a drive path, so a record can name it.
    const QString strLinkDos = fx.platform.DosPathOf(DriveTable::DecodeHostPath(link));
    QVERIFY(!strLinkDos.isEmpty());
    QCOMPARE(fx.platform.PathKind(strLinkDos + QStringLiteral("\\a.txt")), 2);
    // A hand-edited record whose final folder is the link.
    fx.catalogue.Append(ComposeEntry(QStringLiteral("a.txt"), QStringLiteral("C:\\Docs\\a.txt"),
                                     QStringLiteral("D:\\Backup"), strLinkDos,
                                     strLinkDos + QStringLiteral("\\a.txt"),
                                     QStringLiteral("2024/3/1 08:00:00"), false));
    fx.view.LoadRows();
    fx.catalogue.SetCurrentIndex(0);
    // Three OKs cover any confirmations the delete or remove command asks for.
    for (int k = 0; k < 3; ++k)
        fx.prompter.Answer(Msg::OK);
    if (command == QLatin1String("row delete"))
        fx.engine.cmdDelete_Click(0);
    else if (command == QLatin1String("delete all"))
        fx.engine.DeleteAll();
    else
        fx.engine.cmdRemoveOne_Click();

    // The file beyond the link survives, and the refusal message names the entry.
    QCOMPARE(Read(strOutside), QByteArray("outside"));
    QCOMPARE(fx.prompter.Boxes().last().text, QStringLiteral("a.txt ") + S(394));
}

void tst_CopyOwners::FailedFolderDeleteReadsModified_data()
{
    QTest::addColumn<bool>("bWholeFolder");
    QTest::newRow("row delete") << false;
    // A backup folder that holds a source is protected: only its entries' copies go.
    QTest::newRow("deleting the backup folder's copies") << true;
}

void tst_CopyOwners::FailedFolderDeleteReadsModified()
{
    QFETCH(bool, bWholeFolder);
    EngineFixture fx;
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    fx.drives.WriteFile(QStringLiteral("C:\\Docs\\a.txt"), "a");
    fx.drives.WriteFile(QStringLiteral("C:\\Docs\\Sub\\b.txt"), "b");
    const int i = fx.AddEntry(QStringLiteral("Docs"), QStringLiteral("C:\\Docs"),
                              QStringLiteral("D:\\Backup"));
    fx.BackupEntry(i);
    QCOMPARE(StateLetters(fx), QStringLiteral("N"));
    if (bWholeFolder) {
        // A source file inside D:\Backup, backed up elsewhere, makes the backup folder hold a
        // source, so the whole-folder command may only take its entries' copies.
        fx.drives.WriteFile(QStringLiteral("D:\\Backup\\Notes\\n.txt"), "n");
        fx.AddEntry(QStringLiteral("n.txt"), QStringLiteral("D:\\Backup\\Notes\\n.txt"),
                    QStringLiteral("C:\\Other"));
        fx.view.lstDirs << QStringLiteral("D:\\Backup");
        fx.view.intDirIndex = 0;
    }
    // The backup folder is read-only: what is inside the copy goes, the copy's folder stays.
    const QString strBackup = fx.drives.Host(QStringLiteral("D:\\Backup"));
    // Gives the owner full rights back when the test returns, whether it passes, fails or is
    // skipped, so the folder can be cleaned up.
    struct Unlock
    {
        QString path;
        ~Unlock()
        {
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    } unlock{strBackup};
    // Without write permission on D:\Backup, the files inside Docs can still be removed but the
    // Docs folder itself cannot.
    QVERIFY(QFile::setPermissions(strBackup, QFile::ReadOwner | QFile::ExeOwner));
    // If a write still succeeds, permissions are not enforced and the partial failure cannot
    // happen, so the row is skipped.
    if (QFile(strBackup + QStringLiteral("/probe")).open(QIODevice::WriteOnly))
        QSKIP("running with rights that write anywhere (root); the failure cannot be made");

    // The answers are queued in the order the chosen command asks its questions; the whole-folder
    // path asks one more.
    fx.prompter.Answer(Msg::OK);
    if (bWholeFolder) {
        fx.prompter.Answer(Msg::OK);
        fx.prompter.Answer(Msg::Cancel);
        fx.engine.cmdDeleteBackupdir_Click(1);
    } else {
        fx.prompter.Answer(Msg::Cancel);
        fx.engine.cmdDelete_Click(i);
    }
    // The copy's folder stays and a.txt is gone, the record still names the copy, and the row
    // reads Modified.
    QVERIFY(QFileInfo(strBackup + QStringLiteral("/Docs")).isDir());
    QVERIFY(!QFileInfo::exists(strBackup + QStringLiteral("/Docs/a.txt")));
    QCOMPARE(fx.Fields(i).BackupPath, QStringLiteral("D:\\Backup\\Docs"));
    QCOMPARE(StateLetters(fx).left(1), QStringLiteral("M"));

    // A backup that completes makes the copy whole and current again.
    QVERIFY(
        QFile::setPermissions(strBackup, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    fx.prompter.Clear();
    fx.BackupEntry(i);
    // With write permission back, a plain backup shows no message and makes both files whole
    // again.
    QCOMPARE(fx.prompter.Boxes().size(), 0);
    QCOMPARE(Read(fx.drives.Host(QStringLiteral("D:\\Backup\\Docs\\a.txt"))), QByteArray("a"));
    QCOMPARE(Read(fx.drives.Host(QStringLiteral("D:\\Backup\\Docs\\Sub\\b.txt"))), QByteArray("b"));
    QCOMPARE(StateLetters(fx).left(1), QStringLiteral("N"));
}

void tst_CopyOwners::CopyOnStickThatIsOut_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("row delete") << "row delete";
    QTest::newRow("remove one") << "remove one";
    QTest::newRow("remove all") << "remove all";
}

void tst_CopyOwners::CopyOnStickThatIsOut()
{
    QFETCH(QString, command);
    // The copy lies on a stick that is out (drive B has no medium).
    EngineFixture fx;
    fx.drives.WriteFile(QStringLiteral("C:\\Docs\\a.txt"), "a");
    // The record names a copy on drive B, which has no medium, so every access to it fails as not
    // ready.
    fx.catalogue.Append(ComposeEntry(
        QStringLiteral("a.txt"), QStringLiteral("C:\\Docs\\a.txt"), QStringLiteral("B:\\Backup"),
        QStringLiteral("B:\\Backup\\Docs"), QStringLiteral("B:\\Backup\\Docs\\a.txt"),
        QStringLiteral("2024/3/1 08:00:00"), false));
    fx.view.LoadRows();
    fx.catalogue.SetCurrentIndex(0);
    // Keeps the record text to prove later that the command changed nothing.
    const QString strBefore = fx.catalogue.Record(0);
    // The command's question, if it asks first, then "not ready": Retry once, then give up.
    if (command != QLatin1String("row delete"))
        fx.prompter.Answer(Msg::OK);
    fx.prompter.Answer(Msg::Retry);
    fx.prompter.Answer(Msg::Cancel);
    if (command == QLatin1String("row delete"))
        fx.engine.cmdDelete_Click(0);
    else if (command == QLatin1String("remove one"))
        fx.engine.cmdRemoveOne_Click();
    else
        fx.engine.cmdRemoveAll_Click();

    // The entry is neither removed nor altered when the copy cannot be reached.
    QCOMPARE(fx.catalogue.Count(), 1);
    QCOMPARE(fx.catalogue.Record(0), strBefore);
    // Counts the not-ready messages: one before the retry and one after it, and no message may
    // call the copy missing.
    QList<ScriptedPrompter::Box> lstNotReady;
    for (const ScriptedPrompter::Box& box : fx.prompter.Boxes()) {
        QVERIFY2(box.text != S(212), "the copy was called missing");
        if (box.text == S(391))
            lstNotReady << box;
    }
    QCOMPARE(lstNotReady.size(), 2);
    // The first not-ready message offers Retry and Cancel.
    QCOMPARE(lstNotReady.at(0).buttons, int(Msg::RetryCancel));
}

QTEST_GUILESS_MAIN(tst_CopyOwners)
#include "tst_CopyOwners.moc"
