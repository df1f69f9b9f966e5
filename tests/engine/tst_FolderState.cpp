#include "engine/FolderState.h"
#include "engine/InTheFolder.h"
#include "tests/engine/EngineFixture.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

namespace {

// How a tree is changed after its backup.
enum class Change {
    Nothing,
    EditDeep,
    AddFile,
    RemoveFile,
    AddFolder,
    MakeReadOnly,
    RevertWithCpA,
    CopyLostAFile,
    LinkInside,
};

} // namespace

Q_DECLARE_METATYPE(Change)

namespace {

// Expected folder change, or -1 where either answer is sound as long as the state and the
// update agree.
constexpr int Either = -1;

const QString Source = QStringLiteral("C:\\Work");

void WriteInPlace(const QString& strHost, const QByteArray& data)
{
    QFile file(strHost);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(data), data.size());
}

// Waits (at most about a second) until the wall clock is past the recorded date's second:
// a change made after that is later than the last complete update to the second.
void WaitPast(const QString& strDate)
{
    const qint64 lngSince = ParseDateTimeText(strDate).toSecsSinceEpoch();
    // File times come from the kernel's coarse clock, a few milliseconds behind.
    QTRY_VERIFY_WITH_TIMEOUT(QDateTime::currentMSecsSinceEpoch() > (lngSince + 1) * 1000 + 50,
                             3000);
}

// The files the next update would copy: its own gathering walk.
QStringList UpdateWork(EngineFixture& fx, const QString& strCopy)
{
    InTheFolder walk(fx.platform);
    FolderScan s;
    s.DriveType = DRIVE_FIXED;
    s.ScanMode = 2;
    s.FolderPath = Source;
    s.CopyPath = strCopy;
    walk.ScanFolderTree(s);
    QStringList lstFiles = walk.ChangedFiles();
    lstFiles.sort();
    return lstFiles;
}

} // namespace

// A folder entry's state against the next update's work: the state says Normal exactly
// when the update has nothing to copy and no name of the tree changed since it last ran.
class tst_FolderState : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void StateAgreesWithUpdate_data();
    void StateAgreesWithUpdate();
    void CopyMissingOrPartial();
    void CancelStopsTheWalk();
    void EntryHasWorkForFiles();
};

void tst_FolderState::StateAgreesWithUpdate_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QStringList>("work");

    QTest::newRow("nothing changed") << Change::Nothing << int(FolderChange::None) << QStringList();
    QTest::newRow("file edited deep inside")
        << Change::EditDeep << int(FolderChange::File)
        << QStringList{QStringLiteral("C:\\Work\\one\\two\\three\\deep.txt")};
    // The folder's names changed before its files are read.
    QTest::newRow("file added") << Change::AddFile << int(FolderChange::Listing)
                                << QStringList{QStringLiteral("C:\\Work\\one\\added.txt")};
    // The update keeps copies of removed files and makes no empty folders: its work is
    // the new record of a complete update, after which the entry reads Normal again.
    QTest::newRow("file removed") << Change::RemoveFile << int(FolderChange::Listing)
                                  << QStringList();
    QTest::newRow("folder added") << Change::AddFolder << int(FolderChange::Listing)
                                  << QStringList();
    // The stamp is tied to the file's change time, which a mode change moves on; a change
    // in the moment after the stamp was written may still read as the stamp's own. Either
    // way the state and the update must agree.
    QTest::newRow("file made read-only") << Change::MakeReadOnly << Either << QStringList();
    // cp -a brings back the older content with its time, size and stamp: with a stamp of
    // time and size that reads as unchanged; a stamp that also holds the file's identity
    // may read it as changed. Either way the state and the update must agree.
    QTest::newRow("change reverted with cp -a") << Change::RevertWithCpA << Either << QStringList();
    QTest::newRow("copy lost a file") << Change::CopyLostAFile << int(FolderChange::File)
                                      << QStringList{QStringLiteral("C:\\Work\\top.txt")};
    // Links carry no stamp where the file system refuses attributes on them.
    QTest::newRow("link inside") << Change::LinkInside << Either << QStringList();
}

