/*
 * Checks that a hand-damaged versions value for a backup folder is still obeyed as far as it can
 * be read, and that the user is told of it once. Each data row writes one damaged value under the
 * backup folder's key. It then backs up two entries into that folder twice, a minute apart with
 * changed content, and counts the versions each entry keeps and the boxes that quote both the
 * value and the folder.
 */
#include "config/VersionSettings.h"
#include "engine/Versions.h"
#include "tests/engine/EngineFixture.h"

#include <QStandardPaths>
#include <QTest>

// A backup folder's versions value that was damaged by hand: the backups still keep what
// the value asks for as far as it can be read, and the user hears of the damage once.
class tst_DamagedVersionsValue : public QObject
{
    Q_OBJECT

private slots:
    // Test mode points the standard locations at test folders, so the run leaves the user's real
    // settings alone.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void BackupsKeepVersionsAndSayItOnce_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("a field lost") << QStringLiteral("5,90");
        QTest::newRow("full-width digit") << QStringLiteral("\uFF15,90,0");
    }

    void BackupsKeepVersionsAndSayItOnce()
    {
        QFETCH(QString, value);
        EngineFixture fx;
        // The value is keyed by the backup folder, so both entries below read the same damaged
        // setting.
        QVERIFY(fx.config.Ini().WriteString(VersionsSection, QStringLiteral("D:\\Backup"), value));
        fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
        fx.drives.WriteFile(QStringLiteral("C:\\a.txt"), "a0");
        fx.drives.WriteFile(QStringLiteral("C:\\Docs\\b.txt"), "b0");
        const int i = fx.AddEntry(QStringLiteral("a.txt"), QStringLiteral("C:\\a.txt"),
                                  QStringLiteral("D:\\Backup"));
        const int j = fx.AddEntry(QStringLiteral("Docs"), QStringLiteral("C:\\Docs"),
                                  QStringLiteral("D:\\Backup"));
        fx.BackupEntry(i);
        fx.BackupEntry(j);
        fx.clock.Advance(60);
        fx.drives.WriteFile(QStringLiteral("C:\\a.txt"), "a1");
        fx.drives.WriteFile(QStringLiteral("C:\\Docs\\b.txt"), "b1");
        fx.BackupEntry(i);
        fx.BackupEntry(j);

        // Two backups of changed content leave exactly one listed version per entry, whichever
        // damaged value the row wrote.
        QCOMPARE(Versions::ListVersions(fx.platform, fx.Fields(i)).size(), size_t(1));
        QCOMPARE(Versions::ListVersions(fx.platform, fx.Fields(j)).size(), size_t(1));
        // Four backups read the value, yet only one box may quote it together with the folder.
        int intSaid = 0;
        for (const ScriptedPrompter::Box& box : fx.prompter.Boxes())
            if (box.text.contains(value) && box.text.contains(QStringLiteral("D:\\Backup")))
                ++intSaid;
        QCOMPARE(intSaid, 1);
    }
};

QTEST_GUILESS_MAIN(tst_DamagedVersionsValue)
#include "tst_DamagedVersionsValue.moc"
