#pragma once

#include <QDialog>

#include <functional>

struct RunReport;
class QLabel;
class QPushButton;
class QTreeWidget;

// The report of the last unattended run: each entry copied, unchanged or failed with its
// cause, and Retry for the failed ones. Not modal, so that a run can still update it.
class frmRunReport : public QDialog
{
    Q_OBJECT

public:
    // report gives the report to show; retry tries its failed entries again.
    frmRunReport(std::function<const RunReport&()> report, std::function<void()> retry,
                 QWidget* pParent = nullptr);

    // Shows the report as it stands now.
    void Refresh();

    QTreeWidget* lstEntries() const { return m_list; }
    QPushButton* cmdRetry() const { return m_retry; }

private:
    std::function<const RunReport&()> m_report;
    std::function<void()> m_retryFailed;
    QLabel* m_header = nullptr;
    QTreeWidget* m_list = nullptr;
    QPushButton* m_retry = nullptr;
};
