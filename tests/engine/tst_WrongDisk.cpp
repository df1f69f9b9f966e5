#include "tests/engine/EngineFixture.h"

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

} // namespace

void tst_WrongDisk::init()
{
    qputenv("XDG_STATE_HOME", m_state.path().toUtf8());
    qputenv("VAULTRIX_TEST_VOLUME_IDS", "1");
    QFile::remove(m_state.path() + QStringLiteral("/vaultrix/drive-letters"));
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

QTEST_GUILESS_MAIN(tst_WrongDisk)
#include "tst_WrongDisk.moc"
