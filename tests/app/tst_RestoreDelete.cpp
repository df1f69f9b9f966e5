/*
 * Drives the real main window through its restore, delete, remove and forget commands, then checks
 * the files on the temporary drives, the rows' state colours, the saved configuration and the
 * prompts shown. Each test builds a Session, which writes a configuration with one backup folder
 * before the window is made, and then calls Form_Load before anything else. Files reach the list
 * by a simulated drop and are backed up by their rows' buttons. The scripted prompter gets each
 * answer before the click that asks, and most tests end by checking that no box came without a
 * scripted answer.
 */
#include "app/MainToolbar.h"
#include "app/frmMain.h"
#include "config/Catalogue.h"
#include "config/ConfigFile.h"
#include "display/EntryState.h"
#include "platform/Clock.h"
#include "platform/Platform.h"
#include "platform/ScriptedPrompter.h"
#include "tests/support/TestDrives.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>

#include <memory>

namespace {

// Gives "<missing>" when the file cannot be opened, so a removed file fails a content comparison
// instead of reading as empty.
QByteArray ReadFile(const QString& strHostPath)
{
    QFile file(strHostPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The real window on a drive table of temporary folders, D:\Backup its one backup folder,
// deleting for good so that no test fills a trash of the user's.
struct Session
{
    // Two drives, C and D, each a temporary folder; Host maps a drive path onto its folder.
    TestDrives drives{QStringLiteral("C;D")};
    Platform platform{drives.Table()};
    ScriptedPrompter prompter;
    TestClock clock;
    // The window takes the config by reference: the config is made after its file is written, and
    // declared before the window so that it is destroyed after it.
    std::unique_ptr<ConfigFile> config;
    std::unique_ptr<frmMain> window;

    Session()
    {
        drives.MakeDir(QStringLiteral("D:\\Backup"));
        // The file must be written before ConfigFile is constructed on it, so that the window's
        // load sees the backup folder.
        QFile file(drives.ConfigHostPath());
        if (file.open(QIODevice::WriteOnly))
            file.write("[Settings]\nRecycle=1\n[BackupDir]\nDir0=D:\\Backup\n");
        file.close();
        config = std::make_unique<ConfigFile>(drives.ConfigHostPath());
        window = std::make_unique<frmMain>(platform, prompter, clock, *config);
    }
    // ExitProgram runs while the config and window still exist, before the members are destroyed
    // in reverse order.
    ~Session()
    {
        if (window)
            window->ExitProgram();
    }

    // Drops files on the rows and backs each up with its row's button.
    void AddAndBackUp(const QStringList& lstDosPaths)
    {
        // One enter event and one drop carry every file as host URLs, the enter first as in a real
        // drag.
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& strPath : lstDosPaths)
            urls << QUrl::fromLocalFile(drives.Host(strPath));
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(window->picListWindow(), &enter);
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window->picListWindow(), &drop);
        // Clicks the backup button of every row in the list, not only the new rows; each test
        // drops once, so these are the same.
        for (int i = 0; i < window->lstHiddenList().Count(); ++i)
            QTest::mouseClick(window->Row(i).cmdBackup, Qt::LeftButton);
    }

    // Compares colours only: the row counts as in a state when its colour equals that state's
    // colour under the window's palette.
    bool RowIs(int intIndex, EntryState state) const
    {
        return window->RowStateColor(intIndex) == StateColor(window->Colors(), state);
    }
};

} // namespace

// The restore and delete commands as the user reaches them: the rows' buttons, the buttons
// under the list, the backup-folder bar and the toolbar.
class tst_RestoreDelete : public QObject
{
    Q_OBJECT

private slots:
    // Standard paths point at test locations, away from the user's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void RowRestoreBringsBackADeletedSource()
    {
        Session s;
        QVERIFY(s.window->Form_Load());
        // With Recycle=1 in the file, option 0 is expected unchecked; this is checked before any
        // file is removed.
        QVERIFY(!s.window->optRecycle(0)->isChecked());
        const QString strSource = s.drives.WriteFile(QStringLiteral("C:\\Docs\\a.txt"), "mine");
        s.AddAndBackUp({QStringLiteral("C:\\Docs\\a.txt")});
        QVERIFY(QFile::remove(strSource));

        // Answers are queued before the click, since the box opens inside the click handler.
        s.prompter.Answer(Msg::OK);
        QTest::mouseClick(s.window->Row(0).cmdRestore, Qt::LeftButton);

        QCOMPARE(ReadFile(strSource), QByteArray("mine"));
        QVERIFY(s.RowIs(0, EntryState::Normal));
        // Exactly one box, the restore's question.
        QCOMPARE(s.prompter.Boxes().size(), 1);
        QCOMPARE(s.prompter.Unexpected(), 0);
    }

