/*
 * Tests the versions dialogs and the main window's buttons offscreen. Most tests use
 * EngineFixture: an in-process engine, a config, test drives, a test clock, and a scripted
 * prompter that both answers message boxes and records them. EntryWithTwoVersions gives those
 * tests one entry whose backup folder keeps versions, and frmVersions is built on the fixture's
 * engine context and that entry's fields. Tests that need the whole window build their own drives,
 * platform and frmMain, and call ExitProgram at the end.
 */
#include "app/frmBackupDirSettings.h"
#include "app/frmMain.h"
#include "tests/support/TestDrives.h"
#include "app/frmVersions.h"
#include "config/IniFile.h"
#include "config/VersionSettings.h"
#include "engine/LongCommand.h"
#include "tests/engine/EngineFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTest>
#include <QTreeWidget>

#include <optional>

// The two dialogs of versions, offscreen: the backup folder's settings as they load and
// save (and when the save fails), and the versions of an entry as they list, restore and
// open read-only.
class tst_VersionsWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void SettingsLoadAndSave_data();
    void SettingsLoadAndSave();
    void FailedSaveKeepsTheDialogOpen();
    void VersionsListNewestFirst();
    void RestoreChosenVersion();
    void OpenCopiesReadOnly();
    void RestoreHoldsTheLongCommand_data();
    void RestoreHoldsTheLongCommand();
    void OpenedCopyGoesWhenTheProgramEnds();
    void NoVersionsNothingToPress();
    void WindowButtonsOpenTheDialogs();

private:
    // Returns "<missing>" when the file cannot be opened, so an absent file differs from an empty
    // one.
    static QByteArray Read(const QString& strHost);
    // An entry C:\a.txt in D:\Backup with versions on, backed up three times.
    static int EntryWithTwoVersions(EngineFixture& fx);
    // Saves pictures of the dialogs for the guide when VX_GUIDE_SHOTS names a folder.
    static void Shot(QWidget& widget, const char* name);
};

QByteArray tst_VersionsWindow::Read(const QString& strHost)
{
    QFile file(strHost);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Waits 50 ms after show so the widget has painted before it is grabbed.
void tst_VersionsWindow::Shot(QWidget& widget, const char* name)
{
    const QString strFolder = qEnvironmentVariable("VX_GUIDE_SHOTS");
    if (strFolder.isEmpty())
        return;
    widget.show();
    QTest::qWait(50);
    widget.grab().save(strFolder + QLatin1Char('/') + QLatin1String(name));
}

// With keep 5 and 90 days, the tests expect both versions to be listed. The first backup makes the
// copy, and each later one replaces it. That leaves two versions: "first draft" (11 bytes) and
// "second draft, longer" (20 bytes). The last source is empty, so the current copy is empty.
int tst_VersionsWindow::EntryWithTwoVersions(EngineFixture& fx)
{
    VersionSettings s;
    s.bVersions = true;
    s.intKeep = 5;
    s.intDays = 90;
    WriteVersionSettings(fx.config, QStringLiteral("D:\\Backup"), s);
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    fx.drives.WriteFile(QStringLiteral("C:\\Docs\\report.txt"), "first draft");
    const int i = fx.AddEntry(QStringLiteral("report.txt"), QStringLiteral("C:\\Docs\\report.txt"),
                              QStringLiteral("D:\\Backup"));
    fx.BackupEntry(i);
    // 86400 seconds is one day, so each backup and version falls on its own date.
    fx.clock.Advance(86400);
    fx.drives.WriteFile(QStringLiteral("C:\\Docs\\report.txt"), "second draft, longer");
    fx.BackupEntry(i);
    fx.clock.Advance(86400);
    fx.drives.WriteFile(QStringLiteral("C:\\Docs\\report.txt"), "");
    fx.BackupEntry(i);
    return i;
}

void tst_VersionsWindow::SettingsLoadAndSave_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("versions");
    QTest::addColumn<int>("keep");
    QTest::addColumn<int>("days");
    QTest::addColumn<bool>("verify");
    QTest::addColumn<QString>("after");
    // after is the stored keep,days,verify text. "switched on" stores 3,30,0. With versions off,
    // keep is stored as -1 (the "verification only" row). With both off, the key is removed and
    // reads back empty.
    QTest::newRow("switched on") << QString() << true << 3 << 30 << false
                                 << QStringLiteral("3,30,0");
    QTest::newRow("no limits") << QStringLiteral("5,90,1") << true << 0 << 0 << true
                               << QStringLiteral("0,0,1");
    QTest::newRow("verification only")
        << QStringLiteral("5,90,0") << false << 5 << 90 << true << QStringLiteral("-1,90,1");
    QTest::newRow("both off removes the key")
        << QStringLiteral("5,90,1") << false << 5 << 90 << false << QString();
}

