/*
 * Drives the schedule dialog through its widget accessors and checks widget states, prompter
 * boxes, the schedule keys written to the configuration and the running catalogue's records. Each
 * test builds a DialogFixture, adds entries, opens the dialog with settings from Loaded, clicks
 * options or bars and then the save button cmdSelection(2). Answers for the prompter must be
 * queued with Answer before the click that raises their box, in the order the boxes appear. The
 * tests treat a trailing '@' on a catalogue or hidden-list record as a ticked entry.
 */
#include "config/ErrorGuard.h"
#include "schedule/frmSchedule.h"
#include "tests/schedule/ScheduleFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>

#include <unistd.h>

// The schedule dialog: what its options do to the ticks, its checks, and what a save
// writes to the configuration file and the running catalogue.
class tst_frmSchedule : public QObject
{
    Q_OBJECT

private slots:
    // Test mode points QStandardPaths at test locations, so the runs leave the user's own files
    // alone.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void EmptyCatalogueDisablesFrames();
    void ActionOptionsMoveTicks();
    void SaveWritesScheduleKeys_data();
    void SaveWritesScheduleKeys();
    void AnswersToTheConfirmation_data();
    void AnswersToTheConfirmation();
    void CatalogueChangedWhileOpenKeepsNewDates();
    void ShortSourceRecordKeepsRowsOnTheirRecords();
    void LeapDayThenCommonYear();
    void MidnightBecomesOneMinutePast();
    void Refusals_data();
    void Refusals();
    void FailedSaveKeepsTheDialogOpen_data();
    void FailedSaveKeepsTheDialogOpen();
    void RightClickOutsideRowsOpensNothing();
};

namespace {

// Serves as the fixture clock's default time and as the bound every computed BackupDate must fall
// before.
const QDateTime Now(QDate(2024, 3, 5), QTime(10, 20, 30)); // a Tuesday

// Builds settings as if read from the configuration: weekday 3, month day 5, time 10:30 and a once
// date of 2024-03-06 09:00, the day after Now, so a loaded once schedule lies in the future.
ScheduleSettings Loaded(int intAction, int intKind = ScheduleKind::Daily)
{
    ScheduleSettings s;
    s.Action = intAction;
    s.ScheduleOption = intKind;
    s.EveryWeekday = 3;
    s.EveryMonthDay = 5;
    s.SaveOnceDate = {QDate(2024, 3, 6), QTime(9, 0)};
    s.ScheduleTime = QTime(10, 30);
    return s;
}

// Counts saves through the dialog's callback; dialog is declared after sf, so it is destroyed
// first and never outlives the context it was built from.
struct DialogFixture
{
    explicit DialogFixture(const QDateTime& dtNow = Now) : sf(dtNow) {}

    // Replaces any earlier dialog; the save callback captures this, so it only bumps this
    // fixture's counter.
    frmSchedule& Open(const ScheduleSettings& settings)
    {
        dialog =
            std::make_unique<frmSchedule>(sf.fx.engine.Context, settings, [this] { ++intSaved; });
        return *dialog;
    }
    // One entry per list row, true where the row is checked; Open must have been called first.
    QList<bool> Ticks() const
    {
        QList<bool> lstTicks;
        for (int i = 0; i < dialog->lstFileList()->count(); ++i)
            lstTicks << (dialog->lstFileList()->item(i)->checkState() == Qt::Checked);
        return lstTicks;
    }
    QString Key(const QString& strKey) const { return sf.Key(strKey); }

    ScheduleFixture sf;
    std::unique_ptr<frmSchedule> dialog;
    int intSaved = 0;
};

} // namespace

// With no entries, a loaded Selected action still shows the first option checked, the schedule
// frames and the save button disabled, and the other two buttons enabled.
void tst_frmSchedule::EmptyCatalogueDisablesFrames()
{
    DialogFixture df;
    frmSchedule& dlg = df.Open(Loaded(ScheduleAction::Selected));
    QVERIFY(dlg.optAction(0)->isChecked());
    QVERIFY(!dlg.fraScheduleOption()->isEnabled());
    QVERIFY(!dlg.fraSetSchedule()->isEnabled());
    QVERIFY(!dlg.cmdSelection(2)->isEnabled());
    QVERIFY(dlg.cmdSelection(0)->isEnabled());
    QVERIFY(dlg.cmdSelection(1)->isEnabled());
}

