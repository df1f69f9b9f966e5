#include "platform/Platform.h"
#include "platform/ScriptedPrompter.h"
#include "tests/support/TestDrives.h"
#include "tool/ModifyEngine.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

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
};

namespace {

struct Fixture
{
    TestDrives drives{QStringLiteral("C;D;A:removable;E:cdrom")};
    Platform platform{drives.Table()};
    ScriptedPrompter prompter;
    ModifyEngine engine{platform, prompter};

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
        return dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                             QDir::Name);
    }
    int Attributes(const QString& strDos) const { return platform.GetAttributes(strDos); }
};

QByteArray HostXattr(const QString& strHost, const char* name)
{
    char buffer[64];
    const ssize_t intLen =
        lgetxattr(QFile::encodeName(strHost).constData(), name, buffer, sizeof buffer);
    return intLen > 0 ? QByteArray(buffer, int(intLen)) : QByteArray();
}

bool XattrSupported(const QString& strHost)
{
    const QByteArray path = QFile::encodeName(strHost);
    if (lsetxattr(path.constData(), "user.vaultrix.probe", "1", 1, 0) != 0)
        return false;
    lremovexattr(path.constData(), "user.vaultrix.probe");
    return true;
}

// The folder attributes as the tool sees them: read-only kept in the extended attribute.
int FolderReadOnly(const QString& strHost)
{
    return HostXattr(strHost, "user.vaultrix.attrib").toInt() & 1;
}

} // namespace

void tst_ModifyEngine::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    if (geteuid() == 0)
        QSKIP("runs as an ordinary user: root passes every permission check");
}

void tst_ModifyEngine::RemoveReadOnlyOnWritableFileWritesNothing()
{
    Fixture fx;
    const QString strHost = fx.drives.WriteFile(QStringLiteral("C:\\Docs\\a.txt"));
    chmod(QFile::encodeName(strHost).constData(), 0644);
    struct stat stBefore;
    lstat(QFile::encodeName(strHost).constData(), &stBefore);
    fx.engine.CurrentOperation = RemoveReadOnly;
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
    const mode_t intOldMask = umask(mode_t(mask));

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
    QTest::newRow("htm to txt beside html")
        << QStringList{"a.htm", "b.html", "Sub/c.HTM"} << ".htm"
        << ".txt" << QStringList{"Sub", "Sub/c.txt", "a.txt", "b.html"} << 2 << 2 << 0;
    QTest::newRow("every type to txt")
        << QStringList{"a", ".bashrc", "c.TXT", "d.doc", "e.tar.gz"} << ".*"
        << ".txt" << QStringList{".bashrc.txt", "a.txt", "c.TXT", "d.txt", "e.tar.txt"} << 5 << 4
        << 0;
    QTest::newRow("files without extension")
        << QStringList{"a", "b.doc", ".profile"} << "."
        << ".txt" << QStringList{".profile.txt", "a.txt", "b.doc"} << 2 << 2 << 0;
    QTest::newRow("to no extension") << QStringList{"a.htm", "b"} << ".htm"
                                     << "." << QStringList{"a", "b"} << 1 << 1 << 0;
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
    for (const QString& strName : before) {
        const QByteArray data = strName.toUtf8();
        fx.drives.WriteFile(QStringLiteral("C:\\Tree\\") + QString(strName).replace('/', '\\'),
                            data);
        contents[strName] = data;
    }
    fx.engine.CurrentOperation = ChangeExtension;
    QVERIFY(!fx.engine.SearchAndSet(QStringLiteral("C:\\Tree"), typeFm, typeTo).isEmpty());

    QStringList lstAfter = fx.Names(QStringLiteral("C:\\Tree"));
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
    QVERIFY(fx.prompter.Boxes().isEmpty());
}

