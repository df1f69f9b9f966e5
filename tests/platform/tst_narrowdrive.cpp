/*
 * Checks copies to and restores from drives that hold less than an ordinary disk: they refuse
 * names with certain characters, ignore letter case, store no extended attributes, and limit file
 * size. NarrowSeam sets an environment variable that makes a Platform treat a given host root as
 * such a drive. Each test builds drives with TestDrives, writes raw bytes under their host
 * folders, copies through the Platform, and compares the byte-level listings that RawTree returns.
 * Where no attribute can be stored, the partial-copy mark and the archive stamps go to
 * VolumeStore, and ForgetCache checks that they outlive the cache. The last test checks that a
 * stamp belongs to the exact file it was taken for.
 */
#include "platform/CopiedLog.h"
#include "platform/FileError.h"
#include "platform/HostAttributes.h"
#include "platform/NarrowDrive.h"
#include "platform/Platform.h"
#include "platform/VolumeStore.h"
#include "tests/support/TestDrives.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

Q_DECLARE_METATYPE(QByteArray)

namespace {

// Every name under a host folder, as bytes, with the content of each file.
QStringList RawTree(const QByteArray& folder, const QByteArray& prefix = QByteArray())
{
    QStringList lst;
    DIR* dir = opendir(folder.constData());
    if (!dir)
        return lst;
    // Each entry becomes one line: its path below the starting folder in hex, then "folder" or the
    // file's bytes in hex. Names that are not valid text therefore compare exactly.
    while (const dirent* entry = readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        const QByteArray path = folder + '/' + name;
        struct stat stInfo;
        // lstat lists a link as itself rather than following it.
        lstat(path.constData(), &stInfo);
        const QByteArray shown = prefix + '/' + name;
        if (S_ISDIR(stInfo.st_mode)) {
            lst << QString::fromLatin1(shown.toHex()) + QStringLiteral(" folder");
            // Each folder recurses, and its entries carry the longer prefix.
            lst << RawTree(path, shown);
        } else {
            QFile file(QString::fromLocal8Bit(path));
            QByteArray data;
            // The file is read with plain open and read so that a path holding any bytes can be
            // opened.
            const int fd = open(path.constData(), O_RDONLY);
            if (fd >= 0) {
                char buffer[4096];
                ssize_t n;
                while ((n = read(fd, buffer, sizeof buffer)) > 0)
                    data.append(buffer, int(n));
                close(fd);
            }
            lst << QString::fromLatin1(shown.toHex()) + QLatin1Char(' ') +
                       QString::fromLatin1(data.toHex());
        }
    }
    closedir(dir);
    // Sorting makes two trees compare equal whatever order readdir returned.
    lst.sort();
    return lst;
}

void WriteRaw(const QByteArray& path, const QByteArray& data)
{
    // Writing by raw byte path lets names with refused characters or bytes that are not valid
    // UTF-8 be created without any encoding step.
    const int fd = open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QVERIFY2(fd >= 0, path.constData());
    QCOMPARE(write(fd, data.constData(), size_t(data.size())), ssize_t(data.size()));
    close(fd);
}

QByteArray Host(const TestDrives& drives, const QString& strDos)
{
    // The host path of a DOS path, in the byte form the raw calls take.
    return DriveTable::EncodeHostPath(drives.Host(strDos));
}

// Sets the seam for the folders given, and clears it when the test is done.
class NarrowSeam
{
public:
    // The value is "<host root>=<limits>", where the limits are names, nocase, noxattr and
    // max:<bytes>. Each test sets it before making its Platform.
    explicit NarrowSeam(const QByteArray& value) { qputenv("VAULTRIX_TEST_NARROW_DRIVES", value); }
    // Unsetting it on destruction means the next test starts with ordinary drives.
    ~NarrowSeam() { qunsetenv("VAULTRIX_TEST_NARROW_DRIVES"); }
};

// Each miss is shown as its host path relative to base plus its cause number. Sorting keeps the
// order of discovery out of the comparison.
QStringList MissesText(const std::vector<CopyMiss>& lstMisses, const QByteArray& base)
{
    QStringList lst;
    for (const CopyMiss& miss : lstMisses)
        lst << QString::fromUtf8(miss.hostPath.mid(base.size())) + QLatin1Char(' ') +
                   QString::number(int(miss.cause));
    lst.sort();
    return lst;
}

} // namespace

