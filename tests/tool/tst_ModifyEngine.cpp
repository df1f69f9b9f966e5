/*
 * Tests ModifyEngine's read-only, attribute and extension operations on real folder trees that
 * TestDrives builds. Each test makes its own Fixture, which holds drives C and D, a removable A
 * and a cdrom E, a Platform over that table, a scripted prompter and the engine, so each test
 * starts with a fresh tree and zeroed totals. A test sets CurrentOperation and the related fields,
 * then calls SearchAndSet on a folder or ApplyFileRule on one file. It then checks the host
 * directly (lstat modes, extended attributes, raw byte names) alongside the engine's counters,
 * failure text and prompter boxes. Tests skip when run as root, when extended attributes are
 * unavailable, or when no bind mount can be made.
 */
#include "platform/Platform.h"
#include "platform/TreeAttributes.h"
#include "platform/ScriptedPrompter.h"
#include "tests/support/TestDrives.h"
#include "tool/ModifyEngine.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

// The attribute and extension engine on real trees: what it changes, what it counts, and
// that it never leaves the tree it was given nor replaces a file.
class tst_ModifyEngine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void RemoveReadOnlyOnWritableFileWritesNothing();
    void ReadOnlyRoundTripGivesWhatChmodGives_data();
    void ReadOnlyRoundTripGivesWhatChmodGives();
    void ChangeExtensionOverTree_data();
    void ChangeExtensionOverTree();
    void TwoFilesMeetingOneName();
    void CheckAndRenameOneFile_data();
    void CheckAndRenameOneFile();
    void NewTypeWithSeparatorChangesNothing_data();
    void NewTypeWithSeparatorChangesNothing();
    void SetReadOnlyOnFoldersOnly();
    void SetAllAttributesOverTree();
    void SetAttributesOnReadOnlyFile();
    void LinksAreNotFollowed();
    void MountInsideTreeIsNotEntered();
    void UnreadableFolderIsReportedAndWalkGoesOn();
    void TotalsAddUpUntilReset();
    void StopFromProgressEndsWalk();
    void CheckLocalPath_data();
    void CheckLocalPath();

    void ClearingArchiveNeverStampsTheBackup_data();
    void ClearingArchiveNeverStampsTheBackup();
    void SettingArchiveRemovesTheBackupStamp();
    void NamesKeepTheirBytes_data();
    void NamesKeepTheirBytes();
    void TemporaryFilesOfACopyAreLeftAlone_data();
    void TemporaryFilesOfACopyAreLeftAlone();
    void ReadOnlyChangeGoesThroughTheCheckedHandle();
    void FolderReadOnlyIsTheAttributeBit();
};

namespace {

// The members are built in declaration order: the drive table must exist before Platform is built
// from it, and the engine takes the platform and prompter that come before it. The order has to
// stay as it is.
struct Fixture
{
    TestDrives drives{QStringLiteral("C;D;A:removable;E:cdrom")};
    Platform platform{drives.Table()};
    ScriptedPrompter prompter;
    ModifyEngine engine{platform, prompter};

    // lstat reads the entry itself, so a link's own mode is seen, not its target's. The mask 07777
    // keeps the permission, setuid, setgid and sticky bits and drops the file type. A missing path
    // gives 0.
    mode_t Mode(const QString& strDos) const
    {
        struct stat stInfo;
        if (lstat(QFile::encodeName(drives.Host(strDos)).constData(), &stInfo) != 0)
            return 0;
        return stInfo.st_mode & 07777;
    }
    bool Exists(const QString& strDos) const
    {
        struct stat stInfo;
        return lstat(QFile::encodeName(drives.Host(strDos)).constData(), &stInfo) == 0;
    }
    // The names in a host folder, sorted.
    QStringList Names(const QString& strDos) const
    {
        QDir dir(drives.Host(strDos));
        // Hidden entries are included, so names such as ".bashrc.txt" appear, and sorting by name
        // makes the lists comparable with expected ones.
        return dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                             QDir::Name);
    }
    // The attributes as the program's Platform reports them, as opposed to ToolAttributes below,
    // which reads what the tool stores.
    int Attributes(const QString& strDos) const { return platform.GetAttributes(strDos); }
};

QByteArray HostXattr(const QString& strHost, const char* name)
{
    // A value longer than 64 bytes fails to read and, like a missing or empty attribute, comes
    // back as an empty array.
    char buffer[64];
    const ssize_t intLen =
        lgetxattr(QFile::encodeName(strHost).constData(), name, buffer, sizeof buffer);
    return intLen > 0 ? QByteArray(buffer, int(intLen)) : QByteArray();
}

bool XattrSupported(const QString& strHost)
{
    const QByteArray path = QFile::encodeName(strHost);
    // A probe attribute is set on the folder and removed again; if the set is refused, the caller
    // skips its test.
    if (lsetxattr(path.constData(), "user.vaultrix.probe", "1", 1, 0) != 0)
        return false;
    lremovexattr(path.constData(), "user.vaultrix.probe");
    return true;
}

// The bytes of a host path.
QByteArray Bytes(const QString& strHost)
{
    return DriveTable::EncodeHostPath(strHost);
}

// Creates a file by the bytes of its name inside a host folder; its host path as bytes.
QByteArray MakeRawFile(const QString& strHostFolder, const QByteArray& name)
{
    // The path is joined as bytes, so a name that is not valid UTF-8 reaches the system unchanged.
    // If the open fails, no file exists, which the caller checks with RawExists.
    const QByteArray path = Bytes(strHostFolder) + '/' + name;
    const int fd = open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        (void)!write(fd, "data", 4);
        close(fd);
    }
    return path;
}

// The names in a host folder, as bytes.
QList<QByteArray> RawNames(const QByteArray& folder)
{
    QList<QByteArray> lstNames;
    if (DIR* dir = opendir(folder.constData())) {
        // readdir returns entries in no set order, which is why the list is sorted before it is
        // returned; "." and ".." are dropped.
        while (const dirent* entry = readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..")
                lstNames << name;
        }
        closedir(dir);
    }
    std::sort(lstNames.begin(), lstNames.end());
    return lstNames;
}

bool RawExists(const QByteArray& path)
{
    struct stat stInfo;
    return lstat(path.constData(), &stInfo) == 0;
}

mode_t RawMode(const QByteArray& path)
{
    struct stat stInfo;
    return lstat(path.constData(), &stInfo) == 0 ? stInfo.st_mode & 07777 : 0;
}

// The attributes as the tool shows them.
int ToolAttributes(const QString& strHost)
{
    // The result is -1 when the entry cannot be stat'ed, which keeps a missing file apart from one
    // with no attributes (0).
    const QByteArray path = Bytes(strHost);
    struct stat stInfo;
    if (lstat(path.constData(), &stInfo) != 0)
        return -1;
    return TreeAttributes::Read(path, stInfo);
}

// The folder attributes as the tool sees them: read-only kept in the extended attribute.
int FolderReadOnly(const QString& strHost)
{
    // Only bit 1 of the decimal text in the attribute counts: "1" gives 1 and "6" gives 0, and an
    // absent attribute reads as empty text, which toInt turns into 0.
    return HostXattr(strHost, "user.vaultrix.attrib").toInt() & 1;
}

} // namespace

void tst_ModifyEngine::initTestCase()
{
    // Test mode points QStandardPaths at test locations, so the runs leave the user's real
    // configuration alone.
    QStandardPaths::setTestModeEnabled(true);
    // Root passes every permission check, so the tests that rely on unreadable folders and
    // read-only files would see wrong results.
    if (geteuid() == 0)
        QSKIP("runs as an ordinary user: root passes every permission check");
}

