/*
 * Drives the modify tool window as a user would, on a scratch drive table whose drive letters map
 * to host folders, with the folder chooser, the sounds and the message boxes all scripted. Each
 * test builds a Fixture, which shows the window, chooses an operation by clicking its option and
 * then feeds the window mime data directly, a text box or a button click. Results are read back
 * from the window's controls, its engine's counters, the text of the result panel and the
 * permission bits or names of the host files. One test instead goes through the host object that
 * opens and closes the window around the main window's timer.
 */
#include "platform/Platform.h"
#include "platform/ScriptedPrompter.h"
#include "tests/support/TestDrives.h"
#include "tool/ModifyToolHost.h"
#include "tool/frmModify.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The tool window: its settings, its type boxes, drops and the result panel, and how it is
// opened and closed around the main window's timer.
class tst_frmModify : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void LoadState();
    void OperationChoosesControls_data();
    void OperationChoosesControls();
    void ReadOnlyBoxChoosesOperation();
    void LeavingTypeBox_data();
    void LeavingTypeBox();
    void RefusedTextNeverReachesBox_data();
    void RefusedTextNeverReachesBox();
    void EscRestoresDefault();
    void DropFolderAndFiles();
    void DropStopsAtDriveRule_data();
    void DropStopsAtDriveRule();
    void DropChecksTypesFirst();
    void DropWithoutFiles();
    void BrowseRunsChosenFolder();
    void ToolOpenedTwiceRestoresTimer_data();
    void ToolOpenedTwiceRestoresTimer();
    void DroppedNamesKeepTheirBytes_data();
    void DroppedNamesKeepTheirBytes();
    void CancelEndsTheWholeDrop_data();
    void CancelEndsTheWholeDrop();
};

namespace {

// The platform as the window uses it, with the chooser answered and the sounds recorded.
class TestPlatform : public Platform
{
public:
    using Platform::Platform;
    // Ignores the caption and flags and returns whatever the test stored beforehand, so a browse
    // is answered without a dialog.
    QString BrowseForFolder(const QString&, int, QString* = nullptr) override { return strChosen; }
    // Records each sound name in order, so a test can see both whether a result was announced and
    // how often.
    void PlayWaveSound(const QString& strName) override { lstSounds << strName; }
    QString strChosen;
    QStringList lstSounds;
};

// A click where a user clicks a box or an option: on its mark, not in the empty space
// beyond its caption.
void Click(QAbstractButton* pButton)
{
    QTest::mouseClick(pButton, Qt::LeftButton, {}, QPoint(8, pButton->height() / 2));
}

// The members are built in declaration order, and that order is needed: the platform is built from
// the drive table and the form from the platform and prompter, so moving a member up would hand a
// constructor one that is not yet built.
struct Fixture
{
    // Drive C is an ordinary drive and drive A is declared removable, which is what the drive-rule
    // rows below rely on.
    TestDrives drives{QStringLiteral("C;A:removable")};
    TestPlatform platform{drives.Table()};
    ScriptedPrompter prompter;
    frmModify form{platform, prompter};

    Fixture()
    {
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
    }
    // Keeps only the permission bits of the host file behind a drive-letter path. A path that
    // cannot be stat'ed gives 0, which reads the same as having no write bit at all.
    mode_t Mode(const QString& strDos) const
    {
        struct stat stInfo;
        return lstat(QFile::encodeName(drives.Host(strDos)).constData(), &stInfo) == 0
                   ? stInfo.st_mode & 07777
                   : 0;
    }
    // Drops the host paths of these drive-letter paths on the drop area.
    void Drop(const QStringList& lstDos)
    {
        QMimeData data;
        QList<QUrl> lstUrls;
        for (const QString& strDos : lstDos)
            lstUrls << QUrl::fromLocalFile(drives.Host(strDos));
        data.setUrls(lstUrls);
        // Calls the drop handler directly with the mime data, so no drag events or mouse moves are
        // needed.
        form.DropOperation(&data);
    }
    QString Message() const { return form.lblMessage()->text(); }
};

} // namespace