void tst_ModifyEngine::TwoFilesMeetingOneName()
{
    Fixture fx;
    fx.drives.WriteFile(QStringLiteral("C:\\Tree\\a.doc"), "doc");
    fx.drives.WriteFile(QStringLiteral("C:\\Tree\\a.htm"), "htm");
    fx.engine.CurrentOperation = ChangeExtension;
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
    const bool bRenamed = fx.engine.ApplyFileRule(file, typeFm, typeTo, 0, 0);
    QCOMPARE(bRenamed, expected != file);
    QFile result(fx.drives.Host(expected));
    QVERIFY(result.open(QIODevice::ReadOnly));
    QCOMPARE(result.readAll(), QByteArray("mine"));
    if (!other.isEmpty()) {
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
    fx.engine.AttributeSet = 0;
    fx.engine.CurrentApplyTo = FilesOnly;
    fx.engine.SearchAndSet(QStringLiteral("C:\\Tree"), QStringLiteral(".*"), QStringLiteral(".*"));
    QCOMPARE(fx.engine.TotalFilesChanged, 3);
    for (const char* name : {"C:\\Tree\\a.txt", "C:\\Tree\\Sub\\b.txt", "C:\\Tree\\Sub\\c.doc"})
        QCOMPARE(fx.Attributes(QString::fromLatin1(name)), 0);
    QCOMPARE(fx.engine.FailureCount(), 0);
}

void tst_ModifyEngine::SetAttributesOnReadOnlyFile()
{
    Fixture fx;
    if (!XattrSupported(fx.drives.Root('C')))
        QSKIP("the temporary folder's file system keeps no extended attributes");
    const QString strFile = QStringLiteral("C:\\Docs\\a.txt");
    const QString strHost = fx.drives.WriteFile(strFile);
    chmod(QFile::encodeName(strHost).constData(), 0444);
    fx.engine.CurrentOperation = SetAllAttributes;
    const int intSet = Attr::ReadOnly | Attr::Hidden;
    QVERIFY(fx.engine.ApplyFileRule(strFile, QStringLiteral(".*"), QStringLiteral(".*"), intSet,
                                    intSet));
    QCOMPARE(fx.Attributes(strFile), intSet);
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
    QVERIFY(QFile::link(strOutsideDir, strTree + QStringLiteral("/dirlink")));
    QVERIFY(QFile::link(strOutsideFile, strTree + QStringLiteral("/filelink.htm")));
    const mode_t intOutsideMode = fx.Mode(QStringLiteral("D:\\Outside\\o.htm"));

    fx.engine.CurrentOperation = SetReadOnly;
    fx.engine.CurrentApplyTo = FilesAndFolders;
    fx.engine.SearchAndSet(QStringLiteral("C:\\Tree"), QStringLiteral(".*"), QStringLiteral(".*"));
    QCOMPARE(fx.engine.TotalFilesChanged, 1);
    QCOMPARE(fx.engine.TotalSubfolders, 0);
    QCOMPARE(fx.engine.TotalFoldersChanged, 1);
    QCOMPARE(fx.Mode(QStringLiteral("D:\\Outside\\o.htm")), intOutsideMode);
    QCOMPARE(FolderReadOnly(strOutsideDir), 0);
    // Dropped on its own, a link is not written through either.
    QVERIFY(!fx.engine.ApplyFileRule(QStringLiteral("C:\\Tree\\filelink.htm"), QStringLiteral(".*"),
                                     QStringLiteral(".*"), 1, 1));
    QCOMPARE(fx.Mode(QStringLiteral("D:\\Outside\\o.htm")), intOutsideMode);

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
    probe.start(QStringLiteral("unshare"), {QStringLiteral("-rm"), QStringLiteral("true")});
    if (!probe.waitForFinished() || probe.exitStatus() != QProcess::NormalExit ||
        probe.exitCode() != 0)
        QSKIP("no mount allowed here: unshare -rm (a user namespace) is refused");
    const QString strOther = fx.drives.WriteFile(QStringLiteral("D:\\Other\\x.htm"));
    const QString strMountPoint = fx.drives.MakeDir(QStringLiteral("C:\\Tree\\Mounted"));
    fx.drives.WriteFile(QStringLiteral("C:\\Tree\\a.htm"));
    const mode_t intOtherMode = fx.Mode(QStringLiteral("D:\\Other\\x.htm"));

    QProcess walk;
    walk.start(QStringLiteral("unshare"),
               {QStringLiteral("-rm"), QStringLiteral("--propagation"), QStringLiteral("private"),
                QStringLiteral("sh"), QStringLiteral("-c"),
                QStringLiteral("mount --bind \"$1\" \"$2\" || exit 77; exec \"$3\" \"$4\""),
                QStringLiteral("sh"), fx.drives.Host(QStringLiteral("D:\\Other")), strMountPoint,
                QStringLiteral(VX_WALK_PROBE), QStringLiteral("C:\\Tree")});
    QVERIFY(walk.waitForFinished(60000));
    const QByteArray output = walk.readAllStandardOutput().trimmed();
    if (walk.exitCode() == 77)
        QSKIP("the bind mount was refused inside the namespace");
    QCOMPARE(walk.exitCode(), 0);
    // Matched, changed files, subfolders, changed folders: the mounted folder is neither
    // walked nor counted, its file keeps its mode and name.
    QCOMPARE(output, QByteArray("1 1 0 1"));
    QCOMPARE(fx.Mode(QStringLiteral("D:\\Other\\x.htm")), intOtherMode);
    QVERIFY(QFileInfo::exists(strOther));
}

void tst_ModifyEngine::UnreadableFolderIsReportedAndWalkGoesOn()
{
    Fixture fx;
    fx.drives.WriteFile(QStringLiteral("C:\\Tree\\Closed\\x.txt"));
    fx.drives.WriteFile(QStringLiteral("C:\\Tree\\Open\\y.txt"));
    const QByteArray closed = QFile::encodeName(fx.drives.Host(QStringLiteral("C:\\Tree\\Closed")));
    chmod(closed.constData(), 0);
    fx.engine.CurrentOperation = SetReadOnly;
    const QString strText = fx.engine.SearchAndSet(QStringLiteral("C:\\Tree"), QStringLiteral(".*"),
                                                   QStringLiteral(".*"));
    chmod(closed.constData(), 0755);
    QVERIFY(!strText.isEmpty());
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
    QCOMPARE(fx.engine.TotalFilesChanged, intReadOnly);
}

void tst_ModifyEngine::CheckLocalPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("message"); // 0: accepted
    QTest::newRow("folder on a fixed disk") << "C:\\Docs" << 0;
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

QTEST_GUILESS_MAIN(tst_ModifyEngine)
#include "tst_ModifyEngine.moc"
