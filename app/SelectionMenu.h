#pragma once

#include <QMenu>

class QAction;

// The pop-up menu mnuSelection, shown from the tray icon; the window has no menu bar.
// Each item is reached by its name so that the window connects it to its handler.
class SelectionMenu : public QMenu
{
    Q_OBJECT

public:
    explicit SelectionMenu(QWidget* pParent);

    QAction* mnuMaxWindow() const { return m_mnuMaxWindow; }
    QAction* mnuBackupAll() const { return m_mnuBackupAll; }
    QAction* mnuSchedule() const { return m_mnuSchedule; }
    QAction* mnuColor() const { return m_mnuColor; }
    QAction* mnuModification() const { return m_mnuModification; }
    QAction* mnuHelp() const { return m_mnuHelp; }
    QAction* mnuAbout() const { return m_mnuAbout; }
    QAction* mnuExit() const { return m_mnuExit; }

    // Captions from the string table.
    void SetCaptions();

private:
    QAction* m_mnuMaxWindow = nullptr;
    QAction* m_mnuBackupAll = nullptr;
    QAction* m_mnuSchedule = nullptr;
    QAction* m_mnuColor = nullptr;
    QAction* m_mnuModification = nullptr;
    QAction* m_mnuHelp = nullptr;
    QAction* m_mnuAbout = nullptr;
    QAction* m_mnuExit = nullptr;
};
