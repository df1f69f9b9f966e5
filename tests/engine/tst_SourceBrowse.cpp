/*
 * Tests the engine's AddBrowsedSource path, which turns one item picked in the browser into a
 * catalogue entry. Prepare builds simulated drives with one backup folder and one file, and sets
 * the path and name the scripted browser will return. Each test then calls the engine once and
 * checks the result in four places: the catalogue records, the config file, the view's rows and
 * busy flag, and the message boxes the prompter recorded. Prepare must run before
 * AddBrowsedSource, because the engine reads the current backup folder and the browser's answer
 * from the fixture.
 */
#include "config/ConfigFile.h"
#include "tests/engine/EngineFixture.h"

#include <QStandardPaths>
#include <QTest>

// The toolbar's add button: a source chosen in the browser becomes an entry named after
// the chosen item, refused when the catalogue is full or holds it already.
class tst_SourceBrowse : public QObject
{
    Q_OBJECT

private slots:
    // Test mode sends QStandardPaths to test locations, so the config and per-user folders the
    // engine resolves do not touch the user's real ones.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void ChosenFileBecomesAnEntry();
    void Refusals_data();
    void Refusals();
    void TakenNameWaitsForTheRowsNameBox();
    void ImmediateSaveCopiesAtOnce();

private:
    static void Prepare(EngineFixture& fx);
};

void tst_SourceBrowse::Prepare(EngineFixture& fx)
{
    fx.drives.MakeDir(QStringLiteral("D:\\Backup"));
    fx.view.AddBackupDirItem(QStringLiteral("D:\\Backup"));
    // Index 0 selects the folder just added, so every expected record names D:\Backup as its
    // backup folder.
    fx.view.intDirIndex = 0;
    fx.drives.WriteFile(QStringLiteral("C:\\Docs\\report.doc"), "report");
    // The scripted browser returns this path and display name; the expected entry name below
    // matches strBrowseName.
    fx.platform.strBrowsePath = QStringLiteral("C:\\Docs\\report.doc");
    fx.platform.strBrowseName = QStringLiteral("report.doc");
}

void tst_SourceBrowse::ChosenFileBecomesAnEntry()
{
    EngineFixture fx;
    Prepare(fx);
    fx.engine.AddBrowsedSource();

    // The browser must be opened with 16384, the value tst_SourceRules names item, and not with
    // its folder value 32.
    QCOMPARE(fx.platform.intBrowseFlags, 16384);
    QCOMPARE(fx.catalogue.Count(), 1);
    // The record packs fields between marks: the name before '<', the source between '<' and '>',
    // the backup folder up to '|', then the final folder up to '*'. The final folder is the backup
    // folder plus the source's parent folder name, so C:\Docs\report.doc gives D:\Backup\Docs.
    // Nothing sits after '*' or '?' because no copy was made yet.
    QCOMPARE(fx.catalogue.Record(0),
             QStringLiteral("report.doc<C:\\Docs\\report.doc>D:\\Backup|D:\\Backup\\Docs*?"));
    // The config file keys the entry by its name and stores the rest of the record as the value.
    QCOMPARE(ConfigFile(fx.drives.ConfigHostPath())
                 .ReadConfigString(QStringLiteral("BackupFile"), QStringLiteral("report.doc")),
             QStringLiteral("<C:\\Docs\\report.doc>D:\\Backup|D:\\Backup\\Docs*?"));
    QCOMPARE(fx.view.RowNameText(0), QStringLiteral("report.doc"));
    QCOMPARE(fx.catalogue.CurrentIndex(), 0);
    QCOMPARE(fx.prompter.Boxes().size(), 0);
    QVERIFY(!fx.view.bBusy);
}

void tst_SourceBrowse::Refusals_data()
{
    QTest::addColumn<int>("intEntries");
    QTest::addColumn<QString>("strExisting"); // a source already listed with D:\Backup
    QTest::addColumn<QString>("strText");
    QTest::addColumn<int>("intBrowseFlags"); // 0 when the browser never opened
    // At 100 entries the engine refuses before opening the browser, so the recorded browse flags
    // stay 0.
    QTest::newRow("catalogue full")
        << 100 << QString() << S(209) + QStringLiteral("\r\n") + S(210) << 0;
    // Source paths compare without regard to case, so this listed source still refuses the pick.
    // The message ends with the path as the browser spelled it, not as it is stored.
    QTest::newRow("same source, other case")
        << 0 << QStringLiteral("c:\\DOCS\\Report.doc")
        << S(254) + QStringLiteral("C:\\Docs\\report.doc") << 16384;
}

void tst_SourceBrowse::Refusals()
{
    QFETCH(int, intEntries);
    QFETCH(QString, strExisting);
    QFETCH(QString, strText);
    QFETCH(int, intBrowseFlags);
    EngineFixture fx;
    Prepare(fx);
    // Filler entries use distinct sources under C:\Other, so only their number matters to the
    // capacity check.
    for (int i = 0; i < intEntries; ++i)
        fx.catalogue.Append(
            ComposeEntry(QStringLiteral("f%1").arg(i), QStringLiteral("C:\\Other\\f%1").arg(i),
                         QStringLiteral("D:\\Backup"), QStringLiteral("D:\\Backup\\Other"),
                         QString(), QString(), false));
    if (!strExisting.isEmpty())
        fx.AddEntry(QStringLiteral("old"), strExisting, QStringLiteral("D:\\Backup"));
    const int intBefore = fx.catalogue.Count();

    fx.engine.AddBrowsedSource();

    QCOMPARE(fx.platform.intBrowseFlags, intBrowseFlags);
    // A refusal leaves the catalogue unchanged and shows exactly one box.
    QCOMPARE(fx.catalogue.Count(), intBefore);
    QCOMPARE(fx.prompter.Boxes().size(), 1);
    QCOMPARE(fx.prompter.Boxes().at(0).text, strText);
    QVERIFY(!fx.view.bBusy);
}

void tst_SourceBrowse::TakenNameWaitsForTheRowsNameBox()
{
    // The same source with another backup folder may be added; its name is taken, so the
    // entry waits for the user to name it before it is written.
    EngineFixture fx;
    Prepare(fx);
    fx.drives.MakeDir(QStringLiteral("D:\\Old"));
    fx.AddEntry(QStringLiteral("report.doc"), QStringLiteral("C:\\Docs\\report.doc"),
                QStringLiteral("D:\\Old"));
    fx.engine.AddBrowsedSource();
    // The entry joins the catalogue at once, but the config file gets no value under the taken
    // name.
    QCOMPARE(fx.catalogue.Count(), 2);
    QCOMPARE(ConfigFile(fx.drives.ConfigHostPath())
                 .ReadConfigString(QStringLiteral("BackupFile"), QStringLiteral("report.doc")),
             QString());
}

void tst_SourceBrowse::ImmediateSaveCopiesAtOnce()
{
    EngineFixture fx;
    Prepare(fx);
    fx.view.bImmediateSave = true;
    fx.engine.AddBrowsedSource();
    // With immediate saving, the copy path is the final folder plus the source's file name.
    QCOMPARE(fx.Fields(0).BackupPath, QStringLiteral("D:\\Backup\\Docs\\report.doc"));
    QVERIFY(QFile::exists(fx.drives.Host(QStringLiteral("D:\\Backup\\Docs\\report.doc"))));
}

QTEST_GUILESS_MAIN(tst_SourceBrowse)
#include "tst_SourceBrowse.moc"
