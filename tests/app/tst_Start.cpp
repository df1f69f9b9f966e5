/*
 * Tests the start-up helpers. MakeProgramFolder ends a folder with a backslash. FillAppValues
 * takes a Platform and a drive root and fills in the version, program file name, program folder,
 * configuration paths and desktop path. ConfigHostPathFor falls back to the user's configuration
 * folder when the program folder cannot be used. initTestCase points HOME at a private temporary
 * folder that all tests share; the desktop test moves HOME to a test drive and sets it back at the
 * end.
 */
#include "app/Start.h"
#include "config/AppValues.h"
#include "platform/Platform.h"
#include "tests/support/TestDrives.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class tst_Start : public QObject
{
    Q_OBJECT

private slots:
    // HOME points at the private folder, and XDG_CONFIG_HOME is removed so it cannot override it.
    // The generic configuration location therefore resolves under this test's home.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_home.isValid());
        qputenv("HOME", m_home.path().toUtf8());
        qunsetenv("XDG_CONFIG_HOME");
    }

    void programFolder_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("programFolder");
        // A bare drive gets its backslash, a root that already has one is left as it is, and a
        // folder gains a trailing backslash.
        QTest::newRow("drive root without backslash") << "C:"
                                                      << "C:\\";
        QTest::newRow("drive root with backslash") << "C:\\"
                                                   << "C:\\";
        QTest::newRow("folder") << "C:\\Vaultrix"
                                << "C:\\Vaultrix\\";
    }

    void programFolder()
    {
        QFETCH(QString, folder);
        QFETCH(QString, programFolder);
        QCOMPARE(MakeProgramFolder(folder), programFolder);
    }

    void valuesAtDriveRoot()
    {
        TestDrives drives;
        // The variable is cleared before each check that derives a configuration location, so a
        // value left in the environment cannot reach the result.
        qunsetenv("VAULTRIX_CONFIG");
        Platform platform(drives.Table());
        AppValues values;
        // The host root of drive C stands as the program's folder, so the expected program folder
        // is "C:\".
        FillAppValues(values, platform, drives.Root(QLatin1Char('C')));
        QCOMPARE(values.AppVersion, QStringLiteral("%1.%2.%3")
                                        .arg(VX_VERSION_MAJOR)
                                        .arg(VX_VERSION_MINOR)
                                        .arg(VX_VERSION_PATCH));
        // The file name is built from VersionDigits, so this holds for whatever digits
        // FillAppValues put in that field.
        QCOMPARE(values.ProgramFileName,
                 QStringLiteral("vx") + values.VersionDigits + QStringLiteral(".exe"));
        QCOMPARE(values.ProgramFolder, QStringLiteral("C:\\"));
        // ConfigPath is the drive-letter form the program shows, while ConfigHostPath is the real
        // file on the host.
        QCOMPARE(values.ConfigPath, QStringLiteral("C:\\VxConfig.ini"));
        // A writable program folder holds its own configuration file.
        QCOMPARE(values.ConfigHostPath,
                 QDir(drives.Root(QLatin1Char('C'))).filePath(QStringLiteral("VxConfig.ini")));
    }

    void configOutright()
    {
        TestDrives drives;
        QCOMPARE(ConfigHostPathFor(drives.Root(QLatin1Char('C'))), drives.ConfigHostPath());
    }

    void configInUserFolderWhenProgramFolderUnusable()
    {
        TestDrives drives;
        qunsetenv("VAULTRIX_CONFIG");
        // A folder that does not exist cannot hold the configuration, so the path falls back to a
        // subfolder of the generic configuration location.
        const QString strPath = ConfigHostPathFor(drives.Base() + QStringLiteral("/missing"));
        QCOMPARE(strPath, QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                              QStringLiteral("/Vaultrix/VxConfig.ini"));
        // ConfigHostPathFor creates the fallback folder as well as naming it.
        QVERIFY(QDir(QFileInfo(strPath).path()).exists());
    }

    void missingDesktopGivesEmpty()
    {
        TestDrives drives;
        qunsetenv("VAULTRIX_CONFIG");
        // HOME becomes the host path of C:\home, which has no Desktop folder yet, so DesktopPath
        // must come out empty.
        const QString strHome = drives.MakeDir(QStringLiteral("C:\\home"));
        qputenv("HOME", strHome.toUtf8());
        Platform platform(drives.Table());
        AppValues values;
        FillAppValues(values, platform, drives.Root(QLatin1Char('C')));
        QCOMPARE(values.DesktopPath, QString());

        drives.MakeDir(QStringLiteral("C:\\home\\Desktop"));
        // The same values object is filled again; DesktopPath is overwritten and given back in its
        // drive-letter form.
        FillAppValues(values, platform, drives.Root(QLatin1Char('C')));
        QCOMPARE(values.DesktopPath, QStringLiteral("C:\\home\\Desktop"));
        // HOME is restored, because later tests rely on the private home that initTestCase set.
        qputenv("HOME", m_home.path().toUtf8());
    }

private:
    // The folder lives as long as the test object, so HOME stays valid across every test.
    QTemporaryDir m_home;
};

QTEST_GUILESS_MAIN(tst_Start)
#include "tst_Start.moc"
