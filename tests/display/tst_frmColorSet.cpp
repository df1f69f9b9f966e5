/*
 * Tests the colour-settings dialog by dropping swatches on samples, moving focus with keys and
 * clicking its buttons, then reading the configuration file back. Each case builds a Dialog on its
 * own temporary configuration file, with a scripted prompter. Answers to message boxes are queued
 * on the prompter before the click that raises them. The cases check that colours reach the file
 * only after Yes to the save question, and that refused or failed saves leave the file's bytes
 * unchanged.
 */
#include "config/ConfigFile.h"
#include "display/frmColorSet.h"
#include "platform/Prompter.h"
#include "platform/ScriptedPrompter.h"
#include "tests/support/TestDrives.h"

#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>

#include <unistd.h>

namespace {

// Index of a swatch in the dialog's grid, as passed through the swatch drag data.
constexpr int RedSwatch = 17;         // 255, 0, 0
constexpr int ButtonFaceSwatch = 43;  // system 15

// One dialog on its own configuration file.
struct Dialog
{
    // Declared first, so the drive folders and ConfigHostPath exist before config and window are
    // built from them.
    TestDrives drives;
    ScriptedPrompter prompter;
    // Held by pointer so it can be created after the constructor has written any starting text.
    std::unique_ptr<ConfigFile> config;
    // Declared after config, so it is destroyed first. That matters because the window is built on
    // a reference to *config.
    std::unique_ptr<frmColorSet> window;