// Walks the action options 1, 2 and 0 over entries ticked false, true, false and checks what each
// does to the row ticks and the dialog's hidden records.
void tst_frmSchedule::ActionOptionsMoveTicks()
{
    DialogFixture df;
    df.sf.AddFile(QStringLiteral("a.txt"), false);
    df.sf.AddFile(QStringLiteral("b.txt"), true);
    df.sf.AddFile(QStringLiteral("c.txt"), false);
    frmSchedule& dlg = df.Open(Loaded(ScheduleAction::Selected));
    QVERIFY(dlg.lstFileList()->isEnabled());
    QVERIFY(dlg.fraSetSchedule()->isEnabled());
    QCOMPARE(df.Ticks(), (QList<bool>{false, true, false}));
    // Nothing changed yet, so save starts disabled; clicking option 1 enables it.
    QVERIFY(!dlg.cmdSelection(2)->isEnabled());

    dlg.optAction(1)->click();
    QVERIFY(!dlg.lstFileList()->isEnabled());
    QVERIFY(dlg.fraSetSchedule()->isEnabled());
    // Option 1 ticks every row and locks the list, and its hidden records all carry the tick mark.
    QCOMPARE(df.Ticks(), (QList<bool>{true, true, true}));
    for (const QString& strRecord : dlg.lstHiddenFileList())
        QVERIFY(strRecord.endsWith(QLatin1Char('@')));
    QVERIFY(dlg.cmdSelection(2)->isEnabled());

    dlg.optAction(2)->click();
    QCOMPARE(df.Ticks(), (QList<bool>{false, true, false}));
    // Option 2 brings the ticks back from the catalogue, and the hidden records equal the
    // catalogue's again.
    QCOMPARE(dlg.lstHiddenFileList(), df.sf.fx.catalogue.Records());

    // Kind 3 is picked first to show that option 0 clears every tick, disables the schedule frame
    // and resets the kind to option 0.
    dlg.optSchedule(3)->click();
    dlg.optAction(0)->click();
    QCOMPARE(df.Ticks(), (QList<bool>{false, false, false}));
    QVERIFY(!dlg.fraSetSchedule()->isEnabled());
    QVERIFY(dlg.optSchedule(0)->isChecked());
    QCOMPARE(dlg.ChosenKind(), 0);
    // Only the dialog's copies changed.
    QVERIFY(df.sf.fx.catalogue.Record(1).endsWith(QLatin1Char('@')));
}

// Worked against Now, Tuesday 2024-03-05 10:20:30, at 11:45: once and daily give the day before,
// 2024/3/4; weekly on today's weekday goes back a week to 2/27, yesterday's gives 3/4, tomorrow's
// gives 2/28; monthly on the 5th gives 2/5, the 31st falls to 2/29 since February 2024 has 29
// days, the 1st gives 3/1. Every row lands before today's date, even when today's slot is still to
// come.
void tst_frmSchedule::SaveWritesScheduleKeys_data()
{
    QTest::addColumn<int>("intKind");
    QTest::addColumn<int>("intWeek");
    QTest::addColumn<int>("intMonthDay");
    QTest::addColumn<QString>("strBackupDate");
    QTest::newRow("once") << 0 << 3 << 5 << "2024/3/4 11:45:00";
    QTest::newRow("daily") << 1 << 3 << 5 << "2024/3/4 11:45:00";
    QTest::newRow("weekly, today's weekday") << 2 << 3 << 5 << "2024/2/27 11:45:00";
    QTest::newRow("weekly, yesterday's weekday") << 2 << 2 << 5 << "2024/3/4 11:45:00";
    QTest::newRow("weekly, tomorrow's weekday") << 2 << 4 << 5 << "2024/2/28 11:45:00";
    QTest::newRow("monthly, today") << 3 << 3 << 5 << "2024/2/5 11:45:00";
    QTest::newRow("monthly, the 31st") << 3 << 3 << 31 << "2024/2/29 11:45:00";
    QTest::newRow("monthly, the 1st") << 3 << 3 << 1 << "2024/3/1 11:45:00";
}