    void RowDeleteTakesTheCopyOnly()
    {
        Session s;
        QVERIFY(s.window->Form_Load());
        const QString strSource = s.drives.WriteFile(QStringLiteral("C:\\Docs\\a.txt"), "mine");
        s.AddAndBackUp({QStringLiteral("C:\\Docs\\a.txt")});
        // The copy keeps the source's folders below the drive root: C:\Docs\a.txt goes to
        // D:\Backup\Docs\a.txt.
        const QString strCopy = s.drives.Host(QStringLiteral("D:\\Backup\\Docs\\a.txt"));
        QVERIFY(QFileInfo::exists(strCopy));

        s.prompter.Answer(Msg::OK);
        QTest::mouseClick(s.window->Row(0).cmdDelete, Qt::LeftButton);

        QVERIFY(!QFileInfo::exists(strCopy));
        // Deleting the only copy also takes away the Docs folder it left empty.
        QVERIFY(!QFileInfo::exists(s.drives.Host(QStringLiteral("D:\\Backup\\Docs"))));
        QCOMPARE(ReadFile(strSource), QByteArray("mine"));
        // With no copy left the row shows Modified, and neither restore nor delete can be clicked.
        QVERIFY(s.RowIs(0, EntryState::Modified));
        QVERIFY(!s.window->Row(0).cmdRestore->isEnabled());
        QVERIFY(!s.window->Row(0).cmdDelete->isEnabled());
        QCOMPARE(s.prompter.Unexpected(), 0);
    }

    void ToolbarRestoreAndDeleteAll()
    {
        Session s;
        QVERIFY(s.window->Form_Load());
        // These toolbar buttons are enabled right after load, before any entry exists.
        for (int intButton : {1, 3, 4})
            QVERIFY(s.window->Toolbar().Button(intButton)->isEnabled());
        const QString strA = s.drives.WriteFile(QStringLiteral("C:\\Docs\\a.txt"), "a");
        const QString strB = s.drives.WriteFile(QStringLiteral("C:\\Docs\\b.txt"), "b");
        s.AddAndBackUp({QStringLiteral("C:\\Docs\\a.txt"), QStringLiteral("C:\\Docs\\b.txt")});
        QVERIFY(QFile::remove(strA));
        QVERIFY(QFile::remove(strB));

        s.prompter.Answer(Msg::OK);
        // Button 3 restores every entry behind one question.
        s.window->Toolbar().Button(3)->trigger();
        QCOMPARE(ReadFile(strA), QByteArray("a"));
        QCOMPARE(ReadFile(strB), QByteArray("b"));

        s.prompter.Answer(Msg::OK);
        // Button 4 deletes every copy but keeps both entries in the list.
        s.window->Toolbar().Button(4)->trigger();
        QCOMPARE(s.window->lstHiddenList().Count(), 2);
        QVERIFY(!QFileInfo::exists(s.drives.Host(QStringLiteral("D:\\Backup\\Docs"))));
        QVERIFY(s.RowIs(0, EntryState::Modified));
        QCOMPARE(s.prompter.Unexpected(), 0);
    }

    void RemoveAndForgetFromTheWindow()
    {
        Session s;
        QVERIFY(s.window->Form_Load());
        s.drives.WriteFile(QStringLiteral("C:\\Docs\\a.txt"), "a");
        s.drives.WriteFile(QStringLiteral("C:\\Docs\\b.txt"), "b");
        s.AddAndBackUp({QStringLiteral("C:\\Docs\\a.txt"), QStringLiteral("C:\\Docs\\b.txt")});
        // cmdRemoveOne acts on the selected entry, here the first.
        s.window->SetIndex(0);

        s.prompter.Answer(Msg::OK);
        QTest::mouseClick(s.window->findChild<QPushButton*>(QStringLiteral("cmdRemoveOne")),
                          Qt::LeftButton);
        QCOMPARE(s.window->lstHiddenList().Count(), 1);
        QCOMPARE(s.window->cboFileList()->count(), 1);
        QCOMPARE(s.window->cboFileList()->itemText(0), QStringLiteral("C:\\Docs\\b.txt"));
        // Removing an entry also deletes its copy.
        QVERIFY(!QFileInfo::exists(s.drives.Host(QStringLiteral("D:\\Backup\\Docs\\a.txt"))));

        // Forget only: the folder leaves the list and the file, its copies stay on disk.
        s.prompter.Answer(Msg::OK);
        QTest::mouseClick(s.window->findChild<QPushButton*>(QStringLiteral("cmdDeleteBackupdir")),
                          Qt::LeftButton);
        QCOMPARE(s.window->lstHiddenList().Count(), 0);
        QVERIFY(s.window->BackupDirItems().isEmpty());
        QVERIFY(QFileInfo::exists(s.drives.Host(QStringLiteral("D:\\Backup\\Docs\\b.txt"))));
        // A fresh ConfigFile reads the file from disk, so this shows the forgotten folder's key
        // was saved as empty.
        QCOMPARE(ConfigFile(s.drives.ConfigHostPath())
                     .ReadConfigString(QStringLiteral("BackupDir"), QStringLiteral("Dir0")),
                 QString());
        QCOMPARE(s.prompter.Unexpected(), 0);
    }
};

QTEST_MAIN(tst_RestoreDelete)
#include "tst_RestoreDelete.moc"
