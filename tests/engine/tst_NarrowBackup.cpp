/*
 * Tests backups onto, and from, drives that act like exFAT or FAT sticks. A run keeps going past
 * files the drive cannot hold, names them in one summary box, and gives the entry no backup date
 * until every file is in. Most tests use an EngineFixture and make drive C or D narrow through the
 * process-wide seam variable set by SetNarrow. The real-exFAT tests instead build their own
 * Platform, prompter, clock, catalogue and engine over temporary folders. After each backup the
 * tests check the prompter's boxes, the bytes of the copy, the entry's fields and the state that
 * DecideEntryState reports.
 */
#include "display/EntryState.h"
#include "engine/FolderState.h"
#include "engine/PathFunctions.h"
#include "platform/NarrowDrive.h"
#include "platform/VolumeStore.h"
#include "tests/engine/EngineFixture.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Backing up onto the sticks people own: exFAT and FAT drives refuse some names, ignore
// letter case, hold files up to a size and take no extended attributes. The seam makes
// drive D such a drive on any machine.
class tst_NarrowBackup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Runs after every test function. SetNarrow writes a process-wide variable, so without this a
    // later test would still see a narrow drive.
    void cleanup() { qunsetenv("VAULTRIX_TEST_NARROW_DRIVES"); }

    void OneRefusedFileNeverStopsTheRest();
    void CancelledUpdateShowsModified();
    void PipeInATreeIsReportedAndNotStamped();
    void SourceOnAStickIsNotCopiedAgain();
    void SingleFileOntoANarrowDrive_data();
    void SingleFileOntoANarrowDrive();
    void RealExfatDrive();
    void RewriteInTheSecondOfTheStamp_data();
    void RewriteInTheSecondOfTheStamp();
    void RewriteInTheSecondOfTheStampOnRealExfat();

private:
    // Yields "<missing>" for a file that cannot be opened, so a comparison fails on a readable
    // value instead of matching an empty file.
    static QByteArray Read(const QString& strHost)
    {
        QFile file(strHost);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // Writes "root=flags" for the host root of the given letter. Each call replaces the whole
    // variable, so only the drive named last is narrow.
    static void SetNarrow(EngineFixture& fx, QChar chDrive, const QByteArray& flags)
    {
        qputenv("VAULTRIX_TEST_NARROW_DRIVES",
                DriveTable::EncodeHostPath(fx.drives.Root(chDrive)) + '=' + flags);
    }
    // Forgets the volume store's cache first, so each reading follows the marks that the latest
    // run left.
    static EntryState State(EngineFixture& fx, int intIndex)
    {
        VolumeStore::ForgetCache();
        return DecideEntryState(fx.platform, fx.catalogue.Record(intIndex)).state;
    }
};

