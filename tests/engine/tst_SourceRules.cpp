/*
 * Tests the rules the engine's Rules object applies to typed paths, sources, backup folders and
 * browser picks, on a simulated drive table with floppy, hard disk, CD-ROM, network, RAM disk and
 * unknown letters. Most tests are data driven: each row gives an input, the verdict or cleaned
 * path expected, and the message id of the single box the check should show. OnlyBox reads that
 * box back, and S(id) gives the expected text. Verdicts differ by method: CheckSoruceDeviceB and
 * CheckBackupDir return -1 to accept and 0 to refuse, while CheckSamePath returns -1 for a clash
 * and 0 to pass.
 */
#include "config/AppValues.h"
#include "engine/PathFunctions.h"
#include "tests/engine/EngineFixture.h"

#include <QStandardPaths>
#include <QTest>

#include <unistd.h>

// What may be a source and what may be a backup folder, on a real drive table.
class tst_SourceRules : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void ValidKeyinPath_data();
    void ValidKeyinPath();
    void CheckSamePath_data();
    void CheckSamePath();
    void CheckSoruceDeviceB_data();
    void CheckSoruceDeviceB();
    void LinkNamedWithAnyBytesMeetsTheRules_data();
    void LinkNamedWithAnyBytesMeetsTheRules();
    void CheckBackupDir_data();
    void CheckBackupDir();
    void BrowseForPath_data();
    void BrowseForPath();
    void WindowsDirSparesTheDesktop();
    void DriverExistsWithManyDrives();
};

namespace {

// The one box a check showed: its text and icon; "" and 0 when it showed none.
struct Shown
{
    QString text;
    int icon = 0;
};

Shown OnlyBox(const ScriptedPrompter& prompter)
{
    if (prompter.Boxes().isEmpty())
        return {};
    // The last box is taken, so when several were shown only the final one is compared;
    // ValidKeyinPath checks the count on its own.
    const auto& box = prompter.Boxes().constLast();
    return {box.text, box.icon};
}

void MakeStandardFolders(EngineFixture& fx)
{
    // A:\Missing, D:\Nothing and anything on B: are left absent on purpose for the missing-folder
    // rows.
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    fx.drives.MakeDir(QStringLiteral("A:\\Folder"));
    fx.drives.MakeDir(QStringLiteral("C:\\Docs"));
    fx.drives.MakeDir(QStringLiteral("E:\\Disc"));
    fx.drives.WriteFile(QStringLiteral("C:\\Docs\\a.txt"));
}

} // namespace

void tst_SourceRules::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    // Every expected text comes from the string table, so an empty entry there would make box
    // comparisons pass vacuously.
    QVERIFY2(!LoadResString(191).isEmpty(), "the string table is linked");
}

void tst_SourceRules::ValidKeyinPath_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("messageId");
    QTest::addColumn<int>("icon");
    // Spaces around each backslash-separated part are trimmed, while spaces inside a part stay.
    QTest::newRow("spaces around parts") << "d:\\ my backup"
                                         << "d:\\my backup" << 0 << 0;
    QTest::newRow("several levels") << "D:\\ a \\b c \\ d"
                                    << "D:\\a\\b c\\d" << 0 << 0;
    // Any empty or blank part is refused with 191, and the result is an empty string.
    QTest::newRow("trailing backslash") << "D:\\Backup\\"
                                        << "" << 191 << int(Msg::Critical);
    QTest::newRow("doubled backslash") << "D:\\Backup\\\\Sub"
                                       << "" << 191 << int(Msg::Critical);
    QTest::newRow("blank part") << "D:\\Backup\\   \\x"
                                << "" << 191 << int(Msg::Critical);
    // A floppy root is a valid typed path, but a fixed-disk root is refused with 196 as a warning,
    // not an error.
    QTest::newRow("floppy root accepted") << "A:\\"
                                          << "A:\\" << 0 << 0;
    QTest::newRow("fixed root refused") << "D:\\"
                                        << "" << 196 << int(Msg::Exclamation);
    QTest::newRow("CD-ROM root refused") << "E:\\"
                                         << "" << 191 << int(Msg::Critical);
    QTest::newRow("missing drive letter") << "Q:\\Backup"
                                          << "" << 191 << int(Msg::Critical);
    QTest::newRow("no colon") << "DBackup"
                              << "" << 191 << int(Msg::Critical);
    QTest::newRow("no backslash") << "D:Backup"
                                  << "" << 191 << int(Msg::Critical);
    QTest::newRow("forbidden character") << "D:\\Back*up"
                                         << "" << 277 << int(Msg::Critical);
}

