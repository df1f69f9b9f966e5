/*
 * Runs the built program as a child process against test drives, to check the exit status and
 * output of --verify. Each data row builds the same two catalogue entries and switches
 * verification on for D:\B. It then runs a full backup and damages, removes or adds one copy
 * before calling --verify, with the folder given in drive or host form. init gives every test
 * fresh drives and a fresh home, and Run starts each child with the environment built there, so
 * init must come before any Run.
 */
#include "config/ConfigFile.h"
#include "config/VersionSettings.h"
#include "platform/Platform.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestDrives.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

// --verify FOLDER as a process: a backup with verification on records its copies; the
// command then reads them back and names on standard error what changed on the disk or
// went missing, with exit status 1, and says 0 when everything matches.
class tst_VerifyCommand : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init();
    void cleanup();
    void ExitStatusAndOutput_data();
    void ExitStatusAndOutput();
    void FolderMissingFromArguments();

private:
    using Result = ProgramResult;
    // Starts the program with the windowless environment from init. The result carries the exit
    // code and both output streams.
    Result Run(const QStringList& lstArgs);

    // Made anew in init and dropped in cleanup, so no test sees another test's drives, home or
    // configuration.
    std::unique_ptr<TestDrives> m_drives;
    std::unique_ptr<QTemporaryDir> m_home;
    QProcessEnvironment m_env;
};

void tst_VerifyCommand::init()
{
    m_drives = std::make_unique<TestDrives>();
    m_home = std::make_unique<QTemporaryDir>();
    m_env = WindowlessEnvironment(m_home->path());
    // Fails early if the environment's runtime folder is not an existing directory, before any run
    // depends on it.
    QVERIFY(QFileInfo(m_env.value(QStringLiteral("XDG_RUNTIME_DIR"))).isDir());
}

void tst_VerifyCommand::cleanup()
{
    m_drives.reset();
    m_home.reset();
}

tst_VerifyCommand::Result tst_VerifyCommand::Run(const QStringList& lstArgs)
{
    return RunProgram(QStringLiteral(VX_PROGRAM), m_env, lstArgs);
}

void tst_VerifyCommand::ExitStatusAndOutput_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("hostForm"); // the folder named by its host path
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("errNames");
    QTest::addColumn<QStringList>("outNames");
    QTest::newRow("all match") << "" << false << 0 << QStringList() << QStringList();
    QTest::newRow("all match, host path") << "" << true << 0 << QStringList() << QStringList();
    QTest::newRow("one byte changed on the disk")
        << "damage" << false << 1 << QStringList{"D:\\B\\Docs\\folder\\sub\\f1.txt"}
        << QStringList();
    QTest::newRow("a copy missing")
        << "remove" << false << 1 << QStringList{"D:\\B\\Docs\\a.txt"} << QStringList();
    QTest::newRow("a copy missing, host path")
        << "remove" << true << 1 << QStringList{"D:\\B\\Docs\\a.txt"} << QStringList();
    // A copy without a record is reported on standard output, not standard error, and does not
    // make the exit status 1.
    QTest::newRow("a copy without a record")
        << "stray" << false << 0 << QStringList() << QStringList{"D:\\B\\Docs\\stray.txt"};
}

