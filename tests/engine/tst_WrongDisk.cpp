#include "tests/engine/EngineFixture.h"

#include "platform/FileError.h"
#include "platform/Platform.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// A backup folder set on a stick belongs to that stick: another one mounted at the same
// place is "not ready", and not one byte of the copy reaches it.
class tst_WrongDisk : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void CopyOntoAnotherStickIsRefused();
    void StickAtAFolderOfItsOwn();

private:
    QTemporaryDir m_state;
};

namespace {

void SetIdentity(const QString& strRoot, const QByteArray& uuid, const QByteArray& label)
{
    QFile file(strRoot + QStringLiteral("/.vaultrix-volume-id"));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(uuid + '\n' + label + '\n');
}

QByteArray Read(const QString& strHost)
{
    QFile file(strHost);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

void tst_WrongDisk::init()
{
    qputenv("XDG_STATE_HOME", m_state.path().toUtf8());
    qputenv("VAULTRIX_TEST_VOLUME_IDS", "1");
    QFile::remove(m_state.path() + QStringLiteral("/vaultrix/drive-letters"));
    QFile::remove(m_state.path() + QStringLiteral("/vaultrix/backup-folders"));
}

void tst_WrongDisk::cleanup()
{
    qunsetenv("VAULTRIX_TEST_VOLUME_IDS");
}

void tst_WrongDisk::CopyOntoAnotherStickIsRefused()
{
    EngineFixture fx(QStringLiteral("C;S:removable:mounted"));
    // The stick's folder stands for a mounted file system.
    fx.platform.Drives().SetMountTest([](const QString&) { return true; });
    const QString strRoot = fx.drives.Root(QLatin1Char('S'));
    SetIdentity(strRoot, "uuid-backup", "BACKUP-STICK");
    QVERIFY(QDir().mkpath(strRoot + QStringLiteral("/Backup")));
    fx.engine.Folders.AddBackupDirToList(QStringLiteral("S:\\Backup"));
    fx.drives.WriteFile(QStringLiteral("C:\\Docs\\a.txt"), "v1");
    const int i = fx.AddEntry(QStringLiteral("a.txt"), QStringLiteral("C:\\Docs\\a.txt"),
                              QStringLiteral("S:\\Backup"));

    // Another stick at the same folder, holding a folder of the same name.
    SetIdentity(strRoot, "uuid-other", "HOLIDAY");
    fx.prompter.Answer(Msg::Cancel);
    fx.BackupEntry(i);
    QVERIFY(!fx.prompter.Boxes().isEmpty());
    QVERIFY2(fx.prompter.Boxes().first().text.contains(QLatin1String("BACKUP-STICK")),
             qPrintable(fx.prompter.Boxes().first().text));
    QVERIFY(QDir(strRoot + QStringLiteral("/Backup")).isEmpty());
    QVERIFY(fx.Fields(i).BackupDate.isEmpty());

    // The right stick back: the copy goes there.
    SetIdentity(strRoot, "uuid-backup", "BACKUP-STICK");
    fx.prompter.Clear();
    fx.BackupEntry(i);
    QVERIFY(QFile::exists(strRoot + QStringLiteral("/Backup/Docs/a.txt")));
}

// A stick mounted outside the folders that get a letter is reached through C:. Pulled out,
// it leaves the folder it was mounted at, empty, on the system disk: that folder is "not
// ready", so nothing lands on the system disk and the record keeps saying what the stick
// holds; plugged back, the stick gets the copy.
void tst_WrongDisk::StickAtAFolderOfItsOwn()
{
    EngineFixture fx;
    const QString strMount = fx.drives.Host(QStringLiteral("C:\\mnt2\\STICK"));
    const QString strAway = strMount + QStringLiteral("-away");
    QVERIFY(QDir().mkpath(strMount));
    SetIdentity(strMount, "uuid-stick", "STICK");
    // Out: its content goes with it, and the folder it was mounted at stays on the disk
    // below, empty.
    auto plugIn = [&](bool bIn) {
        if (bIn) {
            QVERIFY(QDir().rmdir(strMount));
            QVERIFY(QDir().rename(strAway, strMount));
            return;
        }
        QVERIFY(QDir().rename(strMount, strAway));
        QVERIFY(QDir().mkpath(strMount));
    };
    const QString strBackupDir = QStringLiteral("C:\\mnt2\\STICK\\Backup");
    QVERIFY(QDir().mkpath(strMount + QStringLiteral("/Backup")));
    fx.engine.Folders.AddBackupDirToList(strBackupDir);
    fx.drives.WriteFile(QStringLiteral("C:\\Docs\\a.txt"), "v1");
    const int i =
        fx.AddEntry(QStringLiteral("a.txt"), QStringLiteral("C:\\Docs\\a.txt"), strBackupDir);
    fx.BackupEntry(i);
    const QString strCopy = strMount + QStringLiteral("/Backup/Docs/a.txt");
    QCOMPARE(Read(strCopy), QByteArray("v1"));
    const QString strDate = fx.Fields(i).BackupDate;
    QVERIFY(!strDate.isEmpty());

    plugIn(false);
    fx.drives.WriteFile(QStringLiteral("C:\\Docs\\a.txt"), "v2");
    fx.clock.Advance(60);
    fx.prompter.Answer(Msg::Cancel);
    fx.BackupEntry(i);
    QVERIFY(!fx.prompter.Boxes().isEmpty());
    QVERIFY2(fx.prompter.Boxes().first().text.contains(QLatin1String("STICK")),
             qPrintable(fx.prompter.Boxes().first().text));
    QVERIFY(QDir(strMount).isEmpty());
    QVERIFY(fx.Fields(i).BackupDate.isEmpty());
    // A restart knows it too.
    const DriveTable restarted = DriveTable::Parse(qEnvironmentVariable("VAULTRIX_DRIVES"));
    int intCode = 0;
    try {
        restarted.ToHost(strBackupDir + QStringLiteral("\\Docs\\a.txt"));
    } catch (const FileError& error) {
        intCode = error.code;
    }
    QCOMPARE(intCode, int(FileErrorCode::DiskNotReady));

    plugIn(true);
    fx.prompter.Clear();
    fx.clock.Advance(60);
    fx.BackupEntry(i);
    QCOMPARE(Read(strCopy), QByteArray("v2"));
    QVERIFY(fx.Fields(i).BackupDate != strDate);
    QCOMPARE(fx.prompter.Boxes().size(), 0);
}

QTEST_GUILESS_MAIN(tst_WrongDisk)
#include "tst_WrongDisk.moc"
