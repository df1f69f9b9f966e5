/*
 * Drives the main window through QtTest against a scripted desktop so that its loading, saving,
 * list display, renaming, notification-area and tool behaviour can be checked without touching the
 * real machine. Each test builds a Session, which owns a fake drive table, a platform that records
 * requests instead of acting on them, a scripted message-box prompter, a test clock, the
 * configuration file and the window. The usual order is to write the configuration text, call Load
 * to build the window and run Form_Load, and then act on the widgets and compare what they show or
 * what reaches the file. Entries produces a BackupFile section of any length for the list and
 * scrolling tests. The Session destructor exits the window, so a test that returns early still
 * unloads it.
 */
#include "app/FileListBar.h"
#include "app/PropertiesPanel.h"
#include "app/SelectionMenu.h"
#include "app/TrayIcon.h"
#include "app/frmMain.h"
#include "display/frmColorSet.h"
#include "config/AppValues.h"
#include "config/ConfigFile.h"
#include "display/CompressPath.h"
#include "platform/Clock.h"
#include "platform/Platform.h"
#include "platform/ScriptedPrompter.h"
#include "tests/support/TestDrives.h"
#include "tool/ModifyToolHost.h"
#include "tool/frmModify.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include <memory>

namespace {

// A desktop with a notification area, so that the icon can be added offscreen.
class DesktopTray : public TrayIcon
{
public:
    using TrayIcon::TrayIcon;

protected:
    // Always reporting a notification area lets the tray tests add and remove the icon on an
    // offscreen platform that would otherwise have none.
    bool ShellAcceptsIcon() const override { return true; }
};

// Records what the window asks of the desktop instead of opening anything.
class RecordingPlatform : public Platform
{
public:
    using Platform::Platform;
    // Nothing is opened; the path is kept so that tests can compare the list of requests, and
    // success is returned so the window takes its normal path after a successful open.
    bool OpenDocument(const QString& strPath) override
    {
        opened.append(strPath);
        return true;
    }
    // The shown and properties lists follow the same rule: one entry per request, in call order,
    // and nothing happens on the desktop.
    void ShowInExplorer(const QString& strPath) override { shown.append(strPath); }
    void ShowProperties(const QString& strPath) override { properties.append(strPath); }
    QStringList opened;
    QStringList shown;
    QStringList properties;
};

// Answers from the script; when asked, it first runs pending events as a modal box's own
// event loop would.
class BoxPrompter : public ScriptedPrompter
{
public:
    // When modal is set, pending events run before the scripted answer is taken, so focus changes
    // queued by a mouse press are handled while the box is "open", as a real modal box's event
    // loop would handle them.
    int ShowMessage(const QString& strText, int intIcon, int intButtons,
                    const QString& strTitle = QString()) override
    {
        if (modal)
            QCoreApplication::processEvents();
        return ScriptedPrompter::ShowMessage(strText, intIcon, intButtons, strTitle);
    }
    // Off by default, so most tests get answers without events running in between; only the
    // mouse-leave test turns it on.
    bool modal = false;
};

// One main window on its own drive table, configuration file and seams.
struct Session
{
    // Four drive letters are passed to the fake table, so every test works on the same layout, and
    // the platform below is built on that table.
    TestDrives drives{QStringLiteral("C;D;E:cdrom;F:remote")};
    RecordingPlatform platform{drives.Table()};
    BoxPrompter prompter;
    TestClock clock;
    // Both pointers stay null until Load runs, so a test can write the configuration first and the
    // window then reads exactly that text.
    std::unique_ptr<ConfigFile> config;
    std::unique_ptr<frmMain> window;