// Backup drives formatted exFAT or FAT: no extended attributes, no letter case, names
// refused for their characters, a largest file. The seam stands in for such a drive.
class TestNarrowDrive : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void substitutesMapBackToTheName_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("substitute");
        // Only the colon is replaced; each refused character becomes a substitute byte sequence of
        // its own.
        QTest::newRow("colon") << QByteArray("10:30 notes.txt")
                               << QByteArray("10\xEF\x80\xBA"
                                             "30 notes.txt");
        QTest::newRow("every refused character") << QByteArray("a\\b:c*d?e\"f<g>h|i")
                                                 << QByteArray("a\xEF\x81\x9C"
                                                               "b\xEF\x80\xBA"
                                                               "c\xEF\x80\xAA"
                                                               "d\xEF\x80\xBF"
                                                               "e\xEF\x80\xA2"
                                                               "f\xEF\x80\xBC"
                                                               "g\xEF\x80\xBE"
                                                               "h\xEF\x81\xBC"
                                                               "i");
        QTest::newRow("control character")
            << QByteArray("tab\there") << QByteArray("tab\xEF\x80\x89here");
        // A trailing dot is replaced, while inner dots (last row) are not.
        QTest::newRow("trailing dot") << QByteArray("trail.") << QByteArray("trail\xEF\x80\xAE");
        // Every trailing dot and blank is replaced, not only the last one.
        QTest::newRow("trailing dots and blanks")
            << QByteArray("x. .") << QByteArray("x\xEF\x80\xAE\xEF\x80\xA0\xEF\x80\xAE");
        QTest::newRow("inner dots stay") << QByteArray("a.b c.txt") << QByteArray("a.b c.txt");
    }
    void substitutesMapBackToTheName()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, substitute);
        QCOMPARE(NarrowDrive::Substitute(name), substitute);
        QCOMPARE(NarrowDrive::Original(substitute), name);
        // A substitute never needs substituting again, so a second pass leaves it unchanged.
        QVERIFY(!NarrowDrive::NeedsSubstitute(substitute));
        // A name holding a dot substitute inside it is not one of ours: it stays.
        const QByteArray inner = "a\xEF\x80\xAE"
                                 "b";
        // Original only restores a dot substitute at the end of a name. Inside a name it is left
        // alone.
        QCOMPARE(NarrowDrive::Original(inner), inner);
    }

    // Each name lands under its substitute, and a restore brings it back byte for byte.
    void refusedNamesAreStoredUnderSubstitutesAndRestored_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("bFolder");
        QTest::newRow("colon") << QByteArray("10:30 notes.txt") << false;
        QTest::newRow("every refused character") << QByteArray("a\\b:c*d?e\"f<g>h|i") << false;
        QTest::newRow("control character") << QByteArray("line\nbreak") << false;
        QTest::newRow("trailing dot") << QByteArray("trail.") << false;
        QTest::newRow("trailing blanks") << QByteArray("blank  ") << false;
        QTest::newRow("folder with a colon") << QByteArray("12:00 meeting") << true;
        QTest::newRow("folder with a trailing dot") << QByteArray("etc.") << true;
    }
    void refusedNamesAreStoredUnderSubstitutesAndRestored()
    {
        QFETCH(QByteArray, name);
        QFETCH(bool, bFolder);
        // C: holds the source, D: is the narrow backup drive, and E: is an ordinary drive for the
        // restore.
        TestDrives drives(QStringLiteral("C;D;E"));
        const QByteArray source = Host(drives, QStringLiteral("C:\\Src"));
        QVERIFY(QDir().mkpath(drives.Host(QStringLiteral("C:\\Src\\sub"))));
        for (int i = 0; i < 5; ++i)
            WriteRaw(source + "/plain" + QByteArray::number(i) + ".txt", "plain");
        if (bFolder) {
            // The folder with a refused name holds a file with the same refused name, so
            // substitution applies at both levels.
            QCOMPARE(mkdir((source + '/' + name).constData(), 0755), 0);
            WriteRaw(source + '/' + name + "/inside.txt", "inside");
            WriteRaw(source + '/' + name + '/' + name, "nested");
        } else {
            WriteRaw(source + '/' + name, "refused name");
            WriteRaw(source + "/sub/" + name, "refused name below");
        }
        const QByteArray backup = Host(drives, QStringLiteral("D:\\B"));
        // Only D: is narrowed. Names are refused for their characters, and case and attributes are
        // not kept.
        NarrowSeam seam(DriveTable::EncodeHostPath(drives.Root(QLatin1Char('D'))) +
                        "=names,nocase,noxattr");
        Platform platform(drives.Table());
        std::vector<CopyMiss> lstMisses;
        QCOMPARE(platform.ShellFileOperation(FO_COPY, QStringLiteral("C:\\Src"),
                                             QStringLiteral("D:\\B"), nullptr, &lstMisses),
                 -1);
        QVERIFY(lstMisses.empty());
        // The copy exists under the substitute and not under the raw name.
        const QByteArray stored = NarrowDrive::Substitute(name);
        struct stat stInfo;
        QVERIFY(lstat((backup + "/Src/" + stored).constData(), &stInfo) == 0);
        QCOMPARE(lstat((backup + "/Src/" + name).constData(), &stInfo), -1);
        // No name anywhere in the backup still needs a substitute. The last path part of each
        // listing line is turned from hex back into bytes for the check.
        for (const QString& strLine : RawTree(backup))
            QVERIFY2(!NarrowDrive::NeedsSubstitute(
                         QByteArray::fromHex(strLine.section(QLatin1Char(' '), 0, 0)
                                                 .section(QLatin1Char('/'), -1)
                                                 .toLatin1())),
                     qPrintable(strLine));

        // An update of the same files finds their copies under the substitutes.
        WriteRaw(bFolder ? source + '/' + name + "/inside.txt" : source + '/' + name, "changed");
        // The changed item is named in DOS form, with the host name decoded and made into a DOS
        // name, as a caller of the update would give it.
        const QString strChanged =
            bFolder ? QStringLiteral("C:\\Src\\") +
                          DriveTable::HostNameToDos(DriveTable::DecodeHostPath(name)) +
                          QStringLiteral("\\inside.txt")
                    : QStringLiteral("C:\\Src\\") +
                          DriveTable::HostNameToDos(DriveTable::DecodeHostPath(name));
        // A changed file is copied into the backup's Src folder, and a changed folder's file goes
        // into that folder's copy.
        const QString strInto =
            bFolder ? QStringLiteral("D:\\B\\Src\\") +
                          DriveTable::HostNameToDos(DriveTable::DecodeHostPath(name))
                    : QStringLiteral("D:\\B\\Src");
        QList<qsizetype> lstNotCopied;
        // The update finds the existing copies under their substitute names and reports no misses.
        QCOMPARE(platform.ShellCopyFiles({{strChanged, strInto}}, &lstNotCopied, 0, &lstMisses),
                 -1);
        QVERIFY(lstMisses.empty());

        // The restore onto a drive that takes every name gives each its own name back.
        QCOMPARE(platform.ShellFileOperation(FO_COPY, QStringLiteral("D:\\B\\Src"),
                                             QStringLiteral("E:\\")),
                 -1);
        QCOMPARE(RawTree(Host(drives, QStringLiteral("E:\\Src"))), RawTree(source));
    }

    // One file the drive cannot hold never stops the rest: each is reported with its cause.
    void whatTheDriveCannotHoldIsReportedAndTheRestCopied()
    {
        TestDrives drives(QStringLiteral("C;D"));
        const QByteArray source = Host(drives, QStringLiteral("C:\\Src"));
        QVERIFY(QDir().mkpath(drives.Host(QStringLiteral("C:\\Src\\sub"))));
        for (int i = 0; i < 20; ++i)
            WriteRaw(source + "/f" + QByteArray::number(i) + ".txt", "ordinary");
        // With max:1000 below, the 1000-byte file fits and the 1001-byte one does not.
        WriteRaw(source + "/big.bin", QByteArray(1001, 'b'));
        WriteRaw(source + "/limit.bin", QByteArray(1000, 'l'));
        // README and Readme differ only in case, so on a drive without case they collide; Readme
        // is the one reported.
        WriteRaw(source + "/README", "upper");
        WriteRaw(source + "/Readme", "mixed");
        WriteRaw(source + "/sub/a.txt", "a");
        // A pipe is not a regular file. It is reported rather than copied.
        QCOMPARE(mkfifo((source + "/sub/pipe").constData(), 0644), 0);
        // A name that is already what another name's substitute would be.
        WriteRaw(source + "/a:b", "colon");
        // This file's name is the same bytes as the substitute for "a:b". The copy of a:b takes
        // that name, and this file is reported.
        WriteRaw(source + "/a\xEF\x80\xBA"
                          "b",
                 "substitute");
        NarrowSeam seam(DriveTable::EncodeHostPath(drives.Root(QLatin1Char('D'))) +
                        "=names,nocase,noxattr,max:1000");
        Platform platform(drives.Table());
        std::vector<CopyMiss> lstMisses;
        CopiedLog log;
        QCOMPARE(platform.ShellFileOperation(FO_COPY, QStringLiteral("C:\\Src"),
                                             QStringLiteral("D:\\B"), &log, &lstMisses),
                 -1);
        const std::vector<CopiedSource> lstCopied = log.All();
        // Four misses, each with its own cause: the case clash, the name clash, the oversized file
        // and the pipe.
        QCOMPARE(MissesText(lstMisses, source),
                 QStringList({QStringLiteral("/Readme 3"),
                              QStringLiteral("/a") + QChar(0xF03A) + QStringLiteral("b 1"),
                              QStringLiteral("/big.bin 2"), QStringLiteral("/sub/pipe 4")}));
        const QByteArray copy = Host(drives, QStringLiteral("D:\\B\\Src"));
        QStringList lstCopy = RawTree(copy);
        // ordinary, limit.bin, README, a:b, sub and a.txt
        QCOMPARE(lstCopy.size(), 20 + 1 + 1 + 1 + 2);
        struct stat stInfo;
        QCOMPARE(lstat((copy + "/big.bin").constData(), &stInfo), -1);
        QCOMPARE(lstat((copy + "/Readme").constData(), &stInfo), -1);
        QVERIFY(RawTree(copy).contains(QString::fromLatin1(QByteArray("/a\xEF\x80\xBA"
                                                                      "b")
                                                               .toHex()) +
                                       QLatin1Char(' ') +
                                       QString::fromLatin1(QByteArray("colon").toHex())));
        // The log holds 24 copied sources.
        QCOMPARE(lstCopied.size(), size_t(20 + 1 + 1 + 1 + 1));

        // The same files one by one, as an update copies them: the same misses, and the
        // pairs they belong to are not complete.
        lstMisses.clear();
        QList<qsizetype> lstNotCopied;
        // The pairs at indexes 1 and 2 are the ones whose sources were missed. The tree on D:
        // stays exactly as before.
        QCOMPARE(platform.ShellCopyFiles(
                     {{QStringLiteral("C:\\Src\\f1.txt"), QStringLiteral("D:\\B\\Src")},
                      {QStringLiteral("C:\\Src\\Readme"), QStringLiteral("D:\\B\\Src")},
                      {QStringLiteral("C:\\Src\\big.bin"), QStringLiteral("D:\\B\\Src")},
                      {QStringLiteral("C:\\Src\\README"), QStringLiteral("D:\\B\\Src")}},
                     &lstNotCopied, 0, &lstMisses),
                 -1);
        QCOMPARE(MissesText(lstMisses, source),
                 QStringList({QStringLiteral("/Readme 3"), QStringLiteral("/big.bin 2")}));
        QCOMPARE(lstNotCopied, QList<qsizetype>({1, 2}));
        QCOMPARE(RawTree(copy), lstCopy);

        // Without a caller that takes misses the first one is the copy's failure, with its
        // own cause, never "file not found".
        QCOMPARE(platform.ShellFileOperation(FO_COPY, QStringLiteral("C:\\Src\\big.bin"),
                                             QStringLiteral("D:\\B")),
                 0);
        QCOMPARE(platform.LastShellError(), int(FileErrorCode::DiskFull));
    }

    // Where no extended attribute can be stored, the mark of an unfinished update lives in
    // the state store and survives a restart.
    void partialMarkWhereNoAttributesAreStored()
    {
        TestDrives drives(QStringLiteral("C;D"));
        // The backup folder exists before any mark is set.
        drives.MakeDir(QStringLiteral("D:\\B\\Src"));
        // Only attributes are refused here; names and case are kept.
        NarrowSeam seam(DriveTable::EncodeHostPath(drives.Root(QLatin1Char('D'))) + "=noxattr");
        Platform platform(drives.Table());
        const QString strCopy = QStringLiteral("D:\\B\\Src");
        QVERIFY(!platform.IsPartialCopy(strCopy));
        platform.MarkPartialCopy(strCopy, true);
        QVERIFY(platform.IsPartialCopy(strCopy));
        char value[8];
        // The folder carries no mark attribute, so the mark must be held in the store.
        QCOMPARE(lgetxattr(Host(drives, strCopy).constData(), HostAttributes::PartialName, value,
                           sizeof value),
                 ssize_t(-1));
        // ForgetCache drops the store's cached state, so the next read comes from what was saved,
        // as after a restart.
        VolumeStore::ForgetCache();
        QVERIFY(platform.IsPartialCopy(strCopy));
        platform.MarkPartialCopy(strCopy, false);
        QVERIFY(!platform.IsPartialCopy(strCopy));
        VolumeStore::ForgetCache();
        QVERIFY(!platform.IsPartialCopy(strCopy));
    }

    // A source on such a drive keeps its archive stamps in the store: unchanged it reads as
    // backed up, after a restart too; changed it reads as changed.
    void sourceStampsWhereNoAttributesAreStored()
    {
        TestDrives drives(QStringLiteral("C;D"));
        TestDrives::Backdate(drives.WriteFile(QStringLiteral("C:\\Stick\\a.txt"), "a"));
        // This time the source drive C: is the narrow one.
        NarrowSeam seam(DriveTable::EncodeHostPath(drives.Root(QLatin1Char('C'))) + "=noxattr");
        Platform platform(drives.Table());
        const QString strFile = QStringLiteral("C:\\Stick\\a.txt");
        // A file that has never been stamped reads with the archive bit set.
        QVERIFY(platform.GetAttributes(strFile) & Attr::Archive);
        platform.ClearArchiveBit(strFile);
        QVERIFY(!(platform.GetAttributes(strFile) & Attr::Archive));
        char value[128];
        // The cleared bit left no attribute on the file, so the stamp is in the store.
        QCOMPARE(lgetxattr(Host(drives, strFile).constData(), HostAttributes::ArchiveName, value,
                           sizeof value),
                 ssize_t(-1));
        VolumeStore::ForgetCache();
        QVERIFY(!(platform.GetAttributes(strFile) & Attr::Archive));
        // The write changes the file, so the stored stamp no longer matches and the bit reads as
        // set again.
        drives.WriteFile(strFile, "a changed");
        QVERIFY(platform.GetAttributes(strFile) & Attr::Archive);
        platform.ClearArchiveBit(strFile);
        // Setting the bit after a clear brings it back even though the file is unchanged.
        platform.SetArchiveBit(strFile);
        QVERIFY(platform.GetAttributes(strFile) & Attr::Archive);
    }

    // The stamp belongs to the file that was backed up: an older version put back with its
    // attributes reads as changed.
    void stampIsTiedToTheFile_data()
    {
        QTest::addColumn<QString>("strHow");
        QTest::newRow("cp -a over the file") << "cp";
        QTest::newRow("copied beside and renamed over it") << "rename";
        QTest::newRow("stamp of the older form") << "old stamp";
    }
    void stampIsTiedToTheFile()
    {
        QFETCH(QString, strHow);
        TestDrives drives(QStringLiteral("C;D"));
        const QString strFile = QStringLiteral("C:\\Docs\\report.doc");
        const QString strHost = drives.WriteFile(strFile, "version 1");
        const QString strSaved = drives.Host(QStringLiteral("C:\\saved.doc"));
        Platform platform(drives.Table());
        // The first stamp is taken for version 1.
        platform.ClearArchiveBit(strFile);
        QVERIFY(!(platform.GetAttributes(strFile) & Attr::Archive));
        // The user keeps a copy of version 1, with its attributes.
        QCOMPARE(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), strHost, strSaved}),
                 0);
        {
            QFile file(strHost);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("version 2, longer");
        }
        // Stamped again, now for version 2. Every case below puts version 1 back, and the bit must
        // read as set.
        platform.ClearArchiveBit(strFile);
        QVERIFY(!(platform.GetAttributes(strFile) & Attr::Archive));
        if (strHow == QLatin1String("cp")) {
            // In place the inode stays: it is the change since the stamp that tells. The
            // stamp's own write moved the change time a moment ago; a write a second later
            // is plainly another one.
            QThread::msleep(1100);
            QCOMPARE(
                QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), strSaved, strHost}),
                0);
        } else if (strHow == QLatin1String("rename")) {
            // Copying beside the file and renaming over it gives the path a new inode.
            const QString strBeside = strHost + QStringLiteral(".tmp");
            QCOMPARE(QProcess::execute(QStringLiteral("cp"),
                                       {QStringLiteral("-a"), strSaved, strBeside}),
                     0);
            QVERIFY(::rename(QFile::encodeName(strBeside).constData(),
                             QFile::encodeName(strHost).constData()) == 0);
        } else {
            struct stat stInfo;
            QVERIFY(lstat(QFile::encodeName(strHost).constData(), &stInfo) == 0);
            // Builds a stamp of only the modification time in nanoseconds and the size. Both equal
            // the file's current values, yet written straight into the archive attribute it must
            // still read as changed.
            const QByteArray old = QByteArray::number(qint64(stInfo.st_mtim.tv_sec) * 1000000000LL +
                                                      stInfo.st_mtim.tv_nsec) +
                                   ' ' + QByteArray::number(qint64(stInfo.st_size));
            QCOMPARE(lsetxattr(QFile::encodeName(strHost).constData(), HostAttributes::ArchiveName,
                               old.constData(), size_t(old.size()), 0),
                     0);
        }
        // However version 1 came back, the file reads as changed since its last stamp.
        QVERIFY(platform.GetAttributes(strFile) & Attr::Archive);
    }
};

QTEST_GUILESS_MAIN(TestNarrowDrive)
#include "tst_narrowdrive.moc"
