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

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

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
    void ScheduleButtonOnEmptyCatalogue();
    void ScheduleButtonSavesCatalogueFirst();

private:
    QTemporaryDir m_home;
};

namespace {

const QDateTime Start(QDate(2024, 3, 5), QTime(10, 29, 58));

QByteArray DailyAt1030(const QByteArray& action)
{
    return "[Schedule]\nAction=" + action +
           "\nSaveOnceDate=2024/3/1\nScheduleOption=1\nEveryWeekday=3\nEveryMonthDay=5\n"
           "ScheduleTime=10:30:00\nBackupDate=2024/3/4 10:30:00\n";
}

struct Session
{
    TestDrives drives{QStringLiteral("C;D")};
    Platform platform{drives.Table()};
    ScriptedPrompter prompter;
    TestClock clock{Start};
    std::unique_ptr<ConfigFile> config;
    std::unique_ptr<frmMain> window;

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
    QString Key(const QString& strSection, const QString& strKey) const
    {
        return ConfigFile(drives.ConfigHostPath()).ReadConfigString(strSection, strKey);
    }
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

const QByteArray TickedEntry =
    "[BackupFile]\na.txt=<C:\\Docs\\a.txt>D:\\Backup|D:\\Backup\\Docs*?@\n";

} // namespace

void tst_ScheduleWiring::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_home.isValid());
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
    session.Load(config + TickedEntry);
    QCOMPARE(session.window->lblSchedule()->text(), strCaption);
    QCOMPARE(session.window->imgDisplay()->toolTip(), LoadResString(intTip));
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
        session.Tick(10);
    }
    QCOMPARE(session.Key(QStringLiteral("Schedule"), QStringLiteral("BackupDate")),
             QStringLiteral("2024/3/4 10:30:00"));
    QVERIFY(!QFile::exists(session.drives.Host(QStringLiteral("D:\\Backup\\Docs\\a.txt"))));
    session.Tick(1);
    QCOMPARE(session.Key(QStringLiteral("Schedule"), QStringLiteral("BackupDate")),
             QStringLiteral("2024/3/5 10:30:09"));
    QVERIFY(QFile::exists(session.drives.Host(QStringLiteral("D:\\Backup\\Docs\\a.txt"))));
    QVERIFY(session.window->lstHiddenList().Record(0).endsWith(QLatin1Char('@')));
}

void tst_ScheduleWiring::ScheduleButtonOnEmptyCatalogue()
{
    Session session;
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
    QTimer::singleShot(0, [&] {
        auto* pDialog = qobject_cast<frmSchedule*>(QApplication::activeModalWidget());
        bShown = pDialog != nullptr;
        strSavedBeforeShown = session.Key(QStringLiteral("BackupFile"), QStringLiteral("b.txt"));
        if (pDialog)
            pDialog->reject();
    });
    session.window->Toolbar1_ButtonClick(6);
    QVERIFY(bShown);
    QCOMPARE(strSavedBeforeShown, QStringLiteral("<C:\\Docs\\b.txt>D:\\Backup|D:\\Backup\\Docs*?"));
    QCOMPARE(session.prompter.Boxes().size(), 0);
}

QTEST_MAIN(tst_ScheduleWiring)
#include "tst_ScheduleWiring.moc"
