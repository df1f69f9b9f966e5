#include "tests/engine/EngineFixture.h"

#include "platform/Platform.h"
#include "platform/VolumeStore.h"

#include <QFile>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

// The records kept for a backup drive (who owns each copy, the hashes of verified copies)
// live in one state file per volume. A backup that finds that file unreadable says which
// file it is and leaves it as it was, every record in it, for when it can be read again.
class tst_UnreadableStateFile : public QObject
{
    Q_OBJECT

private slots:
    void BackupNamesTheFileAndKeepsIt();
};

void tst_UnreadableStateFile::BackupNamesTheFileAndKeepsIt()
{
    if (geteuid() == 0)
        QSKIP("root reads a file without read permission");
    EngineFixture fx;
    fx.drives.WriteFile(QStringLiteral("C:\\Docs\\a.txt"), "first");
    fx.drives.MakeDir(QStringLiteral("D:\\B"));
    const int i = fx.AddEntry(QStringLiteral("a.txt"), QStringLiteral("C:\\Docs\\a.txt"),
                              QStringLiteral("D:\\B"));
    fx.BackupEntry(i);
    QVERIFY(fx.prompter.Boxes().isEmpty());
    const QByteArray copy =
        DriveTable::EncodeHostPath(fx.platform.HostPathOf(fx.Fields(i).BackupPath));
    VolumeStore::Place place;
    QVERIFY(VolumeStore::Locate(copy, &place));
    const QByteArray file = VolumeStore::StateFolder() + "/volumes/" + place.volume + ".records";
    QFile records(QFile::decodeName(file));
    QVERIFY(records.open(QIODevice::ReadOnly));
    const QByteArray before = records.readAll();
    records.close();
    QVERIFY(!before.isEmpty());

    // The file cannot be read any more; the program learns it as a restart would.
    VolumeStore::ForgetCache();
    QCOMPARE(chmod(file.constData(), 0200), 0);
    fx.drives.WriteFile(QStringLiteral("C:\\Docs\\a.txt"), "second");
    fx.clock.Advance(60);
    fx.BackupEntry(i);
    QCOMPARE(chmod(file.constData(), 0600), 0);

    QStringList lstTexts;
    for (const ScriptedPrompter::Box& box : fx.prompter.Boxes())
        lstTexts << box.text;
    QVERIFY2(lstTexts.join(u'\n').contains(QFile::decodeName(file)),
             qPrintable(lstTexts.join(u'\n')));
    QVERIFY(records.open(QIODevice::ReadOnly));
    QCOMPARE(records.readAll(), before);
}

QTEST_GUILESS_MAIN(tst_UnreadableStateFile)
#include "tst_UnreadableStateFile.moc"