void tst_ModifyEngine::RemoveReadOnlyOnWritableFileWritesNothing()
{
    // The file is already writable: removing read-only must change nothing, first on the given
    // file and then over its folder.
    Fixture fx;
    const QString strHost = fx.drives.WriteFile(QStringLiteral("C:\\Docs\\a.txt"));
    chmod(QFile::encodeName(strHost).constData(), 0644);
    struct stat stBefore;
    lstat(QFile::encodeName(strHost).constData(), &stBefore);
    fx.engine.CurrentOperation = RemoveReadOnly;
    // A false result means nothing was changed.
    QVERIFY(!fx.engine.ApplyFileRule(QStringLiteral("C:\\Docs\\a.txt"), QStringLiteral(".*"),
                                     QStringLiteral(".*"), -1, 0));
    // The same over a tree: matched, not changed, and the file's change time proves that
    // nothing was written to it.
    const QString strText = fx.engine.SearchAndSet(QStringLiteral("C:\\Docs"), QStringLiteral(".*"),
                                                   QStringLiteral(".*"));
    QVERIFY(!strText.isEmpty());
    QCOMPARE(fx.engine.TotalFilesMatched, 1);
    QCOMPARE(fx.engine.TotalFilesChanged, 0);
    struct stat stAfter;
    lstat(QFile::encodeName(strHost).constData(), &stAfter);
    // Any chmod moves the change time, even to the same mode, so equal seconds and nanoseconds
    // show that no chmod was made.
    QCOMPARE(stAfter.st_ctim.tv_sec, stBefore.st_ctim.tv_sec);
    QCOMPARE(stAfter.st_ctim.tv_nsec, stBefore.st_ctim.tv_nsec);
    QCOMPARE(stAfter.st_mode & 07777, mode_t(0644));
    QCOMPARE(fx.engine.FailureCount(), 0);
}

void tst_ModifyEngine::ReadOnlyRoundTripGivesWhatChmodGives_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("mask");
    QTest::addColumn<bool>("overTree");
    // Each row sets read-only and then removes it. Under umask 002 a file at 0664 goes to 0444 and
    // back to 0664, under 022 it comes back as 0644, and under 077 a file at 0600 goes to 0400 and
    // back to 0600: what chmod +w gives.
    QTest::newRow("group-writable file, umask 002") << 0664 << 002 << false;
    QTest::newRow("group-writable file, umask 022") << 0664 << 022 << false;
    QTest::newRow("private file, umask 077") << 0600 << 077 << false;
    QTest::newRow("group-writable file over a tree, umask 002") << 0664 << 002 << true;
}

void tst_ModifyEngine::ReadOnlyRoundTripGivesWhatChmodGives()
{
    QFETCH(int, mode);
    QFETCH(int, mask);
    QFETCH(bool, overTree);
    Fixture fx;
    const QString strFile = QStringLiteral("C:\\Docs\\a.txt");
    const QString strHost = fx.drives.WriteFile(strFile);
    const QString strTwin = fx.drives.WriteFile(QStringLiteral("D:\\twin.txt"));
    chmod(QFile::encodeName(strHost).constData(), mode_t(mode));
    chmod(QFile::encodeName(strTwin).constData(), mode_t(mode) & ~mode_t(0222));
    // The umask is process-wide, so it is set before the engine runs, and the chmod child started
    // below inherits it; it is restored once that child has finished.
    const mode_t intOldMask = umask(mode_t(mask));

    // Over a tree, success means SearchAndSet returned non-empty result text.
    auto run = [&](int intOperation) {
        fx.engine.CurrentOperation = intOperation;
        if (overTree)
            return !fx.engine
                        .SearchAndSet(QStringLiteral("C:\\Docs"), QStringLiteral(".*"),
                                      QStringLiteral(".*"))
                        .isEmpty();
        return fx.engine.ApplyFileRule(strFile, QStringLiteral(".*"), QStringLiteral(".*"),
                                       intOperation == SetReadOnly ? 1 : -1, intOperation);
    };
    QVERIFY(run(SetReadOnly));
    QCOMPARE(fx.Mode(strFile), mode_t(mode) & ~mode_t(0222));
    QVERIFY(run(RemoveReadOnly));
    // What chmod +w gives the same file under the same umask.
    QProcess chmodW;
    chmodW.start(QStringLiteral("chmod"), {QStringLiteral("+w"), strTwin});
    QVERIFY(chmodW.waitForFinished());
    umask(intOldMask);
    QCOMPARE(fx.Mode(strFile), fx.Mode(QStringLiteral("D:\\twin.txt")));
    // In every row the owner can write again afterwards.
    QVERIFY(fx.Mode(strFile) & 0200);
}

void tst_ModifyEngine::ChangeExtensionOverTree_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("typeFm");
    QTest::addColumn<QString>("typeTo");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<int>("matched");
    QTest::addColumn<int>("changed");
    QTest::addColumn<int>("failures");
    // a.htm and Sub/c.HTM match, regardless of case, while b.html has the extension html and is
    // left alone: 2 matched, 2 changed.
    QTest::newRow("htm to txt beside html")
        << QStringList{"a.htm", "b.html", "Sub/c.HTM"} << ".htm"
        << ".txt" << QStringList{"Sub", "Sub/c.txt", "a.txt", "b.html"} << 2 << 2 << 0;
    // All five files match, but c.TXT already has the new type, so 4 change. A leading-dot name
    // such as ".bashrc" counts as having no extension and gains ".txt", and only the last
    // extension of "e.tar.gz" is replaced.
    QTest::newRow("every type to txt")
        << QStringList{"a", ".bashrc", "c.TXT", "d.doc", "e.tar.gz"} << ".*"
        << ".txt" << QStringList{".bashrc.txt", "a.txt", "c.TXT", "d.txt", "e.tar.txt"} << 5 << 4
        << 0;
    // The source type "." selects files with no extension, here "a" and ".profile".
    QTest::newRow("files without extension")
        << QStringList{"a", "b.doc", ".profile"} << "."
        << ".txt" << QStringList{".profile.txt", "a.txt", "b.doc"} << 2 << 2 << 0;
    QTest::newRow("to no extension") << QStringList{"a.htm", "b"} << ".htm"
                                     << "." << QStringList{"a", "b"} << 1 << 1 << 0;
    // An existing a.txt blocks the rename: the file is counted as matched, nothing changes, and
    // one failure is recorded. The next row shows that a twin in another case blocks it too.
    QTest::newRow("target exists") << QStringList{"a.doc", "a.txt"} << ".doc"
                                   << ".txt" << QStringList{"a.doc", "a.txt"} << 1 << 0 << 1;
    QTest::newRow("target exists in another case")
        << QStringList{"a.doc", "A.TXT"} << ".doc"
        << ".txt" << QStringList{"A.TXT", "a.doc"} << 1 << 0 << 1;
}