// Sets every bar whatever the kind, so the once date and the weekday and month-day keys are
// written for every kind, not only the chosen one.
void tst_frmSchedule::SaveWritesScheduleKeys()
{
    QFETCH(int, intKind);
    QFETCH(int, intWeek);
    QFETCH(int, intMonthDay);
    QFETCH(QString, strBackupDate);
    DialogFixture df;
    df.sf.AddFile(QStringLiteral("a.txt"), false);
    df.sf.AddFile(QStringLiteral("b.txt"), false);
    // Both entries start unticked and option 1 ticks them, so the reload below shows that the save
    // wrote the ticks.
    frmSchedule& dlg = df.Open(Loaded(ScheduleAction::None));
    dlg.optAction(1)->click();
    dlg.optSchedule(intKind)->click();
    dlg.HscYearOnce()->setValue(2024);
    dlg.HscMonthOnce()->setValue(4);
    dlg.HscDayOnce()->setValue(7);
    dlg.HscWeek()->setValue(intWeek);
    dlg.HscMonthDay()->setValue(intMonthDay);
    dlg.HscHour()->setValue(11);
    dlg.HscMinute()->setValue(45);
    // Consumed by the single confirmation box the save click raises; its text is three message
    // strings with a CRLF between the second and third.
    df.sf.fx.prompter.Answer(Msg::Yes);
    dlg.cmdSelection(2)->click();

    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(df.intSaved, 1);
    QCOMPARE(df.sf.fx.prompter.Boxes().size(), 1);
    QCOMPARE(df.sf.fx.prompter.Boxes().first().text,
             S(362) + S(361) + QStringLiteral("\r\n") + S(363));
    QCOMPARE(df.Key(ScheduleKey::Action), QStringLiteral("1"));
    QCOMPARE(df.Key(ScheduleKey::ScheduleOption), QString::number(intKind));
    QCOMPARE(df.Key(ScheduleKey::EveryWeekday), QString::number(intWeek));
    QCOMPARE(df.Key(ScheduleKey::EveryMonthDay), QString::number(intMonthDay));
    QCOMPARE(df.Key(ScheduleKey::ScheduleTime), QStringLiteral("11:45:00"));
    QCOMPARE(df.Key(ScheduleKey::SaveOnceDate), QStringLiteral("2024/4/7 11:45:00"));
    QCOMPARE(df.Key(ScheduleKey::BackupDate), strBackupDate);
    // Guards the table itself: every expected BackupDate is before today's date.
    QVERIFY(ParseDateTimeText(strBackupDate).date() < Now.date());
    // Every entry ticked, in the running catalogue and in the file.
    Catalogue reloaded;
    // Reloading into a fresh catalogue shows the file and the running catalogue agree after the
    // save.
    df.sf.fx.config.LoadCatalogue(reloaded);
    QCOMPARE(reloaded.Records(), df.sf.fx.catalogue.Records());
    QCOMPARE(reloaded.Count(), 2);
    for (const QString& strRecord : reloaded.Records())
        QVERIFY(strRecord.endsWith(QLatin1Char('@')));
}

// No closes the dialog and Cancel keeps it open; in neither case is a key written or a tick
// stored.
void tst_frmSchedule::AnswersToTheConfirmation_data()
{
    QTest::addColumn<int>("intAnswer");
    QTest::addColumn<bool>("bClosed");
    QTest::newRow("no closes without saving") << int(Msg::No) << true;
    QTest::newRow("cancel returns to the dialog") << int(Msg::Cancel) << false;
}

