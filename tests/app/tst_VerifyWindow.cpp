#include "app/BackupDirBar.h"
#include "app/frmVerify.h"
#include "platform/CopyVerify.h"
#include "platform/Platform.h"
#include "platform/ScriptedPrompter.h"
#include "platform/VolumeStore.h"
#include "tests/support/TestDrives.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <sys/stat.h>

// "Verify backup folder" in the window: the button beside the backup-folder list, and the
// dialog that lists what changed on the disk, what is missing and what has no record.
class tst_VerifyWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void ButtonAsksForVerification();
    void ResultListsEachKindOfFinding();
    void NoFolderChosen();

private:
    QTemporaryDir m_state;
};

namespace {

// Saves a picture of the widget for the guide when VX_SHOTS names a folder.
void Shoot(QWidget* pWidget, const char* pszName)
{
    const QString strFolder = qEnvironmentVariable("VX_SHOTS");
    if (strFolder.isEmpty())
        return;
    pWidget->show();
    if (!QTest::qWaitForWindowExposed(pWidget))
        return;
    pWidget->grab().save(strFolder + QLatin1Char('/') + QLatin1String(pszName));
}

// Records a copy as verified with the given content, as a verified backup does.
void Recorded(const QString& strHost, const QByteArray& content)
{
    struct stat stInfo;
    const QByteArray path = QFile::encodeName(strHost);
    QCOMPARE(stat(path.constData(), &stInfo), 0);
    const CopyVerify::Record record{
        QCryptographicHash::hash(content, CopyVerify::Algorithm), qint64(content.size()),
        qint64(stInfo.st_mtim.tv_sec) * 1000000000 + stInfo.st_mtim.tv_nsec, 1700000000};
    QVERIFY(VolumeStore::Write(path, CopyVerify::IndexName, record.ToText()));
}

} // namespace

void tst_VerifyWindow::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_state.isValid());
    qputenv("XDG_STATE_HOME", m_state.path().toUtf8());
}

void tst_VerifyWindow::ButtonAsksForVerification()
{
    BackupDirBar bar(nullptr);
    bar.SetCaptionsAndTips();
    QCOMPARE(bar.cmdVerifyBackupDir()->text(), QStringLiteral("驗證備份資料夾"));
    QVERIFY(!bar.cmdVerifyBackupDir()->toolTip().isEmpty());
    QSignalSpy spy(&bar, &BackupDirBar::VerifyBackupDirClicked);
    bar.show();
    QTest::mouseClick(bar.cmdVerifyBackupDir(), Qt::LeftButton);
    QCOMPARE(spy.count(), 1);
}

void tst_VerifyWindow::ResultListsEachKindOfFinding()
{
    TestDrives drives(QStringLiteral("C;D"));
    Platform platform(drives.Table());
    ScriptedPrompter prompter;
    const QString strA = drives.WriteFile(QStringLiteral("D:\\B\\Docs\\a.txt"), "alpha");
    const QString strB = drives.WriteFile(QStringLiteral("D:\\B\\Docs\\sub\\b.txt"), "beta");
    const QString strGone = drives.WriteFile(QStringLiteral("D:\\B\\Docs\\gone.txt"), "gone");
    drives.WriteFile(QStringLiteral("D:\\B\\Docs\\new.txt"), "never verified");
    Recorded(strA, "alpha");
    Recorded(strB, "BETA"); // the disk no longer holds what was verified
    Recorded(strGone, "gone");
    QVERIFY(QFile::remove(strGone));

    QStringList lstRows;
    QString strSummary;
    bool bShown = false;
    // The progress dialog may come first; the result is the frmVerify. Looked for without
    // blocking, as the copies are read meanwhile.
    QTimer watch;
    watch.setInterval(20);
    connect(&watch, &QTimer::timeout, this, [&] {
        auto* pDialog = qobject_cast<frmVerify*>(QApplication::activeModalWidget());
        if (!pDialog || bShown)
            return;
        bShown = true;
        watch.stop();
        strSummary = pDialog->lblSummary()->text();
        for (int i = 0; i < pDialog->lstCopies()->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* pItem = pDialog->lstCopies()->topLevelItem(i);
            lstRows << pItem->text(0) + QLatin1Char('|') + pItem->text(1);
        }
        Shoot(pDialog, "verify-result.png");
        pDialog->accept();
    });
    watch.start();
    frmVerify::VerifyBackupDir(nullptr, platform, prompter, QStringLiteral("D:\\B"));
    QVERIFY(bShown);
    QCOMPARE(prompter.Boxes().size(), 0);
    // Damage first, then what is missing, then what was never verified.
    QCOMPARE(lstRows, (QStringList{"D:\\B\\Docs\\sub\\b.txt|" + VxText("verify.changed"),
                                   "D:\\B\\Docs\\gone.txt|" + VxText("verify.missing"),
                                   "D:\\B\\Docs\\new.txt|" + VxText("verify.unrecorded")}));
    QVERIFY2(strSummary.contains(QStringLiteral("D:\\B")), qPrintable(strSummary));
    QVERIFY(!strSummary.contains(VxText("verify.allmatch")));
}

void tst_VerifyWindow::NoFolderChosen()
{
    TestDrives drives(QStringLiteral("C;D"));
    Platform platform(drives.Table());
    ScriptedPrompter prompter;
    prompter.Answer(Msg::OK);
    frmVerify::VerifyBackupDir(nullptr, platform, prompter, QString());
    QCOMPARE(prompter.Boxes().size(), 1);
    QCOMPARE(prompter.Boxes().at(0).text, VxText("verify.nofolder"));
}

QTEST_MAIN(tst_VerifyWindow)
#include "tst_VerifyWindow.moc"
