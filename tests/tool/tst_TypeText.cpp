/*
 * Checks the text rules of the tool's type boxes against fixed tables, each slot a data-driven Qt
 * test whose rows are fetched by the matching test slot. The rules cover which keys may be typed,
 * which type texts a box accepts when it is left and at what position the offending character
 * sits, and how a path gets its new type. When a check refuses, it reports through a scripted
 * prompter, so the test can count the message boxes, read their resource strings and see their
 * icons without a user.
 */
#include "platform/Platform.h"
#include "platform/ScriptedPrompter.h"
#include "tool/TypeText.h"

#include <QTest>

// The type texts of the tool: what may be typed, what a type box accepts when it is left,
// and how a name gets its new type.
class tst_TypeText : public QObject
{
    Q_OBJECT

private slots:
    void ValidChar_data();
    void ValidChar();
    void ValidTypeFm_data();
    void ValidTypeFm();
    void ValidTypeTo_data();
    void ValidTypeTo();
    void NewTypePath_data();
    void NewTypePath();
    void UsableNewType_data();
    void UsableNewType();
};

void tst_TypeText::ValidChar_data()
{
    // The key is passed as a plain int, so control codes and codes above 127 can sit in the same
    // table as printable characters.
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("letter") << int('a') << true;
    QTest::newRow("capital") << int('Z') << true;
    QTest::newRow("digit") << int('7') << true;
    QTest::newRow("dot") << int('.') << true;
    QTest::newRow("star") << int('*') << true;
    QTest::newRow("tilde") << int('~') << true;
    // Codes 8, 22 and 27 must pass so that editing, pasting and Esc still reach the box, even
    // though they are not characters of a type.
    QTest::newRow("backspace") << 8 << true;
    QTest::newRow("paste") << 22 << true;
    QTest::newRow("esc") << 27 << true;
    QTest::newRow("blank") << int(' ') << false;
    QTest::newRow("slash") << int('/') << false;
    QTest::newRow("backslash") << int('\\') << false;
    QTest::newRow("colon") << int(':') << false;
    QTest::newRow("question") << int('?') << false;
    QTest::newRow("double quote") << int('"') << false;
    QTest::newRow("bar") << int('|') << false;
    QTest::newRow("grave") << int('`') << false;
    // Tab and 127 are refused like the path separators, and so is 0xe9: only the listed printable
    // ASCII characters and the three control codes above pass.
    QTest::newRow("tab") << 9 << false;
    QTest::newRow("delete") << 127 << false;
    QTest::newRow("above ascii") << 0xe9 << false;
}

void tst_TypeText::ValidChar()
{
    QFETCH(int, key);
    QFETCH(bool, accepted);
    QCOMPARE(::ValidChar(key), accepted);
}

void tst_TypeText::ValidTypeFm_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("message"); // 0: accepted
    // Index of the character that the check blames, or -1 when the text is accepted.
    QTest::addColumn<int>("position");
    // An empty text and a lone dot both pass, so leaving a box blank or asking for files without
    // an extension is never an error.
    QTest::newRow("empty") << "" << 0 << -1;
    QTest::newRow("no extension") << "." << 0 << -1;
    QTest::newRow("txt") << ".txt" << 0 << -1;
    QTest::newRow("every type") << ".*" << 0 << -1;
    // Rows show where the position points: "txt" blames index 0 because the dot is missing;
    // ".tar.gz" blames index 4, the second dot; ".*x" blames index 1, the star that has text after
    // it.
    QTest::newRow("without the dot") << "txt" << 494 << 0;
    QTest::newRow("second dot") << ".tar.gz" << 495 << 4;
    QTest::newRow("star inside") << ".t*t" << 495 << 2;
    QTest::newRow("star after text") << ".*x" << 495 << 1;
    // Separators, line breaks and blanks can only arrive by paste, yet the check still finds them
    // at index 2 with its own message, 496.
    QTest::newRow("pasted slash") << ".x/y" << 496 << 2;
    QTest::newRow("pasted backslash") << ".x\\y" << 496 << 2;
    QTest::newRow("pasted newline") << ".x\ny" << 496 << 2;
    QTest::newRow("inner blank") << ".a b" << 496 << 2;
}

void tst_TypeText::ValidTypeFm()
{
    QFETCH(QString, type);
    QFETCH(int, message);
    QFETCH(int, position);
    ScriptedPrompter prompter;
    // Queues the answer for the one box a refusal shows, so the check returns instead of waiting
    // for a user.
    prompter.Answer(Msg::OK);
    // Starts at -1 so that the next comparison also proves that an accepted text leaves the
    // position untouched.
    int intPosition = -1;
    QCOMPARE(::ValidTypeFm(prompter, type, intPosition), message == 0);
    QCOMPARE(intPosition, position);
    if (message == 0) {
        QVERIFY(prompter.Boxes().isEmpty());
    } else {
        QCOMPARE(prompter.Boxes().size(), 1);
        QCOMPARE(prompter.Boxes().first().text, ResString(message));
        // Every refusal must use the critical icon and show exactly one box, whatever the reason.
        QCOMPARE(prompter.Boxes().first().icon, int(Msg::Critical));
    }
}

