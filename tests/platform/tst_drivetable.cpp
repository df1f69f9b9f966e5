#include "platform/DriveTable.h"
#include "platform/FileError.h"
#include "tests/support/TestDrives.h"

#include <QDir>
#include <QStandardPaths>
#include <QTest>

// Drive-letter paths over a table of host folders.
class TestDriveTable : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void parsesTypesFromTheSpecification_data()
    {
        QTest::addColumn<QString>("strPath");
        QTest::addColumn<int>("intType");
        QTest::newRow("fixed by default") << "C:\\Docs" << int(DRIVE_FIXED);
        QTest::newRow("removable") << "A:\\" << int(DRIVE_REMOVABLE);
        QTest::newRow("remote") << "R:\\x" << int(DRIVE_REMOTE);
        QTest::newRow("cdrom") << "E:\\" << int(DRIVE_CDROM);
        QTest::newRow("ramdisk, lower-case letter") << "m:\\tmp" << int(DRIVE_RAMDISK);
        QTest::newRow("letter not in the table") << "Q:\\" << int(DRIVE_NO_ROOT_DIR);
        QTest::newRow("no drive letter") << "\\\\server\\share" << int(DRIVE_NO_ROOT_DIR);
        QTest::newRow("empty") << "" << int(DRIVE_NO_ROOT_DIR);
    }
    void parsesTypesFromTheSpecification()
    {
        QFETCH(QString, strPath);
        QFETCH(int, intType);
        const DriveTable table = DriveTable::Parse(
            QStringLiteral("C=/srv/c;A=/media/stick:removable;R=/net/r:remote;E=/srv/cd:cdrom;"
                           "M=/run/ram:ramdisk"));
        QCOMPARE(table.DriveType(strPath), intType);
    }

    void listsDrivesInLetterOrder()
    {
        const DriveTable table = DriveTable::Parse(QStringLiteral("D=/d;C=/c/;A=/a:removable"));
        QCOMPARE(
            table.LogicalDriveStrings(),
            QStringList({QStringLiteral("A:\\"), QStringLiteral("C:\\"), QStringLiteral("D:\\")}));
        QCOMPARE(table.Find(QLatin1Char('c'))->root, QStringLiteral("/c"));
    }

    void detectedTableHasTheRootAsC()
    {
        const DriveTable table = DriveTable::Detect();
        QVERIFY(table.Find(QLatin1Char('C')));
        QCOMPARE(table.Find(QLatin1Char('C'))->root, QStringLiteral("/"));
        QCOMPARE(table.DriveType(QStringLiteral("C:\\")), int(DRIVE_FIXED));
    }

    void roundTripsHostNames_data()
    {
        QTest::addColumn<QString>("strHostName");
        QTest::addColumn<QString>("strDosName");
        QTest::newRow("plain") << "report.doc"
                               << "report.doc";
        QTest::newRow("backslash") << "a\\b" << QStringLiteral("a\uF026b");
        QTest::newRow("question mark and bar")
            << "why?|not" << QStringLiteral("why\uF025\uF027not");
        QTest::newRow("newline") << "two\nlines" << QStringLiteral("two\uF00Alines");
        QTest::newRow("colon star quotes angle brackets")
            << "a:*\"<>" << QStringLiteral("a\uF022\uF021\uF020\uF023\uF024");
        QTest::newRow("trailing blank and dot") << "name. " << QStringLiteral("name\uF029\uF028");
        QTest::newRow("inner dots stay") << "a.b.c"
                                         << "a.b.c";
        QTest::newRow("chinese") << QStringLiteral("備份.txt") << QStringLiteral("備份.txt");
    }
    void roundTripsHostNames()
    {
        QFETCH(QString, strHostName);
        QFETCH(QString, strDosName);
        TestDrives drives(QStringLiteral("C;D"));
        const QString strHost =
            drives.Root(QLatin1Char('D')) + QStringLiteral("/dir/") + strHostName;
        const QString strDos = drives.Table().ToDos(strHost);
        QCOMPARE(strDos, QStringLiteral("D:\\dir\\") + strDosName);
        QCOMPARE(drives.Table().ToHost(strDos), strHost);
        // Nothing a drive-letter path gives meaning to survives in the name.
        QVERIFY(!strDosName.contains(QLatin1Char('\\')));
        QVERIFY(!strDosName.contains(QLatin1Char('\n')));
    }

    void mapsThroughTheLongestRoot()
    {
        const DriveTable table = DriveTable::Parse(QStringLiteral("C=/;D=/mnt/data"));
        QCOMPARE(table.ToDos(QStringLiteral("/mnt/data/x/y.txt")), QStringLiteral("D:\\x\\y.txt"));
        QCOMPARE(table.ToDos(QStringLiteral("/mnt/database")), QStringLiteral("C:\\mnt\\database"));
        QCOMPARE(table.ToDos(QStringLiteral("/mnt/data")), QStringLiteral("D:\\"));
        QCOMPARE(table.ToHost(QStringLiteral("D:\\")), QStringLiteral("/mnt/data"));
        QCOMPARE(table.ToHost(QStringLiteral("C:\\etc\\hosts")), QStringLiteral("/etc/hosts"));
        QCOMPARE(table.ToHost(QStringLiteral("d:\\a\\.\\b\\..\\c")),
                 QStringLiteral("/mnt/data/a/c"));
        QCOMPARE(DriveTable::Parse(QStringLiteral("D=/mnt/data")).ToDos(QStringLiteral("/etc")),
                 QString());
    }

    void refusesPathsOutsideTheDrive_data()
    {
        QTest::addColumn<QString>("strPath");
        QTest::newRow("parent of root") << "D:\\..";
        QTest::newRow("climbs after a folder") << "D:\\a\\..\\..\\etc\\passwd";
        QTest::newRow("unknown drive") << "Q:\\a";
        QTest::newRow("no drive") << "a\\b";
    }
    void refusesPathsOutsideTheDrive()
    {
        QFETCH(QString, strPath);
        const DriveTable table = DriveTable::Parse(QStringLiteral("D=/mnt/data"));
        try {
            table.ToHost(strPath);
            QFAIL("the path was mapped");
        } catch (const FileError& error) {
            QCOMPARE(error.code, FileErrorCode::PathNotFound);
        }
    }

    void absentRemovableMediumIsNotReady()
    {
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
        QCOMPARE(drives.Table().ToHost(QStringLiteral("B:\\")), drives.Root(QLatin1Char('B')));
    }
};

QTEST_GUILESS_MAIN(TestDriveTable)
#include "tst_drivetable.moc"
