#include "config/VersionSettings.h"
#include "display/EntryState.h"
#include "engine/PathFunctions.h"
#include "engine/VersionRestore.h"
#include "engine/Versions.h"
#include "platform/CopyVerify.h"
#include "platform/NarrowDrive.h"
#include "platform/VolumeStore.h"
#include "tests/engine/EngineFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <sys/stat.h>
#include <sys/statvfs.h>

// Versions of replaced copies on a real drive table: what an update keeps beside the
// backup folder, how it is pruned, what a crash between the move and the new copy leaves,
// and that a version restores as it was.
class tst_Versions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void cleanup() { Versions::AfterMove = nullptr; }

    void NamesRoundTrip_data();
    void NamesRoundTrip();
    void FiveUpdatesKeepThree();
    void DaysPruneByAge_data();
    void DaysPruneByAge();
    void FolderUpdateKeepsReplacedFiles();
    void VersionsOffWriteNothingBeside_data();
    void VersionsOffWriteNothingBeside();
    void CrashBetweenMoveAndCopy_data();
    void CrashBetweenMoveAndCopy();
    void FailedCopyPutsTheCopyBack();
    void OtherFileSystemKeepsTheCopy();
    void VersionRestoresByteForByte_data();
    void VersionRestoresByteForByte();
    void DeclinedRestoreChangesNothing();
    void NamesANarrowDriveRefuses_data();
    void NamesANarrowDriveRefuses();
    void AgeCountsFromReplacement_data();
    void AgeCountsFromReplacement();
    void LongNamesKeepVersions_data();
    void LongNamesKeepVersions();
    void CaseTwinsOnExfat_data();
    void CaseTwinsOnExfat();
    void FailedUpdatePutsEveryCopyBack_data();
    void FailedUpdatePutsEveryCopyBack();
    void AreaLinkedIntoSourceIsNotWritten();
    void CopyThatCannotGoBackIsReported();
    void OldCopyIsBackWhileTheUserIsAsked_data();
    void OldCopyIsBackWhileTheUserIsAsked();

private:
    static QByteArray Read(const QString& strHost);
    static void TurnOn(EngineFixture& fx, int intKeep, int intDays);
    static std::unique_ptr<QTemporaryDir> OnExfat(EngineFixture& fx, QString* pstrSkip);
};