void tst_frmModify::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    // When run as root, every permission check passes, so the tests that look for write bits would
    // prove nothing; skipping in initTestCase skips every slot.
    if (geteuid() == 0)
        QSKIP("runs as an ordinary user: root passes every permission check");
}

void tst_frmModify::LoadState()
{
    // Fresh state: operation 0 and apply-to 0 are chosen, the read-only box is enabled and clear,
    // the other three boxes are shown but disabled, the result panel is hidden and the read-only
    // type box holds ".*".
    Fixture fx;
    QCOMPARE(fx.form.windowTitle(), ResString(450));
    QVERIFY(fx.form.optOperation(0)->isChecked());
    QCOMPARE(fx.form.Engine().CurrentOperation, 0);
    QCOMPARE(fx.form.Engine().CurrentApplyTo, 0);
    QCOMPARE(fx.form.Engine().DoneHeading, ResString(455));
    QVERIFY(fx.form.chkPropertities(0)->isEnabled());
    QVERIFY(!fx.form.chkPropertities(0)->isChecked());
    for (int i = 1; i < 4; ++i) {
        QVERIFY(fx.form.chkPropertities(i)->isVisible());
        QVERIFY(!fx.form.chkPropertities(i)->isEnabled());
    }
    QVERIFY(!fx.form.imgType()->isVisible());
    QVERIFY(fx.form.fraOperation(0)->isVisible());
    QVERIFY(!fx.form.fraMessage()->isVisible());
    QCOMPARE(fx.form.txtReadOnlyType()->text(), QStringLiteral(".*"));
}

void tst_frmModify::OperationChoosesControls_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<bool>("boxesShown");
    QTest::addColumn<int>("enabledBoxes");
    QTest::addColumn<int>("heading");
    QTest::addColumn<int>("frame");
    // Per operation: 0 and 1 enable one box, 2 enables all four, and 3 hides the boxes in favour
    // of the type image and the second frame. Each operation sets its own done heading.
    QTest::newRow("remove read-only") << 0 << true << 1 << 484 << 0;
    QTest::newRow("set read-only") << 1 << true << 1 << 487 << 0;
    QTest::newRow("all attributes") << 2 << true << 4 << 500 << 0;
    QTest::newRow("extension") << 3 << false << 0 << 482 << 1;
}

void tst_frmModify::OperationChoosesControls()
{
    QFETCH(int, operation);
    QFETCH(bool, boxesShown);
    QFETCH(int, enabledBoxes);
    QFETCH(int, heading);
    QFETCH(int, frame);
    Fixture fx;
    Click(fx.form.optOperation(operation));
    QCOMPARE(fx.form.Engine().CurrentOperation, operation);
    QCOMPARE(fx.form.Engine().DoneHeading, ResString(heading));
    int intEnabled = 0;
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(fx.form.chkPropertities(i)->isVisible(), boxesShown);
        if (boxesShown && fx.form.chkPropertities(i)->isEnabled())
            ++intEnabled;
    }
    QCOMPARE(intEnabled, enabledBoxes);
    QCOMPARE(fx.form.imgType()->isVisible(), !boxesShown);
    QVERIFY(fx.form.fraOperation(frame)->isVisible());
    // The frame index is 0 or 1, so 1 - frame names the frame that must be hidden.
    QVERIFY(!fx.form.fraOperation(1 - frame)->isVisible());
    // Choosing operation 1 also ticks the read-only box, and any other choice leaves it clear.
    QCOMPARE(fx.form.chkPropertities(0)->isChecked(), operation == 1);
}

void tst_frmModify::ReadOnlyBoxChoosesOperation()
{
    Fixture fx;
    // The box and the options stay in step: ticking it selects operation 1 and clearing it goes
    // back to operation 0.
    Click(fx.form.chkPropertities(0));
    QCOMPARE(fx.form.Engine().CurrentOperation, 1);
    QVERIFY(fx.form.optOperation(1)->isChecked());
    Click(fx.form.chkPropertities(0));
    QCOMPARE(fx.form.Engine().CurrentOperation, 0);
    QVERIFY(fx.form.optOperation(0)->isChecked());
}