void tst_ModifyEngine::ChangeExtensionOverTree()
{
    QFETCH(QStringList, before);
    QFETCH(QString, typeFm);
    QFETCH(QString, typeTo);
    QFETCH(QStringList, after);
    QFETCH(int, matched);
    QFETCH(int, changed);
    QFETCH(int, failures);
    Fixture fx;
    QMap<QString, QByteArray> contents;
    // Each file holds its own name as its contents, so each one can be traced after a rename.
    for (const QString& strName : before) {
        const QByteArray data = strName.toUtf8();
        fx.drives.WriteFile(QStringLiteral("C:\\Tree\\") + QString(strName).replace('/', '\\'),
                            data);
        contents[strName] = data;
    }
    fx.engine.CurrentOperation = ChangeExtension;
    QVERIFY(!fx.engine.SearchAndSet(QStringLiteral("C:\\Tree"), typeFm, typeTo).isEmpty());

    QStringList lstAfter = fx.Names(QStringLiteral("C:\\Tree"));
    // Only one level of subfolders is listed, which covers every row here.
    for (const QString& strSub : fx.Names(QStringLiteral("C:\\Tree"))) {
        if (QFileInfo(fx.drives.Host(QStringLiteral("C:\\Tree\\") + strSub)).isDir()) {
            for (const QString& strName : fx.Names(QStringLiteral("C:\\Tree\\") + strSub))
                lstAfter << strSub + QLatin1Char('/') + strName;
        }
    }
    lstAfter.sort();
    QStringList lstExpected = after;
    lstExpected.sort();
    QCOMPARE(lstAfter, lstExpected);
    QCOMPARE(fx.engine.TotalFilesMatched, matched);
    QCOMPARE(fx.engine.TotalFilesChanged, changed);
    QCOMPARE(fx.engine.FailureCount(), failures);
    // No content was lost: every file still holds what it held, under one name or another.
    QSet<QByteArray> setFound;
    for (const QString& strName : lstAfter) {
        QFile file(fx.drives.Root('C') + QStringLiteral("/Tree/") + strName);
        if (file.open(QIODevice::ReadOnly))
            setFound.insert(file.readAll());
    }
    for (const QByteArray& data : std::as_const(contents))
        QVERIFY2(setFound.contains(data), data.constData());
    // Failures are collected for the result, not shown in message boxes.
    QVERIFY(fx.prompter.Boxes().isEmpty());
}

void tst_ModifyEngine::TwoFilesMeetingOneName()
{
    Fixture fx;
    fx.drives.WriteFile(QStringLiteral("C:\\Tree\\a.doc"), "doc");
    fx.drives.WriteFile(QStringLiteral("C:\\Tree\\a.htm"), "htm");
    fx.engine.CurrentOperation = ChangeExtension;
    // a.doc and a.htm both map to a.txt: the first one to arrive takes the name, and the second
    // finds it taken and counts as one failure. The contents check shows that neither file was
    // overwritten.
    fx.engine.SearchAndSet(QStringLiteral("C:\\Tree"), QStringLiteral(".*"),
                           QStringLiteral(".txt"));
    // Whichever comes first takes the name; the other keeps its own.
    const QStringList lstNames = fx.Names(QStringLiteral("C:\\Tree"));
    QCOMPARE(lstNames.size(), 2);
    QVERIFY(lstNames.contains(QStringLiteral("a.txt")));
    QCOMPARE(fx.engine.TotalFilesChanged, 1);
    QCOMPARE(fx.engine.FailureCount(), 1);
    QSet<QByteArray> setContents;
    for (const QString& strName : lstNames) {
        QFile file(fx.drives.Host(QStringLiteral("C:\\Tree\\") + strName));
        QVERIFY(file.open(QIODevice::ReadOnly));
        setContents.insert(file.readAll());
    }
    QCOMPARE(setContents, (QSet<QByteArray>{"doc", "htm"}));
}

void tst_ModifyEngine::CheckAndRenameOneFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("other");
    QTest::addColumn<QString>("typeFm");
    QTest::addColumn<QString>("typeTo");
    QTest::addColumn<QString>("expected"); // the file's path afterwards
    QTest::newRow("matching type") << "C:\\Docs\\a.htm"
                                   << ""
                                   << ".htm"
                                   << ".txt"
                                   << "C:\\Docs\\a.txt";
    // The dot in the source type is optional: "htm" matches like ".htm".
    QTest::newRow("type without dot") << "C:\\Docs\\a.htm"
                                      << ""
                                      << "htm"
                                      << ".txt"
                                      << "C:\\Docs\\a.txt";
    QTest::newRow("other type") << "C:\\Docs\\a.doc"
                                << ""
                                << ".htm"
                                << ".txt"
                                << "C:\\Docs\\a.doc";
    QTest::newRow("already the new type") << "C:\\Docs\\a.TXT"
                                          << ""
                                          << ".*"
                                          << ".txt"
                                          << "C:\\Docs\\a.TXT";
    // The extension is judged from the file name alone, so "readme" in "my.dir" has none and is
    // matched by ".".
    QTest::newRow("dot in the folder name only") << "C:\\my.dir\\readme"
                                                 << ""
                                                 << "."
                                                 << ".txt"
                                                 << "C:\\my.dir\\readme.txt";
    QTest::newRow("target exists") << "C:\\Docs\\a.doc"
                                   << "C:\\Docs\\a.txt"
                                   << ".doc"
                                   << ".txt"
                                   << "C:\\Docs\\a.doc";
    QTest::newRow("case twin exists") << "C:\\Docs\\a.doc"
                                      << "C:\\Docs\\A.TXT"
                                      << ".doc"
                                      << ".txt"
                                      << "C:\\Docs\\a.doc";
}

void tst_ModifyEngine::CheckAndRenameOneFile()
{
    QFETCH(QString, file);
    QFETCH(QString, other);
    QFETCH(QString, typeFm);
    QFETCH(QString, typeTo);
    QFETCH(QString, expected);
    Fixture fx;
    fx.drives.WriteFile(file, "mine");
    if (!other.isEmpty())
        fx.drives.WriteFile(other, "other");
    fx.engine.CurrentOperation = ChangeExtension;
    // ApplyFileRule returns true only when the file was actually renamed.
    const bool bRenamed = fx.engine.ApplyFileRule(file, typeFm, typeTo, 0, 0);
    QCOMPARE(bRenamed, expected != file);
    QFile result(fx.drives.Host(expected));
    QVERIFY(result.open(QIODevice::ReadOnly));
    QCOMPARE(result.readAll(), QByteArray("mine"));
    if (!other.isEmpty()) {
        // mid(3) drops "C:\" and the backslashes become slashes, so "C:\Docs\a.txt" is read as
        // "Docs/a.txt" under the root of drive C.
        QFile kept(fx.drives.Root('C') + QLatin1Char('/') +
                   other.mid(3).replace(QLatin1Char('\\'), QLatin1Char('/')));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("other"));
        QCOMPARE(fx.engine.FailureCount(), 1);
        QVERIFY(fx.engine.FailureText().contains(file));
    }
}

void tst_ModifyEngine::NewTypeWithSeparatorChangesNothing_data()
{
    QTest::addColumn<QString>("typeTo");
    // Each new type would make a name that is no plain name in the same folder, or would be a
    // wildcard. The folder a.x is a trap: "a.x/y" would land inside it.
    QTest::newRow("slash") << ".x/y";
    QTest::newRow("backslash") << ".x\\y";
    QTest::newRow("climbing") << "./../../x";
    QTest::newRow("control character") << QStringLiteral(".x\ny");
    QTest::newRow("wildcard") << ".*";
}

