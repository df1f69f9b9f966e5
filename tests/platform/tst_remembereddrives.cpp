#include "platform/DriveMemory.h"
#include "platform/DriveTable.h"
#include "platform/FileError.h"
#include "platform/VolumeStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// A temporary folder that stands for /media, with a mount table written as text. Each
// volume is "NAME" (no UUID) or "NAME=UUID"; the UUID is what the folder's test identity
// file says.
class MediaFolder
{
public:
    QString Point(const QString& strName) const
    {
        return m_dir.path() + QLatin1Char('/') + strName;
    }

    void Plug(const QString& strName, const QByteArray& uuid = {}, const QByteArray& label = {})
    {
        QDir().mkpath(Point(strName));
        QFile file(Point(strName) + QStringLiteral("/.vaultrix-volume-id"));
        file.remove();
        if (uuid.isEmpty())
            return;
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(uuid + '\n' + label + '\n');
    }

    // Mounts in the order given.
    DriveTable Detect(const QStringList& lstMounts)
    {
        QByteArray text = "22 1 259:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw\n";
        int intId = 100;
        for (const QString& strMount : lstMounts) {
            const QString strName = strMount.section(QLatin1Char('='), 0, 0);
            Plug(strName, strMount.section(QLatin1Char('='), 1).toUtf8());
            text += QByteArray::number(intId++) + " 22 8:17 / " + Point(strName).toUtf8() +
                    " rw shared:9 - vfat /dev/sdx1 rw\n";
        }
        return DriveTable::DetectFrom(
            text, [](const QByteArray&, const QString&) { return true; }, {m_dir.path()},
            [](const QString& strFolder) { return QDir(strFolder).exists(); });
    }

    // "D=NAME;E=NAME" for the drives after C:.
    QString Describe(const DriveTable& table) const
    {
        QStringList lst;
        for (const DriveTable::Drive& drive : table.Drives()) {
            if (drive.letter != QLatin1Char('C'))
                lst << QString(drive.letter) + QLatin1Char('=') + QDir(drive.root).dirName();
        }
        return lst.join(QLatin1Char(';'));
    }

private:
    QTemporaryDir m_dir;
};

} // namespace

class tst_RememberedDrives : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void LettersStayWithTheirVolume_data();
    void LettersStayWithTheirVolume();
    void StickPluggedWhileRunningGetsItsLetter();
    void AnotherVolumeAtTheBackupPlaceIsNotReady();
    void OnlySticksAndExternalDrivesAreRemembered();
    void BackupFolderOnAFileSystemOfItsOwn();

private:
    QTemporaryDir m_state;
};

void tst_RememberedDrives::init()
{
    QVERIFY(m_state.isValid());
    qputenv("XDG_STATE_HOME", m_state.path().toUtf8());
    qputenv("VAULTRIX_TEST_VOLUME_IDS", "1");
    QFile::remove(m_state.path() + QStringLiteral("/vaultrix/drive-letters"));
    QFile::remove(m_state.path() + QStringLiteral("/vaultrix/backup-folders"));
}

void tst_RememberedDrives::cleanup()
{
    qunsetenv("VAULTRIX_TEST_VOLUME_IDS");
}

void tst_RememberedDrives::LettersStayWithTheirVolume_data()
{
    QTest::addColumn<QStringList>("lstFirst");
    QTest::addColumn<QStringList>("lstRestart");
    QTest::addColumn<QString>("strExpected");
    const QString a = QStringLiteral("A=uuid-a");
    const QString b = QStringLiteral("B=uuid-b");
    const QString n = QStringLiteral("N=uuid-n");
    QTest::newRow("same order") << QStringList{a, b} << QStringList{a, b}
                                << QStringLiteral("D=A;E=B");
    QTest::newRow("other plug-in order")
        << QStringList{a, b} << QStringList{b, a} << QStringLiteral("D=A;E=B");
    QTest::newRow("second alone") << QStringList{a, b} << QStringList{b} << QStringLiteral("E=B");
    // The first stick's letter names it in the catalogue: a new stick takes another.
    QTest::newRow("new volume while the known one is out")
        << QStringList{a} << QStringList{n} << QStringLiteral("E=N");
    QTest::newRow("new volume beside a known one")
        << QStringList{a, b} << QStringList{n, b} << QStringLiteral("E=B;F=N");
    // Without a UUID nothing can be recognised: letters go in mount order, as before.
    QTest::newRow("volumes without a UUID")
        << QStringList{QStringLiteral("X"), QStringLiteral("Y")} << QStringList{QStringLiteral("Y")}
        << QStringLiteral("D=Y");
}