void tst_FolderState::StateAgreesWithUpdate()
{
    QFETCH(Change, change);
    QFETCH(int, expected);
    QFETCH(QStringList, work);

    EngineFixture fx;
    fx.clock.Set(QDateTime::currentDateTime());
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    fx.drives.WriteFile(QStringLiteral("C:\\Work\\top.txt"), "top");
    const QString strDeep =
        fx.drives.WriteFile(QStringLiteral("C:\\Work\\one\\two\\three\\deep.txt"), "deep");
    const QString strGone = fx.drives.WriteFile(QStringLiteral("C:\\Work\\one\\gone.txt"), "gone");
    const QString strLocked = fx.drives.WriteFile(QStringLiteral("C:\\Work\\locked.txt"), "l");
    fx.drives.MakeDir(QStringLiteral("C:\\Work\\empty"));
    const int i = fx.AddEntry(QStringLiteral("Work"), Source, QStringLiteral("D:\\Backup"));
    fx.BackupEntry(i);
    const EntryFields fields = fx.Fields(i);
    QCOMPARE(fields.BackupPath, QStringLiteral("D:\\Backup\\Work"));
    QCOMPARE(ReadFolderState(fx.platform, Source, fields.BackupPath, fields.BackupDate).change,
             FolderChange::None);
    QTemporaryDir keep;
    QVERIFY(keep.isValid());
    const QString strKept = keep.path() + QStringLiteral("/deep.txt");
    if (change == Change::RevertWithCpA)
        QCOMPARE(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), strDeep, strKept}),
                 0);
    WaitPast(fields.BackupDate);

    switch (change) {
    case Change::Nothing:
        break;
    case Change::EditDeep:
        WriteInPlace(strDeep, "deep, edited");
        break;
    case Change::AddFile:
        fx.drives.WriteFile(QStringLiteral("C:\\Work\\one\\added.txt"), "new");
        break;
    case Change::RemoveFile:
        QVERIFY(QFile::remove(strGone));
        break;
    case Change::AddFolder:
        fx.drives.MakeDir(QStringLiteral("C:\\Work\\one\\two\\newfolder"));
        break;
    case Change::MakeReadOnly:
        QCOMPARE(::chmod(QFile::encodeName(strLocked).constData(), 0444), 0);
        break;
    case Change::RevertWithCpA:
        WriteInPlace(strDeep, "deep, edited for a while");
        QCOMPARE(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), strKept, strDeep}),
                 0);
        break;
    case Change::CopyLostAFile:
        QVERIFY(QFile::remove(fx.drives.Host(QStringLiteral("D:\\Backup\\Work\\top.txt"))));
        break;
    case Change::LinkInside:
        // Made before the backup would be fairer, but the link must also be in the copy:
        // a second backup takes it there.
        QVERIFY(QFile::link(QStringLiteral("top.txt"),
                            fx.drives.Host(QStringLiteral("C:\\Work\\link.txt"))));
        fx.clock.Set(QDateTime::currentDateTime());
        fx.BackupEntry(i);
        WaitPast(fx.Fields(i).BackupDate);
        break;
    }

    const EntryFields now = fx.Fields(i);
    const FolderState state = ReadFolderState(fx.platform, Source, now.BackupPath, now.BackupDate);
    const QStringList lstWork = UpdateWork(fx, now.BackupPath);
    if (expected != Either) {
        QCOMPARE(int(state.change), expected);
        QCOMPARE(lstWork, work);
    }
    // A file the update would copy is never missed by the state.
    if (!lstWork.isEmpty())
        QVERIFY(!state.Current());
    QCOMPARE(EntryHasWork(fx.platform, fx.catalogue.Record(i)), !state.Current());

    // The update does the work; afterwards there is none and the entry is Normal.
    fx.clock.Set(QDateTime::currentDateTime().addSecs(1));
    fx.BackupEntry(i);
    const EntryFields after = fx.Fields(i);
    const FolderState stateAfter =
        ReadFolderState(fx.platform, Source, after.BackupPath, after.BackupDate);
    const QStringList lstWorkAfter = UpdateWork(fx, after.BackupPath);
    QCOMPARE(stateAfter.Current(), lstWorkAfter.isEmpty());
    if (change != Change::LinkInside) {
        QCOMPARE(stateAfter.change, FolderChange::None);
        QCOMPARE(lstWorkAfter, QStringList());
    }
    QCOMPARE(fx.prompter.Unexpected(), 0);
}