void tst_ModifyEngine::NewTypeWithSeparatorChangesNothing()
{
    QFETCH(QString, typeTo);
    Fixture fx;
    fx.drives.WriteFile(QStringLiteral("C:\\Tree\\a.htm"));
    fx.drives.MakeDir(QStringLiteral("C:\\Tree\\a.x"));
    fx.engine.CurrentOperation = ChangeExtension;
    // Empty result text means the operation was refused before any walk, which is why nothing is
    // matched.
    QVERIFY(
        fx.engine.SearchAndSet(QStringLiteral("C:\\Tree"), QStringLiteral(".*"), typeTo).isEmpty());
    QVERIFY(
        !fx.engine.CheckAndRename(QStringLiteral("C:\\Tree\\a.htm"), QStringLiteral(".*"), typeTo));
    QCOMPARE(fx.Names(QStringLiteral("C:\\Tree")),
             (QStringList{QStringLiteral("a.htm"), QStringLiteral("a.x")}));
    QVERIFY(fx.Names(QStringLiteral("C:\\Tree\\a.x")).isEmpty());
    QCOMPARE(fx.engine.TotalFilesMatched, 0);
}

void tst_ModifyEngine::SetReadOnlyOnFoldersOnly()
{
    Fixture fx;
    if (!XattrSupported(fx.drives.Root('C')))
        QSKIP("the temporary folder's file system keeps no extended attributes");
    // The tree has four folders: Tree, One, One\Two and Three.
    for (const char* name : {"C:\\Tree\\a.txt", "C:\\Tree\\One\\b.doc", "C:\\Tree\\One\\Two\\c",
                             "C:\\Tree\\Three\\d.txt"})
        fx.drives.WriteFile(QString::fromLatin1(name));
    const QStringList lstFolders{QStringLiteral("C:\\Tree"), QStringLiteral("C:\\Tree\\One"),
                                 QStringLiteral("C:\\Tree\\One\\Two"),
                                 QStringLiteral("C:\\Tree\\Three")};
    QMap<QString, mode_t> folderModes;
    for (const QString& strFolder : lstFolders)
        folderModes[strFolder] = fx.Mode(strFolder);
    fx.engine.CurrentOperation = SetReadOnly;
    fx.engine.CurrentApplyTo = FoldersOnly;
    fx.engine.DoneHeading = QStringLiteral("done");
    const QString strText = fx.engine.SearchAndSet(QStringLiteral("C:\\Tree"), QStringLiteral(".*"),
                                                   QStringLiteral(".*"));
    QVERIFY(strText.startsWith(QStringLiteral("done\r\n")));
    // With four folders, three of them below the root, the totals read 4 and 3, and the changed
    // folders are the root plus One, Two and Three.
    QVERIFY(strText.contains(ResString(490) + QStringLiteral("4\r\n")));
    QVERIFY(strText.contains(ResString(491) + QStringLiteral("3\r\n")));
    QVERIFY(strText.endsWith(ResString(492) + QStringLiteral("4") + ResString(493)));
    QCOMPARE(fx.engine.TotalFilesMatched, 4);
    QCOMPARE(fx.engine.TotalFilesChanged, 0);
    QCOMPARE(fx.engine.TotalSubfolders, 3);
    QCOMPARE(fx.engine.TotalFoldersChanged, 4);
    for (const QString& strFolder : lstFolders) {
        QCOMPARE(FolderReadOnly(fx.drives.Host(strFolder)), 1);
        // A read-only folder still takes new files: its permissions stay as they were.
        QCOMPARE(fx.Mode(strFolder), folderModes[strFolder]);
    }
    QVERIFY(fx.Mode(QStringLiteral("C:\\Tree\\One\\b.doc")) & 0200);
    QVERIFY(fx.Mode(QStringLiteral("C:\\Tree\\One\\Two\\c")) & 0200);

    // Set again: nothing left to change. Then removed: every folder is cleared again.
    fx.engine.ResetTotalDropped();
    fx.engine.SearchAndSet(QStringLiteral("C:\\Tree"), QStringLiteral(".*"), QStringLiteral(".*"));
    // Every folder already carries the bit, so nothing is counted as changed.
    QCOMPARE(fx.engine.TotalFoldersChanged, 0);
    fx.engine.CurrentOperation = RemoveReadOnly;
    fx.engine.SearchAndSet(QStringLiteral("C:\\Tree"), QStringLiteral(".*"), QStringLiteral(".*"));
    QCOMPARE(fx.engine.TotalFoldersChanged, 4);
    for (const QString& strFolder : lstFolders)
        QCOMPARE(FolderReadOnly(fx.drives.Host(strFolder)), 0);
}

void tst_ModifyEngine::SetAllAttributesOverTree()
{
    Fixture fx;
    if (!XattrSupported(fx.drives.Root('C')))
        QSKIP("the temporary folder's file system keeps no extended attributes");
    fx.drives.WriteFile(QStringLiteral("C:\\Tree\\a.txt"));
    fx.drives.WriteFile(QStringLiteral("C:\\Tree\\Sub\\b.txt"));
    fx.drives.WriteFile(QStringLiteral("C:\\Tree\\Sub\\c.doc"));
    fx.engine.CurrentOperation = SetAllAttributes;
    fx.engine.CurrentApplyTo = FilesAndFolders;
    // The source type ".txt" selects only a.txt and b.txt, while c.doc keeps only the archive mark
    // that a new file has; the folders Tree and Sub make the 2 changed folders.
    fx.engine.AttributeSet = Attr::Hidden | Attr::System | Attr::Archive;
    fx.engine.SearchAndSet(QStringLiteral("C:\\Tree"), QStringLiteral(".txt"),
                           QStringLiteral(".txt"));
    QCOMPARE(fx.engine.TotalFilesMatched, 2);
    QCOMPARE(fx.engine.TotalFilesChanged, 2);
    QCOMPARE(fx.engine.TotalFoldersChanged, 2);
    const int intWanted = Attr::Hidden | Attr::System | Attr::Archive;
    QCOMPARE(fx.Attributes(QStringLiteral("C:\\Tree\\a.txt")), intWanted);
    QCOMPARE(fx.Attributes(QStringLiteral("C:\\Tree\\Sub\\b.txt")), intWanted);
    QCOMPARE(fx.Attributes(QStringLiteral("C:\\Tree\\Sub\\c.doc")), int(Attr::Archive));
    QCOMPARE(HostXattr(fx.drives.Host(QStringLiteral("C:\\Tree\\Sub")), "user.vaultrix.attrib"),
             QByteArray("6"));

    // No box ticked: every file with any attribute gets the value 0.
    fx.engine.ResetTotalDropped();
    // With FilesOnly, c.doc changes too, because it still had archive: 3 files changed.
    fx.engine.AttributeSet = 0;
    fx.engine.CurrentApplyTo = FilesOnly;
    fx.engine.SearchAndSet(QStringLiteral("C:\\Tree"), QStringLiteral(".*"), QStringLiteral(".*"));
    QCOMPARE(fx.engine.TotalFilesChanged, 3);
    // Archive cleared is the tool's own mark: the backup still sees the files as changed.
    for (const char* name : {"C:\\Tree\\a.txt", "C:\\Tree\\Sub\\b.txt", "C:\\Tree\\Sub\\c.doc"}) {
        // The tool reads 0, while Platform still reports archive for the backup.
        QCOMPARE(ToolAttributes(fx.drives.Host(QString::fromLatin1(name))), 0);
        QCOMPARE(fx.Attributes(QString::fromLatin1(name)), int(Attr::Archive));
    }
    QCOMPARE(fx.engine.FailureCount(), 0);
}

