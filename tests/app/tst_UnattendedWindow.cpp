/*
 * Runs a scheduled backup in a real frmMain with no user present. The drives are C, D and a
 * removable E whose folder has been removed, and a TestClock starts two seconds before the
 * scheduled time. Session builds everything in member order, writes the configuration before
 * ConfigFile reads it, and closes the window first when it is destroyed. Tick stands in for the
 * window's timer by advancing the clock and calling its handler directly, so the run happens
 * without an event loop. The tests check that no message box appears, and look at the tooltip, the
 * run report, Retry, and how the schedule dialog handles saved versus running settings. Shoot
 * saves screenshots only when VX_SHOTS names a folder.
 */
#include "app/ScheduleStatus.h"
#include "app/frmMain.h"
#include "app/frmRunReport.h"
#include "config/ConfigFile.h"
#include "config/ErrorGuard.h"
#include "platform/Clock.h"
#include "platform/Platform.h"
#include "platform/ScriptedPrompter.h"
#include "schedule/RunReport.h"
#include "schedule/ScheduleRunner.h"
#include "schedule/frmSchedule.h"
#include "tests/support/TestDrives.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <memory>

// A scheduled run in the real main window with the backup stick unplugged: no box, the
// failed picture, the report window and its Retry.
class tst_UnattendedWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void FailedRunInTheWindow();
    void ReportWindowWithoutARun();
    void DialogShowsWhatWasSaved();

private:
    // Private home and runtime folder for the whole test object.
    QTemporaryDir m_home;
};

namespace {

// This is two seconds before the ScheduleTime of 10:30:00 in Config, so Tick(6) moves the clock
// past it.
const QDateTime Start(QDate(2024, 3, 5), QTime(10, 29, 58));

// a.txt is backed up to E (the drive that gets unplugged) and b.txt to D, which exists. The run
// therefore ends with one failure and one copy.
const QByteArray Config =
    "[Settings]\nRecycle=1\n[BackupDir]\nDir0=D:\\Backup\nDir1=E:\\Backup\n"
    "[Schedule]\nAction=2\nSaveOnceDate=2024/3/1\nScheduleOption=1\nEveryWeekday=3\n"
    "EveryMonthDay=5\nScheduleTime=10:30:00\nBackupDate=2024/3/4 10:30:00\n"
    "[BackupFile]\na.txt=<C:\\Docs\\a.txt>E:\\Backup|E:\\Backup\\Docs*?@\n"
    "b.txt=<C:\\Docs\\b.txt>D:\\Backup|D:\\Backup\\Docs*?@\n";

struct Session
{
    // ":removable" marks E as a removable drive in the test drive table.
    TestDrives drives{QStringLiteral("C;D;E:removable")};
    // Members are built in the order they are declared, so the drive table exists before platform
    // reads it.
    Platform platform{drives.Table()};
    ScriptedPrompter prompter;
    TestClock clock{Start};
    std::unique_ptr<ConfigFile> config;
    // window holds a reference to *config and is declared after it, so it is destroyed first.
    std::unique_ptr<frmMain> window;

    Session()
    {
        // State the program writes goes under the test drives' base folder; the destructor removes
        // the variable again.
        qputenv("XDG_STATE_HOME", (drives.Base() + QStringLiteral("/state")).toUtf8());
        drives.MakeDir(QStringLiteral("D:\\Backup"));
        drives.WriteFile(QStringLiteral("C:\\Docs\\a.txt"), "a");
        drives.WriteFile(QStringLiteral("C:\\Docs\\b.txt"), "b");
        QFile file(drives.ConfigHostPath());
        if (file.open(QIODevice::WriteOnly))
            file.write(Config);
        file.close();
        // The stick is unplugged: its folder is gone.
        QDir(drives.Root(QLatin1Char('E'))).removeRecursively();
        config = std::make_unique<ConfigFile>(drives.ConfigHostPath());
        window = std::make_unique<frmMain>(platform, prompter, clock, *config);
    }
    // Reads a fresh ConfigFile from disk, so it shows what was saved rather than the window's copy
    // in memory.
    QString Key(const QString& strSection, const QString& strKey) const
    {
        return ConfigFile(drives.ConfigHostPath()).ReadConfigString(strSection, strKey);
    }
    // Each step moves the clock one second. The handler is called only while Timer1 is active,
    // matching when the real timer would fire.
    void Tick(int intCount)
    {
        for (int i = 0; i < intCount; ++i) {
            clock.Advance(1);
            if (window->Timer1()->isActive())
                window->Timer1_Timer();
        }
    }
    // ExitProgram runs before the members are destroyed, while platform, clock and config still
    // exist.
    ~Session()
    {
        if (window)
            window->ExitProgram();
        qunsetenv("XDG_STATE_HOME");
    }
};

// Saves a picture of the widget for the guide when VX_SHOTS names a folder.
void Shoot(QWidget* pWidget, const char* pszName)
{
    // With the variable unset or empty, nothing is shown, so normal runs never put windows on
    // screen.
    const QString strFolder = qEnvironmentVariable("VX_SHOTS");
    if (strFolder.isEmpty())
        return;
    pWidget->show();
    // The grab waits until the window is exposed on screen.
    QTest::qWaitForWindowExposed(pWidget);
    pWidget->grab().save(strFolder + QLatin1Char('/') + QLatin1String(pszName));
}

} // namespace

void tst_UnattendedWindow::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_home.isValid());
    qputenv("HOME", m_home.path().toUtf8());
    // The runtime folder also goes to the private home, so the window's per-user runtime files
    // stay out of the real session.
    qputenv("XDG_RUNTIME_DIR", m_home.path().toUtf8());
}

