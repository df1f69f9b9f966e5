/*
 * Checks verified backups through an EngineFixture: WriteVersionSettings turns verification on for
 * one backup folder, the engine backs up, and the results are read from three places. These are
 * the copy's bytes on the host, the per-file records that VolumeStore::ReadTree returns under
 * CopyVerify::IndexName, and a CopyVerify::CheckFolder report. Damage between the write and the
 * read-back is caused by an environment variable naming a file and a number of damaged tries,
 * which init clears before every test so it cannot carry over. Later damage is made on the host
 * itself after a backup, keeping the size or times where the check must rely on the hash.
 */
#include "config/VersionSettings.h"
#include "display/EntryState.h"
#include "engine/PathFunctions.h"
#include "platform/CopyVerify.h"
#include "platform/DriveTable.h"
#include "platform/VolumeStore.h"
#include "tests/engine/EngineFixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Copies that are checked: with verification on for a backup folder every copy is read
// back from the disk and its hash recorded; a copy damaged between the write and the
// read-back is made again, and when it is damaged again it is reported and never stamped.
// Verifying the backup folder later finds copies that changed on the disk or went missing.
class tst_CopyVerify : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void VerifiedBackupRecordsHashes_data();
    void VerifiedBackupRecordsHashes();
    void DamageBetweenWriteAndReadBack_data();
    void DamageBetweenWriteAndReadBack();
    void VerificationOffReadsAndRecordsNothing_data();
    void VerificationOffReadsAndRecordsNothing();
    void FolderCheckFindsDamage_data();
    void FolderCheckFindsDamage();
    void DeletedCopyForgetsItsRecords_data();
    void DeletedCopyForgetsItsRecords();

private:
    // Holds the state folder for the whole run, so XDG_STATE_HOME stays valid for every test.
    QTemporaryDir m_state;
};

namespace {

const QString BackupDir = QStringLiteral("D:\\Backup");

// A null value unsets the variable; the destructor always unsets it rather than restoring an old
// value, because init clears the same variable before each test.
struct ScopedEnv
{
    ScopedEnv(const char* pszName, const QByteArray& value) : name(pszName)
    {
        if (value.isNull())
            qunsetenv(pszName);
        else
            qputenv(pszName, value);
    }
    ~ScopedEnv() { qunsetenv(name); }
    const char* name;
};

// Writes settings for strDir with verification on, so only backups into that folder read their
// copies back.
void VerifyOn(EngineFixture& fx, const QString& strDir)
{
    VersionSettings settings;
    settings.bVerify = true;
    QVERIFY(WriteVersionSettings(fx.config, strDir, settings));
}

QByteArray HostBytes(EngineFixture& fx, const QString& strDos)
{
    return DriveTable::EncodeHostPath(fx.drives.Host(strDos));
}

// The records of the index below a folder, by the path below it.
QMap<QByteArray, CopyVerify::Record> Records(EngineFixture& fx, const QString& strDos)
{
    QMap<QByteArray, CopyVerify::Record> records;
    for (const auto& entry : VolumeStore::ReadTree(HostBytes(fx, strDos), CopyVerify::IndexName)) {
        CopyVerify::Record record;
        if (CopyVerify::Record::FromText(entry.second, &record))
            records.insert(entry.first, record);
        else
            records.insert(entry.first + " (unreadable)", record);
    }
    return records;
}

// Uses the same algorithm as CopyVerify, so expected hashes compare directly with the recorded
// ones.
QByteArray Hash(const QByteArray& data)
{
    return QCryptographicHash::hash(data, CopyVerify::Algorithm);
}

QByteArray Read(const QString& strHost)
{
    QFile file(strHost);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

char StateLetter(EngineFixture& fx, int i)
{
    const EntryState state =
        DecideEntryState(fx.platform, fx.catalogue.Record(i), &fx.catalogue.Records()).state;
    return state == EntryState::Normal ? 'N' : state == EntryState::Modified ? 'M' : 'S';
}

// Writes "name=content" files below a source folder (or the file itself for "=content").
void WriteSources(EngineFixture& fx, const QString& strSource, const QStringList& files)
{
    for (const QString& strFile : files) {
        const QString strName = strFile.section(QLatin1Char('='), 0, 0);
        const QByteArray content = strFile.section(QLatin1Char('='), 1).toUtf8();
        fx.drives.WriteFile(strName.isEmpty() ? strSource : strSource + QLatin1Char('\\') + strName,
                            content);
    }
}

// Changes one byte of a file in place and gives it back its times, as a failing medium
// would: the size and modification time still say nothing happened.
void DamageKeepingTime(const QString& strHost)
{
    const QByteArray path = QFile::encodeName(strHost);
    struct stat stInfo;
    QCOMPARE(stat(path.constData(), &stInfo), 0);
    const int fd = open(path.constData(), O_RDWR);
    QVERIFY(fd >= 0);
    char ch = 0;
    QCOMPARE(pread(fd, &ch, 1, 0), ssize_t(1));
    // Flipping bit 0x20 always changes the byte, for example 'b' becomes 'B'; a file must have at
    // least one byte or the read check fails.
    ch = char(ch ^ 0x20);
    QCOMPARE(pwrite(fd, &ch, 1, 0), ssize_t(1));
    // Puts the original access and modification times back after the write, so only the content
    // differs; the size is unchanged because the byte is overwritten in place.
    const struct timespec times[2] = {stInfo.st_atim, stInfo.st_mtim};
    QCOMPARE(futimens(fd, times), 0);
    close(fd);
}

QStringList Names(const QList<QByteArray>& lstPaths)
{
    QStringList lst;
    for (const QByteArray& path : lstPaths)
        lst << QString::fromUtf8(path);
    return lst;
}

} // namespace

void tst_CopyVerify::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_state.isValid());
    qputenv("XDG_STATE_HOME", m_state.path().toUtf8());
}

