/*
 * Checks the program's compiled string tables. It confirms that LoadResString returns every quoted
 * text exactly for its id, and that the about box names at 110 and 172 match. An id outside the
 * table makes LoadResString throw a ResourceMissing FileError, while ResString returns an empty
 * string for it. The raw resources are also checked: strings.tsv and texts.tsv must be one well
 * formed entry per line with no duplicates. Every literal key passed to VxText anywhere in the
 * source folders must exist in texts.tsv.
 */
#include "platform/FileError.h"
#include "platform/Platform.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// One expected entry: LoadResString(id) must return text exactly, so the table below is the data
// that quotedTexts_data turns into rows.
struct QuotedString
{
    int id;
    QString text;
};

// Every text the program's description quotes, with its id, character for character.
const QuotedString QuotedStrings[] = {
    {101, u"已經在執行中"_s},
    {102, u"選擇要備份之檔案或資料夾"_s},
    {103, u"全部備份"_s},
    {104, u"全部復原"_s},
    {105, u"全部刪除"_s},
    {106, u"設定屬性和副檔名"_s},
    {107, u"行程設定"_s},
    {108, u"設定顏色"_s},
    {109, u"使用說明"_s},
    {111, u"結束程式"_s},
    {112, u"指定日期備份一次"_s},
    {113, u"行程備份狀態"_s},
    {114, u"行程備份時間"_s},
    {115, u"檔案設定視窗"_s},
    {116, u"縮小成圖示"_s},
    {117, u"檔案清單"_s},
    {118, u"快速按鈕區"_s},
    {119, u"目標"_s},
    {120, u"顯示來源位置"_s},
    {121, u"屬性"_s},
    {122, u"顯示來源檔案之屬性視窗"_s},
    {123, u"移除此項"_s},
    {124, u"將選定的這一項從檔案清單中移除(包含已備份之檔案)"_s},
    {125, u"全部移除"_s},
    {126, u"檔案清單完全清除(包含已備份之檔案)"_s},
    {127, u"名稱："_s},
    {128, u"類型："_s},
    {129, u"大小："_s},
    {130, u"建立日期："_s},
    {131, u"修改日期："_s},
    {132, u"程式隨Windows啟動"_s},
    {133, u"加入清單後立即製作備份"_s},
    {134, u"將檔案加入清單後立即自動製作備份"_s},
    {135, u"聲音提示"_s},
    {136, u"核取為全部備份、復原或刪除完成後以聲音提示"_s},
    {137, u"刪除備份檔案時先移至垃圾桶"_s},
    {138, u"刪除備份檔案時直接永久刪除"_s},
    {139, u"請輸入有效之備份資料夾路徑"_s},
    {140, u"套用"_s},
    {141, u"先建立此備份資料夾還要輸入其他路徑"_s},
    {142, u"取消"_s},
    {143, u"取消不建立"_s},
    {144, u"關閉"_s},
    {145, u"瀏覽"_s},
    {146, u"選擇備份資料夾"_s},
    {147, u"輸入建立"_s},
    {148, u"輸入路徑以建立備份資料夾"_s},
    {149, u"建立備份資料夾後顯示其位置"_s},
    {150, u"建立備份資料夾後顯示其位置"_s},
    {151, u"刪除備份資料夾"_s},
    {152, u"刪除整個備份資料夾和其內檔案或只刪除備份資料夾清單中的記錄"_s},
    {153, u"清單記錄"_s},
    {154, u"只從備份資料夾清單中刪除此備份資料夾之記錄不刪除任何檔案"_s},
    {155, u"全部刪除"_s},
    {156, u"刪除整個備份資料夾和其內檔案以及備份資料夾清單中的記錄"_s},
    {157, u"顯示目前選取檔案的備份位置"_s},
    {158, u"備份資料夾："_s},
    {159, u"備份日期："_s},
    {160, u"備份路徑："_s},
    {161, u"備份名稱："_s},
    {162, u"備份"_s},
    {163, u"複製這個檔案至備份資料夾中"_s},
    {164, u"復原"_s},
    {165, u"從備份資料夾中復原這個檔案至其原始位置"_s},
    {166, u"刪除"_s},
    {167, u"從備份資料夾中刪除這個檔案"_s},
    {168, u"最大化"_s},
    {169, u"全部備份"_s},
    {170, u"行程設定"_s},
    {171, u"設定顏色"_s},
    {173, u"結束程式"_s},
    {174, u"備份資料夾清單"_s},
    {176, u"備份一次"_s},
    {177, u"每日"_s},
    {178, u"日"_s},
    {179, u"一"_s},
    {180, u"二"_s},
    {181, u"三"_s},
    {182, u"四"_s},
    {183, u"五"_s},
    {184, u"六"_s},
    {185, u"每週"_s},
    {186, u"每月"_s},
    {187, u"無行程備份設定"_s},
    {188, u"今日備份工作已經執行"_s},
    {189, u"週期性循環備份"_s},
    {191, u"請輸入有效路徑"_s},
    {192, u"以軟碟儲存備檔案會增加搜尋和讀寫時間，並要記得備份檔案所存放的磁片"_s},
    {193, u"確定繼續？"_s},
    {194, u"無法建立備份資料夾"_s},
    {195, u"請重新命名或另選路徑"_s},
    {196, u"請建立根目錄以外之備份資料夾"_s},
    {197, u"無法從這種儲存裝置存取檔案"_s},
    {199, u"無法在這種裝置建立備份資料夾"_s},
    {200, u"系統虛擬記憶交換檔案無法製作備份"_s},
    {201, u"沒任有備份檔案，無法設定行程"_s},
    {202, u"內含："_s},
    {203, u"個"_s},
    {204, u"檔案"_s},
    {205, u"請選擇要製作備份之檔案或資料夾"_s},
    {206, u"請指定備份資料夾"_s},
    {207, u"Windows系統資料夾和其內不可存放備份資料夾"_s},
    {209, u"已經到達可備份數目之極限"_s},
    {210, u"請多用資料夾集中檔案再製作備份"_s},
    {211, u"來源檔案不存在"_s},
    {212, u"要刪除之備份檔案不存在"_s},
    {213, u"確定要將備份檔案 "_s},
    {214, u" 刪除？"_s},
    {215, u"備份資料夾已經存在"_s},
    {217, u"確定要將清單完全移除？若有備份檔案也會一併刪除。"_s},
    {218, u"確定要從清單移除 "_s},
    {219, u" ？若有備份檔案也會一併刪除。"_s},
    {220, u"確定要將備份資料夾 "_s},
    {221, u"從清單中刪除？"_s},
    {222, u"稍後請自行刪除整張磁碟片內之檔案。"_s},
    {223, u"確定要將磁碟機 "_s},
    {224, u" 之內所有檔案刪除？"_s},
    {225, u" 和其內所有檔案一齊刪除？"_s},
    {226, u"系統資料夾無法刪除，選擇[確定]後將移除該資料夾內的備份檔案"_s},
    {227, u"並從備份清單中移除紀錄"_s},
    {228, u"重要資料夾無法刪除，選擇[確定]後將只移除該資料夾內的備份檔案"_s},
    {230, u"請重新指定要刪除之來源檔案"_s},
    {231, u" 從清單中刪除？相關備份紀錄也將被移除。"_s},
    {232, u"不能本身自我復原"_s},
    {233, u"來源路徑不存在無法復原"_s},
    {234, u"不支援復原到軟碟作業"_s},
    {235, u"不支援復原到光碟作業"_s},
    {236, u"無法復原所選擇的檔案"_s},
    {237, u"無備份檔案可復原"_s},
    {238, u"現有檔案若存在將被覆蓋！確定要將備份檔案 "_s},
    {239, u" 復原？"_s},
    {240, u"備份中"_s},
    {241, u"This is a  垃   圾   桶 ！！！"_s},
    {245, u"資料夾"_s},
    {251, u"除去唯讀性只適用於本地硬碟的檔案"_s},
    {252, u"不適用於整個硬碟"_s},
    {254, u"備份清單中已經有"_s},
    {255, u"現有檔案若存在將被覆蓋！確定要將所有備份檔案復原？"_s},
    {256, u"備份檔案不存在"_s},
    {257, u"確定要將所有備份檔案刪除"_s},
    {259, u"不支援來源檔案在軟碟之備份作業"_s},
    {260, u"無法備份整個硬碟"_s},
    {261, u"無法光碟上建立備份資料夾"_s},
    {262, u"無法備份整片光碟"_s},
    {263, u"以光碟資料為檔案來源以後若忘記放入該片光碟會增加搜尋時間並降低效率。"_s},
    {264, u"檔名紀錄不符"_s},
    {265, u"-複製"_s},
    {266, u"檔名已經存在！暫時命名為"_s},
    {267, u"，請稍後再重新命名。"_s},
    {268, u"不詳"_s},
    {271, u"來源資料夾路徑不能與備份資料夾路徑相同"_s},
    {272, u"不能在備份資料夾內備份本身內之檔案或資料夾"_s},
    {273, u"備份資料夾"_s},
    {274, u" 不存在！"_s},
    {275, u"請選擇磁碟機存放備份資料夾"_s},
    {276, u"不可為空字串"_s},
    {277, u"檔名中不可包括下列字元："_s},
    {278, u"請重新命名"_s},
    {279, u"檔案名稱已經存在！，請重新命名"_s},
    {296, u"取消"_s},
    {297, u"取消/離開"_s},
    {298, u"確定"_s},
    {299, u"確定/離開"_s},
    {301, u"檔案儲存後之文字顏色"_s},
    {302, u"檔案修改過之文字顏色"_s},
    {303, u"來源檔案遺失之文字顏色"_s},
    {304, u"檔案名稱"_s},
    {305, u"預設顏色"_s},
    {306, u"請用拖曳方式將某預設值顏色拖至目標放下後即可恢復該預設顏色"_s},
    {307, u"預設值"_s},
    {308, u"使用預設值"_s},
    {309, u"原設定"_s},
    {310, u"恢復到這次啟動時之設定"_s},
    {311, u"不改變設定離開"_s},
    {312, u"確定"_s},
    {313, u"儲存目前顏色設定後離開"_s},
    {314, u"文字方塊背景色之預設值"_s},
    {315, u"視窗按鈕背景色之預設值"_s},
    {316, u"一般文字顏色之預設值"_s},
    {317, u"來源檔案被更改過或未存檔之文字顏色預設值"_s},
    {318, u"來源檔案遺失之文字顏色預設值"_s},
    {319, u"快速按鈕區背景色之預設值"_s},
    {320, u"拖曳至目標放下即可改變成自訂顏色"_s},
    {321, u"紅色"_s},
    {322, u"綠色"_s},
    {323, u"藍色"_s},
    {331, u"不製作備份"_s},
    {332, u"選擇[不製作備份]時日期和時間無法設定"_s},
    {333, u"全部備份"_s},
    {334, u"清單中的檔案全部製作備份"_s},
    {335, u"選擇備份"_s},
    {336, u"選擇清單中的檔案製作備份"_s},
    {337, u"年"_s},
    {338, u"月"_s},
    {339, u"只備份一次"_s},
    {340, u"時"_s},
    {341, u"分"_s},
    {342, u"儲存目前設定後離開"_s},
    {343, u"未指定備份檔案！"_s},
    {344, u"時間設定錯誤"_s},
    {345, u"請檢查日期時間設定是否有錯誤"_s},
    {346, u"星期格式錯誤"_s},
    {347, u"請檢查日期時間設定是否有錯誤"_s},
    {348, u"年份不能小於今年"_s},
    {349, u"請重設年份"_s},
    {350, u"月份設定錯誤"_s},
    {351, u"日期設定錯誤"_s},
    {352, u"指定日期備份一次之時間不能設定為過去"_s},
    {353, u"指定日期備份一次之時間設定錯誤"_s},
    {354, u"星期日"_s},
    {355, u"星期一"_s},
    {356, u"星期二"_s},
    {357, u"星期三"_s},
    {358, u"星期四"_s},
    {359, u"星期五"_s},
    {360, u"星期六"_s},
    {361, u"設定將再下次啟動程式時生效"_s},
    {362, u"行程備份"_s},
    {363, u"是否要儲存目前之設定？"_s},
    {381, u"存取錯誤，請檢查儲存裝置是否備妥"_s},
    {382, u"找不到檔案"_s},
    {383, u"無法以此種方式開啟檔案"_s},
    {384, u"檔案已經開啟"_s},
    {385, u"週邊設備 I/O或本機內部硬碟錯誤"_s},
    {386, u"檔案已存在"_s},
    {387, u"磁碟儲存空間已滿"_s},
    {388, u"指定的檔案不具有'標準檔案結尾符號'，或無法讀取超出檔案結尾的內容"_s},
    {389, u"週邊設備無法使用"_s},
    {390, u"沒有使用權限或磁碟片有防寫保護無法寫入檔案"_s},
    {391, u"磁碟尚未就緒"_s},
    {392, u"路徑/檔案存取錯誤！"_s},
    {393, u"指定的路徑不存在"_s},
    {394, u"無法刪除檔案"_s},
    {395, u"無法辨識之磁碟機錯誤。"_s},
    {396, u"檔案或存取裝置錯誤"_s},
    {450, u"檔案設定視窗"_s},
    {451, u"請將本地硬碟之檔案或是資料夾拖放至此設定唯讀屬性或更改副檔名"_s},
    {452, u"除去唯讀屬性"_s},
    {453, u"設成唯讀屬性"_s},
    {454, u"更改副檔名"_s},
    {455, u"除去唯讀屬性工作完成"_s},
    {456, u"本地硬碟之檔案或是資料夾原位置除去唯讀屬性，其他屬性不變"_s},
    {457, u"本地硬碟之檔案或是資料夾原位置設成唯讀屬性，其他屬性不變"_s},
    {458, u"本地硬碟之檔案或是資料夾原位置更改副檔名"_s},
    {459, u"設定唯讀屬性"_s},
    {460, u"請使用可辨識之副檔名"_s},
    {461, u"所有類型的副檔名"_s},
    {462, u"更改所有類型的副檔名為新的副檔名"_s},
    {463, u"更改前原副檔名"_s},
    {464, u"更改後新副檔名"_s},
    {465, u"選擇要設定唯讀屬性或更改副檔名之檔案或是資料夾"_s},
    {466, u"指定副檔名"_s},
    {467, u"指定所有檔案或是特定類型，取消按[Esc]"_s},
    {468, u"所有檔案"_s},
    {469, u"所有資料夾"_s},
    {470, u"所有檔案和子資料夾"_s},
    {471, u"指定資料夾內各層之所有檔案但不在子資料夾上設定"_s},
    {472, u"指定資料夾內各層之所有子資料夾但不在檔案上設定"_s},
    {473, u"指定資料夾內各層之所有檔案和所有子資料夾"_s},
    {474, u"請選擇您要更改的副檔名，取消按[Esc]"_s},
    {475, u"請輸入您的作業系統可辨識之副檔名，取消按[Esc]"_s},
    {476, u"請選擇要更改檔案之資料夾"_s},
    {477, u"檔案部分："_s},
    {478, u"拖放檔案總數"_s},
    {479, u"更改檔案總數"_s},
    {480, u"請將本地硬碟之檔案或是資料夾拖放至此更改檔案之副檔名"_s},
    {481, u"選擇要更改副檔名之檔案或是資料夾更改其內所有檔案之副檔名"_s},
    {482, u"更改副檔名作業完成"_s},
    {483, u"請將本地硬碟之檔案或是資料夾拖放至此除去唯讀屬性"_s},
    {484, u"除去唯讀屬性作業完成"_s},
    {485, u"選擇要除去唯讀屬性之檔案或是資料夾"_s},
    {486, u"請將本地硬碟之檔案或是資料夾拖放至此設定成唯讀屬性"_s},
    {487, u"設定成唯讀屬性作業完成"_s},
    {488, u"選擇要設定成唯讀屬性之檔案或是資料夾"_s},
    {489, u"資料夾部分："_s},
    {490, u"符合條件總數"_s},
    {491, u"子目錄之總數"_s},
    {492, u"更改目錄總數"_s},
    {493, u"(含目錄本身)"_s},
    {494, u"不正確的副檔名，第一個字元請用\"\".\"\"符號"_s},
    {495, u"不正確的副檔名"_s},
    {496, u"不正確的字元"_s},
    {497, u"設定所有屬性"_s},
    {498, u"本地硬碟之檔案或是資料夾原位置設定所有屬性"_s},
    {499, u"請將本地硬碟之檔案或是資料夾拖放至此設定所有屬性"_s},
    {500, u"設定所有屬性作業完成"_s},
    {501, u"回到檔案設定視窗"_s},
    {502, u"關閉後回到主視窗"_s},
    {503, u"唯讀"_s},
    {504, u"保存"_s},
    {505, u"隱藏"_s},
    {506, u"系統"_s},
};

} // namespace

