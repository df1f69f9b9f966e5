/*
 * Checks the Windows-style path helpers and the rule that places a source path under a backup
 * folder, using Qt data-driven tests. Each *_data slot fills a table of input and expected
 * columns, and QtTest runs the slot of the same name once per row; that slot fetches the row and
 * compares the result of one call. Only GetFinalBackupDir needs an engine, built for each row
 * through EngineFixture; the other helpers are free functions on plain strings.
 */
#include "engine/PathFunctions.h"
#include "tests/engine/EngineFixture.h"

#include <QStandardPaths>
#include <QTest>

// The path functions and the destination rule: pure text, so plain tables.
class tst_PathFunctions : public QObject
{
    Q_OBJECT

private slots:
    // Test mode points QStandardPaths at test-only locations, so anything the fixtures store stays
    // out of the user's real folders. It runs once, before all other slots.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void ExtractFirstDirPath_data();
    void ExtractFirstDirPath();
    void ParentFolder_data();
    void ParentFolder();
    void LastPathPart_data();
    void LastPathPart();
    void GetFinalBackupDir_data();
    void GetFinalBackupDir();
    void IsInsideFolder_data();
    void IsInsideFolder();
};

void tst_PathFunctions::ExtractFirstDirPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    // Anything that is not a drive letter with a colon, optionally followed by the root backslash,
    // has no first folder and yields empty.
    QTest::newRow("one character") << "D"
                                   << "";
    QTest::newRow("drive") << "D:"
                           << "D:\\";
    QTest::newRow("two characters, no colon") << "DX"
                                              << "";
    QTest::newRow("root") << "D:\\"
                          << "D:\\";
    QTest::newRow("three characters, no root") << "D:x"
                                               << "";
    QTest::newRow("first level of a deep path") << "D:\\Data\\Sub\\x"
                                                << "D:\\Data";
    QTest::newRow("first level with trailing backslash") << "D:\\Data\\"
                                                         << "D:\\Data";
    QTest::newRow("folder in the root") << "D:\\Data"
                                        << "D:\\";
    QTest::newRow("file in the root") << "C:\\a.txt"
                                      << "C:\\";
}

void tst_PathFunctions::ExtractFirstDirPath()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(::ExtractFirstDirPath(path), expected);
}

void tst_PathFunctions::ParentFolder_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    // A bare drive or a root is its own parent, always returned with the root backslash.
    QTest::newRow("drive") << "D:"
                           << "D:\\";
    QTest::newRow("root") << "D:\\"
                          << "D:\\";
    QTest::newRow("short text") << "abc"
                                << "";
    QTest::newRow("folder in the root") << "D:\\Data"
                                        << "D:\\";
    QTest::newRow("file in a folder") << "D:\\Data\\a.txt"
                                      << "D:\\Data";
    QTest::newRow("deep") << "C:\\Docs\\Work\\report.doc"
                          << "C:\\Docs\\Work";
    QTest::newRow("no backslash") << "abcdef"
                                  << "";
    // Without a leading drive the result is empty, even when the text contains a backslash.
    QTest::newRow("no drive") << "ab\\cdef"
                              << "";
}

void tst_PathFunctions::ParentFolder()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(::ParentFolder(path), expected);
}

void tst_PathFunctions::LastPathPart_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("file") << "D:\\Data\\a.txt"
                          << "a.txt";
    // The result is the text after the last backslash, so it is empty when the path ends in a
    // backslash or has none.
    QTest::newRow("trailing backslash") << "D:\\Data\\"
                                        << "";
    QTest::newRow("root") << "D:\\"
                          << "";
    QTest::newRow("folder in the root") << "C:\\Docs"
                                        << "Docs";
    QTest::newRow("no backslash") << "abcdef"
                                  << "";
}

void tst_PathFunctions::LastPathPart()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(::LastPathPart(path), expected);
}