QByteArray tst_Versions::Read(const QString& strHost)
{
    QFile file(strHost);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void tst_Versions::TurnOn(EngineFixture& fx, int intKeep, int intDays)
{
    VersionSettings s;
    s.bVersions = true;
    s.intKeep = intKeep;
    s.intDays = intDays;
    QVERIFY(WriteVersionSettings(fx.config, QStringLiteral("D:\\Backup"), s));
}

// Puts drive D of the fixture on the real exFAT drive scripts/test mounts; the reason to
// skip when there is none.
std::unique_ptr<QTemporaryDir> tst_Versions::OnExfat(EngineFixture& fx, QString* pstrSkip)
{
    const QByteArray mount = qgetenv("VX_TEST_EXFAT_DIR");
    if (mount.isEmpty()) {
        *pstrSkip = QStringLiteral("no exFAT drive: VX_TEST_EXFAT_DIR is set by scripts/test "
                                   "when it runs as root on a machine with loop devices and FUSE");
        return nullptr;
    }
    auto stick =
        std::make_unique<QTemporaryDir>(QString::fromUtf8(mount) + QStringLiteral("/run-XXXXXX"));
    const QString strRoot = fx.drives.Root(QLatin1Char('D'));
    if (!stick->isValid() || !QDir(strRoot).removeRecursively() ||
        !QFile::link(stick->path(), strRoot)) {
        *pstrSkip = QStringLiteral("the exFAT drive cannot be written by the test user");
        return nullptr;
    }
    return stick;
}

void tst_Versions::NamesRoundTrip_data()
{
    QTest::addColumn<QByteArray>("copyName");
    QTest::addColumn<int>("serial");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("extension kept")
        << QByteArray("a.txt") << 1 << QByteArray("a 2026-12-01 100000.txt");
    QTest::newRow("no extension") << QByteArray("Makefile") << 1
                                  << QByteArray("Makefile 2026-12-01 100000");
    QTest::newRow("hidden file") << QByteArray(".bashrc") << 1
                                 << QByteArray(".bashrc 2026-12-01 100000");
    QTest::newRow("two dots") << QByteArray("a.tar.gz") << 1
                              << QByteArray("a.tar 2026-12-01 100000.gz");
    QTest::newRow("second of one time")
        << QByteArray("a.txt") << 2 << QByteArray("a 2026-12-01 100000 (2).txt");
    // The name a drive takes is at most 255 bytes: the stem gives way, the time stays.
    QTest::newRow("238 bytes") << QByteArray(234, 'n') + ".txt" << 1
                               << QByteArray(233, 'n') + " 2026-12-01 100000.txt";
    QTest::newRow("255 bytes, second of one time")
        << QByteArray(251, 'n') + ".txt" << 2
        << QByteArray(229, 'n') + " 2026-12-01 100000 (2).txt";
    // Cut between characters, never inside one.
    QTest::newRow("three-byte characters")
        << QByteArray("\xe6\x96\x87").repeated(80) + ".txt" << 1
        << QByteArray("\xe6\x96\x87").repeated(77) + " 2026-12-01 100000.txt";
    QTest::newRow("long extension")
        << QByteArray("a.") + QByteArray(250, 'x') << 1
        << QByteArray("a.") + QByteArray(235, 'x') + " 2026-12-01 100000";
}

void tst_Versions::NamesRoundTrip()
{
    QFETCH(QByteArray, copyName);
    QFETCH(int, serial);
    QFETCH(QByteArray, expected);
    const QDateTime dt(QDate(2026, 12, 1), QTime(10, 0, 0));
    const QByteArray name = Versions::VersionName(copyName, dt, serial);
    QCOMPARE(name, expected);
    QVERIFY(name.size() <= 255);
    // No colon: the name goes onto FAT and exFAT sticks as it stands.
    QVERIFY(!name.contains(':'));
    QCOMPARE(Versions::TimeOfVersion(copyName, name), dt);
    // Names that are not versions of this copy are never taken for one (nor pruned).
    QVERIFY(!Versions::TimeOfVersion(copyName, copyName).isValid());
    QVERIFY(!Versions::TimeOfVersion(copyName, "x" + name).isValid());
    QVERIFY(
        !Versions::TimeOfVersion(copyName, Versions::VersionName(copyName, dt) + ".bak").isValid());
    QVERIFY(!Versions::TimeOfVersion(copyName, "x" + copyName.left(copyName.size() - 30) +
                                                   " 2026-12-01 100000.txt")
                 .isValid());
}

// Five updates of a changed file with three versions kept: the three newest replaced
// copies remain, each as it was, named after the backup that held it.
void tst_Versions::FiveUpdatesKeepThree()
{
    EngineFixture fx;
    TurnOn(fx, 3, 0);
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    const QString strSource = QStringLiteral("C:\\Docs\\a.txt");
    fx.drives.WriteFile(strSource, "v0");
    const int i = fx.AddEntry(QStringLiteral("a.txt"), strSource, QStringLiteral("D:\\Backup"));
    fx.BackupEntry(i);
    // Each backup's time as its record says it.
    auto recorded = [&] { return ParseDateTimeText(fx.Fields(i).BackupDate); };
    QList<QDateTime> lstBackups{recorded()};
    for (int n = 1; n <= 5; ++n) {
        fx.clock.Advance(3600);
        fx.drives.WriteFile(strSource, "version " + QByteArray::number(n));
        fx.BackupEntry(i);
        lstBackups << recorded();
        QCOMPARE(fx.prompter.Boxes().size(), 0);
    }
    const EntryFields f = fx.Fields(i);
    QCOMPARE(Read(fx.drives.Host(f.BackupPath)), QByteArray("version 5"));
    // Beside the backup folder, never inside it.
    const QString strFolder = fx.drives.Host(QStringLiteral("D:\\Backup.versions\\Docs\\a.txt"));
    QStringList lstNames = QDir(strFolder).entryList(QDir::Files, QDir::Name);
    const QStringList lstExpected{
        QStringLiteral("a ") + lstBackups[2].toString(QStringLiteral("yyyy-MM-dd HHmmss")) +
            QStringLiteral(".txt"),
        QStringLiteral("a ") + lstBackups[3].toString(QStringLiteral("yyyy-MM-dd HHmmss")) +
            QStringLiteral(".txt"),
        QStringLiteral("a ") + lstBackups[4].toString(QStringLiteral("yyyy-MM-dd HHmmss")) +
            QStringLiteral(".txt")};
    QCOMPARE(lstNames, lstExpected);
    QCOMPARE(QDir(fx.drives.Host(QStringLiteral("D:\\Backup\\Docs"))).entryList(QDir::Files),
             QStringList{QStringLiteral("a.txt")});

    const std::vector<VersionFile> lstVersions = Versions::ListVersions(fx.platform, f);
    QCOMPARE(int(lstVersions.size()), 3);
    for (int n = 0; n < 3; ++n) {
        // Newest first: the copy the last update replaced held "version 4".
        QCOMPARE(lstVersions[n].dtTime, lstBackups[4 - n]);
        QCOMPARE(Read(QString::fromUtf8(lstVersions[n].hostPath)),
                 "version " + QByteArray::number(4 - n));
        QCOMPARE(lstVersions[n].lngSize, qint64(9));
        QVERIFY(lstVersions[n].strRelative.isEmpty());
        QCOMPARE(fx.drives.Host(lstVersions[n].strPath),
                 QString::fromUtf8(lstVersions[n].hostPath));
    }
}

void tst_Versions::DaysPruneByAge_data()
{
    QTest::addColumn<int>("daysLater");
    QTest::addColumn<int>("remaining");
    // Versions from the backups of day 0, 10 and 20 (replaced on days 10, 20, 30).
    QTest::newRow("all young") << 30 << 3;
    QTest::newRow("one past the limit") << 55 << 2;
    QTest::newRow("all past the limit") << 90 << 0;
}

void tst_Versions::DaysPruneByAge()
{
    QFETCH(int, daysLater);
    QFETCH(int, remaining);
    EngineFixture fx;
    TurnOn(fx, 0, 40);
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    const QString strSource = QStringLiteral("C:\\a.txt");
    const QDateTime dtStart = fx.clock.Now();
    fx.drives.WriteFile(strSource, "v0");
    const int i = fx.AddEntry(QStringLiteral("a.txt"), strSource, QStringLiteral("D:\\Backup"));
    fx.BackupEntry(i);
    for (int n = 1; n <= 3; ++n) {
        fx.clock.Set(dtStart.addDays(10 * n));
        fx.drives.WriteFile(strSource, "v" + QByteArray::number(n));
        fx.BackupEntry(i);
    }
    QCOMPARE(int(Versions::ListVersions(fx.platform, fx.Fields(i)).size()), 3);
    // A later backup that copies nothing still prunes.
    fx.clock.Set(dtStart.addDays(daysLater));
    fx.BackupEntry(i);
    const std::vector<VersionFile> lstLeft = Versions::ListVersions(fx.platform, fx.Fields(i));
    QCOMPARE(int(lstLeft.size()), remaining);
    // Each is dated by the backup that last held it, and aged from the next one.
    for (const VersionFile& v : lstLeft)
        QVERIFY(v.dtTime.addDays(10) >= fx.clock.Now().addDays(-40));
    // The area folder of a file whose versions are all gone goes too.
    if (remaining == 0)
        QVERIFY(!QFileInfo::exists(fx.drives.Host(QStringLiteral("D:\\Backup.versions\\a.txt"))));
    QCOMPARE(Read(fx.drives.Host(fx.Fields(i).BackupPath)), QByteArray("v3"));
}

// A folder update keeps the files it replaces, each in the folder of its own path; the
// files it only adds leave no version.
void tst_Versions::FolderUpdateKeepsReplacedFiles()
{
    EngineFixture fx;
    TurnOn(fx, 5, 0);
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    fx.drives.WriteFile(QStringLiteral("C:\\Docs\\a.txt"), "a0");
    fx.drives.WriteFile(QStringLiteral("C:\\Docs\\sub\\b.txt"), "b0");
    const int i = fx.AddEntry(QStringLiteral("Docs"), QStringLiteral("C:\\Docs"),
                              QStringLiteral("D:\\Backup"));
    fx.BackupEntry(i);
    const QDateTime dtFirst = fx.clock.Now();
    fx.clock.Advance(120);
    fx.drives.WriteFile(QStringLiteral("C:\\Docs\\sub\\b.txt"), "b1");
    fx.drives.WriteFile(QStringLiteral("C:\\Docs\\new.txt"), "n");
    fx.BackupEntry(i);
    QCOMPARE(fx.prompter.Boxes().size(), 0);
    QCOMPARE(DecideEntryState(fx.platform, fx.catalogue.Record(i)).state, EntryState::Normal);

    const std::vector<VersionFile> lstVersions = Versions::ListVersions(fx.platform, fx.Fields(i));
    QCOMPARE(int(lstVersions.size()), 1);
    QCOMPARE(lstVersions[0].strRelative, QStringLiteral("sub\\b.txt"));
    QCOMPARE(lstVersions[0].dtTime, dtFirst);
    QCOMPARE(lstVersions[0].strPath, QStringLiteral("D:\\Backup.versions\\Docs\\sub\\b.txt\\b ") +
                                         dtFirst.toString(QStringLiteral("yyyy-MM-dd HHmmss")) +
                                         QStringLiteral(".txt"));
    QCOMPARE(Read(fx.drives.Host(lstVersions[0].strPath)), QByteArray("b0"));
    QCOMPARE(Read(fx.drives.Host(QStringLiteral("D:\\Backup\\Docs\\sub\\b.txt"))),
             QByteArray("b1"));
}

void tst_Versions::VersionsOffWriteNothingBeside_data()
{
    QTest::addColumn<QString>("setting");
    QTest::newRow("no key") << QString();
    QTest::newRow("verification only") << QStringLiteral("-1,5,1");
}

void tst_Versions::VersionsOffWriteNothingBeside()
{
    QFETCH(QString, setting);
    EngineFixture fx;
    if (!setting.isEmpty()) {
        VersionSettings s;
        QVERIFY(VersionSettings::FromText(setting, s));
        QVERIFY(WriteVersionSettings(fx.config, QStringLiteral("D:\\Backup"), s));
    }
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    fx.drives.WriteFile(QStringLiteral("C:\\Docs\\a.txt"), "a0");
    fx.drives.WriteFile(QStringLiteral("C:\\f.txt"), "f0");
    const int i = fx.AddEntry(QStringLiteral("Docs"), QStringLiteral("C:\\Docs"),
                              QStringLiteral("D:\\Backup"));
    const int j = fx.AddEntry(QStringLiteral("f.txt"), QStringLiteral("C:\\f.txt"),
                              QStringLiteral("D:\\Backup"));
    fx.BackupEntry(i);
    fx.BackupEntry(j);
    fx.clock.Advance(60);
    fx.drives.WriteFile(QStringLiteral("C:\\Docs\\a.txt"), "a1");
    fx.drives.WriteFile(QStringLiteral("C:\\f.txt"), "f1");
    fx.BackupEntry(i);
    fx.BackupEntry(j);
    QCOMPARE(QDir(fx.drives.Host(QStringLiteral("D:\\")))
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral("Backup")});
    QCOMPARE(Read(fx.drives.Host(QStringLiteral("D:\\Backup\\Docs\\a.txt"))), QByteArray("a1"));
    QCOMPARE(Read(fx.drives.Host(QStringLiteral("D:\\Backup\\f.txt"))), QByteArray("f1"));
}

