#include "tests/engine/EngineFixture.h"

#include "config/ErrorGuard.h"
#include "platform/Platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

// A stick pulled while its copy runs: the user hears which file was being copied and that
// the drive went away (with Retry, for when it is back), and the empty temporary left on
// the stick goes at the next copy into that folder.
class tst_PulledStick : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void PulledDuringTheCopySaysSo_data();
    void PulledDuringTheCopySaysSo();
    void LeftoverGoesAtTheNextCopy_data();
    void LeftoverGoesAtTheNextCopy();

private:
    QTemporaryDir m_state;
};

void tst_PulledStick::init()
{
    qputenv("XDG_STATE_HOME", m_state.path().toUtf8());
}

void tst_PulledStick::cleanup()
{
    qunsetenv("VAULTRIX_TEST_NARROW_DRIVES");
}

void tst_PulledStick::PulledDuringTheCopySaysSo_data()
{
    QTest::addColumn<bool>("bFolderEntry");
    QTest::addColumn<QString>("strNamed"); // what was being copied
    QTest::newRow("file") << false << QStringLiteral("C:\\Docs\\a.txt");
    QTest::newRow("folder, first copy") << true << QStringLiteral("C:\\Docs");
}

void tst_PulledStick::PulledDuringTheCopySaysSo()
{
    if (geteuid() == 0)
        QSKIP("root writes into a folder without write permission");
    QFETCH(bool, bFolderEntry);
    QFETCH(QString, strNamed);
    EngineFixture fx(QStringLiteral("C;S:removable:mounted"));
    bool bMounted = true;
    fx.platform.Drives().SetMountTest([&bMounted](const QString&) { return bMounted; });
    const QString strRoot = fx.drives.Root(QLatin1Char('S'));
    QVERIFY(QDir().mkpath(strRoot + QStringLiteral("/Backup")));
    fx.drives.WriteFile(QStringLiteral("C:\\Docs\\a.txt"), QByteArray(64 * 1024, 'a'));
    const int i = bFolderEntry
                      ? fx.AddEntry(QStringLiteral("Docs"), QStringLiteral("C:\\Docs"),
                                    QStringLiteral("S:\\Backup"))
                      : fx.AddEntry(QStringLiteral("a.txt"), QStringLiteral("C:\\Docs\\a.txt"),
                                    QStringLiteral("S:\\Backup"));
    const QString strRefusing = fx.platform.HostPathOf(fx.Fields(i).FinalBackupDir);

    // Pulled once every check before the copy has passed: the copy meets a file system
    // that refuses it (its last word may be anything: an I/O error, a lost connection,
    // here a refused write), and the stick's folder is no mount any more.
    fx.platform.fnCopyStarts = [&] {
        bMounted = false;
        QFile::setPermissions(strRefusing, QFile::ReadOwner | QFile::ExeOwner);
    };
    fx.prompter.Answer(Msg::Cancel);
    fx.BackupEntry(i);
    fx.platform.fnCopyStarts = nullptr;
    QFile::setPermissions(strRefusing, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QVERIFY(!fx.prompter.Boxes().isEmpty());
    const ScriptedPrompter::Box box = fx.prompter.Boxes().first();
    QVERIFY2(box.text.startsWith(FileErrorText(FileErrorCode::DiskNotReady)), qPrintable(box.text));
    QVERIFY2(box.text.contains(QLatin1String("S:")), qPrintable(box.text));
    QVERIFY2(box.text.contains(strNamed + QLatin1Char(' ')), qPrintable(box.text));
    QCOMPARE(box.buttons, int(Msg::RetryCancel));
    QVERIFY(fx.Fields(i).BackupDate.isEmpty());
}

void tst_PulledStick::LeftoverGoesAtTheNextCopy_data()
{
    QTest::addColumn<bool>("bFolderEntry");
    QTest::addColumn<bool>("bNarrow");
    QTest::newRow("file entry") << false << false;
    QTest::newRow("folder entry") << true << false;
    QTest::newRow("file entry, stick without attributes or case") << false << true;
    QTest::newRow("folder entry, stick without attributes or case") << true << true;
}

void tst_PulledStick::LeftoverGoesAtTheNextCopy()
{
    QFETCH(bool, bFolderEntry);
    QFETCH(bool, bNarrow);
    EngineFixture fx(QStringLiteral("C;S:removable:mounted"));
    fx.platform.Drives().SetMountTest([](const QString&) { return true; });
    const QString strRoot = fx.drives.Root(QLatin1Char('S'));
    if (bNarrow)
        qputenv("VAULTRIX_TEST_NARROW_DRIVES",
                DriveTable::EncodeHostPath(strRoot) + "=names,nocase,noxattr");
    fx.drives.WriteFile(QStringLiteral("C:\\Docs\\a.txt"), "first");
    fx.drives.WriteFile(QStringLiteral("C:\\Docs\\b.txt"), "second");
    QVERIFY(QDir().mkpath(strRoot + QStringLiteral("/Backup")));
    const int i = bFolderEntry
                      ? fx.AddEntry(QStringLiteral("Docs"), QStringLiteral("C:\\Docs"),
                                    QStringLiteral("S:\\Backup"))
                      : fx.AddEntry(QStringLiteral("a.txt"), QStringLiteral("C:\\Docs\\a.txt"),
                                    QStringLiteral("S:\\Backup"));
    fx.BackupEntry(i);
    QVERIFY(!fx.Fields(i).BackupDate.isEmpty());
    const QString strCopy = fx.platform.HostPathOf(fx.Fields(i).BackupPath);
    const QString strCopyFolder = bFolderEntry ? strCopy : QFileInfo(strCopy).path();
    QVERIFY2(QFile::exists(strCopyFolder + QStringLiteral("/a.txt")), qPrintable(strCopyFolder));

    // What the pulled stick kept: the empty temporary the copy had just made.
    const QString strLeftover = strCopyFolder + QStringLiteral("/.vx-0a1b2c3d4e5f.part");
    QFile leftover(strLeftover);
    QVERIFY(leftover.open(QIODevice::WriteOnly));
    leftover.close();
    fx.drives.WriteFile(QStringLiteral("C:\\Docs\\a.txt"), "changed");
    fx.clock.Advance(60);
    fx.BackupEntry(i);
    QVERIFY(fx.prompter.Boxes().isEmpty());
    QVERIFY2(!QFile::exists(strLeftover), qPrintable(strLeftover));
    QFile copy(strCopyFolder + QStringLiteral("/a.txt"));
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), QByteArray("changed"));
}

QTEST_GUILESS_MAIN(tst_PulledStick)
#include "tst_PulledStick.moc"
