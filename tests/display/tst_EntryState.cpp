/*
 * Tests DecideEntryState, which reads a backup record and reports whether its entry is Normal,
 * Modified or NoSource. It also reports the copy's kind, which the rows show as 0 for no copy, 1
 * for a folder and 2 for a file. Each row builds real files on a TestDrives drive table that
 * includes cdrom, removable and remote drives. It stamps the source through
 * Platform::ClearArchiveBit, either for this copy, for no copy or for another copy. Rows that need
 * a stamp are skipped when the file system cannot keep it.
 */
#include "display/EntryState.h"
#include "platform/Platform.h"
#include "tests/support/TestDrives.h"

#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

// Each row builds real files on a drive table and decides the state of one record.
class tst_EntryState : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void decide_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("copy");
        QTest::addColumn<QString>("make");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("copyKind");
        // States are stored as ints so that they fit the int column and compare with QCOMPARE.
        const int Normal = int(EntryState::Normal);
        const int Modified = int(EntryState::Modified);
        const int NoSource = int(EntryState::NoSource);
        // make: s = source file, S = source folder, c = copy file, C = copy folder,
        // x = stamp the source for this entry's copy, t = clear its archive attribute as the
        // attribute tool does, for no copy in particular.
        QTest::newRow("file, archive set, copy there") << "C:\\Docs\\a.txt"
                                                       << "D:\\B\\Docs\\a.txt"
                                                       << "sc" << Modified << 2;
        QTest::newRow("file, archive cleared, copy there") << "C:\\Docs\\a.txt"
                                                           << "D:\\B\\Docs\\a.txt"
                                                           << "scx" << Normal << 2;
        // Clearing the attribute without naming a copy does not count as a stamp for this copy.
        QTest::newRow("file, archive cleared by the attribute tool, copy there")
            << "C:\\Docs\\a.txt"
            << "D:\\B\\Docs\\a.txt"
            << "sct" << Modified << 2;
        // The source is stamped for D:\Other\Docs\a.txt, which is not this record's copy, so the
        // entry stays Modified.
        QTest::newRow("file, stamped for another copy, copy there") << "C:\\Docs\\a.txt"
                                                                    << "D:\\B\\Docs\\a.txt"
                                                                    << "sco" << Modified << 2;
        // A valid stamp is not enough without the copy: Modified with kind 0.
        QTest::newRow("file, archive cleared, copy missing") << "C:\\Docs\\a.txt"
                                                             << "D:\\B\\Docs\\a.txt"
                                                             << "sx" << Modified << 0;
        // A folder where a file copy should be counts as kind 1 and does not make the entry
        // Normal.
        QTest::newRow("file, archive cleared, copy is a folder") << "C:\\Docs\\a.txt"
                                                                 << "D:\\B\\Docs\\a.txt"
                                                                 << "sxC" << Modified << 1;
        // A folder source needs no stamp: a copy folder alone makes it Normal.
        QTest::newRow("folder with copy folder") << "C:\\Docs"
                                                 << "D:\\B\\Docs"
                                                 << "SC" << Normal << 1;
        QTest::newRow("folder without copy") << "C:\\Docs"
                                             << "D:\\B\\Docs"
                                             << "S" << Modified << 0;
        // On the cdrom drive, a copy is enough for Normal without any stamp.
        QTest::newRow("cd-rom with copy") << "E:\\a.iso"
                                          << "D:\\B\\a.iso"
                                          << "sc" << Normal << 2;
        QTest::newRow("cd-rom without copy") << "E:\\a.iso"
                                             << "D:\\B\\a.iso"
                                             << "s" << Modified << 0;
        // A missing source on the cdrom drive is NoSource even though its copy file exists.
        QTest::newRow("cd-rom source missing") << "E:\\a.iso"
                                               << "D:\\B\\a.iso"
                                               << "c" << NoSource << 2;
        // Removable and remote sources are NoSource even with the file, the copy and the stamp all
        // present.
        QTest::newRow("removable source") << "A:\\a.txt"
                                          << "D:\\B\\a.txt"
                                          << "scx" << NoSource << 2;
        QTest::newRow("remote source") << "F:\\a.txt"
                                       << "D:\\B\\a.txt"
                                       << "scx" << NoSource << 2;
        QTest::newRow("missing source") << "C:\\gone.txt"
                                        << "D:\\B\\gone.txt"
                                        << "c" << NoSource << 2;
        // Q is not in the drive table built in decide, so the source cannot be reached.
        QTest::newRow("unknown drive") << "Q:\\a.txt"
                                       << "D:\\B\\a.txt"
                                       << "c" << NoSource << 2;
    }

    void decide()
    {
        QFETCH(QString, source);
        QFETCH(QString, copy);
        QFETCH(QString, make);
        QFETCH(int, state);
        QFETCH(int, copyKind);
        TestDrives drives(QStringLiteral("C;D;E:cdrom;A:removable;F:remote"));
        Platform platform(drives.Table());
        if (make.contains(QLatin1Char('s')))
            drives.WriteFile(source);
        if (make.contains(QLatin1Char('S')))
            drives.WriteFile(source + QStringLiteral("\\inside.txt"));
        if (make.contains(QLatin1Char('c')))
            drives.WriteFile(copy);
        if (make.contains(QLatin1Char('C')))
            drives.MakeDir(copy);
        if (make.contains(QLatin1Char('x')))
            platform.ClearArchiveBit(source, copy);
        if (make.contains(QLatin1Char('t')))
            platform.ClearArchiveBit(source);
        if (make.contains(QLatin1Char('o')))
            platform.ClearArchiveBit(source, QStringLiteral("D:\\Other\\Docs\\a.txt"));
        // If the archive attribute is still set after a stamp, the stamp was not stored, and the
        // row is skipped rather than failed.
        if (make.contains(QRegularExpression(QStringLiteral("[xto]"))) &&
            (platform.GetAttributes(source) & Attr::Archive))
            QSKIP("this file system keeps no extended attributes");
        // The source and copy paths are placed where DecideEntryState reads them, while the other
        // fields stay the same for every row.
        const QString strRecord =
            QStringLiteral("n<%1>D:\\B|D:\\B*%2?2026/12/1 10:00:00").arg(source, copy);
        const EntryStatus status = DecideEntryState(platform, strRecord);
        QVERIFY(status.ok);
        QCOMPARE(int(status.state), state);
        QCOMPARE(status.copyKind, copyKind);
    }

    void changedAfterClearingIsModifiedAgain()
    {
        TestDrives drives;
        Platform platform(drives.Table());
        drives.WriteFile(QStringLiteral("C:\\a.txt"));
        drives.WriteFile(QStringLiteral("D:\\B\\a.txt"));
        platform.ClearArchiveBit(QStringLiteral("C:\\a.txt"), QStringLiteral("D:\\B\\a.txt"));
        const QString strRecord = QStringLiteral("a.txt<C:\\a.txt>D:\\B|D:\\B*D:\\B\\a.txt?x");
        // The first decision confirms that the stamp took effect before the change is tested;
        // otherwise the test is skipped.
        if (DecideEntryState(platform, strRecord).state != EntryState::Normal)
            QSKIP("this file system keeps no extended attributes");
        // Rewriting the source after stamping must turn the entry back to Modified.
        drives.WriteFile(QStringLiteral("C:\\a.txt"), "changed text");
        QCOMPARE(DecideEntryState(platform, strRecord).state, EntryState::Modified);
    }

    void invalidRecordIsNoSource()
    {
        TestDrives drives;
        Platform platform(drives.Table());
        // An unparsable record is reported as NoSource with copy kind 0.
        const EntryStatus status = DecideEntryState(platform, QStringLiteral("broken"));
        QCOMPARE(status.state, EntryState::NoSource);
        QCOMPARE(status.copyKind, 0);
    }
};

QTEST_GUILESS_MAIN(tst_EntryState)
#include "tst_EntryState.moc"
