/*
 * Runs the built program as a separate process, over a fresh drive table and a temporary home, and
 * checks each command-line command's output, exit status and effect on files. The commands covered
 * are list, backup, restore, scheduled, install-timer and remove-timer. Each test writes the same
 * four-entry configuration through WriteConfig and starts the program through Run, or through
 * RunOnTerminal when a terminal must be present. The environment points systemctl at a script that
 * only logs its arguments, so unit installation is checked through that log. Other tests start the
 * window program or a private session bus to check handing commands over and failure
 * notifications.
 */
#include "app/cli/TimerUnits.h"
#include "platform/Platform.h"
#include "schedule/ScheduleDates.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestDrives.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <vector>

namespace {

using Result = ProgramResult;

// Returns an empty array when the file cannot be opened, so callers compare against no content.
QByteArray ReadAll(const QString& strPath)
{
    QFile file(strPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Parent folders are created first, so a path deep inside the temporary home can be written in one
// call. A failed open records a failure and returns from this helper only; the caller goes on.
void WriteText(const QString& strPath, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(strPath).path());
    QFile file(strPath);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// Matches the form used for BackupDate values in the configuration, for example 2024/3/1 00:05:00,
// with no leading zeros in month and day.
QString DateTimeOf(const QDateTime& dt)
{
    return dt.toString(QStringLiteral("yyyy/M/d HH:mm:ss"));
}

} // namespace

// A stand-in for the desktop's notification service on a private session bus.
class FakeNotifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    QStringList summaries;
    QList<int> urgencies;

public slots:
    // Serves the notification interface's Notify call. Only the summary and the urgency hint are
    // kept, and the returned id is the count so far, so the first notification gets 1.
    Q_SCRIPTABLE uint Notify(const QString&, uint, const QString&, const QString& summary,
                             const QString&, const QStringList&, const QVariantMap& hints, int)
    {
        summaries << summary;
        // A missing urgency hint reads as 0.
        urgencies << hints.value(QStringLiteral("urgency")).toInt();
        return uint(summaries.size());
    }
};

// The command line as a process: each command's output and exit status over a drive
// table of temporary folders, a running program taking commands, and the timer's units.
class tst_CommandLine : public QObject
{
    Q_OBJECT

private:
    // Rebuilt by init and dropped by cleanup, so no test sees another's files or environment.
    std::unique_ptr<TestDrives> m_drives;
    std::unique_ptr<QTemporaryDir> m_home;
    QProcessEnvironment m_env;

    // The program's runtime folder under the temporary home; the lock file and the command channel
    // file live here.
    QString Runtime() const { return m_home->path() + QStringLiteral("/run"); }
    QString UnitFolder() const { return m_home->path() + QStringLiteral("/config/systemd/user"); }
    QString SystemctlLog() const { return m_home->path() + QStringLiteral("/systemctl.log"); }

    // Three entries: two files and a folder, plus one whose source is gone; D:\B the
    // backup folder. strSchedule: the [Schedule] section's lines.
    void WriteConfig(const QByteArray& schedule = QByteArray(), const QByteArray& ticks = "")
    {
        // Five files two levels down give the folder entry enough content to draw progress and to
        // be changed deep inside.
        m_drives->WriteFile(QStringLiteral("C:\\Docs\\a.txt"), "alpha");
        m_drives->WriteFile(QStringLiteral("C:\\Docs\\b.txt"), "beta");
        for (int i = 0; i < 5; ++i)
            m_drives->WriteFile(QStringLiteral("C:\\Docs\\folder\\sub\\f%1.txt").arg(i), "f");
        m_drives->MakeDir(QStringLiteral("D:\\B"));
        // Every setting is off, so no run backs up on its own or starts with the window's extra
        // behaviour.
        QByteArray text = "[Settings]\nAutoStart=0\nImmediateSave=0\nPlaySound=0\nRecycle=0\n"
                          "TargetDir=0\nDeleteDir=0\n";
        if (!schedule.isEmpty())
            text += "[Schedule]\n" + schedule;
        // Appends '@' to an entry's record when its name is one of the comma-separated ticks. An
        // empty ticks string splits into one empty item and matches no name.
        auto mark = [&ticks](const char* name) {
            return ticks.split(',').contains(name) ? QByteArray("@") : QByteArray();
        };
        // gone.txt's source is never written, so that entry always lacks its source.
        text += "[BackupFile]\n"
                "a.txt=<C:\\Docs\\a.txt>D:\\B|D:\\B\\Docs*?" + mark("a.txt") + "\n"
                "b.txt=<C:\\Docs\\b.txt>D:\\B|D:\\B\\Docs*?" + mark("b.txt") + "\n"
                "folder=<C:\\Docs\\folder>D:\\B|D:\\B\\Docs*?" + mark("folder") + "\n"
                "gone.txt=<C:\\Docs\\gone.txt>D:\\B|D:\\B\\Docs*?" + mark("gone.txt") + "\n"
                "[BackupDir]\nDir0=D:\\B\n";
        WriteText(m_drives->ConfigHostPath(), text);
    }

    Result Run(const QStringList& lstArgs, const QByteArray& input = QByteArray())
    {
        // The program path comes from the build; the environment is the one prepared in init.
        return RunProgram(QStringLiteral(VX_PROGRAM), m_env, lstArgs, input);
    }