void tst_CopyVerify::init()
{
    // Runs before each test function, so a damage setting from one row never reaches the next.
    qunsetenv("VAULTRIX_TEST_CORRUPT_COPIES");
}

void tst_CopyVerify::VerifiedBackupRecordsHashes_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("changes"); // written before a second backup
    QTest::newRow("one file") << "C:\\Docs\\a.txt" << QStringList{"=alpha"} << QStringList();
    QTest::newRow("a file replaced by the next backup")
        << "C:\\Docs\\a.txt" << QStringList{"=alpha"} << QStringList{"=alpha, longer"};
    // The empty file checks that a zero-length copy also gets a record.
    QTest::newRow("folder, first copy")
        << "C:\\Docs" << QStringList{"a.txt=alpha", "sub\\b.txt=beta", "empty.txt="}
        << QStringList();
    QTest::newRow("folder, update") << "C:\\Docs" << QStringList{"a.txt=alpha", "sub\\b.txt=beta"}
                                    << QStringList{"sub\\b.txt=beta two", "sub\\c.txt=gamma"};
}

void tst_CopyVerify::VerifiedBackupRecordsHashes()
{
    QFETCH(QString, source);
    QFETCH(QStringList, files);
    QFETCH(QStringList, changes);
    EngineFixture fx;
    VerifyOn(fx, BackupDir);
    WriteSources(fx, source, files);
    fx.AddEntry(QStringLiteral("Docs"), source, BackupDir);
    fx.BackupEntry(0);
    if (!changes.isEmpty()) {
        // The wait makes the rewritten sources read as newer than the first backup.
        QTest::qWait(10);
        WriteSources(fx, source, changes);
        fx.BackupEntry(0);
    }
    QCOMPARE(fx.prompter.Boxes().size(), 0);
    QCOMPARE(StateLetter(fx, 0), 'N');

    // Every file of the copy has a record that names its content and size.
    const QString strCopy = fx.Fields(0).BackupPath;
    const QString strCopyHost = fx.drives.Host(strCopy);
    QStringList lstCopies;
    if (QFileInfo(strCopyHost).isFile()) {
        lstCopies << strCopyHost;
    } else {
        // Lists files in the copy and in its "sub" folder only, since the rows go no deeper;
        // Hidden makes sure no copied file is missed.
        QDir::Filters filters = QDir::Files | QDir::Hidden;
        for (const QFileInfo& info : QDir(strCopyHost).entryInfoList(filters))
            lstCopies << info.filePath();
        for (const QFileInfo& info : QDir(strCopyHost + "/sub").entryInfoList(filters))
            lstCopies << info.filePath();
    }
    QVERIFY(!lstCopies.isEmpty());
    const auto records = Records(fx, BackupDir);
    // There must be exactly one record per copied file, with none left over from a replaced file.
    QCOMPARE(records.size(), lstCopies.size());
    const QString strBackupHost = fx.drives.Host(BackupDir);
    for (const QString& strHost : lstCopies) {
        // Strips the backup folder's host prefix, so ".../Backup/Docs/a.txt" becomes the record
        // key "/Docs/a.txt".
        const QByteArray below = QFile::encodeName(strHost.mid(strBackupHost.size()));
        QVERIFY2(records.contains(below), below.constData());
        const CopyVerify::Record record = records.value(below);
        const QByteArray content = Read(strHost);
        QCOMPARE(record.hash, Hash(content));
        QCOMPARE(record.size, qint64(content.size()));
        // The read-back time is the fixture clock's current second.
        QCOMPARE(record.verifiedAt, fx.clock.Now().toSecsSinceEpoch());
    }
    // A fresh check with no callbacks must match every copy and find nothing changed, missing or
    // unrecorded.
    const CopyVerify::FolderReport report =
        CopyVerify::CheckFolder(HostBytes(fx, BackupDir), nullptr, nullptr);
    QCOMPARE(report.matched, qint64(lstCopies.size()));
    QVERIFY(report.changed.isEmpty() && report.missing.isEmpty() && report.unrecorded.isEmpty());
}

