/*
 * Checks how the main window's schedule timer works together with its other commands: the caption
 * and tooltips after load, that ticks during a long command, a question, a copy or a pause start
 * no run, that the day's run comes at the first tick after, that the timer rests while the modify
 * tool is open, that a user command started during the run is refused, and what the schedule
 * button does. A Session writes a daily 10:30:00 schedule whose last run is the previous day, and
 * starts a TestClock two seconds before that time. Tick advances the clock a second at a time and
 * calls Timer1_Timer by hand while the timer is active. ProgressPlatform lets a test run code in
 * the middle of a copy, and the prompter's OnBox hook does the same in the middle of a question.
 */
#include "app/MainToolbar.h"
#include "app/ScheduleStatus.h"
#include "app/frmMain.h"
#include "config/ConfigFile.h"
#include "engine/LongCommand.h"
#include "platform/Clock.h"
#include "platform/Platform.h"
#include "platform/ScriptedPrompter.h"
#include "schedule/ScheduleRunner.h"
#include "schedule/frmSchedule.h"
#include "tests/support/TestDrives.h"
#include "tool/ModifyToolHost.h"
#include "tool/frmModify.h"

#include <QApplication>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

// The schedule in the real main window: what the load shows, the timer's ticks, and the
// toolbar's schedule button.
class tst_ScheduleWiring : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void CaptionAfterLoad_data();
    void CaptionAfterLoad();
    void TickDuringLongCommandStartsNothing();
    void RunWaitsForTheCommand_data();
    void RunWaitsForTheCommand();
    void RunAtFirstTickAfterTheAttributeTool();
    void UserCommandDuringTheRunIsRefused_data();
    void UserCommandDuringTheRunIsRefused();
    void ScheduleButtonOnEmptyCatalogue();
    void ScheduleButtonSavesCatalogueFirst();

private:
    // Kept for the whole test object; initTestCase points HOME and XDG_RUNTIME_DIR inside it.
    QTemporaryDir m_home;
};

namespace {

// Two seconds before DailyAt1030's ScheduleTime, on the day after its BackupDate.
const QDateTime Start(QDate(2024, 3, 5), QTime(10, 29, 58));

// Action "2" gives the daily caption and an active timer, and "0" the same display as having no
// section at all. BackupDate is the previous run, so a run is due once the clock passes 10:30:00
// on Start's day.
QByteArray DailyAt1030(const QByteArray& action)
{
    return "[Schedule]\nAction=" + action +
           "\nSaveOnceDate=2024/3/1\nScheduleOption=1\nEveryWeekday=3\nEveryMonthDay=5\n"
           "ScheduleTime=10:30:00\nBackupDate=2024/3/4 10:30:00\n";
}

// A platform whose shell operations report progress, as the desktop's do: the window
// handles events (a timer's tick among them) while a copy runs.
class ProgressPlatform : public Platform
{
public:
    using Platform::Platform;

    // Runs once, at the first progress report after it is set.
    std::function<void()> fnDuringCopy;

    // The count argument is ignored; each operation gets a Progress that reports back to this
    // platform.
    std::unique_ptr<OperationProgress> CreateProgress(int) override
    {
        return std::make_unique<Progress>(*this);
    }

private:
    class Progress : public OperationProgress
    {
    public:
        explicit Progress(ProgressPlatform& platform) : m_platform(platform) {}
        void Update(qint64, qint64, qint64, qint64, const QString&) override
        {
            // std::exchange empties fnDuringCopy before calling it, so the hook runs once even
            // when it starts copies of its own or more reports follow.
            if (auto fn = std::exchange(m_platform.fnDuringCopy, nullptr))
                fn();
        }
        // Never cancelled, so each copy runs to its end.
        bool Cancelled() const override { return false; }

    private:
        ProgressPlatform& m_platform;
    };
};

struct Session
{
    TestDrives drives{QStringLiteral("C;D")};
    ProgressPlatform platform{drives.Table()};
    ScriptedPrompter prompter;
    TestClock clock{Start};
    std::unique_ptr<ConfigFile> config;
    std::unique_ptr<frmMain> window;

