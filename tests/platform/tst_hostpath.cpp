// A drive-letter path resolved once must say what the path says each time it is mapped:
// the same kind, the same host bytes, the same refusal of a drive that is not there.

#include "platform/FileError.h"
#include "platform/Platform.h"
#include "tests/support/TestDrives.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

class TestHostPath : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void KindAgreesWithTheText_data();
    void KindAgreesWithTheText();
    void DriveNotReadyIsRefused();
};

void TestHostPath::KindAgreesWithTheText_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("kind");
    QTest::newRow("file") << QStringLiteral("C:\\Docs\\a.txt") << 2;
    QTest::newRow("folder") << QStringLiteral("C:\\Docs") << 1;
    QTest::newRow("missing") << QStringLiteral("C:\\Docs\\none.txt") << 0;
    QTest::newRow("missing folder above") << QStringLiteral("C:\\None\\a.txt") << 0;
    QTest::newRow("other case") << QStringLiteral("C:\\DOCS\\A.TXT") << 2;
    QTest::newRow("drive root") << QStringLiteral("C:\\") << 0;
    QTest::newRow("trailing backslash") << QStringLiteral("C:\\Docs\\") << 0;
    QTest::newRow("dot dot") << QStringLiteral("C:\\Docs\\..") << 0;
    // A link is an item of its own, never what it points at.
    QTest::newRow("link to a folder") << QStringLiteral("C:\\Docs\\link") << 2;
    QTest::newRow("wildcard") << QStringLiteral("C:\\Docs\\*.txt") << 0;
}

void TestHostPath::KindAgreesWithTheText()
{
    QFETCH(QString, path);
    QFETCH(int, kind);
    TestDrives drives;
    drives.WriteFile(QStringLiteral("C:\\Docs\\a.txt"), "a");
    QVERIFY(QFile::link(drives.Host(QStringLiteral("C:\\Docs")),
                        drives.Host(QStringLiteral("C:\\Docs")) + QStringLiteral("/link")));
    Platform platform(drives.Table());

    HostPath resolved;
    try {
        resolved = platform.Resolve(path);
    } catch (const FileError&) {
    }
    QCOMPARE(platform.PathKind(resolved), kind);
    if (path.contains(QLatin1Char('*')))
        return; // the text's kind of a wildcard is that of its first match
    QCOMPARE(platform.PathKind(path), kind);
    if (resolved.IsValid()) {
        QCOMPARE(resolved.host, DriveTable::EncodeHostPath(platform.HostPathOf(path)));
        QCOMPARE(resolved.dos, path);
        QCOMPARE(resolved.drive, QLatin1Char('C'));
        QCOMPARE(resolved.driveType, platform.GetDriveType(path));
    }
}

void TestHostPath::DriveNotReadyIsRefused()
{
    TestDrives drives(QStringLiteral("C;B:absent"));
    Platform platform(drives.Table());
    int intCode = 0;
    try {
        platform.Resolve(QStringLiteral("B:\\Backup"));
    } catch (const FileError& error) {
        intCode = error.code;
    }
    QCOMPARE(intCode, int(FileErrorCode::DiskNotReady));
    QCOMPARE(platform.PathKind(HostPath()), 0);
}

QTEST_GUILESS_MAIN(TestHostPath)
#include "tst_hostpath.moc"
