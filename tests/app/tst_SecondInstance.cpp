/*
 * Starts the program twice as real processes that share one runtime folder, one home and one
 * configuration file. The test checks that the second start shows one message, exits normally with
 * code 0 and leaves the file byte for byte as it was, while the first keeps running. The order of
 * steps matters: the lock file in the runtime folder must exist before the second process starts,
 * and the configuration snapshot is taken only after that. Finally the first instance is
 * terminated, and the test checks that it exits normally and writes its settings back.
 */
#include "platform/Platform.h"
#include "tests/support/TestDrives.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// Two real processes of the program on one configuration file and one runtime folder.
class tst_SecondInstance : public QObject
{
    Q_OBJECT

private:
    // Returns an empty array when the file cannot be opened, so a missing file compares equal to
    // an empty one.
    static QByteArray ReadAll(const QString& strPath)
    {
        QFile file(strPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    // Test mode moves the standard locations to test folders, so this run never reads or writes
    // the user's real settings.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void secondInstanceLeavesTheFirstAlone()
    {
        // This one folder serves as both the runtime folder and the home of both processes, so
        // their lock file and per-user files meet in one place and go away with the test.
        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());
        TestDrives drives;
        // The folder the configuration names, D:\B, must exist on the test drive for the entries
        // to point at something real.
        drives.MakeDir(QStringLiteral("D:\\B"));
        {
            // The inner scope closes the file, so its contents are on disk before either process
            // reads it.
            QFile file(drives.ConfigHostPath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[Settings]\nAutoStart=0\nImmediateSave=0\nPlaySound=0\nRecycle=0\n"
                       "TargetDir=0\nDeleteDir=0\n"
                       "[Color]\nBackColor=12640511\nNormalColor=-2147483630\n"
                       "ModifiedColor=16711680\nNoSourceColor=255\nBackupColor=-2147483633\n"
                       "RestoreColor=-2147483633\nDeleteColor=-2147483633\n"
                       // A complete schedule: the first instance's load repairs nothing,
                       // so the file only changes if the second instance writes it.
                       "[Schedule]\nAction=0\nSaveOnceDate=2024/3/1\nScheduleOption=0\n"
                       "EveryWeekday=1\nEveryMonthDay=1\nScheduleTime=00:01:00\n"
                       "BackupDate=2024/3/1\n"
                       "[BackupFile]\na.txt=<C:\\a.txt>D:\\B|D:\\B*?\n"
                       "[BackupDir]\nDirX=D:\\B\n");
        }
        // Both processes get this same environment; only the runtime folder and home are shared
        // state between them.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("HOME"), runtime.path());
        // The offscreen platform lets both processes build windows without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("VAULTRIX_AUTOANSWER"), QStringLiteral("1"));

        QProcess first;
        first.setProcessEnvironment(env);
        first.start(QStringLiteral(VX_PROGRAM), QStringList());
        QVERIFY(first.waitForStarted());
        const QString strLock = runtime.path() + QStringLiteral("/Vaultrix.lock");
        // The lock file is how the test knows the first instance is up; starting the second before
        // it appears would race for the lock. The wait is at most 20 s.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(strLock), 20000);
        QCOMPARE(first.state(), QProcess::Running);
        // The snapshot is taken after the first instance has loaded, so any later difference can
        // only come from the second.
        const QByteArray before = ReadAll(drives.ConfigHostPath());

        QProcess second;
        second.setProcessEnvironment(env);
        second.start(QStringLiteral(VX_PROGRAM), QStringList());
        // The second instance must end on its own within 30 s; one that kept running would fail
        // here.
        QVERIFY(second.waitForFinished(30000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        // The second instance writes each message it shows to standard error as a "message:" line,
        // so the count below is the number of messages.
        const QString strOutput = QString::fromUtf8(second.readAllStandardError());
        QCOMPARE(strOutput.count(QStringLiteral("message:")), 1);
        // The text starts with the fixed icon and button values and ends with the window title
        // plus resource 101; the whole output is printed on failure.
        QVERIFY2(
            strOutput.contains(QStringLiteral("icon 48 buttons 0: Vaultrix ") + ResString(101)),
            qPrintable(strOutput));
        QCOMPARE(ReadAll(drives.ConfigHostPath()), before);
        QCOMPARE(first.state(), QProcess::Running);

        // A termination signal closes the first instance the normal way: it saves.
        first.terminate();
        QVERIFY(first.waitForFinished(20000));
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.exitCode(), 0);
        // The saved file no longer holds the key as it was written (DirX=), but the entry line is
        // unchanged. Together these show that the first instance rewrote the file on exit.
        const QByteArray after = ReadAll(drives.ConfigHostPath());
        QVERIFY(!after.contains("DirX="));
        QVERIFY(after.contains("a.txt=<C:\\a.txt>D:\\B|D:\\B*?"));
    }
};

// No QApplication is needed, because this test only drives outside processes.
QTEST_GUILESS_MAIN(tst_SecondInstance)
#include "tst_SecondInstance.moc"
