/*
 * Checks how a drive table turns Linux mount points into drive letters as mounts come and go.
 * MountFolder makes a temporary folder whose subfolders stand for mount points, writes matching
 * mount-table text for DriveTable::DetectFrom and RefreshFrom, and prints a table as a
 * "letter=root:type" string to compare. MountedPlatform hands that text to a Platform through its
 * ReadMountInfo override and counts each read, so the tests can see when a lookup goes back to the
 * mount table and when the refresh interval holds it off. Detection, letters that stay put across
 * refreshes, sticks that leave and return, tables given as text, and read throttling are each
 * checked.
 */
#include "platform/DriveTable.h"
#include "platform/FileError.h"
#include "platform/Platform.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A temporary folder that stands for /media: each mount is a real folder in it, and the
// mount table is text the test writes. A mount is "NAME", "NAME:removable" (a stick),
// "NAME:cdrom" or "NAME:ramdisk".
class MountFolder
{
public:
    // With an empty name the result ends in a slash, which readsTheOlderMountList passes as the
    // mount folder.
    QString Point(const QString& strName) const
    {
        return m_dir.path() + QLatin1Char('/') + strName;
    }

    // Writes the text in the mountinfo layout: two system lines, then one line per entry of
    // lstMounts. It also creates each mount's folder so that IsMounted sees it. Mount ids start at
    // 100 and rise in list order, so the order of lstMounts is the mount order the table sees. An
    // entry given twice gives two lines for one point.
    QByteArray Info(const QStringList& lstMounts) const
    {
        // The system's own mounts come first and lie outside the folder: they get no letter.
        QByteArray text = "22 1 259:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw\n"
                          "25 22 0:22 / /proc rw - proc proc rw\n";
        int intId = 100;
        for (const QString& strMount : lstMounts) {
            // section splits at the first colon: "STICK:removable" gives the name STICK and the
            // kind removable, while a bare "DISK" gives an empty kind that falls through to ext4.
            const QString strName = strMount.section(QLatin1Char(':'), 0, 0);
            const QString strKind = strMount.section(QLatin1Char(':'), 1);
            // Each kind is carried by the file-system type written into the line.
            const QByteArray fsType = strKind == QLatin1String("cdrom")       ? "iso9660"
                                      : strKind == QLatin1String("ramdisk")   ? "tmpfs"
                                      : strKind == QLatin1String("removable") ? "vfat"
                                                                              : "ext4";
            // Only removable mounts get the device numbers IsStick accepts; every other mount
            // shares another pair.
            const QByteArray dev = strKind == QLatin1String("removable") ? "8:17" : "254:9";
            QByteArray point = QFile::encodeName(Point(strName));
            // A blank in a mount point is written as \040, the octal escape the mount table uses,
            // so "MY STICK" must come back unescaped as the drive root.
            point.replace(" ", "\\040");
            text += QByteArray::number(intId++) + " 22 " + dev + " / " + point +
                    " rw,nosuid shared:9 - " + fsType + " /dev/sdx1 rw\n";
            // The folder is made even when it already exists, so a refresh with the same list
            // keeps a mount present.
            QDir().mkpath(Point(strName));
        }
        return text;
    }

    DriveTable Detect(const QStringList& lstMounts) const
    {
        // Detection looks only inside the temporary folder, and it uses this class's stick and
        // mounted checks.
        return DriveTable::DetectFrom(Info(lstMounts), IsStick, {m_dir.path()}, IsMounted);
    }

    // The mounts are folders standing for file systems: one is mounted while its folder
    // is there.
    static bool IsMounted(const QString& strFolder) { return QDir(strFolder).exists(); }

    // The block device of the test's sticks; nothing else is removable.
    static bool IsStick(const QByteArray& devNumbers, const QString&)
    {
        // The mount-point argument plays no part; only the device numbers decide.
        return devNumbers == "8:17";
    }

    // "C=/;D=<folder>/DISK;..." with the folder written as "~".
    QString Describe(const DriveTable& table) const
    {
        QStringList lst;
        for (const DriveTable::Drive& drive : table.Drives()) {
            QString strRoot = drive.root;
            // Replacing the temporary path with "~" keeps the expected strings free of wherever
            // QTemporaryDir put the folder.
            strRoot.replace(m_dir.path(), QStringLiteral("~"));
            // The number after the colon is the drive's type. Entries follow the order Drives()
            // returns them in, which lettersNeverMove relies on through startsWith.
            lst << QString(drive.letter) + QLatin1Char('=') + strRoot + QLatin1Char(':') +
                       QString::number(drive.type);
        }
        return lst.join(QLatin1Char(';'));
    }

private:
    // Removed with its contents when the MountFolder is destroyed, which takes every mount folder
    // with it.
    QTemporaryDir m_dir;
};