void tst_SourceRules::ValidKeyinPath()
{
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    QFETCH(int, messageId);
    QFETCH(int, icon);
    EngineFixture fx;
    QCOMPARE(fx.engine.Rules.ValidKeyinPath(typed), expected);
    if (messageId == 0) {
        QCOMPARE(fx.prompter.Boxes().size(), 0);
        return;
    }
    QCOMPARE(fx.prompter.Boxes().size(), 1);
    // Only the start is compared, because a box may continue after the message.
    QVERIFY(OnlyBox(fx.prompter).text.startsWith(S(messageId)));
    QCOMPARE(OnlyBox(fx.prompter).icon, icon);
    // For 277, the forbidden characters follow the message on a new line.
    if (messageId == 277)
        QCOMPARE(OnlyBox(fx.prompter).text, S(277) + QStringLiteral("\r\n/ : * ? \" < > |"));
}

void tst_SourceRules::CheckSamePath_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("backupDir");
    QTest::addColumn<int>("verdict");
    QTest::addColumn<int>("messageId");
    // The comparison ignores case, so d:\backup clashes with D:\Backup.
    QTest::newRow("same folder in other capitals") << "D:\\Backup"
                                                   << "d:\\backup" << -1 << 271;
    QTest::newRow("file inside") << "D:\\Backup\\a.txt"
                                 << "D:\\Backup" << -1 << 272;
    QTest::newRow("folder inside") << "D:\\Backup\\Sub"
                                   << "D:\\Backup" << -1 << 272;
    // A source on the path above a nested backup folder clashes just as one inside it does.
    QTest::newRow("under a nested backup folder's top") << "D:\\Backup\\x.txt"
                                                        << "D:\\Backup\\Sub" << -1 << 272;
    QTest::newRow("the backup folder's parent") << "D:\\Backup"
                                                << "D:\\Backup\\Sub" << -1 << 272;
    QTest::newRow("sibling passes") << "D:\\Other\\a.txt"
                                    << "D:\\Backup" << 0 << 0;
    QTest::newRow("file in the root passes") << "D:\\a.txt"
                                             << "D:\\Backup" << 0 << 0;
    // The drive letter is part of the comparison, so the same folder names on C: and D: do not
    // clash.
    QTest::newRow("same name on another drive") << "C:\\Backup\\a.txt"
                                                << "D:\\Backup" << 0 << 0;
}

void tst_SourceRules::CheckSamePath()
{
    QFETCH(QString, source);
    QFETCH(QString, backupDir);
    QFETCH(int, verdict);
    QFETCH(int, messageId);
    EngineFixture fx;
    QCOMPARE(fx.engine.Rules.CheckSamePath(source, backupDir), verdict);
    QCOMPARE(OnlyBox(fx.prompter).text, messageId ? S(messageId) : QString());
    if (messageId)
        QCOMPARE(OnlyBox(fx.prompter).icon, int(Msg::Critical));
}

void tst_SourceRules::CheckSoruceDeviceB_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("verdict");
    QTest::addColumn<int>("messageId");
    QTest::addColumn<int>("icon");
    QTest::newRow("floppy file") << "A:\\Folder\\a.txt" << 0 << 259 << int(Msg::Critical);
    QTest::newRow("whole hard disk") << "C:\\" << 0 << 260 << int(Msg::Critical);
    QTest::newRow("hard disk folder") << "C:\\Docs" << -1 << 0 << 0;
    QTest::newRow("hard disk file") << "C:\\Docs\\a.txt" << -1 << 0 << 0;
    QTest::newRow("network file") << "N:\\a.txt" << 0 << 197 << int(Msg::Critical);
    QTest::newRow("whole CD-ROM") << "E:\\" << 0 << 262 << int(Msg::Critical);
    QTest::newRow("CD-ROM folder") << "E:\\Disc" << -1 << 0 << 0;
    QTest::newRow("RAM disk") << "R:\\a.txt" << 0 << 197 << int(Msg::Critical);
    // An unknown drive gives the same message as network and RAM disks, but as a warning.
    QTest::newRow("unknown drive") << "Q:\\a.txt" << 0 << 197 << int(Msg::Exclamation);
}

