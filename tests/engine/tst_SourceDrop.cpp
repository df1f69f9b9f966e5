/*
 * Tests OnFilesDropped, the engine's handler for files and folders dropped on the main window.
 * Prepare builds simulated drives with two backup folders and sources on a hard disk, a floppy and
 * a network drive. Each test scripts the prompter's answers, drops a list of drive-letter paths,
 * and checks four things: the catalogue records, the values IniEntry reads back from the config
 * file, the boxes shown, and any copies made on the backup drive. A refused item is passed over
 * while later items in the same list are still added. A full catalogue or an unusable backup
 * folder stops the drop.
 */
#include "config/IniFile.h"
#include "tests/engine/EngineFixture.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>

#include <unistd.h>

// Dropping files and folders on the main window: refusals, unique names, the entry
// written at once, and the immediate backup.
class tst_SourceDrop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void NewEntryWrittenAtOnce();
    void FullCatalogueStopsOnce();
    void RefusedItems_data();
    void RefusedItems();
    void NameMadeUnique();
    void SameSourceAnotherBackupFolder();
    void ImmediateSaveBacksUp();
    void DropWithoutFilesDoesNothing();
    void UnusableBackupFolderRefusesWholeDrop();
    void RefusedLinks_data();
    void RefusedLinks();
    void LinkBackedUpByItsContent();
};

namespace {

// A fixture with D:\Backup as the current backup folder and a few sources.
void Prepare(EngineFixture& fx)
{
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    fx.drives.MakeDir(QStringLiteral("D:\\Other"));
    // Two backup folders let SameSourceAnotherBackupFolder move intDirIndex to D:\Other.
    fx.view.lstDirs = {QStringLiteral("D:\\Backup"), QStringLiteral("D:\\Other")};
    fx.view.intDirIndex = 0;
    fx.drives.WriteFile(QStringLiteral("C:\\Docs\\report.doc"), "report");
    // A: and N: get real files so the links RefusedLinks makes to them have existing targets.
    fx.drives.WriteFile(QStringLiteral("A:\\floppy.txt"));
    fx.drives.WriteFile(QStringLiteral("N:\\net.txt"));
}

QString IniEntry(const EngineFixture& fx, const QString& strKey)
{
    // The tests read an empty result as "no entry under this key".
    return IniFile(fx.drives.ConfigHostPath()).ReadString(QStringLiteral("BackupFile"), strKey);
}

} // namespace

void tst_SourceDrop::NewEntryWrittenAtOnce()
{
    EngineFixture fx;
    Prepare(fx);
    fx.drives.MakeDir(QStringLiteral("C:\\Docs\\Sub"));
    // One file and one folder in the same drop; both become entries in the order given.
    fx.engine.OnFilesDropped(
        {QStringLiteral("C:\\Docs\\report.doc"), QStringLiteral("C:\\Docs\\Sub")});

    QCOMPARE(fx.catalogue.Records(),
             (QStringList{
                 QStringLiteral("report.doc<C:\\Docs\\report.doc>D:\\Backup|D:\\Backup\\Docs*?"),
                 QStringLiteral("Sub<C:\\Docs\\Sub>D:\\Backup|D:\\Backup\\Docs*?")}));
    QCOMPARE(IniEntry(fx, QStringLiteral("report.doc")),
             QStringLiteral("<C:\\Docs\\report.doc>D:\\Backup|D:\\Backup\\Docs*?"));
    QCOMPARE(IniEntry(fx, QStringLiteral("Sub")),
             QStringLiteral("<C:\\Docs\\Sub>D:\\Backup|D:\\Backup\\Docs*?"));
    // The view is handed the dropped paths in drop order.
    QCOMPARE(fx.view.lstFileList, (QStringList{QStringLiteral("C:\\Docs\\report.doc"),
                                               QStringLiteral("C:\\Docs\\Sub")}));
    // The current row ends on the last entry added.
    QCOMPARE(fx.catalogue.CurrentIndex(), 1);
    QCOMPARE(fx.prompter.Boxes().size(), 0);
    QVERIFY(!fx.view.bBusy);
    // Nothing is copied without immediate saving, and the sources stay where they were.
    QVERIFY(!QFile::exists(fx.drives.Host(QStringLiteral("D:\\Backup\\Docs\\report.doc"))));
    QVERIFY(QFile::exists(fx.drives.Host(QStringLiteral("C:\\Docs\\report.doc"))));
}

