#include "app/FolderStateRunner.h"
#include "app/LiveRowStates.h"
#include "app/SourceWatcher.h"
#include "app/frmMain.h"
#include "config/Catalogue.h"
#include "config/ConfigFile.h"
#include "platform/Clock.h"
#include "platform/Platform.h"
#include "platform/ScriptedPrompter.h"
#include "tests/support/TestDrives.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>

#include <fcntl.h>
#include <unistd.h>

#include <memory>

namespace {

// Changes are seen within this time, without a click.
constexpr int SeenWithinMs = 2000;

void WriteInPlace(const QString& strHost, const QByteArray& data)
{
    QFile file(strHost);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(data), data.size());
}

// A main window on a drive table of temporary folders, with D:\Backup as its backup folder.
struct Session
{
    TestDrives drives{QStringLiteral("C;D")};
    Platform platform{drives.Table()};
    ScriptedPrompter prompter;
    TestClock clock;
    std::unique_ptr<ConfigFile> config;
    std::unique_ptr<frmMain> window;

    Session()
    {
        drives.MakeDir(QStringLiteral("D:\\Backup"));
        QFile file(drives.ConfigHostPath());
        if (file.open(QIODevice::WriteOnly))
            file.write("[BackupDir]\nDir0=D:\\Backup\n");
        file.close();
        config = std::make_unique<ConfigFile>(drives.ConfigHostPath());
        window = std::make_unique<frmMain>(platform, prompter, clock, *config);
    }
    ~Session()
    {
        if (window)
            window->ExitProgram();
    }

    void Drop(const QString& strHostPath)
    {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(strHostPath)});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(window->picListWindow(), &enter);
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window->picListWindow(), &drop);
    }

    // Backs up row i with the row's button, the clock showing the real time, and waits
    // until the wall clock has passed the recorded second: a change after that is a change
    // since the last complete update.
    void BackUp(int intIndex)
    {
        clock.Set(QDateTime::currentDateTime());
        QTest::mouseClick(window->Row(intIndex).cmdBackup, Qt::LeftButton);
        const qint64 lngDate =
            ParseDateTimeText(ParseEntry(window->lstHiddenList().Record(intIndex)).BackupDate)
                .toSecsSinceEpoch();
        // File times come from the kernel's coarse clock, a few milliseconds behind.
        QTRY_VERIFY_WITH_TIMEOUT(QDateTime::currentMSecsSinceEpoch() > (lngDate + 1) * 1000 + 50,
                                 3000);
    }

    SourceWatcher& Watcher() const { return window->LiveStates().Watcher(); }
    FolderStateRunner& Runner() const { return window->LiveStates().Runner(); }

    // Waits until watches are placed, no change waits to be reported and no walk runs,
    // and stays so for a moment.
    bool Settle()
    {
        for (int i = 0; i < 2; ++i) {
            if (!Watcher().WaitForWatches(10000))
                return false;
            QDeadlineTimer deadline(10000);
            while (!(Watcher().Quiet() && Runner().Idle())) {
                if (deadline.hasExpired())
                    return false;
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            }
            QTest::qWait(400);
        }
        return Watcher().Quiet() && Runner().Idle();
    }

    ColorValue StateColour(EntryState state) const { return StateColor(window->Colors(), state); }
    ColorValue RowColour(int intIndex) const { return window->RowStateColor(intIndex); }
};

} // namespace