// A Platform whose mount table is text the test writes, counting the reads.
class MountedPlatform : public Platform
{
public:
    // The table is taken by value and moved into the Platform.
    explicit MountedPlatform(DriveTable drives) : Platform(std::move(drives)) {}
    using Platform::SetDriveRefreshInterval;

    // The text the next mount-table read returns. Tests reassign it between calls to mount or
    // unmount drives.
    QByteArray mountInfo;
    // Mutable because ReadMountInfo is const. It counts every read the Platform makes.
    mutable int intReads = 0;

protected:
    // The system's mount table is replaced by mountInfo, so a refresh sees whatever was assigned
    // last.
    QByteArray ReadMountInfo() const override
    {
        ++intReads;
        return mountInfo;
    }
};

} // namespace

// Drives mounted or removed while the program runs.
class TestMountedDrives : public QObject
{
    Q_OBJECT

private slots:
    // Test mode points QStandardPaths at locations apart from the user's own, for anything the
    // platform stores.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void detectsMountsInTheMountFolders_data()
    {
        QTest::addColumn<QStringList>("lstMounts");
        QTest::addColumn<QString>("strExpected");
        // With no mounts only C: exists, rooted at /.
        QTest::newRow("none") << QStringList() << "C=/:3";
        // Letters from D: on follow the mount ids Info assigns. Each type comes from the
        // file-system type or the stick device numbers.
        QTest::newRow("in mount order, typed")
            << QStringList{QStringLiteral("DISK"), QStringLiteral("STICK:removable"),
                           QStringLiteral("CD:cdrom"), QStringLiteral("RAM:ramdisk")}
            << "C=/:3;D=~/DISK:3;E=~/STICK:2;F=~/CD:5;G=~/RAM:6";
        // The \040 escape has to be undone, or the root would not match the folder Point made.
        QTest::newRow("blank in the mount point")
            << QStringList{QStringLiteral("MY STICK:removable")} << "C=/:3;D=~/MY STICK:2";
        // The second line for the same point adds no second letter.
        QTest::newRow("mounted twice at one point")
            << QStringList{QStringLiteral("DISK"), QStringLiteral("DISK")} << "C=/:3;D=~/DISK:3";
    }
    void detectsMountsInTheMountFolders()
    {
        QFETCH(QStringList, lstMounts);
        QFETCH(QString, strExpected);
        MountFolder media;
        const DriveTable table = media.Detect(lstMounts);
        // IsDetected marks a table built from mount text, unlike one parsed from a "C=..." string
        // (see givenTablesNeverChange).
        QVERIFY(table.IsDetected());
        QCOMPARE(media.Describe(table), strExpected);
    }

    // The older mount list has device, point, type, options and two numbers per line, with no ids.
    // The root line gives C: and the cdrom line gives D:.
    void readsTheOlderMountList()
    {
        MountFolder media;
        // IsMounted only counts the CD as mounted while its folder exists.
        QDir().mkpath(media.Point(QStringLiteral("CD")));
        const QByteArray text = "/dev/root / ext4 rw 0 0\n/dev/sr0 " +
                                QFile::encodeName(media.Point(QStringLiteral("CD"))) +
                                " iso9660 ro 0 0\n";
        // The mount folder is given with a trailing slash, and the CD under it is still found.
        const DriveTable table =
            DriveTable::DetectFrom(text, MountFolder::IsStick, {media.Point(QString())},
                                   MountFolder::IsMounted);
        QCOMPARE(media.Describe(table), QStringLiteral("C=/:3;D=~/CD:5"));
    }