void tst_frmModify::LeavingTypeBox_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("message");
    QTest::addColumn<QString>("selected");
    // The selected column is the one character at the blamed position: "txt" selects the "t" at
    // index 0, ".*" the star at index 1, and ".a.b" the second dot at index 2.
    QTest::newRow("txt without the dot") << 3 << "txtNowType"
                                         << "txt" << 494 << "t";
    QTest::newRow("every type as new type") << 3 << "txtNewType"
                                            << ".*" << 495 << "*";
    QTest::newRow("two dots") << 0 << "txtReadOnlyType"
                              << ".a.b" << 495 << ".";
    QTest::newRow("good type") << 3 << "txtNewType"
                               << ".doc" << 0 << "";
}

void tst_frmModify::LeavingTypeBox()
{
    QFETCH(int, operation);
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(int, message);
    QFETCH(QString, selected);
    Fixture fx;
    // The type box is checked when it loses focus, and focus events only arrive while the window
    // is active.
    fx.form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&fx.form));
    Click(fx.form.optOperation(operation));
    auto* pBox = fx.form.findChild<QLineEdit*>(box);
    QVERIFY(pBox);
    pBox->setFocus();
    pBox->selectAll();
    QTest::keyClicks(pBox, typed);
    QCOMPARE(pBox->text(), typed);
    fx.prompter.Answer(Msg::OK);
    // Moving focus to the browse button is what triggers the check as the type box is left.
    fx.form.cmdBrowse()->setFocus(Qt::TabFocusReason);
    if (message == 0) {
        // Lets queued events run once, so a check that would have shown a box has had its chance
        // before the empty list is asserted.
        QTest::qWait(0);
        QVERIFY(fx.prompter.Boxes().isEmpty());
        return;
    }
    // The box may come from a queued call, so the count is polled until it appears or the wait
    // times out.
    QTRY_COMPARE(fx.prompter.Boxes().size(), 1);
    QCOMPARE(fx.prompter.Boxes().first().text, ResString(message));
    // After a refusal, focus returns to the box with the offending character selected, ready to be
    // retyped.
    QVERIFY(pBox->hasFocus());
    QCOMPARE(pBox->selectedText(), selected);
}

void tst_frmModify::RefusedTextNeverReachesBox_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("text");
    QTest::newRow("typed slash") << "typed"
                                 << "/";
    QTest::newRow("typed blank") << "typed"
                                 << " ";
    QTest::newRow("pasted slash") << "pasted"
                                  << "x/y";
    QTest::newRow("pasted backslash") << "pasted"
                                      << "x\\y";
    QTest::newRow("pasted line break") << "pasted"
                                       << "x\ny";
}

void tst_frmModify::RefusedTextNeverReachesBox()
{
    QFETCH(QString, how);
    QFETCH(QString, text);
    Fixture fx;
    Click(fx.form.optOperation(3));
    QLineEdit* pBox = fx.form.txtNewType();
    pBox->setFocus();
    // Puts the cursor after the default ".txt", so any text that were let in would show up at its
    // end.
    pBox->end(false);
    fx.prompter.Answer(Msg::OK);
    if (how == QLatin1String("typed"))
        QTest::keyClicks(pBox, text);
    else
        pBox->insert(text); // what a paste or a text drop does to the box
    // Whether typed or inserted, the refused text leaves ".txt" unchanged and raises a single box
    // with message 496.
    QCOMPARE(pBox->text(), QStringLiteral(".txt"));
    QCOMPARE(fx.prompter.Boxes().size(), 1);
    QCOMPARE(fx.prompter.Boxes().first().text, ResString(496));

    // A drop then reads the type the box kept: no file moves anywhere else.
    fx.drives.WriteFile(QStringLiteral("C:\\Tree\\a.htm"));
    // The old type is set directly so that the drop renames only ".htm" files.
    fx.form.txtNowType()->setText(QStringLiteral(".htm"));
    fx.Drop({QStringLiteral("C:\\Tree")});
    QCOMPARE(QDir(fx.drives.Host(QStringLiteral("C:\\Tree")))
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("a.txt")});
    QVERIFY(QFile::exists(fx.drives.Host(QStringLiteral("C:\\Tree\\a.txt"))));
}