void tst_Versions::CrashBetweenMoveAndCopy_data()
{
    QTest::addColumn<bool>("folder");
    QTest::newRow("file entry") << false;
    QTest::newRow("file in a folder entry") << true;
}

// At the moment between the move and the new copy (where a crash could stop the backup),
// the old copy is whole in the versions area and the entry does not show as current.
void tst_Versions::CrashBetweenMoveAndCopy()
{
    QFETCH(bool, folder);
    EngineFixture fx;
    TurnOn(fx, 5, 0);
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    const QString strSource = folder ? QStringLiteral("C:\\Docs") : QStringLiteral("C:\\a.txt");
    const QString strFile = folder ? QStringLiteral("C:\\Docs\\a.txt") : strSource;
    fx.drives.WriteFile(strFile, "old");
    const int i = fx.AddEntry(LastPathPart(strSource), strSource, QStringLiteral("D:\\Backup"));
    fx.BackupEntry(i);
    const QString strCopy =
        folder ? QStringLiteral("D:\\Backup\\Docs\\a.txt") : QStringLiteral("D:\\Backup\\a.txt");
    const QString strVersion = (folder ? QStringLiteral("D:\\Backup.versions\\Docs\\a.txt\\a ")
                                       : QStringLiteral("D:\\Backup.versions\\a.txt\\a ")) +
                               fx.clock.Now().toString(QStringLiteral("yyyy-MM-dd HHmmss")) +
                               QStringLiteral(".txt");
    fx.clock.Advance(60);
    fx.drives.WriteFile(strFile, "new content");
    int intCalls = 0;
    Versions::AfterMove = [&](const QString& strMoved) {
        ++intCalls;
        QCOMPARE(strMoved, strCopy);
        QCOMPARE(Read(fx.drives.Host(strVersion)), QByteArray("old"));
        QVERIFY(!QFileInfo::exists(fx.drives.Host(strCopy)));
        QVERIFY(DecideEntryState(fx.platform, fx.catalogue.Record(i)).state != EntryState::Normal);
    };
    fx.BackupEntry(i);
    QCOMPARE(intCalls, 1);
    QCOMPARE(Read(fx.drives.Host(strCopy)), QByteArray("new content"));
    QCOMPARE(Read(fx.drives.Host(strVersion)), QByteArray("old"));
    QCOMPARE(DecideEntryState(fx.platform, fx.catalogue.Record(i)).state, EntryState::Normal);
}

