#include "platform/FileError.h"
#include "platform/Platform.h"
#include "platform/Trash.h"
#include "tests/support/TestDrives.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray ReadAll(const QString& strHost)
{
    QFile file(strHost);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Cancels as soon as some bytes have been copied, like a user pressing Cancel.
class CancellingProgress : public OperationProgress
{
public:
    explicit CancellingProgress(int* pintUpdates) : m_updates(pintUpdates) {}
    void Update(qint64, qint64, qint64 lngBytesDone, qint64, const QString&) override
    {
        ++*m_updates;
        m_cancel = m_cancel || lngBytesDone > 0;
    }
    bool Cancelled() const override { return m_cancel; }

private:
    int* m_updates;
    bool m_cancel = false;
};

class CancellingPlatform : public Platform
{
public:
    using Platform::Platform;
    std::unique_ptr<OperationProgress> CreateProgress(int) override
    {
        return std::make_unique<CancellingProgress>(&intUpdates);
    }
    int intUpdates = 0;
};

QStringList TreeOf(const QString& strRoot)
{
    QStringList lst;
    QDirIterator it(strRoot, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        lst << it.next().mid(strRoot.size());
    lst.sort();
    return lst;
}

} // namespace

// Copies and deletes as the shell does them, with the safety a copy tool on Linux needs.
class TestShellFileOperation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void refusesEmptyArguments()
    {
        TestDrives drives(QStringLiteral("C;D"));
        drives.WriteFile(QStringLiteral("C:\\a.txt"));
        Platform platform(drives.Table());
        QCOMPARE(platform.ShellFileOperation(FO_COPY, QString(), QStringLiteral("D:\\B")), 0);
        QCOMPARE(platform.ShellFileOperation(FO_COPY, QStringLiteral("C:\\a.txt"), QString()), 0);
        QCOMPARE(platform.ShellFileOperation(FO_DELETE, QString(), QString()), 0);
        QCOMPARE(platform.PathKind(QStringLiteral("C:\\a.txt")), 2);
    }

    void copiesAFileIntoAFolder()
    {
        TestDrives drives(QStringLiteral("C;D"));
        const QString strSource =
            drives.WriteFile(QStringLiteral("C:\\Docs\\report.doc"), "report");
        QFile::setPermissions(strSource, QFile::ReadOwner | QFile::ReadGroup);
        const QDateTime dtOld = QDateTime::currentDateTime().addDays(-3);
        {
            QFile file(strSource);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY(file.setFileTime(dtOld, QFileDevice::FileModificationTime));
        }
        Platform platform(drives.Table());
        QCOMPARE(platform.ShellFileOperation(FO_COPY, QStringLiteral("C:\\Docs\\report.doc"),
                                             QStringLiteral("D:\\Backup\\Docs")),
                 -1);
        const QString strCopy = drives.Host(QStringLiteral("D:\\Backup\\Docs\\report.doc"));
        QCOMPARE(ReadAll(strCopy), QByteArray("report"));
        QCOMPARE(QFileInfo(strCopy).lastModified().toSecsSinceEpoch(), dtOld.toSecsSinceEpoch());
        QCOMPARE(QFile::permissions(strCopy) & 0x7777, QFile::permissions(strSource) & 0x7777);
        // The copy is a new file: its archive bit is set even when the source's is clear.
        QVERIFY(platform.GetAttributes(QStringLiteral("D:\\Backup\\Docs\\report.doc")) &
                Attr::Archive);
        QCOMPARE(TreeOf(drives.Root(QLatin1Char('D'))),
                 QStringList({QStringLiteral("/Backup"), QStringLiteral("/Backup/Docs"),
                              QStringLiteral("/Backup/Docs/report.doc")}));
        QCOMPARE(platform.LastShellError(), 0);
    }

    void copiesSeveralSourcesJoinedByNul()
    {
        TestDrives drives(QStringLiteral("C;D"));
        drives.WriteFile(QStringLiteral("C:\\a.txt"), "a");
        drives.WriteFile(QStringLiteral("C:\\b.txt"), "b");
        Platform platform(drives.Table());
        QCOMPARE(platform.ShellFileOperation(FO_COPY,
                                             QStringLiteral("C:\\a.txt") + QChar(0) +
                                                 QStringLiteral("C:\\b.txt") + QChar(0),
                                             QStringLiteral("D:\\")),
                 -1);
        QCOMPARE(ReadAll(drives.Host(QStringLiteral("D:\\a.txt"))), QByteArray("a"));
        QCOMPARE(ReadAll(drives.Host(QStringLiteral("D:\\b.txt"))), QByteArray("b"));
    }

    void copiesATreeMergingAndOverwriting()
    {
        TestDrives drives(QStringLiteral("C;D"));
        drives.WriteFile(QStringLiteral("C:\\Src\\top.txt"), "new top");
        drives.WriteFile(QStringLiteral("C:\\Src\\Sub\\deep.txt"), "new deep");
        drives.MakeDir(QStringLiteral("C:\\Src\\Empty"));
        QVERIFY(QFile::link(QStringLiteral("../top.txt"),
                            drives.Host(QStringLiteral("C:\\Src\\Sub\\link"))));
        // An earlier copy with a file the source no longer has, and an old version.
        drives.WriteFile(QStringLiteral("D:\\B\\Src\\top.txt"), "old top");
        drives.WriteFile(QStringLiteral("D:\\B\\Src\\only-in-copy.txt"), "keep");
        Platform platform(drives.Table());
        QCOMPARE(platform.TrySetAttributes(QStringLiteral("C:\\Src\\Sub"), Attr::Hidden), -1);
        QCOMPARE(platform.TrySetAttributes(QStringLiteral("C:\\Src\\top.txt"),
                                           Attr::System | Attr::ReadOnly),
                 -1);
        QCOMPARE(platform.ShellFileOperation(FO_COPY, QStringLiteral("C:\\Src"),
                                             QStringLiteral("D:\\B")),
                 -1);
        // Hidden, system and read-only travel with the copy, which counts as changed.
        QCOMPARE(platform.GetAttributes(QStringLiteral("D:\\B\\Src\\Sub")) & ~Attr::Archive,
                 Attr::Hidden | Attr::Directory);
        QCOMPARE(platform.GetAttributes(QStringLiteral("D:\\B\\Src\\top.txt")),
                 Attr::System | Attr::ReadOnly | Attr::Archive);
        const QString strCopy = drives.Host(QStringLiteral("D:\\B\\Src"));
        QCOMPARE(TreeOf(strCopy),
                 QStringList({QStringLiteral("/Empty"), QStringLiteral("/Sub"),
                              QStringLiteral("/Sub/deep.txt"), QStringLiteral("/Sub/link"),
                              QStringLiteral("/only-in-copy.txt"), QStringLiteral("/top.txt")}));
        QCOMPARE(ReadAll(strCopy + QStringLiteral("/top.txt")), QByteArray("new top"));
        QCOMPARE(ReadAll(strCopy + QStringLiteral("/Sub/deep.txt")), QByteArray("new deep"));
        QCOMPARE(ReadAll(strCopy + QStringLiteral("/only-in-copy.txt")), QByteArray("keep"));
        QCOMPARE(QFile::symLinkTarget(strCopy + QStringLiteral("/Sub/link")),
                 strCopy + QStringLiteral("/top.txt"));
        QVERIFY(QFileInfo(strCopy + QStringLiteral("/Sub/link")).isSymLink());
    }

    void symlinkLoopIsCopiedAsALink()
    {
        TestDrives drives(QStringLiteral("C;D"));
        drives.WriteFile(QStringLiteral("C:\\Src\\a.txt"));
        QVERIFY(QFile::link(QStringLiteral("."), drives.Host(QStringLiteral("C:\\Src\\self"))));
        QVERIFY(QFile::link(drives.Host(QStringLiteral("C:\\Src")),
                            drives.Host(QStringLiteral("C:\\Src\\back"))));
        Platform platform(drives.Table());
        QCOMPARE(
            platform.ShellFileOperation(FO_COPY, QStringLiteral("C:\\Src"), QStringLiteral("D:\\")),
            -1);
        QCOMPARE(TreeOf(drives.Host(QStringLiteral("D:\\Src"))),
                 QStringList(
                     {QStringLiteral("/a.txt"), QStringLiteral("/back"), QStringLiteral("/self")}));
        QVERIFY(QFileInfo(drives.Host(QStringLiteral("D:\\Src\\self"))).isSymLink());
    }

    void refusesAFolderIntoItself()
    {
        TestDrives drives(QStringLiteral("C;D"));
        drives.WriteFile(QStringLiteral("C:\\Src\\a.txt"));
        Platform platform(drives.Table());
        QCOMPARE(platform.ShellFileOperation(FO_COPY, QStringLiteral("C:\\Src"),
                                             QStringLiteral("C:\\Src\\In")),
                 0);
        QVERIFY(platform.LastShellError() != 0);
        QCOMPARE(platform.PathKind(QStringLiteral("C:\\Src\\In\\Src\\Src")), 0);
        // Onto itself is already done.
        QCOMPARE(platform.ShellFileOperation(FO_COPY, QStringLiteral("C:\\Src\\a.txt"),
                                             QStringLiteral("C:\\Src")),
                 -1);
        QCOMPARE(ReadAll(drives.Host(QStringLiteral("C:\\Src\\a.txt"))), QByteArray("data"));
    }

    void missingSourceFails_data()
    {
        QTest::addColumn<QString>("strFrom");
        QTest::addColumn<int>("intError");
        QTest::newRow("missing file") << "C:\\none.txt" << FileErrorCode::FileNotFound;
        QTest::newRow("missing folder") << "C:\\no\\none.txt" << FileErrorCode::PathNotFound;
        QTest::newRow("above the root") << "C:\\..\\x" << FileErrorCode::PathNotFound;
        QTest::newRow("absent medium") << "A:\\x" << FileErrorCode::DiskNotReady;
    }
    void missingSourceFails()
    {
        QFETCH(QString, strFrom);
        QFETCH(int, intError);
        TestDrives drives(QStringLiteral("C;D;A:absent"));
        Platform platform(drives.Table());
        QCOMPARE(platform.ShellFileOperation(FO_COPY, strFrom, QStringLiteral("D:\\B")), 0);
        QCOMPARE(platform.LastShellError(), intError);
    }

    void cancelledCopyKeepsThePreviousTarget()
    {
        TestDrives drives(QStringLiteral("C;D"));
        // Large enough to last beyond the first look at the progress.
        const QString strSource = drives.WriteFile(QStringLiteral("C:\\big.bin"), QByteArray());
        QVERIFY(::truncate(QFile::encodeName(strSource).constData(), 2LL << 30) == 0);
        drives.WriteFile(QStringLiteral("D:\\big.bin"), "previous copy");
        CancellingPlatform platform(drives.Table());
        QCOMPARE(platform.ShellFileOperation(FO_COPY, QStringLiteral("C:\\big.bin"),
                                             QStringLiteral("D:\\")),
                 0);
        QCOMPARE(platform.LastShellError(), 0); // aborted, not failed
        QVERIFY(platform.intUpdates > 0);
        QCOMPARE(ReadAll(drives.Host(QStringLiteral("D:\\big.bin"))), QByteArray("previous copy"));
        QCOMPARE(TreeOf(drives.Root(QLatin1Char('D'))), QStringList{QStringLiteral("/big.bin")});
    }

    void failedCopyKeepsThePreviousTarget()
    {
        TestDrives drives(QStringLiteral("C;D"));
        drives.WriteFile(QStringLiteral("C:\\Src\\a.txt"), "new a");
        drives.WriteFile(QStringLiteral("D:\\Src\\a.txt"), "old a");
        const QString strFolder = drives.Host(QStringLiteral("D:\\Src"));
        // An immutable folder refuses every new name, even to root.
        if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), strFolder}) != 0)
            QSKIP("chattr +i is not available here");
        struct Restore
        {
            QString path;
            ~Restore()
            {
                QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), path});
            }
        } restore{strFolder};
        Platform platform(drives.Table());
        QCOMPARE(
            platform.ShellFileOperation(FO_COPY, QStringLiteral("C:\\Src"), QStringLiteral("D:\\")),
            0);
        QCOMPARE(platform.LastShellError(), FileErrorCode::PermissionDenied);
        QCOMPARE(ReadAll(strFolder + QStringLiteral("/a.txt")), QByteArray("old a"));
        QCOMPARE(TreeOf(strFolder), QStringList{QStringLiteral("/a.txt")});
    }

    void newFilesLandWholeWithoutTemporaries()
    {
        TestDrives drives(QStringLiteral("C;D"));
        QByteArray big(3 * 1024 * 1024 + 17, Qt::Uninitialized);
        for (qsizetype i = 0; i < big.size(); ++i)
            big[i] = char(i * 7 + i / 4096);
        drives.WriteFile(QStringLiteral("C:\\Src\\big.bin"), big);
        drives.WriteFile(QStringLiteral("C:\\Src\\Sub\\small.txt"), "small");
        drives.WriteFile(QStringLiteral("C:\\one.txt"), "one");
        Platform platform(drives.Table());
        QCOMPARE(
            platform.ShellFileOperation(FO_COPY, QStringLiteral("C:\\Src"), QStringLiteral("D:\\")),
            -1);
        QCOMPARE(platform.ShellFileOperation(FO_COPY, QStringLiteral("C:\\one.txt"),
                                             QStringLiteral("D:\\Src")),
                 -1);
        QCOMPARE(ReadAll(drives.Host(QStringLiteral("D:\\Src\\big.bin"))), big);
        QCOMPARE(ReadAll(drives.Host(QStringLiteral("D:\\Src\\Sub\\small.txt"))),
                 QByteArray("small"));
        QCOMPARE(ReadAll(drives.Host(QStringLiteral("D:\\Src\\one.txt"))), QByteArray("one"));
        QCOMPARE(TreeOf(drives.Root(QLatin1Char('D'))),
                 QStringList({QStringLiteral("/Src"), QStringLiteral("/Src/Sub"),
                              QStringLiteral("/Src/Sub/small.txt"), QStringLiteral("/Src/big.bin"),
                              QStringLiteral("/Src/one.txt")}));
    }

    void cancelledNewFileLeavesNothing()
    {
        TestDrives drives(QStringLiteral("C;D"));
        const QString strSource = drives.WriteFile(QStringLiteral("C:\\big.bin"), QByteArray());
        QVERIFY(::truncate(QFile::encodeName(strSource).constData(), 2LL << 30) == 0);
        drives.MakeDir(QStringLiteral("D:\\B"));
        CancellingPlatform platform(drives.Table());
        QCOMPARE(platform.ShellFileOperation(FO_COPY, QStringLiteral("C:\\big.bin"),
                                             QStringLiteral("D:\\B")),
                 0);
        QCOMPARE(platform.LastShellError(), 0);
        // Neither a partial file under the target name nor the temporary is left.
        QCOMPARE(TreeOf(drives.Root(QLatin1Char('D'))), QStringList{QStringLiteral("/B")});
    }

    void copiesPairsEachIntoItsOwnFolder()
    {
        TestDrives drives(QStringLiteral("C;D"));
        drives.WriteFile(QStringLiteral("C:\\P\\a.txt"), "new a");
        drives.WriteFile(QStringLiteral("C:\\P\\sub\\b.txt"), "new b");
        drives.WriteFile(QStringLiteral("C:\\P\\sub\\deep\\c.txt"), "new c");
        drives.WriteFile(QStringLiteral("D:\\Copy\\a.txt"), "old a");
        drives.WriteFile(QStringLiteral("D:\\Copy\\keep.txt"), "keep");
        Platform platform(drives.Table());
        QList<qsizetype> lstNotCopied{99};
        QCOMPARE(platform.ShellCopyFiles(
                     {{QStringLiteral("C:\\P\\a.txt"), QStringLiteral("D:\\Copy")},
                      {QStringLiteral("C:\\P\\sub\\b.txt"), QStringLiteral("D:\\Copy\\sub")},
                      {QStringLiteral("C:\\P\\sub\\deep\\c.txt"),
                       QStringLiteral("D:\\Copy\\sub\\deep")}},
                     &lstNotCopied),
                 -1);
        QCOMPARE(platform.LastShellError(), 0);
        QVERIFY(lstNotCopied.isEmpty());
        QCOMPARE(TreeOf(drives.Host(QStringLiteral("D:\\Copy"))),
                 QStringList({QStringLiteral("/a.txt"), QStringLiteral("/keep.txt"),
                              QStringLiteral("/sub"), QStringLiteral("/sub/b.txt"),
                              QStringLiteral("/sub/deep"), QStringLiteral("/sub/deep/c.txt")}));
        QCOMPARE(ReadAll(drives.Host(QStringLiteral("D:\\Copy\\a.txt"))), QByteArray("new a"));
        QCOMPARE(ReadAll(drives.Host(QStringLiteral("D:\\Copy\\sub\\b.txt"))), QByteArray("new b"));
        QCOMPARE(ReadAll(drives.Host(QStringLiteral("D:\\Copy\\sub\\deep\\c.txt"))),
                 QByteArray("new c"));
        QCOMPARE(platform.ShellCopyFiles({}), -1);
    }

    void failedPairLeavesTheOthersIntact()
    {
        TestDrives drives(QStringLiteral("C;D"));
        drives.WriteFile(QStringLiteral("C:\\P\\a.txt"), "new a");
        drives.WriteFile(QStringLiteral("C:\\P\\x.txt"), "new x");
        drives.WriteFile(QStringLiteral("C:\\P\\c.txt"), "new c");
        drives.WriteFile(QStringLiteral("D:\\Copy\\a.txt"), "old a");
        drives.WriteFile(QStringLiteral("D:\\Copy\\c.txt"), "old c");
        // A folder stands where x.txt belongs: that pair cannot be completed.
        drives.WriteFile(QStringLiteral("D:\\Copy\\x.txt\\inside.txt"), "inside");
        drives.WriteFile(QStringLiteral("D:\\Gone\\m.txt"), "old m");
        Platform platform(drives.Table());
        QList<qsizetype> lstNotCopied;
        QCOMPARE(platform.ShellCopyFiles(
                     {{QStringLiteral("C:\\P\\a.txt"), QStringLiteral("D:\\Copy")},
                      {QStringLiteral("C:\\P\\missing.txt"), QStringLiteral("D:\\Gone")},
                      {QStringLiteral("C:\\P\\x.txt"), QStringLiteral("D:\\Copy")},
                      {QStringLiteral("C:\\P\\c.txt"), QStringLiteral("D:\\Copy")}},
                     &lstNotCopied),
                 0);
        // The first failure is the one reported; the pairs after it were still copied.
        QCOMPARE(platform.LastShellError(), FileErrorCode::FileNotFound);
        QCOMPARE(lstNotCopied, QList<qsizetype>({1, 2}));
        QCOMPARE(ReadAll(drives.Host(QStringLiteral("D:\\Copy\\a.txt"))), QByteArray("new a"));
        QCOMPARE(ReadAll(drives.Host(QStringLiteral("D:\\Copy\\c.txt"))), QByteArray("new c"));
        QCOMPARE(ReadAll(drives.Host(QStringLiteral("D:\\Gone\\m.txt"))), QByteArray("old m"));
        QCOMPARE(ReadAll(drives.Host(QStringLiteral("D:\\Copy\\x.txt\\inside.txt"))),
                 QByteArray("inside"));
        QCOMPARE(TreeOf(drives.Root(QLatin1Char('D'))),
                 QStringList({QStringLiteral("/Copy"), QStringLiteral("/Copy/a.txt"),
                              QStringLiteral("/Copy/c.txt"), QStringLiteral("/Copy/x.txt"),
                              QStringLiteral("/Copy/x.txt/inside.txt"), QStringLiteral("/Gone"),
                              QStringLiteral("/Gone/m.txt")}));
    }

    void abortedPairCopyReturnsZero()
    {
        TestDrives drives(QStringLiteral("C;D"));
        const QString strSource = drives.WriteFile(QStringLiteral("C:\\P\\big.bin"), QByteArray());
        QVERIFY(::truncate(QFile::encodeName(strSource).constData(), 2LL << 30) == 0);
        drives.WriteFile(QStringLiteral("C:\\P\\small.txt"), "new small");
        drives.WriteFile(QStringLiteral("D:\\Copy\\big.bin"), "previous big");
        drives.WriteFile(QStringLiteral("D:\\Copy\\small.txt"), "previous small");
        CancellingPlatform platform(drives.Table());
        QList<qsizetype> lstNotCopied;
        QCOMPARE(platform.ShellCopyFiles(
                     {{QStringLiteral("C:\\P\\big.bin"), QStringLiteral("D:\\Copy")},
                      {QStringLiteral("C:\\P\\small.txt"), QStringLiteral("D:\\Copy")}},
                     &lstNotCopied),
                 0);
        QCOMPARE(platform.LastShellError(), 0); // aborted, not failed
        QCOMPARE(lstNotCopied, QList<qsizetype>({0, 1}));
        QCOMPARE(ReadAll(drives.Host(QStringLiteral("D:\\Copy\\big.bin"))),
                 QByteArray("previous big"));
        QCOMPARE(ReadAll(drives.Host(QStringLiteral("D:\\Copy\\small.txt"))),
                 QByteArray("previous small"));
        QCOMPARE(TreeOf(drives.Host(QStringLiteral("D:\\Copy"))),
                 QStringList({QStringLiteral("/big.bin"), QStringLiteral("/small.txt")}));
    }

    void copyOverAFolderOfTheSameNameFails()
    {
        TestDrives drives(QStringLiteral("C;D"));
        drives.WriteFile(QStringLiteral("C:\\Src\\Sub"), "a file where the copy has a folder");
        drives.WriteFile(QStringLiteral("D:\\Src\\Sub\\keep.txt"), "keep");
        Platform platform(drives.Table());
        QCOMPARE(
            platform.ShellFileOperation(FO_COPY, QStringLiteral("C:\\Src"), QStringLiteral("D:\\")),
            0);
        QVERIFY(platform.LastShellError() != 0);
        QCOMPARE(ReadAll(drives.Host(QStringLiteral("D:\\Src\\Sub\\keep.txt"))),
                 QByteArray("keep"));
        QCOMPARE(TreeOf(drives.Host(QStringLiteral("D:\\Src"))),
                 QStringList({QStringLiteral("/Sub"), QStringLiteral("/Sub/keep.txt")}));
    }

    void deleteToTrashOrForGood_data()
    {
        QTest::addColumn<int>("intFlags");
        QTest::addColumn<bool>("bTrashed");
        QTest::newRow("recycle bin") << (FOF_ALLOWUNDO | FOF_NOCONFIRMATION) << true;
        QTest::newRow("for good") << FOF_NOCONFIRMATION << false;
    }
    void deleteToTrashOrForGood()
    {
        QFETCH(int, intFlags);
        QFETCH(bool, bTrashed);
        TestDrives drives(QStringLiteral("C;D"));
        // A fresh home whose data folder does not exist yet.
        const QString strDataHome = drives.Base() + QStringLiteral("/home/.local/share");
        const QByteArray oldDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", strDataHome.toUtf8());
        struct RestoreEnv
        {
            QByteArray value;
            ~RestoreEnv() { qputenv("XDG_DATA_HOME", value); }
        } restoreEnv{oldDataHome};

        drives.WriteFile(QStringLiteral("D:\\B\\a.txt"), "file");
        drives.WriteFile(QStringLiteral("D:\\B\\Tree\\Sub\\x.txt"), "tree");
        drives.WriteFile(QStringLiteral("D:\\B\\Other\\a.txt"), "same name");
        Platform platform(drives.Table());
        platform.ShellFileOperationFlags = intFlags;
        QCOMPARE(platform.ShellFileOperation(FO_DELETE,
                                             QStringLiteral("D:\\B\\a.txt") + QChar(0) +
                                                 QStringLiteral("D:\\B\\Tree"),
                                             QString()),
                 -1);
        QCOMPARE(platform.ShellFileOperation(FO_DELETE, QStringLiteral("D:\\B\\Other\\a.txt"),
                                             QString()),
                 -1);
        QCOMPARE(TreeOf(drives.Host(QStringLiteral("D:\\B"))),
                 QStringList{QStringLiteral("/Other")});

        const QString strTrash = strDataHome + QStringLiteral("/Trash");
        QCOMPARE(Trash::HomeTrash(), strTrash);
        if (!bTrashed) {
            QVERIFY(!QDir(strTrash).exists());
            return;
        }
        QCOMPARE(ReadAll(strTrash + QStringLiteral("/files/a.txt")), QByteArray("file"));
        QCOMPARE(ReadAll(strTrash + QStringLiteral("/files/a.txt.2")), QByteArray("same name"));
        QCOMPARE(ReadAll(strTrash + QStringLiteral("/files/Tree/Sub/x.txt")), QByteArray("tree"));
        const QByteArray info = ReadAll(strTrash + QStringLiteral("/info/a.txt.2.trashinfo"));
        QVERIFY2(info.startsWith("[Trash Info]\nPath=" +
                                 QUrl::toPercentEncoding(
                                     drives.Host(QStringLiteral("D:\\B\\Other\\a.txt")), "/") +
                                 "\nDeletionDate="),
                 info.constData());
    }

    void deleteOnAnotherFileSystemUsesItsOwnTrash()
    {
        QTemporaryDir other(QStringLiteral("/dev/shm/vx-trash-XXXXXX"));
        struct stat stOther, stHome;
        TestDrives drives(QStringLiteral("C;D"));
        if (!other.isValid() || stat(QFile::encodeName(other.path()).constData(), &stOther) != 0 ||
            stat(QFile::encodeName(drives.Base()).constData(), &stHome) != 0 ||
            stOther.st_dev == stHome.st_dev)
            QSKIP("no second file system (/dev/shm) to delete on");
        const QByteArray oldDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", (drives.Base() + QStringLiteral("/share")).toUtf8());
        const QString strTrash = QStringLiteral("/dev/shm/.Trash-%1").arg(getuid());
        const bool bTrashExisted = QDir(strTrash).exists();
        const QString strName = QFileInfo(other.path()).fileName() + QStringLiteral(".txt");
        struct Cleanup
        {
            QByteArray dataHome;
            QString trash, name;
            bool existed;
            ~Cleanup()
            {
                qputenv("XDG_DATA_HOME", dataHome);
                QFile::remove(trash + QStringLiteral("/files/") + name);
                QFile::remove(trash + QStringLiteral("/info/") + name +
                              QStringLiteral(".trashinfo"));
                if (!existed)
                    QDir(trash).removeRecursively();
            }
        } cleanup{oldDataHome, strTrash, strName, bTrashExisted};

        QFile file(other.path() + QLatin1Char('/') + strName);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("elsewhere");
        file.close();
        Platform platform(DriveTable::Parse(QStringLiteral("C=/;R=") + other.path() +
                                            QStringLiteral(":ramdisk")));
        QCOMPARE(
            platform.ShellFileOperation(FO_DELETE, QStringLiteral("R:\\") + strName, QString()),
            -1);
        QVERIFY(!QFile::exists(file.fileName()));
        QCOMPARE(ReadAll(strTrash + QStringLiteral("/files/") + strName), QByteArray("elsewhere"));
        // Paths in a trash at the top of a file system are relative to that top.
        const QByteArray info =
            ReadAll(strTrash + QStringLiteral("/info/") + strName + QStringLiteral(".trashinfo"));
        QVERIFY2(info.contains("\nPath=" + QFile::encodeName(other.path().mid(9)) + '/' +
                               strName.toUtf8() + '\n'),
                 info.constData());
        QVERIFY(!QDir(drives.Base() + QStringLiteral("/share/Trash")).exists());
    }

    void deleteOfAMissingItemFails()
    {
        TestDrives drives(QStringLiteral("C;D"));
        Platform platform(drives.Table());
        platform.ShellFileOperationFlags = FOF_NOCONFIRMATION;
        QCOMPARE(platform.ShellFileOperation(FO_DELETE, QStringLiteral("D:\\none"), QString()), 0);
        QCOMPARE(platform.LastShellError(), FileErrorCode::FileNotFound);
        QCOMPARE(platform.ShellFileOperation(FO_DELETE, QStringLiteral("D:\\"), QString()), 0);
        QVERIFY(QDir(drives.Root(QLatin1Char('D'))).exists());
    }

    void deleteByWildcard()
    {
        TestDrives drives(QStringLiteral("C;D"));
        drives.WriteFile(QStringLiteral("D:\\B\\a.txt"));
        drives.WriteFile(QStringLiteral("D:\\B\\b.doc"));
        Platform platform(drives.Table());
        platform.ShellFileOperationFlags = FOF_NOCONFIRMATION;
        QCOMPARE(platform.ShellFileOperation(FO_DELETE, QStringLiteral("D:\\B\\*.TXT"), QString()),
                 -1);
        QCOMPARE(TreeOf(drives.Host(QStringLiteral("D:\\B"))),
                 QStringList{QStringLiteral("/b.doc")});
    }
};

QTEST_GUILESS_MAIN(TestShellFileOperation)
#include "tst_shellfileoperation.moc"