void tst_CopyVerify::DamageBetweenWriteAndReadBack_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("copiedBefore"); // a good copy stands before the damaged backup
    QTest::addColumn<int>("damagedTries");
    QTest::addColumn<QStringList>("copies"); // what the copy holds afterwards
    QTest::addColumn<char>("state");
    QTest::addColumn<bool>("stamped");
    const QString F = QStringLiteral("C:\\Docs\\a.txt");
    const QString D = QStringLiteral("C:\\Docs");
    QTest::newRow("file, first try damaged: made again")
        << F << QStringList{"=alpha"} << false << 1 << QStringList{"=alpha"} << 'N' << true;
    QTest::newRow("file, both tries damaged: reported, no copy, no stamp")
        << F << QStringList{"=alpha"} << false << 2 << QStringList{"=<missing>"} << 'M' << false;
    QTest::newRow("empty file, both tries damaged")
        << F << QStringList{"="} << false << 2 << QStringList{"=<missing>"} << 'M' << false;
    QTest::newRow("replacement, both tries damaged: the old copy stays")
        << F << QStringList{"=alpha"} << true << 2 << QStringList{"=old"} << 'M' << true;
    QTest::newRow("folder, one file first try damaged")
        << D << QStringList{"a.txt=alpha", "b.txt=beta"} << false << 1
        << QStringList{"a.txt=alpha", "b.txt=beta"} << 'N' << true;
    QTest::newRow("folder, one file both tries damaged: the rest is copied")
        << D << QStringList{"a.txt=alpha", "b.txt=beta"} << false << 2
        << QStringList{"a.txt=<missing>", "b.txt=beta"} << 'M' << false;
    QTest::newRow("folder update, both tries damaged: the old copy stays")
        << D << QStringList{"a.txt=alpha", "b.txt=beta"} << true << 2
        << QStringList{"a.txt=old", "b.txt=beta"} << 'M' << true;
}

