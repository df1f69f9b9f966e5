// The folder walk on trees of many shapes, which it splits among several walkers: whatever
// the shape, every file is counted and listed once, a folder's files stay together, a
// folder that cannot be read is reported without costing the rest, and an update after a
// backup copies exactly what changed.

#include "engine/InTheFolder.h"
#include "engine/PathFunctions.h"
#include "platform/FileError.h"
#include "tests/engine/EngineFixture.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QStandardPaths>
#include <QTest>

#include <unistd.h>

namespace {

const QString Source = QStringLiteral("C:\\Wide");
const QString Copy = QStringLiteral("D:\\Copy\\Wide");

// A tree of a given shape; every file's content is its own path, so sizes differ.
struct Shape
{
    int intTop = 0;   // subfolders of the top folder
    int intLevel = 0; // subfolders of each of those
    int intDepth = 0; // a chain of single subfolders below each of those
    int intFiles = 0; // files in every folder, the top one included
};

struct Made
{
    QStringList lstFiles; // drive-letter paths
    int intFolders = 0;   // below the top folder
    double dblSize = 0;
};

void MakeFiles(EngineFixture& fx, const QString& strFolder, int intFiles, Made& made)
{
    fx.drives.MakeDir(strFolder);
    for (int i = 0; i < intFiles; ++i) {
        const QString strFile = strFolder + QStringLiteral("\\f%1.txt").arg(i);
        const QByteArray data = strFile.toUtf8();
        fx.drives.WriteFile(strFile, data);
        made.lstFiles << strFile;
        made.dblSize += data.size();
    }
}

Made MakeShape(EngineFixture& fx, const Shape& shape)
{
    Made made;
    MakeFiles(fx, Source, shape.intFiles, made);
    for (int t = 0; t < shape.intTop; ++t) {
        const QString strTop = Source + QStringLiteral("\\t%1").arg(t);
        MakeFiles(fx, strTop, shape.intFiles, made);
        ++made.intFolders;
        for (int l = 0; l < shape.intLevel; ++l) {
            QString strFolder = strTop + QStringLiteral("\\l%1").arg(l);
            MakeFiles(fx, strFolder, shape.intFiles, made);
            ++made.intFolders;
            for (int d = 0; d < shape.intDepth; ++d) {
                strFolder += QStringLiteral("\\d%1").arg(d);
                MakeFiles(fx, strFolder, shape.intFiles, made);
                ++made.intFolders;
            }
        }
    }
    return made;
}

FolderScan UpdateScan()
{
    FolderScan s;
    s.DriveType = DRIVE_FIXED;
    s.ScanMode = 2;
    s.FolderPath = Source;
    s.CopyPath = Copy;
    return s;
}

} // namespace

Q_DECLARE_METATYPE(Shape)

class tst_WideWalk : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void EveryFileOnce_data();
    void EveryFileOnce();
    void UnreadableFolderInOneSubtree();
    void UpdateCopiesWhatChanged();
};

void tst_WideWalk::EveryFileOnce_data()
{
    QTest::addColumn<Shape>("shape");
    QTest::newRow("files only") << Shape{0, 0, 0, 5};
    QTest::newRow("one subfolder") << Shape{1, 0, 0, 3};
    QTest::newRow("fewer subfolders than walkers") << Shape{3, 0, 0, 2};
    QTest::newRow("many subfolders at the top") << Shape{70, 0, 0, 1};
    QTest::newRow("widened a level down") << Shape{4, 12, 0, 2};
    QTest::newRow("one subfolder, wide below") << Shape{1, 50, 1, 1};
    QTest::newRow("deep chains") << Shape{2, 2, 12, 1};
    QTest::newRow("empty folders") << Shape{40, 2, 0, 0};
}

void tst_WideWalk::EveryFileOnce()
{
    QFETCH(Shape, shape);
    EngineFixture fx;
    const Made made = MakeShape(fx, shape);

    // Measuring counts every file and folder once, with the sizes of all.
    InTheFolder measure(fx.platform);
    FolderScan m;
    m.ScanMode = 0;
    m.FolderPath = Source;
    measure.ScanFolderTree(m);
    QCOMPARE(m.FileCount, made.lstFiles.size());
    QCOMPARE(m.FolderCount, made.intFolders);
    QCOMPARE(m.TotalSize, made.dblSize);

    // With no copy at all, the update lists every file once, each folder's files together.
    InTheFolder walk(fx.platform);
    FolderScan s = UpdateScan();
    walk.ScanFolderTree(s);
    const QStringList lstListed = walk.ChangedFiles();
    QStringList lstSorted = lstListed;
    lstSorted.sort();
    QStringList lstExpected = made.lstFiles;
    lstExpected.sort();
    QCOMPARE(lstSorted, lstExpected);
    QSet<QString> seenFolders;
    QString strLast;
    for (const QString& strFile : lstListed) {
        const QString strFolder = ParentFolder(strFile);
        if (strFolder != strLast) {
            QVERIFY2(!seenFolders.contains(strFolder), qPrintable(strFolder));
            seenFolders.insert(strFolder);
            strLast = strFolder;
        }
    }
    QVERIFY(walk.Failures.empty());
}