// The string table compiled into the program: complete, exact, and well formed.
class tst_StringTable : public QObject
{
    Q_OBJECT

private slots:
    // Test mode points QStandardPaths at test-only locations, so nothing the tests touch lands in
    // the user's real folders.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void quotedTexts_data()
    {
        // Each QuotedStrings entry becomes one row tagged with its id, so a failure is reported
        // as, for example, row 213.
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("text");
        for (const QuotedString& quoted : QuotedStrings)
            QTest::addRow("%d", quoted.id) << quoted.id << quoted.text;
    }

    void quotedTexts()
    {
        QFETCH(int, id);
        QFETCH(QString, text);
        // QCOMPARE on QString is exact, so the leading and trailing blanks in entries such as 213,
        // 214 and 218 must match as well.
        QCOMPARE(LoadResString(id), text);
    }

    void aboutBoxNames()
    {
        // Left to us: the about box's name on its toolbar button and menu item.
        QVERIFY(!LoadResString(110).isEmpty());
        // Since 110 is checked non-empty first, 172 cannot pass by being empty alongside it; the
        // two must carry the same text.
        QCOMPARE(LoadResString(172), LoadResString(110));
    }

    void missingIdIsResourceError()
    {
        // 99 is below the lowest id, 101; LoadResString must throw, so reaching QFAIL means it
        // returned normally.
        try {
            LoadResString(99);
            QFAIL("an id outside the table must raise the missing-resource error");
        } catch (const FileError& error) {
            // Only a FileError is caught; any other exception type escapes and fails the test
            // differently.
            QCOMPARE(error.code, FileErrorCode::ResourceMissing);
        }
        // ResString is expected not to throw: for 507, one past the highest allowed id 506, it
        // returns an empty QString.
        QCOMPARE(ResString(507), QString());
    }