void tst_SourceRules::CheckSoruceDeviceB()
{
    QFETCH(QString, source);
    QFETCH(int, verdict);
    QFETCH(int, messageId);
    QFETCH(int, icon);
    EngineFixture fx;
    MakeStandardFolders(fx);
    QCOMPARE(fx.engine.Rules.CheckSoruceDeviceB(source), verdict);
    QCOMPARE(OnlyBox(fx.prompter).text, messageId ? S(messageId) : QString());
    QCOMPARE(OnlyBox(fx.prompter).icon, icon);
}

void tst_SourceRules::LinkNamedWithAnyBytesMeetsTheRules_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("verdict");
    QTest::addColumn<int>("messageId");
    QTest::newRow("plain name to a floppy folder") << QByteArray("link") << "A:\\Folder" << 0 << 259;
    QTest::newRow("latin-1 name to a floppy folder")
        << QByteArray("caf\xe9") << "A:\\Folder" << 0 << 259;
    QTest::newRow("latin-1 name to the whole hard disk") << QByteArray("caf\xe9") << "C:\\" << 0 << 260;
    QTest::newRow("byte 0xff to a hard disk folder") << QByteArray("\xff") << "C:\\Docs" << -1 << 0;
}

// The source rules apply to what a link points to, whatever bytes name the link.
void tst_SourceRules::LinkNamedWithAnyBytesMeetsTheRules()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, target);
    QFETCH(int, verdict);
    QFETCH(int, messageId);
    EngineFixture fx;
    MakeStandardFolders(fx);
    // The link path is built as raw host bytes, so its name need not be valid text.
    const QByteArray link =
        DriveTable::EncodeHostPath(fx.drives.Host(QStringLiteral("C:\\Docs"))) + '/' + name;
    QCOMPARE(::symlink(DriveTable::EncodeHostPath(fx.drives.Host(target)).constData(),
                       link.constData()),
             0);
    const QString strSource = fx.drives.Table().ToDos(DriveTable::DecodeHostPath(link));
    QCOMPARE(fx.engine.Rules.CheckSoruceDeviceB(strSource), verdict);
    QCOMPARE(OnlyBox(fx.prompter).text, messageId ? S(messageId) : QString());
}

void tst_SourceRules::CheckBackupDir_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("answer"); // to a file error box; 0: none expected
    QTest::addColumn<int>("verdict");
    // An expected message of "missing X" becomes S(273), a space, X and S(274).
    QTest::addColumn<QString>("message"); // "#id" for a string alone
    QTest::newRow("no colon") << "D" << 0 << 0 << "#206";
    QTest::newRow("no backslash") << "D:Backup" << 0 << 0 << "#206";
    QTest::newRow("missing floppy folder") << "A:\\Missing" << 0 << 0 << "missing A:\\Missing";
    QTest::newRow("floppy root") << "A:\\" << 0 << -1 << "";
    QTest::newRow("floppy folder") << "A:\\Folder" << 0 << -1 << "";
    // B: has no inserted disk; Cancel on box 391 refuses the folder.
    QTest::newRow("floppy not inserted, Cancel") << "B:\\" << int(Msg::Cancel) << 0 << "#391";
    QTest::newRow("folder on a floppy not inserted, Cancel")
        << "B:\\Backup" << int(Msg::Cancel) << 0 << "#391";
    QTest::newRow("hard disk root") << "D:\\" << 0 << 0 << "#196";
    QTest::newRow("missing hard disk folder") << "D:\\Nothing" << 0 << 0 << "missing D:\\Nothing";
    QTest::newRow("hard disk folder") << "D:\\Backup" << 0 << -1 << "";
    QTest::newRow("CD-ROM") << "E:\\Disc" << 0 << 0 << "#275";
    QTest::newRow("network") << "N:\\Backup" << 0 << 0 << "#275";
}