    // Truncate replaces any earlier text, so each WriteConfig call is the whole file and never
    // adds to an older one.
    void WriteConfig(const QByteArray& text)
    {
        QFile file(drives.ConfigHostPath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }
    // An empty array stands for a file that cannot be opened, so a missing file and an empty file
    // read the same here.
    QByteArray ReadConfig() const
    {
        QFile file(drives.ConfigHostPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // A fresh ConfigFile reads the host file on every call, so the value is the one on disk now,
    // not one cached by the window's own ConfigFile.
    QString Key(const QString& strSection, const QString& strKey) const
    {
        return ConfigFile(drives.ConfigHostPath()).ReadConfigString(strSection, strKey);
    }
    // The ConfigFile must exist before the window because the window is given a reference to it; a
    // failed Form_Load fails the test here.
    void Load()
    {
        config = std::make_unique<ConfigFile>(drives.ConfigHostPath());
        window = std::make_unique<frmMain>(platform, prompter, clock, *config);
        QVERIFY(window->Form_Load());
    }
    // Keyboard and focus tests need a truly active window; qWaitForWindowActive waits for the
    // window system to confirm it.
    void Activate()
    {
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }
    // Exiting here saves and unloads a window left open by a test, so the next test starts with no
    // window of the old one still in place.
    ~Session()
    {
        if (window)
            window->ExitProgram();
    }
};

// Each record has the form key=<source>backup folder|copy folder*copy path?time. Entries(2) yields
// entry0.txt and entry1.txt with sources C:\Docs\entry0.txt and C:\Docs\entry1.txt, both with an
// empty copy path and time.
QByteArray Entries(int intCount)
{
    QByteArray text("[BackupFile]\n");
    for (int i = 0; i < intCount; ++i)
        text += QStringLiteral("entry%1.txt=<C:\\Docs\\entry%1.txt>D:\\B|D:\\B\\Docs*?\n")
                    .arg(i)
                    .toUtf8();
    // The text holds only the BackupFile section; callers add other sections by concatenation, as
    // closingSavesEverything does with a BackupDir section.
    return text;
}

// The state of a row is read from the text colour of its name label, so colour checks stand for
// the row's state.
QColor LabelColor(const frmMain& window, int intRow)
{
    return window.Row(intRow).lblBackupName->palette().color(QPalette::WindowText);
}

} // namespace

class tst_frmMain : public QObject
{
    Q_OBJECT

private slots:
    // Test mode sends QStandardPaths to test-only locations, and the temporary home below must
    // exist before it is placed in the environment.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_home.isValid());
        // The autostart entry and the instance lock land in folders of this test only.
        qputenv("HOME", m_home.path().toUtf8());
        qputenv("XDG_RUNTIME_DIR", m_home.path().toUtf8());
    }

    // With no file at all, every setting must take its default and no message box may appear.
    void firstStartWithoutConfiguration()
    {
        Session s;
        QVERIFY(!QFile::exists(s.drives.ConfigHostPath()));
        s.Load();
        frmMain& w = *s.window;
        QVERIFY(!w.chkAutoStart()->isChecked());
        QVERIFY(!w.chkImmediateSave()->isChecked());
        QVERIFY(!w.chkSound()->isChecked());
        QVERIFY(!w.chkTargetDir()->isChecked());
        QVERIFY(w.optRecycle(0)->isChecked());
        // The number is compared exactly as the platform holds it for the first recycle option;
        // recycleOptionFromFile checks the value for the other option.
        QCOMPARE(s.platform.ShellFileOperationFlags, 80);
        QVERIFY(w.optDeleteDir(0)->isChecked());
        QCOMPARE(s.platform.ReadAutoStart(), QString());
        QCOMPARE(w.lstHiddenList().Count(), 0);
        // With only one row, the list fits without scrolling, so the bar stays hidden.
        QVERIFY(w.VScroll1()->isHidden());
        // Row 0 is there from the start, empty, with nothing to restore or delete.
        QVERIFY(!w.Row(0).txtBackupName->isHidden());
        QVERIFY(!w.Row(0).cmdBackup->isHidden());
        QCOMPARE(w.RowNameText(0), QString());
        QVERIFY(!w.Row(0).cmdRestore->isEnabled());
        QVERIFY(!w.Row(0).cmdDelete->isEnabled());
        QCOMPARE(w.windowTitle(), QStringLiteral("Vaultrix"));
        QCOMPARE(s.prompter.Boxes().size(), 0);
        // No schedule is set yet, so the timer does not run.
        QVERIFY(!w.Timer1()->isActive());
    }

    // Both options are read from the Settings section, and a click changes the platform flags at
    // once, without a save.
    void recycleOptionFromFile()
    {
        Session s;
        s.WriteConfig("[Settings]\nRecycle=1\nDeleteDir=1\n");
        s.Load();
        QVERIFY(s.window->optRecycle(1)->isChecked());
        QCOMPARE(s.platform.ShellFileOperationFlags, 16);
        QCOMPARE(s.window->OptDeleteDirIndex(), 1);
        s.window->optRecycle(0)->click();
        QCOMPARE(s.platform.ShellFileOperationFlags, 80);
    }

    // The autostart entry is written or removed at each click; the test cleans it up at the end so
    // later tests in the same temporary home start with none.
    void autoStartTickUntickTick()
    {
        Session s;
        s.Load();
        QCheckBox* pBox = s.window->chkAutoStart();
        pBox->click();
        const QString strCommand = s.platform.ReadAutoStart();
        QVERIFY(!strCommand.isEmpty());
        // The command ends with the running executable's name, which is the test binary here.
        QVERIFY(strCommand.endsWith(QStringLiteral("tst_frmMain")));
        pBox->click();
        QCOMPARE(s.platform.ReadAutoStart(), QString());
        pBox->click();
        // Ticking again must produce the same command, so the entry is rebuilt the same way each
        // time.
        QCOMPARE(s.platform.ReadAutoStart(), strCommand);
        // The box's state reaches the file only when the window closes.
        QCOMPARE(s.Key(QStringLiteral("Settings"), QStringLiteral("AutoStart")),
                 QStringLiteral("0"));
        s.window->ExitProgram();
        QCOMPARE(s.Key(QStringLiteral("Settings"), QStringLiteral("AutoStart")),
                 QStringLiteral("1"));
        s.platform.DeleteAutoStart();
    }

    // The entry is deleted before loading, so only the load's own action can recreate it from
    // AutoStart=1 in the file.
    void autoStartRecreatedAtLoad()
    {
        Session s;
        s.platform.DeleteAutoStart();
        s.WriteConfig("[Settings]\nAutoStart=1\n");
        s.Load();
        QVERIFY(s.window->chkAutoStart()->isChecked());
        QVERIFY(!s.platform.ReadAutoStart().isEmpty());
        s.platform.DeleteAutoStart();
    }

    // Three entries cover three states: a source that matches its copy, a source never backed up,
    // and a source that no longer exists; each row's name colour and buttons show its state.
    void statesAtLoad()
    {
        Session s;
        s.drives.WriteFile(QStringLiteral("C:\\Docs\\kept.txt"));
        s.drives.WriteFile(QStringLiteral("D:\\B\\Docs\\kept.txt"));
        s.platform.ClearArchiveBit(QStringLiteral("C:\\Docs\\kept.txt"),
                                  QStringLiteral("D:\\B\\Docs\\kept.txt"));
        // The states rest on the archive attribute; when clearing it does not stick on this file
        // system, the results would not mean anything, so the test is skipped.
        if (s.platform.GetAttributes(QStringLiteral("C:\\Docs\\kept.txt")) & Attr::Archive)
            QSKIP("this file system keeps no extended attributes");
        s.drives.WriteFile(QStringLiteral("C:\\Docs\\new.txt"));
        s.WriteConfig("[Color]\nNormalColor=65280\n[BackupFile]\n"
                      "kept.txt=<C:\\Docs\\kept.txt>D:\\B|D:\\B\\Docs*D:\\B\\Docs\\kept.txt?2026/"
                      "12/1 10:00:00@\n"
                      "new.txt=<C:\\Docs\\new.txt>D:\\B|D:\\B\\Docs*?\n"
                      "gone.txt=<C:\\Docs\\gone.txt>D:\\B|D:\\B\\Docs*?\n");
        s.Load();
        frmMain& w = *s.window;
        QCOMPARE(w.RowCount(), 3);
        // Row 0 uses the NormalColor written in the file, while rows 1 and 2 use default colours,
        // since the Color section sets only NormalColor.
        QCOMPARE(LabelColor(w, 0), QColor(0, 255, 0));
        QCOMPARE(LabelColor(w, 1), QColor(0, 0, 255));
        QCOMPARE(LabelColor(w, 2), QColor(255, 0, 0));
        QVERIFY(w.Row(0).cmdRestore->isEnabled());
        // With no copy path, the new entry has nothing to restore or delete, but it can still be
        // backed up.
        QVERIFY(!w.Row(1).cmdRestore->isEnabled());
        QVERIFY(!w.Row(1).cmdDelete->isEnabled());
        QVERIFY(w.Row(1).cmdBackup->isEnabled());
        QVERIFY(!w.Row(0).picIcon->isHidden());
        QVERIFY(w.Row(1).picIcon->isHidden());
        QCOMPARE(w.RowNameText(1), QStringLiteral("new.txt"));
        // Entry 0 is selected: the location panel shows its copy, the date without its mark.
        QCOMPARE(w.lstHiddenList().CurrentIndex(), 0);
        // The trailing @ in the record is not part of the time shown on the label.
        QCOMPARE(w.lblBackupTime()->text(), QStringLiteral("2026/12/1 10:00:00"));
        QCOMPARE(w.lblBackupPath()->text(), QStringLiteral("D:\\B\\Docs\\kept.txt"));
        QCOMPARE(w.cboBackupDirList()->currentText(), QStringLiteral("D:\\B"));
    }

    // The numbers follow one rule: ten rows fit, so the maximum is entries minus ten in rows.
    // Choosing row 15 of 30 scrolls 15 - 9 = 6 rows so that it becomes the last visible row; row 5
    // is already visible, so no scrolling is needed; row 29 scrolls the full 20.
    void scrollBar_data()
    {
        QTest::addColumn<int>("entries");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("chosen");
        QTest::addColumn<int>("scrolledRows");
        QTest::newRow("10 entries") << 10 << false << 0 << 9 << 0;
        QTest::newRow("11 entries, choose the last") << 11 << true << 1 << 10 << 1;
        QTest::newRow("30 entries, choose 15") << 30 << true << 20 << 15 << 6;
        QTest::newRow("30 entries, choose 5") << 30 << true << 20 << 5 << 0;
        QTest::newRow("30 entries, choose the last") << 30 << true << 20 << 29 << 20;
    }

    void scrollBar()
    {
        QFETCH(int, entries);
        QFETCH(bool, shown);
        QFETCH(int, maximum);
        QFETCH(int, chosen);
        QFETCH(int, scrolledRows);
        Session s;
        s.WriteConfig(Entries(entries));
        s.Load();
        frmMain& w = *s.window;
        QCOMPARE(w.RowCount(), entries);
        // Scroll values are in pixels, one RowHeight per row.
        QCOMPARE(!w.VScroll1()->isHidden(), shown);
        QCOMPARE(w.VScroll1()->maximum(), maximum * frmMain::RowHeight);
        QCOMPARE(w.VScroll1()->value(), 0);

        // setCurrentIndex alone emits no activated signal, so the signal is sent by hand to run
        // the same path as a user's choice.
        w.cboFileList()->setCurrentIndex(chosen);
        emit w.cboFileList()->activated(chosen);
        QCOMPARE(w.lstHiddenList().CurrentIndex(), chosen);
        QCOMPARE(w.VScroll1()->value(), scrolledRows * frmMain::RowHeight);
        // The list widget's resting y is 1, so the offset from it is the negative of the scrolled
        // height.
        QCOMPARE(w.picListWindow()->y() - 1, -scrolledRows * frmMain::RowHeight);
    }

    void scrollingMovesByWholeRows()
    {
        Session s;
        s.WriteConfig(Entries(20));
        s.Load();
        frmMain& w = *s.window;
        // A value of three and a half rows moves the list by exactly three rows, so a row is never
        // shown cut in half at the top.
        w.VScroll1()->setValue(frmMain::RowHeight * 3 + frmMain::RowHeight / 2);
        QCOMPARE(w.picListWindow()->y() - 1, -3 * frmMain::RowHeight);
    }

    void removingTheOnlyEntryHidesRowZero()
    {
        Session s;
        s.WriteConfig(Entries(1));
        s.Load();
        frmMain& w = *s.window;
        QVERIFY(!w.Row(0).cmdBackup->isHidden());
        QCOMPARE(w.RowNameText(0), QStringLiteral("entry0.txt"));
        // Removing from the hidden list changes nothing visible until both refresh calls run; the
        // window keeps one row widget but hides its contents when no entry is left.
        w.lstHiddenList().RemoveAt(0);
        w.RefreshAllList();
        w.RefreshControls();
        QCOMPARE(w.RowCount(), 1);
        QVERIFY(w.Row(0).cmdBackup->isHidden());
        QVERIFY(w.Row(0).txtBackupName->isHidden());
        QCOMPARE(w.RowNameText(0), QString());

        // A new entry brings row 0 back in its starting look.
        w.lstHiddenList().Append(QStringLiteral("x.txt<C:\\x.txt>D:\\B|D:\\B*?"));
        w.RefreshAllList();
        w.RefreshControls();
        QVERIFY(!w.Row(0).cmdBackup->isHidden());
        QVERIFY(!w.Row(0).cmdRestore->isEnabled());
    }

    void shrinkingDestroysRows()
    {
        Session s;
        s.WriteConfig(Entries(12));
        s.Load();
        frmMain& w = *s.window;
        // Dropping from 12 to 3 entries must remove row widgets, not just hide them, and reset the
        // scrolling since three rows fit.
        while (w.lstHiddenList().Count() > 3)
            w.lstHiddenList().RemoveAt(w.lstHiddenList().Count() - 1);
        w.RefreshAllList();
        w.RefreshControls();
        QCOMPARE(w.RowCount(), 3);
        QVERIFY(w.VScroll1()->isHidden());
        QCOMPARE(w.picListWindow()->y(), 1);
    }

    void listMismatchRebuilds()
    {
        Session s;
        s.WriteConfig(Entries(4));
        s.Load();
        frmMain& w = *s.window;
        // An entry added behind the window's back: the next selection notices and rebuilds.
        w.lstHiddenList().Append(QStringLiteral("late.txt<C:\\late.txt>D:\\B|D:\\B*?"));
        w.SetIndex(1);
        QCOMPARE(w.cboFileList()->count(), 5);
        QCOMPARE(w.RowCount(), 5);
        QCOMPARE(w.RowNameText(4), QStringLiteral("late.txt"));
        // After a rebuild no entry is selected, even though index 1 was asked for.
        QCOMPARE(w.lstHiddenList().CurrentIndex(), -1);
    }

    void setIndex_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("selected");
        QTest::newRow("inside") << 2 << 2;
        // An index past the end selects the last entry, so 9 becomes 4 with five entries, while -1
        // leaves nothing selected in the list or the combo box.
        QTest::newRow("beyond the end") << 9 << 4;
        QTest::newRow("none") << -1 << -1;
    }