void tst_SourceDrop::FullCatalogueStopsOnce()
{
    EngineFixture fx;
    Prepare(fx);
    // With 98 entries, only two of the five dropped files fit under the limit of 100.
    for (int i = 0; i < 98; ++i)
        fx.catalogue.Append(
            QStringLiteral("f%1.txt<C:\\Old\\f%1.txt>D:\\Backup|D:\\Backup\\Old*?").arg(i));
    // LoadRows brings the view's rows in line with the appended records before the drop.
    fx.view.LoadRows();
    QStringList lstDropped;
    for (int i = 0; i < 5; ++i) {
        lstDropped << QStringLiteral("C:\\New\\n%1.txt").arg(i);
        fx.drives.WriteFile(lstDropped.constLast());
    }
    // One OK is scripted because only one capacity box may appear, however many files are left
    // over.
    fx.prompter.Answer(Msg::OK);
    fx.engine.OnFilesDropped(lstDropped);

    // 98 + 2 = 100: n0 and n1 are added, and n2 to n4 are dropped without further boxes.
    QCOMPARE(fx.catalogue.Count(), 100);
    QCOMPARE(fx.Fields(98).SourcePath, QStringLiteral("C:\\New\\n0.txt"));
    QCOMPARE(fx.Fields(99).SourcePath, QStringLiteral("C:\\New\\n1.txt"));
    QCOMPARE(fx.prompter.Boxes().size(), 1);
    QCOMPARE(fx.prompter.Boxes().at(0).text, S(209) + QStringLiteral("\r\n") + S(210));
    QCOMPARE(fx.prompter.Boxes().at(0).icon, int(Msg::Critical));
    QVERIFY(IniEntry(fx, QStringLiteral("n2.txt")).isEmpty());
    QVERIFY(!fx.view.bBusy);
}

void tst_SourceDrop::RefusedItems_data()
{
    QTest::addColumn<QString>("dropped");
    // A row with messageId 0 expects the item to be skipped silently.
    QTest::addColumn<int>("messageId"); // 0: refused without a message
    QTest::newRow("whole hard disk") << "C:\\" << 260;
    QTest::newRow("floppy file") << "A:\\floppy.txt" << 259;
    QTest::newRow("network file") << "N:\\net.txt" << 197;
    QTest::newRow("RAM disk file") << "R:\\x.txt" << 197;
    QTest::newRow("whole CD-ROM") << "E:\\" << 262;
    QTest::newRow("file inside the backup folder") << "D:\\Backup\\x.txt" << 272;
    QTest::newRow("the backup folder itself") << "D:\\Backup" << 271;
    QTest::newRow("inside Recycled") << "C:\\Recycled\\x.txt" << 0;
    // The drive trash folder name carries the current user id, so the row is built at run time.
    QTest::newRow("drive trash") << QStringLiteral("C:\\.Trash-%1\\files\\x.txt").arg(::getuid())
                                 << 0;
    QTest::newRow("swap file") << "C:\\Docs\\PAGEFILE.SWP" << 0;
    QTest::newRow("unknown drive") << "Q:\\x.txt" << 0;
}

void tst_SourceDrop::RefusedItems()
{
    QFETCH(QString, dropped);
    QFETCH(int, messageId);
    EngineFixture fx;
    Prepare(fx);
    // An answer is scripted only for rows that expect a box.
    if (messageId)
        fx.prompter.Answer(Msg::OK);
    // The refused item is passed over; the good one after it is still added.
    fx.engine.OnFilesDropped({dropped, QStringLiteral("C:\\Docs\\report.doc")});

    QCOMPARE(fx.catalogue.Count(), 1);
    QCOMPARE(fx.Fields(0).SourcePath, QStringLiteral("C:\\Docs\\report.doc"));
    QCOMPARE(fx.prompter.Boxes().size(), messageId ? 1 : 0);
    if (messageId) {
        QCOMPARE(fx.prompter.Boxes().at(0).text, S(messageId));
        QCOMPARE(fx.prompter.Boxes().at(0).icon, int(Msg::Critical));
    }
}

