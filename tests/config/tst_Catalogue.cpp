/*
 * Checks the text form of a catalogue entry and the in-memory catalogue that holds such entries.
 * An entry is one string, name<source>backup dir|final backup dir*backup path?date, optionally
 * ending in @ as a schedule mark. ParseEntry, SplitEntryKey, TakeScheduleMark and ComposeEntry
 * must agree, so that a valid record parsed and composed again gives back the same text. The
 * Catalogue tests cover the entry limit, how removal shifts entries and the current index, how
 * SetCurrentIndex clamps, and name lookup that ignores case. The last test checks the message for
 * the limit through a prompter that records boxes instead of showing them.
 */
#include "config/Catalogue.h"
#include "platform/Platform.h"
#include "platform/ScriptedPrompter.h"

#include <QStandardPaths>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Builds a distinct, usable record for entry i with no backup path, no date and no mark; i = 7
// gives f7.txt<C:\Docs\f7.txt>D:\B|D:\B\Docs*?.
QString Record(int i)
{
    return ComposeEntry(u"f%1.txt"_s.arg(i), u"C:\\Docs\\f%1.txt"_s.arg(i), u"D:\\B"_s,
                        u"D:\\B\\Docs"_s, QString(), QString(), false);
}

} // namespace

// Entry records and the catalogue model.
class tst_Catalogue : public QObject
{
    Q_OBJECT

private slots:
    // Test mode makes QStandardPaths return test locations, so nothing here reaches the user's
    // real folders.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Each row gives a record, whether it parses, the six fields expected when it does, and
    // whether IsUsableRecord accepts it. Parsing needs the delimiters in the order < > | * ? and
    // at least 12 characters. The usable column also rejects a source of 3 characters (C:\) and a
    // backup folder of 2 (D:), while C:\x and D:\B pass.
    void parseEntry_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<bool>("usable");