void tst_frmModify::EscRestoresDefault()
{
    Fixture fx;
    Click(fx.form.optOperation(3));
    QLineEdit* pBox = fx.form.txtNewType();
    pBox->setFocus();
    pBox->selectAll();
    QTest::keyClicks(pBox, QStringLiteral(".doc"));
    // Esc brings back the default ".txt" without a message, even though ".doc" would have been
    // accepted.
    QTest::keyClick(pBox, Qt::Key_Escape);
    QCOMPARE(pBox->text(), QStringLiteral(".txt"));
    QVERIFY(fx.prompter.Boxes().isEmpty());
}

void tst_frmModify::DropFolderAndFiles()
{
    Fixture fx;
    fx.drives.WriteFile(QStringLiteral("C:\\Tree\\a.txt"));
    fx.drives.WriteFile(QStringLiteral("C:\\Tree\\Sub\\b.txt"));
    fx.drives.WriteFile(QStringLiteral("C:\\Loose\\c.txt"));
    fx.drives.WriteFile(QStringLiteral("C:\\Loose\\d.txt"));
    Click(fx.form.optOperation(1));
    // Option 1 of apply-to limits the change to folders, as the check below the message shows.
    Click(fx.form.optFileFolder(1));
    // One folder and two loose files in one drop; a single "DING" announces the whole drop, not
    // each item.
    fx.Drop({QStringLiteral("C:\\Tree"), QStringLiteral("C:\\Loose\\c.txt"),
             QStringLiteral("C:\\Loose\\d.txt")});
    QVERIFY(fx.form.fraMessage()->isVisible());
    QCOMPARE(fx.platform.lstSounds, QStringList{QStringLiteral("DING")});
    // The panel holds the operation's heading and then counter lines, each a resource string with
    // its count appended, in two groups separated by an empty line.
    const QString strExpected = ResString(487) + u'\n' + ResString(489) + u'\n' + ResString(490) +
                                QStringLiteral("2\n") + ResString(479) + QStringLiteral("0\n") +
                                ResString(491) + QStringLiteral("1\n") + ResString(492) +
                                QStringLiteral("2") + ResString(493) + QStringLiteral("\n\n") +
                                ResString(477) + u'\n' + ResString(478) + QStringLiteral("2\n") +
                                ResString(479) + QStringLiteral("0");
    QCOMPARE(fx.Message(), strExpected);
    // Folders only: no file lost its write permission.
    for (const char* name : {"C:\\Tree\\a.txt", "C:\\Tree\\Sub\\b.txt", "C:\\Loose\\c.txt"})
        QVERIFY(fx.Mode(QString::fromLatin1(name)) & 0200);

    // OK empties the totals and gives the drop area back.
    QTest::mouseClick(fx.form.cmdOk(), Qt::LeftButton);
    QVERIFY(!fx.form.fraMessage()->isVisible());
    QCOMPARE(fx.form.Engine().TotalFilesMatched, 0);
    QCOMPARE(fx.form.Engine().TotalFoldersChanged, 0);
}

void tst_frmModify::DropStopsAtDriveRule_data()
{
    QTest::addColumn<QStringList>("dropped");
    QTest::addColumn<int>("message");
    QTest::addColumn<bool>("firstChanged");
    // Items are handled in drop order, and a drive rule stops the drop where it is hit: a
    // removable drive first leaves the C file untouched, while the same drive second comes after
    // the C file has already lost its write bits.
    QTest::newRow("removable first") << QStringList{"A:\\x.txt", "C:\\Docs\\a.txt"} << 251 << false;
    QTest::newRow("removable second") << QStringList{"C:\\Docs\\a.txt", "A:\\x.txt"} << 251 << true;
    QTest::newRow("drive root") << QStringList{"C:\\"} << 252 << false;
    // A missing second item raises no box, and the first item is still changed.
    QTest::newRow("vanished second")
        << QStringList{"C:\\Docs\\a.txt", "C:\\Docs\\gone.txt"} << 0 << true;
}