// A replacement that does not arrive (the user cancels the copy) puts the old copy back:
// the record still describes the copy in place, and no version claims a replacement.
void tst_Versions::FailedCopyPutsTheCopyBack()
{
    EngineFixture fx;
    TurnOn(fx, 5, 0);
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    fx.drives.WriteFile(QStringLiteral("C:\\a.txt"), "old");
    const int i = fx.AddEntry(QStringLiteral("a.txt"), QStringLiteral("C:\\a.txt"),
                              QStringLiteral("D:\\Backup"));
    fx.BackupEntry(i);
    const QString strRecord = fx.catalogue.Record(i);
    fx.clock.Advance(60);
    fx.drives.WriteFile(QStringLiteral("C:\\a.txt"), "new content");
    fx.platform.bAbortCopies = true;
    fx.BackupEntry(i);
    QCOMPARE(fx.catalogue.Record(i), strRecord);
    QCOMPARE(Read(fx.drives.Host(QStringLiteral("D:\\Backup\\a.txt"))), QByteArray("old"));
    QCOMPARE(int(Versions::ListVersions(fx.platform, fx.Fields(i)).size()), 0);
}

// The versions area on another file system: no copying behind the user's back; the update
// of that file fails with a message and its copy stays.
void tst_Versions::OtherFileSystemKeepsTheCopy()
{
    EngineFixture fx;
    TurnOn(fx, 5, 0);
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    QTemporaryDir elsewhere(QStringLiteral("/dev/shm/vx-versions-XXXXXX"));
    struct stat stShm, stDrive;
    if (!elsewhere.isValid() || stat(elsewhere.path().toUtf8().constData(), &stShm) != 0 ||
        stat(fx.drives.Host(QStringLiteral("D:\\Backup")).toUtf8().constData(), &stDrive) != 0 ||
        stShm.st_dev == stDrive.st_dev)
        QSKIP("needs a second file system at /dev/shm");
    QVERIFY(QFile::link(elsewhere.path(), fx.drives.Host(QStringLiteral("D:\\Backup.versions"))));
    fx.drives.WriteFile(QStringLiteral("C:\\a.txt"), "old");
    const int i = fx.AddEntry(QStringLiteral("a.txt"), QStringLiteral("C:\\a.txt"),
                              QStringLiteral("D:\\Backup"));
    fx.BackupEntry(i);
    const QString strRecord = fx.catalogue.Record(i);
    fx.clock.Advance(60);
    fx.drives.WriteFile(QStringLiteral("C:\\a.txt"), "new content");
    fx.prompter.Answer(Msg::OK);
    fx.BackupEntry(i);
    QCOMPARE(fx.prompter.Boxes().size(), 1);
    QVERIFY(fx.prompter.Boxes().at(0).text.contains(QStringLiteral("D:\\Backup\\a.txt")));
    QCOMPARE(Read(fx.drives.Host(QStringLiteral("D:\\Backup\\a.txt"))), QByteArray("old"));
    QCOMPARE(fx.catalogue.Record(i), strRecord);
    QVERIFY(fx.ArchiveSet(QStringLiteral("C:\\a.txt")));
    QCOMPARE(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList());
}

void tst_Versions::VersionRestoresByteForByte_data()
{
    QTest::addColumn<bool>("folder");
    QTest::addColumn<bool>("sourceGone");
    QTest::newRow("file entry") << false << false;
    QTest::newRow("file entry, source deleted") << false << true;
    QTest::newRow("file in a folder entry") << true << false;
}

void tst_Versions::VersionRestoresByteForByte()
{
    QFETCH(bool, folder);
    QFETCH(bool, sourceGone);
    EngineFixture fx;
    TurnOn(fx, 5, 0);
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    const QString strSource = folder ? QStringLiteral("C:\\Docs") : QStringLiteral("C:\\a.bin");
    const QString strFile = folder ? QStringLiteral("C:\\Docs\\sub\\a.bin") : strSource;
    QByteArray good;
    for (int n = 0; n < 70000; ++n)
        good += char(n * 7 % 251);
    fx.drives.WriteFile(strFile, good);
    const int i = fx.AddEntry(LastPathPart(strSource), strSource, QStringLiteral("D:\\Backup"));
    fx.BackupEntry(i);
    // Emptied by mistake, then backed up: only the version holds the good content.
    fx.clock.Advance(60);
    fx.drives.WriteFile(strFile, QByteArray());
    fx.BackupEntry(i);
    if (sourceGone)
        QVERIFY(QFile::remove(fx.drives.Host(strFile)));
    const std::vector<VersionFile> lstVersions = Versions::ListVersions(fx.platform, fx.Fields(i));
    QCOMPARE(int(lstVersions.size()), 1);
    QCOMPARE(VersionTargetPath(fx.Fields(i), lstVersions[0]), strFile);
    fx.prompter.Clear();
    fx.prompter.Answer(Msg::OK);
    QCOMPARE(RestoreVersion(fx.engine.Context, fx.Fields(i), lstVersions[0]), -1);
    QCOMPARE(Read(fx.drives.Host(strFile)), good);
    // The question names the file; the emptied file went to the trash, as a restore's does.
    QVERIFY(fx.prompter.Boxes().size() >= 1);
    QCOMPARE(fx.prompter.Boxes().at(0).icon, int(Msg::Question));
    QVERIFY(fx.prompter.Boxes().at(0).text.contains(folder ? QStringLiteral("Docs\\sub\\a.bin")
                                                           : QStringLiteral("a.bin")));
    // The restored file differs from the current copy: the next backup copies it and keeps
    // the emptied copy as a version.
    QVERIFY(fx.ArchiveSet(strFile));
    // No private folder of the restore is left beside the file.
    QCOMPARE(QDir(QFileInfo(fx.drives.Host(strFile)).path())
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral("a.bin")});
    QCOMPARE(Read(QString::fromUtf8(lstVersions[0].hostPath)), good);
}

void tst_Versions::DeclinedRestoreChangesNothing()
{
    EngineFixture fx;
    TurnOn(fx, 5, 0);
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    fx.drives.WriteFile(QStringLiteral("C:\\a.txt"), "old");
    const int i = fx.AddEntry(QStringLiteral("a.txt"), QStringLiteral("C:\\a.txt"),
                              QStringLiteral("D:\\Backup"));
    fx.BackupEntry(i);
    fx.clock.Advance(60);
    fx.drives.WriteFile(QStringLiteral("C:\\a.txt"), "new");
    fx.BackupEntry(i);
    const QStringList lstBefore = TreeSnapshot(fx.drives.Base());
    fx.prompter.Answer(Msg::Cancel);
    QCOMPARE(RestoreVersion(fx.engine.Context, fx.Fields(i),
                            Versions::ListVersions(fx.platform, fx.Fields(i)).at(0)),
             0);
    QCOMPARE(TreeSnapshot(fx.drives.Base()), lstBefore);
}

