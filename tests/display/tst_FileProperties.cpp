/*
 * Tests turn file sizes into display text, read properties and times of sources on the temporary
 * drives, and measure folder trees. Each case builds its own TestDrives, maps DOS paths such as
 * C:\x to host files through a Platform made from the drive table, and then checks what
 * ReadSourceProperties, GetFileTimes, MeasureFolder and FormatSize give back. Host files are set
 * up with POSIX calls where exact bytes, times or permissions matter. Permissions that were taken
 * away are put back before any check, so a failed check does not leave a locked file behind.
 */
#include "display/FileProperties.h"
#include "platform/Platform.h"
#include "tests/support/TestDrives.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

#include <ctime>

#include <fcntl.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Sets a file's access and modification times to one instant (seconds since the epoch).
bool SetTimes(const QString& strHostPath, qint64 lngSeconds)
{
    // Index 0 is the access time and index 1 the modification time, both with zero nanoseconds.
    const struct timespec times[2] = {{time_t(lngSeconds), 0}, {time_t(lngSeconds), 0}};
    // The flags are 0, so a symbolic link is followed. Returns false when the call fails, for
    // example on a missing file.
    return utimensat(AT_FDCWD, QFile::encodeName(strHostPath).constData(), times, 0) == 0;
}

// Runs the body with TZ set, and puts the old zone back.
class ZoneScope
{
public:
    // Keeps the caller's TZ before overwriting it, so the destructor can restore it.
    explicit ZoneScope(const QByteArray& zone) : m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        // The C library reads TZ only when tzset runs, so without this call local-time conversion
        // would still use the old zone.
        tzset();
    }
    ~ZoneScope()
    {
        qputenv("TZ", m_old);
        tzset();
    }

private:
    // The TZ value from before construction, written back by the destructor.
    QByteArray m_old;
};

} // namespace

class tst_FileProperties : public QObject
{
    Q_OBJECT

private slots:
    // Test mode points QStandardPaths at test-only folders, so no case touches the user's real
    // settings.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void sizeText_data()
    {
        QTest::addColumn<double>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0.0 << "0 Bytes";
        QTest::newRow("1023") << 1023.0 << "1023 Bytes";
        QTest::newRow("1024") << 1024.0 << "1 KB";
        // 1152 / 1024 is 1.125, and rounding to two decimals gives 1.13.
        QTest::newRow("1152, a half rounds up") << 1152.0 << "1.13 KB";
        QTest::newRow("1536") << 1536.0 << "1.5 KB";
        // 1029.12 KB / 1024 is 1.005 in decimals, a hair less in binary: still a half.
        QTest::newRow("1.005 MB, a decimal half") << 1053819.0 << "1.01 MB";
        // 1048575 / 1024 is 1023.999, which rounds to 1024.00 KB and so is shown one unit up as 1
        // MB.
        QTest::newRow("1048575 rounds to 1024 KB") << 1048575.0 << "1 MB";
        QTest::newRow("1048576") << 1048576.0 << "1 MB";
        QTest::newRow("3 GiB") << 3221225472.0 << "3 GB";
        // 5497558138880 / 1024^3 is 5120, and GB is the largest unit used.
        QTest::newRow("5 TiB stays in GB") << 5497558138880.0 << "5120 GB";
    }

    void sizeText()
    {
        QFETCH(double, bytes);
        QFETCH(QString, text);
        QCOMPARE(FormatSize(bytes), text);
    }

    void largeFileKeepsItsFullSize()
    {
        TestDrives drives;
        const QString strHost = drives.WriteFile(QStringLiteral("C:\\big.bin"), "");
        // Three GiB is beyond a 32-bit int, and the formatted size shows that Size held it whole.
        QVERIFY(QFile::resize(strHost, 3221225472LL)); // sparse: no disk used
        Platform platform(drives.Table());
        const SourceProperties source =
            ReadSourceProperties(platform, QStringLiteral("C:\\big.bin"));
        QVERIFY(source.Found);
        QVERIFY(!source.IsFolder);
        QCOMPARE(source.Name, QStringLiteral("big.bin"));
        QCOMPARE(FormatSize(source.Size), QStringLiteral("3 GB"));
    }