void tst_frmModify::DropStopsAtDriveRule()
{
    QFETCH(QStringList, dropped);
    QFETCH(int, message);
    QFETCH(bool, firstChanged);
    Fixture fx;
    fx.drives.WriteFile(QStringLiteral("C:\\Docs\\a.txt"));
    fx.drives.WriteFile(QStringLiteral("A:\\x.txt"));
    Click(fx.form.optOperation(1));
    fx.prompter.Answer(Msg::OK);
    fx.Drop(dropped);
    // None of these drops shows the result panel or plays a sound, even when it stops without a
    // box.
    QVERIFY(!fx.form.fraMessage()->isVisible());
    QVERIFY(fx.platform.lstSounds.isEmpty());
    if (message) {
        QCOMPARE(fx.prompter.Boxes().size(), 1);
        QCOMPARE(fx.prompter.Boxes().first().text, ResString(message));
        QCOMPARE(fx.prompter.Boxes().first().icon, int(Msg::Critical));
    } else {
        QVERIFY(fx.prompter.Boxes().isEmpty());
    }
    // The C file counts as changed when no write bit is left on it for anyone.
    QCOMPARE((fx.Mode(QStringLiteral("C:\\Docs\\a.txt")) & 0222) == 0, firstChanged);
    QVERIFY(fx.Mode(QStringLiteral("A:\\x.txt")) & 0200);
}

void tst_frmModify::DropChecksTypesFirst()
{
    Fixture fx;
    fx.drives.WriteFile(QStringLiteral("C:\\Tree\\a.htm"));
    Click(fx.form.optOperation(3));
    // The old type lacks its dot and the new type is ".*", yet the drop shows only box 495 for the
    // new type and renames nothing.
    fx.form.txtNowType()->setText(QStringLiteral("htm"));
    fx.form.txtNewType()->setText(QStringLiteral(".*"));
    fx.prompter.Answer(Msg::OK);
    fx.Drop({QStringLiteral("C:\\Tree")});
    QCOMPARE(fx.prompter.Boxes().size(), 1);
    QCOMPARE(fx.prompter.Boxes().first().text, ResString(495));
    QVERIFY(QFile::exists(fx.drives.Host(QStringLiteral("C:\\Tree\\a.htm"))));
    QVERIFY(!fx.form.fraMessage()->isVisible());

    // Typed without its dot, the old type is taken as ".htm".
    fx.form.txtNewType()->setText(QStringLiteral(".txt"));
    fx.Drop({QStringLiteral("C:\\Tree")});
    QVERIFY(QFile::exists(fx.drives.Host(QStringLiteral("C:\\Tree\\a.txt"))));
    QVERIFY(fx.form.fraMessage()->isVisible());
}

void tst_frmModify::DropWithoutFiles()
{
    Fixture fx;
    QMimeData data;
    data.setText(QStringLiteral("no files"));
    // Mime data without URLs still opens the panel, with the default heading 455 and zero counts.
    fx.form.DropOperation(&data);
    QVERIFY(fx.form.fraMessage()->isVisible());
    QCOMPARE(fx.Message(), ResString(455) + u'\n' + ResString(477) + u'\n' + ResString(478) +
                               QStringLiteral("0\n") + ResString(479) + QStringLiteral("0"));
}

void tst_frmModify::BrowseRunsChosenFolder()
{
    Fixture fx;
    fx.drives.WriteFile(QStringLiteral("C:\\Tree\\a.htm"));
    fx.drives.WriteFile(QStringLiteral("C:\\Tree\\b.html"));
    Click(fx.form.optOperation(3));
    fx.form.txtNowType()->setText(QStringLiteral(".htm"));
    fx.platform.strChosen = QStringLiteral("C:\\Tree");
    QTest::mouseClick(fx.form.cmdBrowse(), Qt::LeftButton);
    QVERIFY(fx.form.fraMessage()->isVisible());
    QVERIFY(QFile::exists(fx.drives.Host(QStringLiteral("C:\\Tree\\a.txt"))));
    // Only the exact extension matches: "a.htm" is renamed to "a.txt" while "b.html" keeps its
    // name, and one match is counted.
    QVERIFY(QFile::exists(fx.drives.Host(QStringLiteral("C:\\Tree\\b.html"))));
    QVERIFY(fx.Message().contains(ResString(490) + QStringLiteral("1\n")));

    // A chosen drive root is refused before anything happens.
    QTest::mouseClick(fx.form.cmdOk(), Qt::LeftButton);
    // The chooser now returns a drive root, which is refused with message 252 and leaves the panel
    // hidden.
    fx.platform.strChosen = QStringLiteral("C:\\");
    fx.prompter.Answer(Msg::OK);
    QTest::mouseClick(fx.form.cmdBrowse(), Qt::LeftButton);
    QCOMPARE(fx.prompter.Boxes().size(), 1);
    QCOMPARE(fx.prompter.Boxes().first().text, ResString(252));
    QVERIFY(!fx.form.fraMessage()->isVisible());
}

