#pragma once

#include <QObject>

class BackupDirBar;
class Catalogue;
class Clock;
class EntryRowsPanel;
class FileListBar;
class Prompter;
class QString;
class QWidget;

// Renaming an entry in its row's name box. A name that is refused (empty, a forbidden
// character, another row's name) is put back and held: the focus stays in its box, the
// toolbar rests and the window does not close, until a free, valid name is entered.
class RenameHold : public QObject
{
    Q_OBJECT

public:
    // pToolbar rests while a name is held.
    RenameHold(EntryRowsPanel& rows, FileListBar& fileList, BackupDirBar& backupDirs,
               Catalogue& catalogue, Prompter& prompter, Clock& clock, QWidget* pToolbar,
               QObject* pParent);

    void txtBackupName_Click(int intIndex);
    void txtBackupName_GotFocus(int intIndex);
    void txtBackupName_KeyPress(int intIndex, int intKey);
    void txtBackupName_LostFocus(int intIndex);
    // True when strName is refused; shows its own message.
    bool InvalidCharactor(const QString& strName);

    void DisableClose() { m_closeEnabled = false; }
    void EnableClose() { m_closeEnabled = true; }
    bool CloseEnabled() const { return m_closeEnabled; }
    bool NameHeld() const;
    // Ends the hold: the row lets the focus go, the toolbar and the close box work again.
    void ReleaseHold();

private:
    void HoldEdit(int intIndex);

    EntryRowsPanel& m_rows;
    FileListBar& m_fileList;
    BackupDirBar& m_backupDirs;
    Catalogue& m_catalogue;
    Prompter& m_prompter;
    Clock& m_clock;
    QWidget* m_pToolbar;
    bool m_closeEnabled = true;
};
