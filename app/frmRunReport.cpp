/*
 * Shows a RunReport in a dialog. The report comes through a callback each time Refresh runs, so
 * one open window can follow a report that changes after it appeared. The constructor lays out a
 * header, a three-column list and Retry and Close buttons, then calls Refresh once. Retry turns
 * itself off, calls the retry callback when one was given, and refreshes. Refresh rebuilds the
 * header and list from scratch and turns Retry on only while the report counts failed entries.
 */
#include "app/frmRunReport.h"

#include "platform/Platform.h"
#include "schedule/RunReport.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// A valid time reads as year/month/day and hours:minutes:seconds, with no leading zero on month or
// day. A time that was never set reads as a dash, so an unfinished run shows "-" as its end.
QString When(const QDateTime& dt)
{
    return dt.isValid() ? dt.toString(QStringLiteral("yyyy/M/d HH:mm:ss")) : QStringLiteral("-");
}

} // namespace

frmRunReport::frmRunReport(std::function<const RunReport&()> report, std::function<void()> retry,
                           QWidget* pParent)
    : QDialog(pParent), m_report(std::move(report)), m_retryFailed(std::move(retry))
{
    setObjectName(QStringLiteral("frmRunReport"));
    setWindowTitle(VxText("unattended.reportTitle"));
    auto* pLayout = new QVBoxLayout(this);
    m_header = new QLabel(this);
    m_header->setWordWrap(true);
    pLayout->addWidget(m_header);
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("lstEntries"));
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels({VxText("unattended.columnEntry"), VxText("unattended.columnResult"),
                             VxText("unattended.columnCause")});
    m_list->header()->setStretchLastSection(true);
    pLayout->addWidget(m_list);
    auto* pButtons = new QHBoxLayout;
    pButtons->addStretch();
    m_retry = new QPushButton(VxText("unattended.retry"), this);
    m_retry->setObjectName(QStringLiteral("cmdRetry"));
    auto* pClose = new QPushButton(VxText("unattended.close"), this);
    pButtons->addWidget(m_retry);
    pButtons->addWidget(pClose);
    pLayout->addLayout(pButtons);
    connect(pClose, &QPushButton::clicked, this, &QDialog::close);
    // The button is turned off before the callback runs, so a second click cannot start another
    // retry meanwhile. Refresh turns it back on only if failures remain.
    connect(m_retry, &QPushButton::clicked, this, [this] {
        m_retry->setEnabled(false);
        if (m_retryFailed)
            m_retryFailed();
        Refresh();
    });
    resize(640, 320);
    Refresh();
}

void frmRunReport::Refresh()
{
    // The report is fetched again on every call rather than kept. The returned reference must stay
    // valid until this method returns.
    const RunReport& report = m_report();
    m_list->clear();
    // An invalid start time means no run has been reported. Only the empty text shows, and Retry
    // stays off.
    if (!report.Started.isValid()) {
        m_header->setText(VxText("unattended.reportEmpty"));
        m_retry->setEnabled(false);
        return;
    }
    QString strHeader =
        VxText("unattended.reportHeader").arg(When(report.Started), When(report.Finished));
    strHeader +=
        QLatin1Char('\n') + (report.LastSuccess.isValid()
                                 ? VxText("unattended.lastSuccess").arg(When(report.LastSuccess))
                                 : VxText("unattended.noSuccess"));
    m_header->setText(strHeader);
    const QIcon failedIcon = style()->standardIcon(QStyle::SP_MessageBoxCritical);
    for (const RunReport::Entry& e : report.Entries) {
        auto* pItem = new QTreeWidgetItem(m_list);
        pItem->setText(0, e.Name);
        pItem->setToolTip(0, e.Source);
        // Any outcome other than Copied or Failed is shown as unchanged.
        switch (e.Outcome) {
        case RunReport::Result::Copied:
            pItem->setText(1, VxText("unattended.copied"));
            break;
        case RunReport::Result::Failed:
            pItem->setText(1, VxText("unattended.failed"));
            pItem->setIcon(1, failedIcon);
            break;
        default:
            pItem->setText(1, VxText("unattended.unchanged"));
            break;
        }
        // Joining with "; " and simplifying keeps a row on one line. For example, "disk full" and
        // "retry\nlater" become "disk full; retry later". The tooltip keeps one cause per line.
        const QString strCause = e.Causes.join(QStringLiteral("; ")).simplified();
        pItem->setText(2, strCause);
        pItem->setToolTip(2, e.Causes.join(QLatin1Char('\n')));
    }
    // Messages that belong to no entry follow all the entries, each in its own row with an empty
    // result column.
    for (const QString& strGeneral : report.General) {
        auto* pItem = new QTreeWidgetItem(m_list);
        pItem->setText(0, VxText("unattended.general"));
        pItem->setText(2, QString(strGeneral).simplified());
    }
    // Only the first two columns fit their text; the last one stretches to fill the rest.
    m_list->resizeColumnToContents(0);
    m_list->resizeColumnToContents(1);
    m_retry->setEnabled(report.FailedCount() > 0);
}