void tst_RememberedDrives::LettersStayWithTheirVolume()
{
    QFETCH(QStringList, lstFirst);
    QFETCH(QStringList, lstRestart);
    QFETCH(QString, strExpected);
    MediaFolder media;
    media.Detect(lstFirst);
    // A restart sees only the file the first run left.
    for (const QString& strMount : lstFirst)
        QDir(media.Point(strMount.section(QLatin1Char('='), 0, 0))).removeRecursively();
    QCOMPARE(media.Describe(media.Detect(lstRestart)), strExpected);
}

void tst_RememberedDrives::StickPluggedWhileRunningGetsItsLetter()
{
    MediaFolder media;
    media.Detect({QStringLiteral("A=uuid-a"), QStringLiteral("B=uuid-b")});
    QDir(media.Point(QStringLiteral("A"))).removeRecursively();
    QDir(media.Point(QStringLiteral("B"))).removeRecursively();
    DriveTable table = media.Detect({QStringLiteral("B=uuid-b")});
    QCOMPARE(media.Describe(table), QStringLiteral("E=B"));
    // A plugged in later, after a volume without a UUID took the first free letter.
    table.MergeDetected(media.Detect(
        {QStringLiteral("B=uuid-b"), QStringLiteral("X"), QStringLiteral("A=uuid-a")}));
    QCOMPARE(media.Describe(table), QStringLiteral("D=A;E=B;F=X"));
}

void tst_RememberedDrives::AnotherVolumeAtTheBackupPlaceIsNotReady()
{
    MediaFolder media;
    media.Plug(QStringLiteral("S"), "uuid-s", "BACKUP-S");
    DriveTable table =
        DriveTable::Parse(media.Point(QStringLiteral("S")).prepend(QStringLiteral("S=")) +
                          QStringLiteral(":removable:mounted"));
    table.SetMountTest([](const QString&) { return true; });
    QVERIFY(table.RememberBackupVolume(QLatin1Char('s')));
    QCOMPARE(table.ToHost(QStringLiteral("S:\\Backup")),
             media.Point(QStringLiteral("S")) + QStringLiteral("/Backup"));

    // Another stick mounted at the same folder.
    media.Plug(QStringLiteral("S"), "uuid-other", "OTHER");
    for (int intRestart = 0; intRestart < 2; ++intRestart) {
        try {
            table.ToHost(QStringLiteral("S:\\Backup"));
            QFAIL("the other volume was accepted");
        } catch (const FileError& error) {
            QCOMPARE(error.code, int(FileErrorCode::DiskNotReady));
            QVERIFY2(error.detail.contains(QLatin1String("BACKUP-S")), qPrintable(error.detail));
        }
        // After a restart the table learns the same from the state folder.
        table = DriveTable::Parse(media.Point(QStringLiteral("S")).prepend(QStringLiteral("S=")) +
                                  QStringLiteral(":removable:mounted"));
        table.SetMountTest([](const QString&) { return true; });
    }

    // The right stick back: the drive maps again.
    media.Plug(QStringLiteral("S"), "uuid-s", "BACKUP-S");
    QCOMPARE(table.ToHost(QStringLiteral("S:\\Backup")),
             media.Point(QStringLiteral("S")) + QStringLiteral("/Backup"));
}