void tst_SourceRules::CheckBackupDir()
{
    QFETCH(QString, folder);
    QFETCH(int, answer);
    QFETCH(int, verdict);
    QFETCH(QString, message);
    EngineFixture fx;
    MakeStandardFolders(fx);
    // Rows without a scripted answer still get OK, so any box shown can close.
    fx.prompter.Answer(answer ? answer : int(Msg::OK));
    QCOMPARE(fx.engine.Rules.CheckBackupDir(folder), verdict);
    QString strExpected;
    if (message.startsWith(QLatin1Char('#')))
        strExpected = S(message.mid(1).toInt());
    else if (message.startsWith(QLatin1String("missing ")))
        strExpected = S(273) + QLatin1Char(' ') + message.mid(8) + S(274);
    QCOMPARE(OnlyBox(fx.prompter).text, strExpected);
    QCOMPARE(fx.prompter.Unexpected(), 0);
    // Every refusal sends the user back to the browse button.
    QCOMPARE(fx.view.intBackupDirFocus > 0, verdict == 0);
}

void tst_SourceRules::BrowseForPath_data()
{
    QTest::addColumn<QString>("picked");
    QTest::addColumn<QString>("shownName");
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("message"); // "#id", "#id+193" for a question, "" none
    // The two browse flags are named here and compared against what the browser received.
    const int folder = 32;
    const int item = 16384;
    // An empty pick stands for a cancelled browser: no path, no display name and no box.
    QTest::newRow("cancelled") << ""
                               << "" << item << 0 << ""
                               << "";
    QTest::newRow("hard disk file") << "C:\\Docs\\a.txt"
                                    << "a.txt" << item << 0 << "C:\\Docs\\a.txt"
                                    << "";
    QTest::newRow("Recycled") << "C:\\Recycled"
                              << "Recycled" << item << 0 << ""
                              << "#241";
    QTest::newRow("inside Recycled") << "C:\\Recycled\\x.txt"
                                     << "x.txt" << item << 0 << ""
                                     << "#241";
    // The home trash lies under the XDG_DATA_HOME that BrowseForPath points into C:.
    QTest::newRow("home trash") << "C:\\home\\.local\\share\\Trash\\files\\x.txt"
                                << "x.txt" << item << 0 << ""
                                << "#241";
    QTest::newRow("drive trash") << QStringLiteral("D:\\.Trash-%1\\files").arg(::getuid())
                                 << "files" << folder << 0 << ""
                                 << "#241";
    QTest::newRow("swap file") << "C:\\Docs\\pagefile.SWP"
                               << "pagefile.SWP" << item << 0 << ""
                               << "#200";
    // "#192+193" expects S(192), a new line and S(193) as one question. OK returns the floppy
    // folder, and Cancel returns empty.
    QTest::newRow("floppy folder, OK") << "A:\\Folder"
                                       << "Folder" << folder << int(Msg::OK) << "A:\\Folder"
                                       << "#192+193";
    QTest::newRow("floppy folder, Cancel") << "A:\\Folder"
                                           << "Folder" << folder << int(Msg::Cancel) << ""
                                           << "#192+193";
    // The same floppy folder picked as a source is refused outright, so the flags decide the rule.
    QTest::newRow("floppy source") << "A:\\Folder"
                                   << "Folder" << item << 0 << ""
                                   << "#259";
    QTest::newRow("hard disk root as folder") << "D:\\"
                                              << "D:" << folder << 0 << ""
                                              << "#196";
    QTest::newRow("hard disk root as source") << "D:\\"
                                              << "D:" << item << 0 << ""
                                              << "#260";
    QTest::newRow("network") << "N:\\x"
                             << "x" << item << 0 << ""
                             << "#197";
    QTest::newRow("CD-ROM folder") << "E:\\Disc"
                                   << "Disc" << folder << 0 << ""
                                   << "#261";
    QTest::newRow("whole CD-ROM") << "E:\\"
                                  << "E:" << item << 0 << ""
                                  << "#262";
    QTest::newRow("CD-ROM source, OK") << "E:\\Disc"
                                       << "Disc" << item << int(Msg::OK) << "E:\\Disc"
                                       << "#263+193";
    QTest::newRow("RAM disk") << "R:\\x"
                              << "x" << folder << 0 << ""
                              << "#197";
    QTest::newRow("unknown drive as folder") << "Q:\\x"
                                             << "x" << folder << 0 << ""
                                             << "#206";
}