void tst_SourceDrop::NameMadeUnique()
{
    EngineFixture fx;
    Prepare(fx);
    fx.drives.MakeDir(QStringLiteral("C:\\New\\report"));
    fx.catalogue.Append(QStringLiteral("report<C:\\Old\\report>D:\\Backup|D:\\Backup\\Old*?"));
    fx.catalogue.Append(
        QStringLiteral("REPORT-複製<C:\\Old2\\report>D:\\Backup|D:\\Backup\\Old2*?"));
    fx.view.LoadRows();
    fx.prompter.Answer(Msg::OK);
    fx.prompter.Answer(Msg::OK);
    fx.engine.OnFilesDropped({QStringLiteral("C:\\New\\report")});

    // Each rename adds S(265) once. The first candidate, report plus S(265), is announced and
    // replaced, and the second box names the final name with S(265) twice.
    const QString strName = QStringLiteral("report") + S(265) + S(265);
    QCOMPARE(fx.Fields(2).FileName, strName);
    QCOMPARE(fx.view.RowNameText(2), strName);
    QCOMPARE(fx.prompter.Boxes().size(), 2);
    QCOMPARE(fx.prompter.Boxes().at(0).text, S(266) + QStringLiteral("report") + S(265) + S(267));
    QCOMPARE(fx.prompter.Boxes().at(1).text, S(266) + strName + S(267));
    QCOMPARE(fx.prompter.Boxes().at(1).icon, int(Msg::Exclamation));
    // The file holds the entry under its final name only.
    QCOMPARE(IniEntry(fx, strName),
             QStringLiteral("<C:\\New\\report>D:\\Backup|D:\\Backup\\New*?"));
    QVERIFY(IniEntry(fx, QStringLiteral("report")).isEmpty());

    // Dropping the same source again into the same backup folder is refused.
    fx.prompter.Clear();
    fx.prompter.Answer(Msg::OK);
    // The same source in other capitals and into the same backup folder is refused. The message
    // quotes the stored spelling.
    fx.engine.OnFilesDropped({QStringLiteral("c:\\new\\REPORT")});
    QCOMPARE(fx.catalogue.Count(), 3);
    QCOMPARE(fx.prompter.Boxes().at(0).text, S(254) + QStringLiteral("C:\\New\\report"));
    QCOMPARE(fx.prompter.Boxes().at(0).icon, int(Msg::Exclamation));
}

void tst_SourceDrop::SameSourceAnotherBackupFolder()
{
    EngineFixture fx;
    Prepare(fx);
    fx.engine.OnFilesDropped({QStringLiteral("C:\\Docs\\report.doc")});
    // Switching to D:\Other makes the same source acceptable again.
    fx.view.intDirIndex = 1;
    fx.prompter.Answer(Msg::OK);
    fx.engine.OnFilesDropped({QStringLiteral("C:\\Docs\\report.doc")});

    QCOMPARE(fx.catalogue.Count(), 2);
    QCOMPARE(fx.Fields(1).BackupDir, QStringLiteral("D:\\Other"));
    // The final folder keeps the source's parent name, now under D:\Other.
    QCOMPARE(fx.Fields(1).FinalBackupDir, QStringLiteral("D:\\Other\\Docs"));
    // Names stay unique even so.
    QCOMPARE(fx.Fields(1).FileName, QStringLiteral("report.doc") + S(265));
}

void tst_SourceDrop::ImmediateSaveBacksUp()
{
    EngineFixture fx;
    Prepare(fx);
    fx.view.bImmediateSave = true;
    fx.engine.OnFilesDropped({QStringLiteral("C:\\Docs\\report.doc")});

    // After a copy, the record holds the copy's path after '*' and a stamp after '?'.
    QCOMPARE(fx.catalogue.Record(0),
             QStringLiteral("report.doc<C:\\Docs\\report.doc>D:\\Backup|D:\\Backup\\Docs*"
                            "D:\\Backup\\Docs\\report.doc?2024/3/5 10:20:30"));
    QFile copy(fx.drives.Host(QStringLiteral("D:\\Backup\\Docs\\report.doc")));
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), QByteArray("report"));
    QVERIFY(QFile::exists(fx.drives.Host(QStringLiteral("C:\\Docs\\report.doc"))));
    // The view is told to show the backup state of row 0.
    QVERIFY(fx.view.lstSetBackupCalls.contains(0));
    QCOMPARE(fx.prompter.Boxes().size(), 0);
}

void tst_SourceDrop::DropWithoutFilesDoesNothing()
{
    EngineFixture fx;
    Prepare(fx);
    // An empty list adds nothing, shows nothing and leaves the view not busy.
    fx.engine.OnFilesDropped({});
    QCOMPARE(fx.catalogue.Count(), 0);
    QCOMPARE(fx.prompter.Boxes().size(), 0);
    QVERIFY(!fx.view.bBusy);
}

void tst_SourceDrop::UnusableBackupFolderRefusesWholeDrop()
{
    EngineFixture fx;
    Prepare(fx);
    // D:\Gone is never created, so the only backup folder is unusable and the whole drop is
    // refused with one box.
    fx.view.lstDirs = {QStringLiteral("D:\\Gone")};
    fx.prompter.Answer(Msg::OK);
    fx.engine.OnFilesDropped({QStringLiteral("C:\\Docs\\report.doc")});
    QCOMPARE(fx.catalogue.Count(), 0);
    QCOMPARE(fx.prompter.Boxes().size(), 1);
    QCOMPARE(fx.prompter.Boxes().at(0).text, S(273) + QStringLiteral(" D:\\Gone") + S(274));
}