void tst_UnattendedWindow::FailedRunInTheWindow()
{
    Session session;
    // Form_Load must succeed before any tick; it loads the configuration the timer works from.
    QVERIFY(session.window->Form_Load());
    // Six ticks take the clock from 10:29:58 to 10:30:04, past the scheduled 10:30:00.
    session.Tick(6);
    // The scripted prompter fails the test on any box.
    QVERIFY(session.prompter.Boxes().isEmpty());
    const QString strTip = session.window->imgDisplay()->toolTip();
    // The argument is 1 because only a.txt failed.
    QCOMPARE(strTip, VxText("unattended.failedTip").arg(1));
    // Resource 188 is the tip once nothing has failed, as the last check shows; here it must
    // differ.
    QVERIFY(strTip != LoadResString(188));
    Shoot(session.window.get(), "failed-indicator.png");

    ScheduleStatus& schedule = session.window->Schedule();
    schedule.ShowRunReport();
    frmRunReport* pReport = schedule.RunReportWindow();
    QVERIFY(pReport);
    QTreeWidget* pList = pReport->lstEntries();
    // Rows follow the configuration's order: a.txt first (failed, with the error text
    // FileErrorText gives for 71), then b.txt (copied).
    QCOMPARE(pList->topLevelItemCount(), 2);
    QCOMPARE(pList->topLevelItem(0)->text(0), QStringLiteral("a.txt"));
    QCOMPARE(pList->topLevelItem(0)->text(1), VxText("unattended.failed"));
    QVERIFY(pList->topLevelItem(0)->text(2).contains(FileErrorText(71)));
    QCOMPARE(pList->topLevelItem(1)->text(1), VxText("unattended.copied"));
    // Retry is on because at least one entry failed.
    QVERIFY(pReport->cmdRetry()->isEnabled());
    Shoot(pReport, "run-report.png");

    // The stick is back; Retry copies what failed, still without a box.
    QDir().mkpath(session.drives.Root(QLatin1Char('E')) + QStringLiteral("/Backup"));
    QTest::mouseClick(pReport->cmdRetry(), Qt::LeftButton);
    QVERIFY(session.prompter.Boxes().isEmpty());
    QCOMPARE(pList->topLevelItem(0)->text(1), VxText("unattended.copied"));
    // With nothing left failed, Retry turns off.
    QVERIFY(!pReport->cmdRetry()->isEnabled());
    QVERIFY(QFile::exists(session.drives.Root(QLatin1Char('E')) +
                          QStringLiteral("/Backup/Docs/a.txt")));
    QCOMPARE(session.window->imgDisplay()->toolTip(), LoadResString(188));
}

void tst_UnattendedWindow::ReportWindowWithoutARun()
{
    Session session;
    QVERIFY(session.window->Form_Load());
    session.window->Schedule().ShowRunReport();
    frmRunReport* pReport = session.window->Schedule().RunReportWindow();
    QVERIFY(pReport);
    // With no run there are no rows, so Retry stays off.
    QCOMPARE(pReport->lstEntries()->topLevelItemCount(), 0);
    QVERIFY(!pReport->cmdRetry()->isEnabled());
}

void tst_UnattendedWindow::DialogShowsWhatWasSaved()
{
    Session session;
    QVERIFY(session.window->Form_Load());
    const QString strLoadedCaption = session.window->lblSchedule()->text();
    bool bFirstShown = false;
    // The single shot fires inside the modal dialog's own event loop, since mnuSchedule_Click
    // blocks until it closes. If some other widget is modal, the flag stays false and the check
    // after the call fails.
    QTimer::singleShot(0, [&] {
        auto* pDialog = qobject_cast<frmSchedule*>(QApplication::activeModalWidget());
        if (!pDialog)
            return;
        bFirstShown = true;
        // The dialog opens showing the settings loaded from Config.
        QVERIFY(pDialog->optSchedule(1)->isChecked());
        QVERIFY(pDialog->chkMissedRuns()->isChecked());
        pDialog->optSchedule(2)->click();
        pDialog->chkMissedRuns()->setChecked(false);
        // SaveSchedule writes the new choices to the file before the dialog closes.
        QVERIFY(pDialog->SaveSchedule());
        pDialog->accept();
    });
    session.window->Schedule().mnuSchedule_Click();
    QVERIFY(bFirstShown);
    QCOMPARE(session.Key(QStringLiteral("Schedule"), QStringLiteral("ScheduleOption")),
             QStringLiteral("2"));
    QCOMPARE(session.Key(QStringLiteral("Unattended"), QStringLiteral("MissedRuns")),
             QStringLiteral("0"));
    // The timer keeps the loaded schedule until the next start, and the caption says so.
    QCOMPARE(session.window->Schedule().Runner().State().Settings.ScheduleOption, 1);
    QCOMPARE(session.window->lblSchedule()->text(),
             strLoadedCaption + QLatin1Char(' ') + VxText("unattended.savedNextStart"));

    bool bSecondShown = false;
    // The reopened dialog must show the saved values, not the running ones; reject closes it
    // without saving again.
    QTimer::singleShot(0, [&] {
        auto* pDialog = qobject_cast<frmSchedule*>(QApplication::activeModalWidget());
        if (!pDialog)
            return;
        bSecondShown = true;
        QVERIFY(pDialog->optSchedule(2)->isChecked());
        QVERIFY(!pDialog->chkMissedRuns()->isChecked());
        pDialog->reject();
    });
    session.window->Schedule().mnuSchedule_Click();
    QVERIFY(bSecondShown);
    QVERIFY(session.prompter.Boxes().isEmpty());
}

// QTEST_MAIN creates a QApplication, which the real widgets need.
QTEST_MAIN(tst_UnattendedWindow)
#include "tst_UnattendedWindow.moc"