    explicit Dialog(const QByteArray& text = QByteArray())
    {
        // The text must be on disk before ConfigFile is built, so the dialog loads it.
        if (!text.isEmpty())
            WriteConfig(text);
        config = std::make_unique<ConfigFile>(drives.ConfigHostPath());
        window = std::make_unique<frmColorSet>(*config, prompter);
    }
    void WriteConfig(const QByteArray& text)
    {
        QFile file(drives.ConfigHostPath());
        // QVERIFY returns from this void function on failure, so nothing is written when the open
        // fails.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }
    QByteArray ReadConfig() const
    {
        QFile file(drives.ConfigHostPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QString Key(const char* pszKey) const
    {
        // A fresh ConfigFile reads what is on disk now, not what the dialog's own instance holds,
        // so it shows only what was really saved.
        return ConfigFile(drives.ConfigHostPath())
            .ReadConfigString(QStringLiteral("Color"), QString::fromLatin1(pszKey));
    }
};

// Sends a drag over pTarget and drops it there; true when both were taken.
bool DropOn(QWidget* pTarget, const QMimeData& data)
{
    // Both events are sent directly. The result is true only if the target accepted the enter as
    // well as the drop.
    QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pTarget, &enter);
    QDropEvent drop(QPointF(2, 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pTarget, &drop);
    return enter.isAccepted() && drop.isAccepted();
}

bool DropSwatch(QWidget* pTarget, int intSwatch)
{
    QMimeData data;
    // The payload is the swatch index as decimal text, under the dialog's own MIME type.
    data.setData(QString::fromLatin1(frmColorSet::SwatchMimeType()), QByteArray::number(intSwatch));
    return DropOn(pTarget, data);
}

QColor TextColor(const QWidget* pWidget)
{
    // The samples are checked by the WindowText colour of their palette.
    return pWidget->palette().color(QPalette::WindowText);
}

} // namespace

class tst_frmColorSet : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void redOnModifiedSavedWithYes()
    {
        Dialog d;
        frmColorSet& w = *d.window;
        // OK stays disabled until a sample has changed.
        QVERIFY(!w.cmdOk()->isEnabled());
        QVERIFY(DropSwatch(w.lblModified(), RedSwatch));
        QCOMPARE(TextColor(w.lblModified()), QColor(255, 0, 0));
        // Dropping on the modified sample also colours the backup-name label.
        QCOMPARE(TextColor(w.lblBackupName()), QColor(255, 0, 0));
        QVERIFY(w.cmdOk()->isEnabled());

        QSignalSpy saved(&w, &frmColorSet::ColorsSaved);
        // Queued before the click, because the question box is answered at once from this script.
        d.prompter.Answer(Msg::Yes);
        w.cmdOk()->click();
        QCOMPARE(d.prompter.Boxes().size(), 1);
        QCOMPARE(d.prompter.Boxes().at(0).text, QStringLiteral("是否要使用和儲存目前之設定？"));
        QCOMPARE(d.prompter.Boxes().at(0).icon, int(Msg::Question));
        QCOMPARE(d.prompter.Boxes().at(0).buttons, int(Msg::YesNoCancel));
        QCOMPARE(saved.count(), 1);
        QCOMPARE(w.result(), int(QDialog::Accepted));
        // With red 255 and the other channels 0, the stored number is 255.
        QCOMPARE(d.Key("ModifiedColor"), QStringLiteral("255"));
        // The keys that were not changed are still written, with the values they were loaded with.
        QCOMPARE(d.Key("BackColor"), QStringLiteral("12640511"));
        QCOMPARE(d.Key("NormalColor"), QStringLiteral("-2147483630"));
    }

    void keyboardAloneColoursASample_data()
    {
        QTest::addColumn<QString>("sample"); // object name of the focused sample
        QTest::addColumn<int>("key");
        QTest::newRow("modified text, Space") << "lblModified" << int(Qt::Key_Space);
        QTest::newRow("backup button, Enter") << "cmdBackup" << int(Qt::Key_Return);
        QTest::newRow("background, Space") << "picListWindow" << int(Qt::Key_Space);
    }

    void keyboardAloneColoursASample()
    {
        QFETCH(QString, sample);
        QFETCH(int, key);
        Dialog d;
        frmColorSet& w = *d.window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // From the first swatch, the arrows reach the one below and to the right.
        QLabel* pFirst = w.lblColor(0);
        QVERIFY(pFirst->focusPolicy() & Qt::TabFocus);
        pFirst->setFocus(Qt::TabFocusReason);
        QTest::keyClick(pFirst, Qt::Key_Down);
        QTest::keyClick(w.lblColor(8), Qt::Key_Right);
        QCOMPARE(QApplication::focusWidget(), w.lblColor(9));
        QTest::keyClick(w.lblColor(9), Qt::Key_Space);
        // Space on a focused swatch picks it, the same as pressing it with the mouse.
        QCOMPARE(w.PressedSwatch(), 9);

        QWidget* pSample = w.findChild<QWidget*>(sample);
        QVERIFY(pSample);
        QVERIFY(pSample->focusPolicy() & Qt::TabFocus);
        pSample->setFocus(Qt::TabFocusReason);
        // The key on a focused sample applies the swatch picked before, here 9.
        QTest::keyClick(pSample, Qt::Key(key));
        const ColorScheme colours = w.Sample();
        const ColorValue lngWanted = w.SwatchValue(9);
        if (sample == QLatin1String("lblModified"))
            QCOMPARE(colours.ModifiedColor, lngWanted);
        else if (sample == QLatin1String("cmdBackup"))
            QCOMPARE(colours.BackupColor, lngWanted);
        else
            QCOMPARE(colours.BackColor, lngWanted);
        QVERIFY(w.cmdOk()->isEnabled());
    }

    void leavingWithoutYesWritesNothing_data()
    {
        // Zero means the Cancel button, which asks nothing. Other values are the answer to the
        // question that OK raises.
        QTest::addColumn<int>("answer"); // 0: the Cancel button, no question
        QTest::addColumn<bool>("closed");
        QTest::newRow("cancel button") << 0 << true;
        QTest::newRow("ok, then no") << int(Msg::No) << true;
        // Cancel on the question keeps the dialog open, while No closes it. Neither writes.
        QTest::newRow("ok, then cancel") << int(Msg::Cancel) << false;
    }

    void leavingWithoutYesWritesNothing()
    {
        QFETCH(int, answer);
        QFETCH(bool, closed);
        Dialog d("[Color]\nBackColor=255\nNormalColor=0\nModifiedColor=1\nNoSourceColor=2\n"
                 "BackupColor=3\nRestoreColor=4\nDeleteColor=5\n");
        const QByteArray before = d.ReadConfig();
        frmColorSet& w = *d.window;
        w.show();
        QVERIFY(DropSwatch(w.picListWindow(), RedSwatch));
        // A second sample is also changed, so more than one unsaved colour has to be thrown away.
        QVERIFY(DropSwatch(w.cmdDelete(), ButtonFaceSwatch));
        if (answer == 0) {
            w.cmdCancel()->click();
        } else {
            d.prompter.Answer(answer);
            w.cmdOk()->click();
        }
        QCOMPARE(w.isVisible(), !closed);
        QCOMPARE(d.ReadConfig(), before);
    }

    void defaultsThenYesWritesTheDefaults()
    {
        Dialog d("[Color]\nBackColor=255\nNormalColor=0\nModifiedColor=1\nNoSourceColor=2\n"
                 "BackupColor=3\nRestoreColor=4\nDeleteColor=5\n");
        frmColorSet& w = *d.window;
        QCOMPARE(w.Sample().DeleteColor, 5);
        // Defaults change only the samples on screen, which is why OK becomes enabled.
        w.cmdDefault()->click();
        QVERIFY(w.cmdOk()->isEnabled());
        QCOMPARE(d.Key("DeleteColor"), QStringLiteral("5")); // nothing written yet
        d.prompter.Answer(Msg::Yes);
        w.cmdOk()->click();
        QCOMPARE(d.Key("BackColor"), QStringLiteral("12640511"));
        QCOMPARE(d.Key("NormalColor"), QStringLiteral("-2147483630"));
        QCOMPARE(d.Key("ModifiedColor"), QStringLiteral("16711680"));
        QCOMPARE(d.Key("NoSourceColor"), QStringLiteral("255"));
        QCOMPARE(d.Key("BackupColor"), QStringLiteral("-2147483633"));
        QCOMPARE(d.Key("RestoreColor"), QStringLiteral("-2147483633"));
        QCOMPARE(d.Key("DeleteColor"), QStringLiteral("-2147483633"));
    }

    void systemSwatchIsSavedNegativeAndFollowsTheTheme()
    {
        Dialog d;
        frmColorSet& w = *d.window;
        QVERIFY(DropSwatch(w.cmdBackup(), RedSwatch));
        // The second drop replaces the red from the first, so the saved value is the system one.
        QVERIFY(DropSwatch(w.cmdBackup(), ButtonFaceSwatch));
        QCOMPARE(w.Sample().BackupColor, SystemColor(15));

        // A new theme repaints the system colour with the theme's button face.
        const QPalette old = QApplication::palette();
        QPalette theme = old;
        theme.setColor(QPalette::Active, QPalette::Button, QColor(10, 20, 30));
        QApplication::setPalette(theme);
        // What a running program's windows then receive (tests run no main loop).
        QEvent change(QEvent::PaletteChange);
        QApplication::sendEvent(&w, &change);
        // The result is read and the old palette restored before the check, so a failure does not
        // leave the new theme on later cases.
        const bool bFollowed = w.cmdBackup()->styleSheet().contains(QColor(10, 20, 30).name());
        QApplication::setPalette(old);
        QVERIFY(bFollowed);

        d.prompter.Answer(Msg::Yes);
        w.cmdOk()->click();
        QCOMPARE(d.Key("BackupColor"), QStringLiteral("-2147483633"));
    }

    void outsideFileDropChangesNothing()
    {
        Dialog d;
        frmColorSet& w = *d.window;
        const ColorScheme before = w.Sample();
        QMimeData files;
        files.setUrls({QUrl::fromLocalFile(d.drives.WriteFile(QStringLiteral("C:\\f.txt")))});
        for (QWidget* pTarget : {w.picListWindow(), static_cast<QWidget*>(w.lblModified()),
                                 static_cast<QWidget*>(w.cmdRestore())})
            QVERIFY(!DropOn(pTarget, files));
        QCOMPARE(w.Sample().BackColor, before.BackColor);
        QCOMPARE(w.Sample().ModifiedColor, before.ModifiedColor);
        QCOMPARE(w.Sample().RestoreColor, before.RestoreColor);
        QVERIFY(!w.cmdOk()->isEnabled());
    }

    void mixedColourIsDraggedLikeAnyOther()
    {
        Dialog d;
        frmColorSet& w = *d.window;
        // With no configuration, the mix swatch starts as a system colour, not a mixed one.
        QCOMPARE(w.SwatchValue(frmColorSet::MixSwatch), SystemColor(14));
        w.HscRed()->setValue(200);
        w.HscBlue()->setValue(10);
        // Red is the low byte and blue the third: 200 + 10 * 65536.
        QCOMPARE(w.SwatchValue(frmColorSet::MixSwatch), 200 + 10 * 65536);
        QCOMPARE(w.lblRGBValue()->text(), QStringLiteral("R:200    G:0    B:10"));
        QVERIFY(!w.cmdOk()->isEnabled()); // the bars alone change no sample
        QVERIFY(DropSwatch(w.lblNoSource(), frmColorSet::MixSwatch));
        QCOMPARE(w.Sample().NoSourceColor, 200 + 10 * 65536);
        QCOMPARE(TextColor(w.lblNoSource()), QColor(200, 0, 10));

        // The saved colours again: bars back to 0, OK disabled.
        w.cmdLoadValue()->click();
        QCOMPARE(w.HscRed()->value(), 0);
        // Nothing was saved, so the sample returns to the value it was loaded with.
        QCOMPARE(w.Sample().NoSourceColor, 255);
        QVERIFY(!w.cmdOk()->isEnabled());
    }

    void colorsThatCannotBeWrittenStayInTheDialog()
    {
        if (geteuid() == 0)
            QSKIP("root writes into any folder");
        Dialog d("[Color]\nModifiedColor=1\n");
        frmColorSet& w = *d.window;
        const QByteArray before = d.ReadConfig();
        const QString strFolder = QFileInfo(d.drives.ConfigHostPath()).absolutePath();
        const QFile::Permissions old = QFile::permissions(strFolder);
        // Read and search only: files in the folder stay readable, but nothing can be created in
        // it.
        QVERIFY(QFile::setPermissions(strFolder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        w.show();
        QVERIFY(DropSwatch(w.lblModified(), RedSwatch));
        QSignalSpy saved(&w, &frmColorSet::ColorsSaved);
        d.prompter.Answer(Msg::Yes);
        // The second answer closes the error box that follows the failed write.
        d.prompter.Answer(Msg::OK);
        w.cmdOk()->click();
        // Restored before the checks, so the temporary folder can still be removed if a check
        // fails.
        QFile::setPermissions(strFolder, old);
        // The user is told, nothing is reported as saved, and the choice is not lost.
        QCOMPARE(d.prompter.Boxes().size(), 2);
        QCOMPARE(d.prompter.Boxes().at(1).icon, int(Msg::Critical));
        QCOMPARE(saved.count(), 0);
        QVERIFY(w.isVisible());
        QCOMPARE(w.Sample().ModifiedColor, 255);
        QCOMPARE(d.ReadConfig(), before);
    }

    void unreadableKeysAtLoad()
    {
        Dialog d("[Color]\nBackColor=abc\nNormalColor=abc\nModifiedColor=255\n");
        // The unreadable BackColor and NormalColor fall back to the defaults saved elsewhere,
        // while the valid ModifiedColor is kept.
        QCOMPARE(d.window->Sample().BackColor, 12640511);
        QCOMPARE(d.window->Sample().NormalColor, -2147483630);
        QCOMPARE(d.window->Sample().ModifiedColor, 255);
        // The other keys get their defaults written at once; BackColor is left as it was.
        QCOMPARE(d.Key("BackColor"), QStringLiteral("abc"));
        QCOMPARE(d.Key("NormalColor"), QStringLiteral("-2147483630"));
        QCOMPARE(d.Key("ModifiedColor"), QStringLiteral("255"));
    }
};

QTEST_MAIN(tst_frmColorSet)
#include "tst_frmColorSet.moc"