void tst_PathFunctions::GetFinalBackupDir_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("backupDir");
    QTest::addColumn<QString>("finalDir");
    QTest::addColumn<QString>("backupPath");
    // The source's drive letter is dropped and its folder chain is rebuilt under the backup
    // folder. C:\Docs\Work\report.doc with D:\Backup keeps Docs\Work, giving D:\Backup\Docs\Work.
    QTest::newRow("file two levels deep") << "C:\\Docs\\Work\\report.doc"
                                          << "D:\\Backup"
                                          << "D:\\Backup\\Docs\\Work"
                                          << "D:\\Backup\\Docs\\Work\\report.doc";
    QTest::newRow("file in the root") << "C:\\report.doc"
                                      << "D:\\Backup"
                                      << "D:\\Backup"
                                      << "D:\\Backup\\report.doc";
    // A folder entry is placed the same way as a file: only its parent chain, Projects, goes into
    // the final folder, and Alpha becomes the copy's own name.
    QTest::newRow("folder") << "C:\\Projects\\Alpha"
                            << "D:\\Backup"
                            << "D:\\Backup\\Projects"
                            << "D:\\Backup\\Projects\\Alpha";
    QTest::newRow("floppy root") << "C:\\Docs\\a.txt"
                                 << "A:\\"
                                 << "A:\\Docs"
                                 << "A:\\Docs\\a.txt";
    QTest::newRow("other drive, same place") << "E:\\Docs\\Work\\report.doc"
                                             << "D:\\Backup"
                                             << "D:\\Backup\\Docs\\Work"
                                             << "D:\\Backup\\Docs\\Work\\report.doc";
    // A trailing backslash on the backup folder does not double the separator.
    QTest::newRow("backup folder with backslash") << "C:\\Docs\\a.txt"
                                                  << "D:\\Backup\\"
                                                  << "D:\\Backup\\Docs"
                                                  << "D:\\Backup\\Docs\\a.txt";
}

void tst_PathFunctions::GetFinalBackupDir()
{
    QFETCH(QString, source);
    QFETCH(QString, backupDir);
    QFETCH(QString, finalDir);
    QFETCH(QString, backupPath);
    // GetFinalBackupDir is reached through the engine's Folders member, so each row builds a fresh
    // fixture.
    EngineFixture fx;
    QCOMPARE(fx.engine.Folders.GetFinalBackupDir(source, backupDir), finalDir);

    // The copy path that a backup records: the final folder plus the source's name.
    QCOMPARE(WithBackslash(finalDir) + ::LastPathPart(source), backupPath);
}

void tst_PathFunctions::IsInsideFolder_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("inside");
    // The path must be strictly inside the folder. The check ignores letter case and a trailing
    // backslash on the folder.
    QTest::newRow("child") << "D:\\Backup\\Docs" << "D:\\Backup" << true;
    QTest::newRow("deeper, other case") << "d:\\BACKUP\\Docs\\a.txt" << "D:\\Backup" << true;
    QTest::newRow("folder with a trailing backslash") << "D:\\Backup\\Docs" << "D:\\Backup\\"
                                                      << true;
    QTest::newRow("inside a drive root") << "A:\\Docs" << "A:\\" << true;
    // Equal paths, with or without a trailing backslash, are not inside.
    QTest::newRow("the folder itself") << "D:\\Backup" << "D:\\Backup" << false;
    QTest::newRow("the folder with a backslash") << "D:\\Backup\\" << "D:\\Backup" << false;
    QTest::newRow("the root itself") << "A:\\" << "A:\\" << false;
    // A match must end at a separator, so Backup2 is not inside Backup.
    QTest::newRow("a name that only begins alike") << "D:\\Backup2\\a" << "D:\\Backup" << false;
    QTest::newRow("the parent") << "D:\\" << "D:\\Backup" << false;
    // Any . or .. part in either argument gives false; it is not resolved first.
    QTest::newRow("climbing out") << "D:\\Backup\\..\\Other" << "D:\\Backup" << false;
    QTest::newRow("a dot part") << "D:\\Backup\\.\\x" << "D:\\Backup" << false;
    QTest::newRow("folder climbing") << "D:\\Other\\x" << "D:\\Backup\\.." << false;
    QTest::newRow("another drive") << "C:\\Backup\\x" << "D:\\Backup" << false;
    // An empty folder contains nothing.
    QTest::newRow("empty folder") << "D:\\x" << "" << false;
}

void tst_PathFunctions::IsInsideFolder()
{
    QFETCH(QString, path);
    QFETCH(QString, folder);
    QFETCH(bool, inside);
    QCOMPARE(::IsInsideFolder(path, folder), inside);
}

// Generates a main that runs the slots without a GUI application. The moc include supplies the
// Q_OBJECT code for a class defined in a .cpp file.
QTEST_GUILESS_MAIN(tst_PathFunctions)
#include "tst_PathFunctions.moc"