    void setIndex()
    {
        QFETCH(int, index);
        QFETCH(int, selected);
        Session s;
        s.WriteConfig(Entries(5));
        s.Load();
        s.window->SetIndex(index);
        QCOMPARE(s.window->lstHiddenList().CurrentIndex(), selected);
        QCOMPARE(s.window->cboFileList()->currentIndex(), selected);
    }

    // The threshold lies between 39 and 40 characters of copy path: 39 is shown in full, 40 goes
    // through CompressPath.
    void backupPathShownWholeOrCompressed_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("compressed");
        QTest::newRow("39 characters") << 39 << false;
        QTest::newRow("40 characters") << 40 << true;
    }

    void backupPathShownWholeOrCompressed()
    {
        QFETCH(int, length);
        QFETCH(bool, compressed);
        Session s;
        const QString strFolder = QStringLiteral("D:\\Backup\\Level1\\Level2\\");
        // The folder is 24 characters and ".txt" is 4, so a length of 39 gives 11 letters of name,
        // and the name plus folder adds back up to the asked length.
        const QString strName =
            QString(length - strFolder.size() - 4, QLatin1Char('n')) + QStringLiteral(".txt");
        const QString strCopy = strFolder + strName;
        QCOMPARE(strCopy.size(), length);
        s.drives.WriteFile(QStringLiteral("C:\\") + strName);
        s.drives.WriteFile(strCopy);
        // chopped(1) removes the folder's final backslash for the copy folder field, while the
        // copy path keeps the full folder plus name.
        s.WriteConfig(
            QStringLiteral("[BackupFile]\n%1=<C:\\%1>D:\\Backup|%2*%3?2026/12/1 10:00:00\n")
                .arg(strName, strFolder.chopped(1), strCopy)
                .toUtf8());
        s.Load();
        const QString strShown = s.window->lblBackupPath()->text();
        QCOMPARE(strShown, compressed ? CompressPath(strCopy) : strCopy);
        QCOMPARE(strShown != strCopy, compressed);
        // Whether or not it is shortened on the label, the tooltip always carries the full path.
        QCOMPARE(s.window->lblBackupPath()->toolTip(), strCopy);
    }