void tst_SourceRules::BrowseForPath()
{
    QFETCH(QString, picked);
    QFETCH(QString, shownName);
    QFETCH(int, flags);
    QFETCH(int, answer);
    QFETCH(QString, expected);
    QFETCH(QString, message);
    EngineFixture fx;
    MakeStandardFolders(fx);
    // XDG_DATA_HOME is pointed into the simulated C: root, so C:\home\.local\share\Trash counts as
    // the user's trash.
    qputenv("XDG_DATA_HOME", (fx.drives.Root(QLatin1Char('C')) + "/home/.local/share").toUtf8());
    fx.platform.strBrowsePath = picked;
    fx.platform.strBrowseName = shownName;
    fx.prompter.Answer(answer ? answer : int(Msg::OK));

    QCOMPARE(fx.engine.Rules.BrowseForPath(flags, QStringLiteral("title")), expected);
    QCOMPARE(fx.platform.intBrowseFlags, flags);
    // The display name is kept only when a path is returned.
    QCOMPARE(fx.engine.Rules.DisplayName(), expected.isEmpty() ? QString() : shownName);
    QString strExpected;
    if (message.contains(QLatin1Char('+')))
        strExpected = S(message.mid(1, 3).toInt()) + QStringLiteral("\r\n") + S(193);
    else if (!message.isEmpty())
        strExpected = S(message.mid(1).toInt());
    QCOMPARE(OnlyBox(fx.prompter).text, strExpected);
    QCOMPARE(fx.prompter.Unexpected(), 0);
    // The variable is unset so later rows and tests resolve the trash from their own setup.
    qunsetenv("XDG_DATA_HOME");
}

void tst_SourceRules::WindowsDirSparesTheDesktop()
{
    EngineFixture fx;
    // App() values are shared by every test and are cleared at the end.
    App().WindowsPath = QStringLiteral("C:\\usr");
    App().DesktopPath = QStringLiteral("C:\\usr\\Desktop");
    QCOMPARE(fx.engine.Rules.WindowsDir(QStringLiteral("C:\\USR")), -1);
    QCOMPARE(fx.engine.Rules.WindowsDir(QStringLiteral("C:\\usr\\Temp\\Backup")), -1);
    QCOMPARE(fx.engine.Rules.WindowsDir(QStringLiteral("C:\\usr\\Desktop")), 0);
    QCOMPARE(fx.engine.Rules.WindowsDir(QStringLiteral("C:\\usrx\\Backup")), 0);
    App().WindowsPath.clear();
    App().DesktopPath.clear();
}

void tst_SourceRules::DriverExistsWithManyDrives()
{
    // Twenty drives do not fit the old 64-character drive list; each must still be found.
    TestDrives drives(QStringLiteral("C;D;E;F;G;H;I;J;K;L;M;N;O;P;Q;R;S;T;U;V"));
    EngineFixture fx;
    fx.platform.Drives() = drives.Table();
    // A lowercase letter finds its drive as well.
    QCOMPARE(fx.engine.Rules.DriverExists(QStringLiteral("v:")), -1);
    QCOMPARE(fx.engine.Rules.DriverExists(QStringLiteral("C:")), -1);
    // W is not in the list, so it gives 0.
    QCOMPARE(fx.engine.Rules.DriverExists(QStringLiteral("W:")), 0);
}

QTEST_GUILESS_MAIN(tst_SourceRules)
#include "tst_SourceRules.moc"