void tst_NarrowBackup::OneRefusedFileNeverStopsTheRest()
{
    EngineFixture fx;
    // With max:1000 the 1500-byte big.bin is too large, nocase makes Readme and README collide,
    // and names makes the two odd names go under substitutes.
    SetNarrow(fx, QLatin1Char('D'), "names,nocase,noxattr,max:1000");
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    for (int i = 0; i < 100; ++i)
        fx.drives.WriteFile(QStringLiteral("C:\\P\\file%1.txt").arg(i), "ordinary");
    // The copy of this file is looked for under NarrowDrive::Substitute of a name, and the summary
    // must not mention it, because a substitute counts as copied.
    const QString strColon =
        QStringLiteral("C:\\P\\10") + QChar(0xF022) + QStringLiteral("30 notes.txt");
    fx.drives.WriteFile(strColon, "notes");
    fx.drives.WriteFile(QStringLiteral("C:\\P\\sub\\trail") + QChar(0xF029), "trailing dot");
    // Drive-letter paths find names whatever their case: the twins are written by host path.
    const QString strP = fx.drives.Host(QStringLiteral("C:\\P"));
    // The two names differ only in case, so a case-ignoring drive can hold just one. The test
    // expects README's content in the copy and Readme reported with the case cause.
    for (const auto& twin : {std::pair{"/Readme", "mixed"}, std::pair{"/README", "upper"}}) {
        QFile file(strP + QLatin1String(twin.first));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(twin.second);
    }
    fx.drives.WriteFile(QStringLiteral("C:\\P\\big.bin"), QByteArray(1500, 'b'));
    const int i =
        fx.AddEntry(QStringLiteral("P"), QStringLiteral("C:\\P"), QStringLiteral("D:\\Backup"));

    // The first copy takes every file it can; one box at the end names what it could not.
    fx.BackupEntry(i);
    // One box for the whole run, however many files were refused.
    QCOMPARE(fx.prompter.Boxes().size(), 1);
    const QString strSummary = fx.prompter.Boxes().at(0).text;
    QVERIFY2(strSummary.contains(QStringLiteral("C:\\P\\big.bin")), qPrintable(strSummary));
    QVERIFY2(strSummary.contains(VxText("exfat.cause.toolarge")), qPrintable(strSummary));
    QVERIFY2(strSummary.contains(QStringLiteral("C:\\P\\Readme")), qPrintable(strSummary));
    QVERIFY2(strSummary.contains(VxText("exfat.cause.case")), qPrintable(strSummary));
    QVERIFY(!strSummary.contains(QStringLiteral("notes")));
    const QByteArray copy =
        DriveTable::EncodeHostPath(fx.drives.Host(QStringLiteral("D:\\Backup\\P")));
    QCOMPARE(Read(QString::fromUtf8(copy + "/file99.txt")), QByteArray("ordinary"));
    QCOMPARE(Read(QString::fromUtf8(copy + '/' + NarrowDrive::Substitute("10:30 notes.txt"))),
             QByteArray("notes"));
    QCOMPARE(Read(QString::fromUtf8(copy + "/sub/" + NarrowDrive::Substitute("trail."))),
             QByteArray("trailing dot"));
    QCOMPARE(Read(QString::fromUtf8(copy + "/README")), QByteArray("upper"));
    // Not stamped while anything is missing; what was copied is stamped, the rest not.
    QVERIFY(fx.Fields(i).BackupDate.isEmpty());
    QCOMPARE(State(fx, i), EntryState::Modified);
    // Copied files have their archive flag cleared, while refused ones keep it, so the refused
    // ones stay marked for the next run.
    QVERIFY(!fx.ArchiveSet(QStringLiteral("C:\\P\\file7.txt")));
    QVERIFY(!fx.ArchiveSet(strColon));
    QVERIFY(fx.ArchiveSet(QStringLiteral("C:\\P\\big.bin")));
    QVERIFY(fx.ArchiveSet(QStringLiteral("C:\\P\\Readme")));

    // The next backup tries the missing ones again, and copies nothing else again.
    QFile::remove(QString::fromUtf8(copy + "/file7.txt"));
    // A deleted copy (file7) and a changed source (file8) give the second run ordinary work next
    // to the refused files.
    fx.drives.WriteFile(QStringLiteral("C:\\P\\file8.txt"), "changed");
    fx.BackupEntry(i);
    // The second run adds a box whose text is identical to the first, so the refused set is
    // reported again unchanged.
    QCOMPARE(fx.prompter.Boxes().size(), 2);
    QCOMPARE(fx.prompter.Boxes().at(1).text, strSummary);
    QCOMPARE(Read(QString::fromUtf8(copy + "/file7.txt")), QByteArray("ordinary"));
    QCOMPARE(Read(QString::fromUtf8(copy + "/file8.txt")), QByteArray("changed"));
    QVERIFY(fx.Fields(i).BackupDate.isEmpty());
    QCOMPARE(State(fx, i), EntryState::Modified);
    // After the run, the engine's walk holds no changed files.
    QVERIFY(fx.engine.Backups.Walk().ChangedFileList.isEmpty());

    // Once nothing is left out, the entry is backed up and shows so.
    QFile::remove(fx.drives.Host(QStringLiteral("C:\\P\\big.bin")));
    QFile::remove(fx.drives.Host(QStringLiteral("C:\\P\\Readme")));
    // With both refused sources gone, nothing is left out: no box is added, the date becomes the
    // fixture clock's time, and the state turns Normal.
    fx.BackupEntry(i);
    QCOMPARE(fx.prompter.Boxes().size(), 2);
    QCOMPARE(fx.Fields(i).BackupDate, QStringLiteral("2024/3/5 10:20:30"));
    QCOMPARE(State(fx, i), EntryState::Normal);
}