void tst_Versions::NamesANarrowDriveRefuses_data()
{
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QString>("below"); // where the file lies below the refused name
    QTest::newRow("file entry") << false << QString();
    QTest::newRow("file in a folder entry") << true << QString();
    QTest::newRow("file in a folder whose name is refused") << true << QStringLiteral("\\n.txt");
}

// On a stick that refuses ':' the copy stands under its substitute name: its versions are
// kept under the same substitute, listed under the source's own name, and restore there.
void tst_Versions::NamesANarrowDriveRefuses()
{
    QFETCH(bool, folder);
    QFETCH(QString, below);
    EngineFixture fx;
    qputenv("VAULTRIX_TEST_NARROW_DRIVES",
            DriveTable::EncodeHostPath(fx.drives.Root(QLatin1Char('D'))) + "=names,nocase,noxattr");
    TurnOn(fx, 5, 0);
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    const QString strName = QStringLiteral("10") + QChar(0xF022) + QStringLiteral("30 notes.txt");
    const QString strSource =
        folder ? QStringLiteral("C:\\Docs") : QStringLiteral("C:\\Docs\\") + strName;
    const QString strFile = QStringLiteral("C:\\Docs\\") + strName + below;
    fx.drives.WriteFile(strFile, "first");
    const int i = fx.AddEntry(LastPathPart(strSource), strSource, QStringLiteral("D:\\Backup"));
    fx.BackupEntry(i);
    fx.clock.Advance(60);
    fx.drives.WriteFile(strFile, "second");
    fx.BackupEntry(i);
    qunsetenv("VAULTRIX_TEST_NARROW_DRIVES");
    VolumeStore::ForgetCache();
    QCOMPARE(fx.prompter.Boxes().size(), 0);
    const std::vector<VersionFile> lstVersions = Versions::ListVersions(fx.platform, fx.Fields(i));
    QCOMPARE(int(lstVersions.size()), 1);
    QCOMPARE(Read(QString::fromUtf8(lstVersions[0].hostPath)), QByteArray("first"));
    // Neither the folder nor the version's name holds a character the stick refuses.
    const QByteArray substitute =
        NarrowDrive::Substitute(DriveTable::EncodeHostPath(DriveTable::DosNameToHost(strName)));
    QVERIFY(lstVersions[0].hostPath.contains('/' + substitute + '/'));
    QVERIFY(!lstVersions[0].hostPath.mid(lstVersions[0].hostPath.lastIndexOf('/')).contains(':'));
    QCOMPARE(VersionTargetPath(fx.Fields(i), lstVersions[0]), strFile);
    fx.prompter.Answer(Msg::OK);
    QCOMPARE(RestoreVersion(fx.engine.Context, fx.Fields(i), lstVersions[0]), -1);
    QCOMPARE(Read(fx.drives.Host(strFile)), QByteArray("first"));
}

void tst_Versions::AgeCountsFromReplacement_data()
{
    QTest::addColumn<bool>("folder");
    QTest::addColumn<bool>("narrow");
    QTest::addColumn<int>("keep");
    QTest::addColumn<int>("gap");   // days from the first backup to the one that replaces
    QTest::addColumn<int>("later"); // days from that one to a backup that copies nothing
    QTest::addColumn<int>("afterLater");
    // Versions kept for 7 days.
    QTest::newRow("file, gap past the limit") << false << false << 0 << 10 << 5 << 1;
    QTest::newRow("file, past the limit since replaced") << false << false << 0 << 10 << 8 << 0;
    QTest::newRow("folder, gap past the limit") << true << false << 0 << 30 << 6 << 1;
    QTest::newRow("folder, past the limit since replaced") << true << false << 0 << 30 << 9 << 0;
    QTest::newRow("kept by count too, gap past the limit") << false << false << 3 << 30 << 2 << 1;
    QTest::newRow("stick without attributes, gap past the limit")
        << true << true << 0 << 10 << 5 << 1;
    QTest::newRow("stick without attributes, past the limit since replaced")
        << true << true << 0 << 10 << 8 << 0;
}

// A version's age counts from the backup that replaced it: a long pause between two backups
// must not cost the only older content at the moment it is kept.
void tst_Versions::AgeCountsFromReplacement()
{
    QFETCH(bool, folder);
    QFETCH(bool, narrow);
    QFETCH(int, keep);
    QFETCH(int, gap);
    QFETCH(int, later);
    QFETCH(int, afterLater);
    EngineFixture fx;
    if (narrow)
        qputenv("VAULTRIX_TEST_NARROW_DRIVES",
                DriveTable::EncodeHostPath(fx.drives.Root(QLatin1Char('D'))) +
                    "=names,nocase,noxattr");
    const auto unset = qScopeGuard([] {
        qunsetenv("VAULTRIX_TEST_NARROW_DRIVES");
        VolumeStore::ForgetCache();
    });
    TurnOn(fx, keep, 7);
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    const QString strSource = folder ? QStringLiteral("C:\\Docs") : QStringLiteral("C:\\a.txt");
    const QString strFile = folder ? QStringLiteral("C:\\Docs\\sub\\a.txt") : strSource;
    fx.drives.WriteFile(strFile, "only older content");
    const int i = fx.AddEntry(LastPathPart(strSource), strSource, QStringLiteral("D:\\Backup"));
    fx.BackupEntry(i);
    fx.clock.Advance(qint64(gap) * 86400);
    fx.drives.WriteFile(strFile, "new");
    fx.BackupEntry(i);
    std::vector<VersionFile> lstVersions = Versions::ListVersions(fx.platform, fx.Fields(i));
    QCOMPARE(int(lstVersions.size()), 1);
    QCOMPARE(Read(QString::fromUtf8(lstVersions[0].hostPath)), QByteArray("only older content"));
    VolumeStore::ForgetCache();
    fx.clock.Advance(qint64(later) * 86400);
    fx.BackupEntry(i);
    lstVersions = Versions::ListVersions(fx.platform, fx.Fields(i));
    QCOMPARE(int(lstVersions.size()), afterLater);
    QCOMPARE(fx.prompter.Boxes().size(), 0);
    QCOMPARE(Read(fx.drives.Host(fx.Fields(i).BackupPath +
                                 (folder ? QStringLiteral("\\sub\\a.txt") : QString()))),
             QByteArray("new"));
}