void tst_frmSchedule::AnswersToTheConfirmation()
{
    QFETCH(int, intAnswer);
    QFETCH(bool, bClosed);
    DialogFixture df;
    df.sf.AddFile(QStringLiteral("a.txt"), false);
    frmSchedule& dlg = df.Open(Loaded(ScheduleAction::None));
    // Shown so isVisible tells whether the answer closed the dialog.
    dlg.show();
    dlg.optAction(1)->click();
    df.sf.fx.prompter.Answer(intAnswer);
    dlg.cmdSelection(2)->click();
    QCOMPARE(dlg.isVisible(), !bClosed);
    QCOMPARE(df.intSaved, 0);
    QCOMPARE(df.Key(ScheduleKey::Action), QString());
    QVERIFY(!df.sf.fx.catalogue.Record(0).endsWith(QLatin1Char('@')));
}

// Both records change after the dialog took its copies: the clock moves 60 and both entries are
// backed up. The save must keep those new records and change only their tick mark, entry 0 gaining
// '@' and entry 1 losing it.
void tst_frmSchedule::CatalogueChangedWhileOpenKeepsNewDates()
{
    DialogFixture df;
    df.sf.AddFile(QStringLiteral("a.txt"), false);
    df.sf.AddFile(QStringLiteral("b.txt"), true);
    frmSchedule& dlg = df.Open(Loaded(ScheduleAction::Selected));
    // A scheduled run or a backup of all entries while the dialog is open.
    df.sf.fx.clock.Advance(60);
    df.sf.fx.BackupEntry(0);
    df.sf.fx.BackupEntry(1);
    const QString strBackedUp0 = df.sf.fx.catalogue.Record(0);
    const QString strBackedUp1 = df.sf.fx.catalogue.Record(1);
    // Confirms the backup really changed entry 0's fields, so the comparisons below are not
    // trivially equal.
    QVERIFY(!df.sf.fx.Fields(0).BackupPath.isEmpty());

    dlg.lstFileList()->item(0)->setCheckState(Qt::Checked);
    dlg.lstFileList()->item(1)->setCheckState(Qt::Unchecked);
    df.sf.fx.prompter.Answer(Msg::Yes);
    dlg.cmdSelection(2)->click();

    QCOMPARE(df.sf.fx.catalogue.Record(0), strBackedUp0 + QLatin1Char('@'));
    QCOMPARE(df.sf.fx.catalogue.Record(1), strBackedUp1.chopped(1));
    Catalogue reloaded;
    df.sf.fx.config.LoadCatalogue(reloaded);
    QCOMPARE(reloaded.Records(), df.sf.fx.catalogue.Records());
}

// The short-source record stays at catalogue index 0 but gets no row, so row 0 stands for record
// 1; ticking it must mark hidden record 1, not 0 or 2.
void tst_frmSchedule::ShortSourceRecordKeepsRowsOnTheirRecords()
{
    DialogFixture df;
    // A record the source rules never make: its source too short to be listed.
    df.sf.fx.catalogue.Append(QStringLiteral("x<C:\\>D:\\Backup|D:\\Backup*?"));
    df.sf.AddFile(QStringLiteral("a.txt"), false);
    df.sf.AddFile(QStringLiteral("b.txt"), false);
    frmSchedule& dlg = df.Open(Loaded(ScheduleAction::Selected));
    // Two rows for three records: only the added files are listed.
    QCOMPARE(dlg.lstFileList()->count(), 2);
    QCOMPARE(dlg.lstFileList()->item(0)->text(), QStringLiteral("C:\\Docs\\a.txt"));
    dlg.lstFileList()->item(0)->setCheckState(Qt::Checked);
    QVERIFY(!dlg.lstHiddenFileList().at(0).endsWith(QLatin1Char('@')));
    QVERIFY(dlg.lstHiddenFileList().at(1).endsWith(QLatin1Char('@')));
    QVERIFY(!dlg.lstHiddenFileList().at(2).endsWith(QLatin1Char('@')));
    df.sf.fx.prompter.Answer(Msg::Yes);
    dlg.cmdSelection(2)->click();
    QVERIFY(df.sf.fx.catalogue.Record(1).endsWith(QLatin1Char('@')));
    QVERIFY(!df.sf.fx.catalogue.Record(2).endsWith(QLatin1Char('@')));
}