    // Runs the program on a pseudo-terminal (standard input, output and error alike) and
    // types strInput; the terminal's whole output comes back in err.
    Result RunOnTerminal(const QStringList& lstArgs, const QByteArray& input = QByteArray())
    {
        // args owns the argument bytes and is complete before argv takes pointers into it, so no
        // pointer is invalidated by a later push_back.
        std::vector<QByteArray> args{QByteArray(VX_PROGRAM)};
        for (const QString& strArg : lstArgs)
            args.push_back(strArg.toUtf8());
        std::vector<char*> argv;
        for (QByteArray& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        std::vector<QByteArray> env;
        for (const QString& strVar : m_env.toStringList())
            env.push_back(strVar.toUtf8());
        std::vector<char*> envp;
        for (QByteArray& var : env)
            envp.push_back(var.data());
        envp.push_back(nullptr);

        int intMaster = -1;
        // The child gets the pseudo-terminal as standard input, output and error; a failed fork
        // returns a default result.
        const pid_t pid = forkpty(&intMaster, nullptr, nullptr, nullptr);
        if (pid < 0)
            return {};
        if (pid == 0) {
            // The child uses only the prepared arrays. If execve fails, _exit(127) ends it without
            // running the parent's exit handlers.
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        // The typed input is written before reading; the terminal holds it until the program reads
        // its answer.
        if (!input.isEmpty() && ::write(intMaster, input.constData(), size_t(input.size())) < 0)
            return {};
        QByteArray output;
        for (;;) {
            pollfd fd{intMaster, POLLIN, 0};
            // A two-minute wait with no output, or a poll error, ends the read loop.
            const int intReady = poll(&fd, 1, 120000);
            if (intReady <= 0)
                break;
            char buffer[4096];
            const ssize_t n = ::read(intMaster, buffer, sizeof buffer);
            if (n <= 0)
                break; // EIO once the program has ended and closed the terminal
            output.append(buffer, n);
        }
        ::close(intMaster);
        int intStatus = 0;
        waitpid(pid, &intStatus, 0);
        Result result;
        // A child ended by a signal reports -1 instead of an exit status.
        result.code = WIFEXITED(intStatus) ? WEXITSTATUS(intStatus) : -1;
        result.err = QString::fromUtf8(output);
        return result;
    }

    // Returns the whole "name=..." line, or an empty string when the entry is absent.
    QString Record(const char* name) const
    {
        for (const QByteArray& line : ReadAll(m_drives->ConfigHostPath()).split('\n'))
            if (line.startsWith(QByteArray(name) + '='))
                return QString::fromUtf8(line);
        return QString();
    }
    // True when the configuration file records a copy of the entry.
    bool RecordsCopy(const char* name) const
    {
        // Takes the text between the first '*' and the next '?'. For an unstamped record ending
        // "Docs*?", that text is empty, so the result is false.
        const QString strRecord = Record(name);
        return strRecord.section(QLatin1Char('*'), 1).section(QLatin1Char('?'), 0, 0).size() > 0;
    }
    QString Copy(const QString& strName) const
    {
        // Where a backup of a top-level entry in C:\Docs lands, as a host path.
        return m_drives->Host(QStringLiteral("D:\\B\\Docs\\") + strName);
    }

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        // Each test starts on new temporary drives and a new home folder.
        m_drives = std::make_unique<TestDrives>();
        m_home = std::make_unique<QTemporaryDir>();
        // A stand-in for systemctl that only notes what it was asked.
        const QString strFake = m_home->path() + QStringLiteral("/systemctl");
        // The script appends each call's arguments as one line to systemctl.log, which the timer
        // tests compare with the expected calls in order.
        WriteText(strFake, "#!/bin/sh\necho \"$@\" >> '" + SystemctlLog().toUtf8() + "'\n");
        QFile::setPermissions(strFake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // QVERIFY in init fails the test before its body runs if the runtime folder is missing.
        m_env = WindowlessEnvironment(m_home->path());
        QVERIFY(QFileInfo(m_env.value(QStringLiteral("XDG_RUNTIME_DIR"))).isDir());
        // The program runs this script in place of systemctl.
        m_env.insert(QStringLiteral("VAULTRIX_SYSTEMCTL"), strFake);
    }

    void cleanup()
    {
        // The drives go before the home folder. Both temporary trees are removed after every test,
        // including a failed one.
        m_drives.reset();
        m_home.reset();
    }

    void list_data()
    {
        // list runs twice: once with tab-separated lines and once with a JSON array.
        QTest::addColumn<bool>("json");
        QTest::newRow("lines") << false;
        QTest::newRow("json") << true;
    }

    // One line (or one object) per entry with its name, source, state and last backup.
    void list()
    {
        QFETCH(bool, json);
        WriteConfig();
        // Backing up a.txt first gives it a Normal state and a date, while the others keep none.
        QCOMPARE(Run({QStringLiteral("--backup"), QStringLiteral("a.txt")}).code, 0);
        // A file without its settings, which a backup would repair.
        QByteArray before = ReadAll(m_drives->ConfigHostPath());
        before.replace("[Settings]\n", "[Other]\n");
        WriteText(m_drives->ConfigHostPath(), before);
        QStringList lstArgs{QStringLiteral("--list")};
        if (json)
            lstArgs << QStringLiteral("--json");
        const Result r = Run(lstArgs);
        QCOMPARE(r.code, 0);
        QVERIFY2(r.err.isEmpty(), qPrintable(r.err));

        struct Row
        {
            QString name, source, state, date;
        };
        QList<Row> rows;
        if (json) {
            QJsonParseError error;
            const QJsonDocument doc = QJsonDocument::fromJson(r.out.toUtf8(), &error);
            QCOMPARE(error.error, QJsonParseError::NoError);
            QVERIFY(doc.isArray());
            for (const QJsonValue& value : doc.array()) {
                const QJsonObject o = value.toObject();
                rows.append({o.value(QStringLiteral("name")).toString(),
                             o.value(QStringLiteral("source")).toString(),
                             o.value(QStringLiteral("state")).toString(),
                             o.value(QStringLiteral("lastBackup")).toString()});
            }
        } else {
            // Each non-empty line must hold exactly four tab-separated fields: name, source,
            // state, last backup.
            for (const QString& strLine : r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                const QStringList lst = strLine.split(QLatin1Char('\t'));
                QCOMPARE(lst.size(), 4);
                rows.append({lst.at(0), lst.at(1), lst.at(2), lst.at(3)});
            }
        }
        // Rows keep the catalogue's order. b.txt and folder were never backed up, so they are
        // Modified, and gone.txt has no source.
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows.at(0).name, QStringLiteral("a.txt"));
        // Sources are reported as host paths, not drive-letter paths.
        QCOMPARE(rows.at(0).source, m_drives->Host(QStringLiteral("C:\\Docs\\a.txt")));
        QCOMPARE(rows.at(0).state, QStringLiteral("Normal"));
        QVERIFY(IsDateText(rows.at(0).date));
        QCOMPARE(rows.at(1).name, QStringLiteral("b.txt"));
        QCOMPARE(rows.at(1).state, QStringLiteral("Modified"));
        QCOMPARE(rows.at(1).date, QString());
        QCOMPARE(rows.at(2).state, QStringLiteral("Modified"));
        QCOMPARE(rows.at(3).name, QStringLiteral("gone.txt"));
        QCOMPARE(rows.at(3).state, QStringLiteral("NoSource"));
        // Listing writes nothing.
        QCOMPARE(ReadAll(m_drives->ConfigHostPath()), before);
    }

    // A name with characters a drive-letter path cannot hold is shown, and found, as the
    // user wrote it, never by its stand-ins.
    void listShowsNamesAsTheirOwn()
    {
        WriteConfig();
        const QString strName = QStringLiteral("Q\uF022 notes");
        // The entry is a folder holding one file, added before [BackupDir] so it becomes the fifth
        // record.
        m_drives->WriteFile(QStringLiteral("C:\\Docs\\") + strName + QStringLiteral("\\n.txt"),
                            "n");
        QByteArray text = ReadAll(m_drives->ConfigHostPath());
        text.replace("[BackupDir]", (strName + QStringLiteral("=<C:\\Docs\\") + strName +
                                     QStringLiteral(">D:\\B|D:\\B\\Docs*?\n[BackupDir]"))
                                        .toUtf8());
        WriteText(m_drives->ConfigHostPath(), text);

        // The entry is named on the command line as "Q: notes", not by the spelling stored in the
        // file.
        const Result backup = Run({QStringLiteral("--backup"), QStringLiteral("Q: notes")});
        QCOMPARE(backup.code, 0);
        const Result json = Run({QStringLiteral("--list"), QStringLiteral("--json")});
        QCOMPARE(json.code, 0);
        QVERIFY2(!json.out.contains(QStringLiteral("uf022"), Qt::CaseInsensitive),
                 qPrintable(json.out));
        const QJsonArray entries = QJsonDocument::fromJson(json.out.toUtf8()).array();
        // The four entries from WriteConfig plus the one just added.
        QCOMPARE(entries.size(), 5);
        QCOMPARE(entries.at(4).toObject().value(QStringLiteral("name")).toString(),
                 QStringLiteral("Q: notes"));
        QCOMPARE(entries.at(4).toObject().value(QStringLiteral("state")).toString(),
                 QStringLiteral("Normal"));
        const Result lines = Run({QStringLiteral("--list")});
        QVERIFY2(lines.out.contains(QStringLiteral("\nQ: notes\t")), qPrintable(lines.out));
    }

    // A folder entry is Normal only while nothing inside it changed since its backup: the
    // command line decides as the window's rows do, by the update's own rules.
    void listFolderFollowsItsContents()
    {
        WriteConfig();
        QCOMPARE(Run({QStringLiteral("--backup"), QStringLiteral("folder")}).code, 0);
        // Returns the folder entry's state from a fresh JSON listing, or an empty string when the
        // entry is absent.
        const auto folderState = [this] {
            const Result r = Run({QStringLiteral("--list"), QStringLiteral("--json")});
            for (const QJsonValue& value : QJsonDocument::fromJson(r.out.toUtf8()).array()) {
                if (value.toObject().value(QStringLiteral("name")).toString() == u"folder")
                    return value.toObject().value(QStringLiteral("state")).toString();
            }
            return QString();
        };
        QCOMPARE(folderState(), QStringLiteral("Normal"));
        // A single edited file two levels down is enough to make the whole folder entry Modified.
        m_drives->WriteFile(QStringLiteral("C:\\Docs\\folder\\sub\\f2.txt"), "edited deep inside");
        QCOMPARE(folderState(), QStringLiteral("Modified"));
        QCOMPARE(Run({QStringLiteral("--backup"), QStringLiteral("folder")}).code, 0);
        QCOMPARE(folderState(), QStringLiteral("Normal"));
    }

    void backup_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exit");
        QTest::addColumn<QStringList>("done");
        QTest::addColumn<QStringList>("named");
        QTest::addColumn<bool>("lockedCopyPlace");
        // The columns are the arguments, the expected exit status, the entries that must get a
        // copy, the names stderr must mention, and whether the copy folder is read-only.
        QTest::newRow("one by name") << QStringList{"--backup", "a.txt"} << 0
                                     << QStringList{"a.txt"} << QStringList{} << false;
        QTest::newRow("by drive-letter path and by name, any case")
            << QStringList{"--backup", "c:\\docs\\B.TXT", "FOLDER"} << 0
            << QStringList{"b.txt", "folder"} << QStringList{} << false;
        // Exit 1 when some entry fails while the others are still backed up; here only gone.txt
        // fails.
        QTest::newRow("all, one source missing")
            << QStringList{"--backup-all"} << 1 << QStringList{"a.txt", "b.txt", "folder"}
            << QStringList{"gone.txt"} << false;
        QTest::newRow("missing source by name") << QStringList{"--backup", "gone.txt"} << 1
                                                << QStringList{} << QStringList{"gone.txt"} << false;
        // Exit 2 for an unknown name; nothing is backed up, not even the known a.txt.
        QTest::newRow("unknown name") << QStringList{"--backup", "a.txt", "nosuch"} << 2
                                      << QStringList{} << QStringList{"nosuch"} << false;
        // Both entries fail because D:\B\Docs cannot be written, so neither is recorded.
        QTest::newRow("copy place not writable")
            << QStringList{"--backup", "a.txt", "b.txt"} << 1 << QStringList{}
            << QStringList{"a.txt", "b.txt"} << true;
    }