void tst_FolderState::CopyMissingOrPartial()
{
    EngineFixture fx;
    fx.clock.Set(QDateTime::currentDateTime());
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    fx.drives.WriteFile(QStringLiteral("C:\\Work\\a.txt"), "a");
    const int i = fx.AddEntry(QStringLiteral("Work"), Source, QStringLiteral("D:\\Backup"));
    // Never backed up: no copy.
    QCOMPARE(ReadFolderState(fx.platform, Source, fx.Fields(i).BackupPath, QString()).change,
             FolderChange::NoCopy);
    fx.BackupEntry(i);
    const EntryFields fields = fx.Fields(i);
    fx.platform.MarkPartialCopy(fields.BackupPath, true);
    QCOMPARE(ReadFolderState(fx.platform, Source, fields.BackupPath, fields.BackupDate).change,
             FolderChange::NoCopy);
    fx.platform.MarkPartialCopy(fields.BackupPath, false);
    QCOMPARE(ReadFolderState(fx.platform, Source, fields.BackupPath, QString()).change,
             FolderChange::NoDate);
    QVERIFY(QDir(fx.drives.Host(Source)).removeRecursively());
    QCOMPARE(ReadFolderState(fx.platform, Source, fields.BackupPath, fields.BackupDate).change,
             FolderChange::NoSource);
    QVERIFY(!EntryHasWork(fx.platform, fx.catalogue.Record(i)));
}

void tst_FolderState::CancelStopsTheWalk()
{
    EngineFixture fx;
    fx.clock.Set(QDateTime::currentDateTime());
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    fx.drives.WriteFile(QStringLiteral("C:\\Work\\a.txt"), "a");
    const int i = fx.AddEntry(QStringLiteral("Work"), Source, QStringLiteral("D:\\Backup"));
    fx.BackupEntry(i);
    const EntryFields fields = fx.Fields(i);
    const std::atomic<bool> cancel{true};
    const FolderState state =
        ReadFolderState(fx.platform, Source, fields.BackupPath, fields.BackupDate, &cancel);
    QCOMPARE(state.change, FolderChange::Cancelled);
    QVERIFY(!state.Known());
}

void tst_FolderState::EntryHasWorkForFiles()
{
    EngineFixture fx;
    fx.clock.Set(QDateTime::currentDateTime());
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    const QString strFile = fx.drives.WriteFile(QStringLiteral("C:\\Docs\\a.txt"), "a");
    const int i = fx.AddEntry(QStringLiteral("a.txt"), QStringLiteral("C:\\Docs\\a.txt"),
                              QStringLiteral("D:\\Backup"));
    QVERIFY(EntryHasWork(fx.platform, fx.catalogue.Record(i)));
    fx.BackupEntry(i);
    QVERIFY(!EntryHasWork(fx.platform, fx.catalogue.Record(i)));
    WriteInPlace(strFile, "a, longer");
    QVERIFY(EntryHasWork(fx.platform, fx.catalogue.Record(i)));
}

QTEST_GUILESS_MAIN(tst_FolderState)
#include "tst_FolderState.moc"
