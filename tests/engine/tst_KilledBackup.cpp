#include "platform/VolumeStore.h"
#include "tests/engine/EngineFixture.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

// A backup killed at a random moment (power gone, program killed): whatever stands at a
// copy's place is a whole version of its file, and the next backup completes the copy.
class tst_KilledBackup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void KilledBackupLeavesWholeFiles_data();
    void KilledBackupLeavesWholeFiles();
};

namespace {

constexpr int TreeFiles = 2000;
constexpr qint64 LargeBytes = 64LL * 1024 * 1024;
const char* const ChildVariable = "VX_KILLED_BACKUP_CHILD";

QString TreeName(int i)
{
    return QStringLiteral("d%1/s%2/f%3.txt").arg(i / 200).arg(i / 20 % 10).arg(i);
}

// The content of tree file i in a version: its length differs between versions, so that
// a file cut short or mixed from two versions matches neither.
QByteArray TreeContent(int i, int intVersion)
{
    QByteArray data =
        "version " + QByteArray::number(intVersion) + " of file " + QByteArray::number(i) + '\n';
    return data.repeated(1 + (i * 7 + intVersion * 13) % 40);
}

QByteArray LargeContent(int intVersion)
{
    QByteArray data(int(LargeBytes) + intVersion * 4096, Qt::Uninitialized);
    QRandomGenerator rng{quint32(intVersion)};
    rng.fillRange(reinterpret_cast<quint32*>(data.data()), data.size() / 4);
    return data;
}

void WriteVersion(const QString& strRoot, int intVersion)
{
    for (int i = 0; i < TreeFiles; ++i) {
        const QString strPath = strRoot + QLatin1Char('/') + TreeName(i);
        if (i % 20 == 0)
            QDir().mkpath(QFileInfo(strPath).path());
        QFile file(strPath);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(TreeContent(i, intVersion));
    }
    QFile large(strRoot + QStringLiteral("/large.bin"));
    QVERIFY(large.open(QIODevice::WriteOnly | QIODevice::Truncate));
    large.write(LargeContent(intVersion));
}

QByteArray ReadAll(const QString& strPath)
{
    QFile file(strPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Names (with their kind and mode) and contents of a tree, for comparing two trees.
QStringList Describe(const QString& strRoot)
{
    QStringList lst;
    QDirIterator it(strRoot, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString strPath = it.next();
        struct stat stInfo;
        lstat(QFile::encodeName(strPath).constData(), &stInfo);
        QString strLine =
            strPath.mid(strRoot.size()) + QStringLiteral(" %1").arg(stInfo.st_mode & 0170777, 0, 8);
        if (S_ISREG(stInfo.st_mode))
            strLine += QStringLiteral(" %1").arg(qHash(ReadAll(strPath)));
        lst << strLine;
    }
    lst.sort();
    return lst;
}

// The engine run by the child: one backup of the entry given in the environment, on the
// drive table and configuration the parent set up.
int RunChild()
{
    Platform platform(DriveTable::FromEnvironment());
    ScriptedPrompter prompter;
    TestClock clock{QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30))};
    Catalogue catalogue;
    catalogue.Append(qEnvironmentVariable(ChildVariable));
    ConfigFile config(qEnvironmentVariable("VAULTRIX_CONFIG"));
    TestView view(catalogue);
    BackupEngine engine(platform, prompter, clock, catalogue, config, view);
    std::printf("started\n");
    std::fflush(stdout);
    const EntryFields f = ParseEntry(catalogue.Record(0));
    engine.Backups.Backup(0, f.FileName, f.SourcePath, f.BackupDir, f.FinalBackupDir, f.BackupPath,
                          f.BackupDate);
    std::printf("finished\n");
    return 0;
}

} // namespace

void tst_KilledBackup::KilledBackupLeavesWholeFiles_data()
{
    QTest::addColumn<bool>("bUpdate");
    QTest::addColumn<bool>("bNoAttributes");
    QTest::newRow("first copy") << false << false;
    QTest::newRow("update over a copy") << true << false;
    // An exFAT or FAT stick: the mark of the unfinished update lives in the state store.
    QTest::newRow("update onto a drive without extended attributes") << true << true;
}