void tst_TypeText::ValidTypeTo_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("operation");
    QTest::addColumn<int>("message");
    QTest::addColumn<int>("position");
    QTest::newRow("txt") << ".txt" << 3 << 0 << -1;
    QTest::newRow("no extension") << "." << 3 << 0 << -1;
    // ".*" is a valid old type, but with operation 3 the new type must name one extension, so it
    // is refused at the star (index 1). With operation 0 the same text passes.
    QTest::newRow("every type as new type") << ".*" << 3 << 495 << 1;
    QTest::newRow("star in other operations") << ".*" << 0 << 0 << -1;
    QTest::newRow("without the dot") << "txt" << 3 << 494 << 0;
    QTest::newRow("pasted slash") << ".x/y" << 3 << 496 << 2;
}

void tst_TypeText::ValidTypeTo()
{
    QFETCH(QString, type);
    QFETCH(int, operation);
    QFETCH(int, message);
    QFETCH(int, position);
    ScriptedPrompter prompter;
    prompter.Answer(Msg::OK);
    int intPosition = -1;
    QCOMPARE(::ValidTypeTo(prompter, type, operation, intPosition), message == 0);
    QCOMPARE(intPosition, position);
    // Only the text of the first box is checked here; the count and icon rules are covered by
    // ValidTypeFm.
    if (message != 0)
        QCOMPARE(prompter.Boxes().first().text, ResString(message));
}

void tst_TypeText::NewTypePath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("expected");
    // The new type replaces the text from the last dot of the file name, so "a.htm" with ".txt"
    // becomes "a.txt".
    QTest::newRow("plain") << "C:\\Docs\\a.htm"
                           << ".txt"
                           << "C:\\Docs\\a.txt";
    QTest::newRow("no extension") << "C:\\Docs\\readme"
                                  << ".txt"
                                  << "C:\\Docs\\readme.txt";
    QTest::newRow("two dots") << "C:\\Docs\\a.tar.gz"
                              << ".tgz"
                              << "C:\\Docs\\a.tar.tgz";
    // A dot in a folder name is not an extension: "readme" has none, so ".txt" is appended.
    QTest::newRow("dot in folder only") << "C:\\my.dir\\readme"
                                        << ".txt"
                                        << "C:\\my.dir\\readme.txt";
    // A leading dot alone does not start an extension, so ".bashrc" keeps its name and gains
    // ".txt", while ".config.ini" loses only ".ini".
    QTest::newRow("dotfile keeps its name") << "C:\\Home\\.bashrc"
                                            << ".txt"
                                            << "C:\\Home\\.bashrc.txt";
    QTest::newRow("dotfile with extension") << "C:\\Home\\.config.ini"
                                            << ".txt"
                                            << "C:\\Home\\.config.txt";
    // A lone "." as the new type removes the extension together with its dot.
    QTest::newRow("to no extension") << "C:\\Docs\\a.htm"
                                     << "."
                                     << "C:\\Docs\\a";
    QTest::newRow("in a drive root") << "C:\\a.htm"
                                     << ".txt"
                                     << "C:\\a.txt";
}

void tst_TypeText::NewTypePath()
{
    QFETCH(QString, path);
    QFETCH(QString, type);
    QFETCH(QString, expected);
    QCOMPARE(::NewTypePath(path, type), expected);
}

void tst_TypeText::UsableNewType_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("usable");
    QTest::newRow("txt") << ".txt" << true;
    QTest::newRow("none") << "." << true;
    QTest::newRow("slash") << ".x/y" << false;
    QTest::newRow("backslash") << ".x\\y" << false;
    QTest::newRow("control character") << QStringLiteral(".x\u0001") << false;
    QTest::newRow("star") << ".*" << false;
    // ".." and ".*" are refused as new types even though neither holds a separator.
    QTest::newRow("dot dot") << ".." << false;
    QTest::newRow("no dot") << "txt" << false;
}

void tst_TypeText::UsableNewType()
{
    QFETCH(QString, type);
    QFETCH(bool, usable);
    QCOMPARE(::UsableNewType(type), usable);
}

// No widget is created here, so the headless test main is enough.
QTEST_GUILESS_MAIN(tst_TypeText)
#include "tst_TypeText.moc"