void tst_WideWalk::UnreadableFolderInOneSubtree()
{
    if (geteuid() == 0)
        QSKIP("root reads every folder: run as an ordinary user");
    EngineFixture fx;
    const Made made = MakeShape(fx, Shape{40, 2, 2, 1});
    const QString strLocked = Source + QStringLiteral("\\t27\\l1\\d0");
    const QString strHost = fx.platform.HostPathOf(strLocked);
    QVERIFY(QFile::setPermissions(strHost, QFileDevice::Permissions()));
    InTheFolder walk(fx.platform);
    FolderScan s = UpdateScan();
    walk.ScanFolderTree(s);
    QFile::setPermissions(strHost,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QCOMPARE(walk.Failures.size(), size_t(1));
    QCOMPARE(walk.Failures.front().FolderPath, strLocked);
    QCOMPARE(walk.Failures.front().CopyPath, Copy + QStringLiteral("\\t27\\l1\\d0"));
    // Everything outside the locked folder is listed all the same.
    QStringList lstExpected;
    for (const QString& strFile : made.lstFiles) {
        if (!strFile.startsWith(strLocked + QLatin1Char('\\')))
            lstExpected << strFile;
    }
    lstExpected.sort();
    QStringList lstListed = walk.ChangedFiles();
    lstListed.sort();
    QCOMPARE(lstListed, lstExpected);

    // A measuring walk stops at it with its error.
    QVERIFY(QFile::setPermissions(strHost, QFileDevice::Permissions()));
    InTheFolder measure(fx.platform);
    FolderScan m;
    m.ScanMode = 0;
    m.FolderPath = Source;
    bool bThrown = false;
    try {
        measure.ScanFolderTree(m);
    } catch (const FileError&) {
        bThrown = true;
    }
    QFile::setPermissions(strHost,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY(bThrown);
}

void tst_WideWalk::UpdateCopiesWhatChanged()
{
    EngineFixture fx;
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    const Made made = MakeShape(fx, Shape{6, 8, 2, 2});
    const int i = fx.AddEntry(QStringLiteral("Wide"), Source, QStringLiteral("D:\\Backup"));
    fx.BackupEntry(i);
    QCOMPARE(fx.prompter.Boxes().size(), 0);
    const QString strCopyRoot = fx.platform.HostPathOf(fx.Fields(i).BackupPath);

    // Nothing changed: nothing to copy.
    {
        InTheFolder walk(fx.platform);
        FolderScan s = UpdateScan();
        s.CopyPath = fx.Fields(i).BackupPath;
        walk.ScanFolderTree(s);
        QVERIFY(walk.ChangedFileList.isEmpty());
    }

    // One file deep in one subtree, another at the top: the update copies both.
    const QString strDeep = Source + QStringLiteral("\\t4\\l6\\d0\\d1\\f1.txt");
    const QString strTop = Source + QStringLiteral("\\f0.txt");
    QVERIFY(made.lstFiles.contains(strDeep));
    fx.drives.WriteFile(strDeep, "deep, changed");
    fx.drives.WriteFile(strTop, "top, changed");
    {
        InTheFolder walk(fx.platform);
        FolderScan s = UpdateScan();
        s.CopyPath = fx.Fields(i).BackupPath;
        walk.ScanFolderTree(s);
        QStringList lstListed = walk.ChangedFiles();
        lstListed.sort();
        QCOMPARE(lstListed, (QStringList{strTop, strDeep}));
    }
    fx.BackupEntry(i);
    QCOMPARE(fx.prompter.Boxes().size(), 0);
    auto read = [](const QString& strPath) {
        QFile file(strPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    QCOMPARE(read(strCopyRoot + QStringLiteral("/t4/l6/d0/d1/f1.txt")),
             QByteArray("deep, changed"));
    QCOMPARE(read(strCopyRoot + QStringLiteral("/f0.txt")), QByteArray("top, changed"));
    // And the files it copied are stamped: the next update has nothing to do.
    InTheFolder walk(fx.platform);
    FolderScan s = UpdateScan();
    s.CopyPath = fx.Fields(i).BackupPath;
    walk.ScanFolderTree(s);
    QVERIFY(walk.ChangedFileList.isEmpty());
}

QTEST_GUILESS_MAIN(tst_WideWalk)
#include "tst_WideWalk.moc"
