/*
 * Tests the main window as a user meets it. The checks cover toolbar shortcuts and accessible
 * names, keys that do what buttons do, the empty-list hint, names and announced states for screen
 * readers, Tab order, folder paths typed in host form, and help without a browser. They also cover
 * the tray text, a rejected file name that holds focus, host paths shown in tooltips, desktop
 * messages when nothing can open a file, raising the window on a second start, and localised
 * file-type names. Session builds a frmMain over drives C and D with a platform that never
 * launches anything. Its Drop sends a drag and a drop to the file list and then refreshes
 * WindowAccess, which the hint and tray checks read.
 */
#include "app/BackupDirBar.h"
#include "app/EntryRowsPanel.h"
#include "app/HelpWindow.h"
#include "app/KeyinPanel.h"
#include "app/MainToolbar.h"
#include "app/PropertiesPanel.h"
#include "app/RaiseChannel.h"
#include "app/TrayIcon.h"
#include "app/WindowAccess.h"
#include "app/frmMain.h"
#include "config/AppValues.h"
#include "config/ConfigFile.h"
#include "platform/Clock.h"
#include "platform/DesktopPlatform.h"
#include "platform/Platform.h"
#include "platform/ScriptedPrompter.h"
#include "tests/support/TestDrives.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <memory>

namespace {

// A desktop where no program opens a document.
class NoLauncherPlatform : public Platform
{
public:
    using Platform::Platform;
    // Records the path and reports failure, so the code under test takes its path for when nothing
    // can open the document; asked lets tests count the attempts.
    bool OpenDocument(const QString& strPath) override
    {
        asked.append(strPath);
        return false;
    }
    // Empty overrides, so no test opens a file manager or properties window.
    void ShowInExplorer(const QString&) override {}
    void ShowProperties(const QString&) override {}
    QStringList asked;
};

struct Session
{
    TestDrives drives{QStringLiteral("C;D")};
    NoLauncherPlatform platform{drives.Table()};
    ScriptedPrompter prompter;
    TestClock clock;
    std::unique_ptr<ConfigFile> config;
    std::unique_ptr<frmMain> window;

    // With false, no configuration is written and the window starts empty. With true, the file
    // lists one backup folder, D:\Backup, which exists in both cases.
    explicit Session(bool bWithFolder)
    {
        drives.MakeDir(QStringLiteral("D:\\Backup"));
        if (bWithFolder) {
            QFile file(drives.ConfigHostPath());
            if (file.open(QIODevice::WriteOnly))
                file.write("[BackupDir]\nDir0=D:\\Backup\n");
        }
        config = std::make_unique<ConfigFile>(drives.ConfigHostPath());
        window = std::make_unique<frmMain>(platform, prompter, clock, *config);
    }
    ~Session()
    {
        if (window)
            window->ExitProgram();
    }
    // Returns the window's WindowAccess child, which serves the hint, tray-text and refresh
    // checks.
    WindowAccess& Access() const { return *window->findChild<WindowAccess*>(); }
    // Sends the drag-enter before the drop, in the order a real drag delivers them. The refresh
    // afterwards brings the hint and tray state in line with the new entry.
    void Drop(const QString& strHostPath)
    {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(strHostPath)});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(window->picListWindow(), &enter);
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window->picListWindow(), &drop);
        Access().Refresh();
    }
};

// Gives an empty name when a widget has no accessible interface, so the name checks fail for it.
QString AccessibleName(QWidget* pWidget)
{
    QAccessibleInterface* pInterface = QAccessible::queryAccessibleInterface(pWidget);
    return pInterface ? pInterface->text(QAccessible::Name) : QString();
}

// Every control the keyboard can reach, shown and enabled, as a screen reader meets it.
QList<QWidget*> FocusableControls(QWidget* pTop)
{
    QList<QWidget*> lstControls;
    // Keeps widgets that take Tab focus and would show inside pTop. It leaves out a combo box's
    // popup container and that container's children, and any direct child of a scroll area such as
    // its viewport.
    for (QWidget* pWidget : pTop->findChildren<QWidget*>())
        if ((pWidget->focusPolicy() & Qt::TabFocus) && pWidget->isVisibleTo(pTop) &&
            !pWidget->inherits("QComboBoxPrivateContainer") &&
            !pWidget->parentWidget()->inherits("QComboBoxPrivateContainer") &&
            !pWidget->parentWidget()->inherits("QAbstractScrollArea"))
            lstControls << pWidget;
    return lstControls;
}

