/*
 * Checks the settings file that holds the settings, the catalogue of entries and the backup-folder
 * list, each case in its own TestDrives location. Tests write raw bytes, run a ConfigFile
 * operation, then compare either the loaded values or the exact bytes left on disk, so line order
 * and key spelling are part of what is checked. Loading must skip invalid records and damaged
 * lines while keeping the rest, and saving must give back on the next load what was loaded. Write
 * failures go through a ScriptedPrompter, whose scripted answer and OnBox callback stand in for
 * the user choosing Retry or Cancel.
 */
#include "config/Catalogue.h"
#include "config/ConfigFile.h"
#include "platform/Platform.h"
#include "platform/ScriptedPrompter.h"
#include "tests/support/TestDrives.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

// Returns an empty array when the file cannot be opened, so a missing file compares like an empty
// one.
QByteArray ReadAll(const QString& strPath)
{
    QFile file(strPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces the whole file. A failing QVERIFY or QCOMPARE here returns from this helper only, not
// from the calling test.
void WriteAll(const QString& strPath, const QByteArray& data)
{
    QFile file(strPath);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(data), data.size());
}

// The value of entry i as the file stores it under the key "f<i>.txt".
QString EntryValue(int i)
{
    // Empty backup path, empty date and no mark; the tests below load such records unchanged.
    return u"<C:\\Docs\\f%1.txt>D:\\Backup|D:\\Backup\\Docs*?"_s.arg(i);
}

// The order in which a fresh file lists its Settings keys; SaveSettings writes them in a different
// order, as saveSettingsInOrder shows.
const QStringList SettingKeys{u"AutoStart"_s, u"ImmediateSave"_s, u"PlaySound"_s,
                              u"Recycle"_s,   u"TargetDir"_s,     u"DeleteDir"_s};

} // namespace