void tst_VersionsWindow::SettingsLoadAndSave()
{
    QFETCH(QString, before);
    QFETCH(bool, versions);
    QFETCH(int, keep);
    QFETCH(int, days);
    QFETCH(bool, verify);
    QFETCH(QString, after);
    EngineFixture fx;
    const QString strDir = QStringLiteral("D:\\Backup");
    if (!before.isEmpty()) {
        VersionSettings s;
        QVERIFY(VersionSettings::FromText(before, s));
        QVERIFY(WriteVersionSettings(fx.config, strDir, s));
    }
    // The dialog loads its values at construction. They are compared with a direct
    // ReadVersionSettings of the same config.
    frmBackupDirSettings dialog(fx.config, fx.prompter, strDir);
    const VersionSettings loaded = ReadVersionSettings(fx.config, strDir);
    QCOMPARE(dialog.chkVersions()->isChecked(), loaded.bVersions);
    QCOMPARE(dialog.txtKeep()->value(), loaded.intKeep);
    QCOMPARE(dialog.txtDays()->value(), loaded.intDays);
    QCOMPARE(dialog.chkVerify()->isChecked(), loaded.bVerify);
    // The numbers are offered only while versions are on.
    QCOMPARE(dialog.txtKeep()->isEnabled(), loaded.bVersions);

    // Toggling the checkbox enables or disables the numbers at once, checked here on txtDays.
    dialog.chkVersions()->setChecked(versions);
    QCOMPARE(dialog.txtDays()->isEnabled(), versions);
    dialog.txtKeep()->setValue(keep);
    dialog.txtDays()->setValue(days);
    dialog.chkVerify()->setChecked(verify);
    if (QTest::currentDataTag() == QLatin1String("switched on"))
        Shot(dialog, "backupdir-settings.png");
    dialog.Buttons()->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // Read back through the config the dialog wrote. No message box may have appeared.
    QCOMPARE(fx.config.ReadConfigString(VersionsSection, strDir), after);
    QCOMPARE(fx.prompter.Boxes().size(), 0);
}