QList<QAccessibleEvent*> g_events;
// The update handler is a plain function pointer that cannot capture, so the texts it collects go
// into this global.
QStringList g_descriptions;

// Keeps only the description text of DescriptionChanged events.
void RecordEvent(QAccessibleEvent* pEvent)
{
    if (pEvent->type() == QAccessible::DescriptionChanged)
        if (QAccessibleInterface* pInterface = pEvent->accessibleInterface())
            g_descriptions << pInterface->text(QAccessible::Description);
}

} // namespace

// The main window as a user meets it without the guide: keyboard alone, a screen reader,
// an empty first start, Linux paths, a desktop without a browser.
class tst_Usable : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void toolbarButtonsHaveKeysAndNames_data()
    {
        // index is the toolbar button number, 1 to MainToolbar::ButtonCount; key is the shortcut
        // it must carry.
        QTest::addColumn<int>("index");
        QTest::addColumn<QKeySequence>("key");
        QTest::newRow("add") << 1 << QKeySequence(Qt::CTRL | Qt::Key_O);
        QTest::newRow("back up all") << 2 << QKeySequence(Qt::CTRL | Qt::Key_B);
        QTest::newRow("restore all") << 3 << QKeySequence(Qt::CTRL | Qt::Key_R);
        QTest::newRow("delete all") << 4 << QKeySequence(Qt::CTRL | Qt::Key_D);
        QTest::newRow("tool") << 5 << QKeySequence(Qt::CTRL | Qt::Key_T);
        QTest::newRow("schedule") << 6 << QKeySequence(Qt::CTRL | Qt::Key_S);
        QTest::newRow("colours") << 7 << QKeySequence(Qt::CTRL | Qt::Key_P);
        QTest::newRow("guide") << 8 << QKeySequence(Qt::Key_F1);
        QTest::newRow("about") << 9 << QKeySequence(Qt::SHIFT | Qt::Key_F1);
        QTest::newRow("end") << 10 << QKeySequence(Qt::CTRL | Qt::Key_Q);
    }

    void toolbarButtonsHaveKeysAndNames()
    {
        QFETCH(int, index);
        QFETCH(QKeySequence, key);
        Session s(true);
        QVERIFY(s.window->Form_Load());
        MainToolbar& toolbar = s.window->Toolbar();
        QAction* pAction = toolbar.Button(index);
        QCOMPARE(pAction->shortcut(), key);
        // The described tip stays first; the key follows it.
        const QString strTip = ResString(101 + index);
        // The tip must start with resource 101 plus the index; for "back up all", index 2, that is
        // resource 103. The native text of the key must appear in it too.
        QVERIFY2(pAction->toolTip().startsWith(strTip), qPrintable(pAction->toolTip()));
        QVERIFY(pAction->toolTip().contains(key.toString(QKeySequence::NativeText)));
        QToolButton* pButton = toolbar.ButtonWidget(index);
        QVERIFY(pButton->focusPolicy() & Qt::TabFocus);
        // The accessible name is the bare tip, without the key text.
        QCOMPARE(AccessibleName(pButton), strTip);
    }

    void keysDoWhatTheButtonsDo()
    {
        Session s(true);
        QVERIFY(s.window->Form_Load());
        s.window->activateWindow();
        // The window must be active for the shortcut to reach it.
        QVERIFY(QTest::qWaitForWindowActive(s.window.get()));
        QSignalSpy clicks(&s.window->Toolbar(), &MainToolbar::ButtonClick);
        // Back up all with an empty list: nothing to do, but the command runs.
        QTest::keyClick(s.window.get(), Qt::Key_B, Qt::ControlModifier);
        QCOMPARE(clicks.size(), 1);
        // The signal's first argument is the button index; 2 is "back up all" in the table above.
        QCOMPARE(clicks.at(0).at(0).toInt(), 2);
    }

    void firstStartSaysWhatToDo()
    {
        // With no backup folder configured, the hint also tells the user to add one.
        Session s(false);
        QVERIFY(s.window->Form_Load());
        s.Access().Refresh();
        QLabel* pHint = s.Access().EmptyHintLabel();
        // isVisibleTo is used because the window itself is never shown.
        QVERIFY(pHint->isVisibleTo(s.window.get()));
        QVERIFY(pHint->text().contains(VxText("usable.emptyHintFolder")));
        QVERIFY(pHint->text().contains(VxText("usable.emptyHint")));
        // The empty row has nothing to back up, restore or delete.
        QVERIFY(!s.window->Row(0).cmdBackup->isEnabled());
        QVERIFY(!s.window->Row(0).cmdRestore->isEnabled());
        // Drops still reach the list through the hint.
        QVERIFY(pHint->testAttribute(Qt::WA_TransparentForMouseEvents));
    }

    void hintGoesWithTheFirstEntry()
    {
        Session s(true);
        QVERIFY(s.window->Form_Load());
        s.Access().Refresh();
        QLabel* pHint = s.Access().EmptyHintLabel();
        QVERIFY(pHint->isVisibleTo(s.window.get()));
        // With a folder configured, the folder part of the hint is left out.
        QVERIFY(!pHint->text().contains(VxText("usable.emptyHintFolder")));
        // WriteFile returns the host path of the new file; that path is what gets dropped.
        s.Drop(s.drives.WriteFile(QStringLiteral("C:\\Docs\\report.doc")));
        QCOMPARE(s.window->lstHiddenList().Count(), 1);
        QVERIFY(!pHint->isVisibleTo(s.window.get()));
        QVERIFY(s.window->Row(0).cmdBackup->isEnabled());
    }

    void everyControlHasAName()
    {
        Session s(true);
        QVERIFY(s.window->Form_Load());
        s.Drop(s.drives.WriteFile(QStringLiteral("C:\\Docs\\report.doc")));
        s.Drop(s.drives.WriteFile(QStringLiteral("C:\\Docs\\plan.txt")));
        // The failure message names the object, so an unnamed control can be found.
        for (QWidget* pControl : FocusableControls(s.window.get()))
            QVERIFY2(!AccessibleName(pControl).isEmpty(), qPrintable(pControl->objectName()));
        const EntryRowsPanel::EntryRow& row = s.window->Row(1);
        // Row 1 is plan.txt, the second drop. Each button's name is its resource text, a space,
        // then the file name.
        QCOMPARE(AccessibleName(row.cmdBackup), ResString(162) + QStringLiteral(" plan.txt"));
        QCOMPARE(AccessibleName(row.cmdRestore), ResString(164) + QStringLiteral(" plan.txt"));
        QCOMPARE(AccessibleName(row.cmdDelete), ResString(166) + QStringLiteral(" plan.txt"));
        QVERIFY(AccessibleName(row.txtBackupName).endsWith(QStringLiteral("plan.txt")));
    }

    void rowStateIsDescribedAndAnnounced()
    {
        Session s(true);
        QVERIFY(s.window->Form_Load());
        const QString strSource = s.drives.WriteFile(QStringLiteral("C:\\Docs\\report.doc"));
        s.Drop(strSource);
        QWidget* pName = s.window->Row(0).txtBackupName;
        QAccessibleInterface* pInterface = QAccessible::queryAccessibleInterface(pName);
        // A newly dropped file has no copy yet, so its name box is described as modified.
        QCOMPARE(pInterface->text(QAccessible::Description), VxText("usable.stateModified"));

        QAccessible::installUpdateHandler(RecordEvent);
        QAccessible::setActive(true);
        // Some platform plugins refuse to turn accessibility on; without it no events would
        // arrive, so the test skips.
        if (!QAccessible::isActive()) {
            QAccessible::installUpdateHandler(nullptr);
            QSKIP("accessibility cannot be switched on under this platform plugin");
        }
        // Cleared so that only descriptions from the backup below are counted.
        g_descriptions.clear();
        s.window->cmdBackup_Click(0);
        // The handler comes off right after the backup, so later events do not append to the
        // global.
        QAccessible::installUpdateHandler(nullptr);
        QCOMPARE(s.window->Rows().RowState(0), EntryState::Normal);
        QCOMPARE(pInterface->text(QAccessible::Description), VxText("usable.stateNormal"));
        QVERIFY2(g_descriptions.contains(VxText("usable.stateNormal")),
                 qPrintable(g_descriptions.join(QLatin1Char('|'))));
    }

    void tabGoesInReadingOrder()
    {
        Session s(true);
        QVERIFY(s.window->Form_Load());
        s.Drop(s.drives.WriteFile(QStringLiteral("C:\\Docs\\report.doc")));
        s.Drop(s.drives.WriteFile(QStringLiteral("C:\\Docs\\plan.txt")));
        s.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(s.window.get()));
        // Walks from the file list by pressing Tab up to 80 times. It stops when focus returns to
        // a widget already seen (the cycle has closed) or when nothing has focus.
        s.window->cboFileList()->setFocus(Qt::OtherFocusReason);
        QList<QWidget*> lstVisited;
        for (int i = 0; i < 80; ++i) {
            QWidget* pFocus = QApplication::focusWidget();
            if (!pFocus || lstVisited.contains(pFocus))
                break;
            lstVisited << pFocus;
            QTest::keyClick(pFocus, Qt::Key_Tab);
        }
        // Gives the position in the walk, or -1 for a widget never reached, so every "greater
        // than" check fails for a skipped control.
        const auto at = [&lstVisited](QWidget* pWidget) { return lstVisited.indexOf(pWidget); };
        const EntryRowsPanel::EntryRow& first = s.window->Row(0);
        const EntryRowsPanel::EntryRow& second = s.window->Row(1);
        QCOMPARE(at(s.window->cboFileList()), 0);
        QVERIFY(at(first.txtBackupName) > 0);
        // A row's buttons follow its name box; the next row follows them.
        QCOMPARE(at(first.cmdBackup), at(first.txtBackupName) + 1);
        QVERIFY(at(second.txtBackupName) > at(first.cmdBackup));
        QCOMPARE(at(second.cmdBackup), at(second.txtBackupName) + 1);
        QVERIFY(at(s.window->cboBackupDirList()) > at(second.cmdBackup));
        QVERIFY(at(s.window->chkAutoStart()) > at(s.window->cboBackupDirList()));
        // After the settings the toolbar comes round, every button of it.
        for (int i = 1; i <= MainToolbar::ButtonCount; ++i)
            QVERIFY2(at(s.window->Toolbar().ButtonWidget(i)) > at(s.window->chkAutoStart()),
                     qPrintable(QString::number(i)));
    }

    void keyinTakesHostPaths_data()
    {
        QTest::addColumn<QString>("typed");  // {D}: the host root of drive D
        QTest::addColumn<QString>("folder"); // "" when refused
        QTest::newRow("host path on a drive") << "{D}/Backup"
                                              << "D:\\Backup";
        QTest::newRow("host path outside every drive") << "/nowhere/Backup"
                                                       << "";
    }

    void keyinTakesHostPaths()
    {
        QFETCH(QString, typed);
        QFETCH(QString, folder);
        Session s(false);
        QVERIFY(s.window->Form_Load());
        s.window->cmdKeyinBackupDir_Click();
        // The data function has no drives, so the host root of D is put in here.
        typed.replace(QStringLiteral("{D}"), s.drives.Root(QLatin1Char('D')));
        s.window->fraBackupDir().txtBackupDirPath()->setText(typed);
        // Cleared so that only boxes from the key-in below are counted.
        s.prompter.Clear();
        s.window->cmdKeyinPath_Click(0);
        // A refused path gives one box naming D's host root and adds no folder. An accepted one is
        // turned into its drive-letter form and shown back in the box.
        if (folder.isEmpty()) {
            QCOMPARE(s.prompter.Boxes().size(), 1);
            QVERIFY(s.prompter.Boxes().at(0).text.contains(s.drives.Root(QLatin1Char('D'))));
            QVERIFY(s.window->BackupDirItems().isEmpty());
        } else {
            QVERIFY(s.window->BackupDirItems().contains(folder));
            QCOMPARE(s.window->fraBackupDir().txtBackupDirPath()->text(), folder);
        }
    }

    void guideOpensWithoutABrowser()
    {
        Session s(true);
        const QString strHelp = s.drives.WriteFile(QStringLiteral("C:\\Program\\help.html"),
                                                   "<h1>Getting started</h1>");
        // ProgramHostFolder is pointed at the folder holding help.html and set back right after
        // the click, before any check, so a failure cannot leave it changed.
        const QString strOld = App().ProgramHostFolder;
        App().ProgramHostFolder = QFileInfo(strHelp).path();
        QVERIFY(s.window->Form_Load());
        s.window->mnuHelp_Click();
        App().ProgramHostFolder = strOld;
        // The launcher was asked once and refused, so the guide falls back to the built-in
        // HelpWindow.
        QCOMPARE(s.platform.asked.size(), 1);
        auto* pHelp = s.window->findChild<HelpWindow*>();
        QVERIFY(pHelp);
        QVERIFY(pHelp->isVisible());
        QVERIFY(pHelp->Browser()->toPlainText().contains(QStringLiteral("Getting started")));
    }

    void missingGuideIsSaid()
    {
        Session s(true);
        const QString strOld = App().ProgramHostFolder;
        // C's root has no guide, so the program must say that it is missing.
        App().ProgramHostFolder = s.drives.Root(QLatin1Char('C'));
        QVERIFY(s.window->Form_Load());
        s.prompter.Clear();
        s.window->mnuHelp_Click();
        App().ProgramHostFolder = strOld;
        if (!s.platform.asked.isEmpty())
            QSKIP("a guide is installed in the desktop's data folders");
        QCOMPARE(s.prompter.Boxes().size(), 1);
        QCOMPARE(s.prompter.Boxes().at(0).text, VxText("usable.noGuide"));
    }

    void trayTipSaysTheState()
    {
        Session s(true);
        QVERIFY(s.window->Form_Load());
        // With no entries the tray state is empty; after the drop it counts one file to back up.
        QCOMPARE(s.Access().TrayState(), QString());
        s.Drop(s.drives.WriteFile(QStringLiteral("C:\\Docs\\report.doc")));
        QCOMPARE(s.Access().TrayState(), VxText("usable.trayToBackUp").arg(1));
        s.window->cmdBackup_Click(0);
        // Only the fixed text before the first placeholder of the trayLast string is compared.
        QVERIFY2(s.Access().TrayState().startsWith(
                     VxText("usable.trayLast").section(QLatin1Char('%'), 0, 0)),
                 qPrintable(s.Access().TrayState()));
        QVERIFY(!s.Access().TrayState().contains(VxText("usable.trayToBackUp").arg(1)));
    }

    void rejectedNameGivesTheToolbarBack_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("Tab") << int(Qt::Key_Tab);
    }

    void rejectedNameGivesTheToolbarBack()
    {
        QFETCH(int, key);
        Session s(true);
        QVERIFY(s.window->Form_Load());
        s.Drop(s.drives.WriteFile(QStringLiteral("C:\\Docs\\report.doc")));
        s.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(s.window.get()));
        QLineEdit* pBox = s.window->Row(0).txtBackupName;
        pBox->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(pBox->hasFocus());
        // The colon makes the name rejected. The box takes back report.doc, holds focus and turns
        // the toolbar off until the user leaves it again.
        pBox->setText(QStringLiteral("a:b"));
        QTest::keyClick(pBox, Qt::Key_Tab);
        QTRY_VERIFY(!s.window->Toolbar1()->isEnabled());
        QTRY_VERIFY(pBox->hasFocus());
        QCOMPARE(pBox->text(), QStringLiteral("report.doc"));
        // The held box says how to get out of it.
        QVERIFY(!pBox->toolTip().isEmpty());
        // Enter or Tab (one per data row) releases the held box, bringing back the toolbar and the
        // window's close.
        QTest::keyClick(pBox, Qt::Key(key));
        QTRY_VERIFY(s.window->Toolbar1()->isEnabled());
        QVERIFY(s.window->CloseEnabled());
    }

    void hostPathsShownBesideDriveLetters()
    {
        Session s(true);
        QVERIFY(s.window->Form_Load());
        const QString strSource = s.drives.WriteFile(QStringLiteral("C:\\Docs\\report.doc"));
        s.Drop(strSource);
        s.window->cmdBackup_Click(0);
        s.Access().Refresh();
        // The row's tip: the source as the program writes it, then as the desktop does.
        const QStringList lstTip =
            s.window->Row(0).lblBackupName->toolTip().split(QLatin1Char('\n'));
        QCOMPARE(lstTip.value(0), QStringLiteral("C:\\Docs\\report.doc"));
        QCOMPARE(lstTip.value(1), strSource);
        // The properties panel: the copy's drive-letter path keeps its tip, the caption
        // beside it names the host folder.
        const QString strCopy = s.window->lblBackupPath()->toolTip();
        QCOMPARE(strCopy, QStringLiteral("D:\\Backup\\Docs\\report.doc"));
        // The caption's tip is the host form of the copy's drive-letter path.
        QCOMPARE(s.window->fraProperties().lblBackupLoc()->toolTip(), s.drives.Host(strCopy));
    }

    void desktopWithoutLauncherIsSaid()
    {
        TestDrives drives(QStringLiteral("C;D"));
        const QString strFolder = drives.MakeDir(QStringLiteral("C:\\Docs"));
        const QString strFile = drives.WriteFile(QStringLiteral("C:\\Docs\\help.html"));
        DesktopPlatform platform(drives.Table());
        QStringList lstTold;
        platform.TellUser = [&lstTold](const QString& strText) { lstTold << strText; };
        // A desktop without xdg-open: nothing can open a folder or a page.
        const QByteArray oldPath = qgetenv("PATH");
        QTemporaryDir empty;
        qputenv("PATH", empty.path().toLocal8Bit());
        platform.ShowInExplorer(QStringLiteral("C:\\Docs"));
        const bool bOpened = platform.OpenDocument(QStringLiteral("C:\\Docs\\help.html"));
        qputenv("PATH", oldPath);
        QVERIFY(!bOpened);
        if (lstTold.isEmpty())
            QSKIP("a file manager answered on the session bus");
        // The two calls together give one message, naming the folder both by drive letter and by
        // host path.
        QCOMPARE(lstTold.size(), 1);
        QVERIFY(lstTold.at(0).contains(QStringLiteral("C:\\Docs")));
        QVERIFY(lstTold.at(0).contains(strFolder));
        Q_UNUSED(strFile);
    }

    void folderOutsideEveryDriveIsSaid()
    {
        TestDrives drives(QStringLiteral("C;D"));
        DesktopPlatform platform(drives.Table());
        QStringList lstTold;
        platform.TellUser = [&lstTold](const QString& strText) { lstTold << strText; };
        // The home folder of a user whose drives are mapped elsewhere.
        QTemporaryDir outside;
        QVERIFY(QDir(outside.path()).mkdir(QStringLiteral("home")));
        bool bChosen = false;
        // Fires 100 ms after BrowseForFolder is called, inside the file dialog's loop. The accept
        // is queued, so it runs after the folder has been selected and this lambda has returned.
        QTimer::singleShot(100, [&] {
            auto* pDialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!pDialog)
                return;
            pDialog->setDirectory(outside.path());
            pDialog->selectFile(QStringLiteral("home"));
            bChosen = true;
            QMetaObject::invokeMethod(pDialog, "accept", Qt::QueuedConnection);
        });
        const QString strChosen = platform.BrowseForFolder(QStringLiteral("backup folder"), 0);
        QVERIFY(bChosen);
        // A folder outside every drive gives an empty result. One message names that folder and
        // D's root.
        QCOMPARE(strChosen, QString());
        QCOMPARE(lstTold.size(), 1);
        QVERIFY2(lstTold.at(0).contains(outside.path()), qPrintable(lstTold.at(0)));
        QVERIFY(lstTold.at(0).contains(drives.Root(QLatin1Char('D'))));
    }

    void secondStartBringsTheWindowForward()
    {
        Session s(true);
        QVERIFY(s.window->Form_Load());
        QVERIFY(s.window->isVisible());
        s.window->hide();
        // AskToRaise reports that a running window got the request. The window comes back through
        // the event loop, hence the retrying check.
        QVERIFY(RaiseChannel::AskToRaise());
        QTRY_VERIFY(s.window->isVisible());
    }

    void fileTypesReadInChinese()
    {
        const QLocale old;
        // The type comment is read once in Traditional Chinese and once in English; the default
        // locale is put back after each read.
        QLocale::setDefault(
            QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan));
        const QString strComment =
            QMimeDatabase().mimeTypeForName(QStringLiteral("text/plain")).comment();
        QLocale::setDefault(old);
        QLocale::setDefault(QLocale(QLocale::English));
        const QString strEnglish =
            QMimeDatabase().mimeTypeForName(QStringLiteral("text/plain")).comment();
        QLocale::setDefault(old);
        // Equal texts mean the database has no translation here, so the test cannot tell and
        // skips.
        if (strComment == strEnglish)
            QSKIP("the file type database here has no Traditional Chinese names");
        QVERIFY(!strComment.contains(QStringLiteral("text"), Qt::CaseInsensitive));
    }
};

QTEST_MAIN(tst_Usable)
#include "tst_Usable.moc"