// Now is 2027-01-10 and the loaded once date 2028-02-29; the year bar's minimum starts at the
// loaded year, 2028.
void tst_frmSchedule::LeapDayThenCommonYear()
{
    DialogFixture df(QDateTime(QDate(2027, 1, 10), QTime(9, 0)));
    df.sf.AddFile(QStringLiteral("a.txt"), true);
    ScheduleSettings settings = Loaded(ScheduleAction::All, ScheduleKind::Once);
    settings.SaveOnceDate = {QDate(2028, 2, 29), QTime(10, 0)};
    frmSchedule& dlg = df.Open(settings);
    QCOMPARE(dlg.HscYearOnce()->value(), 2028);
    QCOMPARE(dlg.HscDayOnce()->value(), 29);
    QCOMPARE(dlg.HscYearOnce()->minimum(), 2028);
    // The year bar only reaches back to this year through a refusal; set it as the user
    // would after one.
    dlg.HscYearOnce()->setMinimum(2027);
    dlg.HscYearOnce()->setValue(2027);
    // Moving to 2027, a common year, clamps day 29 to 28.
    QCOMPARE(dlg.HscDayOnce()->value(), 28);
    df.sf.fx.prompter.Answer(Msg::Yes);
    dlg.cmdSelection(2)->click();
    QCOMPARE(df.sf.fx.prompter.Boxes().size(), 1);
    // Only the confirmation box appears, since 2027-02-28 is after Now; the saved time is 10:30,
    // the loaded ScheduleTime, not the once date's own 10:00.
    QCOMPARE(df.Key(ScheduleKey::SaveOnceDate), QStringLiteral("2027/2/28 10:30:00"));
}

// A time of 00:00 is moved to 00:01 on save, on the minute bar and in the written key.
void tst_frmSchedule::MidnightBecomesOneMinutePast()
{
    DialogFixture df;
    df.sf.AddFile(QStringLiteral("a.txt"), true);
    frmSchedule& dlg = df.Open(Loaded(ScheduleAction::All));
    dlg.HscHour()->setValue(0);
    dlg.HscMinute()->setValue(0);
    df.sf.fx.prompter.Answer(Msg::Yes);
    dlg.cmdSelection(2)->click();
    QCOMPARE(dlg.HscMinute()->value(), 1);
    QCOMPARE(df.Key(ScheduleKey::ScheduleTime), QStringLiteral("00:01:00"));
}

// Row one: a Selected action with no row ticked is refused with message 343 and a critical icon.
// Row two: a once date of day 5 at 10:00, 2024-03-05 10:00, is before Now's 10:20:30 and is
// refused with 352 and an exclamation icon.
void tst_frmSchedule::Refusals_data()
{
    QTest::addColumn<int>("intAction");
    QTest::addColumn<int>("intKind");
    QTest::addColumn<int>("intOnceDay");
    QTest::addColumn<int>("intMessage");
    QTest::addColumn<int>("intIcon");
    QTest::newRow("nothing ticked") << int(ScheduleAction::Selected) << int(ScheduleKind::Daily)
                                    << 6 << 343 << int(Msg::Critical);
    QTest::newRow("once in the past")
        << int(ScheduleAction::All) << int(ScheduleKind::Once) << 5 << 352 << int(Msg::Exclamation);
}