void tst_RememberedDrives::OnlySticksAndExternalDrivesAreRemembered()
{
    MediaFolder media;
    media.Plug(QStringLiteral("F"), "uuid-f");
    media.Plug(QStringLiteral("N"));
    DriveTable table = DriveTable::Parse(
        QStringLiteral("F=%1;N=%2:removable")
            .arg(media.Point(QStringLiteral("F")), media.Point(QStringLiteral("N"))));
    // A fixed drive that need not be a mount point, and a stick without a UUID.
    QVERIFY(!table.RememberBackupVolume(QLatin1Char('F')));
    QVERIFY(!table.RememberBackupVolume(QLatin1Char('N')));
    QVERIFY(DriveMemory::Load().isEmpty());
    media.Plug(QStringLiteral("F"), "uuid-g");
    QCOMPARE(table.ToHost(QStringLiteral("F:\\x")),
             media.Point(QStringLiteral("F")) + QStringLiteral("/x"));
}

// A backup folder on a file system mounted below C: (here reached through a link, as no
// test can mount): while that file system is not there, whatever stands at the folder's
// place is "not ready", in this run and after a restart; when it is back, paths map again.
void tst_RememberedDrives::BackupFolderOnAFileSystemOfItsOwn()
{
    qunsetenv("VAULTRIX_TEST_VOLUME_IDS");
    QTemporaryDir drive;
    QTemporaryDir other(QStringLiteral("/dev/shm/vx-stick-XXXXXX"));
    struct stat stOther, stDrive;
    if (!drive.isValid() || !other.isValid() ||
        ::stat(DriveTable::EncodeHostPath(other.path()).constData(), &stOther) != 0 ||
        ::stat(DriveTable::EncodeHostPath(drive.path()).constData(), &stDrive) != 0 ||
        stOther.st_dev == stDrive.st_dev)
        QSKIP("no second file system (/dev/shm) beside the temporary folder");
    const QString strMount = drive.path() + QStringLiteral("/mnt2/STICK");
    QVERIFY(QDir().mkpath(drive.path() + QStringLiteral("/mnt2")));
    QVERIFY(QFile::link(other.path(), strMount));
    QVERIFY(QDir().mkpath(strMount + QStringLiteral("/Backup")));
    const QString strTable = QStringLiteral("C=") + drive.path();
    DriveTable table = DriveTable::Parse(strTable);
    const QString strBackupDir = QStringLiteral("C:\\mnt2\\STICK\\Backup");
    QVERIFY(table.RememberBackupFolder(strBackupDir));
    // A folder on the drive's own volume needs nothing of its own.
    QVERIFY(QDir().mkpath(drive.path() + QStringLiteral("/Plain")));
    QVERIFY(!table.RememberBackupFolder(QStringLiteral("C:\\Plain")));
    const QString strCopy = strBackupDir + QStringLiteral("\\docs\\a.txt");
    QCOMPARE(table.ToHost(strCopy), strMount + QStringLiteral("/Backup/docs/a.txt"));

    auto code = [&](const DriveTable& asked, const QString& strPath) {
        try {
            asked.ToHost(strPath);
        } catch (const FileError& error) {
            return error.code;
        }
        return 0;
    };
    // Taken out: the folder left behind is on the drive's own disk.
    QVERIFY(QFile::remove(strMount));
    QVERIFY(QDir().mkpath(strMount));
    QCOMPARE(code(table, strCopy), int(FileErrorCode::DiskNotReady));
    // Written in another case, it is still the same folder.
    QCOMPARE(code(table, QStringLiteral("C:\\MNT2\\stick\\backup")),
             int(FileErrorCode::DiskNotReady));
    QCOMPARE(code(DriveTable::Parse(strTable), strCopy), int(FileErrorCode::DiskNotReady));
    QCOMPARE(code(table, QStringLiteral("C:\\mnt2\\STICK")), 0);
    QCOMPARE(code(table, QStringLiteral("C:\\Plain\\a.txt")), 0);

    QVERIFY(QDir().rmdir(strMount));
    QVERIFY(QFile::link(other.path(), strMount));
    QCOMPARE(code(table, strCopy), 0);
    QCOMPARE(code(DriveTable::Parse(strTable), strCopy), 0);
}

QTEST_GUILESS_MAIN(tst_RememberedDrives)
#include "tst_remembereddrives.moc"