void tst_VerifyCommand::ExitStatusAndOutput()
{
    QFETCH(QString, action);
    QFETCH(bool, hostForm);
    QFETCH(int, code);
    QFETCH(QStringList, errNames);
    QFETCH(QStringList, outNames);
    // Four source files: a.txt and f0 to f2 under folder\sub. The summary's matched count of 4
    // comes from these.
    m_drives->WriteFile(QStringLiteral("C:\\Docs\\a.txt"), "alpha");
    for (int i = 0; i < 3; ++i)
        m_drives->WriteFile(QStringLiteral("C:\\Docs\\folder\\sub\\f%1.txt").arg(i), "file");
    m_drives->MakeDir(QStringLiteral("D:\\B"));
    {
        QFile file(m_drives->ConfigHostPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Both entries put their copies under D:\B\Docs. So a.txt's copy is D:\B\Docs\a.txt and
        // f1.txt's copy is D:\B\Docs\folder\sub\f1.txt, the names the data rows expect.
        file.write("[Settings]\nAutoStart=0\nImmediateSave=0\nPlaySound=0\nRecycle=0\n"
                   "TargetDir=0\nDeleteDir=0\n[BackupFile]\n"
                   "a.txt=<C:\\Docs\\a.txt>D:\\B|D:\\B\\Docs*?\n"
                   "folder=<C:\\Docs\\folder>D:\\B|D:\\B\\Docs*?\n[BackupDir]\nDir0=D:\\B\n");
    }
    {
        // Verification is on for D:\B before the backup runs, so the backup records each copy it
        // makes. The config object is destroyed at the end of its scope, before the child process
        // reads the file.
        ConfigFile config(m_drives->ConfigHostPath());
        VersionSettings settings;
        settings.bVerify = true;
        QVERIFY(WriteVersionSettings(config, QStringLiteral("D:\\B"), settings));
    }
    const Result backup = Run({QStringLiteral("--backup-all")});
    // Shows the backup's standard error if it fails, since every later check depends on the
    // recorded copies.
    QVERIFY2(backup.code == 0, qPrintable(backup.err));

    const QString strCopy = m_drives->Host(QStringLiteral("D:\\B\\Docs"));
    if (action == QLatin1String("damage")) {
        // One byte of the copy changes, its size and time do not: a failing medium.
        const QByteArray path = QFile::encodeName(strCopy + "/folder/sub/f1.txt");
        struct stat stInfo;
        QCOMPARE(stat(path.constData(), &stInfo), 0);
        const int fd = open(path.constData(), O_WRONLY);
        QVERIFY(fd >= 0);
        // Overwrites the first byte of "file" with "F", so the length stays 4. futimens then puts
        // back the access and modification times that stat read, so only the content differs from
        // the record.
        QCOMPARE(pwrite(fd, "F", 1, 0), ssize_t(1));
        const struct timespec times[2] = {stInfo.st_atim, stInfo.st_mtim};
        QCOMPARE(futimens(fd, times), 0);
        close(fd);
    } else if (action == QLatin1String("remove")) {
        QVERIFY(QFile::remove(strCopy + "/a.txt"));
    } else if (action == QLatin1String("stray")) {
        QFile file(strCopy + "/stray.txt");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("nobody verified me");
    }

    // Host-form rows pass the folder's host path, yet the expected names and the summary still use
    // D:\B. The program must therefore report in drive form either way.
    const QString strFolder =
        hostForm ? m_drives->Host(QStringLiteral("D:\\B")) : QStringLiteral("D:\\B");
    const Result result = Run({QStringLiteral("--verify"), strFolder});
    QCOMPARE(result.code, code);
    const QStringList lstErr = result.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Each error line must begin with its expected name and a full-width colon, in the same order.
    QCOMPARE(lstErr.size(), errNames.size());
    for (int i = 0; i < errNames.size(); ++i)
        QVERIFY2(lstErr.at(i).startsWith(errNames.at(i) + QStringLiteral("：")),
                 qPrintable(lstErr.at(i)));
    const QStringList lstOut = result.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The named copies, then one summary line that counts what matched.
    QCOMPARE(lstOut.size(), outNames.size() + 1);
    for (int i = 0; i < outNames.size(); ++i)
        QVERIFY2(lstOut.at(i).startsWith(outNames.at(i) + QStringLiteral("：")),
                 qPrintable(lstOut.at(i)));
    // All 4 copies match unless one was damaged or removed, which gives 3. A stray copy is not
    // counted, so the stray row still expects 4.
    const int intMatched =
        4 - (action == QLatin1String("damage") || action == QLatin1String("remove"));
    // The summary gets, in this order: the folder, the matched count, 1 or 0 for damage, 1 or 0
    // for removal, and the number of unrecorded copies.
    QCOMPARE(lstOut.last(), VxText("verify.cli.summary")
                                .arg(QStringLiteral("D:\\B"))
                                .arg(intMatched)
                                .arg(action == QLatin1String("damage") ? 1 : 0)
                                .arg(action == QLatin1String("remove") ? 1 : 0)
                                .arg(outNames.size()));
}

void tst_VerifyCommand::FolderMissingFromArguments()
{
    // A missing folder argument is a usage error: status 2, a message on standard error, and
    // nothing on standard output.
    const Result result = Run({QStringLiteral("--verify")});
    QCOMPARE(result.code, 2);
    QVERIFY(!result.err.isEmpty());
    QVERIFY(result.out.isEmpty());
}

QTEST_GUILESS_MAIN(tst_VerifyCommand)
#include "tst_VerifyCommand.moc"