void tst_frmModify::ToolOpenedTwiceRestoresTimer_data()
{
    QTest::addColumn<bool>("timerOn");
    QTest::addColumn<bool>("inTray");
    QTest::newRow("timer running") << true << false;
    QTest::newRow("timer stopped") << false << false;
    QTest::newRow("from the tray") << true << true;
}

void tst_frmModify::ToolOpenedTwiceRestoresTimer()
{
    QFETCH(bool, timerOn);
    QFETCH(bool, inTray);
    // A default drive table is enough here, since nothing is dropped.
    TestDrives drives;
    TestPlatform platform{drives.Table()};
    ScriptedPrompter prompter;
    QWidget wndMain;
    if (!inTray)
        wndMain.show();
    QTimer Timer1;
    Timer1.setInterval(1000);
    if (timerOn)
        Timer1.start();
    // The host asks this callback whether the main window is in the tray, and it uses the answer
    // when deciding whether to show that window again.
    ModifyToolHost host(platform, prompter, &wndMain, [&] { return inTray; });
    // The host reads and sets the timer only through this pair of callbacks: one reports whether
    // it runs and the other starts or stops it.
    host.SetTimer({[&] { return Timer1.isActive(); },
                   [&](bool bOn) { bOn ? Timer1.start() : Timer1.stop(); }});

    host.Open();
    QVERIFY(host.IsOpen());
    // Opening stops the timer and hides the main window.
    QVERIFY(!Timer1.isActive());
    QVERIFY(!wndMain.isVisible());
    frmModify* pFirst = host.Window();
    // The toolbar and then the tray: the second open only brings the same window forward.
    host.Open();
    QCOMPARE(host.Window(), pFirst);
    QVERIFY(!Timer1.isActive());

    QTest::mouseClick(pFirst->cmdExit(0), Qt::LeftButton);
    // Closing may finish after the click returns, so the test polls until the host reports that it
    // is closed.
    QTRY_VERIFY(!host.IsOpen());
    // The timer goes back to how it was before the first open, and the main window comes back
    // unless it was in the tray.
    QCOMPARE(Timer1.isActive(), timerOn);
    QCOMPARE(wndMain.isVisible(), !inTray);
}

void tst_frmModify::DroppedNamesKeepTheirBytes_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("expected");
    // Each name is raw bytes; some are not valid UTF-8, so they can only be made on the host
    // through the byte-level calls below.
    QTest::newRow("latin-1 byte") << QByteArray("caf\xe9.htm") << QByteArray("caf\xe9.txt");
    QTest::newRow("byte 0xff in a dropped folder's name")
        << QByteArray("d\xff/a.htm") << QByteArray("d\xff/a.txt");
    QTest::newRow("stand-in character as utf-8")
        << QByteArray("a\xef\x80\xa2.htm") << QByteArray("a\xef\x80\xa2.txt");
    QTest::newRow("utf-8 e acute") << QByteArray("caf\xc3\xa9.htm") << QByteArray("caf\xc3\xa9.txt");
}