void tst_CopyVerify::DamageBetweenWriteAndReadBack()
{
    QFETCH(QString, source);
    QFETCH(QStringList, files);
    QFETCH(bool, copiedBefore);
    QFETCH(int, damagedTries);
    QFETCH(QStringList, copies);
    QFETCH(char, state);
    QFETCH(bool, stamped);
    EngineFixture fx;
    VerifyOn(fx, BackupDir);
    const bool bFolder = source == QLatin1String("C:\\Docs");
    fx.AddEntry(QStringLiteral("Docs"), source, BackupDir);
    if (copiedBefore) {
        // A good backup first, of content that then changes.
        QStringList lstOld = files;
        // For the earlier good backup, the first file's content becomes "old", for example
        // "a.txt=alpha" becomes "a.txt=old"; the other files keep their final content.
        lstOld.first() = files.first().section(QLatin1Char('='), 0, 0) + QStringLiteral("=old");
        WriteSources(fx, source, lstOld);
        fx.BackupEntry(0);
        QCOMPARE(StateLetter(fx, 0), 'N');
        QTest::qWait(10);
    }
    WriteSources(fx, source, files);
    const QString strDamaged = QStringLiteral("a.txt");
    // The value "a.txt=N" damages a.txt's copy on N read-back tries; one try is made again, while
    // two exhaust the retry.
    const ScopedEnv seam("VAULTRIX_TEST_CORRUPT_COPIES",
                         strDamaged.toUtf8() + '=' + QByteArray::number(damagedTries));
    const QString strDateBefore = fx.Fields(0).BackupDate;
    // Moves the clock on, so a new stamp can be told apart from the earlier one.
    fx.clock.Advance(60);
    // Three OKs cover any messages the failed backup shows.
    for (int i = 0; i < 3; ++i)
        fx.prompter.Answer(Msg::OK);
    fx.BackupEntry(0);

    const QString strCopyDir = fx.drives.Host(QStringLiteral("D:\\Backup\\Docs"));
    // A file source copies to Docs\a.txt and a folder source to Docs, so a "=content" row refers
    // to the copy itself.
    const QString strCopy = bFolder ? strCopyDir : strCopyDir + QStringLiteral("/a.txt");
    for (const QString& strFile : copies) {
        const QString strName = strFile.section(QLatin1Char('='), 0, 0);
        const QString strHost = strName.isEmpty() ? strCopy : strCopy + QLatin1Char('/') + strName;
        QCOMPARE(Read(strHost), strFile.section(QLatin1Char('='), 1).toUtf8());
    }
    // No temporary of ours is left either.
    for (const QString& strName : QDir(strCopyDir).entryList(QDir::Files | QDir::Hidden))
        QVERIFY2(!strName.startsWith(QLatin1String(".vx")), qPrintable(strName));
    QCOMPARE(StateLetter(fx, 0), state);
    const EntryFields f = fx.Fields(0);
    // An unstamped entry has no date, a Normal one carries the new time, and a failed replacement
    // keeps the date of the old good copy.
    if (!stamped)
        QVERIFY(f.BackupDate.isEmpty());
    else if (state == 'N')
        QCOMPARE(f.BackupDate, DateTimeText(fx.clock.Now()));
    else
        QCOMPARE(f.BackupDate, strDateBefore);

    const auto records = Records(fx, BackupDir);
    const QByteArray damagedBelow = QByteArray("/Docs/a.txt");
    // One damaged try is made again without a message, and the record's hash matches the copy now
    // on disk.
    if (damagedTries == 1) {
        // Made again, and that copy read back right.
        QCOMPARE(fx.prompter.Boxes().size(), 0);
        QCOMPARE(records.value(damagedBelow).hash, Hash(Read(strCopyDir + "/a.txt")));
    } else {
        // Reported by name with its cause, once.
        QCOMPARE(fx.prompter.Boxes().size(), 1);
        const QString strText = fx.prompter.Boxes().at(0).text;
        QVERIFY2(strText.contains(VxText("verify.cause.readback")), qPrintable(strText));
        QVERIFY2(strText.contains(QStringLiteral("C:\\Docs\\a.txt")), qPrintable(strText));
        // The record of an old copy still describes it; a failed copy has none.
        if (copiedBefore)
            QCOMPARE(records.value(damagedBelow).hash, Hash("old"));
        else
            QVERIFY(!records.contains(damagedBelow));
    }
    // In a folder backup the undamaged b.txt is still recorded with its own hash.
    if (bFolder)
        QCOMPARE(records.value("/Docs/b.txt").hash, Hash("beta"));
}

void tst_CopyVerify::VerificationOffReadsAndRecordsNothing_data()
{
    QTest::addColumn<QString>("verifiedDir");
    QTest::addColumn<QString>("source");
    QTest::newRow("no settings, file") << QString() << "C:\\Docs\\a.txt";
    QTest::newRow("no settings, folder") << QString() << "C:\\Docs";
    // Verification is on only for D:\Other, so backups into D:\Backup are not read back.
    QTest::newRow("on for another backup folder") << "D:\\Other"
                                                  << "C:\\Docs";
}