void tst_NarrowBackup::CancelledUpdateShowsModified()
{
    EngineFixture fx;
    // Only noxattr is set, so every name fits and the one difference from an ordinary drive is
    // where the mark of an unfinished update is kept.
    SetNarrow(fx, QLatin1Char('D'), "noxattr");
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    fx.drives.WriteFile(QStringLiteral("C:\\P\\a.txt"), "a");
    const int i =
        fx.AddEntry(QStringLiteral("P"), QStringLiteral("C:\\P"), QStringLiteral("D:\\Backup"));
    fx.BackupEntry(i);
    QCOMPARE(State(fx, i), EntryState::Normal);

    fx.drives.WriteFile(QStringLiteral("C:\\P\\a.txt"), "a changed");
    // Copies are aborted while the source has changed, and the abort must not raise a box.
    fx.platform.bAbortCopies = true;
    fx.BackupEntry(i);
    QCOMPARE(fx.prompter.Boxes().size(), 0);
    // The mark of the unfinished update cannot be an attribute on this drive; it is kept
    // in the state store, so the copy is not taken for a current one.
    QCOMPARE(State(fx, i), EntryState::Modified);

    // With copies allowed again, the run completes, clears the mark and brings the new content.
    fx.platform.bAbortCopies = false;
    fx.BackupEntry(i);
    QCOMPARE(State(fx, i), EntryState::Normal);
    QCOMPARE(Read(fx.drives.Host(QStringLiteral("D:\\Backup\\P\\a.txt"))), QByteArray("a changed"));
}

void tst_NarrowBackup::PipeInATreeIsReportedAndNotStamped()
{
    // No seam is set here: the pipe is reported even when the target is an ordinary drive.
    EngineFixture fx;
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    fx.drives.WriteFile(QStringLiteral("C:\\P\\a.txt"), "a");
    fx.drives.MakeDir(QStringLiteral("C:\\P\\sub"));
    QCOMPARE(
        mkfifo(QFile::encodeName(fx.drives.Host(QStringLiteral("C:\\P\\sub\\pipe"))).constData(),
               0644),
        0);
    const int i =
        fx.AddEntry(QStringLiteral("P"), QStringLiteral("C:\\P"), QStringLiteral("D:\\Backup"));
    // The pipe stays in the tree, so each run adds exactly one box and the entry never gets a
    // date.
    for (int intRun = 1; intRun <= 2; ++intRun) {
        // The first copy and every update name it; the walk goes on past it.
        fx.BackupEntry(i);
        QCOMPARE(fx.prompter.Boxes().size(), intRun);
        QVERIFY(fx.prompter.Boxes().last().text.contains(QStringLiteral("C:\\P\\sub\\pipe")));
        QVERIFY(fx.prompter.Boxes().last().text.contains(VxText("exfat.cause.special")));
        QCOMPARE(Read(fx.drives.Host(QStringLiteral("D:\\Backup\\P\\a.txt"))), QByteArray("a"));
        QVERIFY(fx.Fields(i).BackupDate.isEmpty());
        QCOMPARE(State(fx, i), EntryState::Modified);
    }
}

void tst_NarrowBackup::SourceOnAStickIsNotCopiedAgain()
{
    EngineFixture fx;
    // The source is the stick: its stamps live in the state store.
    SetNarrow(fx, QLatin1Char('C'), "names,nocase,noxattr");
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    // Changed well before the backup: a stick keeps whole seconds, and a stamp written in
    // the second of the last change does not stand for the content.
    TestDrives::Backdate(fx.drives.WriteFile(QStringLiteral("C:\\P\\a.txt"), "a"));
    TestDrives::Backdate(fx.drives.WriteFile(QStringLiteral("C:\\P\\sub\\b.txt"), "b"));
    const int i =
        fx.AddEntry(QStringLiteral("P"), QStringLiteral("C:\\P"), QStringLiteral("D:\\Backup"));
    fx.BackupEntry(i);
    // The first backup cleared a.txt's archive flag, which on this drive lives in the state store.
    QVERIFY(!fx.ArchiveSet(QStringLiteral("C:\\P\\a.txt")));

    // Unchanged: its copy, marked here, is not written again. Changed: copied.
    fx.drives.WriteFile(QStringLiteral("D:\\Backup\\P\\a.txt"), "marker");
    TestDrives::Backdate(fx.drives.WriteFile(QStringLiteral("C:\\P\\sub\\b.txt"), "b changed"));
    // Forgets the cache, so the second run reads the stamps that the first run left in the store.
    VolumeStore::ForgetCache();
    fx.BackupEntry(i);
    QCOMPARE(Read(fx.drives.Host(QStringLiteral("D:\\Backup\\P\\a.txt"))), QByteArray("marker"));
    QCOMPARE(Read(fx.drives.Host(QStringLiteral("D:\\Backup\\P\\sub\\b.txt"))),
             QByteArray("b changed"));
    QVERIFY(!fx.ArchiveSet(QStringLiteral("C:\\P\\sub\\b.txt")));
    QCOMPARE(fx.prompter.Boxes().size(), 0);
}

