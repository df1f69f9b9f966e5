/*
 * Checks how ReadHostPathInput reads text typed as a host folder into a drive-letter path, and how
 * DriveListText lists a drive table. Each data row gives the typed text, whether it counts as a
 * host path and the expected drive-letter path. The test puts the TestDrives roots in place of {C}
 * and {D}, builds a Platform over that table and sets the home folder to C's root plus /home/user.
 * A host path that lies outside every drive still counts as a host path, but its drive-letter path
 * is empty.
 */
#include "platform/DriveTable.h"
#include "platform/HostPathInput.h"
#include "platform/Platform.h"
#include "tests/support/TestDrives.h"

#include <QStandardPaths>
#include <QTest>

// A folder typed the Linux way where a drive-letter path is asked for.
class tst_HostPathInput : public QObject
{
    Q_OBJECT

private slots:
    // Test mode keeps the standard locations apart from the user's real ones.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void readsHostPaths_data()
    {
        QTest::addColumn<QString>("typed"); // {C} and {D} stand for the drives' roots
        QTest::addColumn<bool>("isHostPath");
        QTest::addColumn<QString>("dosPath");
        QTest::newRow("folder on a drive") << "{D}/Backup" << true << "D:\\Backup";
        // A drive root keeps its backslash, while the next row shows a folder's trailing slash
        // dropped.
        QTest::newRow("drive root") << "{D}" << true << "D:\\";
        QTest::newRow("trailing slash") << "{D}/Backup/" << true << "D:\\Backup";
        QTest::newRow("blanks around") << "  {D}/Backup  " << true << "D:\\Backup";
        QTest::newRow("dot dot inside the drive") << "{D}/a/../Backup" << true << "D:\\Backup";
        QTest::newRow("home folder") << "~" << true << "C:\\home\\user";
        QTest::newRow("under the home folder") << "~/Backup" << true << "C:\\home\\user\\Backup";
        QTest::newRow("character a drive path cannot hold")
            << "{D}/a:b" << true << QStringLiteral("D:\\a") + QChar(0xF022) + QStringLiteral("b");
        QTest::newRow("outside every drive") << "/nowhere/Backup" << true << "";
        // Going up past the drive root leaves every drive, so no drive-letter path comes out.
        QTest::newRow("climbing out of a drive") << "{D}/../../.." << true << "";
        QTest::newRow("drive-letter path") << "D:\\Backup" << false << "";
        QTest::newRow("relative name") << "Backup" << false << "";
        // Only a bare ~ or ~/ means the home folder, so ~bob is not read as a host path.
        QTest::newRow("another user's home") << "~bob/Backup" << false << "";
        QTest::newRow("empty") << "" << false << "";
    }

    void readsHostPaths()
    {
        QFETCH(QString, typed);
        QFETCH(bool, isHostPath);
        QFETCH(QString, dosPath);
        TestDrives drives(QStringLiteral("C;D"));
        const Platform platform(drives.Table());
        // The roots are temporary folders known only once TestDrives exists, so they are filled in
        // here rather than in the data.
        typed.replace(QStringLiteral("{C}"), drives.Root(QLatin1Char('C')));
        typed.replace(QStringLiteral("{D}"), drives.Root(QLatin1Char('D')));
        const QString strHome = drives.Root(QLatin1Char('C')) + QStringLiteral("/home/user");
        const HostPathInput input = ReadHostPathInput(platform, typed, strHome);
        QCOMPARE(input.isHostPath, isHostPath);
        QCOMPARE(input.dosPath, dosPath);
    }

    void listsTheDrives()
    {
        TestDrives drives(QStringLiteral("D;C;E:cdrom"));
        // The table is given as D, C, E, but the lines come in letter order: C first and E last.
        const QStringList lines = DriveListText(drives.Table()).split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(0), QStringLiteral("C: = ") + drives.Root(QLatin1Char('C')));
        QCOMPARE(lines.at(2), QStringLiteral("E: = ") + drives.Root(QLatin1Char('E')));
    }
};

QTEST_GUILESS_MAIN(tst_HostPathInput)
#include "tst_HostPathInput.moc"