void tst_CopyVerify::VerificationOffReadsAndRecordsNothing()
{
    QFETCH(QString, verifiedDir);
    QFETCH(QString, source);
    EngineFixture fx;
    if (!verifiedDir.isEmpty())
        VerifyOn(fx, verifiedDir);
    fx.drives.WriteFile(QStringLiteral("C:\\Docs\\a.txt"), "alpha");
    // Without verification nothing reads the copy back, so the seam never acts.
    const ScopedEnv seam("VAULTRIX_TEST_CORRUPT_COPIES", "a.txt=2");
    fx.AddEntry(QStringLiteral("Docs"), source, BackupDir);
    fx.BackupEntry(0);
    QCOMPARE(fx.prompter.Boxes().size(), 0);
    QCOMPARE(StateLetter(fx, 0), 'N');
    QCOMPARE(Read(fx.drives.Host(QStringLiteral("D:\\Backup\\Docs\\a.txt"))), QByteArray("alpha"));
    // No records exist anywhere below the drive's root.
    QVERIFY(Records(fx, QStringLiteral("D:\\")).isEmpty());
}

void tst_CopyVerify::FolderCheckFindsDamage_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("changed");
    QTest::addColumn<QStringList>("missing");
    QTest::addColumn<QStringList>("unrecorded");
    QTest::addColumn<int>("matched");
    QTest::newRow("all read back as recorded")
        << "" << QStringList() << QStringList() << QStringList() << 3;
    // With size and time unchanged, only the hash can reveal the flipped byte; the other two files
    // still match.
    QTest::newRow("one byte changed, same size and time")
        << "damage sub/b.txt" << QStringList{"/Docs/sub/b.txt"} << QStringList() << QStringList()
        << 2;
    QTest::newRow("a copy removed")
        << "remove a.txt" << QStringList() << QStringList{"/Docs/a.txt"} << QStringList() << 2;
    QTest::newRow("a file nobody verified")
        << "add stray.txt" << QStringList() << QStringList() << QStringList{"/Docs/stray.txt"} << 3;
    // A newer modification time means the copy was legitimately rewritten, so it counts as
    // unrecorded rather than changed.
    QTest::newRow("written again since it was verified")
        << "rewrite a.txt" << QStringList() << QStringList() << QStringList{"/Docs/a.txt"} << 2;
    // "gamma gamma" cut to "gam" with its time restored differs in size from its record, so it
    // counts as changed.
    QTest::newRow("truncated, same time")
        << "truncate c.txt" << QStringList{"/Docs/c.txt"} << QStringList() << QStringList() << 2;
    // A record made by an earlier hash describes the copy in other terms: not damage.
    QTest::newRow("a record of the untagged earlier form")
        << "untag a.txt" << QStringList() << QStringList() << QStringList{"/Docs/a.txt"} << 2;
}

