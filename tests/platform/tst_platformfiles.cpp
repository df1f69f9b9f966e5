/*
 * Tests the Platform layer, which maps DOS-style paths such as D:\Docs\a.txt onto host folders
 * through a drive table, along with a few free helpers for dates, text, resource strings and the
 * single-instance lock. The file slots build drives with TestDrives or DriveTable::Parse,
 * construct a Platform from that table, and check each result against what POSIX calls see on the
 * host. Failures arrive as FileError exceptions, and ErrorOf turns them into codes that a check
 * can compare. initTestCase points the runtime and config folders at a private temporary folder
 * before any slot runs; the autostart and lock slots rely on that.
 */
#include "platform/FileError.h"
#include "platform/FolderPlace.h"
#include "platform/Platform.h"
#include "platform/Trash.h"
#include "tests/support/TestDrives.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs one statement that should fail with a file error and returns its code (0: none).
template <typename F> int ErrorOf(F&& statement)
{
    // Only FileError is caught. Any other exception leaves this helper and fails the slot as
    // usual, and a statement that throws nothing yields 0.
    try {
        statement();
        return 0;
    } catch (const FileError& error) {
        // The code is returned as an int so that callers can compare it directly with
        // FileErrorCode values.
        return error.code;
    }
}

// QVERIFY in a void helper returns only from this helper on failure. The calling slot then goes on
// and fails at its own later checks.
void AppendTo(const QString& strHost, const QByteArray& data)
{
    QFile file(strHost);
    // Append keeps the existing bytes, so the file's size and modification time change as they
    // would after any outside write.
    QVERIFY(file.open(QIODevice::Append));
    // The QFile destructor closes and flushes the file before the caller reads attributes again.
    file.write(data);
}

} // namespace

