/*
 * Drives the built program through its versions commands, one child process per call, against test
 * drives and a temporary home. Before each test, init writes a catalogue with two entries into
 * D:\B. Tests either make real versions by backing up twice, or place version files straight into
 * D:\B.versions with the time in their names. Results are checked through the exit status,
 * standard output, standard error, and the content of source and version files read through Read.
 */
#include "tests/support/ProgramRun.h"
#include "tests/support/TestDrives.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// --versions and --restore --at as a process: what is listed, what is restored, and the
// exit statuses of a time without a version and of a malformed time.
class tst_VersionsCli : public QObject
{
    Q_OBJECT

private:
    using Result = ProgramResult;

    // Made anew in init and dropped in cleanup, so each test starts from its own drives and home.
    std::unique_ptr<TestDrives> m_drives;
    std::unique_ptr<QTemporaryDir> m_home;
    QProcessEnvironment m_env;

    // Returns "<missing>" when the file cannot be opened, so a failed comparison shows the file
    // was absent rather than empty.
    static QByteArray Read(const QString& strPath)
    {
        QFile file(strPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // Each call is a separate process using the environment init built.
    Result Run(const QStringList& lstArgs)
    {
        return RunProgram(QStringLiteral(VX_PROGRAM), m_env, lstArgs);
    }

    // A file entry and a folder entry backed up into D:\B, which keeps versions.
    void WriteConfig()
    {
        // The source files exist before the catalogue names them. f.txt sits under sub, so the
        // folder entry's files carry a relative path such as sub\f.txt.
        m_drives->WriteFile(QStringLiteral("C:\\Docs\\a.txt"), "alpha");
        m_drives->WriteFile(QStringLiteral("C:\\Docs\\folder\\sub\\f.txt"), "f0");
        m_drives->MakeDir(QStringLiteral("D:\\B"));
        QFile file(m_drives->ConfigHostPath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Truncate leaves only these two entries in the catalogue.
        file.write("[Settings]\nAutoStart=0\nImmediateSave=0\nPlaySound=0\nRecycle=0\n"
                   "TargetDir=0\nDeleteDir=0\n"
                   "[BackupFile]\n"
                   "a.txt=<C:\\Docs\\a.txt>D:\\B|D:\\B\\Docs*?\n"
                   "folder=<C:\\Docs\\folder>D:\\B|D:\\B\\Docs*?\n"
                   "[BackupDir]\nDir0=D:\\B\n"
                   "[Versions]\nD:\\B=3,0,0\n");
    }

    // A version put in place as an update would have left it.
    void PlaceVersion(const QString& strDosPath, const QByteArray& content)
    {
        // The folder is the copy's path under D:\B.versions. The time in a name such as f
        // 2026-01-02 030405.txt is what --at 2026-01-02 03:04:05 matches.
        m_drives->WriteFile(strDosPath, content);
    }

    // Adds an entry's line to the catalogue WriteConfig wrote.
    void AddEntry(const QByteArray& line)
    {
        QFile file(m_drives->ConfigHostPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray text = file.readAll();
        file.close();
        // Puts the new line right after the section header, so the added entry comes first. The
        // read, replace and rewrite rely on WriteConfig having run.
        text.replace("[BackupFile]\n", "[BackupFile]\n" + line);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        m_drives = std::make_unique<TestDrives>();
        m_home = std::make_unique<QTemporaryDir>();
        m_env = WindowlessEnvironment(m_home->path());
        QVERIFY(QFileInfo(m_env.value(QStringLiteral("XDG_RUNTIME_DIR"))).isDir());
        // Data goes under this test's own temporary home, so nothing one test stores there reaches
        // another.
        m_env.insert(QStringLiteral("XDG_DATA_HOME"), m_home->path() + QStringLiteral("/data"));
        // Every test starts from the two-entry catalogue.
        WriteConfig();
    }

    void cleanup()
    {
        m_drives.reset();
        m_home.reset();
    }

    // Backups through the command line keep the replaced copy; --versions lists it.
    void BackupThenList()
    {
        // The first backup only makes the copy. The second, after the source changed, replaces it
        // and keeps "alpha" as a version.
        QCOMPARE(Run({QStringLiteral("--backup"), QStringLiteral("a.txt")}).code, 0);
        m_drives->WriteFile(QStringLiteral("C:\\Docs\\a.txt"), "alpha, changed");
        const Result backup = Run({QStringLiteral("--backup"), QStringLiteral("a.txt")});
        QCOMPARE(backup.code, 0);
        const Result listed = Run({QStringLiteral("--versions"), QStringLiteral("a.txt")});
        QCOMPARE(listed.code, 0);
        // One version gives one line of three tab-separated fields: time, size, and the version
        // file's host path.
        const QStringList lstLines = listed.out.trimmed().split(QLatin1Char('\n'));
        QCOMPARE(lstLines.size(), 1);
        const QStringList lstFields = lstLines.at(0).split(QLatin1Char('\t'));
        QCOMPARE(lstFields.size(), 3);
        QVERIFY(QDateTime::fromString(lstFields.at(0), QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                    .isValid());
        // 5 is the byte length of "alpha".
        QCOMPARE(lstFields.at(1), QStringLiteral("5"));
        QCOMPARE(Read(lstFields.at(2)), QByteArray("alpha"));
        // The version lives under D:\B.versions at the copy's path, and its name starts with the
        // source's base name and a space.
        QVERIFY(lstFields.at(2).startsWith(
            m_drives->Host(QStringLiteral("D:\\B.versions\\Docs\\a.txt\\a "))));
        // The current copy holds the changed text, so the update went through as well.
        QCOMPARE(Read(m_drives->Host(QStringLiteral("D:\\B\\Docs\\a.txt"))),
                 QByteArray("alpha, changed"));
    }

    void ListJson()
    {
        PlaceVersion(
            QStringLiteral("D:\\B.versions\\Docs\\folder\\sub\\f.txt\\f 2026-01-02 030405.txt"),
            "f-old");
        PlaceVersion(
            QStringLiteral("D:\\B.versions\\Docs\\folder\\sub\\f.txt\\f 2026-02-02 030405.txt"),
            "f-newer");
        const Result listed =
            Run({QStringLiteral("--versions"), QStringLiteral("--json"), QStringLiteral("folder")});
        QCOMPARE(listed.code, 0);
        // The array is newest first: index 0 is the February version and index 1 is the January
        // one. The January one holds "f-old", whose 5 bytes give size 5.
        const QJsonArray versions = QJsonDocument::fromJson(listed.out.toUtf8()).array();
        QCOMPARE(versions.size(), 2);
        QCOMPARE(versions.at(0).toObject().value(QStringLiteral("time")).toString(),
                 QStringLiteral("2026-02-02 03:04:05"));
        QCOMPARE(versions.at(1).toObject().value(QStringLiteral("size")).toInt(), 5);
        // file is the path inside the folder entry, and restoresTo is the source path the version
        // would overwrite.
        QCOMPARE(versions.at(0).toObject().value(QStringLiteral("file")).toString(),
                 QStringLiteral("sub\\f.txt"));
        QCOMPARE(versions.at(0).toObject().value(QStringLiteral("restoresTo")).toString(),
                 QStringLiteral("C:\\Docs\\folder\\sub\\f.txt"));
    }

    void RestoreAt_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("target");
        QTest::newRow("file entry")
            << QStringLiteral("a.txt")
            << QStringLiteral("D:\\B.versions\\Docs\\a.txt\\a 2026-01-02 030405.txt")
            << QStringLiteral("C:\\Docs\\a.txt");
        QTest::newRow("file of a folder entry")
            << QStringLiteral("folder")
            << QStringLiteral("D:\\B.versions\\Docs\\folder\\sub\\f.txt\\f 2026-01-02 030405.txt")
            << QStringLiteral("C:\\Docs\\folder\\sub\\f.txt");
    }

    void RestoreAt()
    {
        QFETCH(QString, entry);
        QFETCH(QString, version);
        QFETCH(QString, target);
        // The version at the requested time, plus a March one of the same file that must not be
        // chosen.
        PlaceVersion(version, "the good one");
        // Another time of the same file stays where it is.
        PlaceVersion(
            QString(version).replace(QStringLiteral("2026-01-02"), QStringLiteral("2026-03-02")),
            "a later one");
        // The time given to --at matches the version name's date and time exactly.
        const Result restored =
            Run({QStringLiteral("--restore"), entry, QStringLiteral("--at"),
                 QStringLiteral("2026-01-02 03:04:05"), QStringLiteral("--yes")});
        QCOMPARE(restored.code, 0);
        QCOMPARE(Read(m_drives->Host(target)), QByteArray("the good one"));
        // The version is copied, not moved: it still holds its content after the restore.
        QCOMPARE(Read(m_drives->Host(version)), QByteArray("the good one"));
    }

    // Two entries whose copies share one place: the versions kept there are the copy
    // owner's, and the other entry neither lists nor restores them.
    void VersionsOfAnotherSourcesCopy_data()
    {
        QTest::addColumn<bool>("restore");
        QTest::newRow("--versions") << false;
        QTest::newRow("--restore --at") << true;
    }

    void VersionsOfAnotherSourcesCopy()
    {
        QFETCH(bool, restore);
        // The new work entry sends its copy to the same D:\B\Docs as a.txt, and its source is also
        // named a.txt, so both map to one copy path.
        AddEntry("work=<C:\\Work\\Docs\\a.txt>D:\\B|D:\\B\\Docs*?\n");
        m_drives->WriteFile(QStringLiteral("C:\\Work\\Docs\\a.txt"), "the work file");
        QCOMPARE(Run({QStringLiteral("--backup"), QStringLiteral("a.txt")}).code, 0);
        m_drives->WriteFile(QStringLiteral("C:\\Docs\\a.txt"), "alpha, changed");
        // The second a.txt backup replaces the shared copy and keeps a version that belongs to
        // a.txt.
        QCOMPARE(Run({QStringLiteral("--backup"), QStringLiteral("a.txt")}).code, 0);
        const Result own = Run({QStringLiteral("--versions"), QStringLiteral("a.txt")});
        QCOMPARE(own.code, 0);
        // The time is the text before the first tab of a.txt's listing, the same form --at takes.
        const QString strTime = own.out.section(QLatin1Char('\t'), 0, 0).trimmed();
        QVERIFY(QDateTime::fromString(strTime, QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid());

        if (!restore) {
            const Result listed = Run({QStringLiteral("--versions"), QStringLiteral("work")});
            // No line of work's listing may name a file under D:\B.versions.
            QVERIFY2(!listed.out.contains(QStringLiteral("B.versions")), qPrintable(listed.out));
            return;
        }
        const Result restored = Run({QStringLiteral("--restore"), QStringLiteral("work"),
                                     QStringLiteral("--at"), strTime, QStringLiteral("--yes")});
        // Restoring work at a.txt's version time finds no version of its own. The result is status
        // 1, a message, and work's source left unchanged.
        QCOMPARE(restored.code, 1);
        QVERIFY(!restored.err.trimmed().isEmpty());
        QCOMPARE(Read(m_drives->Host(QStringLiteral("C:\\Work\\Docs\\a.txt"))),
                 QByteArray("the work file"));
    }

    // As of a time, each file of a folder is what its copy held then: the version replaced
    // after that time (the oldest such), else the current copy.
    void FolderAsOfATime()
    {
        m_drives->WriteFile(QStringLiteral("C:\\Docs\\folder\\g.txt"), "g0");
        m_drives->WriteFile(QStringLiteral("C:\\Docs\\folder\\h.txt"), "h0");
        // This backup copies f0, g0 and h0 first, so h's current copy is h0.
        QCOMPARE(Run({QStringLiteral("--backup"), QStringLiteral("folder")}).code, 0);
        const QString strArea = QStringLiteral("D:\\B.versions\\Docs\\folder\\");
        // f changed right after the time, g only later, h before it.
        PlaceVersion(strArea + QStringLiteral("sub\\f.txt\\f 2026-01-02 030405.txt"), "f at T");
        PlaceVersion(strArea + QStringLiteral("sub\\f.txt\\f 2026-03-02 030405.txt"), "f later");
        PlaceVersion(strArea + QStringLiteral("g.txt\\g 2026-02-02 030405.txt"), "g at T");
        PlaceVersion(strArea + QStringLiteral("g.txt\\g 2026-03-02 030405.txt"), "g later");
        PlaceVersion(strArea + QStringLiteral("h.txt\\h 2025-12-02 030405.txt"), "h before");
        // The sources are edited afterwards, so any file the restore skipped would show.
        m_drives->WriteFile(QStringLiteral("C:\\Docs\\folder\\sub\\f.txt"), "f edited");
        m_drives->WriteFile(QStringLiteral("C:\\Docs\\folder\\g.txt"), "g edited");
        m_drives->WriteFile(QStringLiteral("C:\\Docs\\folder\\h.txt"), "h edited");
        const Result restored =
            Run({QStringLiteral("--restore"), QStringLiteral("folder"), QStringLiteral("--at"),
                 QStringLiteral("2026-01-02 03:04:05"), QStringLiteral("--yes")});
        QVERIFY2(restored.code == 0, qPrintable(restored.err));
        // For f, a version exactly at T counts, so the oldest at or after T is "f at T", not the
        // March one. For g, nothing is at T, so the February version wins. For h, the only version
        // is before T, so the current copy, h0, is restored.
        QCOMPARE(Read(m_drives->Host(QStringLiteral("C:\\Docs\\folder\\sub\\f.txt"))),
                 QByteArray("f at T"));
        QCOMPARE(Read(m_drives->Host(QStringLiteral("C:\\Docs\\folder\\g.txt"))),
                 QByteArray("g at T"));
        QCOMPARE(Read(m_drives->Host(QStringLiteral("C:\\Docs\\folder\\h.txt"))), QByteArray("h0"));
    }

    void RestoreAtRefusals_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        // One second past the version's time finds no version, which gives status 1. The other
        // rows are usage errors with status 2.
        QTest::newRow("no version of that time")
            << QStringList{QStringLiteral("--restore"), QStringLiteral("a.txt"),
                           QStringLiteral("--at"), QStringLiteral("2026-01-02 03:04:06"),
                           QStringLiteral("--yes")}
            << 1;
        QTest::newRow("not a time")
            << QStringList{QStringLiteral("--restore"), QStringLiteral("a.txt"),
                           QStringLiteral("--at"), QStringLiteral("yesterday"),
                           QStringLiteral("--yes")}
            << 2;
        // --at is accepted only together with --restore.
        QTest::newRow("--at without --restore")
            << QStringList{QStringLiteral("--versions"), QStringLiteral("a.txt"),
                           QStringLiteral("--at"), QStringLiteral("2026-01-02 03:04:05")}
            << 2;
        QTest::newRow("--versions without a name")
            << QStringList{QStringLiteral("--versions")} << 2;
        // An entry name the catalogue lacks counts as a usage error (2), not as a failed lookup
        // (1).
        QTest::newRow("unknown entry")
            << QStringList{QStringLiteral("--versions"), QStringLiteral("nothing.txt")} << 2;
    }

    void RestoreAtRefusals()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        // A version exists at 03:04:05, so the first row fails only because of the one-second
        // difference.
        PlaceVersion(QStringLiteral("D:\\B.versions\\Docs\\a.txt\\a 2026-01-02 030405.txt"), "old");
        const Result result = Run(args);
        QCOMPARE(result.code, code);
        // Every refusal writes a message and leaves a.txt's source as "alpha".
        QVERIFY(!result.err.trimmed().isEmpty());
        QCOMPARE(Read(m_drives->Host(QStringLiteral("C:\\Docs\\a.txt"))), QByteArray("alpha"));
    }
};

QTEST_GUILESS_MAIN(tst_VersionsCli)
#include "tst_VersionsCli.moc"