    // Each step is the mount table at one moment; a letter once given never changes.
    void lettersNeverMove_data()
    {
        QTest::addColumn<QList<QStringList>>("lstSteps");
        QTest::addColumn<QString>("strExpected");
        const QString disk = QStringLiteral("DISK"), stick = QStringLiteral("STICK:removable"),
                      card = QStringLiteral("CARD:removable"), cd = QStringLiteral("CD:cdrom");
        QTest::newRow("a stick plugged in")
            << QList<QStringList>{{disk}, {disk, stick}} << "C=/:3;D=~/DISK:3;E=~/STICK:2";
        QTest::newRow("two mounted at once take letters in mount order")
            << QList<QStringList>{{disk}, {disk, card, stick}}
            << "C=/:3;D=~/DISK:3;E=~/CARD:2;F=~/STICK:2";
        // DISK leaves the mount table but keeps D:, and STICK keeps E:.
        QTest::newRow("the first mount removed")
            << QList<QStringList>{{disk, stick}, {stick}} << "C=/:3;D=~/DISK:3;E=~/STICK:2";
        // CARD gets F: even though D:'s mount is gone, because a freed letter is not reused.
        QTest::newRow("a removed letter is not given again")
            << QList<QStringList>{{disk, stick}, {stick}, {stick, card}}
            << "C=/:3;D=~/DISK:3;E=~/STICK:2;F=~/CARD:2";
        // Reordering changes the mount ids, yet STICK stays on E: and the new CD takes F:.
        QTest::newRow("mounts reordered") << QList<QStringList>{{disk, stick}, {stick, cd, disk}}
                                          << "C=/:3;D=~/DISK:3;E=~/STICK:2;F=~/CD:5";
        // STICK comes back to its old D:, and CARD, which is new, takes E: even though it is
        // listed first.
        QTest::newRow("unplugged and plugged in again")
            << QList<QStringList>{{stick}, {}, {card, stick}} << "C=/:3;D=~/STICK:2;E=~/CARD:2";
        // When nothing is mounted at the start, the first mount to appear gets D:.
        QTest::newRow("nothing at the start")
            << QList<QStringList>{{}, {cd}, {cd, disk}} << "C=/:3;D=~/CD:5;E=~/DISK:3";
    }
    void lettersNeverMove()
    {
        QFETCH(QList<QStringList>, lstSteps);
        QFETCH(QString, strExpected);
        MountFolder media;
        // The first step is a fresh detection. Every later step is a refresh of this same table.
        DriveTable table = media.Detect(lstSteps.first());
        for (qsizetype i = 1; i < lstSteps.size(); ++i) {
            const QString strBefore = media.Describe(table);
            // The count RefreshFrom returns is not checked here; only the description is.
            table.RefreshFrom(media.Info(lstSteps.at(i)));
            // Everything there before is still there, first in the description, unchanged.
            QVERIFY2(media.Describe(table).startsWith(strBefore),
                     qPrintable(media.Describe(table)));
        }
        QCOMPARE(media.Describe(table), strExpected);
        // Refreshing again with the same mounts adds nothing and returns 0.
        QCOMPARE(table.RefreshFrom(media.Info(lstSteps.last())), 0);
        QCOMPARE(media.Describe(table), strExpected);
    }