// Folder listings, path kinds, attributes and the small file statements.
class TestPlatformFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Test mode keeps QStandardPaths writable locations apart from the user's real ones for
        // the whole run.
        QStandardPaths::setTestModeEnabled(true);
        // A runtime folder of our own, so that no running program's lock is touched.
        QVERIFY(m_runtime.isValid());
        // This must be set before any Platform or SingleInstance is built, because the lock slots
        // take their folder from it.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
        // autoStartEntryRoundTrips expects the autostart file under this config folder, inside
        // m_runtime.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_runtime.path() + QStringLiteral("/config")));
    }

    // Where a path really is, and the removal of an emptied folder, by the bytes of the
    // names: a lossy text would test, resolve or remove another path.
    void folderPlacesKeepNameBytes_data()
    {
        // Names are kept as raw bytes, because any trip through text could change them.
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("latin-1 byte") << QByteArray("d\xe9j\xe0");
        QTest::newRow("byte 0xff") << QByteArray("\xff");
        QTest::newRow("stand-in character as utf-8") << QByteArray("a\xef\x80\xa2");
    }
    void folderPlacesKeepNameBytes()
    {
        QFETCH(QByteArray, name);
        // The drives are C and D, each backed by a host folder that TestDrives creates.
        TestDrives drives(QStringLiteral("C;D"));
        Platform platform(drives.Table());
        // The target of the link is taken as host bytes so that it can be compared byte for byte
        // with what RealHostPath returns.
        const QByteArray real = DriveTable::EncodeHostPath(drives.MakeDir(QStringLiteral("D:\\Real")));
        const QByteArray root = DriveTable::EncodeHostPath(drives.Root('C'));
        // A folder so named, and a link so named leading elsewhere.
        QCOMPARE(::mkdir((root + '/' + name).constData(), 0755), 0);
        // The link sits inside the oddly named folder, so resolving through it must first keep
        // that folder's bytes.
        QCOMPARE(::symlink(real.constData(), (root + '/' + name + "/link").constData()), 0);
        // The host bytes are decoded and mapped to a DOS path, so the folder is reached the way
        // the program would reach it.
        const QString strFolder = drives.Table().ToDos(DriveTable::DecodeHostPath(root + '/' + name));
        QCOMPARE(DriveTable::EncodeHostPath(RealHostPath(platform, strFolder)), root + '/' + name);
        // A path through the link resolves to the link's target plus the remaining part, even
        // though x does not exist.
        QCOMPARE(DriveTable::EncodeHostPath(RealHostPath(platform, strFolder + "\\link\\x")),
                 real + "/x");
        // With the third argument true, the last part is not followed, so the result names the
        // link itself.
        QCOMPARE(DriveTable::EncodeHostPath(RealHostPath(platform, strFolder + "\\link", true)),
                 root + '/' + name + "/link");
        // Removed when empty, by its own name.
        QCOMPARE(::unlink((root + '/' + name + "/link").constData()), 0);
        // The folder is empty once the link is gone, so RemoveEmptyDir must report success.
        QVERIFY(RemoveEmptyDir(platform, strFolder));
        struct stat stInfo;
        // lstat failing shows that the folder named by these exact bytes is gone, rather than some
        // other path.
        QVERIFY(::lstat((root + '/' + name).constData(), &stInfo) != 0);
    }

    void pathKind_data()
    {
        QTest::addColumn<QString>("strPath");
        QTest::addColumn<int>("intKind");
        // Kinds as these rows use them: 0 for nothing usable, 1 for a folder, 2 for a file.
        QTest::newRow("file") << "D:\\Docs\\a.txt" << 2;
        QTest::newRow("file, other letter case in the drive") << "d:\\Docs\\a.txt" << 2;
        QTest::newRow("folder") << "D:\\Docs" << 1;
        QTest::newRow("missing") << "D:\\Docs\\none.txt" << 0;
        QTest::newRow("missing folder on the way") << "D:\\Nope\\a.txt" << 0;
        // A drive root reports 0 and not 1, and so do the dot names.
        QTest::newRow("drive root") << "D:\\" << 0;
        QTest::newRow("dot") << "." << 0;
        QTest::newRow("dot dot") << ".." << 0;
        QTest::newRow("dot dot last part") << "D:\\Docs\\.." << 0;
        // A path that climbs above the drive root must not reach host folders outside the drive.
        QTest::newRow("above the root") << "D:\\..\\etc" << 0;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("absent medium") << "A:\\a.txt" << 0;
        // A pattern counts as a file when it matches one, here a.txt.
        QTest::newRow("wildcard matching a file") << "D:\\Docs\\*.txt" << 2;
        QTest::newRow("link to a folder is an item of its own") << "D:\\Docs\\loop" << 2;
    }
    void pathKind()
    {
        QFETCH(QString, strPath);
        QFETCH(int, intKind);
        // A:absent declares drive A with no medium in it.
        TestDrives drives(QStringLiteral("C;D;A:absent"));
        drives.WriteFile(QStringLiteral("D:\\Docs\\a.txt"));
        // The link points back at its own folder; PathKind reports it as 2 rather than following
        // it.
        QVERIFY(QFile::link(drives.Host(QStringLiteral("D:\\Docs")),
                            drives.Host(QStringLiteral("D:\\Docs\\loop"))));
        Platform platform(drives.Table());
        QCOMPARE(platform.PathKind(strPath), intKind);
    }

    void findFilesMatchesLikeTheShell_data()
    {
        QTest::addColumn<QString>("strPattern");
        QTest::addColumn<QStringList>("lstNames");
        // This list is in QStringList::sort order, which is case-sensitive: B.TXT sorts before
        // a.txt because upper-case letters come first.
        const QStringList all = {
            QStringLiteral("B.TXT"), QStringLiteral("a.txt"),    QStringLiteral("archive.tar.gz"),
            QStringLiteral("noext"), QStringLiteral("page.htm"), QStringLiteral("page.html"),
            QStringLiteral("sub")};
        QTest::newRow("star dot star takes all") << "D:\\F\\*.*" << all;
        // Only names without a dot match, and the folder sub is among them.
        QTest::newRow("star dot takes names without extension")
            << "D:\\F\\*." << QStringList{QStringLiteral("noext"), QStringLiteral("sub")};
        QTest::newRow("extension, any case")
            << "D:\\F\\*.TxT" << QStringList{QStringLiteral("B.TXT"), QStringLiteral("a.txt")};
        // Three letters after the dot do not match four, so page.html is left out.
        QTest::newRow("htm does not take html")
            << "D:\\F\\*.htm" << QStringList{QStringLiteral("page.htm")};
        QTest::newRow("last extension")
            << "D:\\F\\*.gz" << QStringList{QStringLiteral("archive.tar.gz")};
        QTest::newRow("exact name, other case")
            << "D:\\F\\PAGE.HTM" << QStringList{QStringLiteral("page.htm")};
        QTest::newRow("question mark")
            << "D:\\F\\?.txt" << QStringList{QStringLiteral("B.TXT"), QStringLiteral("a.txt")};
        QTest::newRow("missing folder lists nothing") << "D:\\G\\*.*" << QStringList();
        // A pattern above the drive root yields an empty list and raises no error.
        QTest::newRow("above the root lists nothing") << "D:\\..\\*.*" << QStringList();
    }
    void findFilesMatchesLikeTheShell()
    {
        QFETCH(QString, strPattern);
        QFETCH(QStringList, lstNames);
        TestDrives drives(QStringLiteral("C;D"));
        for (const char* name :
             {"a.txt", "B.TXT", "noext", "page.htm", "page.html", "archive.tar.gz"})
            drives.WriteFile(QStringLiteral("D:\\F\\") + QLatin1String(name));
        drives.MakeDir(QStringLiteral("D:\\F\\sub"));
        Platform platform(drives.Table());
        QStringList lstFound;
        // Only names are collected. The order FindFiles returns is not relied on, so the list is
        // sorted before it is compared.
        for (const FindData& data : platform.FindFiles(strPattern))
            lstFound << data.name;
        lstFound.sort();
        QCOMPARE(lstFound, lstNames);
    }

    void findFilesReportsAttributesAndSize()
    {
        TestDrives drives(QStringLiteral("C;D"));
        // The host name holds a question mark, which a DOS name cannot contain.
        drives.WriteFile(QStringLiteral("D:\\F\\a?b"), "12345");
        drives.MakeDir(QStringLiteral("D:\\F\\sub"));
        Platform platform(drives.Table());
        const QList<FindData> lstFound = platform.FindFiles(QStringLiteral("D:\\F\\*.*"));
        // Exactly two entries come back, so the listing holds no dot or dot-dot entries.
        QCOMPARE(lstFound.size(), 2);
        for (const FindData& data : lstFound) {
            if (data.attributes & Attr::Directory) {
                QCOMPARE(data.name, QStringLiteral("sub"));
            } else {
                // The listed name has a private-use character in place of the question mark.
                QCOMPARE(data.name, QStringLiteral("a\uF025b"));
                QCOMPARE(data.size, 5);
                QVERIFY(data.attributes & Attr::Archive);
                QVERIFY(data.modified.isValid());
                // Fed back in, the listed name reaches the same host file.
                QCOMPARE(platform.PathKind(QStringLiteral("D:\\F\\") + data.name), 2);
            }
        }
    }

    void absentMediumRaisesNotReady()
    {
        TestDrives drives(QStringLiteral("C;A:absent"));
        Platform platform(drives.Table());
        // Both probing and listing on a drive without a medium throw DiskNotReady.
        QCOMPARE(ErrorOf([&] { platform.ProbeDir(QStringLiteral("A:\\")); }),
                 FileErrorCode::DiskNotReady);
        QCOMPARE(ErrorOf([&] { platform.FindFiles(QStringLiteral("A:\\*.*")); }),
                 FileErrorCode::DiskNotReady);
        // A missing folder on a drive that is present raises nothing from ProbeDir.
        QCOMPARE(ErrorOf([&] { platform.ProbeDir(QStringLiteral("C:\\missing\\")); }), 0);
    }

    void archiveBitFollowsWrites()
    {
        TestDrives drives(QStringLiteral("C;D"));
        const QString strHost = drives.WriteFile(QStringLiteral("D:\\a.txt"), "one");
        Platform platform(drives.Table());
        const QString strPath = QStringLiteral("D:\\a.txt");
        QVERIFY(platform.GetAttributes(strPath) & Attr::Archive); // never backed up

        platform.ClearArchiveBit(strPath);
        // After clearing, a plain file carries no other attribute bits, so the whole value is 0.
        QCOMPARE(platform.GetAttributes(strPath), 0);

        AppendTo(strHost, "two"); // any program writing the file
        // The bit comes back because the file changed after it was cleared, not because Platform
        // was told.
        QVERIFY(platform.GetAttributes(strPath) & Attr::Archive);

        platform.ClearArchiveBit(strPath);
        QCOMPARE(platform.GetAttributes(strPath) & Attr::Archive, 0);
        // Same size, new time: still a change.
        QFile file(strHost);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // The time moves 5 seconds forward while the size stays the same.
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(5),
                                 QFileDevice::FileModificationTime));
        file.close();
        QVERIFY(platform.GetAttributes(strPath) & Attr::Archive);

        platform.ClearArchiveBit(strPath);
        // SetArchiveBit right after a clear brings the bit back without any write to the file.
        platform.SetArchiveBit(strPath);
        QVERIFY(platform.GetAttributes(strPath) & Attr::Archive);
    }

    void archiveStaysSetWithoutExtendedAttributes()
    {
        // ramfs keeps no user extended attributes: a cleared bit cannot be stored there.
        QTemporaryDir dir;
        const QString strMount = dir.path() + QStringLiteral("/ram");
        QDir().mkpath(strMount);
        // Mounting needs root rights, so the slot is skipped elsewhere.
        if (QProcess::execute(QStringLiteral("mount"),
                              {QStringLiteral("-t"), QStringLiteral("ramfs"),
                               QStringLiteral("none"), strMount}) != 0)
            QSKIP("cannot mount a ramfs here (needs root and mount rights)");
        // The destructor unmounts even when a QVERIFY returns early. Declared after dir, it is
        // destroyed first, so the mount is gone before the temporary folder is removed.
        struct Unmount
        {
            QString path;
            ~Unmount() { QProcess::execute(QStringLiteral("umount"), {path}); }
        } unmount{strMount};

        // C maps to the host root and R to the mount point.
        Platform platform(
            DriveTable::Parse(QStringLiteral("C=/;R=") + strMount + QStringLiteral(":ramdisk")));
        QFile file(strMount + QStringLiteral("/a.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
        file.close();
        platform.ClearArchiveBit(QStringLiteral("R:\\a.txt"));
        // The clear could not be stored, so the file still reads as changed.
        QVERIFY(platform.GetAttributes(QStringLiteral("R:\\a.txt")) & Attr::Archive);
        // A return of 0 means not done: hidden alone cannot be stored here. A return of -1 means
        // done: read-only plus archive needs only the mode bits, and the read-back at 251 matches.
        QCOMPARE(platform.TrySetAttributes(QStringLiteral("R:\\a.txt"), Attr::Hidden), 0);
        QCOMPARE(
            platform.TrySetAttributes(QStringLiteral("R:\\a.txt"), Attr::Archive | Attr::ReadOnly),
            -1);
        QCOMPARE(platform.GetAttributes(QStringLiteral("R:\\a.txt")),
                 Attr::Archive | Attr::ReadOnly);
    }

    // A name that is not UTF-8 is found by a listing, reached through the path the listing
    // gives, stamped, and sent to the trash with an info file that names those bytes.
    void namesThatAreNotUtf8()
    {
        TestDrives drives(QStringLiteral("C;D"));
        const QByteArray folder = DriveTable::EncodeHostPath(drives.MakeDir(QStringLiteral("D:\\Old")));
        const QByteArray file = folder + "/r\xe9sum\xe9 100%.txt";
        // The name is created by its raw bytes, bypassing Qt's name encoding. O_EXCL makes the
        // call fail if the name already exists.
        const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
        Platform platform(drives.Table());
        const QList<FindData> lstFound = platform.FindFiles(QStringLiteral("D:\\Old\\*.*"));
        QCOMPARE(lstFound.size(), 1);
        // The path is built from the listed name, not from the host bytes.
        const QString strPath = QStringLiteral("D:\\Old\\") + lstFound.first().name;
        QCOMPARE(platform.PathKind(strPath), 2);
        platform.ClearArchiveBit(strPath);
        // The file was created with mode 0644, so it is not read-only and clearing leaves 0.
        QCOMPARE(platform.GetAttributes(strPath), 0);

        const QString strData = drives.Base() + QStringLiteral("/data");
        const QByteArray oldData = qgetenv("XDG_DATA_HOME");
        // The trash goes under the drives' base folder. The old value is put back before any
        // check, so a failed check cannot leave it changed.
        qputenv("XDG_DATA_HOME", DriveTable::EncodeHostPath(strData));
        // MoveToTrash takes the host byte path; 0 means success.
        const int intResult = Trash::MoveToTrash(file);
        qputenv("XDG_DATA_HOME", oldData);
        QCOMPARE(intResult, 0);
        const QByteArray infoFile = DriveTable::EncodeHostPath(strData) +
                                    "/Trash/info/r\xe9sum\xe9 100%.txt.trashinfo";
        const int intInfo = ::open(infoFile.constData(), O_RDONLY);
        QVERIFY(intInfo >= 0);
        char buffer[512];
        const ssize_t intLen = ::read(intInfo, buffer, sizeof buffer);
        ::close(intInfo);
        const QByteArray text(buffer, int(std::max<ssize_t>(intLen, 0)));
        // Path= percent-encodes each byte and keeps slashes; for example, a space becomes %20 and
        // a percent sign becomes %25. The leading newline makes the match start at the beginning
        // of a line.
        const QByteArray expected = "\nPath=" + folder.toPercentEncoding("/") + "/r%E9sum%E9%20100%25.txt\n";
        QVERIFY2(text.contains(expected), text.constData());
        // Decoding the expected value gives back the exact host bytes of the file.
        QCOMPARE(QByteArray::fromPercentEncoding(folder.toPercentEncoding("/") +
                                                 "/r%E9sum%E9%20100%25.txt"),
                 file);
    }

    void setsAttributeCombinations_data()
    {
        QTest::addColumn<int>("intAttributes");
        QTest::newRow("none") << 0;
        QTest::newRow("read-only") << int(Attr::ReadOnly);
        QTest::newRow("hidden system") << int(Attr::Hidden | Attr::System);
        // This covers every attribute bit a plain file can take at once.
        QTest::newRow("all four") << int(Attr::ReadOnly | Attr::Hidden | Attr::System |
                                         Attr::Archive);
        QTest::newRow("archive alone") << int(Attr::Archive);
    }
    void setsAttributeCombinations()
    {
        QFETCH(int, intAttributes);
        TestDrives drives(QStringLiteral("C;D"));
        const QString strHost = drives.WriteFile(QStringLiteral("D:\\a.txt"));
        Platform platform(drives.Table());
        // Setting read-only and hidden first means each row starts from a changed state; the none
        // row, for example, must clear both.
        QCOMPARE(
            platform.TrySetAttributes(QStringLiteral("D:\\a.txt"), Attr::ReadOnly | Attr::Hidden),
            -1);
        QCOMPARE(platform.TrySetAttributes(QStringLiteral("D:\\a.txt"), intAttributes), -1);
        QCOMPARE(platform.GetAttributes(QStringLiteral("D:\\a.txt")), intAttributes);
        // Read-only is kept in the owner's write permission, so the host mode must agree with the
        // attribute.
        const bool bWriteBits = QFile::permissions(strHost) & QFile::WriteOwner;
        QCOMPARE(bWriteBits, !(intAttributes & Attr::ReadOnly));
    }

    // A read-only file we own takes its stamp and keeps its mode and modification time;
    // only the change time moves.
    void readOnlyFileIsStamped_data()
    {
        QTest::addColumn<int>("intMode");
        QTest::newRow("0444") << 0444;
        QTest::newRow("0400") << 0400;
        QTest::newRow("0555") << 0555;
    }
    void readOnlyFileIsStamped()
    {
        QFETCH(int, intMode);
        TestDrives drives(QStringLiteral("C;D"));
        const QString strHost = drives.WriteFile(QStringLiteral("D:\ro.txt"), "pack");
        const QByteArray host = QFile::encodeName(strHost);
        // The row's mode applies before the stamp, so Platform must write the stamp without first
        // making the file writable.
        QVERIFY(chmod(host.constData(), mode_t(intMode)) == 0);
        struct stat stBefore;
        // lstat records the times before any stamp so they can be compared at the end.
        QVERIFY(lstat(host.constData(), &stBefore) == 0);
        Platform platform(drives.Table());
        const QString strPath = QStringLiteral("D:\ro.txt");

        platform.ClearArchiveBit(strPath);
        // The clear leaves read-only as the only bit, which shows the mode bits were read.
        QCOMPARE(platform.GetAttributes(strPath), int(Attr::ReadOnly));
        // Hidden and system on a read-only file, then back to plain read-only.
        QCOMPARE(platform.TrySetAttributes(strPath, Attr::ReadOnly | Attr::Hidden | Attr::System),
                 -1);
        QCOMPARE(platform.GetAttributes(strPath), Attr::ReadOnly | Attr::Hidden | Attr::System);
        platform.SetArchiveBit(strPath);
        QCOMPARE(platform.GetAttributes(strPath),
                 Attr::ReadOnly | Attr::Hidden | Attr::System | Attr::Archive);

        struct stat stAfter;
        QVERIFY(lstat(host.constData(), &stAfter) == 0);
        // Masking with 07777 drops the file type bits, leaving only the permission and special
        // bits for the comparison.
        QCOMPARE(int(stAfter.st_mode & 07777), intMode);
        // Seconds and nanoseconds are compared separately, so even a sub-second change would fail
        // the check.
        QCOMPARE(stAfter.st_mtim.tv_sec, stBefore.st_mtim.tv_sec);
        QCOMPARE(stAfter.st_mtim.tv_nsec, stBefore.st_mtim.tv_nsec);
    }

    // Clearing read-only gives the write bits "chmod +w" would: the umask decides.
    void clearingReadOnlyFollowsTheUmask_data()
    {
        QTest::addColumn<int>("intUmask");
        QTest::addColumn<int>("intMode");
        QTest::newRow("umask 022") << 022 << 0644;
        QTest::newRow("umask 002") << 002 << 0664;
        // Worked example: 0444 plus 0222 masked by ~077 adds only 0200, giving 0644; under 002 the
        // same sum gives 0664.
        QTest::newRow("umask 077") << 077 << 0644;
    }
    void clearingReadOnlyFollowsTheUmask()
    {
        QFETCH(int, intUmask);
        QFETCH(int, intMode);
        TestDrives drives(QStringLiteral("C;D"));
        const QString strHost = drives.WriteFile(QStringLiteral("D:\\a.txt"));
        const QByteArray host = QFile::encodeName(strHost);
        QVERIFY(chmod(host.constData(), 0444) == 0);
        Platform platform(drives.Table());
        // The row's umask applies only around the call and is restored before any check.
        const mode_t oldMask = umask(mode_t(intUmask));
        const int intResult = platform.TrySetAttributes(QStringLiteral("D:\\a.txt"), 0);
        umask(oldMask);
        // -1 means the new attributes were applied.
        QCOMPARE(intResult, -1);
        struct stat stInfo;
        QVERIFY(lstat(host.constData(), &stInfo) == 0);
        QCOMPARE(int(stInfo.st_mode & 07777), intMode);
    }

    // A file of another user cannot be stamped: it keeps reading as changed, and is left
    // exactly as it was.
    void foreignFileKeepsReadingAsChanged()
    {
        if (geteuid() == 0)
            QSKIP("run as root, every file is ours to stamp; the suite runs as a user");
        struct stat stBefore;
        // /etc/passwd is used as a file that normally belongs to another user; without one, the
        // slot is skipped.
        if (lstat("/etc/passwd", &stBefore) != 0 || stBefore.st_uid == geteuid())
            QSKIP("needs a file owned by another user");
        // C maps to the host root, so C:\etc\passwd is /etc/passwd.
        Platform platform(DriveTable::Parse(QStringLiteral("C=/")));
        platform.ClearArchiveBit(QStringLiteral("C:\\etc\\passwd"));
        QVERIFY(platform.GetAttributes(QStringLiteral("C:\\etc\\passwd")) & Attr::Archive);
        struct stat stAfter;
        QVERIFY(lstat("/etc/passwd", &stAfter) == 0);
        QCOMPARE(stAfter.st_mode, stBefore.st_mode);
        // An unchanged change time shows that nothing was written to the file's inode.
        QCOMPARE(stAfter.st_ctim.tv_nsec, stBefore.st_ctim.tv_nsec);
    }

    void folderAttributesAndMissingFiles()
    {
        TestDrives drives(QStringLiteral("C;D"));
        drives.MakeDir(QStringLiteral("D:\\Dir"));
        Platform platform(drives.Table());
        QVERIFY(platform.GetAttributes(QStringLiteral("D:\\Dir")) & Attr::Directory);
        // Setting attributes on a missing file returns 0 instead of throwing.
        QCOMPARE(platform.TrySetAttributes(QStringLiteral("D:\\none"), 0), 0);
        QCOMPARE(ErrorOf([&] { platform.GetAttributes(QStringLiteral("D:\\none")); }),
                 FileErrorCode::FileNotFound);
        // A missing folder on the way gives PathNotFound, while a missing last part gives
        // FileNotFound.
        QCOMPARE(ErrorOf([&] { platform.GetAttributes(QStringLiteral("D:\\no\\none")); }),
                 FileErrorCode::PathNotFound);
        platform.SetArchiveBit(QStringLiteral("D:\\none")); // failures are ignored
        platform.ClearArchiveBit(QStringLiteral("D:\\none"));
    }

    void fileStatements()
    {
        TestDrives drives(QStringLiteral("C;D"));
        drives.WriteFile(QStringLiteral("D:\\a.txt"), "12345");
        drives.WriteFile(QStringLiteral("D:\\b.txt"));
        Platform platform(drives.Table());

        platform.MakeDir(QStringLiteral("D:\\New"));
        QCOMPARE(platform.PathKind(QStringLiteral("D:\\New")), 1);
        // Making a folder that already exists throws PathFileAccess, not FileAlreadyExists.
        QCOMPARE(ErrorOf([&] { platform.MakeDir(QStringLiteral("D:\\New")); }),
                 FileErrorCode::PathFileAccess);
        QCOMPARE(ErrorOf([&] { platform.MakeDir(QStringLiteral("D:\\No\\New")); }),
                 FileErrorCode::PathNotFound);

        QCOMPARE(ErrorOf([&] {
                     // Renaming onto an existing file throws and leaves both files as they were.
                     platform.RenamePath(QStringLiteral("D:\\a.txt"), QStringLiteral("D:\\b.txt"));
                 }),
                 FileErrorCode::FileAlreadyExists);
        QCOMPARE(ErrorOf([&] {
                     platform.RenamePath(QStringLiteral("D:\\none"), QStringLiteral("D:\\c.txt"));
                 }),
                 FileErrorCode::FileNotFound);
        // A rename that changes only letter case goes through; the size stays 5 from the content
        // 12345.
        platform.RenamePath(QStringLiteral("D:\\a.txt"), QStringLiteral("D:\\A.TXT"));
        QCOMPARE(platform.FileLen(QStringLiteral("D:\\A.TXT")), 5);
        // The file was written at the start of this slot, so its time is less than a minute old.
        QVERIFY(platform.FileDateTime(QStringLiteral("D:\\A.TXT"))
                    .secsTo(QDateTime::currentDateTime()) < 60);

        platform.Kill(QStringLiteral("D:\\A.TXT"));
        QCOMPARE(platform.PathKind(QStringLiteral("D:\\A.TXT")), 0);
        QCOMPARE(ErrorOf([&] { platform.Kill(QStringLiteral("D:\\A.TXT")); }),
                 FileErrorCode::FileNotFound);
        QCOMPARE(ErrorOf([&] { platform.FileLen(QStringLiteral("D:\\A.TXT")); }),
                 FileErrorCode::FileNotFound);
        // A path above the drive root throws PathNotFound before any host file is touched.
        QCOMPARE(ErrorOf([&] { platform.Kill(QStringLiteral("D:\\..\\x")); }),
                 FileErrorCode::PathNotFound);
    }

    void specialFolders()
    {
        Platform platform(DriveTable::Parse(QStringLiteral("C=/")));
        QCOMPARE(platform.WindowsFolder(), QStringLiteral("C:\\usr"));
        QVERIFY(platform.ShellFolder(QStringLiteral("Unknown")).isEmpty());
        QVERIFY(platform.ExecutableFolder().startsWith(QStringLiteral("C:\\")));
        // A folder name has no trailing backslash, so callers add their own separator.
        QVERIFY(!platform.ExecutableFolder().endsWith(QLatin1Char('\\')));
        // A folder no drive holds cannot be named.
        Platform other(DriveTable::Parse(QStringLiteral("D=/nonexistent-root")));
        // When no drive covers the folder, the result is an empty string rather than a host path.
        QCOMPARE(other.WindowsFolder(), QString());
    }

    void autoStartEntryRoundTrips_data()
    {
        QTest::addColumn<QString>("strProgram");
        QTest::newRow("plain") << "/opt/vaultrix/vaultrix";
        // A blank, quotes, a dollar sign, a backslash and a percent sign all need quoting in a
        // desktop entry's command line, and each must read back unchanged.
        QTest::newRow("blank, quote, dollar, backslash, percent")
            << "/home/me/My Apps/\"v\"$x\\y%z/vaultrix";
    }
    void autoStartEntryRoundTrips()
    {
        QFETCH(QString, strProgram);
        Platform platform(DriveTable::Parse(QStringLiteral("C=/")));
        QVERIFY(platform.WriteAutoStart(strProgram));
        QVERIFY(
            QFile::exists(m_runtime.path() + QStringLiteral("/config/autostart/Vaultrix.desktop")));
        QCOMPARE(platform.ReadAutoStart(), strProgram);
        QVERIFY(platform.DeleteAutoStart());
        QCOMPARE(platform.ReadAutoStart(), QString());
        // A newline in the program path is refused, and ReadAutoStart stays empty afterward, so a
        // failed write leaves no entry.
        QVERIFY(!platform.WriteAutoStart(QStringLiteral("/tmp/a\nExec=evil")));
        QCOMPARE(platform.ReadAutoStart(), QString());
    }

    void dateTextRoundTrips_data()
    {
        QTest::addColumn<QString>("strText");
        QTest::addColumn<QDateTime>("dtValue");
        QTest::addColumn<QString>("strWritten");
        // 14:07:09 is the value that the 24-hour, PM and Chinese afternoon rows must all produce.
        const QDateTime dt(QDate(2024, 3, 5), QTime(14, 7, 9));
        QTest::newRow("date and time") << "2024/3/5 14:07:09" << dt << "2024/3/5 14:07:09";
        QTest::newRow("dashes, short time")
            << "2024-03-05 14:07" << QDateTime(QDate(2024, 3, 5), QTime(14, 7))
            << "2024/3/5 14:07:00";
        QTest::newRow("PM") << "2024/3/5 2:07:09 PM" << dt << "2024/3/5 14:07:09";
        QTest::newRow("afternoon in Chinese")
            << QStringLiteral("2024/3/5 下午 02:07:09") << dt << "2024/3/5 14:07:09";
        // 12 AM reads as 00:00, and a value at midnight is written as the date alone.
        QTest::newRow("12 AM is midnight")
            << "2024/3/5 12:00:00 AM" << QDateTime(QDate(2024, 3, 5), QTime(0, 0)) << "2024/3/5";
        QTest::newRow("date alone")
            << "2024/3/5" << QDateTime(QDate(2024, 3, 5), QTime(0, 0)) << "2024/3/5";
        // A time alone is dated 1899-12-30 and written as the time alone, with seconds added.
        QTest::newRow("time alone")
            << "8:30" << QDateTime(QDate(1899, 12, 30), QTime(8, 30)) << "08:30:00";
        // Rows that cannot be read yield a null QDateTime, which is written as an empty string.
        QTest::newRow("bad day") << "2024/2/30" << QDateTime() << "";
        QTest::newRow("bad hour") << "25:00" << QDateTime() << "";
        QTest::newRow("text") << "soon" << QDateTime() << "";
        QTest::newRow("empty") << "" << QDateTime() << "";
    }
    void dateTextRoundTrips()
    {
        QFETCH(QString, strText);
        QFETCH(QDateTime, dtValue);
        QFETCH(QString, strWritten);
        const QDateTime dtRead = ParseDateTimeText(strText);
        QCOMPARE(dtRead, dtValue);
        QCOMPARE(DateTimeText(dtRead), strWritten);
        // IsDateText accepts exactly the texts that ParseDateTimeText turns into a valid value.
        QCOMPARE(IsDateText(strText), dtValue.isValid());
    }

    void trimAtNul()
    {
        // Everything from the first NUL on is dropped.
        QCOMPARE(TrimAtNul(QStringLiteral("abc") + QChar(0) + QStringLiteral("def")),
                 QStringLiteral("abc"));
        QCOMPARE(TrimAtNul(QStringLiteral("abc")), QStringLiteral("abc"));
        // A null string stays null.
        QCOMPARE(TrimAtNul(QString()), QString());
    }

    void stringTable()
    {
        // The table is linked in as a Qt resource; without it, the slot is skipped.
        if (!QFile::exists(QStringLiteral(":/strings.tsv")))
            QSKIP("the string table is not linked in");
        QCOMPARE(LoadResString(101), QStringLiteral("已經在執行中"));
        // A missing id throws ResourceMissing from LoadResString, while ResString returns an empty
        // string instead.
        QCOMPARE(ErrorOf([] { LoadResString(99999); }), FileErrorCode::ResourceMissing);
        QCOMPARE(ResString(99999), QString());
    }

    void singleInstance()
    {
        SingleInstance first;
        QVERIFY(first.TryLock());
        {
            SingleInstance second;
            // A second instance is refused while the first one holds the lock.
            QVERIFY(!second.TryLock());
        }
        // The holder calling TryLock again still succeeds, even after the second instance has been
        // destroyed.
        QVERIFY(first.TryLock());
    }

    void singleInstanceTakesOverALockOfADeadProcess()
    {
        // An empty runtime location falls back to the temporary folder.
        QString strFolder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        if (strFolder.isEmpty())
            strFolder = QDir::tempPath();
        QFile lock(strFolder + QStringLiteral("/Vaultrix.lock"));
        QVERIFY(lock.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // A process number above the kernel's limit cannot be running.
        lock.write("4194305\nvaultrix\n" + QSysInfo::machineHostName().toUtf8() + "\n");
        lock.close();
        SingleInstance instance;
        // The stale lock is taken over rather than blocking the start.
        QVERIFY(instance.TryLock());
    }

    // Where the lock and the command channel may lie when the session's runtime folder is
    // missing or not the user's alone: whatever another local user planted (a lock held
    // by a live process, a folder under our name, a link), the program still takes its lock
    // and its channel lies in a folder only the user can enter.
    void runtimeFolderIsPrivate_data()
    {
        // Each row combines the environment's runtime folder, the shape of the program's name in
        // the shared folder, and whether live locks sit in the shared folder itself.
        QTest::addColumn<QString>("runtime");  // "" = unset; "open" = mode 0777; "link"
        QTest::addColumn<QString>("ours");     // the temporary folder's name of ours:
                                               // "" none, "file", "open", "link"
        QTest::addColumn<bool>("plantInTemp"); // a live lock in the temporary folder itself

        QTest::newRow("no runtime folder, lock planted in the temporary folder")
            << QString() << QString() << true;
        QTest::newRow("no runtime folder, our name taken by a file")
            << QString() << QStringLiteral("file") << true;
        QTest::newRow("no runtime folder, our name open to others")
            << QString() << QStringLiteral("open") << true;
        QTest::newRow("no runtime folder, our name a link")
            << QString() << QStringLiteral("link") << true;
        QTest::newRow("runtime folder open to others")
            << QStringLiteral("open") << QString() << false;
        QTest::newRow("runtime folder a link") << QStringLiteral("link") << QString() << false;
    }

    void runtimeFolderIsPrivate()
    {
        QFETCH(QString, runtime);
        QFETCH(QString, ours);
        QFETCH(bool, plantInTemp);

        QTemporaryDir root;
        QVERIFY(root.isValid());
        // A shared temporary folder as /tmp is: anyone writes, the sticky bit keeps names.
        const QString strTemp = root.path() + QStringLiteral("/tmp");
        QVERIFY(QDir().mkdir(strTemp));
        // Mode 01777 lets anyone write while the sticky bit protects each name from deletion by
        // others.
        QCOMPARE(chmod(QFile::encodeName(strTemp).constData(), 01777), 0);
        const QString strPlanted = root.path() + QStringLiteral("/planted");
        QVERIFY(QDir().mkdir(strPlanted));
        // The planted folder stands for another user's folder, which holds live locks.
        QCOMPARE(chmod(QFile::encodeName(strPlanted).constData(), 0700), 0);
        const QString strUser = qEnvironmentVariable("USER", QStringLiteral("user"));
        const QString strUid = QString::number(getuid());

        // The live locks of someone else: held here, by this process, for the row's length.
        std::vector<std::unique_ptr<QLockFile>> planted;
        // Each folder gets two live lock names, one plain and one with the user id. tryLock(0)
        // does not wait, and a failed QVERIFY here returns only from the lambda.
        auto plantLocks = [&planted](const QString& strFolder) {
            for (const QString& strName : {QStringLiteral("Vaultrix.lock"),
                                           QStringLiteral("Vaultrix-") + QString::number(getuid()) +
                                               QStringLiteral(".lock")}) {
                // The locks stay held until planted is destroyed at the end of the slot.
                planted.push_back(std::make_unique<QLockFile>(strFolder + u'/' + strName));
                QVERIFY(planted.back()->tryLock(0));
            }
        };
        if (plantInTemp)
            plantLocks(strTemp);
        plantLocks(strPlanted);
        // Names others may hold in the shared folder (Qt's and ours), taken by a plain file
        // unless the row gives ours a shape of its own.
        for (const QString& strName :
             {QStringLiteral("runtime-") + strUser, QStringLiteral("vaultrix-") + strUid}) {
            QFile taken(strTemp + u'/' + strName);
            // With no shape given for the program's own name, that name is left free in the shared
            // folder.
            if (ours.isEmpty() && strName.startsWith(QStringLiteral("vaultrix")))
                continue;
            if (ours == QStringLiteral("open") && strName.startsWith(QStringLiteral("vaultrix"))) {
                // This row makes a folder under the program's name that everyone can enter, with
                // live locks inside.
                QVERIFY(QDir().mkdir(taken.fileName()));
                QCOMPARE(chmod(QFile::encodeName(taken.fileName()).constData(), 0777), 0);
                plantLocks(taken.fileName());
            } else if (ours == QStringLiteral("link") &&
                       strName.startsWith(QStringLiteral("vaultrix"))) {
                // This row makes the program's name a link into the planted folder.
                QVERIFY(QFile::link(strPlanted, taken.fileName()));
            } else {
                // Opening for writing creates an empty file under the name, which the QFile
                // destructor closes at the end of the loop pass.
                QVERIFY(taken.open(QIODevice::WriteOnly));
            }
        }
        QString strRuntime;
        if (runtime == QStringLiteral("open")) {
            strRuntime = strPlanted;
            // This row makes the runtime folder from the environment open to everyone.
            QCOMPARE(chmod(QFile::encodeName(strPlanted).constData(), 0777), 0);
        } else if (runtime == QStringLiteral("link")) {
            strRuntime = root.path() + QStringLiteral("/runtime-link");
            QVERIFY(QFile::link(strPlanted, strRuntime));
        }

        const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
        const QByteArray oldTemp = qgetenv("TMPDIR");
        // An empty strRuntime means the runtime variable is removed entirely, not set to an empty
        // value.
        if (strRuntime.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(strRuntime));
        qputenv("TMPDIR", QFile::encodeName(strTemp));
        // The channel path is worked out under the row's environment, before the variables are
        // restored.
        const QString strChannel = SingleInstance::CommandChannelPath();
        bool bLocked = false;
        {
            // The instance is destroyed inside this block, releasing its lock before the
            // environment is put back.
            SingleInstance instance;
            bLocked = instance.TryLock();
        }
        qputenv("XDG_RUNTIME_DIR", oldRuntime);
        qputenv("TMPDIR", oldTemp);

        QVERIFY2(bLocked, "a lock someone else planted keeps the user out");
        QVERIFY(!strChannel.isEmpty());
        const QByteArray folder = QFile::encodeName(QFileInfo(strChannel).path());
        struct stat st;
        // lstat does not follow links, so a link in place of the folder fails the directory check.
        QCOMPARE(lstat(folder.constData(), &st), 0);
        QVERIFY2(S_ISDIR(st.st_mode), folder.constData());
        QCOMPARE(st.st_uid, getuid());
        // No group or other permission bits may be set on the channel's folder.
        QVERIFY2((st.st_mode & 077) == 0, folder.constData());
        // The channel's folder must not resolve into the planted folder through any link.
        QVERIFY2(!QFileInfo(QFileInfo(strChannel).path())
                      .canonicalFilePath()
                      .startsWith(QFileInfo(strPlanted).canonicalFilePath()),
                 folder.constData());
    }

private:
    // This folder backs the runtime and config variables for the whole run and is removed along
    // with the test object.
    QTemporaryDir m_runtime;
};

// This builds a main function with a QCoreApplication. The moc include is needed because the
// Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestPlatformFiles)
#include "tst_platformfiles.moc"