// The configuration file cannot be written: the user is told the file error, the dialog
// stays open with what was typed, and a later save works.
void tst_VersionsWindow::FailedSaveKeepsTheDialogOpen()
{
    EngineFixture fx;
    const QString strDir = QStringLiteral("D:\\Backup");
    // Make the file exist first, then its folder unwritable: the save's temporary file
    // cannot be made.
    QVERIFY(fx.config.Ini().WriteString(QStringLiteral("Settings"), QStringLiteral("x"),
                                        QStringLiteral("1")));
    const QString strFolder = QFileInfo(fx.drives.ConfigHostPath()).path();
    // The owner can read and enter the folder but cannot create files in it.
    QVERIFY(QFile::setPermissions(strFolder, QFile::ReadOwner | QFile::ExeOwner));
    frmBackupDirSettings dialog(fx.config, fx.prompter, strDir);
    dialog.show();
    dialog.chkVersions()->setChecked(true);
    dialog.txtKeep()->setValue(7);
    // Cancel answers the error box. The dialog must still be shown afterwards, holding the 7 that
    // was typed.
    fx.prompter.Answer(Msg::Cancel);
    dialog.Buttons()->button(QDialogButtonBox::Ok)->click();
    QVERIFY(dialog.isVisible());
    QCOMPARE(fx.prompter.Boxes().size(), 1);
    QVERIFY(fx.prompter.Boxes().at(0).text.contains(QStringLiteral("70")) ||
            fx.prompter.Boxes().at(0).icon == int(Msg::Critical));
    QCOMPARE(dialog.txtKeep()->value(), 7);

    // With write permission back, the same dialog saves. A fresh ConfigFile reads from disk: 7
    // typed, 90 as loaded, verification off.
    QVERIFY(
        QFile::setPermissions(strFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    dialog.Buttons()->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(ConfigFile(fx.drives.ConfigHostPath()).ReadConfigString(VersionsSection, strDir),
             QStringLiteral("7,90,0"));
}

void tst_VersionsWindow::VersionsListNewestFirst()
{
    EngineFixture fx;
    const int i = EntryWithTwoVersions(fx);
    frmVersions dialog(fx.engine.Context, fx.Fields(i));
    QTreeWidget* pList = dialog.lstVersions();
    // With two versions shown newest first, row 0's date is one day before the clock's now, the
    // day of the second backup. Its size column holds 20, the byte length of "second draft,
    // longer".
    QCOMPARE(pList->topLevelItemCount(), 2);
    const QDateTime dtNewer = fx.clock.Now().addDays(-1);
    QVERIFY(pList->topLevelItem(0)->text(0) > pList->topLevelItem(1)->text(0));
    QVERIFY(
        pList->topLevelItem(0)->text(0).startsWith(dtNewer.toString(QStringLiteral("yyyy/M/d"))));
    QCOMPARE(pList->topLevelItem(0)->text(2), QStringLiteral("report.txt"));
    QVERIFY(pList->topLevelItem(0)->text(1).contains(QStringLiteral("20")));
    QVERIFY(dialog.cmdRestore()->isEnabled());
    // The empty-list label stays hidden while versions exist.
    QVERIFY(!dialog.findChild<QLabel*>(QStringLiteral("lblEmpty"))->isVisibleTo(&dialog));
    Shot(dialog, "versions-dialog.png");
}

void tst_VersionsWindow::RestoreChosenVersion()
{
    EngineFixture fx;
    const int i = EntryWithTwoVersions(fx);
    frmVersions dialog(fx.engine.Context, fx.Fields(i));
    // Row 1 is the older version, "first draft". OK answers the question box shown before the
    // restore.
    dialog.lstVersions()->setCurrentItem(dialog.lstVersions()->topLevelItem(1));
    fx.prompter.Answer(Msg::OK);
    dialog.cmdRestore()->click();
    QCOMPARE(Read(fx.drives.Host(QStringLiteral("C:\\Docs\\report.txt"))),
             QByteArray("first draft"));
    QCOMPARE(fx.prompter.Boxes().at(0).icon, int(Msg::Question));
}

// Opening gives the viewer a read-only copy, never the version itself. The test's
// platform opens nothing, so the user is told where the copy is.
void tst_VersionsWindow::OpenCopiesReadOnly()
{
    EngineFixture fx;
    const int i = EntryWithTwoVersions(fx);
    frmVersions dialog(fx.engine.Context, fx.Fields(i));
    fx.prompter.Answer(Msg::OK);
    // No row is set here, and the copy's content shows the newest version was used.
    dialog.cmdOpen()->click();
    QCOMPARE(fx.prompter.Boxes().size(), 1);
    const QString strText = fx.prompter.Boxes().at(0).text;
    // The box text holds the copy's host path from its first slash on.
    const QString strCopy = strText.mid(strText.indexOf(QLatin1Char('/')));
    QVERIFY(QFileInfo::exists(strCopy));
    QCOMPARE(Read(strCopy), QByteArray("second draft, longer"));
    QVERIFY(!QFileInfo(strCopy).isWritable());
    // The copy must be outside the test drives. It is made writable again only so it can be
    // deleted.
    QVERIFY(!strCopy.startsWith(fx.drives.Base()));
    QFile::setPermissions(strCopy, QFile::ReadOwner | QFile::WriteOwner);
    QDir(QFileInfo(strCopy).path()).removeRecursively();
}

void tst_VersionsWindow::RestoreHoldsTheLongCommand_data()
{
    QTest::addColumn<bool>("bOtherAtWork");
    QTest::newRow("nothing else at work") << false;
    QTest::newRow("a scheduled run at work") << true;
}

// The restore holds the long command from its question to its end, so the schedule's run
// cannot prune the version it is copying; and it waits its turn behind another command.
void tst_VersionsWindow::RestoreHoldsTheLongCommand()
{
    QFETCH(bool, bOtherAtWork);
    EngineFixture fx;
    const int i = EntryWithTwoVersions(fx);
    frmVersions dialog(fx.engine.Context, fx.Fields(i));
    dialog.lstVersions()->setCurrentItem(dialog.lstVersions()->topLevelItem(1));
    QList<bool> lstHeld;
    // Records, at every message box, whether a long command is held at that moment.
    fx.prompter.OnBox = [&] { lstHeld << LongCommand::Running(); };
    fx.prompter.Answer(Msg::OK);
    {
        // The optional lets the same code run with or without another long command held, releasing
        // it at the end of this scope, before the check below.
        std::optional<LongCommand> other;
        if (bOtherAtWork)
            other.emplace();
        dialog.cmdRestore()->click();
    }
    QVERIFY(!LongCommand::Running());
    QVERIFY(!lstHeld.isEmpty());
    QVERIFY(!lstHeld.contains(false));
    if (bOtherAtWork) {
        QCOMPARE(fx.prompter.Boxes().size(), 1);
        QCOMPARE(fx.prompter.Boxes().at(0).text, VxText("busy.longCommand"));
        // With another command held, the only box is the busy message. The source stays empty from
        // the last backup, so no restore ran, and lstHeld is true because of that other command.
        QCOMPARE(Read(fx.drives.Host(QStringLiteral("C:\\Docs\\report.txt"))), QByteArray());
    } else {
        QCOMPARE(Read(fx.drives.Host(QStringLiteral("C:\\Docs\\report.txt"))),
                 QByteArray("first draft"));
    }
}

// The read-only copy a viewer was given lives for as long as the program: when the window
// ends, nothing of it stays in the temporary folder.
void tst_VersionsWindow::OpenedCopyGoesWhenTheProgramEnds()
{
    EngineFixture fx;
    const int i = EntryWithTwoVersions(fx);
    // Declared outside the scope so the path outlives the dialog.
    QString strCopy;
    {
        frmVersions dialog(fx.engine.Context, fx.Fields(i));
        fx.prompter.Answer(Msg::OK);
        dialog.cmdOpen()->click();
        const QString strText = fx.prompter.Boxes().at(0).text;
        strCopy = strText.mid(strText.indexOf(QLatin1Char('/')));
    }
    // The copy must survive the dialog's destruction; only the program's end removes it.
    QVERIFY(QFileInfo::exists(strCopy));
    const QString strFolder = QFileInfo(strCopy).path();
    QVERIFY(QFileInfo(strFolder).fileName().startsWith(QStringLiteral("vaultrix-version-")));

    TestDrives drives{QStringLiteral("C;D")};
    Platform platform{drives.Table()};
    ScriptedPrompter prompter;
    TestClock clock;
    drives.MakeDir(QStringLiteral("D:\\Backup"));
    {
        QFile file(drives.ConfigHostPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A minimal catalogue with one backup folder and no entries is enough for the window to
        // load.
        file.write("[Settings]\nRecycle=1\n[BackupDir]\nDir0=D:\\Backup\n");
    }
    ConfigFile config(drives.ConfigHostPath());
    {
        frmMain window(platform, prompter, clock, config);
        QVERIFY(window.Form_Load());
        // Ending the window is what must remove the copy's folder.
        window.ExitProgram();
    }
    const bool bLeft = QFileInfo::exists(strFolder);
    // Removes a leftover folder before failing, so a failed run does not leave a read-only file in
    // the temporary folder.
    if (bLeft) {
        QFile::setPermissions(strCopy, QFile::ReadOwner | QFile::WriteOwner);
        QDir(strFolder).removeRecursively();
    }
    QVERIFY(!bLeft);
}

void tst_VersionsWindow::NoVersionsNothingToPress()
{
    // No version settings are written for D:\Backup, so the backup keeps no versions.
    EngineFixture fx;
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    fx.drives.WriteFile(QStringLiteral("C:\\a.txt"), "a");
    const int i = fx.AddEntry(QStringLiteral("a.txt"), QStringLiteral("C:\\a.txt"),
                              QStringLiteral("D:\\Backup"));
    fx.BackupEntry(i);
    frmVersions dialog(fx.engine.Context, fx.Fields(i));
    QCOMPARE(dialog.lstVersions()->topLevelItemCount(), 0);
    QVERIFY(!dialog.cmdRestore()->isEnabled());
    QVERIFY(!dialog.cmdOpen()->isEnabled());
    QVERIFY(dialog.findChild<QLabel*>(QStringLiteral("lblEmpty"))->isVisibleTo(&dialog));
}

// The window's two buttons rest while their list has no current item, and open their
// dialogs on the current item once it has one.
void tst_VersionsWindow::WindowButtonsOpenTheDialogs()
{
    TestDrives drives{QStringLiteral("C;D")};
    Platform platform{drives.Table()};
    ScriptedPrompter prompter;
    TestClock clock;
    drives.MakeDir(QStringLiteral("D:\\Backup"));
    drives.WriteFile(QStringLiteral("C:\\Docs\\a.txt"), "a");
    {
        QFile file(drives.ConfigHostPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Settings]\nRecycle=1\n[BackupDir]\nDir0=D:\\Backup\n");
    }
    ConfigFile config(drives.ConfigHostPath());
    frmMain window(platform, prompter, clock, config);
    QVERIFY(window.Form_Load());
    auto* pSettings = window.findChild<QPushButton*>(QStringLiteral("cmdBackupDirSettings"));
    auto* pVersions = window.findChild<QPushButton*>(QStringLiteral("cmdVersions"));
    auto* pDirs = window.findChild<QComboBox*>(QStringLiteral("cboBackupDirList"));
    QVERIFY(pSettings && pVersions && pDirs);
    // With no entries, the versions button is off. The settings button follows whether the folder
    // list has a current item.
    QVERIFY(!pVersions->isEnabled());
    pDirs->setCurrentIndex(-1);
    QVERIFY(!pSettings->isEnabled());
    pDirs->setCurrentIndex(0);
    QVERIFY(pSettings->isEnabled());

    QString strOpened;
    // click runs a modal dialog and returns only after it closes, so the closer is posted first as
    // a zero-delay timer. The timer fires inside the dialog's event loop, records the dialog's
    // object name and title, and rejects it.
    auto closeWhenOpen = [&strOpened] {
        QTimer::singleShot(0, [&strOpened] {
            if (auto* pDialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                strOpened = pDialog->objectName() + QLatin1Char(' ') + pDialog->windowTitle();
                pDialog->reject();
            }
        });
    };
    closeWhenOpen();
    pSettings->click();
    QVERIFY2(strOpened.startsWith(QStringLiteral("frmBackupDirSettings")), qPrintable(strOpened));
    QVERIFY(strOpened.contains(QStringLiteral("D:\\Backup")));

    // A drag-enter and then a drop of the source's host file onto the list window add one entry,
    // which enables the versions button.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(drives.Host(QStringLiteral("C:\\Docs\\a.txt")))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.picListWindow(), &enter);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.picListWindow(), &drop);
    QCOMPARE(window.lstHiddenList().Count(), 1);
    QVERIFY(pVersions->isEnabled());
    strOpened.clear();
    closeWhenOpen();
    pVersions->click();
    QVERIFY2(strOpened.startsWith(QStringLiteral("frmVersions")), qPrintable(strOpened));
    QVERIFY(strOpened.contains(QStringLiteral("a.txt")));
    // Ends the window before the test's drives and config go out of scope.
    window.ExitProgram();
}

QTEST_MAIN(tst_VersionsWindow)
#include "tst_VersionsWindow.moc"