void tst_ModifyEngine::SetAttributesOnReadOnlyFile()
{
    Fixture fx;
    if (!XattrSupported(fx.drives.Root('C')))
        QSKIP("the temporary folder's file system keeps no extended attributes");
    const QString strFile = QStringLiteral("C:\\Docs\\a.txt");
    const QString strHost = fx.drives.WriteFile(strFile);
    // A file without write permission: setting the attributes must succeed, and its permission
    // bits must end as they started.
    chmod(QFile::encodeName(strHost).constData(), 0444);
    fx.engine.CurrentOperation = SetAllAttributes;
    const int intSet = Attr::ReadOnly | Attr::Hidden;
    QVERIFY(fx.engine.ApplyFileRule(strFile, QStringLiteral(".*"), QStringLiteral(".*"), intSet,
                                    intSet));
    QCOMPARE(ToolAttributes(strHost), intSet);
    QCOMPARE(fx.Attributes(strFile), intSet | Attr::Archive);
    QCOMPARE(fx.Mode(strFile), mode_t(0444));
    QCOMPARE(fx.engine.FailureCount(), 0);
}

void tst_ModifyEngine::LinksAreNotFollowed()
{
    Fixture fx;
    if (!XattrSupported(fx.drives.Root('C')))
        QSKIP("the temporary folder's file system keeps no extended attributes");
    const QString strOutsideFile = fx.drives.WriteFile(QStringLiteral("D:\\Outside\\o.htm"));
    const QString strOutsideDir = fx.drives.Host(QStringLiteral("D:\\Outside"));
    fx.drives.WriteFile(QStringLiteral("C:\\Tree\\a.htm"));
    const QString strTree = fx.drives.Host(QStringLiteral("C:\\Tree"));
    // One link to a folder and one to a file, both on drive D outside the tree.
    QVERIFY(QFile::link(strOutsideDir, strTree + QStringLiteral("/dirlink")));
    QVERIFY(QFile::link(strOutsideFile, strTree + QStringLiteral("/filelink.htm")));
    const mode_t intOutsideMode = fx.Mode(QStringLiteral("D:\\Outside\\o.htm"));

    fx.engine.CurrentOperation = SetReadOnly;
    fx.engine.CurrentApplyTo = FilesAndFolders;
    fx.engine.SearchAndSet(QStringLiteral("C:\\Tree"), QStringLiteral(".*"), QStringLiteral(".*"));
    // Only a.htm is changed. The links count neither as files nor as subfolders, and the one
    // changed folder is Tree itself.
    QCOMPARE(fx.engine.TotalFilesChanged, 1);
    QCOMPARE(fx.engine.TotalSubfolders, 0);
    QCOMPARE(fx.engine.TotalFoldersChanged, 1);
    QCOMPARE(fx.Mode(QStringLiteral("D:\\Outside\\o.htm")), intOutsideMode);
    QCOMPARE(FolderReadOnly(strOutsideDir), 0);
    // Dropped on its own, a link is not written through either.
    QVERIFY(!fx.engine.ApplyFileRule(QStringLiteral("C:\\Tree\\filelink.htm"), QStringLiteral(".*"),
                                     QStringLiteral(".*"), 1, 1));
    QCOMPARE(fx.Mode(QStringLiteral("D:\\Outside\\o.htm")), intOutsideMode);

    // A rename acts on names inside the tree, so both a.htm and filelink.htm become .txt.
    fx.engine.CurrentOperation = ChangeExtension;
    fx.engine.SearchAndSet(QStringLiteral("C:\\Tree"), QStringLiteral(".htm"),
                           QStringLiteral(".txt"));
    QVERIFY(fx.Exists(QStringLiteral("D:\\Outside\\o.htm")));
    // The link itself is renamed, as a name inside the tree; its target keeps its name.
    QVERIFY(QFileInfo(strTree + QStringLiteral("/filelink.txt")).isSymLink());
    QVERIFY(QFileInfo(strTree + QStringLiteral("/a.txt")).exists());
}

void tst_ModifyEngine::MountInsideTreeIsNotEntered()
{
    Fixture fx;
    // Mounting needs root, or a user and mount namespace of one's own.
    QProcess probe;
    // "unshare -rm true" tries a user and mount namespace of the test's own; if that fails, no
    // bind mount can be made, so the test skips.
    probe.start(QStringLiteral("unshare"), {QStringLiteral("-rm"), QStringLiteral("true")});
    if (!probe.waitForFinished() || probe.exitStatus() != QProcess::NormalExit ||
        probe.exitCode() != 0)
        QSKIP("no mount allowed here: unshare -rm (a user namespace) is refused");
    const QString strOther = fx.drives.WriteFile(QStringLiteral("D:\\Other\\x.htm"));
    const QString strMountPoint = fx.drives.MakeDir(QStringLiteral("C:\\Tree\\Mounted"));
    fx.drives.WriteFile(QStringLiteral("C:\\Tree\\a.htm"));
    const mode_t intOtherMode = fx.Mode(QStringLiteral("D:\\Other\\x.htm"));

    QProcess walk;
    // Inside the new namespace the shell bind-mounts D:\Other's host folder over C:\Tree\Mounted,
    // exits with 77 if the mount is refused, and then runs the probe on "C:\Tree". The probe
    // builds its own Platform from VAULTRIX_DRIVES, which the child inherits from TestDrives, and
    // private propagation keeps the mount from leaking out.
    walk.start(QStringLiteral("unshare"),
               {QStringLiteral("-rm"), QStringLiteral("--propagation"), QStringLiteral("private"),
                QStringLiteral("sh"), QStringLiteral("-c"),
                QStringLiteral("mount --bind \"$1\" \"$2\" || exit 77; exec \"$3\" \"$4\""),
                QStringLiteral("sh"), fx.drives.Host(QStringLiteral("D:\\Other")), strMountPoint,
                QStringLiteral(VX_WALK_PROBE), QStringLiteral("C:\\Tree")});
    QVERIFY(walk.waitForFinished(60000));
    // The lines are the four counters, then one line for each folder passed over, then the summary
    // text, as tool_walk_probe prints them.
    const QList<QByteArray> lstLines = walk.readAllStandardOutput().trimmed().split('\n');
    if (walk.exitCode() == 77)
        QSKIP("the bind mount was refused inside the namespace");
    QCOMPARE(walk.exitCode(), 0);
    // Matched, changed files, subfolders, changed folders: the mounted folder is neither
    // walked nor counted, its file keeps its mode and name.
    QCOMPARE(lstLines.value(0), QByteArray("1 1 0 1"));
    // It is not passed over in silence: the result names it.
    QCOMPARE(lstLines.value(1), QByteArray("C:\\Tree\\Mounted"));
    QVERIFY(QString::fromUtf8(lstLines.value(2))
                .startsWith(VxText("tool.mountsPassedOver").arg(1)));
    QCOMPARE(fx.Mode(QStringLiteral("D:\\Other\\x.htm")), intOtherMode);
    QVERIFY(QFileInfo::exists(strOther));
}

