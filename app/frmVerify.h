#pragma once

#include "platform/CopyVerify.h"

#include <QDialog>

class Platform;
class Prompter;
class QLabel;
class QTreeWidget;

// "Verify backup folder": every copy of the chosen backup folder is read back from the
// disk against the index of verified copies, off the window's thread under a progress
// dialog with Cancel; then this dialog lists the copies that changed on the disk, those
// that are missing and those without a record.
class frmVerify : public QDialog
{
    Q_OBJECT

public:
    frmVerify(const QString& strBackupDir, const CopyVerify::FolderReport& report,
              QWidget* pParent = nullptr);

    // Verifies strBackupDir (drive-letter path) and shows the result; a folder that cannot
    // be read is said in a box. Nothing happens without a folder.
    static void VerifyBackupDir(QWidget* pParent, Platform& platform, Prompter& prompter,
                                const QString& strBackupDir);

    QTreeWidget* lstCopies() const { return m_list; }
    QLabel* lblSummary() const { return m_summary; }

private:
    QLabel* m_summary = nullptr;
    QTreeWidget* m_list = nullptr;
};