void tst_Versions::LongNamesKeepVersions_data()
{
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("file, 238 bytes") << false << QByteArray(234, 'n') + ".txt";
    QTest::newRow("file, 255 bytes") << false << QByteArray(251, 'n') + ".txt";
    QTest::newRow("folder, 240 bytes") << true << QByteArray(236, 'n') + ".txt";
    QTest::newRow("folder, three-byte characters")
        << true << QByteArray("\xe6\x96\x87").repeated(84) + ".md";
}

// A name too long to take the time beside it still gets its versions, under a shorter
// name in the folder that bears the full one, and its copy is updated.
void tst_Versions::LongNamesKeepVersions()
{
    QFETCH(bool, folder);
    QFETCH(QByteArray, name);
    EngineFixture fx;
    TurnOn(fx, 5, 0);
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    const QString strName = DriveTable::HostNameToDos(DriveTable::DecodeHostPath(name));
    const QString strFile = QStringLiteral("C:\\Docs\\") + strName;
    const QString strSource = folder ? QStringLiteral("C:\\Docs") : strFile;
    fx.drives.WriteFile(strFile, "first");
    const int i = fx.AddEntry(LastPathPart(strSource), strSource, QStringLiteral("D:\\Backup"));
    fx.BackupEntry(i);
    const QDateTime dtFirst = ParseDateTimeText(fx.Fields(i).BackupDate);
    fx.clock.Advance(60);
    fx.drives.WriteFile(strFile, "second");
    fx.BackupEntry(i);
    QCOMPARE(fx.prompter.Boxes().size(), 0);
    const QString strCopy = QStringLiteral("D:\\Backup\\Docs\\") + strName;
    QCOMPARE(Read(fx.drives.Host(strCopy)), QByteArray("second"));
    QCOMPARE(DecideEntryState(fx.platform, fx.catalogue.Record(i)).state, EntryState::Normal);
    const std::vector<VersionFile> lstVersions = Versions::ListVersions(fx.platform, fx.Fields(i));
    QCOMPARE(int(lstVersions.size()), 1);
    QCOMPARE(lstVersions[0].dtTime, dtFirst);
    QCOMPARE(Read(QString::fromUtf8(lstVersions[0].hostPath)), QByteArray("first"));
    QVERIFY(lstVersions[0].hostPath.contains("/Docs/" + name + '/'));
    QCOMPARE(lstVersions[0].strRelative, folder ? strName : QString());
}

void tst_Versions::CaseTwinsOnExfat_data()
{
    QTest::addColumn<QString>("changed");
    QTest::newRow("the reported twin changes") << QStringLiteral("notes.txt");
    QTest::newRow("both change") << QStringLiteral("both");
}

// Two names a stick takes as one: the first in byte order is stored, the other reported.
// Whatever changes, the reported twin never moves or replaces the stored one's copy.
void tst_Versions::CaseTwinsOnExfat()
{
    QFETCH(QString, changed);
    EngineFixture fx;
    QString strSkip;
    const std::unique_ptr<QTemporaryDir> stick = OnExfat(fx, &strSkip);
    if (!stick)
        QSKIP(qPrintable(strSkip));
    TurnOn(fx, 5, 0);
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    // Written by their host names: a drive-letter path finds a file whatever its case.
    const QString strDocs = fx.drives.MakeDir(QStringLiteral("C:\\Docs"));
    auto write = [&](const char* pszName, const QByteArray& data) {
        QFile file(strDocs + QLatin1Char('/') + QLatin1String(pszName));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(data);
    };
    write("NOTES.TXT", "upper 0");
    write("notes.txt", "lower 0");
    const int i = fx.AddEntry(QStringLiteral("Docs"), QStringLiteral("C:\\Docs"),
                              QStringLiteral("D:\\Backup"));
    const QString strStored = fx.drives.Root(QLatin1Char('D')) + QStringLiteral("/Backup/Docs");
    auto storedNames = [&] {
        return QDir(strStored).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    };
    fx.prompter.Answer(Msg::OK);
    fx.BackupEntry(i);
    QCOMPARE(storedNames(), QStringList{QStringLiteral("NOTES.TXT")});
    QCOMPARE(Read(strStored + QStringLiteral("/NOTES.TXT")), QByteArray("upper 0"));
    for (int n = 1; n <= 3; ++n) {
        fx.clock.Advance(60);
        write("notes.txt", "lower " + QByteArray::number(n));
        if (changed == QLatin1String("both"))
            write("NOTES.TXT", "upper " + QByteArray::number(n));
        fx.prompter.Answer(Msg::OK);
        fx.BackupEntry(i);
        const QByteArray expected =
            "upper " + QByteArray::number(changed == QLatin1String("both") ? n : 0);
        QCOMPARE(storedNames(), QStringList{QStringLiteral("NOTES.TXT")});
        QCOMPARE(Read(strStored + QStringLiteral("/NOTES.TXT")), expected);
    }
    // Only the stored twin's replaced copies are versions, all under its own name.
    const std::vector<VersionFile> lstVersions = Versions::ListVersions(fx.platform, fx.Fields(i));
    QCOMPARE(int(lstVersions.size()), changed == QLatin1String("both") ? 3 : 0);
    for (const VersionFile& v : lstVersions) {
        QCOMPARE(v.strRelative, QStringLiteral("NOTES.TXT"));
        QVERIFY(Read(QString::fromUtf8(v.hostPath)).startsWith("upper "));
    }
}