void tst_CopyVerify::FolderCheckFindsDamage()
{
    QFETCH(QString, action);
    QFETCH(QStringList, changed);
    QFETCH(QStringList, missing);
    QFETCH(QStringList, unrecorded);
    QFETCH(int, matched);
    EngineFixture fx;
    VerifyOn(fx, BackupDir);
    WriteSources(fx, QStringLiteral("C:\\Docs"),
                 {"a.txt=alpha", "sub\\b.txt=beta", "c.txt=gamma gamma"});
    fx.AddEntry(QStringLiteral("Docs"), QStringLiteral("C:\\Docs"), BackupDir);
    fx.BackupEntry(0);
    QCOMPARE(StateLetter(fx, 0), 'N');
    const QString strCopy = fx.drives.Host(QStringLiteral("D:\\Backup\\Docs"));
    const QString strVerb = action.section(QLatin1Char(' '), 0, 0);
    const QString strFile = strCopy + QLatin1Char('/') + action.section(QLatin1Char(' '), 1);
    if (strVerb == QLatin1String("damage")) {
        DamageKeepingTime(strFile);
    } else if (strVerb == QLatin1String("remove")) {
        QVERIFY(QFile::remove(strFile));
    } else if (strVerb == QLatin1String("add")) {
        QFile file(strFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("stray");
    } else if (strVerb == QLatin1String("rewrite")) {
        // The wait gives the rewrite a modification time different from the recorded one.
        QTest::qWait(10);
        QFile file(strFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("ALPHA");
    } else if (strVerb == QLatin1String("truncate")) {
        struct stat stInfo;
        const QByteArray path = QFile::encodeName(strFile);
        QCOMPARE(stat(path.constData(), &stInfo), 0);
        // Cuts the copy to three bytes, then puts its original access and modification times back.
        QCOMPARE(truncate(path.constData(), 3), 0);
        const struct timespec times[2] = {stInfo.st_atim, stInfo.st_mtim};
        QCOMPARE(utimensat(AT_FDCWD, path.constData(), times, 0), 0);
    } else if (strVerb == QLatin1String("untag")) {
        struct stat stInfo;
        const QByteArray path = QFile::encodeName(strFile);
        QCOMPARE(stat(path.constData(), &stInfo), 0);
        // Builds a record in the untagged form whose size and nanosecond modification time match
        // the copy but whose hash field holds 32 arbitrary bytes, and stores it in place of the
        // real one.
        const QByteArray otherHash(32, 'x');
        const QByteArray text =
            otherHash.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals) +
            '.' + QByteArray::number(qint64(stInfo.st_size)) + '.' +
            QByteArray::number(qint64(stInfo.st_mtim.tv_sec) * 1000000000 +
                               stInfo.st_mtim.tv_nsec) +
            ".1700000000";
        QVERIFY(VolumeStore::Write(path, CopyVerify::IndexName, text));
    }
    // The progress callback checks that the done count never goes down and that it reaches the
    // total by the end.
    qint64 lngLastDone = -1, lngTotal = -1;
    const CopyVerify::FolderReport report = CopyVerify::CheckFolder(
        HostBytes(fx, BackupDir),
        [&](qint64 lngDone, qint64 lngFiles, qint64, qint64, const QByteArray&) {
            QVERIFY(lngDone >= lngLastDone);
            lngLastDone = lngDone;
            lngTotal = lngFiles;
        },
        nullptr);
    QCOMPARE(Names(report.changed), changed);
    QCOMPARE(Names(report.missing), missing);
    QCOMPARE(Names(report.unrecorded), unrecorded);
    QCOMPARE(report.matched, qint64(matched));
    QVERIFY(!report.cancelled && !report.unreadableFolder);
    QCOMPARE(lngLastDone, lngTotal);
}

void tst_CopyVerify::DeletedCopyForgetsItsRecords_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("row delete") << "row delete";
    QTest::newRow("delete all") << "delete all";
}

void tst_CopyVerify::DeletedCopyForgetsItsRecords()
{
    QFETCH(QString, command);
    EngineFixture fx;
    VerifyOn(fx, BackupDir);
    WriteSources(fx, QStringLiteral("C:\\Docs"), {"a.txt=alpha", "sub\\b.txt=beta"});
    fx.drives.WriteFile(QStringLiteral("C:\\Keep\\k.txt"), "kept");
    fx.AddEntry(QStringLiteral("Docs"), QStringLiteral("C:\\Docs"), BackupDir);
    fx.AddEntry(QStringLiteral("Keep"), QStringLiteral("C:\\Keep"), BackupDir);
    fx.BackupEntry(0);
    fx.BackupEntry(1);
    // Three records: a.txt and sub/b.txt from Docs, and k.txt from Keep.
    QCOMPARE(Records(fx, BackupDir).size(), 3);
    // Four OKs cover the confirmations of either command.
    for (int i = 0; i < 4; ++i)
        fx.prompter.Answer(Msg::OK);
    if (command == QLatin1String("row delete")) {
        fx.engine.cmdDelete_Click(0);
        // Deleting the Docs row removes only the records below its copy.
        QCOMPARE(Records(fx, BackupDir).keys(), QList<QByteArray>{"/Keep/k.txt"});
    } else {
        fx.engine.DeleteAll();
        QVERIFY(Records(fx, BackupDir).isEmpty());
    }
    // A restart reads the same.
    VolumeStore::ForgetCache();
    // After the cache is dropped, the check reads from the disk again; an empty missing list shows
    // that no record still points at a deleted copy.
    const CopyVerify::FolderReport report =
        CopyVerify::CheckFolder(HostBytes(fx, BackupDir), nullptr, nullptr);
    QVERIFY(report.missing.isEmpty());
}

QTEST_GUILESS_MAIN(tst_CopyVerify)
#include "tst_CopyVerify.moc"