void tst_ModifyEngine::UnreadableFolderIsReportedAndWalkGoesOn()
{
    Fixture fx;
    fx.drives.WriteFile(QStringLiteral("C:\\Tree\\Closed\\x.txt"));
    fx.drives.WriteFile(QStringLiteral("C:\\Tree\\Open\\y.txt"));
    const QByteArray closed = QFile::encodeName(fx.drives.Host(QStringLiteral("C:\\Tree\\Closed")));
    // Mode 0 keeps the walk from listing the folder; it is opened again right after the walk so
    // the checks and the teardown can reach x.txt.
    chmod(closed.constData(), 0);
    fx.engine.CurrentOperation = SetReadOnly;
    const QString strText = fx.engine.SearchAndSet(QStringLiteral("C:\\Tree"), QStringLiteral(".*"),
                                                   QStringLiteral(".*"));
    chmod(closed.constData(), 0755);
    QVERIFY(!strText.isEmpty());
    // Only y.txt changes, and the closed folder is reported as one failure naming its path.
    QCOMPARE(fx.engine.TotalFilesChanged, 1);
    QCOMPARE(fx.Mode(QStringLiteral("C:\\Tree\\Open\\y.txt")) & 0222, mode_t(0));
    QVERIFY(fx.Mode(QStringLiteral("C:\\Tree\\Closed\\x.txt")) & 0200);
    QCOMPARE(fx.engine.FailureCount(), 1);
    QVERIFY(fx.engine.FailureText().contains(QStringLiteral("C:\\Tree\\Closed")));
    QVERIFY(fx.engine.FailureText().contains(ResString(390)));
}

void tst_ModifyEngine::TotalsAddUpUntilReset()
{
    Fixture fx;
    fx.drives.WriteFile(QStringLiteral("C:\\One\\a.txt"));
    fx.drives.WriteFile(QStringLiteral("C:\\Two\\b.txt"));
    fx.drives.WriteFile(QStringLiteral("C:\\Two\\Sub\\c.txt"));
    fx.engine.CurrentOperation = SetReadOnly;
    // C:\One has one file; C:\Two has two files and the subfolder Sub. The second result therefore
    // shows 3 files matched (1+2) and 1 subfolder, because totals add up across runs until they
    // are reset.
    fx.engine.SearchAndSet(QStringLiteral("C:\\One"), QStringLiteral(".*"), QStringLiteral(".*"));
    const QString strText = fx.engine.SearchAndSet(QStringLiteral("C:\\Two"), QStringLiteral(".*"),
                                                   QStringLiteral(".*"));
    QVERIFY(strText.contains(ResString(490) + QStringLiteral("3\r\n")));
    QVERIFY(strText.contains(ResString(491) + QStringLiteral("1\r\n")));
    fx.engine.ResetTotalDropped();
    QCOMPARE(fx.engine.TotalFilesMatched, 0);
    QCOMPARE(fx.engine.TotalFilesChanged, 0);
    QCOMPARE(fx.engine.TotalSubfolders, 0);
    QCOMPARE(fx.engine.TotalFoldersChanged, 0);
}

void tst_ModifyEngine::StopFromProgressEndsWalk()
{
    Fixture fx;
    for (int i = 0; i < 50; ++i)
        fx.drives.WriteFile(QStringLiteral("C:\\Tree\\D%1\\f.txt").arg(i));
    int intCalls = 0;
    // The callback counts its calls and returns false at once to ask for a stop.
    fx.engine.SetProgress([&](const ModifyScan&) {
        ++intCalls;
        return false;
    });
    fx.engine.CurrentOperation = SetReadOnly;
    // The first call comes at the end of the walk at the latest; with a stop asked at once
    // the files already changed are counted and no more.
    fx.engine.SearchAndSet(QStringLiteral("C:\\Tree"), QStringLiteral(".*"), QStringLiteral(".*"));
    QVERIFY(intCalls >= 1);
    int intReadOnly = 0;
    for (int i = 0; i < 50; ++i) {
        if ((fx.Mode(QStringLiteral("C:\\Tree\\D%1\\f.txt").arg(i)) & 0222) == 0)
            ++intReadOnly;
    }
    // Stopped at whatever point, the changed count must equal the number of files that really
    // became read-only.
    QCOMPARE(fx.engine.TotalFilesChanged, intReadOnly);
}

void tst_ModifyEngine::CheckLocalPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("message"); // 0: accepted
    QTest::newRow("folder on a fixed disk") << "C:\\Docs" << 0;
    // The removable drive A, the cdrom E and the letter Q, which is not in the table, are each
    // refused with message 251; a drive root is refused with 252.
    QTest::newRow("removable drive") << "A:\\Docs" << 251;
    QTest::newRow("cd") << "E:\\Disc" << 251;
    QTest::newRow("unknown letter") << "Q:\\x" << 251;
    QTest::newRow("drive root") << "C:\\" << 252;
}

void tst_ModifyEngine::CheckLocalPath()
{
    QFETCH(QString, path);
    QFETCH(int, message);
    Fixture fx;
    // The scripted prompter answers any box with OK, so no dialog waits for a user.
    fx.prompter.Answer(Msg::OK);
    QCOMPARE(fx.engine.CheckLocalPath(path), message == 0);
    if (message == 0) {
        QVERIFY(fx.prompter.Boxes().isEmpty());
    } else {
        QCOMPARE(fx.prompter.Boxes().size(), 1);
        QCOMPARE(fx.prompter.Boxes().first().text, ResString(message));
        QCOMPARE(fx.prompter.Boxes().first().icon, int(Msg::Critical));
    }
}


void tst_ModifyEngine::ClearingArchiveNeverStampsTheBackup_data()
{
    QTest::addColumn<bool>("overTree");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("wanted"); // the ticked boxes, archive never among them
    QTest::newRow("over a tree, nothing ticked") << true << 0644 << 0;
    QTest::newRow("over a tree, hidden") << true << 0644 << int(Attr::Hidden);
    QTest::newRow("given file, system") << false << 0644 << int(Attr::System);
    QTest::newRow("given read-only file, read-only kept") << false << 0444 << int(Attr::ReadOnly);
    QTest::newRow("given file made read-only") << false << 0644 << int(Attr::ReadOnly);
}

// Clearing archive in the tool must not tell the backup that the file is backed up: a file
// changed since its last copy would be passed over and its row show Normal over a stale
// copy.
void tst_ModifyEngine::ClearingArchiveNeverStampsTheBackup()
{
    QFETCH(bool, overTree);
    QFETCH(int, mode);
    QFETCH(int, wanted);
    Fixture fx;
    if (!XattrSupported(fx.drives.Root('C')))
        QSKIP("the temporary folder's file system keeps no extended attributes");
    const QString strFile = QStringLiteral("C:\\Tree\\a.txt");
    const QString strHost = fx.drives.WriteFile(strFile);
    // Each row starts from its own mode: 0644, or 0444 for the file that is read-only already.
    chmod(Bytes(strHost).constData(), mode_t(mode));
    // Never backed up: archive set for the backup and for the tool alike.
    QVERIFY(fx.Attributes(strFile) & Attr::Archive);
    fx.engine.CurrentOperation = SetAllAttributes;
    fx.engine.CurrentApplyTo = FilesAndFolders;
    fx.engine.AttributeSet = wanted;
    // Over a tree the result is -1 if the run was refused, otherwise the number of files changed;
    // for one file it is 1 if changed and 0 if not.
    auto run = [&] {
        if (overTree)
            return fx.engine.SearchAndSet(QStringLiteral("C:\\Tree"), QStringLiteral(".*"),
                                          QStringLiteral(".*")).isEmpty() ? -1
                                                                           : fx.engine.TotalFilesChanged;
        return fx.engine.ApplyFileRule(strFile, QStringLiteral(".*"), QStringLiteral(".*"), wanted,
                                       wanted) ? 1 : 0;
    };
    // The first run always counts one change, because archive is cleared in the tool's view even
    // when the other bits already match.
    QCOMPARE(run(), 1);
    QCOMPARE(fx.engine.FailureCount(), 0);
    // The tool shows what it was asked for ...
    QCOMPARE(ToolAttributes(strHost), wanted);
    // ... while the backup still sees a file to copy, and no stamp was written.
    QCOMPARE(fx.Attributes(strFile), wanted | Attr::Archive);
    QVERIFY(HostXattr(strHost, "user.vaultrix.archive").isEmpty());
    // Read-only takes away every write bit: 0644 becomes 0444, and a file at 0444 stays at 0444.
    QCOMPARE(fx.Mode(strFile), (wanted & Attr::ReadOnly) ? mode_t(mode) & ~mode_t(0222)
                                                          : mode_t(mode));
    // Asked again, nothing is left to change and nothing is counted.
    fx.engine.ResetTotalDropped();
    QCOMPARE(run(), 0);
    // Archive ticked afterwards: the tool shows it set again.
    fx.engine.ResetTotalDropped();
    // Archive is now part of the request, so the tool view and the backup view match.
    fx.engine.AttributeSet = wanted = wanted | Attr::Archive;
    QCOMPARE(run(), 1);
    QCOMPARE(ToolAttributes(strHost), wanted);
    QCOMPARE(fx.Attributes(strFile), wanted);
    // With FilesAndFolders, the tree's root folder gets the same request and reads back with
    // Directory added.
    if (overTree)
        QCOMPARE(ToolAttributes(fx.drives.Host(QStringLiteral("C:\\Tree"))),
                 wanted | Attr::Directory);
}

