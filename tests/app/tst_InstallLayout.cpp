/*
 * Tests where HelpFilePath finds the user guide and where ConfigHostPathFor puts VxConfig.ini,
 * using folder trees built in fresh temporary folders. Each data-driven case builds a tree with
 * Lay, passes the program's folder under that root, and compares the result with a path built from
 * the same root. initTestCase must run first. It turns on QStandardPaths test mode and points HOME
 * and XDG_DATA_DIRS into m_home, so the expected paths come from the test rather than the machine.
 */
#include "app/HelpFile.h"
#include "app/Start.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// Where the program finds its user guide and keeps its configuration, on real folder trees
// laid out as a portable copy, an installed program and a build.
class tst_InstallLayout : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, so the HOME set in initTestCase stays a real folder for
    // every case.
    QTemporaryDir m_home;

    static void Write(const QString& strPath)
    {
        // QFile::open does not create folders, so the parent path is made first.
        QDir().mkpath(QFileInfo(strPath).path());
        QFile file(strPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<html></html>\n");
    }

    // Builds the folders and files named in strLayout ("usr/bin/;usr/share/vaultrix/help.html")
    // under root; a name ending in '/' is a folder.
    static void Lay(const QString& strRoot, const QString& strLayout)
    {
        for (const QString& strItem : strLayout.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            // A trailing '/' makes a folder: "usr/bin/help.html/" yields a folder named help.html,
            // which is what the row at 70 relies on.
            if (strItem.endsWith(QLatin1Char('/')))
                QVERIFY(QDir().mkpath(strRoot + QLatin1Char('/') + strItem));
            else
                Write(strRoot + QLatin1Char('/') + strItem);
        }
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_home.isValid());
        qputenv("HOME", m_home.path().toUtf8());
        // Cleared so values from the surrounding shell cannot reach the code under test.
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("VAULTRIX_CONFIG");
        // The desktop's data folders must not offer a guide of an installed copy here.
        qputenv("XDG_DATA_DIRS", (m_home.path() + QStringLiteral("/no-data")).toUtf8());
    }

    void helpFile_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("found");
        QTest::newRow("portable copy") << "app/;app/help.html"
                                       << "app"
                                       << "app/help.html";
        QTest::newRow("installed under a prefix") << "usr/bin/;usr/share/vaultrix/help.html"
                                                  << "usr/bin"
                                                  << "usr/share/vaultrix/help.html";
        // Both guides exist here, and the one beside the program must win over the one in the data
        // folder.
        QTest::newRow("the program's own copy first")
            << "usr/bin/help.html;usr/share/vaultrix/help.html"
            << "usr/bin"
            << "usr/bin/help.html";
        // The data folder exists but holds no guide, so an empty result is expected.
        QTest::newRow("data folder without the guide") << "usr/bin/;usr/share/vaultrix/"
                                                       << "usr/bin"
                                                       << "";
        QTest::newRow("a folder named help.html is no guide")
            << "usr/bin/help.html/;usr/share/vaultrix/help.html/"
            << "usr/bin"
            << "";
        QTest::newRow("nowhere") << "app/"
                                 << "app"
                                 << "";
    }

    void helpFile()
    {
        QFETCH(QString, layout);
        QFETCH(QString, program);
        QFETCH(QString, found);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        Lay(root.path(), layout);
        // An empty found column means a null QString is expected, as in "nowhere", where app/
        // holds no help.html.
        const QString strExpected = found.isEmpty() ? QString() : QDir(root.path()).filePath(found);
        QCOMPARE(HelpFilePath(QDir(root.path()).filePath(program)), strExpected);
    }

    void helpFileInDesktopDataFolders()
    {
        // A program started through a link elsewhere still finds the installed guide.
        QTemporaryDir root;
        QVERIFY(root.isValid());
        Lay(root.path(), QStringLiteral("bin/;share/vaultrix/help.html"));
        const QByteArray oldDirs = qgetenv("XDG_DATA_DIRS");
        qputenv("XDG_DATA_DIRS", (root.path() + QStringLiteral("/share")).toUtf8());
        // "/elsewhere" does not exist, so only XDG_DATA_DIRS can lead to the guide.
        const QString strFound = HelpFilePath(root.path() + QStringLiteral("/elsewhere"));
        // Restored before QCOMPARE, because a failing QCOMPARE returns at once and would leave the
        // variable pointing into a deleted root.
        qputenv("XDG_DATA_DIRS", oldDirs);
        QCOMPARE(strFound, root.path() + QStringLiteral("/share/vaultrix/help.html"));
    }

    void configLocation_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("program");
        QTest::addColumn<bool>("beside");
        QTest::newRow("portable copy keeps it beside itself") << "app/"
                                                              << "app" << true;
        // Writable here as it is for root, or for an install into the user's own prefix.
        QTest::newRow("installed program uses the user's folder")
            << "usr/bin/;usr/share/vaultrix/help.html"
            << "usr/bin" << false;
    }

    void configLocation()
    {
        QFETCH(QString, layout);
        QFETCH(QString, program);
        QFETCH(bool, beside);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        Lay(root.path(), layout);
        const QString strProgram = QDir(root.path()).filePath(program);
        // A portable copy expects VxConfig.ini in its own folder. Otherwise it expects
        // Vaultrix/VxConfig.ini under GenericConfigLocation, which test mode places beneath the
        // temporary HOME.
        const QString strExpected =
            beside ? strProgram + QStringLiteral("/VxConfig.ini")
                   : QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                         QStringLiteral("/Vaultrix/VxConfig.ini");
        QCOMPARE(ConfigHostPathFor(strProgram), strExpected);
    }
};

// No widgets are created, so a GUI-less application is enough.
QTEST_GUILESS_MAIN(tst_InstallLayout)
#include "tst_InstallLayout.moc"