void tst_frmSchedule::Refusals()
{
    QFETCH(int, intAction);
    QFETCH(int, intKind);
    QFETCH(int, intOnceDay);
    QFETCH(int, intMessage);
    QFETCH(int, intIcon);
    DialogFixture df;
    df.sf.AddFile(QStringLiteral("a.txt"), false);
    frmSchedule& dlg = df.Open(Loaded(intAction, intKind));
    dlg.HscDayOnce()->setValue(intOnceDay);
    dlg.HscHour()->setValue(10);
    dlg.HscMinute()->setValue(0);
    // No answer is queued: the refusal is the only box, no confirmation follows and nothing is
    // saved or written.
    dlg.cmdSelection(2)->click();
    QCOMPARE(df.sf.fx.prompter.Boxes().size(), 1);
    QCOMPARE(df.sf.fx.prompter.Boxes().first().text, S(intMessage));
    QCOMPARE(df.sf.fx.prompter.Boxes().first().icon, intIcon);
    QCOMPARE(df.intSaved, 0);
    QCOMPARE(df.Key(ScheduleKey::Action), QString());
}

// Two ways to stop the config write, folder made read-only or a directory put at the file's path,
// each answered Cancel, plus the directory case answered Retry after mending.
void tst_frmSchedule::FailedSaveKeepsTheDialogOpen_data()
{
    QTest::addColumn<bool>("bFolderInPlace");
    QTest::addColumn<int>("intCode");
    QTest::addColumn<int>("intAnswer");
    QTest::newRow("folder not writable, cancelled")
        << false << int(FileErrorCode::PermissionDenied) << int(Msg::Cancel);
    QTest::newRow("a folder where the file was, cancelled")
        << true << int(FileErrorCode::PathFileAccess) << int(Msg::Cancel);
    QTest::newRow("a folder where the file was, mended and retried")
        << true << int(FileErrorCode::PathFileAccess) << int(Msg::Retry);
}