void tst_Versions::FailedUpdatePutsEveryCopyBack_data()
{
    QTest::addColumn<bool>("exfat");
    QTest::addColumn<bool>("verify");
    QTest::addColumn<QString>("film"); // a new file too large for the room left
    QTest::newRow("disk full on exFAT") << true << false << QStringLiteral("big.mov");
    QTest::newRow("disk full on exFAT, the photos first, verified copies")
        << true << true << QStringLiteral("zz.mov");
    QTest::newRow("cancelled") << false << false << QStringLiteral("big.mov");
    QTest::newRow("cancelled, verified copies") << false << true << QStringLiteral("big.mov");
}

// An update that stops half way (the stick is full, the user cancels): every copy it set
// aside as a version and did not replace is back where it was, and the folder check
// finds each copy the index knows.
void tst_Versions::FailedUpdatePutsEveryCopyBack()
{
    QFETCH(bool, exfat);
    QFETCH(bool, verify);
    QFETCH(QString, film);
    EngineFixture fx;
    std::unique_ptr<QTemporaryDir> stick;
    if (exfat) {
        QString strSkip;
        stick = OnExfat(fx, &strSkip);
        if (!stick)
            QSKIP(qPrintable(strSkip));
    }
    VersionSettings s;
    s.bVersions = true;
    s.intKeep = 5;
    s.bVerify = verify;
    QVERIFY(WriteVersionSettings(fx.config, QStringLiteral("D:\\Backup"), s));
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    auto photo = [](int n, char chRound) {
        return QByteArray(256 * 1024, chRound) + QByteArray::number(n);
    };
    const QString strPhoto = QStringLiteral("C:\\Holiday\\photo%1.jpg");
    for (int n = 0; n < 12; ++n)
        fx.drives.WriteFile(strPhoto.arg(n, 2, 10, QLatin1Char('0')), photo(n, 'a'));
    const int i = fx.AddEntry(QStringLiteral("Holiday"), QStringLiteral("C:\\Holiday"),
                              QStringLiteral("D:\\Backup"));
    fx.BackupEntry(i);
    QCOMPARE(fx.prompter.Boxes().size(), 0);
    const QString strRecord = fx.catalogue.Record(i);
    fx.clock.Advance(60);
    for (int n = 0; n < 12; ++n)
        fx.drives.WriteFile(strPhoto.arg(n, 2, 10, QLatin1Char('0')), photo(n, 'b'));
    fx.drives.WriteFile(QStringLiteral("C:\\Holiday\\") + film, QByteArray(8 << 20, 'm'));
    QFile filler(fx.drives.Host(QStringLiteral("D:\\filler")));
    if (exfat) {
        // Room for a few of the new photos, not for all of them nor for the film.
        struct statvfs stRoom;
        QVERIFY(statvfs(QFile::encodeName(stick->path()).constData(), &stRoom) == 0);
        const qint64 lngFree = qint64(stRoom.f_bavail) * qint64(stRoom.f_frsize);
        QVERIFY(filler.open(QIODevice::WriteOnly));
        QVERIFY(filler.resize(lngFree - 1024 * 1024));
        filler.close();
        fx.prompter.Answer(Msg::Cancel);
    } else {
        fx.platform.bAbortCopies = true;
    }
    fx.BackupEntry(i);
    fx.platform.bAbortCopies = false;
    if (exfat)
        QVERIFY(fx.prompter.Boxes().size() >= 1);
    QCOMPARE(fx.catalogue.Record(i), strRecord);
    // Each photo's copy is the old one or the new one, never only a version.
    int intNew = 0;
    for (int n = 0; n < 12; ++n) {
        const QByteArray copy = Read(fx.drives.Host(
            QStringLiteral("D:\\Backup\\Holiday\\photo%1.jpg").arg(n, 2, 10, QLatin1Char('0'))));
        QVERIFY2(copy == photo(n, 'a') || copy == photo(n, 'b'), qPrintable(QString::number(n)));
        if (copy == photo(n, 'b'))
            ++intNew;
    }
    // What was replaced is kept; what was not is no version.
    QCOMPARE(int(Versions::ListVersions(fx.platform, fx.Fields(i)).size()), intNew);
    QVERIFY(DecideEntryState(fx.platform, fx.catalogue.Record(i)).state != EntryState::Normal);
    if (verify) {
        const CopyVerify::FolderReport report = CopyVerify::CheckFolder(
            DriveTable::EncodeHostPath(fx.drives.Host(QStringLiteral("D:\\Backup"))), {}, nullptr);
        QCOMPARE(report.missing, QList<QByteArray>());
        QCOMPARE(report.changed, QList<QByteArray>());
    }
    if (exfat)
        filler.remove();
}

// A versions area that is a link into a catalogued source is no place to write: the copy
// is not replaced, the source is untouched, and the user is told.
void tst_Versions::AreaLinkedIntoSourceIsNotWritten()
{
    EngineFixture fx;
    TurnOn(fx, 5, 0);
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    fx.drives.WriteFile(QStringLiteral("C:\\Work\\w.txt"), "work");
    fx.drives.WriteFile(QStringLiteral("C:\\a.txt"), "old");
    fx.AddEntry(QStringLiteral("Work"), QStringLiteral("C:\\Work"), QStringLiteral("D:\\Other"));
    const int i = fx.AddEntry(QStringLiteral("a.txt"), QStringLiteral("C:\\a.txt"),
                              QStringLiteral("D:\\Backup"));
    fx.BackupEntry(i);
    const QString strRecord = fx.catalogue.Record(i);
    QVERIFY(QFile::link(fx.drives.Host(QStringLiteral("C:\\Work")),
                        fx.drives.Host(QStringLiteral("D:\\Backup.versions"))));
    const QStringList lstSource = TreeSnapshot(fx.drives.Host(QStringLiteral("C:\\Work")));
    fx.clock.Advance(60);
    fx.drives.WriteFile(QStringLiteral("C:\\a.txt"), "new");
    fx.prompter.Answer(Msg::OK);
    fx.BackupEntry(i);
    QCOMPARE(TreeSnapshot(fx.drives.Host(QStringLiteral("C:\\Work"))), lstSource);
    QCOMPARE(fx.prompter.Boxes().size(), 1);
    QVERIFY(fx.prompter.Boxes().at(0).text.contains(QStringLiteral("D:\\Backup")));
    QCOMPARE(Read(fx.drives.Host(QStringLiteral("D:\\Backup\\a.txt"))), QByteArray("old"));
    QCOMPARE(fx.catalogue.Record(i), strRecord);
}