    // QVERIFY inside this helper returns only from Load; QTest records the failure, but the
    // calling test keeps running after it.
    void Load(const QByteArray& text)
    {
        drives.MakeDir(QStringLiteral("D:\\Backup"));
        drives.WriteFile(QStringLiteral("C:\\Docs\\a.txt"), "a");
        QFile file(drives.ConfigHostPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Settings]\nRecycle=1\n[BackupDir]\nDir0=D:\\Backup\n" + text);
        file.close();
        config = std::make_unique<ConfigFile>(drives.ConfigHostPath());
        window = std::make_unique<frmMain>(platform, prompter, clock, *config);
        QVERIFY(window->Form_Load());
    }
    // A fresh ConfigFile each call, so the result is what the window has written to disk, not what
    // it holds in memory.
    QString Key(const QString& strSection, const QString& strKey) const
    {
        return ConfigFile(drives.ConfigHostPath()).ReadConfigString(strSection, strKey);
    }
    void Drop(const QString& strDosPath)
    {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(drives.Host(strDosPath))});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(window->picListWindow(), &enter);
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window->picListWindow(), &drop);
    }
    // No real time passes: each step moves the clock one second and fires the slot only while the
    // timer is active, as a stopped timer would not fire. From Start at 10:29:58, Tick(10) ends at
    // 10:30:08 and one more tick comes at 10:30:09.
    void Tick(int intCount)
    {
        for (int i = 0; i < intCount; ++i) {
            clock.Advance(1);
            if (window->Timer1()->isActive())
                window->Timer1_Timer();
        }
    }
    ~Session()
    {
        if (window)
            window->ExitProgram();
    }
};

// One catalogue entry for C:\Docs\a.txt backed up under D:\Backup\Docs; the record's form is used
// verbatim, and after a run the record is checked to still end with '@'.
const QByteArray TickedEntry =
    "[BackupFile]\na.txt=<C:\\Docs\\a.txt>D:\\Backup|D:\\Backup\\Docs*?@\n";

} // namespace

void tst_ScheduleWiring::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_home.isValid());
    // Paths that the platform derives from these variables fall inside m_home for the whole run.
    qputenv("HOME", m_home.path().toUtf8());
    qputenv("XDG_RUNTIME_DIR", m_home.path().toUtf8());
}

void tst_ScheduleWiring::CaptionAfterLoad_data()
{
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QString>("strCaption");
    QTest::addColumn<int>("intTip");
    QTest::addColumn<bool>("bTimer");
    QTest::newRow("no schedule section") << QByteArray() << LoadResString(187) << 113 << false;
    QTest::newRow("daily") << DailyAt1030("2") << LoadResString(177) + " 10:30:00" << 189 << true;
    QTest::newRow("daily, switched off") << DailyAt1030("0") << LoadResString(187) << 113 << false;
}

void tst_ScheduleWiring::CaptionAfterLoad()
{
    QFETCH(QByteArray, config);
    QFETCH(QString, strCaption);
    QFETCH(int, intTip);
    QFETCH(bool, bTimer);
    Session session;
    // The entry is appended so that the list is never empty at load.
    session.Load(config + TickedEntry);
    QCOMPARE(session.window->lblSchedule()->text(), strCaption);
    QCOMPARE(session.window->imgDisplay()->toolTip(), LoadResString(intTip));
    // The label's tooltip is the same whatever the schedule.
    QCOMPARE(session.window->lblSchedule()->toolTip(), LoadResString(114));
    QCOMPARE(session.window->Timer1()->isActive(), bTimer);
}

void tst_ScheduleWiring::TickDuringLongCommandStartsNothing()
{
    Session session;
    session.Load(DailyAt1030("2") + TickedEntry);
    {
        // A restore or delete of every entry still at work.
        const LongCommand restoring;
        // The guard is alive for all ten ticks, 10:29:59 to 10:30:08, past the set time, yet
        // neither the stamp nor the copy changes.
        session.Tick(10);
    }
    QCOMPARE(session.Key(QStringLiteral("Schedule"), QStringLiteral("BackupDate")),
             QStringLiteral("2024/3/4 10:30:00"));
    QVERIFY(!QFile::exists(session.drives.Host(QStringLiteral("D:\\Backup\\Docs\\a.txt"))));
    // The first tick after the guard ends runs the backup and stamps its own time, 10:30:09.
    session.Tick(1);
    QCOMPARE(session.Key(QStringLiteral("Schedule"), QStringLiteral("BackupDate")),
             QStringLiteral("2024/3/5 10:30:09"));
    QVERIFY(QFile::exists(session.drives.Host(QStringLiteral("D:\\Backup\\Docs\\a.txt"))));
    QVERIFY(session.window->lstHiddenList().Record(0).endsWith(QLatin1Char('@')));
}

