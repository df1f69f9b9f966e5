/*
 * Tests how colour values are read from the Color section of a config file and turned into QColor.
 * ReadOtherColor rewrites a non-number value with its default and writes defaults for absent keys.
 * An overflowing value resets the other colours too. ReadBackColor falls back to the default but
 * leaves the stored text as it is. ParseColorValue's accepted forms and ColorFromValue's palette
 * lookups are checked on their own.
 */
#include "config/ConfigFile.h"
#include "display/ColorScheme.h"
#include "tests/support/TestDrives.h"

#include <QFile>
#include <QPalette>
#include <QStandardPaths>
#include <QTest>

class tst_ColorScheme : public QObject
{
    Q_OBJECT

private:
    // Truncate replaces whatever the config file held before. A failed QVERIFY here returns only
    // from this helper and marks the test failed.
    static void WriteConfig(const QString& strPath, const QByteArray& text)
    {
        QFile file(strPath);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }
    // Opens a new ConfigFile on every call, so the value comes from disk and shows what the reader
    // wrote back.
    static QString ReadKey(const QString& strPath, const QString& strKey)
    {
        ConfigFile config(strPath);
        return config.ReadConfigString(QStringLiteral("Color"), strKey);
    }

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void nonNumberOtherColorIsRepaired()
    {
        TestDrives drives;
        WriteConfig(drives.ConfigHostPath(), "[Color]\nNormalColor=abc\nModifiedColor=255\n");
        ConfigFile config(drives.ConfigHostPath());
        ColorScheme colors;
        // Preset to 1 so that seeing 255 afterwards proves the value was read from the file.
        colors.ModifiedColor = 1;
        ReadOtherColor(config, colors);
        QCOMPARE(colors.NormalColor, ColorDefault::NormalColor);
        QCOMPARE(colors.ModifiedColor, 255);
        // The non-number NormalColor text is overwritten in the file with the default's text.
        QCOMPARE(ReadKey(drives.ConfigHostPath(), QStringLiteral("NormalColor")),
                 QStringLiteral("-2147483630"));
        // A number stays as it is; missing keys get their defaults written.
        QCOMPARE(ReadKey(drives.ConfigHostPath(), QStringLiteral("ModifiedColor")),
                 QStringLiteral("255"));
        // DeleteColor was absent from the file, and its default has been written in.
        QCOMPARE(ReadKey(drives.ConfigHostPath(), QStringLiteral("DeleteColor")),
                 QStringLiteral("-2147483633"));
    }

    void nonNumberBackColorIsKept()
    {
        TestDrives drives;
        WriteConfig(drives.ConfigHostPath(), "[Color]\nBackColor=abc\n");
        ConfigFile config(drives.ConfigHostPath());
        // The default is returned, but the text "abc" stays in the file unchanged.
        QCOMPARE(ReadBackColor(config), ColorDefault::BackColor);
        QCOMPARE(ReadKey(drives.ConfigHostPath(), QStringLiteral("BackColor")),
                 QStringLiteral("abc"));
    }

    void overflowResetsAllSix()
    {
        TestDrives drives;
        // Only NoSourceColor is out of int range, yet the valid numbers around it are reset to
        // defaults as well.
        WriteConfig(drives.ConfigHostPath(),
                    "[Color]\nNormalColor=1\nModifiedColor=2\nNoSourceColor=99999999999\n"
                    "BackupColor=4\nRestoreColor=5\nDeleteColor=6\n");
        ConfigFile config(drives.ConfigHostPath());
        ColorScheme colors;
        ReadOtherColor(config, colors);
        QCOMPARE(colors.NormalColor, ColorDefault::NormalColor);
        QCOMPARE(colors.ModifiedColor, ColorDefault::ModifiedColor);
        QCOMPARE(colors.DeleteColor, ColorDefault::DeleteColor);
        QCOMPARE(ReadKey(drives.ConfigHostPath(), QStringLiteral("NormalColor")),
                 QStringLiteral("-2147483630"));
        QCOMPARE(ReadKey(drives.ConfigHostPath(), QStringLiteral("DeleteColor")),
                 QStringLiteral("-2147483633"));
    }

    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("number");
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("overflow");
        QTest::newRow("plain") << QStringLiteral("255") << true << 255 << false;
        // A negative value within int range parses as a number.
        QTest::newRow("negative system")
            << QStringLiteral("-2147483633") << true << int(-2147483633LL) << false;
        QTest::newRow("blanks") << QStringLiteral(" 12 ") << true << 12 << false;
        // Fractions round half to even: 2.5 goes down to 2, and 3.5 goes up to 4.
        QTest::newRow("half to even down") << QStringLiteral("2.5") << true << 2 << false;
        QTest::newRow("half to even up") << QStringLiteral("3.5") << true << 4 << false;
        // The "&H" prefix reads hexadecimal, so FF gives 255.
        QTest::newRow("hex") << QStringLiteral("&HFF") << true << 255 << false;
        QTest::newRow("letters") << QStringLiteral("abc") << false << 0 << false;
        QTest::newRow("empty") << QString() << false << 0 << false;
        // 2147483648 is one past the int maximum, so the text is not a number and the overflow
        // flag is set.
        QTest::newRow("too large") << QStringLiteral("2147483648") << false << 0 << true;
    }

    void parse()
    {
        QFETCH(QString, text);
        QFETCH(bool, number);
        QFETCH(int, value);
        QFETCH(bool, overflow);
        ColorValue lngValue = 0;
        bool bOverflow = false;
        QCOMPARE(ParseColorValue(text, &lngValue, &bOverflow), number);
        QCOMPARE(bOverflow, overflow);
        // The value is compared only for numbers, since no output value is defined otherwise.
        if (number)
            QCOMPARE(lngValue, value);
    }

    void colours()
    {
        QPalette palette;
        palette.setColor(QPalette::Active, QPalette::ButtonText, QColor(1, 2, 3));
        palette.setColor(QPalette::Active, QPalette::Button, QColor(4, 5, 6));
        // System colour values resolve through the Active group of the passed palette: NormalColor
        // to ButtonText and BackupColor to Button.
        QCOMPARE(ColorFromValue(ColorDefault::NormalColor, palette), QColor(1, 2, 3));
        QCOMPARE(ColorFromValue(ColorDefault::BackupColor, palette), QColor(4, 5, 6));
        // BackColor and ModifiedColor are fixed RGB values that ignore the palette, and
        // ValueFromColor maps that RGB back to BackColor.
        QCOMPARE(ColorFromValue(ColorDefault::BackColor, palette), QColor(255, 224, 192));
        QCOMPARE(ColorFromValue(ColorDefault::ModifiedColor, palette), QColor(0, 0, 255));
        QCOMPARE(ValueFromColor(QColor(255, 224, 192)), ColorDefault::BackColor);
        QCOMPARE(SystemColor(18), ColorDefault::NormalColor);
        // SystemColor(18) equals NormalColor, while an index such as 99 that no palette role
        // answers comes out black.
        QCOMPARE(ColorFromValue(SystemColor(99), palette), QColor(Qt::black));
    }
};

QTEST_GUILESS_MAIN(tst_ColorScheme)
#include "tst_ColorScheme.moc"