void tst_NarrowBackup::SingleFileOntoANarrowDrive_data()
{
    // Two rows have names that go under a substitute, and one row is a 1500-byte file over the
    // max:1000 limit.
    QTest::addColumn<QString>("strName");
    QTest::addColumn<int>("intSize");
    QTest::newRow("a name the drive refuses")
        << QStringLiteral("10") + QChar(0xF022) + QStringLiteral("30 notes.txt") << 10;
    QTest::newRow("a trailing dot") << QStringLiteral("notes") + QChar(0xF029) << 10;
    QTest::newRow("too large for the drive") << QStringLiteral("big.bin") << 1500;
}

void tst_NarrowBackup::SingleFileOntoANarrowDrive()
{
    QFETCH(QString, strName);
    QFETCH(int, intSize);
    EngineFixture fx;
    SetNarrow(fx, QLatin1Char('D'), "names,nocase,noxattr,max:1000");
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    const QString strSource = QStringLiteral("C:\\Docs\\") + strName;
    fx.drives.WriteFile(strSource, QByteArray(intSize, 'x'));
    const int i = fx.AddEntry(strName, strSource, QStringLiteral("D:\\Backup"));
    fx.BackupEntry(i);
    // The expected place of the copy: the substitute of the name's host form, inside
    // D:\Backup\Docs.
    const QByteArray copy =
        DriveTable::EncodeHostPath(fx.drives.Host(QStringLiteral("D:\\Backup\\Docs"))) + '/' +
        NarrowDrive::Substitute(DriveTable::EncodeHostPath(DriveTable::DosNameToHost(strName)));
    // Only the 1500-byte row takes this branch.
    if (intSize > 1000) {
        // Said with its real cause, before anything is written; not recorded as done.
        QCOMPARE(fx.prompter.Boxes().size(), 1);
        QVERIFY(fx.prompter.Boxes().at(0).text.contains(VxText("exfat.cause.toolarge")));
        QVERIFY(fx.Fields(i).BackupDate.isEmpty());
        QVERIFY(!QFile::exists(QString::fromUtf8(copy)));
        // Nothing at all is left in the target folder, not even a partial file.
        QVERIFY(QDir(fx.drives.Host(QStringLiteral("D:\\Backup\\Docs")))
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                    .isEmpty());
        return;
    }
    // Stored under the substitute, found there, and recorded as backed up.
    QCOMPARE(fx.prompter.Boxes().size(), 0);
    QCOMPARE(Read(QString::fromUtf8(copy)), QByteArray(intSize, 'x'));
    QCOMPARE(fx.Fields(i).BackupDate, QStringLiteral("2024/3/5 10:20:30"));
    QCOMPARE(State(fx, i), EntryState::Normal);
    // Unchanged, it is not copied again.
    QFile marker(QString::fromUtf8(copy));
    QVERIFY(marker.open(QIODevice::WriteOnly));
    marker.write("marker");
    marker.close();
    fx.clock.Advance(10);
    fx.BackupEntry(i);
    QCOMPARE(Read(QString::fromUtf8(copy)), QByteArray("marker"));
    QCOMPARE(fx.Fields(i).BackupDate, QStringLiteral("2024/3/5 10:20:40"));
}