    // Backs up as the window's commands do; exit 0 only when every entry is current, and
    // an entry is recorded as backed up only when its copy is there.
    void backup()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exit);
        QFETCH(QStringList, done);
        QFETCH(QStringList, named);
        QFETCH(bool, lockedCopyPlace);
        // Root ignores the missing write permission, so the locked row cannot fail there and is
        // skipped.
        if (lockedCopyPlace && geteuid() == 0)
            QSKIP("root writes into a folder without write permission");
        WriteConfig();
        // The copy folder is created beforehand so its permissions can be taken away before the
        // run.
        const QString strPlace = m_drives->MakeDir(QStringLiteral("D:\\B\\Docs"));
        if (lockedCopyPlace)
            QFile::setPermissions(strPlace, QFile::ReadOwner | QFile::ExeOwner);
        const Result r = Run(args);
        // Write permission is given back before any check, so a failed check still leaves the
        // folder removable by cleanup.
        QFile::setPermissions(strPlace, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY2(r.code == exit, qPrintable(QString::number(r.code) + QLatin1Char(' ') + r.err));
        QVERIFY(r.out.isEmpty());
        // For each of the three entries with a source, a copy on disk and a copy recorded in the
        // file must go together, and only for the expected ones.
        for (const char* name : {"a.txt", "b.txt", "folder"}) {
            const bool bDone = done.contains(QLatin1String(name));
            QCOMPARE(QFileInfo::exists(Copy(QLatin1String(name))), bDone);
            QCOMPARE(RecordsCopy(name), bDone);
        }
        const QStringList lstLines = r.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Each expected name must appear in at least one line of stderr.
        for (const QString& strName : named) {
            bool bNamed = false;
            for (const QString& strLine : lstLines)
                bNamed = bNamed || strLine.contains(strName);
            QVERIFY2(bNamed, qPrintable(strName + QStringLiteral(" not in: ") + r.err));
        }
        // A fully successful run prints nothing on either stream.
        if (exit == 0)
            QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
        if (exit == 2)
            QVERIFY(!RecordsCopy("a.txt"));
    }

