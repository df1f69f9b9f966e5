/*
 * Runs the whole main window end to end over temporary folders that act as drives C and D. Session
 * builds, in declaration order, the drive table, a platform on it, a scripted prompter, a test
 * clock, a configuration file naming D:\Backup, and the window. Its helpers imitate a file-manager
 * drop and the user choosing a list entry. Each test loads the form, drops sources and presses a
 * row's backup button. It then compares the hidden catalogue record, the copy's bytes and the
 * row's colour with the colour of the expected state.
 */
#include "app/frmMain.h"
#include "config/Catalogue.h"
#include "config/ConfigFile.h"
#include "platform/Clock.h"
#include "platform/Platform.h"
#include "platform/ScriptedPrompter.h"
#include "tests/support/TestDrives.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>

#include <memory>

namespace {

// An unreadable or missing file gives an empty array, so a comparison with expected content fails
// instead of aborting.
QByteArray ReadFile(const QString& strHostPath)
{
    QFile file(strHostPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A whole main window on a drive table of temporary folders, with D:\Backup as the one
// known backup folder.
struct Session
{
    TestDrives drives{QStringLiteral("C;D")};
    // Built from drives.Table(), so drives must stay declared above platform: members are
    // initialised in declaration order.
    Platform platform{drives.Table()};
    ScriptedPrompter prompter;
    TestClock clock;
    std::unique_ptr<ConfigFile> config;
    std::unique_ptr<frmMain> window;

    Session()
    {
        // The backup folder and the configuration file must exist before ConfigFile reads the file
        // and the window is built on it.
        drives.MakeDir(QStringLiteral("D:\\Backup"));
        QFile file(drives.ConfigHostPath());
        if (file.open(QIODevice::WriteOnly))
            file.write("[BackupDir]\nDir0=D:\\Backup\n");
        file.close();
        config = std::make_unique<ConfigFile>(drives.ConfigHostPath());
        // The window keeps references to platform, prompter, clock and *config, so it is declared
        // last and destroyed first.
        window = std::make_unique<frmMain>(platform, prompter, clock, *config);
    }
    ~Session()
    {
        // ExitProgram runs while config and the drives still exist.
        if (window)
            window->ExitProgram();
    }

    void Drop(const QStringList& lstHostPaths)
    {
        // One mime object carries every path as a local-file URL, so a drop of several sources
        // arrives as a single event.
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& strPath : lstHostPaths)
            urls << QUrl::fromLocalFile(strPath);
        data.setUrls(urls);
        // A drop always follows the drag entering the widget, as it does from a file manager.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(window->picListWindow(), &enter);
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton,
                        Qt::NoModifier);
        QApplication::sendEvent(window->picListWindow(), &drop);
    }

    // Chooses entry i in the file list, as the user does, so that its row is decided anew.
    void Select(int intIndex)
    {
        // Going through -1 first makes the combo box register a change even when intIndex is
        // already current; the click handler is then called directly.
        window->cboFileList()->setCurrentIndex(-1);
        window->cboFileList()->setCurrentIndex(intIndex);
        window->cboFileList_Click();
    }

    // The expected colour comes from the window's palette for a state; RowColour reads what row
    // intIndex shows, so the two compare.
    ColorValue StateColour(EntryState state) const { return StateColor(window->Colors(), state); }
    ColorValue RowColour(int intIndex) const { return window->RowStateColor(intIndex); }
};

} // namespace

// The whole way of one file through the program: dropped, backed up, changed by the
// user, seen as changed, backed up again.
class tst_BackupCycle : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void dropBackupEditBackup()
    {
        Session s;
        QVERIFY(s.window->Form_Load());
        QCOMPARE(s.window->CurrentBackupDir(), QStringLiteral("D:\\Backup"));

        const QString strSource = s.drives.WriteFile(QStringLiteral("C:\\Docs\\report.doc"),
                                                     "first version");
        s.Drop({strSource});
        QCOMPARE(s.window->lstHiddenList().Count(), 1);
        // Before any backup the parts after '*' and '?' are empty; the copy folder is the backup
        // folder plus the source's parent folder name, C:\Docs giving D:\Backup\Docs.
        QCOMPARE(s.window->lstHiddenList().Record(0),
                 QStringLiteral("report.doc<C:\\Docs\\report.doc>D:\\Backup|"
                                "D:\\Backup\\Docs*?"));
        QCOMPARE(s.window->Row(0).txtBackupName->text(), QStringLiteral("report.doc"));
        QCOMPARE(s.RowColour(0), s.StateColour(EntryState::Modified));
        // The new entry reaches the configuration file at once.
        QCOMPARE(ConfigFile(s.drives.ConfigHostPath())
                     .ReadConfigString(QStringLiteral("BackupFile"), QStringLiteral("report.doc")),
                 QStringLiteral("<C:\\Docs\\report.doc>D:\\Backup|D:\\Backup\\Docs*?"));

        // The first backup creates D:\Backup\Docs\report.doc, turns the row Normal, stamps the
        // copy path and date into the record and enables restore.
        QTest::mouseClick(s.window->Row(0).cmdBackup, Qt::LeftButton);
        const QString strCopy = s.drives.Host(QStringLiteral("D:\\Backup\\Docs\\report.doc"));
        QCOMPARE(ReadFile(strCopy), QByteArray("first version"));
        QCOMPARE(s.RowColour(0), s.StateColour(EntryState::Normal));
        const EntryFields stamped = ParseEntry(s.window->lstHiddenList().Record(0));
        QCOMPARE(stamped.BackupPath, QStringLiteral("D:\\Backup\\Docs\\report.doc"));
        QVERIFY(IsDateText(stamped.BackupDate));
        QVERIFY(s.window->Row(0).cmdRestore->isEnabled());

        {
            QFile file(strSource);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("second, longer version");
        }
        // Choosing the entry again re-decides its row, which is how the edited source is seen as
        // Modified.
        s.Select(0);
        QCOMPARE(s.RowColour(0), s.StateColour(EntryState::Modified));

        QTest::mouseClick(s.window->Row(0).cmdBackup, Qt::LeftButton);
        QCOMPARE(ReadFile(strCopy), QByteArray("second, longer version"));
        QCOMPARE(s.RowColour(0), s.StateColour(EntryState::Normal));
        // A backup reads the source and never writes it.
        QCOMPARE(ReadFile(strSource), QByteArray("second, longer version"));
        // Any prompt the script did not expect is counted; none may have been raised.
        QCOMPARE(s.prompter.Unexpected(), 0);
    }

    void droppedFolderIsBackedUpAtOnceWhenAsked()
    {
        Session s;
        QVERIFY(s.window->Form_Load());
        // With immediate save on, a drop is backed up at once, so the dropped folder's subfolders
        // are copied without a button press.
        s.window->chkImmediateSave()->setChecked(true);
        s.drives.WriteFile(QStringLiteral("C:\\Work\\a.txt"), "a");
        s.drives.WriteFile(QStringLiteral("C:\\Work\\sub\\b.txt"), "b");
        s.Drop({s.drives.Host(QStringLiteral("C:\\Work"))});
        QCOMPARE(s.window->lstHiddenList().Count(), 1);
        QCOMPARE(ReadFile(s.drives.Host(QStringLiteral("D:\\Backup\\Work\\sub\\b.txt"))),
                 QByteArray("b"));
        QCOMPARE(s.RowColour(0), s.StateColour(EntryState::Normal));
        QCOMPARE(s.prompter.Unexpected(), 0);
    }
};

QTEST_MAIN(tst_BackupCycle)
#include "tst_BackupCycle.moc"