namespace {

// Every name under a host folder, as bytes, with each file's content.
QStringList RawTree(const QByteArray& folder, const QByteArray& prefix = QByteArray())
{
    // Works on raw bytes through POSIX calls, so names are compared as stored, with no Qt
    // decoding. Each line is the hex of the path below the top folder. Non-folders also carry the
    // hex of their content, and folders recurse with the longer prefix.
    QStringList lst;
    DIR* dir = opendir(folder.constData());
    if (!dir)
        return lst;
    while (const dirent* entry = readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        const QByteArray path = folder + '/' + name;
        struct stat stInfo;
        // lstat keeps a link to a folder from being walked into.
        lstat(path.constData(), &stInfo);
        const QByteArray shown = prefix + '/' + name;
        if (S_ISDIR(stInfo.st_mode)) {
            lst << QString::fromLatin1(shown.toHex());
            lst << RawTree(path, shown);
            continue;
        }
        QByteArray data;
        const int fd = open(path.constData(), O_RDONLY);
        // A file that cannot be opened is listed with empty content.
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
    closedir(dir);
    // Sorting makes two lists comparable whatever order readdir returns.
    lst.sort();
    return lst;
}

} // namespace

// The same on a real exFAT file system, where the machine can mount one: scripts/test,
// run as root, makes an image, mounts it for the test user and names it here.
void tst_NarrowBackup::RealExfatDrive()
{
    const QByteArray mount = qgetenv("VX_TEST_EXFAT_DIR");
    // An empty or unset variable skips the test.
    if (mount.isEmpty())
        QSKIP("no exFAT drive: VX_TEST_EXFAT_DIR is set by scripts/test when it runs as root "
              "on a machine with loop devices and FUSE (exfatprogs, exfat-fuse)");
    QTemporaryDir source;
    // A fresh run folder inside the mount keeps runs apart. If it cannot be made, the test user
    // cannot write the mount.
    QTemporaryDir stick(QString::fromUtf8(mount) + QStringLiteral("/run-XXXXXX"));
    QVERIFY(source.isValid());
    QVERIFY2(stick.isValid(), "the exFAT drive cannot be written by the test user");
    const QString strDrives = QStringLiteral("C=%1;D=%2").arg(source.path(), stick.path());
    qputenv("VAULTRIX_DRIVES", strDrives.toUtf8());
    Platform platform(DriveTable::Parse(strDrives));
    ScriptedPrompter prompter;
    TestClock clock{QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30))};
    Catalogue catalogue;
    ConfigFile config(source.path() + QStringLiteral("/VxConfig.ini"));
    TestView view(catalogue);
    BackupEngine engine(platform, prompter, clock, catalogue, config, view);

    const QByteArray tree = DriveTable::EncodeHostPath(source.path()) + "/P";
    QVERIFY(QDir().mkpath(QString::fromUtf8(tree + "/sub")));
    // Writes through open and write with byte paths, so names with a colon, question mark,
    // backslash or trailing dot reach the source exactly as given.
    auto write = [](const QByteArray& path, const QByteArray& data) {
        const int fd = open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        QVERIFY2(fd >= 0, path.constData());
        QCOMPARE(::write(fd, data.constData(), size_t(data.size())), ssize_t(data.size()));
        close(fd);
    };
    for (int i = 0; i < 100; ++i)
        write(tree + "/file" + QByteArray::number(i) + ".txt", "ordinary " + QByteArray::number(i));
    write(tree + "/10:30 notes.txt", "notes");
    write(tree + "/sub/a?b\\c.txt", "refused characters");
    write(tree + "/sub/trail.", "trailing dot");
    write(tree + "/Readme", "mixed");
    write(tree + "/README", "upper");
    // A symbolic link, which the summary is expected to report with the link cause.
    QCOMPARE(symlink("file1.txt", (tree + "/link").constData()), 0);
    catalogue.Append(ComposeEntry(QStringLiteral("P"), QStringLiteral("C:\\P"),
                                  QStringLiteral("D:\\Backup"), QStringLiteral("D:\\Backup"),
                                  QString(), QString(), false));
    // Runs one backup as the engine's caller does, parsing the record afresh each time because a
    // backup rewrites it. The final folder is made first, and then the state is read with the
    // cache forgotten.
    auto backup = [&] {
        const EntryFields f = ParseEntry(catalogue.Record(0));
        engine.Folders.MakeFinalBackupDir(f.FinalBackupDir);
        engine.Backups.Backup(0, f.FileName, f.SourcePath, f.BackupDir, f.FinalBackupDir,
                              f.BackupPath, f.BackupDate);
        VolumeStore::ForgetCache();
        return DecideEntryState(platform, catalogue.Record(0)).state;
    };

    QCOMPARE(backup(), EntryState::Modified);
    QCOMPARE(prompter.Boxes().size(), 1);
    const QString strSummary = prompter.Boxes().at(0).text;
    QVERIFY2(strSummary.contains(VxText("exfat.cause.case")), qPrintable(strSummary));
    QVERIFY2(strSummary.contains(VxText("exfat.cause.link")), qPrintable(strSummary));
    // Names the drive refuses go under substitutes, so the name cause never appears. Only the case
    // twin and the link are left out.
    QVERIFY2(!strSummary.contains(VxText("exfat.cause.name")), qPrintable(strSummary));
    QVERIFY(ParseEntry(catalogue.Record(0)).BackupDate.isEmpty());

    // The next backup tries again and still does not claim the entry.
    QCOMPARE(backup(), EntryState::Modified);
    QCOMPARE(prompter.Boxes().size(), 2);

    // A restore brings every name back byte for byte.
    QVERIFY(QFile::remove(QString::fromUtf8(tree + "/Readme")));
    QVERIFY(QFile::remove(QString::fromUtf8(tree + "/link")));
    QCOMPARE(backup(), EntryState::Normal);
    QCOMPARE(prompter.Boxes().size(), 2);
    QVERIFY(!ParseEntry(catalogue.Record(0)).BackupDate.isEmpty());
    // Copies the backup back under C:\Restored. Comparing the two RawTree lists shows every
    // substituted name returns to its original bytes with its content.
    QCOMPARE(platform.ShellFileOperation(FO_COPY, QStringLiteral("D:\\Backup\\P"),
                                         QStringLiteral("C:\\Restored")),
             -1);
    QCOMPARE(RawTree(DriveTable::EncodeHostPath(source.path()) + "/Restored/P"), RawTree(tree));

    // An unchanged tree is not copied again; a cancelled update shows as not current.
    const QByteArray copy = DriveTable::EncodeHostPath(stick.path()) + "/Backup/P";
    // A marker on file5's copy and a change to file6: the run must copy file6 only, so the first
    // RawTree line for /file5.txt still holds "marker".
    write(copy + "/file5.txt", "marker");
    write(tree + "/file6.txt", "changed");
    QCOMPARE(backup(), EntryState::Normal);
    QCOMPARE(RawTree(copy).filter(QString::fromLatin1(QByteArray("/file5.txt").toHex())).value(0),
             QString::fromLatin1(QByteArray("/file5.txt").toHex()) + QLatin1Char(' ') +
                 QString::fromLatin1(QByteArray("marker").toHex()));
    write(tree + "/file6.txt", "changed again");
    // Marking the copy partial by hand makes the entry Modified, and the following backup finishes
    // it and turns it Normal.
    platform.MarkPartialCopy(QStringLiteral("D:\\Backup\\P"), true);
    VolumeStore::ForgetCache();
    QCOMPARE(DecideEntryState(platform, catalogue.Record(0)).state, EntryState::Modified);
    QCOMPARE(backup(), EntryState::Normal);
}