void tst_KilledBackup::KilledBackupLeavesWholeFiles()
{
    QFETCH(bool, bUpdate);
    QFETCH(bool, bNoAttributes);
    EngineFixture fx;
    // The children inherit the seam with the environment.
    if (bNoAttributes)
        qputenv("VAULTRIX_TEST_NARROW_DRIVES",
                DriveTable::EncodeHostPath(fx.drives.Root(QLatin1Char('D'))) + "=noxattr");
    struct ClearSeam
    {
        ~ClearSeam() { qunsetenv("VAULTRIX_TEST_NARROW_DRIVES"); }
    } clearSeam;
    const QString strSource = fx.drives.Host(QStringLiteral("C:\\Data\\tree"));
    const QString strCopy = fx.drives.Host(QStringLiteral("D:\\Backup\\Data\\tree"));
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    WriteVersion(strSource, 1);
    const int i = fx.AddEntry(QStringLiteral("tree"), QStringLiteral("C:\\Data\\tree"),
                              QStringLiteral("D:\\Backup"));
    fx.engine.Folders.MakeFinalBackupDir(fx.Fields(i).FinalBackupDir);
    // How long a whole copy takes here, so that the kills come while the children copy.
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(fx.platform.ShellFileOperation(FO_COPY, QStringLiteral("C:\\Data\\tree"),
                                            QStringLiteral("D:\\Trial")),
             -1);
    const quint32 intCopyMs = quint32(std::max<qint64>(timer.elapsed(), 50));
    QDir(fx.drives.Host(QStringLiteral("D:\\Trial"))).removeRecursively();
    if (bUpdate) {
        fx.BackupEntry(i);
        QCOMPARE(Describe(strCopy), Describe(strSource));
        WriteVersion(strSource, 2);
    }

    // Children back up one after the other, each killed at a random moment of its copy;
    // each goes on from what the ones before left.
    const int intNew = bUpdate ? 2 : 1;
    for (int intKill = 0; intKill < 3; ++intKill) {
        const quint32 intDelayMs =
            QRandomGenerator::global()->bounded(intCopyMs / 50, intCopyMs / 2 + 1);
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(ChildVariable), fx.catalogue.Record(i));
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted());
        while (!child.canReadLine() && child.state() == QProcess::Running)
            child.waitForReadyRead(5000);
        QCOMPARE(child.readLine(), QByteArray("started\n"));
        if (!child.waitForFinished(int(intDelayMs))) {
            child.kill();
            QVERIFY(child.waitForFinished(30000));
        }
        if (qEnvironmentVariableIsSet("VX_KILL_TRACE"))
            std::fprintf(stderr, "copy %u ms, delay %u ms, %s\n", intCopyMs, intDelayMs,
                         child.exitStatus() == QProcess::CrashExit ? "killed" : "finished");
        const QString strWhen = QStringLiteral("killed after %1 ms").arg(intDelayMs);

        // Every file at its copy place is one whole version; none is cut short or mixed.
        bool bUpdated = false;
        for (int j = 0; j < TreeFiles; ++j) {
            const QString strPath = strCopy + QLatin1Char('/') + TreeName(j);
            const QByteArray data = ReadAll(strPath);
            const bool bWhole = data == TreeContent(j, intNew) ||
                                (bUpdate ? data == TreeContent(j, 1) : !QFile::exists(strPath));
            QVERIFY2(bWhole, qPrintable(strWhen + QStringLiteral(": ") + TreeName(j)));
            bUpdated = bUpdated || (bUpdate && data == TreeContent(j, intNew));
        }
        // An update killed half-way never leaves a copy that reads as complete.
        if (bUpdated && child.exitStatus() == QProcess::CrashExit) {
            VolumeStore::ForgetCache();
            QVERIFY2(fx.platform.IsPartialCopy(QStringLiteral("D:\\Backup\\Data\\tree")),
                     qPrintable(strWhen));
        }
        const QByteArray large = ReadAll(strCopy + QStringLiteral("/large.bin"));
        QVERIFY2(large == LargeContent(intNew) || (bUpdate && large == LargeContent(1)) ||
                     (!bUpdate && !QFile::exists(strCopy + QStringLiteral("/large.bin"))),
                 qPrintable(strWhen));
        // Folders made by the killed copy are open to whom the source's are.
        QDirIterator folders(strCopy, QDir::Dirs | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
        while (folders.hasNext()) {
            const QString strFolder = folders.next();
            QVERIFY2(QFileInfo(strFolder).permissions() ==
                         QFileInfo(strSource + strFolder.mid(strCopy.size())).permissions(),
                     qPrintable(strWhen + QStringLiteral(": ") + strFolder));
        }
    }

    // The next backup completes: source and copy are the same, with nothing left over.
    fx.BackupEntry(i);
    QCOMPARE(fx.prompter.Boxes().size(), 0);
    QCOMPARE(Describe(strCopy), Describe(strSource));
    QCOMPARE(fx.Fields(i).BackupPath, QStringLiteral("D:\\Backup\\Data\\tree"));
    VolumeStore::ForgetCache();
    QVERIFY(!fx.platform.IsPartialCopy(QStringLiteral("D:\\Backup\\Data\\tree")));
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet(ChildVariable)) {
        QCoreApplication app(argc, argv);
        return RunChild();
    }
    // Memory rather than the disk, where there is some: the test is about what a kill
    // leaves, and thousands of files are written and removed several times over.
    struct stat stShm;
    if (!qEnvironmentVariableIsSet("TMPDIR") && stat("/dev/shm", &stShm) == 0 &&
        S_ISDIR(stShm.st_mode) && access("/dev/shm", W_OK) == 0)
        qputenv("TMPDIR", "/dev/shm");
    QCoreApplication app(argc, argv);
    tst_KilledBackup test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_KilledBackup.moc"