    // A backup folder used by the selected entry but missing from the BackupDir section is added
    // to the combo box and made current.
    void missingBackupFolderIsAddedOnSelection()
    {
        Session s;
        s.drives.MakeDir(QStringLiteral("D:\\Other"));
        s.WriteConfig("[BackupFile]\na.txt=<C:\\a.txt>D:\\Other|D:\\Other*?\n"
                      "[BackupDir]\nDir1=D:\\B\n");
        s.Load();
        QCOMPARE(s.window->BackupDirItems(), QStringList({"D:\\B", "D:\\Other"}));
        QCOMPARE(s.window->CurrentBackupDir(), QStringLiteral("D:\\Other"));
    }

    // Each row pairs a typed name with the resource id of the message its refusal must start with
    // and the icon of that box.
    void renaming_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("stringId");
        QTest::addColumn<int>("icon");
        QTest::newRow("colon") << "a:b.txt" << 277 << int(Msg::Critical);
        // A name taken by another entry is refused even when it differs only in letter case.
        QTest::newRow("taken name in other capitals")
            << "ENTRY0.TXT" << 279 << int(Msg::Exclamation);
        QTest::newRow("empty name") << "" << 276 << int(Msg::Critical);
    }

    void renaming()
    {
        QFETCH(QString, typed);
        QFETCH(int, stringId);
        QFETCH(int, icon);
        Session s;
        s.WriteConfig(Entries(3));
        s.Load();
        s.Activate();
        frmMain& w = *s.window;
        QLineEdit* pBox = w.Row(1).txtBackupName;
        QTest::mouseClick(pBox, Qt::LeftButton);
        QTRY_VERIFY(pBox->hasFocus());
        // A name box with focus has a white background, and the colour stays white while the edit
        // is held.
        QCOMPARE(pBox->palette().color(QPalette::Base), QColor(Qt::white));
        pBox->setText(typed);

        s.prompter.Answer(Msg::OK);
        // Return validates the name; one box must appear, and the single scripted OK answers it.
        QTest::keyClick(pBox, Qt::Key_Return);
        QCOMPARE(s.prompter.Boxes().size(), 1);
        QVERIFY(s.prompter.Boxes().at(0).text.startsWith(ResString(stringId)));
        QCOMPARE(s.prompter.Boxes().at(0).icon, icon);
        // The colon refusal lists the characters not allowed on its own line after CRLF.
        if (stringId == 277)
            QVERIFY(
                s.prompter.Boxes().at(0).text.endsWith(QStringLiteral("\r\n\\ / : * ? \" < > |")));

        // The edit is held: old name back, focus locked, close box and toolbar dead.
        QCOMPARE(pBox->text(), QStringLiteral("entry1.txt"));
        QTRY_VERIFY(pBox->hasFocus());
        QVERIFY(w.NameHeld());
        QVERIFY(!w.CloseEnabled());
        QVERIFY(!w.Toolbar1()->isEnabled());
        QCOMPARE(pBox->palette().color(QPalette::Base), QColor(Qt::white));
        QVERIFY(!w.close());
        QVERIFY(w.isVisible());
        QVERIFY(!w.Unloaded());
        QVERIFY(w.lstHiddenList().Record(1).startsWith(QStringLiteral("entry1.txt<")));

        // A free name releases the hold and reaches the record.
        pBox->setText(QStringLiteral("Fresh name.txt"));
        QTest::keyClick(pBox, Qt::Key_Return);
        // An accepted name moves focus to the same row's backup button, which shows that the hold
        // has ended.
        QTRY_VERIFY(w.Row(1).cmdBackup->hasFocus());
        QVERIFY(!w.NameHeld());
        QVERIFY(w.CloseEnabled());
        QVERIFY(w.Toolbar1()->isEnabled());
        // Only the name before the angle bracket changes; source, folders, copy and time stay as
        // they were.
        QCOMPARE(w.lstHiddenList().Record(1),
                 QStringLiteral("Fresh name.txt<C:\\Docs\\entry1.txt>D:\\B|D:\\B\\Docs*?"));
        QCOMPARE(s.prompter.Boxes().size(), 1);
        // No box beyond the first appeared, and no box arrived without a scripted answer.
        QCOMPARE(s.prompter.Unexpected(), 0);

        // It reaches the file with the next full save.
        w.ExitProgram();
        QVERIFY(s.ReadConfig().contains("Fresh name.txt=<C:\\Docs\\entry1.txt>"));
    }

    void heldRowThatGoesReleasesTheHold_data()
    {
        QTest::addColumn<int>("held");
        QTest::addColumn<int>("kept");
        // Holding the last row while one entry stays, and holding row 0 while none stay, cover
        // both a row that is destroyed and a row that is only hidden.
        QTest::newRow("last row, one entry stays") << 2 << 1;
        QTest::newRow("row 0, no entry stays") << 0 << 0;
    }

    // A row whose name is held can go under it (entries removed elsewhere): the window must
    // not stay unclosable with a dead toolbar for a row that no longer exists.
    void heldRowThatGoesReleasesTheHold()
    {
        QFETCH(int, held);
        QFETCH(int, kept);
        Session s;
        s.WriteConfig(Entries(3));
        s.Load();
        s.Activate();
        frmMain& w = *s.window;
        QLineEdit* pBox = w.Row(held).txtBackupName;
        QTest::mouseClick(pBox, Qt::LeftButton);
        QTRY_VERIFY(pBox->hasFocus());
        // An empty name is refused, which sets up the hold that the removal below must release.
        pBox->setText(QString());
        s.prompter.Answer(Msg::OK);
        QTest::keyClick(pBox, Qt::Key_Return);
        QVERIFY(w.NameHeld());
        QVERIFY(!w.Toolbar1()->isEnabled());

        while (w.lstHiddenList().Count() > kept)
            w.lstHiddenList().RemoveAt(w.lstHiddenList().Count() - 1);
        w.RefreshAllList();
        w.RefreshControls();
        QVERIFY(!w.NameHeld());
        QVERIFY(w.CloseEnabled());
        QVERIFY(w.Toolbar1()->isEnabled());
        QCOMPARE(s.prompter.Unexpected(), 0);
        // With the hold released, close succeeds and the window unloads.
        QVERIFY(w.close());
        QVERIFY(w.Unloaded());
    }

    void renameKeepsScheduleMark()
    {
        Session s;
        // The trailing @ after the empty time is the mark the rename must keep.
        s.WriteConfig("[BackupFile]\na.txt=<C:\\a.txt>D:\\B|D:\\B*?@\n");
        s.Load();
        s.Activate();
        frmMain& w = *s.window;
        QLineEdit* pBox = w.Row(0).txtBackupName;
        QTest::mouseClick(pBox, Qt::LeftButton);
        QTRY_VERIFY(pBox->hasFocus());
        pBox->setText(QStringLiteral("b.txt"));
        // The new name is valid, so no answer is scripted and no box is expected.
        QTest::keyClick(pBox, Qt::Key_Return);
        QCOMPARE(w.lstHiddenList().Record(0), QStringLiteral("b.txt<C:\\a.txt>D:\\B|D:\\B*?@"));
    }

    void longNameShowsItsBeginning()
    {
        Session s;
        // The name is far longer than the box, so the test checks which end stays visible.
        const QString strName = QStringLiteral("a_rather_long_document_name_for_its_box_%1.txt")
                                    .arg(QString(40, QLatin1Char('x')));
        s.WriteConfig(QStringLiteral("[BackupFile]\n%1=<C:\\%1>D:\\B|D:\\B*?\n")
                          .arg(strName)
                          .toUtf8());
        s.Load();
        const QLineEdit* pBox = s.window->Row(0).txtBackupName;
        QCOMPARE(pBox->text(), strName);
        // Cursor position 0 keeps the beginning of the name in view instead of its end.
        QCOMPARE(pBox->cursorPosition(), 0);
    }

    void nameHeldByMouseIsSelected_data()
    {
        QTest::addColumn<QString>("target");
        // Targets are found by object name, so each string must match a child widget's objectName
        // exactly.
        QTest::newRow("another name box") << "txtBackupName(2)";
        QTest::newRow("a check box") << "chkSound";
        QTest::newRow("the backup-folder list") << "cboBackupDirList";
    }

    void nameHeldByMouseIsSelected()
    {
        QFETCH(QString, target);
        Session s;
        s.WriteConfig(Entries(3));
        s.Load();
        s.Activate();
        frmMain& w = *s.window;
        QLineEdit* pBox = w.Row(1).txtBackupName;
        QTest::mouseClick(pBox, Qt::LeftButton);
        QTRY_VERIFY(pBox->hasFocus());
        // The typed name belongs to row 0, so leaving the box must be refused.
        pBox->setText(QStringLiteral("entry0.txt"));
        // Leaving by a click elsewhere, as the Enter key would.
        s.prompter.modal = true;
        s.prompter.Answer(Msg::OK);
        auto* pTarget = w.findChild<QWidget*>(target);
        QVERIFY(pTarget);
        // Press and release are sent apart so the test can check that focus returned to the name
        // box before the release reaches the target.
        QTest::mousePress(pTarget, Qt::LeftButton);
        QTRY_VERIFY(pBox->hasFocus());
        QTest::mouseRelease(pTarget, Qt::LeftButton);
        QCoreApplication::processEvents();
        // The release and the events after it must not cause a second refusal.
        QCOMPARE(s.prompter.Boxes().size(), 1);
        QTRY_VERIFY(pBox->hasFocus());
        QVERIFY(w.NameHeld());
        // The restored old name is selected in full, so the next keys replace it.
        QCOMPARE(pBox->selectedText(), QStringLiteral("entry1.txt"));
        // The next key replaces the name instead of adding to it.
        QTest::keyClicks(pBox, QStringLiteral("fresh.txt"));
        QCOMPARE(pBox->text(), QStringLiteral("fresh.txt"));
    }

    void trayActivation_data()
    {
        QTest::addColumn<QList<int>>("reasons");
        QTest::addColumn<bool>("restored");
        QTest::newRow("left click") << QList<int>{QSystemTrayIcon::Trigger} << true;
        // Double click arrives after a Trigger, as the platform emits both, so the window must
        // restore once and stay restored.
        QTest::newRow("double click")
            << QList<int>{QSystemTrayIcon::Trigger, QSystemTrayIcon::DoubleClick} << true;
        // Right and middle clicks leave the window in the tray with its icon in place.
        QTest::newRow("right click") << QList<int>{QSystemTrayIcon::Context} << false;
        QTest::newRow("middle click") << QList<int>{QSystemTrayIcon::MiddleClick} << false;
    }

    void trayActivation()
    {
        QFETCH(QList<int>, reasons);
        QFETCH(bool, restored);
        Session s;
        s.Load();
        frmMain& w = *s.window;
        // The tray is replaced before minimizing so that the icon can be added offscreen.
        w.SetTray(std::make_unique<DesktopTray>(&w, w.mnuSelection()));
        w.cmdMinimize_Click();
        auto* pIcon = w.Tray().findChild<QSystemTrayIcon*>();
        QVERIFY(pIcon);
        // A right click opens the window's own menu through the notification area.
        QCOMPARE(pIcon->contextMenu(), w.mnuSelection());
        for (int intReason : reasons)
            emit pIcon->activated(QSystemTrayIcon::ActivationReason(intReason));
        QCOMPARE(w.isVisible(), restored);
        QCOMPARE(InTray(), !restored);
        QCOMPARE(w.Tray().IconsShown(), restored ? 0 : 1);
        // No activation may unload the window.
        QVERIFY(!w.Unloaded());
    }

    void propertiesOfAFile()
    {
        Session s;
        // 1152 bytes over 1024 is 1.125 KB, which the panel shows as 1.13 KB.
        s.drives.WriteFile(QStringLiteral("C:\\Docs\\entry0.txt"), QByteArray(1152, 'x'));
        s.WriteConfig(Entries(1));
        s.Load();
        const PropertiesPanel& panel = s.window->fraProperties();
        QCOMPARE(panel.lblName()->text(), ResString(127) + QStringLiteral("entry0.txt"));
        QVERIFY(panel.lblType()->text().startsWith(ResString(128)));
        QVERIFY(panel.lblType()->text().size() > ResString(128).size());
        // Once its prefix is removed, the type text is expected in lower case, so comparing the
        // label with its lower-case form checks that.
        QCOMPARE(panel.lblType()->text(), panel.lblType()->text().toLower());
        QCOMPARE(panel.lblSize()->text(), ResString(129) + QStringLiteral("1.13 KB"));
        // Dates are checked only for a year starting with 20, which keeps the test independent of
        // the clock and the file time.
        QVERIFY(panel.lblCreateDate()->text().startsWith(ResString(130) + QStringLiteral("20")));
        QVERIFY(panel.lblModifiedDate()->text().startsWith(ResString(131) + QStringLiteral("20")));

        // The button opens the file manager's properties of the same source.
        s.window->FileList().cmdProperties()->click();
        QCOMPARE(s.platform.properties, QStringList({"C:\\Docs\\entry0.txt"}));
    }

    // A folder is measured while the window runs, so the counts arrive later; QTRY_COMPARE waits
    // for them.
    void propertiesOfAFolderArriveWhileTheWindowRuns()
    {
        Session s;
        s.drives.WriteFile(QStringLiteral("C:\\Tree\\a.txt"), "abc");
        s.drives.WriteFile(QStringLiteral("C:\\Tree\\sub\\b.txt"), "12345");
        s.WriteConfig("[BackupFile]\nTree=<C:\\Tree>D:\\B|D:\\B*?\n");
        s.Load();
        const PropertiesPanel& panel = s.window->fraProperties();
        QCOMPARE(panel.lblName()->text(), ResString(127) + QStringLiteral("Tree"));
        // The tree holds two files and one subfolder, so the counts are 2 and 1 and the size is 3
        // + 5 = 8 bytes.
        const QString strCounts = ResString(202) + QStringLiteral("2") + ResString(203) +
                                  ResString(204) + QStringLiteral(" , 1") + ResString(203) +
                                  ResString(245);
        // The counts of a folder take the place of its modified date on that label.
        QTRY_COMPARE(panel.lblModifiedDate()->text(), strCounts);
        QCOMPARE(panel.lblSize()->text(), ResString(129) + QStringLiteral("8 Bytes"));
    }

    void folderMeasureForAnEntryNoLongerSelectedIsDropped_data()
    {
        QTest::addColumn<bool>("selectFile");
        QTest::newRow("another entry selected") << true;
        QTest::newRow("selection moved without the panel") << false;
    }

    void folderMeasureForAnEntryNoLongerSelectedIsDropped()
    {
        QFETCH(bool, selectFile);
        Session s;
        // Fifty subfolders make the measurement of the tree slow enough that the selection can
        // move before it finishes.
        for (int i = 0; i < 50; ++i)
            s.drives.WriteFile(QStringLiteral("C:\\Tree\\f%1\\x.txt").arg(i));
        s.drives.WriteFile(QStringLiteral("C:\\Docs\\entry1.txt"), "12");
        s.WriteConfig("[BackupFile]\nTree=<C:\\Tree>D:\\B|D:\\B*?\n"
                      "entry1.txt=<C:\\Docs\\entry1.txt>D:\\B|D:\\B\\Docs*?\n");
        s.Load();
        frmMain& w = *s.window;
        PropertiesPanel& panel = w.fraProperties();
        // Entry 0, the folder, is being measured.
        const QString strPending = panel.lblModifiedDate()->text();
        if (selectFile)
            w.SetIndex(1);
        else
            w.lstHiddenList().SetCurrentIndex(1);
        // WaitForMeasures waits up to sixty seconds for the background measurement to end; the
        // events after it deliver any result it posted.
        QVERIFY(panel.WaitForMeasures(60000));
        QCoreApplication::processEvents();
        if (selectFile) {
            QCOMPARE(panel.lblName()->text(), ResString(127) + QStringLiteral("entry1.txt"));
            QCOMPARE(panel.lblSize()->text(), ResString(129) + QStringLiteral("2 Bytes"));
            QVERIFY(panel.lblModifiedDate()->text().startsWith(ResString(131)));
        } else {
            // The late result for the folder is dropped because the folder is no longer selected,
            // so the label keeps its pending text and never shows the count of 50.
            QCOMPARE(panel.lblModifiedDate()->text(), strPending);
            QVERIFY(!panel.lblModifiedDate()->text().contains(QStringLiteral("50")));
        }
    }

    void deletedSourceEmptiesThePanel()
    {
        Session s;
        const QString strHost = s.drives.WriteFile(QStringLiteral("C:\\Docs\\entry0.txt"));
        s.drives.WriteFile(QStringLiteral("C:\\Docs\\entry1.txt"));
        s.WriteConfig(Entries(2));
        s.Load();
        const PropertiesPanel& panel = s.window->fraProperties();
        QCOMPARE(panel.lblName()->text(), ResString(127) + QStringLiteral("entry0.txt"));
        // The source is removed behind the window's back; moving away and back makes it read the
        // source again.
        QVERIFY(QFile::remove(strHost));
        s.window->SetIndex(1);
        s.window->SetIndex(0);
        // A missing source leaves each label with its prefix only.
        QCOMPARE(panel.lblName()->text(), ResString(127));
        QCOMPARE(panel.lblType()->text(), ResString(128));
        QCOMPARE(panel.lblSize()->text(), ResString(129));
        QCOMPARE(panel.lblCreateDate()->text(), ResString(130));
        QCOMPARE(panel.lblModifiedDate()->text(), ResString(131));
        // Without a source there is no properties window to open.
        s.window->cmdProperties_Click();
        QCOMPARE(s.platform.properties, QStringList());
    }

    // The colour dialog is modal, so its steps are queued with a zero-delay timer to run inside
    // the dialog's own event loop opened by the toolbar button.
    void colourDialogRepaintsTheRowsAtOnce()
    {
        Session s;
        s.drives.WriteFile(QStringLiteral("C:\\Docs\\entry0.txt"));
        s.WriteConfig(Entries(1));
        s.Load();
        frmMain& w = *s.window;
        QCOMPARE(LabelColor(w, 0), QColor(0, 0, 255)); // Modified, never backed up
        QVERIFY(w.Menu().mnuColor()->isEnabled());
        QTimer::singleShot(0, &w, [&] {
            auto* pDialog = w.findChild<frmColorSet*>();
            QVERIFY(pDialog);
            QVERIFY(pDialog->isModal());
            // Colour 17 is dropped on the modified label, and the box that OK raises is answered
            // Yes.
            QVERIFY(pDialog->DragDrop(pDialog->lblModified(), 17)); // red
            s.prompter.Answer(Msg::Yes);
            pDialog->cmdOk()->click();
        });
        w.Toolbar1_ButtonClick(7);
        // Once the button call returns, the dialog is gone and the new colour shows on row 0
        // without a reload.
        QVERIFY(!w.findChild<frmColorSet*>());
        QCOMPARE(w.Colors().ModifiedColor, 255);
        QCOMPARE(LabelColor(w, 0), QColor(255, 0, 0));
        // The colour is written to the file at once, without waiting for the window to close.
        QCOMPARE(s.Key(QStringLiteral("Color"), QStringLiteral("ModifiedColor")),
                 QStringLiteral("255"));
    }

    void trayAddRestoreAddAndClose()
    {
        Session s;
        s.Load();
        frmMain& w = *s.window;
        w.SetTray(std::make_unique<DesktopTray>(&w, w.mnuSelection()));
        w.cmdMinimize_Click();
        QCOMPARE(w.Tray().IconsShown(), 1);
        QVERIFY(w.isHidden());
        QVERIFY(InTray());
        QCOMPARE(w.Tray().ShownTip(), QStringLiteral("Vaultrix"));

        w.mnuMaxWindow_Click();
        QCOMPARE(w.Tray().IconsShown(), 0);
        QVERIFY(w.isVisible());
        QVERIFY(!InTray());

        // A second minimize while already in the tray must not add a second icon.
        w.cmdMinimize_Click();
        w.cmdMinimize_Click();
        QCOMPARE(w.Tray().IconsShown(), 1);

        const QString strLong(70, QLatin1Char('x'));
        w.Tray().SetTrayTips(strLong);
        // The tip is cut to 63 characters, so a 70-character text shows only its first 63.
        QCOMPARE(w.Tray().ShownTip(), strLong.left(63));

        // Exiting from the tray removes the icon and unloads the window.
        w.mnuExit_Click();
        QCOMPARE(w.Tray().IconsShown(), 0);
        QVERIFY(!InTray());
        QVERIFY(w.Unloaded());
    }

    void noTrayKeepsWindowVisible()
    {
        Session s;
        s.Load();
        frmMain& w = *s.window;
        // Where a notification area exists, the window would go to the tray, so this case is only
        // tested without one.
        if (QSystemTrayIcon::isSystemTrayAvailable())
            QSKIP("this desktop has a notification area");
        w.cmdMinimize_Click();
        QVERIFY(w.isVisible());
        QVERIFY(!InTray());
    }

    void coloursAtLoad()
    {
        Session s;
        // Unreadable numbers fall back to defaults, and a valid DeleteColor is kept as written.
        s.WriteConfig("[Color]\nBackColor=abc\nNormalColor=abc\nDeleteColor=255\n");
        s.Load();
        frmMain& w = *s.window;
        QCOMPARE(w.Colors().BackColor, 12640511);
        QCOMPARE(w.Colors().NormalColor, -2147483630);
        QCOMPARE(w.Colors().DeleteColor, 255);
        // After load, BackColor still holds the unreadable text in the file, while NormalColor
        // holds the default written back, so the two keys are treated differently at load.
        QCOMPARE(s.Key(QStringLiteral("Color"), QStringLiteral("BackColor")),
                 QStringLiteral("abc"));
        QCOMPARE(s.Key(QStringLiteral("Color"), QStringLiteral("NormalColor")),
                 QStringLiteral("-2147483630"));
        // The list area is painted with the default back colour, not left at the style's colour.
        QCOMPARE(w.picListWindow()->palette().color(QPalette::Window), QColor(255, 224, 192));
    }

    void closingSavesEverything()
    {
        Session s;
        // Settings changed by clicks reach the file only when close runs, and all entries are
        // written back with them.
        s.WriteConfig(Entries(2) + "[BackupDir]\nDir1=D:\\B\n");
        s.Load();
        s.window->chkSound()->click();
        s.window->optDeleteDir(1)->click();
        s.window->close();
        QVERIFY(s.window->Unloaded());
        QCOMPARE(s.Key(QStringLiteral("Settings"), QStringLiteral("PlaySound")),
                 QStringLiteral("1"));
        QCOMPARE(s.Key(QStringLiteral("Settings"), QStringLiteral("DeleteDir")),
                 QStringLiteral("1"));
        QCOMPARE(s.Key(QStringLiteral("BackupFile"), QStringLiteral("entry1.txt")),
                 QStringLiteral("<C:\\Docs\\entry1.txt>D:\\B|D:\\B\\Docs*?"));
    }

    void dragsNeedFiles()
    {
        Session s;
        s.Load();
        QWidget* pTarget = s.window->picListWindow();
        // A drag carrying only text is refused, so only drags of files are accepted by the window.
        QMimeData text;
        text.setText(QStringLiteral("just words"));
        QDragEnterEvent textEnter(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton,
                                  Qt::NoModifier);
        QApplication::sendEvent(pTarget, &textEnter);
        QVERIFY(!textEnter.isAccepted());

        QMimeData files;
        files.setUrls({QUrl::fromLocalFile(s.drives.WriteFile(QStringLiteral("C:\\f.txt")))});
        QDragEnterEvent fileEnter(QPoint(5, 5), Qt::CopyAction, &files, Qt::LeftButton,
                                  Qt::NoModifier);
        // The file drag goes to the combo box, not the list, which shows that the drop target is
        // not limited to one widget.
        QApplication::sendEvent(s.window->cboFileList(), &fileEnter);
        QVERIFY(fileEnter.isAccepted());
    }

    void helpOpensOnlyAnExistingFile_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("help");
        // Two layouts are tried: help beside the program folder, and help in a share folder next
        // to a bin folder.
        QTest::newRow("portable copy") << "C:\\Vaultrix"
                                       << "C:\\Vaultrix\\help.html";
        QTest::newRow("installed program") << "C:\\usr\\bin"
                                           << "C:\\usr\\share\\vaultrix\\help.html";
    }

    void helpOpensOnlyAnExistingFile()
    {
        QFETCH(QString, program);
        QFETCH(QString, help);
        Session s;
        s.Load();
        // No guide of an installed copy on this machine may answer for the missing one.
        const QByteArray oldDataDirs = qgetenv("XDG_DATA_DIRS");
        qputenv("XDG_DATA_DIRS", s.drives.Host(QStringLiteral("D:\\")).toUtf8());
        const QString strOldFolder = App().ProgramHostFolder;
        App().ProgramHostFolder = s.drives.MakeDir(program);
        // With no help file, toolbar button 8 must open nothing.
        s.window->Toolbar1_ButtonClick(8);
        QCOMPARE(s.platform.opened, QStringList());
        s.drives.WriteFile(help);
        s.window->Toolbar1_ButtonClick(8);
        s.window->mnuHelp_Click();
        // Once the file exists, the toolbar button and the menu each open it, giving two requests
        // for the same path.
        QCOMPARE(s.platform.opened, QStringList({help, help}));
        // Both globals are restored so later tests see the original program folder and data
        // folders.
        App().ProgramHostFolder = strOldFolder;
        qputenv("XDG_DATA_DIRS", oldDataDirs);
    }

    void toolFromToolbarAndTrayGivesTimerBack()
    {
        // Both timer states run the same steps, to show that the state before opening is the one
        // restored afterwards.
        for (const bool bTimerOn : {true, false}) {
            Session s;
            s.Load();
            s.window->show();
            // Without a schedule the load leaves the timer off; set the state to keep.
            if (bTimerOn)
                s.window->Timer1()->start();
            else
                s.window->Timer1()->stop();
            // Toolbar button 5 opens the tool, which stops the timer and hides the main window
            // while it is open.
            s.window->Toolbar1_ButtonClick(5);
            ModifyToolHost& tool = *s.window->ModifyTool();
            QVERIFY(tool.IsOpen());
            QVERIFY(!s.window->Timer1()->isActive());
            QVERIFY(!s.window->isVisible());
            frmModify* pWindow = tool.Window();
            // Opened again from the tray: the same window, and the kept state stays.
            s.window->Menu().mnuModification()->trigger();
            QCOMPARE(tool.Window(), pWindow);
            QVERIFY(!s.window->Timer1()->isActive());
            pWindow->close();
            // Closing is processed through events, so the test waits until the host reports the
            // tool closed.
            QTRY_VERIFY(!tool.IsOpen());
            QCOMPARE(s.window->Timer1()->isActive(), bTimerOn);
            QVERIFY(s.window->isVisible());
        }
    }

    void targetSourceShowsAnExistingSource()
    {
        Session s;
        s.drives.WriteFile(QStringLiteral("C:\\Docs\\entry1.txt"));
        s.WriteConfig(Entries(2));
        s.Load();
        // Entry 0's source was never written, so nothing is shown; entry 1's source exists and is
        // passed to the platform as it appears in the record.
        s.window->cmdTargetSource_Click();
        QCOMPARE(s.platform.shown, QStringList());
        s.window->SetIndex(1);
        s.window->cmdTargetSource_Click();
        QCOMPARE(s.platform.shown, QStringList({"C:\\Docs\\entry1.txt"}));
    }

private:
    // The temporary home lives as long as the test object, so every test shares it and it is
    // removed when the run ends.
    QTemporaryDir m_home;
};

// QTEST_MAIN creates the application and runs the private slots, initTestCase first, then each
// test and data row.
QTEST_MAIN(tst_frmMain)
#include "tst_frmMain.moc"