// A drive without extended attributes keeps whole seconds: a file rewritten in the second
// its stamp was written shows the time and the size the stamp names. That stamp cannot
// stand for the content, so the rewrite is backed up.
void tst_NarrowBackup::RewriteInTheSecondOfTheStamp_data()
{
    // One row backs up the file itself and the other its folder. The Modified check runs only for
    // the file row.
    QTest::addColumn<QString>("strSource");
    QTest::newRow("a file") << QStringLiteral("C:\\P\\a.txt");
    QTest::newRow("a file in a folder") << QStringLiteral("C:\\P");
}

void tst_NarrowBackup::RewriteInTheSecondOfTheStamp()
{
    QFETCH(QString, strSource);
    EngineFixture fx;
    SetNarrow(fx, QLatin1Char('C'), "names,nocase,noxattr");
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    const QString strFile = QStringLiteral("C:\\P\\a.txt");
    const QByteArray host = DriveTable::EncodeHostPath(fx.drives.Host(strFile));
    struct timespec now;
    // Read once, so both writes get the same whole second with zero nanoseconds, as a drive that
    // keeps whole seconds records them.
    clock_gettime(CLOCK_REALTIME, &now);
    // Written and rewritten within the second, as the drive records them.
    auto writeInThisSecond = [&](const QByteArray& content) {
        fx.drives.WriteFile(strFile, content);
        const struct timespec times[2] = {{now.tv_sec, 0}, {now.tv_sec, 0}};
        QCOMPARE(utimensat(AT_FDCWD, host.constData(), times, AT_SYMLINK_NOFOLLOW), 0);
    };
    writeInThisSecond("v1");
    const int i = fx.AddEntry(LastPathPart(strSource), strSource, QStringLiteral("D:\\Backup"));
    fx.BackupEntry(i);
    const QString strCopy = fx.drives.Host(QStringLiteral("D:\\Backup\\P\\a.txt"));
    QCOMPARE(Read(strCopy), QByteArray("v1"));

    writeInThisSecond("v2");
    VolumeStore::ForgetCache();
    // "v1" and "v2" are both 2 bytes long and carry the same second, so time and size equal what
    // the stamp names. The archive flag and EntryHasWork must still report the rewrite.
    QVERIFY(fx.ArchiveSet(strFile));
    QVERIFY(EntryHasWork(fx.platform, fx.catalogue.Record(i)));
    if (strSource == strFile)
        QCOMPARE(State(fx, i), EntryState::Modified);
    // Sixty clock seconds put the second backup well past the stamp's second.
    fx.clock.Advance(60);
    fx.BackupEntry(i);
    QCOMPARE(Read(strCopy), QByteArray("v2"));
    QCOMPARE(fx.prompter.Boxes().size(), 0);
}

