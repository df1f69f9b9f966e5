#include "platform/DriveTable.h"
#include "platform/FileError.h"
#include "tests/support/TestDrives.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Builds host entries under a drive root: "Name/" a folder, "Name" a file (parents made),
// "Name->Target" a symbolic link.
// The file error a mapping raises, 0 when it maps.
int ErrorOfToHost(const DriveTable& table, const QString& strDosPath)
{
    try {
        table.ToHost(strDosPath);
        // The mapped path is thrown away; only whether ToHost throws matters here.
        return 0;
    } catch (const FileError& error) {
        // Any other exception type is not caught and escapes to the test framework.
        return error.code;
    }
}

// Entries are made in list order, so a link may name a target that an earlier entry created.
void MakeEntries(const QString& strRoot, const QStringList& lstEntries)
{
    for (const QString& strEntry : lstEntries) {
        // A negative position means the entry is not a link; otherwise only the text before the
        // arrow is the entry's own path.
        const qsizetype intArrow = strEntry.indexOf(QLatin1String("->"));
        const QString strPath =
            strRoot + QLatin1Char('/') + (intArrow < 0 ? strEntry : strEntry.left(intArrow));
        // A trailing slash marks a folder; mkpath also creates any missing parents, so
        // "Docs/Work/" needs no separate "Docs/".
        if (strEntry.endsWith(QLatin1Char('/'))) {
            QVERIFY(QDir().mkpath(strPath));
            continue;
        }
        // Files and links need their parent folder first, for example "Docs" for "Docs/a.txt".
        QVERIFY(QDir().mkpath(QFileInfo(strPath).path()));
        if (intArrow >= 0) {
            // The target is stored exactly as written, so a relative target such as "Target"
            // resolves from the link's own folder, and "nowhere" leaves a dangling link.
            QVERIFY(QFile::link(strEntry.mid(intArrow + 2), strPath));
            continue;
        }
        // Opening for writing creates an empty file, which is closed when the QFile goes out of
        // scope.
        QFile file(strPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
}

} // namespace

// Drive-letter paths over a table of host folders.
class TestDriveTable : public QObject
{
    Q_OBJECT

private slots:
    // Switches QStandardPaths to its test locations for the whole run, so anything written to
    // standard locations stays apart from the user's own folders.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void parsesTypesFromTheTableText_data()
    {
        QTest::addColumn<QString>("strPath");
        QTest::addColumn<int>("intType");
        // A table entry with no ":type" suffix, like "C=/srv/c", is reported as fixed.
        QTest::newRow("fixed by default") << "C:\\Docs" << int(DRIVE_FIXED);
        QTest::newRow("removable") << "A:\\" << int(DRIVE_REMOVABLE);
        QTest::newRow("remote") << "R:\\x" << int(DRIVE_REMOTE);
        QTest::newRow("cdrom") << "E:\\" << int(DRIVE_CDROM);
        // The table names M in upper case and the path uses "m", so the letter lookup ignores
        // case.
        QTest::newRow("ramdisk, lower-case letter") << "m:\\tmp" << int(DRIVE_RAMDISK);
        // An unknown letter, a UNC path and an empty string all yield DRIVE_NO_ROOT_DIR rather
        // than an error.
        QTest::newRow("letter not in the table") << "Q:\\" << int(DRIVE_NO_ROOT_DIR);
        QTest::newRow("no drive letter") << "\\\\server\\share" << int(DRIVE_NO_ROOT_DIR);
        QTest::newRow("empty") << "" << int(DRIVE_NO_ROOT_DIR);
    }
    void parsesTypesFromTheTableText()
    {
        QFETCH(QString, strPath);
        QFETCH(int, intType);
        // The table text is entries split by ';', each "LETTER=root" with an optional ":type".
        const DriveTable table = DriveTable::Parse(
            QStringLiteral("C=/srv/c;A=/media/stick:removable;R=/net/r:remote;E=/srv/cd:cdrom;"
                           "M=/run/ram:ramdisk"));
        QCOMPARE(table.DriveType(strPath), intType);
    }

    void listsDrivesInLetterOrder()
    {
        // The entries are given as D, C, A and the list must come back sorted, each as "X:\".
        const DriveTable table = DriveTable::Parse(QStringLiteral("D=/d;C=/c/;A=/a:removable"));
        QCOMPARE(
            table.LogicalDriveStrings(),
            QStringList({QStringLiteral("A:\\"), QStringLiteral("C:\\"), QStringLiteral("D:\\")}));
        // Find takes a lower-case letter, and the trailing slash written in "/c/" is dropped from
        // the stored root.
        QCOMPARE(table.Find(QLatin1Char('c'))->root, QStringLiteral("/c"));
    }

    void detectedTableHasTheRootAsC()
    {
        const DriveTable table = DriveTable::Detect();
        // Find returns a pointer, so its presence is checked before the next line dereferences it.
        QVERIFY(table.Find(QLatin1Char('C')));
        QCOMPARE(table.Find(QLatin1Char('C'))->root, QStringLiteral("/"));
        // The detected C drive over "/" counts as a fixed drive.
        QCOMPARE(table.DriveType(QStringLiteral("C:\\")), int(DRIVE_FIXED));
    }

    void roundTripsHostNames_data()
    {
        QTest::addColumn<QString>("strHostName");
        QTest::addColumn<QString>("strDosName");
        QTest::newRow("plain") << "report.doc"
                               << "report.doc";
        // Each character with a meaning in drive-letter paths becomes its own private-use
        // character, so the mapping can be reversed without ambiguity.
        QTest::newRow("backslash") << "a\\b" << QStringLiteral("a\uF026b");
        QTest::newRow("question mark and bar")
            << "why?|not" << QStringLiteral("why\uF025\uF027not");
        QTest::newRow("newline") << "two\nlines" << QStringLiteral("two\uF00Alines");
        QTest::newRow("colon star quotes angle brackets")
            << "a:*\"<>" << QStringLiteral("a\uF022\uF021\uF020\uF023\uF024");
        // Only a trailing dot and blank are replaced, each by its own character; row "inner dots
        // stay" shows that dots inside a name are kept.
        QTest::newRow("trailing blank and dot") << "name. " << QStringLiteral("name\uF029\uF028");
        QTest::newRow("inner dots stay") << "a.b.c"
                                         << "a.b.c";
        // Non-ASCII letters that are legal on both sides pass through unchanged.
        QTest::newRow("chinese") << QStringLiteral("備份.txt") << QStringLiteral("備份.txt");
    }
    void roundTripsHostNames()
    {
        QFETCH(QString, strHostName);
        QFETCH(QString, strDosName);
        TestDrives drives(QStringLiteral("C;D"));
        const QString strHost =
            drives.Root(QLatin1Char('D')) + QStringLiteral("/dir/") + strHostName;
        // No entry exists yet, so ToHost cannot resolve case and must rebuild the host text
        // exactly from the drive-letter text.
        const QString strDos = drives.Table().ToDos(strHost);
        QCOMPARE(strDos, QStringLiteral("D:\\dir\\") + strDosName);
        QCOMPARE(drives.Table().ToHost(strDos), strHost);
        // With the file present, the path in another case still reaches it.
        MakeEntries(drives.Root(QLatin1Char('D')), {QStringLiteral("dir/") + strHostName});
        // Upper-casing changes only the letters, because the private-use characters have no case;
        // ToHost then finds the created file by a case-insensitive match and returns its real
        // name.
        QCOMPARE(drives.Table().ToHost(strDos.toUpper()), strHost);
        QCOMPARE(drives.Table().ToHost(strDos), strHost);
        // Nothing a drive-letter path gives meaning to survives in the name.
        QVERIFY(!strDosName.contains(QLatin1Char('\\')));
        QVERIFY(!strDosName.contains(QLatin1Char('\n')));
    }

    // Host names that are not UTF-8: each has one text, and the text leads back to the
    // very same bytes, so a path taken from a folder listing reaches the file again.
    void mapsUndecodableBytesOneToOne_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("latin-1 e acute") << QByteArray("caf\xe9.txt");
        QTest::newRow("utf-8 e acute") << QByteArray("caf\xc3\xa9.txt");
        QTest::newRow("lone continuation byte") << QByteArray("\x80" "abc");
        QTest::newRow("cut sequence at the end") << QByteArray("abc\xe2\x82");
        QTest::newRow("overlong slash") << QByteArray("a\xc0\xaf" "b");
        QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80" "x");
        QTest::newRow("stand-in character written as utf-8") << QByteArray("\xef\x86\x80" "y");
        QTest::newRow("byte 0xff") << QByteArray("z\xff");
        QTest::newRow("emoji") << QByteArray("\xf0\x9f\x98\x80.txt");
    }
    void mapsUndecodableBytesOneToOne()
    {
        QFETCH(QByteArray, name);
        // The name holds raw bytes, possibly invalid UTF-8, as a folder listing would return them.
        const QString strText = DriveTable::DecodeHostPath(name);
        // Encoding the decoded text must give back the very same bytes, or the file could not be
        // reached again.
        QCOMPARE(DriveTable::EncodeHostPath(strText), name);
        // The replacement character is ruled out because it would merge different undecodable
        // bytes into one text.
        QVERIFY(!strText.contains(QChar(QChar::ReplacementCharacter)));
        // Every byte of the table's names that does not decode has its own stand-in.
        if (name == QByteArray("caf\xe9.txt"))
            QCOMPARE(strText, QStringLiteral("caf\uF1E9.txt"));
        // The Latin-1 and UTF-8 spellings of the same word must decode to different texts; the
        // UTF-8 row itself is exempt, since it is compared with its own decoding.
        QVERIFY(strText != DriveTable::DecodeHostPath(QByteArray("caf\xc3\xa9.txt")) ||
                name == QByteArray("caf\xc3\xa9.txt"));

        // Through a real folder: the listing's name maps to a drive-letter path and back.
        TestDrives drives(QStringLiteral("C;D"));
        // The folder is turned into bytes so the file can be created by byte name through ::open,
        // without any text conversion.
        const QByteArray folder = DriveTable::EncodeHostPath(drives.Root(QLatin1Char('D')));
        const QByteArray file = folder + "/" + name;
        {
            // O_EXCL makes the call fail if the name already exists; every row builds fresh
            // drives, so a clash would point to a mapping error.
            const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            QVERIFY(fd >= 0);
            ::close(fd);
        }
        // The whole host path is decoded the way a listed name would be, then mapped to a
        // drive-letter path.
        const QString strDos = drives.Table().ToDos(DriveTable::DecodeHostPath(file));
        // The file lies at the root of D, so the drive-letter path is "D:\" followed by the
        // converted name.
        QCOMPARE(strDos, QStringLiteral("D:\\") + DriveTable::HostNameToDos(strText));
        // Mapping back and encoding must reproduce the bytes the file was created with.
        QCOMPARE(DriveTable::EncodeHostPath(drives.Table().ToHost(strDos)), file);
    }

    // The program compares paths ignoring case; the host file system does not.
    void resolvesCaseOfExistingEntries_data()
    {
        QTest::addColumn<QStringList>("lstEntries");
        QTest::addColumn<QString>("strDosPath");
        QTest::addColumn<QString>("strExpected");
        const QStringList backup = {QStringLiteral("Backup/")};
        QTest::newRow("as written") << backup << "D:\\Backup"
                                    << "Backup";
        QTest::newRow("lower case") << backup << "D:\\backup"
                                    << "Backup";
        QTest::newRow("upper case") << backup << "d:\\BACKUP"
                                    << "Backup";
        QTest::newRow("mixed case, trailing backslash") << backup << "D:\\bAcKuP\\"
                                                        << "Backup";
        QTest::newRow("several levels") << QStringList{QStringLiteral("Docs/Work/2024/Report.doc")}
                                        << "D:\\docs\\WORK\\2024\\report.DOC"
                                        << "Docs/Work/2024/Report.doc";
        // When the exact spelling exists, it is chosen over a variant that differs only in case.
        QTest::newRow("exact match wins over a case variant")
            << QStringList{QStringLiteral("Backup/"), QStringLiteral("backup/")} << "D:\\backup"
            << "backup";
        QTest::newRow("exact match wins below a resolved folder")
            << QStringList{QStringLiteral("Docs/a.txt"), QStringLiteral("Docs/A.TXT")}
            << "D:\\DOCS\\a.txt"
            << "Docs/a.txt";
        // No variant matches exactly, so the lowest in byte order wins: 'B' is 0x42 and 'b' is
        // 0x62, so "BACKUP" comes before "Backup", which comes before "backup".
        QTest::newRow("variants only: first in byte order")
            << QStringList{QStringLiteral("backup/"), QStringLiteral("Backup/"),
                           QStringLiteral("BACKUP/")}
            << "D:\\bAcKuP"
            << "BACKUP";
        // A part that does not exist keeps the case it was typed in, while the resolved parts
        // above it take their real case.
        QTest::newRow("missing last part keeps its case") << backup << "D:\\backup\\NewFolder"
                                                          << "Backup/NewFolder";
        // After a missing part nothing further is looked up, even though a "Sub" folder exists
        // under "Old".
        QTest::newRow("missing middle part: the rest keeps its case")
            << QStringList{QStringLiteral("Backup/Old/Sub/")} << "D:\\BACKUP\\New\\Sub"
            << "Backup/New/Sub";
        QTest::newRow("nothing exists") << QStringList() << "D:\\New\\Sub"
                                        << "New/Sub";
        // "." and ".." are removed from the text first, so "backup\.\X\..\y" becomes "backup\y"
        // and only then resolves to "Backup/y".
        QTest::newRow("dot parts before resolving")
            << QStringList{QStringLiteral("Backup/x/")} << "D:\\backup\\.\\X\\..\\y"
            << "Backup/y";
        // The private-use characters in the drive-letter path turn back into '?' and the newline
        // before the case-insensitive match against "Why?" and "Two\nLines".
        QTest::newRow("private-use stand-ins")
            << QStringList{QStringLiteral("Why?/Two\nLines")}
            << QStringLiteral("D:\\why\uF025\\two\uF00Alines") << "Why?/Two\nLines";
        QTest::newRow("trailing dot and blank")
            << QStringList{QStringLiteral("Name. /")} << QStringLiteral("D:\\NAME\uF029\uF028")
            << "Name. ";
        // A literal trailing dot and blank typed in the path also reach the entry whose name ends
        // that way.
        QTest::newRow("a stand-in typed as the character")
            << QStringList{QStringLiteral("Name. /")} << "D:\\NAME. "
            << "Name. ";
        // A dangling link is matched by its own name even though its target does not exist.
        QTest::newRow("dangling link matched as itself")
            << QStringList{QStringLiteral("Link->nowhere")} << "D:\\LINK"
            << "Link";
        // The lookup follows the link to list the folder below it, but the result keeps the link's
        // name, not the target's.
        QTest::newRow("through a link to a folder")
            << QStringList{QStringLiteral("Target/File.txt"), QStringLiteral("Link->Target")}
            << "D:\\link\\file.TXT"
            << "Link/File.txt";
        // A file cannot be listed, so the parts below it are kept as typed.
        QTest::newRow("file used as a folder")
            << QStringList{QStringLiteral("Report.doc")} << "D:\\report.doc\\x"
            << "Report.doc/x";
    }
    void resolvesCaseOfExistingEntries()
    {
        QFETCH(QStringList, lstEntries);
        QFETCH(QString, strDosPath);
        QFETCH(QString, strExpected);
        TestDrives drives(QStringLiteral("C;D"));
        const QString strRoot = drives.Root(QLatin1Char('D'));
        MakeEntries(strRoot, lstEntries);
        // The expected text is relative to D's root, which is the host folder behind the drive.
        QCOMPARE(drives.Table().ToHost(strDosPath), strRoot + QLatin1Char('/') + strExpected);
    }

    // A rename that changes only the letter case names a new entry, not the existing one.
    void keepsTheLastNameForARename_data()
    {
        QTest::addColumn<QString>("strDosPath");
        QTest::addColumn<QString>("strExisting");
        QTest::addColumn<QString>("strExpected");
        // ToHostKeepingLastName resolves the case of the folders but keeps the final part as
        // typed; plain ToHost would return the existing name, as the last comparison checks.
        QTest::newRow("in a folder met in another case") << "D:\\DOCS\\Report.doc"
                                                         << "Docs/report.doc"
                                                         << "Docs/Report.doc";
        QTest::newRow("at the root") << "D:\\Report.doc"
                                     << "report.doc"
                                     << "Report.doc";
        // The ".." cancels "x" in the text before any lookup, so the missing "x" does no harm.
        QTest::newRow("dot parts") << "D:\\docs\\x\\..\\REPORT.DOC"
                                   << "Docs/report.doc"
                                   << "Docs/REPORT.DOC";
    }
    void keepsTheLastNameForARename()
    {
        QFETCH(QString, strDosPath);
        QFETCH(QString, strExisting);
        QFETCH(QString, strExpected);
        TestDrives drives(QStringLiteral("D"));
        const QString strRoot = drives.Root(QLatin1Char('D'));
        MakeEntries(strRoot, {strExisting});
        QCOMPARE(drives.Table().ToHostKeepingLastName(strDosPath),
                 strRoot + QLatin1Char('/') + strExpected);
        QCOMPARE(drives.Table().ToHost(strDosPath), strRoot + QLatin1Char('/') + strExisting);
    }

    // C: over "/" joins its parts without a doubled slash.
    void resolvesCaseBelowTheHostRoot()
    {
        TestDrives drives(QStringLiteral("D"));
        const QString strHost =
            drives.Root(QLatin1Char('D')) + QStringLiteral("/Backup/Report.doc");
        MakeEntries(drives.Root(QLatin1Char('D')), {QStringLiteral("Backup/Report.doc")});
        // This table maps all of "/" to C, so the temporary D folder is also reachable through C.
        const DriveTable table = DriveTable::Parse(QStringLiteral("C=/"));
        const QString strDos = table.ToDos(strHost);
        // The start of the path depends on where the temporary folder lies, so only its tail is
        // checked.
        QVERIFY(strDos.endsWith(QLatin1String("\\Backup\\Report.doc")));
        // Changing the case changes every folder name from "/" down, so each level must be
        // resolved by listing its parent.
        QCOMPARE(table.ToHost(strDos.toUpper()), strHost);
        QCOMPARE(table.ToHost(strDos.toLower()), strHost);
    }

    void mapsThroughTheLongestRoot()
    {
        const DriveTable table = DriveTable::Parse(QStringLiteral("C=/;D=/mnt/data"));
        // Both roots cover this path, and the longer root "/mnt/data" wins.
        QCOMPARE(table.ToDos(QStringLiteral("/mnt/data/x/y.txt")), QStringLiteral("D:\\x\\y.txt"));
        // "/mnt/database" begins with the text "/mnt/data" but not at a folder boundary, so it
        // falls to C.
        QCOMPARE(table.ToDos(QStringLiteral("/mnt/database")), QStringLiteral("C:\\mnt\\database"));
        // The root folder itself maps to the bare drive, and the drive maps back to the root
        // without a trailing slash.
        QCOMPARE(table.ToDos(QStringLiteral("/mnt/data")), QStringLiteral("D:\\"));
        QCOMPARE(table.ToHost(QStringLiteral("D:\\")), QStringLiteral("/mnt/data"));
        QCOMPARE(table.ToHost(QStringLiteral("C:\\etc\\hosts")), QStringLiteral("/etc/hosts"));
        // The dot parts are removed: "a\.\b\..\c" becomes "a\c".
        QCOMPARE(table.ToHost(QStringLiteral("d:\\a\\.\\b\\..\\c")),
                 QStringLiteral("/mnt/data/a/c"));
        QCOMPARE(DriveTable::Parse(QStringLiteral("D=/mnt/data")).ToDos(QStringLiteral("/etc")),
                 QString());
    }

    void refusesPathsOutsideTheDrive_data()
    {
        QTest::addColumn<QString>("strPath");
        QTest::newRow("parent of root") << "D:\\..";
        // One ".." undoes "a" and the second would climb above the drive root.
        QTest::newRow("climbs after a folder") << "D:\\a\\..\\..\\etc\\passwd";
        // A resolved case variant must not let ".." escape the drive either.
        QTest::newRow("climbs from a folder met in another case")
            << "D:\\BACKUP\\..\\..\\etc\\passwd";
        // An unknown drive and a path with no letter are refused with the same PathNotFound code
        // as climbing out.
        QTest::newRow("unknown drive") << "Q:\\a";
        QTest::newRow("no drive") << "a\\b";
    }
    void refusesPathsOutsideTheDrive()
    {
        QFETCH(QString, strPath);
        TestDrives drives(QStringLiteral("D"));
        MakeEntries(drives.Root(QLatin1Char('D')), {QStringLiteral("Backup/")});
        const DriveTable& table = drives.Table();
        try {
            table.ToHost(strPath);
            QFAIL("the path was mapped");
        } catch (const FileError& error) {
            QCOMPARE(error.code, FileErrorCode::PathNotFound);
        }
    }

    // A drive found in the mount table is ready only while a file system is mounted at its
    // root: a stick pulled out leaves a plain folder, which lies on the disk below.
    void driveMustBeAMountPoint()
    {
        QTemporaryDir media;
        const QString strStick = media.path() + QStringLiteral("/STICK");
        QVERIFY(QDir().mkpath(strStick));
        // The line follows the /proc/self/mountinfo layout: mount and parent IDs, device, root,
        // mount point, options, separator, file system type, source and super options.
        const QByteArray info = "40 22 8:17 / " + DriveTable::EncodeHostPath(strStick) +
                                " rw - vfat /dev/sdx1 rw\n";
        // The callback answers true to every call.
        const DriveTable detected = DriveTable::DetectFrom(
            info, [](const QByteArray&, const QString&) { return true; }, {media.path()});
        // The vfat entry at the stick folder is detected as removable drive D.
        QCOMPARE(detected.DriveType(QStringLiteral("D:\\")), int(DRIVE_REMOVABLE));
        // The stick folder is a plain folder the test made, not a mount point.
        QVERIFY(!DriveTable::IsMountPoint(strStick));
        // A detected removable drive whose root is not a mount point reports DiskNotReady rather
        // than mapping into the folder.
        QCOMPARE(ErrorOfToHost(detected, QStringLiteral("D:\\a.txt")), FileErrorCode::DiskNotReady);

        // A table of the test's own asks only where it is told to.
        const DriveTable given = DriveTable::Parse(QStringLiteral("C=/;D=") + strStick +
                                                   QStringLiteral(";E=") + strStick +
                                                   QStringLiteral(":removable:mounted"));
        // D has no ":mounted" flag, so the same plain folder maps without any check.
        QCOMPARE(ErrorOfToHost(given, QStringLiteral("D:\\a.txt")), 0);
        // E carries ":mounted" over that same folder and is refused because nothing is mounted
        // there.
        QCOMPARE(ErrorOfToHost(given, QStringLiteral("E:\\a.txt")), FileErrorCode::DiskNotReady);
        // The failed check does not change the drive's reported type.
        QCOMPARE(given.DriveType(QStringLiteral("E:\\")), int(DRIVE_REMOVABLE));
        QVERIFY(DriveTable::IsMountPoint(QStringLiteral("/")));
        // Whether /proc is mounted depends on the host, so this part runs only where it is.
        if (DriveTable::IsMountPoint(QStringLiteral("/proc"))) {
            const DriveTable proc = DriveTable::Parse(QStringLiteral("P=/proc:mounted"));
            QCOMPARE(ErrorOfToHost(proc, QStringLiteral("P:\\self")), 0);
        }
    }

    void absentRemovableMediumIsNotReady()
    {
        // "A:absent" gives a removable drive whose folder does not exist yet; B's folder is
        // present.
        TestDrives drives(QStringLiteral("C;A:absent;B:removable"));
        try {
            drives.Table().ToHost(QStringLiteral("A:\\file.txt"));
            QFAIL("an absent medium was mapped");
        } catch (const FileError& error) {
            QCOMPARE(error.code, FileErrorCode::DiskNotReady);
        }
        // The medium comes back: the same path works.
        QDir().mkpath(drives.Base() + QStringLiteral("/drive_A"));
        QCOMPARE(drives.Table().ToHost(QStringLiteral("A:\\file.txt")),
                 drives.Base() + QStringLiteral("/drive_A/file.txt"));
        // Mapping the bare drive gives its root with no trailing slash.
        QCOMPARE(drives.Table().ToHost(QStringLiteral("B:\\")), drives.Root(QLatin1Char('B')));
    }

    // What a person reads for a drive-letter path: the host name's own characters.
    void showsNamesAsTheirOwnCharacters_data()
    {
        QTest::addColumn<QByteArray>("name"); // the host name's bytes
        QTest::addColumn<QString>("strShown");
        QTest::newRow("colon") << QByteArray("Q: notes") << QStringLiteral("Q: notes");
        QTest::newRow("question mark, trailing dot")
            << QByteArray("why?.") << QStringLiteral("why?.");
        QTest::newRow("backslash") << QByteArray("a\\b") << QStringLiteral("a\\b");
        // A newline cannot be shown on one line, so it is displayed as a visible symbol rather
        // than as the raw character.
        QTest::newRow("newline") << QByteArray("two\nlines") << QStringLiteral("two\u240Alines");
        // A name that really contains a private-use character shows that character, not the one it
        // would otherwise stand for.
        QTest::newRow("a real stand-in character") << QByteArray("a\xef\x80\xa2"
                                                                 "b")
                                                   << QStringLiteral("a\uF022b");
        QTest::newRow("a substitute of the sticks") << QByteArray("a\xef\x80\xba"
                                                                  "b")
                                                    << QStringLiteral("a\uF03Ab");
        // A byte that is not UTF-8 is shown as the replacement character; only the display loses
        // it, not the mapping.
        QTest::newRow("latin-1 byte") << QByteArray("caf\xe9") << QStringLiteral("caf\uFFFD");
        QTest::newRow("chinese") << QStringLiteral("備份").toUtf8() << QStringLiteral("備份");
    }
    void showsNamesAsTheirOwnCharacters()
    {
        QFETCH(QByteArray, name);
        QFETCH(QString, strShown);
        TestDrives drives(QStringLiteral("C;D"));
        // The host path is built from bytes and decoded as a folder listing would return it, then
        // mapped to a drive-letter path.
        const QString strDos = drives.Table().ToDos(DriveTable::DecodeHostPath(
            DriveTable::EncodeHostPath(drives.Root(QLatin1Char('D'))) + "/dir/" + name));
        QCOMPARE(DriveTable::ShownText(strDos), QStringLiteral("D:\\dir\\") + strShown);
    }

    // A host name that really holds one of the name stand-ins (U+F001..U+F029) keeps a
    // drive-letter path of its own, apart from the name whose character it stands for.
    void mapsRealStandInCharactersOneToOne_data()
    {
        QTest::addColumn<QByteArray>("name");  // holds a stand-in as UTF-8
        QTest::addColumn<QByteArray>("twin");  // the name it would be confused with
        QTest::newRow("colon") << QByteArray("a\xef\x80\xa2" "b") << QByteArray("a:b");
        QTest::newRow("newline") << QByteArray("x\xef\x80\x8a") << QByteArray("x\n");
        QTest::newRow("trailing dot") << QByteArray("name\xef\x80\xa9") << QByteArray("name.");
        QTest::newRow("backslash") << QByteArray("\xef\x80\xa6") << QByteArray("\\");
    }
    void mapsRealStandInCharactersOneToOne()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, twin);
        TestDrives drives(QStringLiteral("C;D"));
        const QByteArray folder = DriveTable::EncodeHostPath(drives.Root(QLatin1Char('D')));
        QStringList lstDos;
        // Both names are created in the same folder, so each must map to its own drive-letter path
        // and back without reaching the other.
        for (const QByteArray& entry : {name, twin}) {
            const QByteArray file = folder + '/' + entry;
            const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            QVERIFY(fd >= 0);
            // Each file's content is its own name.
            QCOMPARE(::write(fd, entry.constData(), size_t(entry.size())), ssize_t(entry.size()));
            ::close(fd);
            // host -> DOS -> host
            const QString strHost = DriveTable::DecodeHostPath(file);
            const QString strDos = drives.Table().ToDos(strHost);
            QCOMPARE(drives.Table().ToHost(strDos), strHost);
            QCOMPARE(DriveTable::EncodeHostPath(drives.Table().ToHost(strDos)), file);
            // DOS -> host -> DOS
            QCOMPARE(drives.Table().ToDos(drives.Table().ToHost(strDos)), strDos);
            lstDos << strDos;
        }
        // The two paths differ even when case is ignored, so a case-insensitive lookup cannot
        // confuse them.
        QVERIFY(lstDos.at(0).compare(lstDos.at(1), Qt::CaseInsensitive) != 0);
        // A text that holds the character itself (as Qt decodes the name) reaches the same
        // drive-letter path as the bytes do.
        const QString strQtName = QString::fromUtf8(name);
        // Qt's decoding of the name holds the private-use character itself, and converting that
        // text must give the same drive-letter name as the byte route.
        QCOMPARE(QStringLiteral("D:\\") + DriveTable::HostNameToDos(strQtName), lstDos.at(0));
    }

    void takesDroppedPathsFromTheirBytes_data()
    {
        QTest::addColumn<QByteArray>("url");
        QTest::addColumn<QByteArray>("path"); // "" for no host path
        // "%E9" must yield the single byte 0xE9, not a replaced or re-encoded character.
        QTest::newRow("latin-1 byte") << QByteArray("file:///tmp/caf%E9.htm")
                                      << QByteArray("/tmp/caf\xe9.htm");
        QTest::newRow("utf-8") << QByteArray("file:///tmp/caf%C3%A9") << QByteArray("/tmp/caf\xc3\xa9");
        QTest::newRow("blank and percent") << QByteArray("file:///tmp/a%20b%25c")
                                           << QByteArray("/tmp/a b%c");
        QTest::newRow("localhost") << QByteArray("file://localhost/tmp/x%FF")
                                   << QByteArray("/tmp/x\xff");
        // A URL that is not a file URL gives an empty host path, which encodes to an empty byte
        // array.
        QTest::newRow("not a file") << QByteArray("https://example.org/a") << QByteArray();
    }
    void takesDroppedPathsFromTheirBytes()
    {
        QFETCH(QByteArray, url);
        QFETCH(QByteArray, path);
        // fromEncoded keeps the percent escapes, so HostPathFromUrl sees the exact bytes of the
        // path.
        const QString strHost = DriveTable::HostPathFromUrl(QUrl::fromEncoded(url));
        QCOMPARE(DriveTable::EncodeHostPath(strHost), path);
        if (!path.isEmpty()) {
            // And back: the URL of the host path carries the same bytes.
            const QUrl back = DriveTable::UrlFromHostPath(strHost);
            QCOMPARE(DriveTable::HostPathFromUrl(back), strHost);
        }
    }

    // A path as a Qt dialog gives it: exact when the name's bytes are UTF-8, refused when
    // Qt replaced a byte it could not decode.
    void takesChosenPathsOnlyWhenExact()
    {
        TestDrives drives(QStringLiteral("C;D"));
        const QByteArray folder = DriveTable::EncodeHostPath(drives.Root(QLatin1Char('D')));
        for (const QByteArray& name : {QByteArray("caf\xe9"), QByteArray("caf\xc3\xa9"),
                                       QByteArray("a\xef\x86\x80")}) {
            // The folder is made by its raw bytes, bypassing any text conversion.
            QCOMPARE(::mkdir((folder + '/' + name).constData(), 0755), 0);
            // Decoding the bytes with fromUtf8 gives the text a Qt dialog would hand over, where
            // an invalid byte such as 0xE9 has already been replaced.
            const QString strQt = QString::fromUtf8(folder + '/' + name);
            const QString strHost = DriveTable::HostPathFromQt(strQt);
            if (name == QByteArray("caf\xe9")) {
                // The Latin-1 name's text no longer tells which bytes it came from, so
                // HostPathFromQt returns an empty string instead of a wrong path.
                QVERIFY(strHost.isEmpty());
            } else {
                // Valid UTF-8 names, including one holding a private-use character, must encode
                // back to the exact bytes.
                QCOMPARE(DriveTable::EncodeHostPath(strHost), folder + '/' + name);
            }
        }
    }
};

// Runs the tests with a QCoreApplication only; the moc include below is needed because the
// Q_OBJECT class is declared in this file.
QTEST_GUILESS_MAIN(TestDriveTable)
#include "tst_drivetable.moc"