        QTest::newRow("shortest usable record")
            << u"a<C:\\x>D:\\B|D:\\B\\x*?"_s << true
            << QStringList{u"a"_s, u"C:\\x"_s, u"D:\\B"_s, u"D:\\B\\x"_s, u""_s, u""_s} << true;
        QTest::newRow("backed up and marked")
            << u"r.doc<C:\\Docs\\r.doc>D:\\Backup|D:\\Backup\\Docs*D:\\Backup\\Docs\\r.doc?2024/5/1 10:00:00@"_s
            << true
            << QStringList{u"r.doc"_s,
                           u"C:\\Docs\\r.doc"_s,
                           u"D:\\Backup"_s,
                           u"D:\\Backup\\Docs"_s,
                           u"D:\\Backup\\Docs\\r.doc"_s,
                           u"2024/5/1 10:00:00@"_s}
            << true;
        QTest::newRow("lone mark after ?")
            << u"a<C:\\x>D:\\B|D:\\B\\x*?@"_s << true
            << QStringList{u"a"_s, u"C:\\x"_s, u"D:\\B"_s, u"D:\\B\\x"_s, u""_s, u"@"_s} << true;
        QTest::newRow("source of 3 characters: parses, not usable")
            << u"a<C:\\>D:\\B|D:\\B\\x*?"_s << true
            << QStringList{u"a"_s, u"C:\\"_s, u"D:\\B"_s, u"D:\\B\\x"_s, u""_s, u""_s} << false;
        QTest::newRow("backup folder of 2 characters: not usable")
            << u"a<C:\\xy>D:|D:\\B\\x*?"_s << true
            << QStringList{u"a"_s, u"C:\\xy"_s, u"D:"_s, u"D:\\B\\x"_s, u""_s, u""_s} << false;
        QTest::newRow("| before >")
            << u"a<C:\\x|D:\\B>D:\\B\\x*?"_s << false << QStringList() << false;
        QTest::newRow("no ?") << u"a<C:\\x>D:\\B|D:\\B\\x*"_s << false << QStringList() << false;
        QTest::newRow("no <") << u"aC:\\x>D:\\B|D:\\B\\x*?"_s << false << QStringList() << false;
        // Every delimiter is present and in order, yet 11 characters are rejected; the
        // 12-character row below is the shortest that parses.
        QTest::newRow("11 characters") << u"<C:>D|E*F?G"_s << false << QStringList() << false;
        QTest::newRow("12 characters, all delimiters")
            << u"<C:\\>D:|E*F?"_s << true
            << QStringList{u""_s, u"C:\\"_s, u"D:"_s, u"E"_s, u"F"_s, u""_s} << false;
        QTest::newRow("empty") << QString() << false << QStringList() << false;
        // Only the first ? after * ends the backup path; everything after it, any further ?
        // included, is the date.
        QTest::newRow("second ? belongs to the date")
            << u"a<C:\\x>D:\\B|D:\\B\\x*?x?y"_s << true
            << QStringList{u"a"_s, u"C:\\x"_s, u"D:\\B"_s, u"D:\\B\\x"_s, u""_s, u"x?y"_s} << true;
    }

    void parseEntry()
    {
        QFETCH(QString, record);
        QFETCH(bool, valid);
        QFETCH(QStringList, fields);
        QFETCH(bool, usable);

        // An invalid record must leave every field empty rather than partly filled.
        const EntryFields parsed = ParseEntry(record);
        QCOMPARE(parsed.valid, valid);
        const QStringList got{parsed.FileName,       parsed.SourcePath, parsed.BackupDir,
                              parsed.FinalBackupDir, parsed.BackupPath, parsed.BackupDate};
        QCOMPARE(got, valid ? fields : QStringList(6, QString()));
        QCOMPARE(IsUsableRecord(record), usable);

        // For a valid record the key is the text before <, and the value is the rest with that <
        // kept, so key plus value rebuilds the record; an invalid record gives two empty strings.
        const EntryKey split = SplitEntryKey(record);
        if (valid) {
            QCOMPARE(split.key + split.value, record);
            QCOMPARE(split.key, parsed.FileName);
            QVERIFY(split.value.startsWith(u'<'));
            // A record rebuilt from its fields is the record itself.
            QString date = parsed.BackupDate;
            const bool mark = TakeScheduleMark(date);
            QCOMPARE(ComposeEntry(parsed.FileName, parsed.SourcePath, parsed.BackupDir,
                                  parsed.FinalBackupDir, parsed.BackupPath, date, mark),
                     record);
        } else {
            QVERIFY(split.key.isEmpty() && split.value.isEmpty());
        }
    }

    void splitKeepsScheduleMark()
    {
        // The @ stays at the end of the value: splitting does not interpret the schedule mark.
        const EntryKey split =
            SplitEntryKey(u"r.doc<C:\\r.doc>D:\\B|D:\\B*D:\\B\\r.doc?2024/5/1@"_s);
        QCOMPARE(split.key, u"r.doc"_s);
        QCOMPARE(split.value, u"<C:\\r.doc>D:\\B|D:\\B*D:\\B\\r.doc?2024/5/1@"_s);
    }

    void takeScheduleMark_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("rest");
        QTest::addColumn<bool>("mark");
        // One call removes at most one trailing @, and the return value says whether one was
        // there; "@@" leaves "@".
        QTest::newRow("lone mark") << u"@"_s << u""_s << true;
        QTest::newRow("date with mark")
            << u"2024/5/1 10:00:00@"_s << u"2024/5/1 10:00:00"_s << true;
        QTest::newRow("only one mark taken") << u"@@"_s << u"@"_s << true;
        QTest::newRow("no mark") << u"2024/5/1"_s << u"2024/5/1"_s << false;
        QTest::newRow("empty") << u""_s << u""_s << false;
    }

    void takeScheduleMark()
    {
        QFETCH(QString, date);
        QFETCH(QString, rest);
        QFETCH(bool, mark);
        QCOMPARE(TakeScheduleMark(date), mark);
        QCOMPARE(date, rest);
    }

    void composeAddsMarkOnlyWhenAsked()
    {
        // With the flag false nothing follows the date; with true a single @ is appended after it.
        QCOMPARE(ComposeEntry(u"a"_s, u"C:\\x"_s, u"D:\\B"_s, u"D:\\B\\x"_s, QString(), QString(),
                              false),
                 u"a<C:\\x>D:\\B|D:\\B\\x*?"_s);
        QCOMPARE(ComposeEntry(u"a"_s, u"C:\\x"_s, u"D:\\B"_s, u"D:\\B\\x"_s, u"D:\\B\\x\\a"_s,
                              u"2024/5/1 10:00:00"_s, true),
                 u"a<C:\\x>D:\\B|D:\\B\\x*D:\\B\\x\\a?2024/5/1 10:00:00@"_s);
    }

    // Filling to Catalogue::MaxEntries, which the count check shows is 100, makes Append return
    // false for the next record and leaves the stored entries unchanged.
    void holdsAtMostHundred()
    {
        Catalogue catalogue;
        for (int i = 0; i < Catalogue::MaxEntries; ++i)
            QVERIFY(catalogue.Append(Record(i)));
        QVERIFY(catalogue.IsFull());
        QVERIFY(!catalogue.Append(Record(100)));
        QCOMPARE(catalogue.Count(), 100);
        QCOMPARE(catalogue.Record(99), Record(99));
    }

    // Entries after the removed one move down by one place. A current index above the removed
    // position drops by one so it still names the same record: current 5 becomes 4 after removing
    // 3.
    void removalClosesTheGap()
    {
        Catalogue catalogue;
        for (int i = 0; i < 10; ++i)
            catalogue.Append(Record(i));
        catalogue.SetCurrentIndex(5);
        catalogue.RemoveAt(3);
        QCOMPARE(catalogue.Count(), 9);
        QCOMPARE(catalogue.Record(3), Record(4));
        QCOMPARE(catalogue.Record(8), Record(9));
        // The current entry stays the same entry.
        QCOMPARE(catalogue.CurrentIndex(), 4);
        QCOMPARE(catalogue.Record(catalogue.CurrentIndex()), Record(5));
    }

    // Trace with three entries: removing current entry 2, the last, moves current to 1; removing 0
    // shifts the remaining entry down and current to 0; removing the only entry sets current to
    // -1.
    void removingCurrentOrLast()
    {
        Catalogue catalogue;
        for (int i = 0; i < 3; ++i)
            catalogue.Append(Record(i));
        catalogue.SetCurrentIndex(2);
        catalogue.RemoveAt(2);
        QCOMPARE(catalogue.CurrentIndex(), 1);
        catalogue.RemoveAt(0);
        QCOMPARE(catalogue.CurrentIndex(), 0);
        catalogue.RemoveAt(0);
        QCOMPARE(catalogue.CurrentIndex(), -1);
        catalogue.RemoveAt(0); // nothing left: no effect, no crash
        QCOMPARE(catalogue.Count(), 0);
    }

    // An index past the end is clamped to the last entry, -1 clears the selection, and with no
    // entries any index gives -1.
    void currentIndexRule_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("current");
        QTest::newRow("inside") << 5 << 2 << 2;
        QTest::newRow("last") << 5 << 4 << 4;
        QTest::newRow("beyond the end") << 5 << 9 << 4;
        QTest::newRow("-1 clears") << 5 << -1 << -1;
        QTest::newRow("empty catalogue") << 0 << 3 << -1;
    }

    void currentIndexRule()
    {
        QFETCH(int, count);
        QFETCH(int, index);
        QFETCH(int, current);
        Catalogue catalogue;
        for (int i = 0; i < count; ++i)
            catalogue.Append(Record(i));
        catalogue.SetCurrentIndex(index);
        QCOMPARE(catalogue.CurrentIndex(), current);
    }

    // Names match ignoring case. With 1 as the second argument, entry 1 itself is not reported. A
    // name that is absent, or empty, gives -1.
    void findNameIgnoresCase()
    {
        Catalogue catalogue;
        for (int i = 0; i < 3; ++i)
            catalogue.Append(Record(i));
        QCOMPARE(catalogue.FindName(u"F1.TXT"_s), 1);
        QCOMPARE(catalogue.FindName(u"f1.txt"_s, 1), -1);
        QCOMPARE(catalogue.FindName(u"none"_s), -1);
        QCOMPARE(catalogue.FindName(QString()), -1);
    }

    // The OK answer is scripted before the call; the test then expects exactly one box with this
    // text, the critical icon and only an OK button, and either an empty title or one fixed title.
    void limitMessage()
    {
        ScriptedPrompter prompter;
        prompter.Answer(Msg::OK);
        ShowLimitMessage(prompter);
        QCOMPARE(prompter.Boxes().size(), 1);
        const ScriptedPrompter::Box box = prompter.Boxes().first();
        QCOMPARE(box.text, u"已經到達可備份數目之極限\r\n請多用資料夾集中檔案再製作備份"_s);
        QCOMPARE(box.icon, int(Msg::Critical));
        QCOMPARE(box.buttons, int(Msg::OKOnly));
        QVERIFY(box.title.isEmpty() || box.title == u"Vaultrix"_s);
    }
};

// Runs the slots under a console application, without a GUI.
QTEST_GUILESS_MAIN(tst_Catalogue)
#include "tst_Catalogue.moc"