    // A source named with bytes that are not UTF-8 is found by those bytes.
    void sourceNamedWithAnyBytes_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("latin-1 byte") << QByteArray("caf\xe9.txt");
        QTest::newRow("byte 0xff") << QByteArray("\xff");
        QTest::newRow("stand-in character as utf-8") << QByteArray("a\xef\x80\xa2");
    }
    void sourceNamedWithAnyBytes()
    {
        QFETCH(QByteArray, name);
        TestDrives drives;
        Platform platform(drives.Table());
        // The path is built as raw bytes, so the file is created with exactly those bytes and no
        // QString conversion touches the name.
        const QByteArray path = DriveTable::EncodeHostPath(drives.Root('C')) + '/' + name;
        // O_EXCL makes the call fail if the name already exists, so the file is new.
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, "12345", 5), ssize_t(5));
        ::close(fd);
        const struct timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
        QCOMPARE(utimensat(AT_FDCWD, path.constData(), times, 0), 0);
        // Host bytes go to a DOS path. The checks below show that reading that DOS path finds the
        // same bytes again.
        const QString strDos = drives.Table().ToDos(DriveTable::DecodeHostPath(path));
        const SourceProperties source = ReadSourceProperties(platform, strDos);
        QVERIFY(source.Found);
        QCOMPARE(source.Size, 5.0);
        QCOMPARE(source.HostPath, path);
        // mid(3) drops the drive prefix, for example "C:\", leaving the name that sits under the
        // root.
        QCOMPARE(source.Name, strDos.mid(3));
        QCOMPARE(GetFileTimes(platform, strDos).LastWrite.toSecsSinceEpoch(), qint64(1700000000));
    }

    void missingSourceIsNotFound()
    {
        TestDrives drives;
        Platform platform(drives.Table());
        QVERIFY(!ReadSourceProperties(platform, QStringLiteral("C:\\gone.txt")).Found);
        QVERIFY(!GetFileTimes(platform, QStringLiteral("C:\\gone.txt")).LastWrite.isValid());
    }

    void folderTreeIsMeasured()
    {
        TestDrives drives;
        drives.WriteFile(QStringLiteral("C:\\Tree\\a.txt"), "abc");
        drives.WriteFile(QStringLiteral("C:\\Tree\\.hidden"), "12345");
        drives.WriteFile(QStringLiteral("C:\\Tree\\sub\\b.txt"), "1234567");
        drives.WriteFile(QStringLiteral("C:\\Tree\\sub\\deeper\\c.txt"), "12345678901");
        // Our own half-written copy is never part of what the user has.
        drives.WriteFile(QStringLiteral("C:\\Tree\\sub\\.vx-1234abcd.part"), "partial");
        // A link to a folder counts as a file (its own size) and is not entered.
        const QString strTree = drives.Host(QStringLiteral("C:\\Tree"));
        QVERIFY(QFile::link(strTree + QStringLiteral("/sub"), strTree + QStringLiteral("/loop")));
        // lstat reports a symbolic link's size as the byte length of its target, so this is the
        // size the walk should add for the link.
        const double dblLinkSize = double(QFile::encodeName(strTree + QStringLiteral("/sub")).size());

        Platform platform(drives.Table());
        const SourceProperties source = ReadSourceProperties(platform, QStringLiteral("C:\\Tree"));
        QVERIFY(source.Found);
        QVERIFY(source.IsFolder);
        QCOMPARE(source.Name, QStringLiteral("Tree"));
        FolderMeasure measure;
        QVERIFY(MeasureFolder(source.HostPath, measure));
        // The five are a.txt, .hidden, b.txt, c.txt and the loop link. The .part file is not
        // counted.
        QCOMPARE(measure.FileCount, 5);
        // The two are sub and deeper. The measured folder itself is not counted.
        QCOMPARE(measure.FolderCount, 2);
        // 3 + 5 + 7 + 11 is 26 bytes of files, plus the link's own size. The 7-byte .part file is
        // left out.
        QCOMPARE(measure.TotalSize, 3 + 5 + 7 + 11 + dblLinkSize);
    }

    void unreadableSubfolderCountsWithoutItsContents()
    {
        // Root ignores the missing permissions, so the locked folder would still be read.
        if (geteuid() == 0)
            QSKIP("root reads every folder");
        TestDrives drives;
        drives.WriteFile(QStringLiteral("C:\\Tree\\a.txt"), "abc");
        drives.WriteFile(QStringLiteral("C:\\Tree\\locked\\secret.txt"), "1234567");
        const QString strLocked = drives.Host(QStringLiteral("C:\\Tree\\locked"));
        // With no permission bits, the folder can be neither listed nor entered.
        QVERIFY(QFile::setPermissions(strLocked, QFileDevice::Permissions()));
        FolderMeasure measure;
        const bool bDone = MeasureFolder(QFile::encodeName(drives.Host(QStringLiteral("C:\\Tree"))),
                                         measure);
        // Permissions are restored before any check, because a failing QVERIFY returns at once and
        // the folder would then stay locked.
        QFile::setPermissions(strLocked, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                             QFileDevice::ExeOwner);
        QVERIFY(bDone);
        QCOMPARE(measure.FileCount, 1);
        // The locked folder is counted, but secret.txt inside it is not.
        QCOMPARE(measure.FolderCount, 1);
        QCOMPARE(measure.TotalSize, 3.0);
    }

    void emptyFolder()
    {
        TestDrives drives;
        FolderMeasure measure;
        QVERIFY(MeasureFolder(QFile::encodeName(drives.MakeDir(QStringLiteral("C:\\Empty"))),
                              measure));
        QCOMPARE(measure.FileCount, 0);
        QCOMPARE(measure.FolderCount, 0);
        QCOMPARE(FormatSize(measure.TotalSize), QStringLiteral("0 Bytes"));
    }

    void cancelledWalkSaysSo()
    {
        TestDrives drives;
        for (int i = 0; i < 20; ++i)
            drives.WriteFile(QStringLiteral("C:\\Tree\\f%1\\x.txt").arg(i));
        // Cancel is set before the walk starts, so MeasureFolder must give up and return false
        // even though 20 subfolders are waiting.
        const std::atomic_bool bCancel{true};
        FolderMeasure measure;
        QVERIFY(!MeasureFolder(QFile::encodeName(drives.Host(QStringLiteral("C:\\Tree"))), measure,
                               &bCancel));
    }

    void timesInLocalZone_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("utc");
        QTest::addColumn<QString>("local");
        // Daylight saving from the last Sunday of March to the last Sunday of October.
        const QByteArray london("GMT0BST,M3.5.0/1,M10.5.0");
        // In July the rule is in daylight saving, so 02:00 UTC is 03:00 local.
        QTest::newRow("summer, daylight saving") << london << "2026-07-01 02:00" << "2026-07-01 03:00";
        QTest::newRow("winter, standard time") << london << "2026-01-15 02:00" << "2026-01-15 02:00";
        // POSIX TZ offsets are written with the opposite sign, so CST-8 is eight hours ahead of
        // UTC.
        QTest::newRow("UTC+8, no daylight saving") << QByteArray("CST-8") << "2026-07-01 02:00"
                                                    << "2026-07-01 10:00";
        // EST5 is five hours behind UTC, so 02:00 on the 15th is 21:00 on the 14th.
        QTest::newRow("UTC-5, the day before") << QByteArray("EST5") << "2026-01-15 02:00"
                                                << "2026-01-14 21:00";
    }

    void timesInLocalZone()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, utc);
        QFETCH(QString, local);
        TestDrives drives;
        const QString strHost = drives.WriteFile(QStringLiteral("C:\\t.txt"));
        QDateTime written = QDateTime::fromString(utc, QStringLiteral("yyyy-MM-dd HH:mm"));
        // The text is read as a naive time. Marking it UTC fixes the instant before it is turned
        // into seconds.
        written.setTimeSpec(Qt::UTC);
        QVERIFY(SetTimes(strHost, written.toSecsSinceEpoch()));
        Platform platform(drives.Table());
        // The zone takes effect only after the file times are set, so only the conversion that
        // GetFileTimes does on reading uses it.
        const ZoneScope scope(zone);
        const FileTimes times = GetFileTimes(platform, QStringLiteral("C:\\t.txt"));
        QCOMPARE(times.LastWrite.toString(QStringLiteral("yyyy-MM-dd HH:mm")), local);
        QCOMPARE(times.LastAccess.toString(QStringLiteral("yyyy-MM-dd HH:mm")), local);
        QVERIFY(times.Creation.isValid());
    }

    void unreadableFileShowsItsRealTimes()
    {
        TestDrives drives;
        const QString strHost = drives.WriteFile(QStringLiteral("C:\\locked.txt"));
        QVERIFY(SetTimes(strHost, 1780000000));
        // Times come from the file's metadata, and stat needs no read permission on the file
        // itself.
        QVERIFY(QFile::setPermissions(strHost, QFileDevice::Permissions()));
        Platform platform(drives.Table());
        const FileTimes times = GetFileTimes(platform, QStringLiteral("C:\\locked.txt"));
        // Owner read and write are restored before the checks, so cleanup can remove the file even
        // if a check fails.
        QFile::setPermissions(strHost, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(times.LastWrite.toSecsSinceEpoch(), 1780000000);
        QVERIFY(times.Creation.isValid());
        QVERIFY(times.Creation.date().year() > 1601);
    }
};

QTEST_GUILESS_MAIN(tst_FileProperties)
#include "tst_FileProperties.moc"
