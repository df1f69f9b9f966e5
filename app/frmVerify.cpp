/*
 * Checks the copies of a backup folder and shows what differs. VerifyBackupDir turns the
 * drive-letter path into an encoded host path and runs CopyVerify::CheckFolder on a worker thread.
 * Meanwhile the calling thread runs an event loop that polls progress every 100 ms. It then either
 * reports an unreadable folder or opens this dialog. Progress values cross threads under a mutex,
 * while cancelling and finishing cross them through atomics. The constructor turns the
 * FolderReport into a summary label and a list of problem paths.
 */
#include "app/frmVerify.h"

#include "platform/FileError.h"
#include "platform/Platform.h"
#include "platform/Prompter.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMutex>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <atomic>
#include <thread>

frmVerify::frmVerify(const QString& strBackupDir, const CopyVerify::FolderReport& report,
                     QWidget* pParent)
    : QDialog(pParent)
{
    setObjectName(QStringLiteral("frmVerify"));
    setWindowTitle(VxText("verify.title"));
    resize(560, 360);
    auto* pLayout = new QVBoxLayout(this);
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("lblSummary"));
    m_summary->setWordWrap(true);
    // The text stores its line breaks as backslash-n, which become real newlines first. The
    // placeholders are then filled in order: folder, matched count, changed, missing and
    // unrecorded.
    QString strSummary = VxText("verify.summary")
                             .replace(QLatin1String("\\n"), QLatin1String("\n"))
                             .arg(strBackupDir)
                             .arg(report.matched)
                             .arg(report.changed.size())
                             .arg(report.missing.size())
                             .arg(report.unrecorded.size());
    // "All match" is added only when nothing changed or went missing and the check was not
    // cancelled. Unrecorded copies do not prevent it.
    if (report.changed.isEmpty() && report.missing.isEmpty() && !report.cancelled)
        strSummary += QLatin1Char('\n') + VxText("verify.allmatch");
    if (report.cancelled)
        strSummary += QLatin1Char('\n') + VxText("verify.cancelled");
    m_summary->setText(strSummary);
    pLayout->addWidget(m_summary);
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("lstCopies"));
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels({VxText("verify.column.file"), VxText("verify.column.result")});
    m_list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    // What needs the user first: damage, then what went missing, then what was never
    // verified.
    auto add = [&](const QList<QByteArray>& lstPaths, const char* pszResult) {
        // Each relative path is shown below strBackupDir, in the same form as the folder the user
        // chose.
        for (const QByteArray& relative : lstPaths) {
            auto* pItem = new QTreeWidgetItem(m_list);
            pItem->setText(0, CopyVerify::DosPathBelow(strBackupDir, relative));
            pItem->setText(1, VxText(pszResult));
        }
    };
    add(report.changed, "verify.changed");
    add(report.missing, "verify.missing");
    add(report.unrecorded, "verify.unrecorded");
    pLayout->addWidget(m_list, 1);
    auto* pButtons = new QHBoxLayout;
    pButtons->addStretch(1);
    auto* pClose = new QPushButton(VxText("verify.close"), this);
    pClose->setObjectName(QStringLiteral("cmdClose"));
    pClose->setDefault(true);
    connect(pClose, &QPushButton::clicked, this, &QDialog::accept);
    pButtons->addWidget(pClose);
    pLayout->addLayout(pButtons);
}

void frmVerify::VerifyBackupDir(QWidget* pParent, Platform& platform, Prompter& prompter,
                                const QString& strBackupDir)
{
    // With no folder chosen there is nothing to check, so only a message appears.
    if (strBackupDir.isEmpty()) {
        prompter.ShowMessage(VxText("verify.nofolder"), Msg::Exclamation, Msg::OKOnly);
        return;
    }
    QByteArray hostFolder;
    // A FileError while resolving or encoding the path gets the same message as a folder the check
    // itself cannot read.
    try {
        hostFolder = DriveTable::EncodeHostPath(platform.HostPathOf(strBackupDir));
    } catch (const FileError&) {
        prompter.ShowMessage(VxText("verify.unreadable").arg(strBackupDir), Msg::Exclamation,
                             Msg::OKOnly);
        return;
    }

    // The copies are read on a thread of their own; the window stays alive meanwhile.
    QProgressDialog progress(VxText("verify.progress").arg(strBackupDir), VxText("verify.cancel"),
                             0, 1000, pParent);
    progress.setWindowTitle(VxText("verify.title"));
    progress.setWindowModality(Qt::WindowModal);
    // The dialog appears only if checking lasts longer than 300 ms, so quick checks do not flash
    // it.
    progress.setMinimumDuration(300);
    // All of these live on this stack frame and are captured by reference by the worker. Joining
    // before any return keeps them alive for it.
    std::atomic<bool> bCancel{false}, bFinished{false};
    QMutex mutex;
    qint64 lngDone = 0, lngTotal = 0;
    QByteArray current;
    CopyVerify::FolderReport report;
    QEventLoop loop;
    std::thread worker([&] {
        report = CopyVerify::CheckFolder(
            hostFolder,
            [&](qint64, qint64, qint64 lngBytesDone, qint64 lngBytesTotal, const QByteArray& file) {
                QMutexLocker lock(&mutex);
                lngDone = lngBytesDone;
                lngTotal = lngBytesTotal;
                current = file;
            },
            &bCancel);
        // If the worker is already done, the loop is skipped. If it finishes after that check, its
        // queued quit is still delivered once exec runs.
        bFinished = true;
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        QMutexLocker lock(&mutex);
        // Progress is measured in bytes on a 0–1000 scale. For example, 250 of 1000 bytes gives
        // 250. Before a total is known (0), it shows 0.
        progress.setValue(lngTotal > 0 ? int(lngDone * 1000 / lngTotal) : 0);
        progress.setLabelText(VxText("verify.progress").arg(strBackupDir) + QLatin1Char('\n') +
                              CopyVerify::DosPathBelow(strBackupDir, current));
        // Cancel only raises the flag that CheckFolder was given; the loop still ends only when
        // the worker returns.
        if (progress.wasCanceled())
            bCancel = true;
    });
    poll.start(100);
    if (!bFinished)
        loop.exec();
    // The worker has finished or is about to, so this join does not wait long.
    worker.join();
    poll.stop();
    // The progress dialog is cleared before the message box or the result dialog appears.
    progress.reset();
    if (report.unreadableFolder) {
        prompter.ShowMessage(VxText("verify.unreadable").arg(strBackupDir), Msg::Exclamation,
                             Msg::OKOnly);
        return;
    }
    frmVerify dialog(strBackupDir, report, pParent);
    dialog.exec();
}