// The same with the source on a real exFAT file system, where scripts/test can mount one.
void tst_NarrowBackup::RewriteInTheSecondOfTheStampOnRealExfat()
{
    const QByteArray mount = qgetenv("VX_TEST_EXFAT_DIR");
    if (mount.isEmpty())
        QSKIP("no exFAT drive: VX_TEST_EXFAT_DIR is set by scripts/test when it runs as root "
              "on a machine with loop devices and FUSE (exfatprogs, exfat-fuse)");
    // Here the real stick is the source C, and an ordinary temporary folder is the target D.
    QTemporaryDir stick(QString::fromUtf8(mount) + QStringLiteral("/run-XXXXXX"));
    QTemporaryDir backup;
    QVERIFY2(stick.isValid(), "the exFAT drive cannot be written by the test user");
    QVERIFY(backup.isValid());
    const QString strDrives = QStringLiteral("C=%1;D=%2").arg(stick.path(), backup.path());
    qputenv("VAULTRIX_DRIVES", strDrives.toUtf8());
    Platform platform(DriveTable::Parse(strDrives));
    ScriptedPrompter prompter;
    TestClock clock{QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30))};
    Catalogue catalogue;
    ConfigFile config(backup.path() + QStringLiteral("/VxConfig.ini"));
    TestView view(catalogue);
    BackupEngine engine(platform, prompter, clock, catalogue, config, view);

    const QByteArray host = DriveTable::EncodeHostPath(stick.path()) + "/a.txt";
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    auto writeInThisSecond = [&](const QByteArray& content) {
        const int fd = open(host.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, content.constData(), size_t(content.size())), ssize_t(content.size()));
        close(fd);
        const struct timespec times[2] = {{now.tv_sec, 0}, {now.tv_sec, 0}};
        QCOMPARE(utimensat(AT_FDCWD, host.constData(), times, 0), 0);
    };
    catalogue.Append(ComposeEntry(QStringLiteral("a.txt"), QStringLiteral("C:\\a.txt"),
                                  QStringLiteral("D:\\Backup"), QStringLiteral("D:\\Backup"),
                                  QString(), QString(), false));
    auto backUp = [&] {
        const EntryFields f = ParseEntry(catalogue.Record(0));
        engine.Folders.MakeFinalBackupDir(f.FinalBackupDir);
        engine.Backups.Backup(0, f.FileName, f.SourcePath, f.BackupDir, f.FinalBackupDir,
                              f.BackupPath, f.BackupDate);
        VolumeStore::ForgetCache();
    };
    const QString strCopy = backup.path() + QStringLiteral("/Backup/a.txt");
    writeInThisSecond("v1");
    backUp();
    QCOMPARE(Read(strCopy), QByteArray("v1"));
    writeInThisSecond("v2");
    // On the real drive, the entry's state must itself read Modified after the rewrite within the
    // stamp's second.
    QCOMPARE(DecideEntryState(platform, catalogue.Record(0)).state, EntryState::Modified);
    clock.Advance(60);
    backUp();
    QCOMPARE(Read(strCopy), QByteArray("v2"));
    QCOMPARE(prompter.Boxes().size(), 0);
}

QTEST_GUILESS_MAIN(tst_NarrowBackup)
#include "tst_NarrowBackup.moc"
