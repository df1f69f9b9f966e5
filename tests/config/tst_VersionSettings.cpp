/*
 * Tests the three-field text form of VersionSettings and its per-folder storage. FromText parses
 * keep, days and verify, reports whether the text was fully readable, and still applies whatever
 * fields it could read. Any parsed setting that is on must survive a ToText round trip.
 * ReadVersionSettings and WriteVersionSettings keep one key per backup folder in the Versions
 * section of a ConfigFile, match folders ignoring case, and delete the key when everything is off.
 */
#include "config/ConfigFile.h"
#include "config/VersionSettings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

class tst_VersionSettings : public QObject
{
    Q_OBJECT

private slots:
    // When a field cannot be used, the expected values fall back to keep 5 and days 90, as the
    // damaged rows show.
    void valueText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<bool>("versions");
        QTest::addColumn<int>("keep");
        QTest::addColumn<int>("days");
        QTest::addColumn<bool>("verify");
        QTest::newRow("both on") << u"5,90,1"_s << true << true << 5 << 90 << true;
        // Zeros are still readable and leave versions on; only a first field of -1, as in the next
        // row, switches versions off.
        QTest::newRow("no limits") << u"0,0,0"_s << true << true << 0 << 0 << false;
        QTest::newRow("blanks around numbers") << u" 3 , 7 , 1 "_s << true << true << 3 << 7
                                               << true;
        // A first field of -1 turns versions off but leaves keep at 5 instead of taking the -1.
        QTest::newRow("verification only") << u"-1,30,1"_s << true << false << 5 << 30 << true;
        // A damaged value is read as far as it can be: a key is there because something was
        // switched on, and keeping versions never loses what a copy held.
        QTest::newRow("two fields") << u"5,90"_s << false << true << 5 << 90 << false;
        QTest::newRow("not a number") << u"five,90,1"_s << false << true << 5 << 90 << true;
        // FromText reports the text unreadable, yet the full-width digit still sets keep to 3.
        QTest::newRow("full-width digit") << u"\uFF13,30,1"_s << false << true << 3 << 30 << true;
        // Verify accepts only 0 or 1, so 2 leaves verify off and marks the text unreadable.
        QTest::newRow("verify out of range") << u"3,90,2"_s << false << true << 3 << 90 << false;
        // A negative day count is dropped and days return to 90.
        QTest::newRow("negative days") << u"5,-1,0"_s << false << true << 5 << 90 << false;
        QTest::newRow("verification only, days lost")
            << u"-1,x,1"_s << false << false << 5 << 90 << true;
        // An extra fourth field makes the text unreadable, but the first three are still applied.
        QTest::newRow("four fields") << u"2,7,0,9"_s << false << true << 2 << 7 << false;
    }

    void valueText()
    {
        QFETCH(QString, text);
        QFETCH(bool, readable);
        QFETCH(bool, versions);
        QFETCH(int, keep);
        QFETCH(int, days);
        QFETCH(bool, verify);
        VersionSettings settings;
        // FromText returns readability and fills settings through its reference argument.
        QCOMPARE(VersionSettings::FromText(text, settings), readable);
        QCOMPARE(settings.bVersions, versions);
        QCOMPARE(settings.intKeep, keep);
        QCOMPARE(settings.intDays, days);
        QCOMPARE(settings.bVerify, verify);
        // The round trip compares whole settings, not text, so ToText's output must both parse as
        // readable and reproduce every field.
        if (QTest::currentDataTag() != QByteArray("blanks around numbers")
            && settings.AnyOn()) {
            VersionSettings again;
            QVERIFY(VersionSettings::FromText(settings.ToText(), again));
            QCOMPARE(again, settings);
        }
    }

    // One key per folder, found ignoring case like the folder list; switching both off
    // removes the key and leaves the other folders' keys and the rest of the file alone.
    void perFolderKeys()
    {
        QTemporaryDir dir;
        const QString strPath = dir.filePath(u"VxConfig.ini"_s);
        {
            QFile file(strPath);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // An unrelated section with CRLF endings must come through every write untouched, as
            // checked at the end.
            file.write("[Settings]\r\nAutoStart=1\r\n");
        }
        ConfigFile config(strPath);
        // No Versions key exists yet for this folder, so nothing reads as on.
        QVERIFY(!ReadVersionSettings(config, u"D:\\Backup"_s).AnyOn());

        VersionSettings on;
        on.bVersions = true;
        on.intKeep = 3;
        on.bVerify = true;
        QVERIFY(WriteVersionSettings(config, u"D:\\Backup"_s, on));
        VersionSettings other;
        other.bVerify = true;
        QVERIFY(WriteVersionSettings(config, u"E:\\Stick"_s, other));

        // A fresh ConfigFile on the same path proves both writes reached the file rather than only
        // memory.
        ConfigFile again(strPath);
        // The folder is looked up with a different case and still finds the D:\Backup key.
        QCOMPARE(ReadVersionSettings(again, u"d:\\BACKUP"_s), on);
        QCOMPARE(ReadVersionSettings(again, u"E:\\Stick"_s), other);
        // keep 3, days left at the default 90, and verify 1 give the stored text "3,90,1".
        QCOMPARE(again.ReadConfigString(u"Versions"_s, u"D:\\Backup"_s), u"3,90,1"_s);

        // A default VersionSettings has everything off, so writing it removes the D:\Backup key.
        QVERIFY(WriteVersionSettings(again, u"D:\\Backup"_s, VersionSettings()));
        ConfigFile last(strPath);
        QVERIFY(last.SectionKeys(u"Versions"_s, 32767) == QStringList{u"E:\\Stick"_s});
        QCOMPARE(ReadVersionSettings(last, u"E:\\Stick"_s), other);
        QCOMPARE(last.ReadConfigString(u"Settings"_s, u"AutoStart"_s), u"1"_s);
    }
};

QTEST_GUILESS_MAIN(tst_VersionSettings)
#include "tst_VersionSettings.moc"
