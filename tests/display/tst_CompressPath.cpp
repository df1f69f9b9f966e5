/*
 * Tests CompressPath, which shortens a backslash path for display by replacing each folder between
 * the first folder and the last with "..". Blanks around each part are trimmed, and paths too
 * short to shorten come back as they are.
 */
#include "display/CompressPath.h"

#include <QTest>

class tst_CompressPath : public QObject
{
    Q_OBJECT

private slots:
    void compress_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("shown");
        // Each middle folder becomes its own "..": b, c and d give three.
        QTest::newRow("middle folders become ..")
            << QStringLiteral("C:\\a\\b\\c\\d\\e\\file.txt")
            << QStringLiteral("C:\\a\\..\\..\\..\\e\\file.txt");
        QTest::newRow("two backslashes stay")
            << QStringLiteral("C:\\a\\b.txt") << QStringLiteral("C:\\a\\b.txt");
        QTest::newRow("three backslashes keep first and last folder")
            << QStringLiteral("C:\\a\\b\\c.txt") << QStringLiteral("C:\\a\\b\\c.txt");
        // Four backslashes is the shortest input here that changes: only b is replaced.
        QTest::newRow("four backslashes")
            << QStringLiteral("C:\\a\\b\\c\\d.txt") << QStringLiteral("C:\\a\\..\\c\\d.txt");
        // Blanks around every part are trimmed, including the file name's trailing blank.
        QTest::newRow("blanks around parts removed")
            << QStringLiteral("C:\\ a \\b\\ c \\ d.txt ") << QStringLiteral("C:\\a\\..\\c\\d.txt");
        QTest::newRow("no backslash") << QStringLiteral("file.txt") << QStringLiteral("file.txt");
        // The leading backslash is not counted, which leaves too few for any folder to be
        // replaced.
        QTest::newRow("leading backslash skipped")
            << QStringLiteral("\\a\\b\\c\\d") << QStringLiteral("\\a\\b\\c\\d");
        // The search starts after the second backslash, so srv is the first folder kept, and share
        // and x each become "..".
        QTest::newRow("double leading backslash finds the second")
            << QStringLiteral("\\\\srv\\share\\x\\y\\z.txt")
            << QStringLiteral("\\\\srv\\..\\..\\y\\z.txt");
        // A path ending in a backslash is returned unchanged, although it has enough folders.
        QTest::newRow("trailing backslash unchanged")
            << QStringLiteral("C:\\a\\b\\c\\d\\") << QStringLiteral("C:\\a\\b\\c\\d\\");
        QTest::newRow("drive root") << QStringLiteral("C:\\") << QStringLiteral("C:\\");
        QTest::newRow("empty") << QString() << QString();
    }

    void compress()
    {
        QFETCH(QString, path);
        QFETCH(QString, shown);
        QCOMPARE(CompressPath(path), shown);
    }
};

QTEST_GUILESS_MAIN(tst_CompressPath)
#include "tst_CompressPath.moc"