// A dropped item is reached by the bytes its URL carries, not by a decoded text that
// would replace those that are not UTF-8 with another name.
void tst_frmModify::DroppedNamesKeepTheirBytes()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, expected);
    Fixture fx;
    // The host root of drive C as bytes, so that names can be joined to it without a round trip
    // through text.
    const QByteArray root = DriveTable::EncodeHostPath(fx.drives.Root('C'));
    const qsizetype intSlash = name.indexOf('/');
    // A name with a slash stands for a file inside a folder: the folder is made first, and below
    // only the folder is dropped.
    if (intSlash > 0)
        QCOMPARE(mkdir((root + '/' + name.left(intSlash)).constData(), 0755), 0);
    // O_EXCL makes the test fail if the name is already there, instead of reusing an old file.
    const int fd = open((root + '/' + name).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    QVERIFY(fd >= 0);
    close(fd);
    Click(fx.form.optOperation(3));
    fx.form.txtNowType()->setText(QStringLiteral(".htm"));
    // What a file manager puts in a drop: the path's bytes, percent-encoded.
    const QByteArray dropped = intSlash > 0 ? root + '/' + name.left(intSlash) : root + '/' + name;
    QMimeData data;
    // Builds the URI list by hand: percent-encoding every byte except "/" keeps the raw name
    // within the URL.
    data.setData(QStringLiteral("text/uri-list"),
                 "file://" + dropped.toPercentEncoding("/") + "\r\n");
    // Makes sure the hand-made list parses as exactly one URL before it is dropped.
    QCOMPARE(data.urls().size(), 1);
    fx.form.DropOperation(&data);
    QVERIFY(fx.form.fraMessage()->isVisible());
    struct stat stInfo;
    QVERIFY2(lstat((root + '/' + expected).constData(), &stInfo) == 0, expected.constData());
    // The old name must be gone, which proves that the file was renamed rather than copied under a
    // decoded name.
    QVERIFY(lstat((root + '/' + name).constData(), &stInfo) != 0);
    QCOMPARE(fx.form.Engine().FailureCount(), 0);
    QVERIFY(fx.prompter.Boxes().isEmpty());
}

void tst_frmModify::CancelEndsTheWholeDrop_data()
{
    QTest::addColumn<QString>("second");
    QTest::newRow("a second folder") << "C:\\Two";
    QTest::newRow("a file after the folder") << "C:\\Loose\\c.txt";
}

// Cancel in the progress window stops the drop, not only the folder at work: the items
// dropped after it stay as they were, and the result says that it was stopped.
void tst_frmModify::CancelEndsTheWholeDrop()
{
    QFETCH(QString, second);
    Fixture fx;
    fx.drives.WriteFile(QStringLiteral("C:\\One\\a.txt"));
    fx.drives.WriteFile(QStringLiteral("C:\\Two\\b.txt"));
    fx.drives.WriteFile(QStringLiteral("C:\\Loose\\c.txt"));
    Click(fx.form.optOperation(1));
    // The user cancels as soon as the progress is asked.
    fx.form.Engine().SetProgress([](const ModifyScan&) { return false; });
    fx.Drop({QStringLiteral("C:\\One"), second});
    QVERIFY(fx.form.fraMessage()->isVisible());
    QVERIFY(fx.form.Engine().Stopped());
    // A stopped drop still shows the panel, and its text ends with an ellipsis.
    QVERIFY(fx.Message().endsWith(QStringLiteral("…")));
    // Whatever came after the cancelled folder keeps its write bit.
    QVERIFY(fx.Mode(QStringLiteral("C:\\Two\\b.txt")) & 0200);
    QVERIFY(fx.Mode(QStringLiteral("C:\\Loose\\c.txt")) & 0200);

    // The next drop starts afresh.
    fx.form.Engine().SetProgress({});
    QTest::mouseClick(fx.form.cmdOk(), Qt::LeftButton);
    fx.Drop({second});
    QVERIFY(!fx.form.Engine().Stopped());
    // The item that the cancel spared is now changed: all three write bits are gone from the file,
    // or from the file inside the folder.
    QCOMPARE(fx.Mode(second == QLatin1String("C:\\Two") ? QStringLiteral("C:\\Two\\b.txt")
                                                          : second) & 0222,
             mode_t(0));
}

// Unlike the text tests, these show widgets, so the full application main is needed.
QTEST_MAIN(tst_frmModify)
#include "tst_frmModify.moc"
