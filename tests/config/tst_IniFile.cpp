/*
 * Exercises IniFile against real files in folders set up by TestDrives, seeding raw content with
 * WriteAll and checking the exact bytes with ReadAll. The tests cover case-insensitive lookup,
 * truncation to a buffer size, in-place replacement and appending, and byte-for-byte survival of
 * lines the parser does not understand. They also cover section deletion, key listing under a size
 * limit, refusal of line breaks, damaged and very large files, nested batches, and a writer killed
 * before its rename. Without a batch each WriteString reaches the disk before returning, and other
 * IniFile objects see the change on their next read.
 */
#include "config/IniFile.h"
#include "platform/DriveTable.h"
#include "tests/support/TestDrives.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Returns an empty array when the file cannot be opened, so a missing file compares equal to empty
// content.
QByteArray ReadAll(const QString& strPath)
{
    QFile file(strPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QVERIFY and QCOMPARE return only from this helper, so a failed write marks the test failed while
// the caller keeps running.
void WriteAll(const QString& strPath, const QByteArray& data)
{
    QFile file(strPath);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(data), data.size());
}

} // namespace

// The INI layer: the rules the program relies on, safe rewrites, and damaged files.
class tst_IniFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // The configuration file's path is bytes: a folder named with bytes that are not UTF-8
    // holds the file itself, not a file of another name beside it.
    void pathNamedWithAnyBytes_data()
    {
        QTest::addColumn<QByteArray>("folder");
        QTest::newRow("latin-1 byte") << QByteArray("d\xe9j\xe0");
        QTest::newRow("stand-in character as utf-8") << QByteArray("a\xef\x86\x80");
    }
    void pathNamedWithAnyBytes()
    {
        QFETCH(QByteArray, folder);
        TestDrives drives;
        // The base is encoded to bytes so the raw folder bytes can be appended, then the byte path
        // is decoded into the QString IniFile takes; stat below uses the byte path directly.
        const QByteArray base = DriveTable::EncodeHostPath(drives.Base());
        const QByteArray path = base + '/' + folder + "/VxConfig.ini";
        {
            IniFile ini(DriveTable::DecodeHostPath(path));
            QVERIFY(ini.WriteString(u"Main"_s, u"Key"_s, u"value"_s));
            QCOMPARE(ini.ReadString(u"Main"_s, u"Key"_s), u"value"_s);
            QCOMPARE(ini.WritableCode(), 0);
        }
        struct stat stInfo;
        QVERIFY2(::stat(path.constData(), &stInfo) == 0, path.constData());
        QVERIFY(S_ISREG(stInfo.st_mode));
        // Nothing was written under a name a decoded text would give.
        QList<QByteArray> lstNames;
        // Apart from the dot entries, drive_ entries and VxConfig.ini, the base must hold only the
        // raw-byte folder; a second name would mean the path was turned into different bytes.
        if (DIR* dir = ::opendir(base.constData())) {
            while (const dirent* entry = ::readdir(dir)) {
                const QByteArray name(entry->d_name);
                if (name != "." && name != ".." && !name.startsWith("drive_") && name != "VxConfig.ini")
                    lstNames << name;
            }
            ::closedir(dir);
        }
        QCOMPARE(lstNames, QList<QByteArray>{folder});
        // Read again by a fresh object, from the disk.
        IniFile again(DriveTable::DecodeHostPath(path));
        QCOMPARE(again.ReadString(u"Main"_s, u"Key"_s), u"value"_s);
    }

    void readsIgnoringCaseAndBlanks()
    {
        TestDrives drives;
        const QString path = drives.ConfigHostPath();
        // Section and key match regardless of case, blanks around key and value are trimmed, and
        // only the first = splits the line, so the Path value keeps its later = signs and inner
        // blanks.
        WriteAll(path, "[settings]\nAutoStart =  1 \t\nPath=C:\\a=b = c\n");
        IniFile ini(path);
        QCOMPARE(ini.ReadString(u"Settings"_s, u"AUTOSTART"_s), u"1"_s);
        QCOMPARE(ini.ReadString(u"SETTINGS"_s, u"path"_s), u"C:\\a=b = c"_s);
        // A missing key returns the given default, and a missing section with no default returns
        // an empty string.
        QCOMPARE(ini.ReadString(u"Settings"_s, u"Missing"_s, u"dflt"_s), u"dflt"_s);
        QCOMPARE(ini.ReadString(u"Nowhere"_s, u"AutoStart"_s), QString());
    }

    void readCutToBuffer()
    {
        TestDrives drives;
        IniFile ini(drives.ConfigHostPath());
        // The default read returns 1023 of the 2000 characters; the size counts a terminating NUL,
        // so 2001 holds the whole value.
        const QString value(2000, u'x');
        QVERIFY(ini.WriteString(u"S"_s, u"k"_s, value));
        QCOMPARE(ini.ReadString(u"S"_s, u"k"_s).size(), 1023);
        QCOMPARE(ini.ReadString(u"S"_s, u"k"_s, QString(), 2001), value);
    }

    void writeReplacesInPlaceAppendsAndCreates()
    {
        TestDrives drives;
        const QString path = drives.Base() + u"/sub/folder/VxConfig.ini"_s;
        IniFile ini(path);
        // A missing file, in a missing folder, is created by the first write.
        QVERIFY(ini.WriteString(u"A"_s, u"x"_s, u"1"_s));
        QVERIFY(ini.WriteString(u"A"_s, u"y"_s, u"2"_s));
        QVERIFY(ini.WriteString(u"B"_s, u"z"_s, u"3"_s));
        // A new file gets sections and keys in first-write order with bare LF line ends.
        QCOMPARE(ReadAll(path), QByteArray("[A]\nx=1\ny=2\n[B]\nz=3\n"));
        // Another spelling of an existing key replaces its line where it stands.
        QVERIFY(ini.WriteString(u"a"_s, u"X"_s, u"5"_s));
        // A new key goes to the end of its section, before the blank line that ends it.
        WriteAll(path, ReadAll(path).replace("[B]", "\n[B]"));
        // The blank line put before [B] ends section A, so w=9 goes after y=2 and before the
        // blank. The earlier write with a different spelling has turned x=1 into X=5 in place.
        QVERIFY(ini.WriteString(u"A"_s, u"w"_s, u"9"_s));
        QCOMPARE(ReadAll(path), QByteArray("[A]\nX=5\ny=2\nw=9\n\n[B]\nz=3\n"));
        // Keys come back in file order with their stored spelling, looked up here with a lowercase
        // section name.
        QCOMPARE(ini.SectionKeys(u"a"_s), (QStringList{u"X"_s, u"y"_s, u"w"_s}));
    }

    void unknownLinesSurviveByteForByte()
    {
        TestDrives drives;
        const QString path = drives.ConfigHostPath();
        // Comments, raw high bytes, a line with no = and CRLF ends must all survive. The new key
        // takes the file's CRLF ending and goes after the last line of [Settings], before the
        // blank line.
        const QByteArray original = "; my settings\r\n[Settings]\r\n# note \xff\xfe\r\n"
                                    "AutoStart=1\r\njust text\r\n\r\n[Other]\r\nq=1\r\n";
        WriteAll(path, original);
        IniFile ini(path);
        QVERIFY(ini.WriteString(u"Settings"_s, u"PlaySound"_s, u"0"_s));
        QCOMPARE(ReadAll(path), QByteArray("; my settings\r\n[Settings]\r\n# note \xff\xfe\r\n"
                                           "AutoStart=1\r\njust text\r\nPlaySound=0\r\n\r\n"
                                           "[Other]\r\nq=1\r\n"));
    }

    void deleteSectionRemovesHeaderAndKeys()
    {
        TestDrives drives;
        const QString path = drives.ConfigHostPath();
        // Two headers differ only in case; DeleteSection removes both, each with every line up to
        // the next header.
        WriteAll(path, "; top\n[A]\na=1\n[BackupDir]\nDir0=C:\\x\nDir1=D:\\y\n[C]\nc=3\n"
                       "[backupdir]\nDir5=E:\\z\n");
        IniFile ini(path);
        QVERIFY(ini.DeleteSection(u"BACKUPDIR"_s));
        QCOMPARE(ReadAll(path), QByteArray("; top\n[A]\na=1\n[C]\nc=3\n"));
        // A second delete finds nothing, returns false and leaves the file unchanged.
        QVERIFY(!ini.DeleteSection(u"BackupDir"_s));
        QCOMPARE(ReadAll(path), QByteArray("; top\n[A]\na=1\n[C]\nc=3\n"));
    }

    void keysInFileOrderThroughTheBuffer()
    {
        TestDrives drives;
        const QString path = drives.ConfigHostPath();
        // The line with no = and the one with an empty name are in neither list. ZETA repeats zeta
        // regardless of case, so SectionKeys lists the name once while SectionLines keeps both
        // lines.
        WriteAll(path, "[S]\nzeta=1\nalpha=2\nnoequals\nZETA=3\nmid=4\n=5\n");
        IniFile ini(path);
        QCOMPARE(ini.SectionKeys(u"s"_s), (QStringList{u"zeta"_s, u"alpha"_s, u"mid"_s}));
        QCOMPARE(ini.SectionLines(u"S"_s),
                 (QStringList{u"zeta=1"_s, u"alpha=2"_s, u"ZETA=3"_s, u"mid=4"_s}));
        // "zeta" and its NUL take 5 characters, "alpha" 6 more; one NUL ends the list.
        QCOMPARE(ini.SectionKeys(u"S"_s, 12), (QStringList{u"zeta"_s, u"alpha"_s}));
        // With 11, zeta takes 5 and alpha would take 6 more, leaving no room for the final NUL, so
        // only zeta fits.
        QCOMPARE(ini.SectionKeys(u"S"_s, 11), (QStringList{u"zeta"_s}));
        // A name no buffer of that size could hold is passed over, not the end of the list.
        QCOMPARE(ini.SectionKeys(u"S"_s, 5), QStringList{u"mid"_s});
        // With 4, even mid needs 4 characters plus the final NUL, so nothing fits.
        QCOMPARE(ini.SectionKeys(u"S"_s, 4), QStringList());
        QCOMPARE(ini.SectionKeys(u"Missing"_s), QStringList());
    }

    void lineBreaksAreRefused_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        // Each row would let the text start a new line or header, or write an empty key, so
        // WriteString must return false and leave the file untouched.
        QTest::newRow("LF in value") << u"S"_s << u"k"_s << u"a\nb"_s;
        QTest::newRow("CR in value") << u"S"_s << u"k"_s << u"a\rb"_s;
        QTest::newRow("LF in key") << u"S"_s << u"k\n[Evil]"_s << u"v"_s;
        QTest::newRow("CR LF in section") << u"S\r\nx"_s << u"k"_s << u"v"_s;
        QTest::newRow("empty key") << u"S"_s << u""_s << u"v"_s;
    }

    void lineBreaksAreRefused()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        TestDrives drives;
        const QString path = drives.ConfigHostPath();
        WriteAll(path, "[S]\nk=old\n");
        IniFile ini(path);
        QVERIFY(!ini.WriteString(section, key, value));
        QCOMPARE(ReadAll(path), QByteArray("[S]\nk=old\n"));
    }

    void awkwardNamesFollowTheIniRules()
    {
        TestDrives drives;
        IniFile ini(drives.ConfigHostPath());
        // The key ends at the first "=", and blanks around it are dropped.
        QVERIFY(ini.WriteString(u"S"_s, u"a=b"_s, u"v"_s));
        QVERIFY(ini.WriteString(u"S"_s, u"  pad  "_s, u"w"_s));
        // A name that merely starts with "[" is a key, not a section of its own.
        QVERIFY(ini.WriteString(u"S"_s, u"[draft].doc"_s, u"<C:\\[draft].doc>"_s));
        QVERIFY(ini.WriteString(u"S"_s, u"after"_s, u"x"_s));
        QCOMPARE(ini.SectionKeys(u"S"_s),
                 (QStringList{u"a"_s, u"pad"_s, u"[draft].doc"_s, u"after"_s}));
        // The stored line is a=b=v, so key a reads back with value b=v.
        QCOMPARE(ini.ReadString(u"S"_s, u"a"_s), u"b=v"_s);
        QCOMPARE(ini.ReadString(u"S"_s, u"pad"_s), u"w"_s);
        // Writing such a name again replaces its line instead of adding another.
        QVERIFY(ini.WriteString(u"S"_s, u"a=b"_s, u"v2"_s));
        QVERIFY(ini.WriteString(u"S"_s, u" pad"_s, u"w2"_s));
        // Each rewritten line keeps its first position; a=b=v2 replaced a=b=v because both parse
        // to key a.
        QCOMPARE(ini.SectionLines(u"S"_s),
                 (QStringList{u"a=b=v2"_s, u"pad=w2"_s, u"[draft].doc=<C:\\[draft].doc>"_s,
                              u"after=x"_s}));
        // The bracketed key is still found regardless of case.
        QCOMPARE(ini.ReadString(u"S"_s, u"[DRAFT].doc"_s), u"<C:\\[draft].doc>"_s);
        // Not even when the whole line looks bracketed.
        QVERIFY(ini.WriteString(u"S"_s, u"[x"_s, u"y]"_s));
        QVERIFY(ini.WriteString(u"S"_s, u"last"_s, u"z"_s));
        // The line [x=y] still parses as key [x, not a header, so last stays in S after it.
        QCOMPARE(ini.SectionKeys(u"S"_s).mid(4), (QStringList{u"[x"_s, u"last"_s}));
        // Non-ASCII names and values round-trip in UTF-8.
        QVERIFY(ini.WriteString(u"S"_s, u"報告.doc"_s, u"<C:\\文件\\報告.doc>"_s));
        // A fresh object reads from disk, so the UTF-8 text survived the write, and the upper-case
        // extension still matches.
        QCOMPARE(IniFile(drives.ConfigHostPath()).ReadString(u"S"_s, u"報告.DOC"_s),
                 u"<C:\\文件\\報告.doc>"_s);
    }

    void damagedFilesKeepWhatIsValid_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("lastKey");
        QTest::addColumn<QString>("lastValue");

        QTest::newRow("cut off mid-line")
            << QByteArray("[S]\nk0=v0\nk1=v1\nk2=v") << u"k2"_s << u"v"_s;
        QTest::newRow("cut off in a header")
            << QByteArray("[S]\nk0=v0\nk1=v1\nk2=v2\n[Sett") << u"k2"_s << u"v2"_s;
        // The 4096 bytes come from a fixed formula, so the garbage is the same on every run.
        QByteArray garbage("[S]\nk0=v0\n");
        for (int i = 0; i < 4096; ++i)
            garbage += char((i * 7919 + 13) % 256);
        garbage += "\n[S2]\nx=1\n";
        QTest::newRow("binary garbage") << garbage << u"k0"_s << u"v0"_s;
        QTest::newRow("NUL inside a line")
            << QByteArray("[S]\nk0=v0\nk1=v\0tail\n", 20) << u"k1"_s << u"v"_s;
        QByteArray big("[S]\nk0=v0\n[Big]\n");
        const QByteArray filler = QByteArray(200, 'z') + "=" + QByteArray(300, 'y') + "\n";
        // Lines of 200 plus 300 characters grow the file past 10 MB, so reading and rewriting a
        // file that large is exercised too.
        while (big.size() < 10 * 1024 * 1024)
            big += filler;
        big += "[S]\nk1=ignored\n";
        QTest::newRow("10 MB") << big << u"k0"_s << u"v0"_s;
    }

    void damagedFilesKeepWhatIsValid()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, lastKey);
        QFETCH(QString, lastValue);
        TestDrives drives;
        const QString path = drives.ConfigHostPath();
        WriteAll(path, data);
        IniFile ini(path);
        QCOMPARE(ini.ReadString(u"S"_s, u"k0"_s), u"v0"_s);
        QCOMPARE(ini.ReadString(u"S"_s, lastKey), lastValue);
        // A write keeps everything else as it was.
        QVERIFY(ini.WriteString(u"S"_s, u"new"_s, u"1"_s));
        const QByteArray after = ReadAll(path);
        // A shorter file would mean the rewrite dropped bytes it could not parse.
        QVERIFY(after.size() >= data.size());
        QCOMPARE(IniFile(path).ReadString(u"S"_s, u"new"_s), u"1"_s);
        QCOMPARE(IniFile(path).ReadString(u"S"_s, lastKey), lastValue);
    }

    void crashBeforeRenameKeepsTheOldFile()
    {
        TestDrives drives;
        const QString path = drives.ConfigHostPath();
        IniFile ini(path);
        QVERIFY(ini.WriteString(u"BackupFile"_s, u"a.txt"_s, u"<C:\\a.txt>D:\\B|D:\\B*?"_s));
        const QByteArray before = ReadAll(path);

        // A child process dies after writing and flushing the temporary file, just before
        // the rename.
        const pid_t pid = fork();
        QVERIFY(pid >= 0);
        if (pid == 0) {
            // _exit skips destructors and exit handlers, so nothing gets cleaned up; status 42
            // tells the parent the hook fired rather than the child finishing with 0.
            IniFile::BeforeReplaceHook = [] { _exit(42); };
            IniFile child(path);
            // The batch holds the delete and the large write until CommitBatch, which is where the
            // rewrite and the hook happen.
            child.BeginBatch();
            child.DeleteSection(u"BackupFile"_s);
            child.WriteString(u"BackupFile"_s, u"b.txt"_s, QString(100000, u'x'));
            child.CommitBatch();
            _exit(0);
        }
        int status = 0;
        QCOMPARE(waitpid(pid, &status, 0), pid);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 42);

        // The real file still holds exactly what the parent wrote before forking.
        QCOMPARE(ReadAll(path), before);
        // Whatever temporary file a dead writer leaves behind disturbs nothing.
        WriteAll(path + u".Ab12Cd"_s, "[BackupFile]\nstale=<C:\\stale>D:\\B|D:\\B*?\n");
        IniFile reread(path);
        QCOMPARE(reread.SectionKeys(u"BackupFile"_s), QStringList{u"a.txt"_s});
        QVERIFY(reread.WriteString(u"BackupFile"_s, u"c.txt"_s, u"<C:\\c.txt>D:\\B|D:\\B*?"_s));
        QCOMPARE(IniFile(path).SectionKeys(u"BackupFile"_s), (QStringList{u"a.txt"_s, u"c.txt"_s}));
    }

    void batchReachesTheDiskAtCommit()
    {
        TestDrives drives;
        const QString path = drives.ConfigHostPath();
        WriteAll(path, "[S]\nk=1\n");
        IniFile ini(path);
        // Batches nest: the first CommitBatch only closes the inner level, so the changes are
        // visible to this object but not on disk, and the second writes them all at once.
        ini.BeginBatch();
        QVERIFY(ini.DeleteSection(u"S"_s));
        QVERIFY(ini.WriteString(u"S"_s, u"j"_s, u"2"_s));
        ini.BeginBatch(); // nested: joins the outer batch
        QVERIFY(ini.WriteString(u"T"_s, u"t"_s, u"3"_s));
        QVERIFY(ini.CommitBatch());
        QCOMPARE(ini.ReadString(u"S"_s, u"j"_s), u"2"_s);
        QCOMPARE(ReadAll(path), QByteArray("[S]\nk=1\n"));
        QCOMPARE(IniFile(path).ReadString(u"S"_s, u"k"_s), u"1"_s);
        QVERIFY(ini.CommitBatch());
        QCOMPARE(ReadAll(path), QByteArray("[S]\nj=2\n[T]\nt=3\n"));
    }

    void changesByAnotherWriterAreSeen()
    {
        TestDrives drives;
        const QString path = drives.ConfigHostPath();
        IniFile reader(path);
        IniFile writer(path);
        // Each write by one object is read by another, so the reader must reload the file rather
        // than answer from an earlier load.
        for (int i = 0; i < 50; ++i) {
            QVERIFY(writer.WriteString(u"S"_s, u"k"_s, QString::number(i % 10)));
            QCOMPARE(reader.ReadString(u"S"_s, u"k"_s), QString::number(i % 10));
        }
        // An edit made outside IniFile is seen as well.
        WriteAll(path, "[S]\nk=edited\n");
        QCOMPARE(reader.ReadString(u"S"_s, u"k"_s), u"edited"_s);
    }

    void failedWriteLeavesTheFile()
    {
        TestDrives drives;
        // The path names a folder: nothing can be written there, and nothing is lost.
        const QString path = drives.Base() + u"/isafolder"_s;
        // A folder at the path makes every write fail; WriteString returns false, reads give
        // empty, and the folder stays in place.
        QVERIFY(QDir().mkpath(path));
        IniFile ini(path);
        QVERIFY(!ini.WriteString(u"S"_s, u"k"_s, u"v"_s));
        QCOMPARE(ini.ReadString(u"S"_s, u"k"_s), QString());
        QVERIFY(QFileInfo(path).isDir());
    }
};

QTEST_GUILESS_MAIN(tst_IniFile)
#include "tst_IniFile.moc"