QTEST_GUILESS_MAIN(tst_SourceDrop)
#include "tst_SourceDrop.moc"

void tst_SourceDrop::RefusedLinks_data()
{
    // Each row makes C:\Docs\link point at this target and expects the same refusal a direct drop
    // of the target would get.
    QTest::addColumn<QString>("target"); // drive-letter path the link points at
    QTest::addColumn<int>("messageId");
    QTest::newRow("to the whole hard disk") << "C:\\" << 260;
    QTest::newRow("into the backup folder") << "D:\\Backup\\Inside" << 272;
    QTest::newRow("to the backup folder itself") << "D:\\Backup" << 271;
    QTest::newRow("to a floppy file") << "A:\\floppy.txt" << 259;
    QTest::newRow("to a network file") << "N:\\net.txt" << 197;
    // C:\Docs\gone is never created, so the link dangles.
    QTest::newRow("to nothing") << "C:\\Docs\\gone" << 211;
}

void tst_SourceDrop::RefusedLinks()
{
    QFETCH(QString, target);
    QFETCH(int, messageId);
    EngineFixture fx;
    Prepare(fx);
    fx.drives.MakeDir(QStringLiteral("D:\\Backup\\Inside"));
    QString strTargetHost = fx.drives.Host(target);
    if (target.size() == 3)
        strTargetHost = fx.drives.Root(target.at(0));
    // QFile::link makes a symbolic link here; the test stops if it cannot be made.
    QVERIFY(QFile::link(strTargetHost, fx.drives.Host(QStringLiteral("C:\\Docs\\link"))));
    fx.prompter.Answer(Msg::OK);
    // A link is judged by what it points at; the good item after it is still added.
    fx.engine.OnFilesDropped(
        {QStringLiteral("C:\\Docs\\link"), QStringLiteral("C:\\Docs\\report.doc")});

    QCOMPARE(fx.catalogue.Count(), 1);
    QCOMPARE(fx.Fields(0).SourcePath, QStringLiteral("C:\\Docs\\report.doc"));
    QCOMPARE(fx.prompter.Boxes().size(), 1);
    QCOMPARE(fx.prompter.Boxes().at(0).text, S(messageId));
}

void tst_SourceDrop::LinkBackedUpByItsContent()
{
    EngineFixture fx;
    Prepare(fx);
    // C:\Real holds a.txt and inner, a relative link to a.txt; proj links to the whole C:\Real
    // folder.
    fx.drives.WriteFile(QStringLiteral("C:\\Real\\a.txt"), "first");
    QVERIFY(
        QFile::link(QStringLiteral("a.txt"), fx.drives.Host(QStringLiteral("C:\\Real\\inner"))));
    QVERIFY(QFile::link(fx.drives.Host(QStringLiteral("C:\\Real")),
                        fx.drives.Host(QStringLiteral("C:\\Docs\\proj"))));
    fx.view.bImmediateSave = true;
    fx.engine.OnFilesDropped({QStringLiteral("C:\\Docs\\proj")});

    QCOMPARE(fx.prompter.Boxes().size(), 0);
    QCOMPARE(fx.Fields(0).BackupPath, QStringLiteral("D:\\Backup\\Docs\\proj"));
    const QString strCopy = fx.drives.Host(QStringLiteral("D:\\Backup\\Docs\\proj"));
    // The dropped link is copied as a real folder, while the link inside it stays a link in the
    // copy.
    QVERIFY(QFileInfo(strCopy).isDir());
    QVERIFY(!QFileInfo(strCopy).isSymLink());
    QVERIFY(QFileInfo(strCopy + QStringLiteral("/inner")).isSymLink());
    auto read = [](const QString& strPath) {
        QFile file(strPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    };
    QCOMPARE(read(strCopy + QStringLiteral("/a.txt")), QByteArray("first"));
    // An update walks through the link as well.
    fx.drives.WriteFile(QStringLiteral("C:\\Real\\a.txt"), "second, longer");
    fx.drives.WriteFile(QStringLiteral("C:\\Real\\b.txt"), "new");
    // BackupEntry reruns the backup of entry 0 after the sources changed.
    fx.BackupEntry(0);
    QCOMPARE(fx.prompter.Boxes().size(), 0);
    QCOMPARE(read(strCopy + QStringLiteral("/a.txt")), QByteArray("second, longer"));
    QCOMPARE(read(strCopy + QStringLiteral("/b.txt")), QByteArray("new"));
    // ArchiveSet must be false for the file reached through the link after the update.
    QVERIFY(!fx.ArchiveSet(QStringLiteral("C:\\Docs\\proj\\a.txt")));
}