void tst_ModifyEngine::SettingArchiveRemovesTheBackupStamp()
{
    Fixture fx;
    if (!XattrSupported(fx.drives.Root('C')))
        QSKIP("the temporary folder's file system keeps no extended attributes");
    const QString strFile = QStringLiteral("C:\\Docs\\a.txt");
    const QString strHost = fx.drives.WriteFile(strFile);
    // The archive bit is cleared through the program's own call, so both views read 0 before the
    // tool acts.
    fx.platform.ClearArchiveBit(strFile);
    QCOMPARE(fx.Attributes(strFile), 0);
    QCOMPARE(ToolAttributes(strHost), 0);
    // Setting archive is what the tool may do: the file is copied again by the next backup.
    fx.engine.CurrentOperation = SetAllAttributes;
    QVERIFY(fx.engine.ApplyFileRule(strFile, QStringLiteral(".*"), QStringLiteral(".*"),
                                    Attr::Archive, Attr::Archive));
    QCOMPARE(fx.Attributes(strFile), int(Attr::Archive));
    // After archive is set, no user.vaultrix.archive value is left on the file.
    QVERIFY(HostXattr(strHost, "user.vaultrix.archive").isEmpty());
    // Cleared in the tool once more: still changed for the backup.
    QVERIFY(fx.engine.ApplyFileRule(strFile, QStringLiteral(".*"), QStringLiteral(".*"), 0, 0));
    QCOMPARE(ToolAttributes(strHost), 0);
    QCOMPARE(fx.Attributes(strFile), int(Attr::Archive));
}

void tst_ModifyEngine::NamesKeepTheirBytes_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("operation");
    QTest::addColumn<bool>("overTree");
    QTest::addColumn<QByteArray>("expected"); // the name afterwards
    // The byte 0xe9 on its own is not valid UTF-8, and neither is 0xff in the row below, so these
    // names cannot go through decoded text unchanged.
    const QByteArray latin1("caf\xe9.htm");
    const QByteArray standIn("a\xef\x80\xa2.htm"); // U+F022, the stand-in of ":", as UTF-8
    QTest::newRow("latin-1 byte, extension over a tree")
        << latin1 << int(ChangeExtension) << true << QByteArray("caf\xe9.txt");
    QTest::newRow("latin-1 byte, extension of a given file")
        << latin1 << int(ChangeExtension) << false << QByteArray("caf\xe9.txt");
    QTest::newRow("latin-1 byte, read-only of a given file")
        << latin1 << int(SetReadOnly) << false << latin1;
    QTest::newRow("byte 0xff, read-only over a tree")
        << QByteArray("z\xff") << int(SetReadOnly) << true << QByteArray("z\xff");
    QTest::newRow("stand-in character, extension over a tree")
        << standIn << int(ChangeExtension) << true << QByteArray("a\xef\x80\xa2.txt");
    QTest::newRow("stand-in character, extension of a given file")
        << standIn << int(ChangeExtension) << false << QByteArray("a\xef\x80\xa2.txt");
}

// A name goes from the file system to the file system as bytes: a rename keeps every byte
// it does not change, and a given file is reached by its own name.
void tst_ModifyEngine::NamesKeepTheirBytes()
{
    QFETCH(QByteArray, name);
    QFETCH(int, operation);
    QFETCH(bool, overTree);
    QFETCH(QByteArray, expected);
    Fixture fx;
    const QString strTree = fx.drives.MakeDir(QStringLiteral("C:\\Tree"));
    const QByteArray path = MakeRawFile(strTree, name);
    QVERIFY(RawExists(path));
    fx.engine.CurrentOperation = operation;
    if (overTree) {
        // For SetReadOnly the ".htm" pass may match nothing, such as "z\xff", and give empty text;
        // the ".*" pass below then makes the change.
        QVERIFY(!fx.engine.SearchAndSet(QStringLiteral("C:\\Tree"), QStringLiteral(".htm"),
                                        QStringLiteral(".txt")).isEmpty() ||
                operation != ChangeExtension);
        if (operation != ChangeExtension)
            fx.engine.SearchAndSet(QStringLiteral("C:\\Tree"), QStringLiteral(".*"),
                                   QStringLiteral(".*"));
    } else {
        // The file's drive-letter path is derived from its decoded host path through the table, so
        // the engine has to find the file again by that name.
        const QString strDos = fx.drives.Table().ToDos(DriveTable::DecodeHostPath(path));
        QVERIFY(!strDos.isEmpty());
        QVERIFY(fx.engine.ApplyFileRule(strDos, QStringLiteral(".htm"), QStringLiteral(".txt"),
                                        operation == SetReadOnly ? 1 : 0,
                                        operation == SetReadOnly ? 1 : 0));
    }
    QCOMPARE(fx.engine.FailureCount(), 0);
    const QByteArray after = Bytes(strTree) + '/' + expected;
    QVERIFY2(RawExists(after), after.constData());
    if (expected != name)
        QVERIFY(!RawExists(path));
    if (operation == SetReadOnly)
        QCOMPARE(RawMode(after) & 0222, mode_t(0));
    // Nothing else appeared under a name a lossy text would give.
    QCOMPARE(RawNames(Bytes(strTree)), QList<QByteArray>{expected});
}

void tst_ModifyEngine::TemporaryFilesOfACopyAreLeftAlone_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<QString>("typeTo");
    QTest::newRow("set read-only") << int(SetReadOnly) << ".*";
    QTest::newRow("every type to txt") << int(ChangeExtension) << ".txt";
    QTest::newRow("hidden") << int(SetAllAttributes) << ".*";
}