    void usage_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("config");
        // Each row is a misuse or an unusable configuration, and each must end with 2 before
        // anything is copied.
        QTest::newRow("json alone") << QStringList{"--json"} << "";
        QTest::newRow("two commands") << QStringList{"--list", "--backup-all"} << "";
        QTest::newRow("backup without names") << QStringList{"--backup"} << "";
        QTest::newRow("names for list") << QStringList{"--list", "a.txt"} << "";
        QTest::newRow("json with backup") << QStringList{"--backup-all", "--json"} << "";
        QTest::newRow("yes with backup") << QStringList{"--backup-all", "--yes"} << "";
        QTest::newRow("unknown option") << QStringList{"--list", "--frobnicate"} << "";
        QTest::newRow("configuration is a folder") << QStringList{"--list"} << "folder";
        QTest::newRow("configuration unreadable") << QStringList{"--backup-all"} << "unreadable";
    }

    // Bad usage and an unreadable configuration file end with 2, before anything is done.
    void usage()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, config);
        WriteConfig();
        if (config == QLatin1String("folder")) {
            // --config names a folder, which cannot be read as a configuration file.
            args << QStringLiteral("--config") << m_home->path();
        } else if (config == QLatin1String("unreadable")) {
            if (geteuid() == 0)
                QSKIP("root reads a file without read permission");
            // Only write permission is left, so the file cannot be read unless the process runs as
            // root.
            QFile::setPermissions(m_drives->ConfigHostPath(), QFile::WriteOwner);
        }
        const Result r = Run(args);
        // Read permission is given back before the checks, so later steps and cleanup can read the
        // file.
        QFile::setPermissions(m_drives->ConfigHostPath(), QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(r.code, 2);
        QVERIFY(!r.err.trimmed().isEmpty());
        QVERIFY(r.out.isEmpty());
        // Nothing was backed up and nothing was recorded for a.txt.
        QVERIFY(!QFileInfo::exists(Copy(QStringLiteral("a.txt"))));
        QVERIFY(!RecordsCopy("a.txt"));
    }

    void restoreRefusedWithoutTerminal()
    {
        WriteConfig();
        // a.txt gets a copy, and its source then changes, so a restore would change the source.
        QCOMPARE(Run({QStringLiteral("--backup"), QStringLiteral("a.txt")}).code, 0);
        m_drives->WriteFile(QStringLiteral("C:\\Docs\\a.txt"), "newer");
        // The "y" arrives over a pipe, not a terminal, so the question cannot be asked. The
        // command refuses with 2 and points to --yes.
        const Result r = Run({QStringLiteral("--restore"), QStringLiteral("a.txt")}, "y\n");
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(QStringLiteral("--yes")), qPrintable(r.err));
        QCOMPARE(ReadAll(m_drives->Host(QStringLiteral("C:\\Docs\\a.txt"))), QByteArray("newer"));
    }

    void restore_data()
    {
        QTest::addColumn<bool>("terminal");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("typed");
        QTest::addColumn<int>("exit");
        QTest::addColumn<bool>("restored");
        // With --yes no question is asked; on a terminal only "y" restores, and "n" or a bare
        // Enter ends with 1.
        QTest::newRow("yes in advance") << false << QStringList{"--restore", "a.txt", "--yes"}
                                        << QByteArray() << 0 << true;
        QTest::newRow("terminal, answered yes")
            << true << QStringList{"--restore", "a.txt"} << QByteArray("y\n") << 0 << true;
        QTest::newRow("terminal, answered no")
            << true << QStringList{"--restore", "a.txt"} << QByteArray("n\n") << 1 << false;
        QTest::newRow("terminal, just Enter")
            << true << QStringList{"--restore", "a.txt"} << QByteArray("\n") << 1 << false;
        // b.txt was never backed up, so restoring it fails with 1 even with --yes.
        QTest::newRow("no copy yet") << false << QStringList{"--restore", "b.txt", "--yes"}
                                     << QByteArray() << 1 << false;
    }

    // The window's question before replacing the source, asked on the terminal.
    void restore()
    {
        QFETCH(bool, terminal);
        QFETCH(QStringList, args);
        QFETCH(QByteArray, typed);
        QFETCH(int, exit);
        QFETCH(bool, restored);
        WriteConfig();
        QCOMPARE(Run({QStringLiteral("--backup"), QStringLiteral("a.txt")}).code, 0);
        m_drives->WriteFile(QStringLiteral("C:\\Docs\\a.txt"), "newer");
        // Both sources are made newer than their copies, so a restore shows in the file content.
        m_drives->WriteFile(QStringLiteral("C:\\Docs\\b.txt"), "newer");
        const Result r = terminal ? RunOnTerminal(args, typed) : Run(args);
        QVERIFY2(r.code == exit, qPrintable(QString::number(r.code) + QLatin1Char(' ') + r.err));
        const QString strEntry = args.at(1);
        // A restore brings back the content written by WriteConfig, "alpha" for a.txt or "beta"
        // for b.txt; otherwise the source must still read "newer".
        QCOMPARE(ReadAll(m_drives->Host(QStringLiteral("C:\\Docs\\") + strEntry)),
                 restored ? QByteArray(strEntry == QLatin1String("a.txt") ? "alpha" : "beta")
                          : QByteArray("newer"));
        if (terminal)
            QVERIFY2(r.err.contains(ResString(238) + strEntry + ResString(239)), qPrintable(r.err));
        if (exit == 1)
            QVERIFY2(r.err.contains(strEntry), qPrintable(r.err));
    }

    // Files, bytes, rate and time left on one redrawn line, only on a terminal.
    void progressOnlyOnTerminal()
    {
        WriteConfig();
        // Only the first word of the progress text is matched, because the rest holds counts that
        // change from run to run.
        const QString strPrefix = VxText("cli.progress").section(QLatin1Char(' '), 0, 0);
        const Result onTerminal =
            RunOnTerminal({QStringLiteral("--backup"), QStringLiteral("folder")});
        QCOMPARE(onTerminal.code, 0);
        // A carriage return before the prefix means the line is redrawn in place.
        QVERIFY2(onTerminal.err.contains(QLatin1Char('\r') + strPrefix),
                 qPrintable(onTerminal.err));
        // The line is wiped at the end, so whatever follows starts clean.
        QVERIFY(onTerminal.err.endsWith(QStringLiteral("\r\033[K")));

        // Without a terminal no progress is drawn, so stderr stays empty.
        const Result piped = Run({QStringLiteral("--backup"), QStringLiteral("b.txt")});
        QCOMPARE(piped.code, 0);
        QVERIFY2(piped.err.isEmpty(), qPrintable(piped.err));
    }

    // With the window program running, commands are its to run, on its own catalogue.
    void handedToRunningProgram()
    {
        WriteConfig();
        QProcessEnvironment env = m_env;
        // The window runs without a display, and VAULTRIX_AUTOANSWER is set to 1 in its
        // environment.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("VAULTRIX_AUTOANSWER"), QStringLiteral("1"));
        QProcess window;
        window.setProcessEnvironment(env);
        window.start(QStringLiteral(VX_PROGRAM), QStringList());
        QVERIFY(window.waitForStarted());
        const QString strChannel = Runtime() + QStringLiteral("/Vaultrix.command");
        // The command channel file appears once the window is ready to take commands; the wait
        // allows up to 30 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(strChannel), 30000);
        const QByteArray before = ReadAll(m_drives->ConfigHostPath());

        const Result list = Run({QStringLiteral("--list")});
        QCOMPARE(list.code, 0);
        QVERIFY2(list.out.contains(QStringLiteral("a.txt\t")), qPrintable(list.out));

        const Result backup = Run({QStringLiteral("--backup"), QStringLiteral("a.txt")});
        QVERIFY2(backup.code == 0, qPrintable(backup.err));
        QVERIFY(QFileInfo::exists(Copy(QStringLiteral("a.txt"))));
        // The window owns the file: the change lives in its catalogue until it saves.
        QCOMPARE(ReadAll(m_drives->ConfigHostPath()), before);
        const Result json = Run({QStringLiteral("--list"), QStringLiteral("--json")});
        QCOMPARE(json.code, 0);
        const QJsonArray entries = QJsonDocument::fromJson(json.out.toUtf8()).array();
        QCOMPARE(entries.size(), 4);
        // The window's catalogue already shows a.txt as Normal although the file records no copy.
        QCOMPARE(entries.at(0).toObject().value(QStringLiteral("state")).toString(),
                 QStringLiteral("Normal"));

        const Result failed = Run({QStringLiteral("--backup"), QStringLiteral("gone.txt")});
        QCOMPARE(failed.code, 1);
        QVERIFY(failed.err.contains(QStringLiteral("gone.txt")));

        const Result restore = Run({QStringLiteral("--restore"), QStringLiteral("a.txt")});
        // Even when handed over, a restore without a terminal or --yes is refused with 2.
        QCOMPARE(restore.code, 2);
        // The running program's question is put to the person at this terminal.
        m_drives->WriteFile(QStringLiteral("C:\\Docs\\a.txt"), "newer");
        // The source is changed again so the restore asked on this terminal has something to
        // replace.
        const Result asked =
            RunOnTerminal({QStringLiteral("--restore"), QStringLiteral("a.txt")}, "y\n");
        QVERIFY2(asked.code == 0, qPrintable(asked.err));
        QVERIFY2(asked.err.contains(ResString(238) + QStringLiteral("a.txt") + ResString(239)),
                 qPrintable(asked.err));
        // The window's restore put back the content backed up earlier.
        QCOMPARE(ReadAll(m_drives->Host(QStringLiteral("C:\\Docs\\a.txt"))), QByteArray("alpha"));

        // The program's own timer runs its schedule: a handed-over run does nothing.
        const Result scheduled = Run({QStringLiteral("--scheduled")});
        QCOMPARE(scheduled.code, 0);
        QVERIFY(scheduled.err.contains(VxText("cli.scheduled.byinstance")));

        // Another configuration file is not the running program's catalogue.
        const QString strOther = m_home->path() + QStringLiteral("/other.ini");
        WriteText(strOther, "[BackupFile]\n");
        const Result other =
            Run({QStringLiteral("--list"), QStringLiteral("--config"), strOther});
        // A different configuration file while the window runs ends with 3 and an explanation on
        // stderr.
        QCOMPARE(other.code, 3);
        QVERIFY(!other.err.isEmpty());

        // After the window ends, the file records the copy the window made, which the check on the
        // next lines confirms.
        window.terminate();
        QVERIFY(window.waitForFinished(30000));
        QVERIFY(RecordsCopy("a.txt"));
    }

    // The lock held by something that takes no commands: 3, and why.
    void busyWithoutChannel()
    {
        WriteConfig();
        // This process holds the program's lock but no command channel exists, so a command cannot
        // be handed over.
        QLockFile lock(Runtime() + QStringLiteral("/Vaultrix.lock"));
        QVERIFY(lock.tryLock(0));
        const Result r = Run({QStringLiteral("--backup-all")});
        QCOMPARE(r.code, 3);
        QVERIFY2(r.err.contains(VxText("cli.busy")), qPrintable(r.err));
        // Exit 3 comes before any work: no copy is made.
        QVERIFY(!QFileInfo::exists(Copy(QStringLiteral("a.txt"))));
    }

    void timer_data()
    {
        QTest::addColumn<QByteArray>("schedule");
        QTest::addColumn<QStringList>("calendar");
        // ScheduleTime and BackupDate shared by every row; ScheduleOption picks the kind: 0 once,
        // 1 daily, 2 weekly, 3 monthly.
        const QByteArray common = "ScheduleTime=10:30:00\nBackupDate=2024/3/1\n";
        QTest::newRow("daily") << "Action=1\nScheduleOption=1\nSaveOnceDate=2024/3/1\n"
                                  "EveryWeekday=1\nEveryMonthDay=1\n" + common
                               << QStringList{"*-*-* 10:30:00"};
        // EveryWeekday=2 becomes Mon in the calendar expression.
        QTest::newRow("weekly on Monday")
            << "Action=2\nScheduleOption=2\nSaveOnceDate=2024/3/1\nEveryWeekday=2\n"
               "EveryMonthDay=1\n" + common
            << QStringList{"Mon *-*-* 10:30:00"};
        // Day 31 becomes "~01", the last day of each month, so short months still get a run.
        QTest::newRow("monthly on the 31st, the last day of every month")
            << "Action=1\nScheduleOption=3\nSaveOnceDate=2024/3/1\nEveryWeekday=1\n"
               "EveryMonthDay=31\n" + common
            << QStringList{"*-*~01 10:30:00"};
        // Day 30 needs two expressions: the 30th of each month, and February's last day, since
        // February has no 30th.
        QTest::newRow("monthly on the 30th, February's last day")
            << "Action=1\nScheduleOption=3\nSaveOnceDate=2024/3/1\nEveryWeekday=1\n"
               "EveryMonthDay=30\n" + common
            << QStringList{"*-*-30 10:30:00", "*-02~01 10:30:00"};
        // A one-time schedule takes its date and time from SaveOnceDate, 08:00, not from
        // ScheduleTime's 10:30.
        QTest::newRow("once") << "Action=1\nScheduleOption=0\nSaveOnceDate=2030/5/6 08:00:00\n"
                                 "EveryWeekday=1\nEveryMonthDay=1\n" + common
                              << QStringList{"2030-05-06 08:00:00"};
    }

    // The units follow the schedule, run the program on this configuration file and are
    // enabled through systemctl --user; --remove-timer takes them away again.
    void timer()
    {
        QFETCH(QByteArray, schedule);
        QFETCH(QStringList, calendar);
        // Only the schedule varies; the entries and ticks are the defaults.
        WriteConfig(schedule);
        const QByteArray before = ReadAll(m_drives->ConfigHostPath());
        const Result r = Run({QStringLiteral("--install-timer")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // Reading the schedule repairs nothing in the user's file.
        QCOMPARE(ReadAll(m_drives->ConfigHostPath()), before);
        const QString strTimer = UnitFolder() + QStringLiteral("/vaultrix-backup.timer");
        const QString strService = UnitFolder() + QStringLiteral("/vaultrix-backup.service");
        const QString strTimerText = QString::fromUtf8(ReadAll(strTimer));
        const QString strServiceText = QString::fromUtf8(ReadAll(strService));
        QStringList lstCalendar;
        // mid(11) drops "OnCalendar=", which is 11 characters, keeping only the expression; every
        // OnCalendar line is collected in order.
        for (const QString& strLine : strTimerText.split(QLatin1Char('\n')))
            if (strLine.startsWith(QStringLiteral("OnCalendar=")))
                lstCalendar << strLine.mid(11);
        QCOMPARE(lstCalendar, calendar);
        // Persistent=true lets a run missed while the machine was off happen at the next start.
        QVERIFY(strTimerText.contains(QStringLiteral("\nPersistent=true\n")));
        QVERIFY(strTimerText.contains(QStringLiteral("\nWantedBy=timers.target\n")));
        // The service runs the program with --scheduled on this very configuration file, both
        // paths quoted.
        QVERIFY2(strServiceText.contains(QStringLiteral("ExecStart=\"") +
                                         QStringLiteral(VX_PROGRAM) +
                                         QStringLiteral("\" --scheduled --config \"") +
                                         m_drives->ConfigHostPath() + QLatin1Char('"')),
                 qPrintable(strServiceText));
        // Installation reloads the user manager first and then enables and starts the timer, in
        // that order.
        QCOMPARE(QString::fromUtf8(ReadAll(SystemctlLog())),
                 QStringLiteral("--user daemon-reload\n--user enable --now vaultrix-backup.timer\n"));

        // When systemd-analyze is present, each expression and both units are checked by it;
        // otherwise the test is skipped at the end.
        const QString strAnalyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
        if (!strAnalyze.isEmpty()) {
            for (const QString& strCalendar : calendar) {
                QProcess check;
                check.start(strAnalyze, {QStringLiteral("calendar"), strCalendar});
                QVERIFY(check.waitForFinished(30000));
                QVERIFY2(check.exitCode() == 0, qPrintable(check.readAll()));
            }
            QProcess verify;
            verify.setProcessChannelMode(QProcess::MergedChannels);
            // The merged output must not mention either unit, so warnings fail the test as well as
            // errors.
            verify.start(strAnalyze, {QStringLiteral("verify"), strTimer, strService});
            QVERIFY(verify.waitForFinished(60000));
            const QString strOut = QString::fromUtf8(verify.readAll());
            QVERIFY2(verify.exitCode() == 0, qPrintable(strOut));
            QVERIFY2(!strOut.contains(QStringLiteral("vaultrix-backup")), qPrintable(strOut));
        }

        // The log is removed so only the calls made by --remove-timer are compared.
        QFile::remove(SystemctlLog());
        const Result removed = Run({QStringLiteral("--remove-timer")});
        QCOMPARE(removed.code, 0);
        QVERIFY(!QFileInfo::exists(strTimer));
        QVERIFY(!QFileInfo::exists(strService));
        // Removal reverses installation: disable and stop first, then reload.
        QCOMPARE(QString::fromUtf8(ReadAll(SystemctlLog())),
                 QStringLiteral("--user disable --now vaultrix-backup.timer\n"
                                "--user daemon-reload\n"));
        // The skip comes last so that all the other checks still run without systemd-analyze.
        if (strAnalyze.isEmpty())
            QSKIP("systemd-analyze is not installed: the units were not verified");
    }

    void timerFollowsSavedSchedule_data()
    {
        QTest::addColumn<bool>("installed");
        QTest::newRow("installed") << true;
        QTest::newRow("not installed") << false;
    }

    // What the schedule dialog's save calls: an installed timer takes the new calendar and
    // is restarted; without one nothing is written and systemctl is left alone.
    void timerFollowsSavedSchedule()
    {
        QFETCH(bool, installed);
        const QByteArray tail = "SaveOnceDate=2024/3/1\nEveryMonthDay=1\nScheduleTime=10:30:00\n"
                                "BackupDate=2024/3/1\n";
        // The daily schedule is installed, or not, first; the configuration is then rewritten to
        // weekly on EveryWeekday=4.
        WriteConfig("Action=1\nScheduleOption=1\nEveryWeekday=1\n" + tail);
        if (installed)
            QCOMPARE(Run({QStringLiteral("--install-timer")}).code, 0);
        QFile::remove(SystemctlLog());
        WriteConfig("Action=1\nScheduleOption=2\nEveryWeekday=4\n" + tail);

        // The units are looked for where the program itself looks: the test's own folders.
        QStandardPaths::setTestModeEnabled(false);
        const QByteArray oldConfigHome = qgetenv("XDG_CONFIG_HOME");
        const QByteArray oldSystemctl = qgetenv("VAULTRIX_SYSTEMCTL");
        qputenv("XDG_CONFIG_HOME", m_env.value(QStringLiteral("XDG_CONFIG_HOME")).toUtf8());
        qputenv("VAULTRIX_SYSTEMCTL", m_env.value(QStringLiteral("VAULTRIX_SYSTEMCTL")).toUtf8());
        TimerUnits::RewriteIfInstalled(m_drives->ConfigHostPath());
        qputenv("XDG_CONFIG_HOME", oldConfigHome);
        qputenv("VAULTRIX_SYSTEMCTL", oldSystemctl);
        QStandardPaths::setTestModeEnabled(true);

        const QString strTimer = UnitFolder() + QStringLiteral("/vaultrix-backup.timer");
        QCOMPARE(QFileInfo::exists(strTimer), installed);
        if (!installed) {
            // Without an installed timer the systemctl script was never run, so no log exists.
            QVERIFY(!QFileInfo::exists(SystemctlLog()));
            return;
        }
        // EveryWeekday=4 becomes Wed at the unchanged 10:30.
        QVERIFY(ReadAll(strTimer).contains("\nOnCalendar=Wed *-*-* 10:30:00\n"));
        // An installed timer is reloaded and restarted, not enabled again.
        QCOMPARE(QString::fromUtf8(ReadAll(SystemctlLog())),
                 QStringLiteral("--user daemon-reload\n--user restart vaultrix-backup.timer\n"));
    }

    void scheduled_data()
    {
        QTest::addColumn<QByteArray>("schedule");
        QTest::addColumn<QByteArray>("ticks");
        QTest::addColumn<int>("exit");
        QTest::addColumn<QStringList>("copied");
        QTest::addColumn<bool>("dayStamped");

        // All dates are placed relative to today, so each row stays due or not due whatever day
        // the test runs.
        const QDate dToday = QDate::currentDate();
        const QByteArray longAgo =
            DateTimeOf(QDateTime(dToday.addDays(-8), QTime(0, 5))).toUtf8();
        const QByteArray yesterdayRun =
            DateTimeOf(QDateTime(dToday.addDays(-1), QTime(0, 5))).toUtf8();
        const QByteArray todayRun = DateTimeOf(QDateTime(dToday, QTime(0, 2))).toUtf8();
        // The weekly rows use yesterday's weekday in the program's own numbering, so their run
        // fell due yesterday.
        const QByteArray yesterdayWeekday = QByteArray::number(VbWeekday(dToday.addDays(-1)));
        auto schedule = [](const QByteArray& action, const QByteArray& option,
                           const QByteArray& weekday, const QByteArray& last) {
            return "Action=" + action + "\nScheduleOption=" + option +
                   "\nSaveOnceDate=2024/3/1\nEveryWeekday=" + weekday +
                   "\nEveryMonthDay=1\nScheduleTime=00:01:00\nBackupDate=" + last + "\n";
        };
        // The columns are the schedule, the ticked entries, the exit status, the entries that must
        // be copied, and whether today is stamped into BackupDate.
        QTest::newRow("daily, due and not yet run")
            << schedule("2", "1", "1", longAgo) << QByteArray("a.txt,folder") << 0
            << QStringList{"a.txt", "folder"} << true;
        // Today's run is placed at 00:02, after the 00:01 schedule time, so the schedule counts as
        // already run.
        QTest::newRow("daily, already run today")
            << schedule("2", "1", "1", todayRun) << QByteArray("a.txt") << 0 << QStringList{}
            << false;
        QTest::newRow("weekly, missed yesterday while off")
            << schedule("2", "2", yesterdayWeekday, longAgo) << QByteArray("b.txt") << 0
            << QStringList{"b.txt"} << true;
        QTest::newRow("weekly, run yesterday")
            << schedule("2", "2", yesterdayWeekday, yesterdayRun) << QByteArray("b.txt") << 0
            << QStringList{} << false;
        // Action=0 means no scheduled backup, even with a due date and ticks.
        QTest::newRow("no schedule") << schedule("0", "1", "1", longAgo) << QByteArray("a.txt")
                                     << 0 << QStringList{} << false;
        // The missing source makes the run end with 1, yet the other ticked entry is still copied
        // and the day is stamped.
        QTest::newRow("a ticked source missing")
            << schedule("2", "1", "1", longAgo) << QByteArray("a.txt,gone.txt") << 1
            << QStringList{"a.txt"} << true;
    }

    // The timer's run: the schedule's rules, the ticked entries, one run per due day.
    void scheduled()
    {
        QFETCH(QByteArray, schedule);
        QFETCH(QByteArray, ticks);
        QFETCH(int, exit);
        QFETCH(QStringList, copied);
        QFETCH(bool, dayStamped);
        // Before 00:03 the 00:02 run placed today would lie in the future, so the rows could not
        // hold.
        if (QTime::currentTime() < QTime(0, 3))
            QSKIP("the rows place runs just after midnight");
        WriteConfig(schedule, ticks);
        const Result r = Run({QStringLiteral("--scheduled")});
        QVERIFY2(r.code == exit, qPrintable(QString::number(r.code) + QLatin1Char(' ') + r.err));
        // Only the expected entries get a copy; unticked entries never do.
        for (const char* name : {"a.txt", "b.txt", "folder"})
            QCOMPARE(QFileInfo::exists(Copy(QLatin1String(name))),
                     copied.contains(QLatin1String(name)));
        const QByteArray config = ReadAll(m_drives->ConfigHostPath());
        const QByteArray today = QDate::currentDate().toString(QStringLiteral("yyyy/M/d")).toUtf8();
        // Today's stamp is followed by a space and a time, or by the end of the line. The row
        // already stamped today counts as stamped through its own schedule text.
        QCOMPARE(config.contains("BackupDate=" + today + ' ') || config.contains("BackupDate=" + today + '\n'),
                 dayStamped || schedule.contains(today));
        if (exit == 1) {
            QVERIFY2(r.err.contains(QStringLiteral("gone.txt")), qPrintable(r.err));
            // What the run collected in place of its boxes, as the window's report keeps it.
            QVERIFY2(r.err.contains(QStringLiteral("gone.txt: ")) && r.err.contains(ResString(211)),
                     qPrintable(r.err));
        }
        // Ticks survive the run.
        for (const QByteArray& tick : ticks.split(','))
            QVERIFY(Record(tick.constData()).endsWith(QLatin1Char('@')));
    }

    // A failed unattended run tells the desktop once, urgency critical.
    void scheduledFailureNotifies()
    {
        const QString strDaemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (strDaemon.isEmpty())
            QSKIP("dbus-daemon is not installed: no private session bus to listen on");
        QProcess daemon;
        // The private bus prints its address as the first line of output.
        daemon.start(strDaemon, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                 QStringLiteral("--print-address")});
        QVERIFY(daemon.waitForStarted());
        QVERIFY(daemon.waitForReadyRead(10000));
        const QString strAddress = QString::fromUtf8(daemon.readLine()).trimmed();
        QVERIFY(!strAddress.isEmpty());
        {
            QDBusConnection bus = QDBusConnection::connectToBus(strAddress, QStringLiteral("fake"));
            QVERIFY(bus.isConnected());
            FakeNotifications service;
            // Only scriptable slots are exported, which is why Notify is marked Q_SCRIPTABLE.
            QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                                       QDBusConnection::ExportScriptableSlots));
            QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.Notifications")));

            const QDate dToday = QDate::currentDate();
            // The last run lies three days back, so the daily schedule is due; gone.txt is ticked
            // so the run fails.
            WriteConfig("Action=2\nScheduleOption=1\nSaveOnceDate=2024/3/1\nEveryWeekday=1\n"
                        "EveryMonthDay=1\nScheduleTime=00:01:00\nBackupDate=" +
                            DateTimeOf(QDateTime(dToday.addDays(-3), QTime(0, 5))).toUtf8() + "\n",
                        "a.txt,gone.txt");
            // Only this run's environment points at the private bus; init builds m_env anew for
            // the next test.
            m_env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), strAddress);
            QProcess run;
            run.setProcessEnvironment(m_env);
            run.start(QStringLiteral(VX_PROGRAM), {QStringLiteral("--scheduled")});
            QVERIFY(run.waitForStarted());
            // The bus is served by this test's event loop while the run waits on it.
            QTRY_VERIFY_WITH_TIMEOUT(run.state() == QProcess::NotRunning, 120000);
            QCOMPARE(run.exitCode(), 1);
            QCOMPARE(service.summaries, QStringList{VxText("cli.scheduled.failed")});
            // Exactly one notification was received, with urgency value 2.
            QCOMPARE(service.urgencies, QList<int>{2});
            // The connection is dropped before the service object leaves scope.
            QDBusConnection::disconnectFromBus(QStringLiteral("fake"));
        }
        // The private bus daemon is stopped so no process outlives the test.
        daemon.terminate();
        daemon.waitForFinished(10000);
    }
};

// No GUI application object is created: every window here runs in a child process.
QTEST_GUILESS_MAIN(tst_CommandLine)
#include "tst_CommandLine.moc"