// VxConfig.ini: settings and their repair, loading and saving the catalogue and the
// backup-folder list.
class tst_ConfigFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // With no file yet, ReadSettings gives all six settings as 0, and afterwards a second
    // ConfigFile finds all six keys stored as "0". Loading the catalogue from that file empties
    // the catalogue passed in and resets its current index to -1, so the stale record does not
    // survive.
    void freshStart()
    {
        TestDrives drives;
        ConfigFile config(drives.ConfigHostPath());
        const Settings settings = config.ReadSettings();
        QCOMPARE(settings.AutoStart + settings.ImmediateSave + settings.PlaySound +
                     settings.Recycle + settings.TargetDir + settings.DeleteDir,
                 0);
        ConfigFile reread(drives.ConfigHostPath());
        QCOMPARE(reread.SectionKeys(u"Settings"_s, 32767), SettingKeys);
        for (const QString& key : SettingKeys)
            QCOMPARE(reread.ReadConfigString(u"Settings"_s, key), u"0"_s);

        Catalogue catalogue;
        catalogue.Append(u"stale<C:\\stale>D:\\B|D:\\B*?"_s);
        catalogue.SetCurrentIndex(0);
        reread.LoadCatalogue(catalogue);
        QCOMPARE(catalogue.Count(), 0);
        QCOMPARE(catalogue.CurrentIndex(), -1);
        QCOMPARE(reread.LoadBackupDirs(), QStringList());
    }

    // Only Recycle varies. A stored number is rounded half to even (0.5 to 0, 1.5 and 2.5 to 2). A
    // result of 0 or 1 is used and the stored text is kept; any other result, a non-number or an
    // empty value reads as 0 and is rewritten as "0". Values beyond 16 bits, such as 40000 or
    // 1e300, also read as 0, but the file keeps them; 32767 still fits, so it is reset.
    void settingRepair_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("value");
        QTest::addColumn<QByteArray>("after");

        QTest::newRow("1") << QByteArray("1") << 1 << QByteArray("1");
        QTest::newRow("0") << QByteArray("0") << 0 << QByteArray("0");
        QTest::newRow("2 is out of range") << QByteArray("2") << 0 << QByteArray("0");
        QTest::newRow("0.5 rounds to 0") << QByteArray("0.5") << 0 << QByteArray("0.5");
        QTest::newRow("1.5 rounds to 2, then reset") << QByteArray("1.5") << 0 << QByteArray("0");
        QTest::newRow("2.5 rounds to 2, then reset") << QByteArray("2.5") << 0 << QByteArray("0");
        QTest::newRow("0.6 rounds to 1") << QByteArray("0.6") << 1 << QByteArray("0.6");
        QTest::newRow("-0.4 rounds to 0") << QByteArray("-0.4") << 0 << QByteArray("-0.4");
        QTest::newRow("-1") << QByteArray("-1") << 0 << QByteArray("0");
        QTest::newRow("not a number") << QByteArray("yes") << 0 << QByteArray("0");
        QTest::newRow("empty") << QByteArray("") << 0 << QByteArray("0");
        QTest::newRow("beyond 16 bits: 0, nothing written")
            << QByteArray("40000") << 0 << QByteArray("40000");
        QTest::newRow("far beyond 16 bits") << QByteArray("1e300") << 0 << QByteArray("1e300");
        QTest::newRow("32767 is 16 bits: reset") << QByteArray("32767") << 0 << QByteArray("0");
        QTest::newRow("exponent") << QByteArray("1e0") << 1 << QByteArray("1e0");
    }

    void settingRepair()
    {
        QFETCH(QByteArray, stored);
        QFETCH(int, value);
        QFETCH(QByteArray, after);
        TestDrives drives;
        // The other five keys are 1, so they cannot be mistaken for defaults if they were read
        // wrongly.
        WriteAll(drives.ConfigHostPath(), "[Settings]\nAutoStart=1\nImmediateSave=1\n"
                                          "PlaySound=1\nRecycle=" +
                                              stored + "\nTargetDir=1\nDeleteDir=1\n");
        ConfigFile config(drives.ConfigHostPath());
        const Settings settings = config.ReadSettings();
        QCOMPARE(settings.Recycle, value);
        // The other keys are untouched.
        QCOMPARE(settings.AutoStart + settings.ImmediateSave + settings.PlaySound +
                     settings.TargetDir + settings.DeleteDir,
                 5);
        // The byte comparison shows that a repair rewrites only the Recycle line, in place, and
        // keeps the order of the other lines.
        QCOMPARE(ReadAll(drives.ConfigHostPath()),
                 "[Settings]\nAutoStart=1\nImmediateSave=1\nPlaySound=1\nRecycle=" + after +
                     "\nTargetDir=1\nDeleteDir=1\n");
    }

    // A new file gets Recycle second, not fourth, and fields left at their default come out as 0.
    void saveSettingsInOrder()
    {
        TestDrives drives;
        ConfigFile config(drives.ConfigHostPath());
        Settings settings;
        settings.Recycle = 1;
        settings.DeleteDir = 1;
        config.SaveSettings(settings);
        QCOMPARE(ReadAll(drives.ConfigHostPath()),
                 QByteArray("[Settings]\nAutoStart=0\nRecycle=1\nImmediateSave=0\nPlaySound=0\n"
                            "TargetDir=0\nDeleteDir=1\n"));
    }

    void catalogueRecordRules()
    {
        TestDrives drives;
        // Values of 12 characters are skipped even when they would parse; 13 is enough.
        WriteAll(drives.ConfigHostPath(), "[BackupFile]\n"
                                          "twelve=<C:\\x>D:\\|*?\n"
                                          "thirteen=<C:\\xy>D:\\|*?\n"
                                          "rootsource=<C:\\>D:\\Backup|D:\\Backup*?\n"
                                          "broken=<C:\\Docs|D:\\Backup>D:\\Backup*?\n"
                                          "marked=<C:\\m.txt>D:\\Backup|D:\\Backup*?@\n"
                                          "[BackupDir]\nDir0=D:\\Backup\n");
        // Only thirteen and marked load. twelve is a 12-character value; rootsource has a
        // 3-character source; broken has | before >. The 13-character value is kept even though
        // its backup folder is just D:\.
        ConfigFile config(drives.ConfigHostPath());
        Catalogue catalogue;
        config.LoadCatalogue(catalogue);
        QCOMPARE(catalogue.Records(),
                 (QStringList{u"thirteen<C:\\xy>D:\\|*?"_s,
                              u"marked<C:\\m.txt>D:\\Backup|D:\\Backup*?@"_s}));
        // The mark survives a save and a load.
        config.SaveBackupData(catalogue, config.LoadBackupDirs());
        Catalogue reloaded;
        ConfigFile(drives.ConfigHostPath()).LoadCatalogue(reloaded);
        QCOMPARE(reloaded.Records(), catalogue.Records());
    }

    void hundredTwentyEntriesLoadTheFirstHundred()
    {
        TestDrives drives;
        QByteArray data("[BackupFile]\n");
        for (int i = 0; i < 120; ++i)
            data += u"f%1.txt="_s.arg(i).toUtf8() + EntryValue(i).toUtf8() + '\n';
        WriteAll(drives.ConfigHostPath(), data);
        ConfigFile config(drives.ConfigHostPath());
        Catalogue catalogue;
        config.LoadCatalogue(catalogue);
        // Only the first 100 lines in file order are loaded; the other 20 are dropped.
        QCOMPARE(catalogue.Count(), 100);
        for (int i = 0; i < 100; ++i)
            QCOMPARE(catalogue.Record(i), u"f%1.txt"_s.arg(i) + EntryValue(i));

        // Saving writes only what the catalogue holds, so the 20 dropped entries leave the file
        // too.
        config.SaveBackupData(catalogue, {});
        ConfigFile reread(drives.ConfigHostPath());
        const QStringList keys = reread.SectionKeys(u"BackupFile"_s, 32767);
        QCOMPARE(keys.size(), 100);
        QCOMPARE(keys.first(), u"f0.txt"_s);
        QCOMPARE(keys.last(), u"f99.txt"_s);
        QCOMPARE(reread.ReadConfigString(u"BackupFile"_s, u"f100.txt"_s), QString());
    }

    // Each name holds = or brackets, which also appear in key=value and [section] lines, or blanks
    // at one end; saving and loading must return it unchanged.
    void awkwardNamesSurviveSaveAndLoad_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("equals sign") << u"a=b.txt"_s;
        QTest::newRow("leading blanks") << u"  lead.txt"_s;
        QTest::newRow("trailing blank") << u"trail.txt "_s;
        QTest::newRow("only equals") << u"=="_s;
        QTest::newRow("bracketed") << u"[draft].doc"_s;
    }

    void awkwardNamesSurviveSaveAndLoad()
    {
        QFETCH(QString, name);
        TestDrives drives;
        const QString strRecord = name + u"<C:\\Docs\\x.txt>D:\\B|D:\\B\\Docs*?"_s;
        Catalogue catalogue;
        // A plain entry comes first, so the awkward name is not alone in its section.
        QVERIFY(catalogue.Append(u"plain.txt<C:\\p.txt>D:\\B|D:\\B*?"_s));
        QVERIFY(catalogue.Append(strRecord));
        ConfigFile(drives.ConfigHostPath()).SaveBackupData(catalogue, {});
        Catalogue loaded;
        ConfigFile(drives.ConfigHostPath()).LoadCatalogue(loaded);
        QCOMPARE(loaded.Records(), catalogue.Records());
    }

    void longRecordSurvivesSaveAndLoad()
    {
        // Deep host folders make records longer than the old 1023-character read limit;
        // such an entry must not vanish at the next start.
        TestDrives drives;
        // Each level is a backslash plus 60 characters, so twelve levels give 732 characters;
        // three copies of that path push the record past 2000.
        const QString strDeep = QString(u"\\"_s + QString(60, u'd')).repeated(12);
        const QString strRecord = u"deep.txt<C:"_s + strDeep + u"\\deep.txt>D:\\B|D:\\B"_s +
                                  strDeep + u"*D:\\B"_s + strDeep + u"\\deep.txt?2026/1/2 03:04:05@"_s;
        QVERIFY(strRecord.size() > 2000);
        Catalogue catalogue;
        QVERIFY(catalogue.Append(strRecord));
        ConfigFile config(drives.ConfigHostPath());
        config.SaveBackupData(catalogue, {});
        Catalogue loaded;
        ConfigFile(drives.ConfigHostPath()).LoadCatalogue(loaded);
        QCOMPARE(loaded.Count(), 1);
        QCOMPARE(loaded.Record(0), strRecord);
    }

    void saveBackupDataReplacesTheFileOnce()
    {
        // Clearing and rewriting both sections is one replacement of the file, so a crash
        // can never leave the catalogue cleared but not yet written again.
        TestDrives drives;
        ConfigFile config(drives.ConfigHostPath());
        Catalogue catalogue;
        for (int i = 0; i < 100; ++i)
            catalogue.Append(u"f%1.txt"_s.arg(i) + EntryValue(i));
        config.SaveBackupData(catalogue, {u"D:\\Backup"_s});
        int replacements = 0;
        // The hook runs each time the file is about to be replaced, so counting its calls across
        // one SaveBackupData shows whether both sections were written in a single replacement.
        IniFile::BeforeReplaceHook = [&] { ++replacements; };
        catalogue.RemoveAt(0);
        config.SaveBackupData(catalogue, {u"D:\\Backup"_s, u"E:\\More"_s});
        // The lambda refers to a local counter, so the hook is cleared before that local goes out
        // of scope.
        IniFile::BeforeReplaceHook = nullptr;
        QCOMPARE(replacements, 1);
        QCOMPARE(ConfigFile(drives.ConfigHostPath()).SectionKeys(u"BackupFile"_s, 32767).size(),
                 99);
        QCOMPARE(ConfigFile(drives.ConfigHostPath()).LoadBackupDirs(),
                 (QStringList{u"D:\\Backup"_s, u"E:\\More"_s}));
    }

    void saveSkipsRecordsThatCannotBeSplit()
    {
        TestDrives drives;
        ConfigFile config(drives.ConfigHostPath());
        Catalogue catalogue;
        catalogue.Append(u"ok.txt"_s + EntryValue(1));
        catalogue.Append(u"no delimiters at all"_s);
        catalogue.Append(EntryValue(2)); // empty key
        config.SaveBackupData(catalogue, {});
        // Only the record with a name before < is written; the other two cannot be split into a
        // non-empty key and a value.
        QCOMPARE(config.SectionKeys(u"BackupFile"_s, 32767), QStringList{u"ok.txt"_s});
    }

    void backupDirsSortedAndRenumbered()
    {
        TestDrives drives;
        // The Dir numbers have gaps and one value is empty; loading ignores the numbers and keeps
        // the empty value.
        WriteAll(drives.ConfigHostPath(), "[BackupDir]\nDir0=e:\\zeta\nDir3=\nDir7=D:\\Alpha\n"
                                          "Dir8=d:\\alpha\nDir9=C:\\\nDir10=E:\\Beta\n");
        ConfigFile config(drives.ConfigHostPath());
        const QStringList dirs = config.LoadBackupDirs();
        // Sorted ignoring case (equal texts keep their file order); empty and duplicate
        // values are kept.
        QCOMPARE(dirs, (QStringList{u""_s, u"C:\\"_s, u"D:\\Alpha"_s, u"d:\\alpha"_s, u"E:\\Beta"_s,
                                    u"e:\\zeta"_s}));
        // Saving renumbers from Dir1 in list order and leaves out the empty value, so the six
        // loaded values become Dir1 to Dir5.
        config.SaveBackupDirs(dirs);
        QCOMPARE(ReadAll(drives.ConfigHostPath()),
                 QByteArray("[BackupDir]\nDir1=C:\\\nDir2=D:\\Alpha\nDir3=d:\\alpha\n"
                            "Dir4=E:\\Beta\nDir5=e:\\zeta\n"));
    }

    void shortBackupDirsAreNotWritten()
    {
        TestDrives drives;
        ConfigFile config(drives.ConfigHostPath());
        config.SaveBackupDirs({u"A:"_s, u"A:\\"_s, u"D:\\B"_s});
        QCOMPARE(ReadAll(drives.ConfigHostPath()),
                 QByteArray("[BackupDir]\nDir1=A:\\\nDir2=D:\\B\n"));
    }

    void keyWithOtherCapitalsReplacesTheLine()
    {
        TestDrives drives;
        WriteAll(drives.ConfigHostPath(), "[Color]\nBackColor=1\nnormalcolor=2\n");
        ConfigFile config(drives.ConfigHostPath());
        // Section and key match ignoring case. The rewritten line takes the spelling passed here,
        // and other lines keep their own.
        config.WriteConfigString(u"COLOR"_s, u"NormalColor"_s, u"-2147483630"_s);
        QCOMPARE(ReadAll(drives.ConfigHostPath()),
                 QByteArray("[Color]\nBackColor=1\nNormalColor=-2147483630\n"));
        QCOMPARE(config.ReadConfigString(u"color"_s, u"NORMALCOLOR"_s), u"-2147483630"_s);
    }

    void clearConfigSection()
    {
        TestDrives drives;
        const QByteArray data("[BackupFile]\n[Settings]\nAutoStart=1\n");
        WriteAll(drives.ConfigHostPath(), data);
        ConfigFile config(drives.ConfigHostPath());
        // An empty or missing section is left alone.
        config.ClearConfigSection(u"BackupFile"_s);
        config.ClearConfigSection(u"Nothing"_s);
        QCOMPARE(ReadAll(drives.ConfigHostPath()), data);
        // Section names match ignoring case; clearing removes the header together with its keys
        // and leaves the other section byte for byte.
        config.ClearConfigSection(u"settings"_s);
        QCOMPARE(ReadAll(drives.ConfigHostPath()), QByteArray("[BackupFile]\n"));
    }

    // A damaged catalogue section: the load reads every entry line it can, and the save
    // that rewrites the section keeps them all.
    void damagedSectionLosesNoEntryOnSave_data()
    {
        QTest::addColumn<QByteArray>("data");
        const QByteArray a = "a.txt=" + EntryValue(1).toUtf8() + "\n";
        const QByteArray b = "b.txt=" + EntryValue(2).toUtf8() + "\n";
        const QByteArray c = "c.txt=" + EntryValue(3).toUtf8() + "\n";
        // A second header for the same section does not hide the first: entries under both headers
        // load.
        QTest::newRow("repeated header") << "[BackupFile]\n" + a + "[BackupFile]\n" + b + c;
        QTest::newRow("repeated header after another section")
            << "[BackupFile]\n" + a + "[Settings]\nRecycle=1\n[backupfile]\n" + b + c;
        // The 40000-character key's entry is not loaded, yet b.txt and c.txt after it still are,
        // so one overlong line does not end the scan.
        QTest::newRow("key name past the listing buffer")
            << "[BackupFile]\n" + a + QByteArray(40000, 'k') + "=" + EntryValue(9).toUtf8() +
                   "\n" + b + c;
    }
    void damagedSectionLosesNoEntryOnSave()
    {
        QFETCH(QByteArray, data);
        TestDrives drives;
        WriteAll(drives.ConfigHostPath(), data);
        const QStringList lstExpected{u"a.txt"_s + EntryValue(1), u"b.txt"_s + EntryValue(2),
                                      u"c.txt"_s + EntryValue(3)};
        ConfigFile config(drives.ConfigHostPath());
        Catalogue catalogue;
        config.LoadCatalogue(catalogue);
        QCOMPARE(catalogue.Records(), lstExpected);

        // The rewrite keeps all three entries, and a fresh load finds them again in the same
        // order.
        config.SaveBackupData(catalogue, {});
        Catalogue reloaded;
        ConfigFile(drives.ConfigHostPath()).LoadCatalogue(reloaded);
        QCOMPARE(reloaded.Records(), lstExpected);
        // Other sections of the file are untouched by the rewrite.
        if (data.contains("Recycle=1"))
            QCOMPARE(config.ReadSettings().Recycle, 1);
    }

    // A save that cannot be written is said at once; Retry after mending writes the
    // catalogue that stayed in memory, Cancel leaves the file as it was.
    void failedSaveTellsTheUser_data()
    {
        QTest::addColumn<bool>("bRetry");
        QTest::newRow("Retry after mending") << true;
        QTest::newRow("Cancel") << false;
    }
    void failedSaveTellsTheUser()
    {
        QFETCH(bool, bRetry);
        TestDrives drives;
        // The test uses a folder of its own, so its permissions can be changed without affecting
        // the rest of the test area.
        const QString strFolder = drives.Base() + u"/locked"_s;
        QVERIFY(QDir().mkpath(strFolder));
        const QString strPath = strFolder + u"/VxConfig.ini"_s;
        WriteAll(strPath, "[BackupFile]\na.txt=" + EntryValue(1).toUtf8() + "\n");
        const QByteArray before = ReadAll(strPath);
        // Only the folder loses write permission; the file inside keeps its own permissions.
        QVERIFY(QFile::setPermissions(strFolder, QFile::ReadOwner | QFile::ExeOwner));
        auto unlock = [&] {
            QFile::setPermissions(strFolder,
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        };
        // Restores write permission when the test leaves this scope, even through the early return
        // of a failing QCOMPARE.
        struct Unlock
        {
            std::function<void()> fn;
            ~Unlock() { fn(); }
        } unlockAtEnd{unlock};
        // Where the permission does not stop writing, for example when running as root, no failure
        // can be produced, so the case is skipped.
        if (QFileInfo(strFolder).isWritable())
            QSKIP("a folder without write permission is writable here (run as root?)");

        ScriptedPrompter prompter;
        ConfigFile config(strPath);
        config.SetPrompter(&prompter);
        Catalogue catalogue;
        config.LoadCatalogue(catalogue);
        catalogue.Append(u"b.txt"_s + EntryValue(2));
        // The answer must be set before the save, because the prompter replies from its script
        // rather than waiting for input.
        prompter.Answer(bRetry ? Msg::Retry : Msg::Cancel);
        if (bRetry)
            prompter.OnBox = unlock;
        config.SaveBackupData(catalogue, {});

        QCOMPARE(prompter.Boxes().size(), 1);
        // One box with message ResString(390) and only Retry and Cancel buttons.
        QCOMPARE(prompter.Boxes().first().text, ResString(390));
        QCOMPARE(prompter.Boxes().first().buttons, int(Msg::RetryCancel));
        // A failed save leaves the catalogue in memory as it was, with both entries.
        QCOMPARE(catalogue.Count(), 2);
        Catalogue reloaded;
        ConfigFile(strPath).LoadCatalogue(reloaded);
        if (bRetry) {
            QCOMPARE(reloaded.Records(), catalogue.Records());
        } else {
            QCOMPARE(ReadAll(strPath), before);
            // Mended later, the next save writes what stayed in memory.
            unlock();
            // This save succeeds with no new box, so the box count stays at 1.
            config.SaveBackupData(catalogue, {});
            ConfigFile(strPath).LoadCatalogue(reloaded);
            QCOMPARE(reloaded.Records(), catalogue.Records());
            QCOMPARE(prompter.Boxes().size(), 1);
        }
    }

    // At start: a file that cannot be written is said before anything is lost to it.
    void startTellsWhenTheFileCannotBeWritten()
    {
        TestDrives drives;
        const QString strFolder = drives.Base() + u"/locked"_s;
        QVERIFY(QDir().mkpath(strFolder));
        ScriptedPrompter prompter;
        ConfigFile config(strFolder + u"/VxConfig.ini"_s);
        config.SetPrompter(&prompter);
        // In a writable folder the check passes without showing any box.
        QVERIFY(config.CheckWritable());
        QCOMPARE(prompter.Boxes().size(), 0);

        QVERIFY(QFile::setPermissions(strFolder, QFile::ReadOwner | QFile::ExeOwner));
        if (QFileInfo(strFolder).isWritable())
            QSKIP("a folder without write permission is writable here (run as root?)");
        prompter.Answer(Msg::Cancel);
        // Once the folder is locked, the check fails and shows the same message as a failed save,
        // once.
        QVERIFY(!config.CheckWritable());
        QCOMPARE(prompter.Boxes().size(), 1);
        QCOMPARE(prompter.Boxes().first().text, ResString(390));
        // Neither check leaves a file in the folder.
        QVERIFY(QDir(strFolder).isEmpty());
        QFile::setPermissions(strFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void damagedFileLoadsWhatIsValid()
    {
        TestDrives drives;
        // Control bytes and a line opening [ with no closing bracket follow Recycle=1 in Settings;
        // that value is still read.
        QByteArray data("[Settings]\nRecycle=1\n\x01\x02\xff\xfe[garbage\n[BackupFile]\n");
        data += "a.txt=" + EntryValue(1).toUtf8() + "\n";
        // A line of NUL bytes around = gives no valid entry.
        data += QByteArray("\0\0\0=\0\n", 6);
        data += "b.txt=<C:\\Docs\\b.t"; // cut off mid-line
        WriteAll(drives.ConfigHostPath(), data);
        ConfigFile config(drives.ConfigHostPath());
        QCOMPARE(config.ReadSettings().Recycle, 1);
        Catalogue catalogue;
        config.LoadCatalogue(catalogue);
        // Only a.txt loads: the NUL line holds no valid record, and b.txt stops before its >.
        QCOMPARE(catalogue.Records(), QStringList{u"a.txt"_s + EntryValue(1)});
    }
};

// Runs the slots under a console application, without a GUI.
QTEST_GUILESS_MAIN(tst_ConfigFile)
#include "tst_ConfigFile.moc"