    void removedStickKeepsItsLetterAndIsNotReady()
    {
        MountFolder media;
        DriveTable table = media.Detect({QStringLiteral("STICK:removable")});
        const QString strFile = media.Point(QStringLiteral("STICK")) + QStringLiteral("/a.txt");
        QFile file(strFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // While the stick is mounted, D:\a.txt maps to the file under its folder.
        QCOMPARE(table.ToHost(QStringLiteral("D:\\a.txt")), strFile);

        // Unplugged: the mount and its folder are gone.
        QVERIFY(QDir(media.Point(QStringLiteral("STICK"))).removeRecursively());
        // The stick is gone from the text and its folder is gone too. D: stays with its removable
        // type and no letter is added.
        QCOMPARE(table.RefreshFrom(media.Info({})), 0);
        QCOMPARE(table.DriveType(QStringLiteral("D:\\")), int(DRIVE_REMOVABLE));
        try {
            // Mapping a letter whose mount is gone throws FileError with DiskNotReady rather than
            // returning a path.
            table.ToHost(QStringLiteral("D:\\a.txt"));
            QFAIL("a removed stick was mapped");
        } catch (const FileError& error) {
            QCOMPARE(error.code, FileErrorCode::DiskNotReady);
        }

        // Back at the same mount point: the same letter works again, no new one appears.
        QCOMPARE(table.RefreshFrom(media.Info({QStringLiteral("STICK:removable")})), 0);
        // Back at the same point, the old letter maps again and Describe still shows only C: and
        // D:.
        QCOMPARE(table.ToHost(QStringLiteral("D:\\a.txt")), strFile);
        QCOMPARE(media.Describe(table), QStringLiteral("C=/:3;D=~/STICK:2"));
    }

    // Tests and users who give the table want exactly that table.
    void givenTablesNeverChange()
    {
        MountFolder media;
        const QByteArray text = media.Info({QStringLiteral("STICK:removable")});
        const QString strTable = QStringLiteral("C=") + media.Point(QStringLiteral("c"));
        // A table parsed from text is not detected. The steps below show that merging, refreshing
        // and a platform's lookups all leave it at the single C:.
        DriveTable table = DriveTable::Parse(strTable);
        QVERIFY(!table.IsDetected());
        // Merging a detection that holds a stick adds nothing and returns 0.
        QCOMPARE(table.MergeDetected(media.Detect({QStringLiteral("STICK:removable")})), 0);
        QCOMPARE(table.RefreshFrom(text), 0);
        QCOMPARE(table.LogicalDriveStrings(), QStringList{QStringLiteral("C:\\")});
        // A path on the stick's mount point is not treated as possibly on a new mount.
        QVERIFY(!table.MayBeOnNewMount(media.Point(QStringLiteral("STICK/a.txt"))));

        // The same given table inside a Platform, whose mount text would add D: if it were read.
        MountedPlatform platform(DriveTable::Parse(strTable));
        platform.mountInfo = text;
        const QString strOnStick = media.Point(QStringLiteral("STICK/a.txt"));
        // A path outside the table's only root gets an empty DOS path.
        QCOMPARE(platform.DosPathOf(strOnStick), QString());
        QCOMPARE(platform.GetDriveType(QStringLiteral("D:\\")), int(DRIVE_NO_ROOT_DIR));
        QCOMPARE(platform.PathKind(QStringLiteral("D:\\a.txt")), 0);
        // None of these lookups read the mount table.
        QCOMPARE(platform.intReads, 0);
        QCOMPARE(platform.Drives().LogicalDriveStrings(), QStringList{QStringLiteral("C:\\")});
    }

    // A drop or a chosen folder on a stick plugged in after the start.
    void dosPathOfFindsAMountAddedAfterTheStart()
    {
        MountFolder media;
        // The platform starts with DISK on D:. Its mount text already lists a stick the table has
        // not seen.
        MountedPlatform platform(media.Detect({QStringLiteral("DISK")}));
        platform.mountInfo =
            media.Info({QStringLiteral("DISK"), QStringLiteral("STICK:removable")});
        const QString strFile =
            media.Point(QStringLiteral("STICK")) + QStringLiteral("/Docs/a.txt");
        // No drive holds the stick path, so DosPathOf reads the mount table once, gives the stick
        // E:, and maps the path onto it.
        QCOMPARE(platform.DosPathOf(strFile), QStringLiteral("E:\\Docs\\a.txt"));
        QCOMPARE(platform.intReads, 1);
        QCOMPARE(platform.GetDriveType(QStringLiteral("E:\\Docs\\a.txt")), int(DRIVE_REMOVABLE));
        // The stick's root now maps from the refreshed table, with no further read.
        QCOMPARE(platform.DosPathOf(media.Point(QStringLiteral("STICK"))), QStringLiteral("E:\\"));
        QCOMPARE(platform.intReads, 1);
    }

    void lookupsThatSucceedReadNoMountTable_data()
    {
        QTest::addColumn<QString>("strHostName");
        QTest::addColumn<QString>("strDosPath");
        QTest::addColumn<bool>("bOnC");
        QTest::newRow("on a mounted drive") << "DISK/a.txt"
                                            << "D:\\a.txt" << false;
        QTest::newRow("the mounted drive's root") << "DISK"
                                                  << "D:\\" << false;
        QTest::newRow("on C: outside the mount folders") << ""
                                                         << "" << true;
        // The mount folder itself is not a mount, so it maps onto C:.
        QTest::newRow("the mount folder itself") << "."
                                                 << "" << true;
    }
    void lookupsThatSucceedReadNoMountTable()
    {
        QFETCH(QString, strHostName);
        QFETCH(QString, strDosPath);
        QFETCH(bool, bOnC);
        MountFolder media;
        MountedPlatform platform(media.Detect({QStringLiteral("DISK")}));
        // The mount text also lists a CD. A read would add a drive, so the drive count of 2 below
        // also shows that no read happened.
        platform.mountInfo = media.Info({QStringLiteral("DISK"), QStringLiteral("CD:cdrom")});
        const QString strHost =
            strHostName.isEmpty() ? QDir::tempPath() : QDir::cleanPath(media.Point(strHostName));
        const QString strDos = platform.DosPathOf(strHost);
        if (bOnC)
            QVERIFY(strDos.startsWith(QLatin1String("C:\\")));
        else
            QCOMPARE(strDos, strDosPath);
        QCOMPARE(platform.GetDriveType(QStringLiteral("D:\\a.txt")), int(DRIVE_FIXED));
        QCOMPARE(platform.GetDriveType(QStringLiteral("C:\\")), int(DRIVE_FIXED));
        QCOMPARE(platform.HostPathOf(QStringLiteral("D:\\")), media.Point(QStringLiteral("DISK")));
        QCOMPARE(platform.intReads, 0);
        QCOMPARE(platform.Drives().LogicalDriveStrings().size(), 2);
    }

    // A backup folder on a stick that was not there at the start is not "not ready" for good.
    void unknownLetterFindsTheNewMount()
    {
        MountFolder media;
        MountedPlatform platform(media.Detect({QStringLiteral("DISK")}));
        // E: is not in the table. The lookup reads the mount table once, finds nothing new, and
        // reports no root.
        QCOMPARE(platform.GetDriveType(QStringLiteral("E:\\Backup")), int(DRIVE_NO_ROOT_DIR));
        QCOMPARE(platform.intReads, 1);

        // With the interval at 0, the next lookup of an unknown letter may read the table again at
        // once.
        platform.SetDriveRefreshInterval(0);
        platform.mountInfo =
            media.Info({QStringLiteral("DISK"), QStringLiteral("STICK:removable")});
        QVERIFY(QDir().mkpath(media.Point(QStringLiteral("STICK/Backup"))));
        // E:\Backup is still unknown, so this lookup reads the new text, gives the stick E:, and
        // finds the folder.
        QCOMPARE(platform.PathKind(QStringLiteral("E:\\Backup")), 1);
        QCOMPARE(platform.GetDriveType(QStringLiteral("E:\\Backup")), int(DRIVE_REMOVABLE));
        // GetDriveType finds E: already known, so the count rises only by one.
        QCOMPARE(platform.intReads, 2);

        // Unplugged (the stick's files go with it): the letter stays and the folder probe
        // says the disk is not ready.
        const QString strStick = media.Point(QStringLiteral("STICK"));
        // Renaming the folder away takes the stick's files with it, as unplugging would.
        QVERIFY(QDir().rename(strStick, strStick + QStringLiteral(".out")));
        platform.mountInfo = media.Info({QStringLiteral("DISK")});
        try {
            // E: is a known letter, so the probe throws DiskNotReady without reading the mount
            // table, as the final count shows.
            platform.ProbeDir(QStringLiteral("E:\\Backup"));
            QFAIL("the probe of a removed stick passed");
        } catch (const FileError& error) {
            QCOMPARE(error.code, FileErrorCode::DiskNotReady);
        }
        // Plugged in again: Retry works.
        QVERIFY(QDir().rename(strStick + QStringLiteral(".out"), strStick));
        platform.mountInfo =
            media.Info({QStringLiteral("DISK"), QStringLiteral("STICK:removable")});
        // With the folder and the mount back, the probe passes.
        platform.ProbeDir(QStringLiteral("E:\\Backup"));
        QCOMPARE(platform.PathKind(QStringLiteral("E:\\Backup")), 1);
        QCOMPARE(platform.intReads, 2);
    }

    void readsTheMountTableAtMostOncePerInterval()
    {
        MountFolder media;
        MountedPlatform platform(media.Detect({}));
        // The interval is far longer than this test runs, so the table is read only once until the
        // interval is reset.
        platform.SetDriveRefreshInterval(3600 * 1000);
        const QString strCard = media.Point(QStringLiteral("CARD")) + QStringLiteral("/p.jpg");
        // A plain folder in the mount folder: the table is read and finds nothing.
        QVERIFY(platform.DosPathOf(strCard).startsWith(QLatin1String("C:\\")));
        // This D: lookup falls within the interval and reads nothing more.
        QCOMPARE(platform.GetDriveType(QStringLiteral("D:\\")), int(DRIVE_NO_ROOT_DIR));
        QCOMPARE(platform.intReads, 1);

        // Mounted now, but within the interval the table is not read again.
        platform.mountInfo = media.Info({QStringLiteral("CARD:removable")});
        QVERIFY(platform.DosPathOf(strCard).startsWith(QLatin1String("C:\\")));
        QCOMPARE(platform.intReads, 1);

        platform.SetDriveRefreshInterval(0);
        // At interval 0 the lookup reads the table, the card becomes D:, and the path maps onto
        // it.
        QCOMPARE(platform.DosPathOf(strCard), QStringLiteral("D:\\p.jpg"));
        QCOMPARE(platform.intReads, 2);
    }
};

QTEST_GUILESS_MAIN(TestMountedDrives)
#include "tst_mounteddrives.moc"