// A copy's temporary file (".vx-<random>.part") is ours alone: renamed, it would become an
// ordinary file of the user's and be backed up; it is neither counted nor changed.
void tst_ModifyEngine::TemporaryFilesOfACopyAreLeftAlone()
{
    QFETCH(int, operation);
    QFETCH(QString, typeTo);
    Fixture fx;
    fx.drives.WriteFile(QStringLiteral("C:\\Tree\\a.doc"));
    // A file in the form a copy's temporary file takes, placed in a subfolder, so the walk has to
    // pass over it on the way down.
    const QString strTemp = fx.drives.WriteFile(QStringLiteral("C:\\Tree\\Sub\\.vx-0a1b2c3d4e5f.part"));
    const mode_t intMode = fx.Mode(QStringLiteral("C:\\Tree\\Sub\\.vx-0a1b2c3d4e5f.part"));
    fx.engine.CurrentOperation = operation;
    fx.engine.AttributeSet = Attr::Hidden;
    QVERIFY(!fx.engine.SearchAndSet(QStringLiteral("C:\\Tree"), QStringLiteral(".*"), typeTo)
                 .isEmpty());
    // In each row only a.doc is matched and changed.
    QCOMPARE(fx.engine.TotalFilesMatched, 1);
    QCOMPARE(fx.engine.TotalFilesChanged, 1);
    QCOMPARE(fx.Names(QStringLiteral("C:\\Tree\\Sub")),
             QStringList{QStringLiteral(".vx-0a1b2c3d4e5f.part")});
    QCOMPARE(fx.Mode(QStringLiteral("C:\\Tree\\Sub\\.vx-0a1b2c3d4e5f.part")), intMode);
    QVERIFY(HostXattr(strTemp, "user.vaultrix.attrib").isEmpty());
}

// The permission change reaches the file that was checked: a name swapped for a link
// between the look and the change leaves the link's target alone.
void tst_ModifyEngine::ReadOnlyChangeGoesThroughTheCheckedHandle()
{
    Fixture fx;
    const QString strOutside = fx.drives.WriteFile(QStringLiteral("D:\\Outside\\o.txt"));
    const QString strFile = fx.drives.WriteFile(QStringLiteral("C:\\Tree\\a.txt"));
    chmod(Bytes(strOutside).constData(), 0644);
    chmod(Bytes(strFile).constData(), 0644);
    // The folder descriptor is the anchor for the *at calls below, so each name is looked up
    // inside this folder.
    const int intDirFd = open(Bytes(fx.drives.Host(QStringLiteral("C:\\Tree"))).constData(),
                              O_RDONLY | O_DIRECTORY);
    QVERIFY(intDirFd >= 0);
    struct stat stChecked;
    // The stat is taken before the swap; SetFileReadOnlyAt is given what was checked and must act
    // only on that file.
    QCOMPARE(fstatat(intDirFd, "a.txt", &stChecked, AT_SYMLINK_NOFOLLOW), 0);
    // Meanwhile the file is replaced by a link to a file outside the tree.
    QCOMPARE(unlinkat(intDirFd, "a.txt", 0), 0);
    QCOMPARE(symlinkat(Bytes(strOutside).constData(), intDirFd, "a.txt"), 0);
    // The name now leads to a link, which is not the regular file that was checked, so the call
    // refuses and the target outside stays at 0644.
    QVERIFY(!TreeAttributes::SetFileReadOnlyAt(intDirFd, "a.txt", stChecked, true));
    QCOMPARE(fx.Mode(QStringLiteral("D:\\Outside\\o.txt")), mode_t(0644));
    // The same name as the regular file that was checked is changed as before.
    QCOMPARE(unlinkat(intDirFd, "a.txt", 0), 0);
    const QString strAgain = fx.drives.WriteFile(QStringLiteral("C:\\Tree\\a.txt"));
    // A fresh stat of the new regular file, so this time the checked file and the name agree.
    QCOMPARE(fstatat(intDirFd, "a.txt", &stChecked, AT_SYMLINK_NOFOLLOW), 0);
    QVERIFY(TreeAttributes::SetFileReadOnlyAt(intDirFd, "a.txt", stChecked, true));
    QCOMPARE(fx.Mode(QStringLiteral("C:\\Tree\\a.txt")) & 0222, mode_t(0));

    // Setting every attribute at once checks the file it changes in the same way: a
    // read-only file swapped for a link to a read-only file outside is not made writable
    // through the link.
    chmod(Bytes(strOutside).constData(), 0444);
    QCOMPARE(fstatat(intDirFd, "a.txt", &stChecked, AT_SYMLINK_NOFOLLOW), 0);
    QCOMPARE(unlinkat(intDirFd, "a.txt", 0), 0);
    QCOMPARE(symlinkat(Bytes(strOutside).constData(), intDirFd, "a.txt"), 0);
    // Clearing every attribute would restore write permission; the link's target outside must stay
    // at 0444.
    TreeAttributes::Write(Bytes(strFile), stChecked, 0);
    QCOMPARE(fx.Mode(QStringLiteral("D:\\Outside\\o.txt")), mode_t(0444));
    close(intDirFd);
}

// One rule for a folder's read-only bit, whoever reads or writes it: the attribute bit,
// never the folder's permissions.
void tst_ModifyEngine::FolderReadOnlyIsTheAttributeBit()
{
    Fixture fx;
    if (!XattrSupported(fx.drives.Root('C')))
        QSKIP("the temporary folder's file system keeps no extended attributes");
    const QString strMarked = fx.drives.MakeDir(QStringLiteral("C:\\Marked"));
    const QString strClosed = fx.drives.MakeDir(QStringLiteral("C:\\Closed"));
    // Closed lacks write permission but carries no read-only bit.
    chmod(Bytes(strClosed).constData(), 0555);
    const mode_t intMarkedMode = fx.Mode(QStringLiteral("C:\\Marked"));
    fx.engine.CurrentOperation = SetReadOnly;
    fx.engine.CurrentApplyTo = FoldersOnly;
    fx.engine.SearchAndSet(QStringLiteral("C:\\Marked"), QStringLiteral(".*"), QStringLiteral(".*"));
    QCOMPARE(fx.engine.TotalFoldersChanged, 1);
    // What the tool set, the program reads; permissions stay as they were.
    QCOMPARE(fx.Attributes(QStringLiteral("C:\\Marked")) & ~Attr::Archive,
             Attr::Directory | Attr::ReadOnly);
    QCOMPARE(fx.Mode(QStringLiteral("C:\\Marked")), intMarkedMode);
    // A folder without write permission but not marked is not read-only, for both.
    QCOMPARE(fx.Attributes(QStringLiteral("C:\\Closed")) & Attr::ReadOnly, 0);
    QCOMPARE(ToolAttributes(strClosed) & Attr::ReadOnly, 0);
    // Cleared through the program: the bit goes, the permissions stay.
    fx.platform.SetAttributes(QStringLiteral("C:\\Marked"), Attr::Directory);
    QCOMPARE(FolderReadOnly(strMarked), 0);
    QCOMPARE(fx.Mode(QStringLiteral("C:\\Marked")), intMarkedMode);
    fx.platform.SetAttributes(QStringLiteral("C:\\Closed"), Attr::Directory | Attr::ReadOnly);
    QCOMPARE(FolderReadOnly(strClosed), 1);
    QCOMPARE(fx.Mode(QStringLiteral("C:\\Closed")), mode_t(0555));
    // Write permission is given back before the fixture removes the tree.
    chmod(Bytes(strClosed).constData(), 0755);
}

// A QCoreApplication without a GUI runs every slot above in order.
QTEST_GUILESS_MAIN(tst_ModifyEngine)
#include "tst_ModifyEngine.moc"