// When the new copy fails and the old one cannot be put back either (the area's folder
// refuses to let it go), the user learns where its content is, and the folder check finds
// the copy missing.
void tst_Versions::CopyThatCannotGoBackIsReported()
{
    EngineFixture fx;
    VersionSettings s;
    s.bVersions = true;
    s.intKeep = 5;
    s.bVerify = true;
    QVERIFY(WriteVersionSettings(fx.config, QStringLiteral("D:\\Backup"), s));
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    const QString strSource = fx.drives.WriteFile(QStringLiteral("C:\\Holiday\\a.jpg"), "old");
    const int i = fx.AddEntry(QStringLiteral("Holiday"), QStringLiteral("C:\\Holiday"),
                              QStringLiteral("D:\\Backup"));
    fx.BackupEntry(i);
    const QString strRecord = fx.catalogue.Record(i);
    fx.clock.Advance(60);
    fx.drives.WriteFile(QStringLiteral("C:\\Holiday\\a.jpg"), "new");
    const QString strArea = fx.drives.Host(QStringLiteral("D:\\Backup.versions\\Holiday\\a.jpg"));
    const QFile::Permissions all = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    Versions::AfterMove = [&](const QString&) {
        QFile::setPermissions(strSource, QFileDevice::Permissions());
        QFile::setPermissions(strArea, QFile::ReadOwner | QFile::ExeOwner);
    };
    const auto restore = qScopeGuard([&] {
        QFile::setPermissions(strArea, all);
        QFile::setPermissions(strSource, QFile::ReadOwner | QFile::WriteOwner);
    });
    fx.BackupEntry(i);
    QCOMPARE(fx.catalogue.Record(i), strRecord);
    const std::vector<VersionFile> lstVersions = Versions::ListVersions(fx.platform, fx.Fields(i));
    QCOMPARE(int(lstVersions.size()), 1);
    QCOMPARE(Read(QString::fromUtf8(lstVersions[0].hostPath)), QByteArray("old"));
    const auto told = std::find_if(fx.prompter.Boxes().cbegin(), fx.prompter.Boxes().cend(),
                                   [&](const ScriptedPrompter::Box& box) {
                                       return box.text.contains(lstVersions[0].strPath);
                                   });
    QVERIFY(told != fx.prompter.Boxes().cend());
    QVERIFY2(told->text.contains(QStringLiteral("D:\\Backup\\Holiday\\a.jpg")),
             qPrintable(told->text));
    const CopyVerify::FolderReport report = CopyVerify::CheckFolder(
        DriveTable::EncodeHostPath(fx.drives.Host(QStringLiteral("D:\\Backup"))), {}, nullptr);
    QCOMPARE(report.missing, QList<QByteArray>{"/Holiday/a.jpg"});
}

void tst_Versions::OldCopyIsBackWhileTheUserIsAsked_data()
{
    QTest::addColumn<bool>("folder");
    QTest::addColumn<bool>("retry");
    QTest::newRow("file entry, cancelled") << false << false;
    QTest::newRow("file entry, tried again") << false << true;
    QTest::newRow("folder entry, cancelled") << true << false;
    QTest::newRow("folder entry, tried again") << true << true;
}

// While the user is asked about a failed copy (and may end the program there, or pull the
// stick), the old copy is where its record says, not only in the versions area; a retry
// keeps it as a version again before it is replaced.
void tst_Versions::OldCopyIsBackWhileTheUserIsAsked()
{
    QFETCH(bool, folder);
    QFETCH(bool, retry);
    EngineFixture fx;
    TurnOn(fx, 5, 0);
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    const QString strEntry = folder ? QStringLiteral("C:\\Holiday") : QStringLiteral("C:\\a.jpg");
    const QString strFile = folder ? QStringLiteral("C:\\Holiday\\a.jpg") : strEntry;
    const QString strCopy =
        folder ? QStringLiteral("D:\\Backup\\Holiday\\a.jpg") : QStringLiteral("D:\\Backup\\a.jpg");
    const QString strSource = fx.drives.WriteFile(strFile, "old");
    const int i = fx.AddEntry(LastPathPart(strEntry), strEntry, QStringLiteral("D:\\Backup"));
    fx.BackupEntry(i);
    const QString strRecord = fx.catalogue.Record(i);
    fx.clock.Advance(60);
    fx.drives.WriteFile(strFile, "new");
    // The source cannot be read at the first attempt only.
    int intMoves = 0;
    Versions::AfterMove = [&](const QString&) {
        if (++intMoves == 1)
            QFile::setPermissions(strSource, QFileDevice::Permissions());
    };
    const auto readable = qScopeGuard(
        [&] { QFile::setPermissions(strSource, QFile::ReadOwner | QFile::WriteOwner); });
    QStringList lstAtBox;
    fx.prompter.OnBox = [&] {
        lstAtBox << QString::fromUtf8(Read(fx.drives.Host(strCopy)));
        QFile::setPermissions(strSource, QFile::ReadOwner | QFile::WriteOwner);
    };
    fx.prompter.Answer(retry ? Msg::Retry : Msg::Cancel);
    fx.BackupEntry(i);
    fx.prompter.OnBox = nullptr;
    QCOMPARE(lstAtBox, QStringList{QStringLiteral("old")});
    const std::vector<VersionFile> lstVersions = Versions::ListVersions(fx.platform, fx.Fields(i));
    if (retry) {
        QCOMPARE(Read(fx.drives.Host(strCopy)), QByteArray("new"));
        QCOMPARE(int(lstVersions.size()), 1);
        QCOMPARE(Read(QString::fromUtf8(lstVersions[0].hostPath)), QByteArray("old"));
        QCOMPARE(DecideEntryState(fx.platform, fx.catalogue.Record(i)).state, EntryState::Normal);
    } else {
        QCOMPARE(Read(fx.drives.Host(strCopy)), QByteArray("old"));
        QCOMPARE(int(lstVersions.size()), 0);
        QCOMPARE(fx.catalogue.Record(i), strRecord);
    }
}

QTEST_GUILESS_MAIN(tst_Versions)
#include "tst_Versions.moc"