void tst_frmSchedule::FailedSaveKeepsTheDialogOpen()
{
    QFETCH(bool, bFolderInPlace);
    QFETCH(int, intCode);
    QFETCH(int, intAnswer);
    // Root writes through missing permission bits, so the read-only folder would not stop the
    // write.
    if (!bFolderInPlace && geteuid() == 0)
        QSKIP("root writes into a folder without write permission");
    DialogFixture df;
    df.sf.AddFile(QStringLiteral("a.txt"), false);
    // Gives the file a known Action of 0 to compare after the failed save, and makes it exist so
    // its text can be kept for mending.
    df.sf.fx.config.WriteConfigString(ScheduleKey::Section, ScheduleKey::Action,
                                      QStringLiteral("0"));
    const QString strConfig = df.sf.fx.drives.ConfigHostPath();
    const QString strFolder = QFileInfo(strConfig).absolutePath();
    QFile file(strConfig);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray oldText = file.readAll();
    file.close();

    frmSchedule& dlg = df.Open(Loaded(ScheduleAction::None));
    dlg.show();
    dlg.optAction(1)->click();
    QCOMPARE(df.Ticks(), QList<bool>{true});

    // What stops the write, and how the user mends it.
    const auto mend = [&] {
        if (bFolderInPlace) {
            QDir(strConfig).removeRecursively();
            QFile restored(strConfig);
            QVERIFY(restored.open(QIODevice::WriteOnly));
            restored.write(oldText);
        } else {
            QFile::setPermissions(strFolder, QFile::permissions(strFolder) | QFile::WriteOwner);
        }
    };
    // Replaces the file by a non-empty directory, or clears every write bit on its folder.
    if (bFolderInPlace) {
        QVERIFY(QFile::remove(strConfig));
        QVERIFY(QDir().mkpath(strConfig + QStringLiteral("/inside")));
    } else {
        QVERIFY(QFile::setPermissions(strFolder, QFile::permissions(strFolder) &
                                                     ~QFile::WriteOwner & ~QFile::WriteUser &
                                                     ~QFile::WriteGroup & ~QFile::WriteOther));
    }
    // Yes answers the confirmation and intAnswer the error box; OnBox runs for each box, and at
    // the second one under Retry it mends first, so the retried write succeeds.
    df.sf.fx.prompter.Answer(Msg::Yes);
    df.sf.fx.prompter.Answer(intAnswer);
    df.sf.fx.prompter.OnBox = [&] {
        if (df.sf.fx.prompter.Boxes().size() == 2 && intAnswer == Msg::Retry)
            mend();
    };
    dlg.cmdSelection(2)->click();
    // After a Cancel the cause is removed only now, so the later second try and the reload can
    // succeed.
    if (intAnswer != Msg::Retry)
        mend();

    // One box names the real cause, with Retry.
    QCOMPARE(df.sf.fx.prompter.Boxes().size(), 2);
    // The error box's text is FileErrorText for the expected code, with a critical icon and Retry
    // and Cancel buttons.
    QCOMPARE(df.sf.fx.prompter.Boxes().at(1).text, FileErrorText(intCode));
    QCOMPARE(df.sf.fx.prompter.Boxes().at(1).icon, int(Msg::Critical));
    QCOMPARE(df.sf.fx.prompter.Boxes().at(1).buttons, int(Msg::RetryCancel));
    QCOMPARE(df.sf.fx.prompter.Unexpected(), 0);
    Catalogue reloaded;
    df.sf.fx.config.LoadCatalogue(reloaded);
    // After Retry the save went through: dialog closed and accepted, one save, record ticked and
    // file matching the catalogue.
    if (intAnswer == Msg::Retry) {
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(df.intSaved, 1);
        QCOMPARE(df.Key(ScheduleKey::Action), QStringLiteral("1"));
        QVERIFY(df.sf.fx.catalogue.Record(0).endsWith(QLatin1Char('@')));
        QCOMPARE(reloaded.Records(), df.sf.fx.catalogue.Records());
        return;
    }
    // Still open with the user's choice; the file and the running ticks as they were.
    QVERIFY(dlg.isVisible());
    QCOMPARE(df.intSaved, 0);
    // The user's All choice and the ticks survive the failure, while the file keeps Action 0 and
    // the catalogue record stays unticked.
    QCOMPARE(dlg.ChosenAction(), int(ScheduleAction::All));
    QCOMPARE(df.Ticks(), QList<bool>{true});
    QCOMPARE(df.Key(ScheduleKey::Action), QStringLiteral("0"));
    QVERIFY(!df.sf.fx.catalogue.Record(0).endsWith(QLatin1Char('@')));
    // A second try once the cause is gone saves.
    df.sf.fx.prompter.Answer(Msg::Yes);
    // A second click with the cause gone saves normally and closes the dialog.
    dlg.cmdSelection(2)->click();
    QVERIFY(!dlg.isVisible());
    QCOMPARE(df.intSaved, 1);
    QCOMPARE(df.Key(ScheduleKey::Action), QStringLiteral("1"));
    QVERIFY(df.sf.fx.catalogue.Record(0).endsWith(QLatin1Char('@')));
}

// A right-click below the rows selects nothing and opens no menu; one on a row makes it current
// and shows the menu.
void tst_frmSchedule::RightClickOutsideRowsOpensNothing()
{
    DialogFixture df;
    df.sf.AddFile(QStringLiteral("a.txt"), false);
    frmSchedule& dlg = df.Open(Loaded(ScheduleAction::Selected));
    dlg.show();
    // The window must be exposed so the viewport height and row rectangles are real.
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QListWidget* pList = dlg.lstFileList();
    // Three pixels above the viewport's bottom, well below the single row.
    const QPoint ptBelow(10, pList->viewport()->height() - 3);
    dlg.lstFileList_MouseUp(Qt::RightButton, ptBelow);
    QVERIFY(pList->selectedItems().isEmpty());
    QVERIFY(!dlg.mnuFileList()->isVisible());
    dlg.lstFileList_MouseUp(Qt::RightButton, pList->visualItemRect(pList->item(0)).center());
    QCOMPARE(pList->currentRow(), 0);
    QVERIFY(dlg.mnuFileList()->isVisible());
    // Hidden so the menu does not stay open past the test.
    dlg.mnuFileList()->hide();
}

// Creates the application and runs every private slot; the moc include is needed because the
// Q_OBJECT class is defined in this file.
QTEST_MAIN(tst_frmSchedule)
#include "tst_frmSchedule.moc"