// Row colours that follow the disk while the window is open: a folder entry reads Normal
// only when nothing inside changed, and every change shows within two seconds unclicked.
class tst_LiveRows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void folderRowFollowsItsTree_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("file edited deep inside") << QStringLiteral("edit");
        QTest::newRow("file removed") << QStringLiteral("remove");
        QTest::newRow("folder added") << QStringLiteral("mkdir");
        QTest::newRow("file added in a new folder") << QStringLiteral("add");
    }

    void folderRowFollowsItsTree()
    {
        QFETCH(QString, change);
        Session s;
        QVERIFY(s.window->Form_Load());
        const QString strDeep =
            s.drives.WriteFile(QStringLiteral("C:\\Proj\\src\\lib\\deep.c"), "1");
        s.drives.WriteFile(QStringLiteral("C:\\Proj\\top.txt"), "top");
        s.Drop(s.drives.Host(QStringLiteral("C:\\Proj")));
        QCOMPARE(s.window->lstHiddenList().Count(), 1);
        s.BackUp(0);
        QVERIFY(s.Settle());
        QCOMPARE(s.RowColour(0), s.StateColour(EntryState::Normal));

        if (change == QLatin1String("edit"))
            WriteInPlace(strDeep, "22");
        else if (change == QLatin1String("remove"))
            QVERIFY(QFile::remove(strDeep));
        else if (change == QLatin1String("mkdir"))
            s.drives.MakeDir(QStringLiteral("C:\\Proj\\src\\new"));
        else
            s.drives.WriteFile(QStringLiteral("C:\\Proj\\src\\new\\n.c"), "n");
        QTRY_COMPARE_WITH_TIMEOUT(s.RowColour(0), s.StateColour(EntryState::Modified),
                                  SeenWithinMs);

        // The next backup does what there is to do, and the row says so once it is walked.
        s.BackUp(0);
        QTRY_COMPARE_WITH_TIMEOUT(s.RowColour(0), s.StateColour(EntryState::Normal), 5000);
        QVERIFY(s.Settle());
        QCOMPARE(s.RowColour(0), s.StateColour(EntryState::Normal));
        QCOMPARE(s.prompter.Unexpected(), 0);
    }

    void fileRowTurnsModifiedUnclicked()
    {
        Session s;
        QVERIFY(s.window->Form_Load());
        const QString strFile = s.drives.WriteFile(QStringLiteral("C:\\Docs\\report.doc"), "v1");
        s.Drop(strFile);
        s.BackUp(0);
        QVERIFY(s.Settle());
        QCOMPARE(s.RowColour(0), s.StateColour(EntryState::Normal));
        // Saved the way editors do: a new file renamed over the old one.
        const QString strNew =
            s.drives.WriteFile(QStringLiteral("C:\\Docs\\.report.doc.new"), "version 2");
        QVERIFY(::rename(QFile::encodeName(strNew).constData(),
                         QFile::encodeName(strFile).constData()) == 0);
        QTRY_COMPARE_WITH_TIMEOUT(s.RowColour(0), s.StateColour(EntryState::Modified),
                                  SeenWithinMs);
    }

    void sourceGoneAndBack_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::newRow("file") << false;
        QTest::newRow("folder") << true;
    }

    void sourceGoneAndBack()
    {
        QFETCH(bool, folder);
        Session s;
        QVERIFY(s.window->Form_Load());
        const QString strSource = folder ? s.drives.Host(QStringLiteral("C:\\Work\\Proj"))
                                         : s.drives.Host(QStringLiteral("C:\\Work\\note.txt"));
        if (folder)
            s.drives.WriteFile(QStringLiteral("C:\\Work\\Proj\\a.txt"), "a");
        else
            s.drives.WriteFile(QStringLiteral("C:\\Work\\note.txt"), "a");
        s.Drop(strSource);
        s.BackUp(0);
        QVERIFY(s.Settle());
        QCOMPARE(s.RowColour(0), s.StateColour(EntryState::Normal));

        const QString strAside = s.drives.Host(QStringLiteral("C:\\aside"));
        QVERIFY(QFile::rename(strSource, strAside));
        QTRY_COMPARE_WITH_TIMEOUT(s.RowColour(0), s.StateColour(EntryState::NoSource),
                                  SeenWithinMs);
        // Back as it was, its state shows again. A folder moved counts as a change of its
        // names (the move sets its ctime), which the next backup records. A file's stamp is
        // tied to its change time, which a move sets on most file systems: either state is
        // the truth for it, as long as it is no longer shown as missing.
        QVERIFY(QFile::rename(strAside, strSource));
        if (folder)
            QTRY_COMPARE_WITH_TIMEOUT(s.RowColour(0), s.StateColour(EntryState::Modified),
                                      SeenWithinMs);
        else
            QTRY_VERIFY_WITH_TIMEOUT(s.RowColour(0) != s.StateColour(EntryState::NoSource),
                                     SeenWithinMs);
        // The folder that held the source goes too, and comes back with a changed source.
        QVERIFY(QDir(s.drives.Host(QStringLiteral("C:\\Work"))).removeRecursively());
        QTRY_COMPARE_WITH_TIMEOUT(s.RowColour(0), s.StateColour(EntryState::NoSource),
                                  SeenWithinMs);
        if (folder)
            s.drives.WriteFile(QStringLiteral("C:\\Work\\Proj\\a.txt"), "again");
        else
            s.drives.WriteFile(QStringLiteral("C:\\Work\\note.txt"), "again");
        QTRY_COMPARE_WITH_TIMEOUT(s.RowColour(0), s.StateColour(EntryState::Modified),
                                  SeenWithinMs + 1000);
    }

    void burstGivesOneWalk()
    {
        Session s;
        QVERIFY(s.window->Form_Load());
        s.drives.WriteFile(QStringLiteral("C:\\Build\\main.c"), "int main;");
        s.Drop(s.drives.Host(QStringLiteral("C:\\Build")));
        s.BackUp(0);
        QVERIFY(s.Settle());
        QCOMPARE(s.RowColour(0), s.StateColour(EntryState::Normal));
        const int intWalks = s.Runner().WalksStarted();

        // A build writes a thousand object files.
        const QByteArray folder =
            QFile::encodeName(s.drives.MakeDir(QStringLiteral("C:\\Build\\obj")));
        for (int i = 0; i < 1000; ++i) {
            const QByteArray path = folder + "/o" + QByteArray::number(i) + ".o";
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            QVERIFY(fd >= 0);
            QCOMPARE(::write(fd, "obj", 3), ssize_t(3));
            ::close(fd);
        }
        QTRY_COMPARE_WITH_TIMEOUT(s.RowColour(0), s.StateColour(EntryState::Modified),
                                  SeenWithinMs);
        QVERIFY(s.Settle());
        QCOMPARE(s.Runner().WalksStarted(), intWalks + 1);
        QCOMPARE(s.RowColour(0), s.StateColour(EntryState::Modified));
    }

    void treeBeyondTheBudgetIsWalkedWhenShown()
    {
        Session s;
        s.window->LiveStates().Watcher().SetWatchBudget(2);
        QVERIFY(s.window->Form_Load());
        s.drives.WriteFile(QStringLiteral("C:\\Big\\a\\b\\c\\deep.txt"), "1");
        s.Drop(s.drives.Host(QStringLiteral("C:\\Big")));
        s.BackUp(0);
        QVERIFY(s.Settle());
        QCOMPARE(s.RowColour(0), s.StateColour(EntryState::Normal));
        QVERIFY(!s.Watcher().FullyWatched(QStringLiteral("C:\\Big")));
        QVERIFY(s.Watcher().WatchCount() <= 2);

        // Below the watched folders: no event comes; showing the window walks it again.
        WriteInPlace(s.drives.Host(QStringLiteral("C:\\Big\\a\\b\\c\\deep.txt")), "22");
        QTest::qWait(600);
        QCOMPARE(s.RowColour(0), s.StateColour(EntryState::Normal));
        s.window->hide();
        s.window->show();
        QTRY_COMPARE_WITH_TIMEOUT(s.RowColour(0), s.StateColour(EntryState::Modified),
                                  SeenWithinMs);
    }
};

QTEST_MAIN(tst_LiveRows)
#include "tst_LiveRows.moc"
