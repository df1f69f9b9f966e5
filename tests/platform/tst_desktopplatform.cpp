#include "platform/DesktopPlatform.h"
#include "platform/MessageBoxPrompter.h"
#include "platform/SoundLoading.h"
#include "tests/support/TestDrives.h"

#include <QAbstractButton>
#include <QDirIterator>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QSoundEffect>
#include <QPushButton>
#include <QRegularExpression>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QDir>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs fnAct on the first visible top-level widget of type T once it appears.
template <typename T> void WhenShown(std::function<void(T*)> fnAct)
{
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, fnAct] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* found = qobject_cast<T*>(widget); found && found->isVisible()) {
                timer->stop();
                timer->deleteLater();
                fnAct(found);
                return;
            }
        }
    });
    timer->start(20);
}

// A desktop platform whose mount table is text the test writes.
class MountedDesktopPlatform : public DesktopPlatform
{
public:
    using DesktopPlatform::DesktopPlatform;
    QByteArray mountInfo;

protected:
    QByteArray ReadMountInfo() const override { return mountInfo; }
};

} // namespace

// The desktop side: message boxes, the progress dialog of long copies, the chooser.
class TestDesktopPlatform : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void messageBoxMapsButtonsAndAnswers_data()
    {
        QTest::addColumn<int>("intButtons");
        QTest::addColumn<int>("intIcon");
        QTest::addColumn<int>("intClick");
        QTest::addColumn<int>("intAnswer");
        QTest::addColumn<int>("intButtonCount");
        QTest::newRow("OK") << int(Msg::OKOnly) << int(Msg::Exclamation) << int(QMessageBox::Ok)
                            << int(Msg::OK) << 1;
        QTest::newRow("OK/Cancel, Cancel") << int(Msg::OKCancel) << int(Msg::Question)
                                           << int(QMessageBox::Cancel) << int(Msg::Cancel) << 2;
        QTest::newRow("retry") << int(Msg::AbortRetryIgnore) << int(Msg::Critical)
                               << int(QMessageBox::Retry) << int(Msg::Retry) << 3;
        QTest::newRow("yes/no, no")
            << int(Msg::YesNo) << int(Msg::Question) << int(QMessageBox::No) << int(Msg::No) << 2;
        QTest::newRow("yes/no/cancel, yes") << int(Msg::YesNoCancel) << int(Msg::Information)
                                            << int(QMessageBox::Yes) << int(Msg::Yes) << 3;
        QTest::newRow("retry/cancel, cancel") << int(Msg::RetryCancel) << int(Msg::Critical)
                                              << int(QMessageBox::Cancel) << int(Msg::Cancel) << 2;
    }
    void messageBoxMapsButtonsAndAnswers()
    {
        QFETCH(int, intButtons);
        QFETCH(int, intIcon);
        QFETCH(int, intClick);
        QFETCH(int, intAnswer);
        QFETCH(int, intButtonCount);
        QString strTitle;
        int intCount = 0;
        WhenShown<QMessageBox>([&](QMessageBox* box) {
            strTitle = box->windowTitle();
            intCount = box->buttons().size();
            box->button(QMessageBox::StandardButton(intClick))->click();
        });
        MessageBoxPrompter prompter;
        QCOMPARE(prompter.ShowMessage(QStringLiteral("text"), intIcon, intButtons), intAnswer);
        QCOMPARE(strTitle, QStringLiteral("Vaultrix"));
        QCOMPARE(intCount, intButtonCount);
    }

    void longCopyShowsAProgressDialogThatCancels()
    {
        TestDrives drives(QStringLiteral("C;D"));
        // Many empty files take long enough to copy for the dialog to appear, and little
        // disk; a large file with holes would take no time, as only its data is copied.
        const QString strTree = drives.MakeDir(QStringLiteral("C:\\Tree"));
        for (int intFolder = 0; intFolder < 200; ++intFolder) {
            const QString strFolder = strTree + QStringLiteral("/f%1").arg(intFolder);
            QVERIFY(QDir().mkdir(strFolder));
            for (int intFile = 0; intFile < 200; ++intFile) {
                QFile file(strFolder + QStringLiteral("/%1").arg(intFile));
                QVERIFY(file.open(QIODevice::WriteOnly));
            }
        }
        bool bShown = false;
        WhenShown<QProgressDialog>([&](QProgressDialog* dialog) {
            bShown = true;
            dialog->cancel();
        });
        DesktopPlatform platform(drives.Table());
        // However fast the disk, the dialog is there before the copy ends.
        platform.ProgressDelayMs = 0;
        QCOMPARE(platform.ShellFileOperation(FO_COPY, QStringLiteral("C:\\Tree"),
                                             QStringLiteral("D:\\")),
                 0);
        QVERIFY(bShown);
        QCOMPARE(platform.LastShellError(), 0);
        // What was complete is kept; nothing half-done is.
        QDirIterator it(drives.Root(QLatin1Char('D')),
                        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString strPath = it.next();
            QVERIFY2(!QFileInfo(strPath).fileName().startsWith(QLatin1String(".vx")),
                     qPrintable(strPath));
        }
    }

    // The dialog of a copy names its rate once a second of it is known, and the time left
    // only after the first seconds and once the totals are counted; the wait for the disk
    // at the end is a stage of its own, without a bar stuck near its end or a Cancel that
    // could no longer stop anything.
    void progressSaysRateTimeLeftAndTheWaitForTheDisk_data()
    {
        QTest::addColumn<int>("intStage");
        QTest::addColumn<int>("intRunMs");
        QTest::addColumn<qint64>("lngTotal");
        QTest::addColumn<bool>("bRate");
        QTest::addColumn<bool>("bTimeLeft");
        using Stage = OperationProgress::Stage;
        QTest::newRow("first moment") << int(Stage::Working) << 300 << qint64(100000000) << false
                                      << false;
        QTest::newRow("rate before the time left")
            << int(Stage::Working) << 1600 << qint64(100000000) << true << false;
        QTest::newRow("seconds left") << int(Stage::Working) << 3400 << qint64(100000000) << true
                                      << true;
        QTest::newRow("minutes left") << int(Stage::Working) << 3400 << qint64(2000000000) << true
                                      << true;
        QTest::newRow("totals still counted")
            << int(Stage::Counting) << 3400 << qint64(100000000) << true << false;
        QTest::newRow("waiting for the disk")
            << int(Stage::Flushing) << 300 << qint64(100000000) << false << false;
    }
    void progressSaysRateTimeLeftAndTheWaitForTheDisk()
    {
        QFETCH(int, intStage);
        QFETCH(int, intRunMs);
        QFETCH(qint64, lngTotal);
        QFETCH(bool, bRate);
        QFETCH(bool, bTimeLeft);
        TestDrives drives(QStringLiteral("C"));
        DesktopPlatform platform(drives.Table());
        platform.ProgressDelayMs = 0;
        const std::unique_ptr<OperationProgress> progress = platform.CreateProgress(FO_COPY);
        QVERIFY(progress);
        progress->SetStage(OperationProgress::Stage(intStage));
        // A steady 10 MB a second, whatever the pace of the updates on a busy machine.
        constexpr qint64 BytesPerMs = 10000;
        QElapsedTimer timer;
        timer.start();
        qint64 lngDone = 0;
        for (;;) {
            lngDone = std::min(lngTotal, timer.elapsed() * BytesPerMs);
            progress->Update(lngDone / 1000000, lngTotal / 1000000, lngDone, lngTotal,
                             QStringLiteral("a.bin"));
            if (timer.elapsed() >= intRunMs)
                break;
            QTest::qWait(100);
        }
        QProgressDialog* dialog = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* found = qobject_cast<QProgressDialog*>(widget); found && found->isVisible())
                dialog = found;
        }
        QVERIFY(dialog);
        const QString strLabel = dialog->labelText();
        auto* cancel = dialog->findChild<QPushButton*>();
        QVERIFY(cancel);
        if (OperationProgress::Stage(intStage) == OperationProgress::Stage::Flushing) {
            QVERIFY2(strLabel.contains(VxText("progress.flushing")), qPrintable(strLabel));
            QCOMPARE(dialog->maximum(), 0); // a busy bar, not a share of the work
            QVERIFY(!cancel->isEnabled());
            return;
        }
        QVERIFY2(strLabel.contains(QStringLiteral("a.bin")), qPrintable(strLabel));
        QVERIFY(cancel->isEnabled());
        QCOMPARE(strLabel.contains(VxText("progress.rate").arg(QString())), bRate);
        // The time left as the dialog spells it, read back into seconds.
        qint64 lngShownSeconds = -1;
        for (const char* pszKey : {"progress.seconds", "progress.minutesSeconds"}) {
            QString strText = VxText("progress.timeLeft").arg(VxText(pszKey));
            strText.replace(QStringLiteral("%1"), QStringLiteral("NUMBERONE"));
            strText.replace(QStringLiteral("%2"), QStringLiteral("NUMBERTWO"));
            QString strPattern = QRegularExpression::escape(strText);
            strPattern.replace(QStringLiteral("NUMBERONE"), QStringLiteral("(\\d+)"));
            strPattern.replace(QStringLiteral("NUMBERTWO"), QStringLiteral("(\\d+)"));
            const QRegularExpressionMatch match = QRegularExpression(strPattern).match(strLabel);
            if (match.hasMatch())
                lngShownSeconds = match.lastCapturedIndex() == 2
                                      ? match.captured(1).toLongLong() * 60 +
                                            match.captured(2).toLongLong()
                                      : match.captured(1).toLongLong();
        }
        QCOMPARE(lngShownSeconds >= 0, bTimeLeft);
        if (bTimeLeft) {
            const double dblExpected = double(lngTotal - lngDone) / (BytesPerMs * 1000.0);
            QVERIFY2(lngShownSeconds > dblExpected * 0.7 && lngShownSeconds < dblExpected * 1.3,
                     qPrintable(strLabel));
        }
    }

    void chooserReturnsTheDriveLetterPath_data()
    {
        QTest::addColumn<int>("intFlags");
        QTest::addColumn<QString>("strChoice");
        QTest::newRow("folder") << 32 << "D:\\Backup";
        QTest::newRow("file or folder: a file") << 16384 << "D:\\Backup\\a.txt";
        QTest::newRow("file or folder: a folder") << 16384 << "D:\\Backup";
    }
    void chooserReturnsTheDriveLetterPath()
    {
        QFETCH(int, intFlags);
        QFETCH(QString, strChoice);
        TestDrives drives(QStringLiteral("C;D"));
        drives.WriteFile(QStringLiteral("D:\\Backup\\a.txt"));
        const QString strHost = drives.Host(strChoice);
        WhenShown<QFileDialog>([&](QFileDialog* dialog) {
            // Typed into the name box, as a user may do.
            auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(edit);
            edit->setText(strHost);
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        });
        DesktopPlatform platform(drives.Table());
        QString strName;
        QCOMPARE(platform.BrowseForFolder(QStringLiteral("title"), intFlags, &strName), strChoice);
        QCOMPARE(strName, strChoice.mid(strChoice.lastIndexOf(QLatin1Char('\\')) + 1));
    }

    // A folder on a stick plugged in after the start maps to the stick's new letter.
    void chooserFindsAStickPluggedInAfterTheStart()
    {
        QTemporaryDir media;
        const QString strStick = media.path() + QStringLiteral("/STICK");
        QVERIFY(QDir().mkpath(strStick + QStringLiteral("/Backup")));
        MountedDesktopPlatform platform(DriveTable::DetectFrom(QByteArray(), {}, {media.path()},
                                                           [](const QString& strFolder) {
                                                               return QDir(strFolder).exists();
                                                           }));
        platform.mountInfo =
            "40 22 254:9 / " + QFile::encodeName(strStick) + " rw - ext4 /dev/sdx1 rw\n";
        WhenShown<QFileDialog>([&](QFileDialog* dialog) {
            auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(edit);
            edit->setText(strStick + QStringLiteral("/Backup"));
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        });
        QString strName;
        QCOMPARE(platform.BrowseForFolder(QStringLiteral("title"), 32, &strName),
                 QStringLiteral("D:\\Backup"));
        QCOMPARE(strName, QStringLiteral("Backup"));
    }

    // The dialog spells a name whose bytes are not UTF-8 with a replacement character: that
    // text names no file. It is reported and nothing is chosen; a name that is UTF-8, even
    // one holding a stand-in character, comes back exactly.
    void chooserReportsANameItCannotGiveBack_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("exact");
        QTest::newRow("latin-1 byte") << QByteArray("caf\xe9") << false;
        QTest::newRow("utf-8 e acute") << QByteArray("caf\xc3\xa9") << true;
        QTest::newRow("stand-in character as utf-8") << QByteArray("a\xef\x80\xa2") << true;
    }
    void chooserReportsANameItCannotGiveBack()
    {
        QFETCH(QByteArray, name);
        QFETCH(bool, exact);
        TestDrives drives(QStringLiteral("C;D"));
        const QByteArray folder = DriveTable::EncodeHostPath(drives.Root('D')) + '/' + name;
        QCOMPARE(::mkdir(folder.constData(), 0755), 0);
        // What the dialog hands back for that folder: Qt's text of its bytes.
        const QString strQtText = QString::fromUtf8(folder);
        WhenShown<QFileDialog>([&](QFileDialog* dialog) {
            auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(edit);
            edit->setText(strQtText);
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        });
        QString strReported;
        if (!exact) {
            WhenShown<QMessageBox>([&](QMessageBox* box) {
                strReported = box->text();
                box->accept();
            });
        }
        DesktopPlatform platform(drives.Table());
        QString strName;
        const QString strChosen = platform.BrowseForFolder(QStringLiteral("title"), 32, &strName);
        if (exact) {
            QCOMPARE(DriveTable::EncodeHostPath(drives.Table().ToHost(strChosen)), folder);
            QCOMPARE(strName, strChosen.mid(3));
        } else {
            QCOMPARE(strChosen, QString());
            QCOMPARE(strReported, VxText("names.chooserNameLost").arg(strQtText));
        }
    }

    void chooserCancelGivesNothing()
    {
        TestDrives drives(QStringLiteral("C;D"));
        WhenShown<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
        DesktopPlatform platform(drives.Table());
        QString strName = QStringLiteral("x");
        QCOMPARE(platform.BrowseForFolder(QStringLiteral("title"), 32, &strName), QString());
        QCOMPARE(strName, QString());
    }

    void smallIconAndTypeName()
    {
        TestDrives drives(QStringLiteral("C;D"));
        drives.WriteFile(QStringLiteral("D:\\page.html"), "<html></html>");
        DesktopPlatform platform(drives.Table());
        QCOMPARE(platform.FileTypeName(QStringLiteral("D:\\page.html")),
                 QStringLiteral("html document"));
        QVERIFY(!platform.SmallIcon(QStringLiteral("D:\\page.html")).isNull());
        platform.PlayWaveSound(QStringLiteral("DING")); // no sound device is not an error
    }

    // A sound loads in a thread of Qt's sample cache, whose teardown at exit waits for that
    // thread while holding the lock the load needs to finish: a program ending while one
    // loads hangs. The platform lets its sounds finish loading before it goes.
    void soundsFinishLoadingBeforeThePlatformGoes()
    {
        QSoundEffect effect;
        // A sound no other case plays, so that the cache does not have it already.
        effect.setSource(QUrl(QStringLiteral("qrc:/sounds/RESTORE.wav")));
        effect.play();
        QCOMPARE(effect.status(), QSoundEffect::Loading);
        LetSoundsFinishLoading({&effect});
        QCOMPARE(effect.status(), QSoundEffect::Ready);
    }
};

QTEST_MAIN(TestDesktopPlatform)
#include "tst_desktopplatform.moc"
