/*
 * Tests the file error prompt and the Guarded wrapper through a ScriptedPrompter, which hands back
 * answers queued with Answer and records each message box it is asked to show. showFileError
 * checks that each code maps to its text, one fixed title, a critical icon and either retry/cancel
 * or OK-only buttons, with unrecognized codes sharing one generic text. The Guarded tests run a
 * lambda that throws FileError and check three outcomes. Retry reruns the same lambda, any other
 * answer gives up after one box, and codes in the skip list return Skipped without a box.
 */
#include "config/ErrorGuard.h"
#include "platform/ScriptedPrompter.h"

#include <QStandardPaths>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// The file error box and the guard that retries, skips or gives up.
class tst_ErrorGuard : public QObject
{
    Q_OBJECT

private slots:
    // Test mode sends QStandardPaths lookups to test locations, so nothing run here touches the
    // user's real folders.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void showFileError_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("buttons");

        // Only the rows for 52, 64 and 71 expect RetryCancel; every other code, including unknown
        // and zero, expects OKOnly.
        const int retry = Msg::RetryCancel;
        const int ok = Msg::OKOnly;
        QTest::newRow("52") << 52 << u"存取錯誤，請檢查儲存裝置是否備妥"_s << retry;
        QTest::newRow("53") << 53 << u"找不到檔案"_s << ok;
        QTest::newRow("54") << 54 << u"無法以此種方式開啟檔案"_s << ok;
        QTest::newRow("55") << 55 << u"檔案已經開啟"_s << ok;
        QTest::newRow("57") << 57 << u"週邊設備 I/O或本機內部硬碟錯誤"_s << ok;
        QTest::newRow("58") << 58 << u"檔案已存在"_s << ok;
        QTest::newRow("61") << 61 << u"磁碟儲存空間已滿"_s << ok;
        QTest::newRow("62") << 62
                            << u"指定的檔案不具有'標準檔案結尾符號'，或無法讀取超出檔案結尾的內容"_s
                            << ok;
        QTest::newRow("64") << 64 << u"存取錯誤，請檢查儲存裝置是否備妥"_s << retry;
        QTest::newRow("68") << 68 << u"週邊設備無法使用"_s << ok;
        QTest::newRow("70") << 70 << u"沒有使用權限或磁碟片有防寫保護無法寫入檔案"_s << ok;
        QTest::newRow("71") << 71 << u"磁碟尚未就緒"_s << retry;
        QTest::newRow("75") << 75 << u"路徑/檔案存取錯誤！"_s << ok;
        QTest::newRow("76") << 76 << u"指定的路徑不存在"_s << ok;
        QTest::newRow("1026") << 1026 << u"無法刪除檔案"_s << ok;
        // Codes with no text of their own share one message, and 326 and 340 passed straight to
        // ShowFileError get it like any unknown code.
        QTest::newRow("unknown 1000") << 1000 << u"無法辨識之磁碟機錯誤。"_s << ok;
        QTest::newRow("resource 326") << 326 << u"無法辨識之磁碟機錯誤。"_s << ok;
        QTest::newRow("control 340") << 340 << u"無法辨識之磁碟機錯誤。"_s << ok;
        QTest::newRow("zero") << 0 << u"無法辨識之磁碟機錯誤。"_s << ok;
    }

    void showFileError()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        QFETCH(int, buttons);

        ScriptedPrompter prompter;
        // The queued answer matches the box's buttons, Retry for RetryCancel and OK for OKOnly,
        // and ShowFileError must return that answer unchanged.
        const int answer = buttons == Msg::RetryCancel ? Msg::Retry : Msg::OK;
        prompter.Answer(answer);
        QCOMPARE(ShowFileError(prompter, code), answer);
        QCOMPARE(prompter.Boxes().size(), 1);
        const ScriptedPrompter::Box box = prompter.Boxes().first();
        QCOMPARE(box.text, text);
        QCOMPARE(box.title, u"檔案或存取裝置錯誤"_s);
        QCOMPARE(box.icon, int(Msg::Critical));
        QCOMPARE(box.buttons, buttons);
        QCOMPARE(prompter.Unexpected(), 0);
    }

    void retryRunsTheSameStatementAgain()
    {
        // A floppy that is inserted after the second prompt.
        ScriptedPrompter prompter;
        prompter.Answer(Msg::Retry);
        prompter.Answer(Msg::Retry);
        // Two queued Retry answers let the lambda fail twice. Attempts 1 and 2 throw and each
        // shows a box, then attempt 3 succeeds, giving attempts 3, done 1 and two boxes.
        int attempts = 0;
        int done = 0;
        const GuardResult result = Guarded(prompter, [&] {
            ++attempts;
            if (attempts < 3)
                throw FileError{FileErrorCode::DiskNotReady};
            ++done;
        });
        QCOMPARE(result, GuardResult::Done);
        QCOMPARE(attempts, 3);
        QCOMPARE(done, 1);
        QCOMPARE(prompter.Boxes().size(), 2);
        QCOMPARE(prompter.Unexpected(), 0);
    }

    void otherAnswersGiveUp_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("answer");
        // Cancel on a retryable code and OK on OK-only codes both end with GaveUp after one
        // attempt, so the lambda is never rerun.
        QTest::newRow("cancel on 71") << 71 << int(Msg::Cancel);
        QTest::newRow("OK on 53") << 53 << int(Msg::OK);
        QTest::newRow("OK on 70") << 70 << int(Msg::OK);
    }

    void otherAnswersGiveUp()
    {
        QFETCH(int, code);
        QFETCH(int, answer);
        ScriptedPrompter prompter;
        prompter.Answer(answer);
        int attempts = 0;
        const GuardResult result = Guarded(prompter, [&] {
            ++attempts;
            throw FileError{code};
        });
        QCOMPARE(result, GuardResult::GaveUp);
        QCOMPARE(attempts, 1);
        QCOMPARE(prompter.Boxes().size(), 1);
        QCOMPARE(prompter.Unexpected(), 0);
    }

    void skipCodesShowNothing()
    {
        // With no third argument ResourceMissing is skipped by default, and the second call names
        // both codes explicitly; no answer is queued because no box may appear.
        ScriptedPrompter prompter;
        QCOMPARE(Guarded(prompter, [] { throw FileError{FileErrorCode::ResourceMissing}; }),
                 GuardResult::Skipped);
        QCOMPARE(Guarded(prompter, [] { throw FileError{FileErrorCode::ControlMissing}; },
                         {FileErrorCode::ResourceMissing, FileErrorCode::ControlMissing}),
                 GuardResult::Skipped);
        QVERIFY(prompter.Boxes().isEmpty());
    }

    void unnamedSkipCodeGoesToTheBox()
    {
        // A procedure that names neither 326 nor 340 shows string 395 for them.
        ScriptedPrompter prompter;
        // An empty skip list turns the default off, so ResourceMissing reaches the box with the
        // shared unknown-code text and the OK answer gives up.
        prompter.Answer(Msg::OK);
        QCOMPARE(Guarded(prompter, [] { throw FileError{FileErrorCode::ResourceMissing}; }, {}),
                 GuardResult::GaveUp);
        QCOMPARE(prompter.Boxes().size(), 1);
        QCOMPARE(prompter.Boxes().first().text, u"無法辨識之磁碟機錯誤。"_s);
    }
};

QTEST_GUILESS_MAIN(tst_ErrorGuard)
#include "tst_ErrorGuard.moc"