namespace {

// When a command's timer ticks come: at its first question, at its first copy, or at the
// first events it handles (the pauses between its steps).
enum Moment { AtQuestion, AtCopy, AtPause };

QByteArray ReadFile(const QString& strHostPath)
{
    QFile file(strHostPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

// A row's expected copy of "bad" means the user's own command copied the damaged source;
// "<missing>" means the copy was deleted.
void tst_ScheduleWiring::RunWaitsForTheCommand_data()
{
    QTest::addColumn<QString>("strCommand");
    QTest::addColumn<int>("intMoment");
    // What the source and its copy hold when the command ends ("" is not looked at).
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QByteArray>("copy");
    // The source was damaged after its good copy was made; the restore must bring back
    // the good copy, not one the scheduled run made of the damage meanwhile.
    QTest::newRow("restore row, its question")
        << "restore" << int(AtQuestion) << QByteArray("good") << QByteArray("good");
    QTest::newRow("restore row, its copy")
        << "restore" << int(AtCopy) << QByteArray("good") << QByteArray("good");
    QTest::newRow("restore all, its question")
        << "restore all" << int(AtQuestion) << QByteArray("good") << QByteArray("good");
    QTest::newRow("backup row") << "backup" << int(AtPause) << QByteArray("bad")
                                << QByteArray("bad");
    QTest::newRow("delete row, its question")
        << "delete" << int(AtQuestion) << QByteArray("bad") << QByteArray("<missing>");
    QTest::newRow("delete all, its question")
        << "delete all" << int(AtQuestion) << QByteArray("bad") << QByteArray("<missing>");
    QTest::newRow("remove all, its question")
        << "remove all" << int(AtQuestion) << QByteArray("bad") << QByteArray();
    QTest::newRow("delete backup folder, its question")
        << "delete backup folder" << int(AtQuestion) << QByteArray("bad") << QByteArray();
    QTest::newRow("drop, its immediate backup")
        << "drop" << int(AtCopy) << QByteArray("bad") << QByteArray("good");
    QTest::newRow("key-in panel, making the folder")
        << "key-in folder" << int(AtPause) << QByteArray("bad") << QByteArray("good");
}

void tst_ScheduleWiring::RunWaitsForTheCommand()
{
    QFETCH(QString, strCommand);
    QFETCH(int, intMoment);
    QFETCH(QByteArray, source);
    QFETCH(QByteArray, copy);
    Session session;
    session.Load(DailyAt1030("2") + TickedEntry);
    const QString strSource = session.drives.Host(QStringLiteral("C:\\Docs\\a.txt"));
    const QString strCopy = session.drives.Host(QStringLiteral("D:\\Backup\\Docs\\a.txt"));
    // A good copy, then the source damaged.
    session.drives.WriteFile(QStringLiteral("C:\\Docs\\a.txt"), "good");
    // The good copy comes from the user's backup before any tick, so the stamp is still the
    // previous day's.
    QTest::mouseClick(session.window->Row(0).cmdBackup, Qt::LeftButton);
    QCOMPARE(ReadFile(strCopy), QByteArray("good"));
    session.drives.WriteFile(QStringLiteral("C:\\Docs\\a.txt"), "bad");
    // Setting the archive bit marks the source as changed, so a run would copy the damage.
    session.platform.SetArchiveBit(QStringLiteral("C:\\Docs\\a.txt"));
    const QString strStamp = session.Key(QStringLiteral("Schedule"), QStringLiteral("BackupDate"));
    QCOMPARE(strStamp, QStringLiteral("2024/3/4 10:30:00"));

    // The ticks that pass the set time while the command is at work.
    bool bInside = false;
    bool bTickedInside = false;
    const auto ticks = [&] {
        bTickedInside = bInside;
        session.Tick(10);
    };
    switch (intMoment) {
    case AtQuestion: {
        // Only the first box ticks; later boxes, such as the restore's note, pass without ticks.
        bool bFirst = true;
        session.prompter.OnBox = [&] {
            if (std::exchange(bFirst, false))
                ticks();
        };
        break;
    }
    case AtCopy:
        session.platform.fnDuringCopy = ticks;
        break;
    default:
        // A zero-delay timer fires only when events are processed, here during the command's
        // pauses between steps.
        QTimer::singleShot(0, ticks);
        break;
    }
    // "delete backup folder" starts with "delete", so it also gets its one OK here.
    if (strCommand.startsWith(QLatin1String("restore")) ||
        strCommand.startsWith(QLatin1String("delete")) || strCommand == QLatin1String("remove all"))
        session.prompter.Answer(Msg::OK);
    // The restore tells where it set the damaged source aside.
    if (strCommand.startsWith(QLatin1String("restore")))
        session.prompter.Answer(Msg::OK);
    // With immediate save on, the dropped b.txt is backed up inside the drop itself.
    if (strCommand == QLatin1String("drop")) {
        session.window->chkImmediateSave()->setChecked(true);
        session.drives.WriteFile(QStringLiteral("C:\\Docs\\b.txt"), "b");
    }
    // The key-in panel is opened and filled before bInside is set; cmdKeyinPath_Click below is the
    // step under test.
    if (strCommand == QLatin1String("key-in folder")) {
        session.window->cmdKeyinBackupDir_Click();
        session.window->SetKeyinText(QStringLiteral("D:\\Backup2"));
    }

    bInside = true;
    if (strCommand == QLatin1String("restore"))
        QTest::mouseClick(session.window->Row(0).cmdRestore, Qt::LeftButton);
    else if (strCommand == QLatin1String("restore all"))
        session.window->Toolbar1_ButtonClick(3);
    else if (strCommand == QLatin1String("backup"))
        QTest::mouseClick(session.window->Row(0).cmdBackup, Qt::LeftButton);
    else if (strCommand == QLatin1String("delete"))
        QTest::mouseClick(session.window->Row(0).cmdDelete, Qt::LeftButton);
    else if (strCommand == QLatin1String("delete all"))
        session.window->Toolbar1_ButtonClick(4);
    else if (strCommand == QLatin1String("remove all"))
        QTest::mouseClick(session.window->findChild<QPushButton*>(QStringLiteral("cmdRemoveAll")),
                          Qt::LeftButton);
    else if (strCommand == QLatin1String("delete backup folder"))
        QTest::mouseClick(
            session.window->findChild<QPushButton*>(QStringLiteral("cmdDeleteBackupdir")),
            Qt::LeftButton);
    else if (strCommand == QLatin1String("drop"))
        session.Drop(QStringLiteral("C:\\Docs\\b.txt"));
    else if (strCommand == QLatin1String("key-in folder"))
        session.window->cmdKeyinPath_Click(0);
    bInside = false;

    // Fails when the chosen hook never fired, or fired only after the command returned.
    QVERIFY(bTickedInside);
    QCOMPARE(session.prompter.Unexpected(), 0);
    if (!source.isEmpty())
        QCOMPARE(ReadFile(strSource), source);
    if (!copy.isEmpty())
        QCOMPARE(ReadFile(strCopy), copy);
    // No run in the middle of the command.
    QCOMPARE(session.Key(QStringLiteral("Schedule"), QStringLiteral("BackupDate")), strStamp);
    if (strCommand == QLatin1String("key-in folder"))
        QVERIFY(session.window->BackupDirItems().contains(QStringLiteral("D:\\Backup2")));
    if (strCommand == QLatin1String("drop"))
        QCOMPARE(ReadFile(session.drives.Host(QStringLiteral("D:\\Backup\\Docs\\b.txt"))),
                 QByteArray("b"));

    // The day's run at the first tick after the command, and only then.
    const QString strRun = DateTimeText(session.clock.Now().addSecs(1));
    session.Tick(1);
    QCOMPARE(session.Key(QStringLiteral("Schedule"), QStringLiteral("BackupDate")), strRun);
    // Thirty more ticks past the run leave the stamp alone: one run a day.
    session.Tick(30);
    QCOMPARE(session.Key(QStringLiteral("Schedule"), QStringLiteral("BackupDate")), strRun);
    QCOMPARE(session.prompter.Unexpected(), 0);
}

void tst_ScheduleWiring::RunAtFirstTickAfterTheAttributeTool()
{
    Session session;
    session.Load(DailyAt1030("2") + TickedEntry);
    // The ticks before the first check, then the tool opened.
    session.Tick(3);
    // Button 5 opens the modify tool, and with it open the timer is stopped, so Tick calls
    // nothing.
    session.window->Toolbar1_ButtonClick(5);
    ModifyToolHost& tool = *session.window->ModifyTool();
    QVERIFY(tool.IsOpen());
    QVERIFY(!session.window->Timer1()->isActive());
    // The tool stays open over the set time; the timer rests meanwhile.
    session.Tick(600);
    QCOMPARE(session.Key(QStringLiteral("Schedule"), QStringLiteral("BackupDate")),
             QStringLiteral("2024/3/4 10:30:00"));
    tool.Window()->close();
    // The tool may report closed only after events are processed, so QTRY_VERIFY spins the event
    // loop until it does.
    QTRY_VERIFY(!tool.IsOpen());
    QVERIFY(session.window->Timer1()->isActive());
    const QString strRun = DateTimeText(session.clock.Now().addSecs(1));
    session.Tick(1);
    QCOMPARE(session.Key(QStringLiteral("Schedule"), QStringLiteral("BackupDate")), strRun);
    QVERIFY(QFile::exists(session.drives.Host(QStringLiteral("D:\\Backup\\Docs\\a.txt"))));
}

void tst_ScheduleWiring::UserCommandDuringTheRunIsRefused_data()
{
    QTest::addColumn<QString>("strCommand");
    QTest::newRow("backup row") << "backup";
    QTest::newRow("restore row") << "restore";
    QTest::newRow("delete row") << "delete";
    QTest::newRow("backup all") << "backup all";
    QTest::newRow("restore all") << "restore all";
    QTest::newRow("delete all") << "delete all";
    QTest::newRow("remove all") << "remove all";
    QTest::newRow("drop") << "drop";
}

// A command the user starts while the scheduled run copies (the window handles events
// meanwhile) is refused with a word why, and changes nothing: it never runs alongside.
void tst_ScheduleWiring::UserCommandDuringTheRunIsRefused()
{
    QFETCH(QString, strCommand);
    Session session;
    session.Load(DailyAt1030("2") + TickedEntry);
    const QString strSource = session.drives.Host(QStringLiteral("C:\\Docs\\a.txt"));
    const QString strCopy = session.drives.Host(QStringLiteral("D:\\Backup\\Docs\\a.txt"));
    // A copy to restore or delete, then a change for the run to copy.
    QTest::mouseClick(session.window->Row(0).cmdBackup, Qt::LeftButton);
    QCOMPARE(ReadFile(strCopy), QByteArray("a"));
    session.drives.WriteFile(QStringLiteral("C:\\Docs\\a.txt"), "changed");
    session.platform.SetArchiveBit(QStringLiteral("C:\\Docs\\a.txt"));
    // b.txt exists and immediate save is on, so an accepted drop would copy it at once; its copy
    // stays absent.
    session.drives.WriteFile(QStringLiteral("C:\\Docs\\b.txt"), "b");
    session.window->chkImmediateSave()->setChecked(true);
    QList<ScriptedPrompter::Box> lstBoxes;
    QByteArray sourceThen;
    bool bRan = false;
    // Runs at the scheduled run's first progress report, so the user's command starts while the
    // run's copy is under way.
    session.platform.fnDuringCopy = [&] {
        bRan = true;
        sourceThen = ReadFile(strSource);
        // Boxes shown before the command are left out; only those it raised are kept.
        const int intBefore = session.prompter.Boxes().size();
        if (strCommand == QLatin1String("backup"))
            QTest::mouseClick(session.window->Row(0).cmdBackup, Qt::LeftButton);
        else if (strCommand == QLatin1String("restore"))
            QTest::mouseClick(session.window->Row(0).cmdRestore, Qt::LeftButton);
        else if (strCommand == QLatin1String("delete"))
            QTest::mouseClick(session.window->Row(0).cmdDelete, Qt::LeftButton);
        else if (strCommand == QLatin1String("backup all"))
            session.window->Toolbar1_ButtonClick(2);
        else if (strCommand == QLatin1String("restore all"))
            session.window->Toolbar1_ButtonClick(3);
        else if (strCommand == QLatin1String("delete all"))
            session.window->Toolbar1_ButtonClick(4);
        else if (strCommand == QLatin1String("remove all"))
            QTest::mouseClick(
                session.window->findChild<QPushButton*>(QStringLiteral("cmdRemoveAll")),
                Qt::LeftButton);
        else if (strCommand == QLatin1String("drop"))
            session.Drop(QStringLiteral("C:\\Docs\\b.txt"));
        lstBoxes = session.prompter.Boxes().mid(intBefore);
    };
    // Ten ticks from 10:29:58 cross the set time and start the run that fires the hook.
    session.Tick(10);
    QVERIFY(bRan);
    // One box, the busy message, and nothing else from the refused command.
    QCOMPARE(lstBoxes.size(), 1);
    QCOMPARE(lstBoxes.first().text, VxText("busy.longCommand"));
    // The run went on to its end, over the entries it had.
    QVERIFY(session.Key(QStringLiteral("Schedule"), QStringLiteral("BackupDate"))
                .startsWith(QStringLiteral("2024/3/5 10:30:")));
    QCOMPARE(sourceThen, QByteArray("changed"));
    // The run copied the changed source, and the refused restore did not put the older copy back.
    QCOMPARE(ReadFile(strCopy), sourceThen);
    QCOMPARE(ReadFile(strSource), sourceThen);
    // Neither the drop nor remove all changed the list.
    QCOMPARE(session.window->lstHiddenList().Count(), 1);
    QVERIFY(!QFile::exists(session.drives.Host(QStringLiteral("D:\\Backup\\Docs\\b.txt"))));
}

void tst_ScheduleWiring::ScheduleButtonOnEmptyCatalogue()
{
    Session session;
    // Without TickedEntry the catalogue is empty, and button 6 answers with a single critical box
    // instead of the dialog.
    session.Load(DailyAt1030("0"));
    session.window->Toolbar1_ButtonClick(6);
    QCOMPARE(session.prompter.Boxes().size(), 1);
    QCOMPARE(session.prompter.Boxes().first().text, LoadResString(201));
    QCOMPARE(session.prompter.Boxes().first().icon, int(Msg::Critical));
}

void tst_ScheduleWiring::ScheduleButtonSavesCatalogueFirst()
{
    Session session;
    session.Load(DailyAt1030("2") + TickedEntry);
    // An entry the file does not hold yet, as after a drop with the key written later.
    session.window->lstHiddenList().Append(
        QStringLiteral("b.txt<C:\\Docs\\b.txt>D:\\Backup|D:\\Backup\\Docs*?"));
    QString strSavedBeforeShown;
    bool bShown = false;
    // Runs once the modal dialog's event loop starts; it reads the key from disk at that moment,
    // then rejects the dialog so the button's call can return.
    QTimer::singleShot(0, [&] {
        auto* pDialog = qobject_cast<frmSchedule*>(QApplication::activeModalWidget());
        bShown = pDialog != nullptr;
        strSavedBeforeShown = session.Key(QStringLiteral("BackupFile"), QStringLiteral("b.txt"));
        if (pDialog)
            pDialog->reject();
    });
    session.window->Toolbar1_ButtonClick(6);
    QVERIFY(bShown);
    // The saved value is the record without its leading "b.txt" key.
    QCOMPARE(strSavedBeforeShown, QStringLiteral("<C:\\Docs\\b.txt>D:\\Backup|D:\\Backup\\Docs*?"));
    QCOMPARE(session.prompter.Boxes().size(), 0);
}

// QTEST_MAIN makes main with a QApplication; the moc include is needed for the Q_OBJECT class in
// this file.
QTEST_MAIN(tst_ScheduleWiring)
#include "tst_ScheduleWiring.moc"