    void fileIsWellFormed()
    {
        // The ":/" prefix reads the copy compiled into the Qt resource system, not a file on disk.
        QFile file(u":/strings.tsv"_s);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Splitting on '\n' leaves one empty element after a final newline, which the loop accepts
        // only as the very last element.
        const QList<QByteArray> lines = file.readAll().split('\n');
        // The header must be exactly "id\ttext", so a byte order mark or a CRLF ending on this
        // line fails here.
        QCOMPARE(lines.first(), QByteArray("id\ttext"));
        QSet<int> ids;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray& line = lines.at(i);
            // An empty line anywhere else is not skipped and fails the tab check below.
            if (line.isEmpty() && i == lines.size() - 1)
                break;
            // Any carriage return fails, so the file must use LF line endings only.
            QVERIFY2(!line.contains('\r'), line.constData());
            const qsizetype tab = line.indexOf('\t');
            // indexOf gives -1 when there is no tab and 0 when the line starts with one, so this
            // requires a non-empty id field.
            QVERIFY2(tab > 0, line.constData());
            // A second tab is rejected, so the text itself can never contain a tab.
            QVERIFY2(line.indexOf('\t', tab + 1) < 0, line.constData());
            bool ok = false;
            // toInt fails on anything but a whole integer, such as "10a" or an empty field. The
            // range 101 to 506 is the lowest to highest quoted id. The text part is not checked
            // for emptiness here.
            const int id = line.left(tab).toInt(&ok);
            QVERIFY2(ok && id >= 101 && id <= 506, line.constData());
            // Checked before insertion, so the second line carrying an id is the one reported.
            QVERIFY2(!ids.contains(id), line.constData());
            ids.insert(id);
        }
        // The file may hold more ids than are quoted, such as 110 and 172, which aboutBoxNames
        // reads. However, every quoted id must be present.
        for (const QuotedString& quoted : QuotedStrings)
            QVERIFY2(ids.contains(quoted.id), qPrintable(QString::number(quoted.id)));
    }

    // Our own texts: one key a line, no key twice, and every key the sources ask for is
    // there (a missing one would show its key to the user).
    void ownTextsCoverEveryKeyAskedFor()
    {
        QFile file(u":/texts.tsv"_s);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        QCOMPARE(lines.first(), QByteArray("key\ttext"));
        QSet<QByteArray> keys;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray& line = lines.at(i);
            // Unlike strings.tsv, empty lines anywhere and lines starting with '#' are skipped, so
            // this file may hold comments.
            if (line.isEmpty() || line.startsWith('#'))
                continue;
            QVERIFY2(!line.contains('\r'), line.constData());
            const qsizetype tab = line.indexOf('\t');
            // Same rule as in strings.tsv: a non-empty key followed by exactly one tab.
            QVERIFY2(tab > 0 && line.indexOf('\t', tab + 1) < 0, line.constData());
            QVERIFY2(!keys.contains(line.left(tab)), line.constData());
            // Something must follow the tab, so a line like "key\t" with an empty text fails.
            QVERIFY2(line.size() > tab + 1, line.constData());
            keys.insert(line.left(tab));
        }
        // Captures the first string literal argument of VxText, allowing blanks after the
        // parenthesis. For example, VxText( "menu.open" ) yields menu.open. A key passed as a
        // variable is not seen, and a literal containing an escaped quote stops at that quote.
        const QRegularExpression asked(u"VxText\\(\\s*\"([^\"]+)\""_s);
        // VX_SOURCE_DIR must expand to a string literal, since it is joined to "/" at compile
        // time. Each folder is searched recursively for .cpp and .h files.
        for (const char* folder : {"app", "config", "display", "engine", "platform", "schedule", "tool"}) {
            QDirIterator files(QStringLiteral(VX_SOURCE_DIR "/") + QLatin1String(folder),
                               {u"*.cpp"_s, u"*.h"_s}, QDir::Files, QDirIterator::Subdirectories);
            while (files.hasNext()) {
                QFile source(files.next());
                QVERIFY(source.open(QIODevice::ReadOnly));
                // Sources are decoded as UTF-8, and each captured key is converted back to UTF-8
                // bytes to match the raw keys read from texts.tsv.
                const QString text = QString::fromUtf8(source.readAll());
                for (auto match = asked.globalMatch(text); match.hasNext();) {
                    const QString key = match.next().captured(1);
                    // The failure message names the source file and the key it asked for.
                    QVERIFY2(keys.contains(key.toUtf8()),
                             qPrintable(source.fileName() + u": "_s + key));
                }
            }
        }
        // An absent key comes back as the key text itself. This file lies under tests, which the
        // scan does not include, so this literal need not be in texts.tsv.
        QCOMPARE(VxText("no.such.key"), u"no.such.key"_s);
    }
};

// QTEST_GUILESS_MAIN builds main around a QCoreApplication. The .moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(tst_StringTable)
#include "tst_StringTable.moc"
