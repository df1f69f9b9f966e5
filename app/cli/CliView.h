#pragma once

#include "config/ConfigFile.h"
#include "engine/MainView.h"

class Catalogue;

// The main window as the command line has it: no rows to paint, only the catalogue's
// names, the backup-folder list and the settings read from the configuration file.
class CliView : public WholeView
{
public:
    CliView(Catalogue& catalogue, const Settings& settings, QStringList lstBackupDirs);

    void SetBackup(int) override {}
    void SetIndex(int intIndex) override;
    void MoveScrollBar(int) override {}
    void RefreshControls() override {}
    void RefreshAllList() override {}
    QString RowNameText(int intIndex) const override;
    void SetRowNameText(int, const QString&) override {}
    void SetBusy(bool) override {}
    QStringList BackupDirItems() const override { return m_lstDirs; }
    QString CurrentBackupDir() const override;
    void SelectBackupDir(int intListIndex) override { m_intDir = intListIndex; }
    int AddBackupDirItem(const QString& strDir) override;
    void RemoveBackupDirItem(int intListIndex) override;
    QString FileListText(int intIndex) const override;
    bool ImmediateSave() const override { return m_settings.ImmediateSave == 1; }
    // A terminal plays no sounds.
    bool PlaySoundTicked() const override { return false; }
    // Nor does it open the file manager on a new backup folder.
    bool TargetDirTicked() const override { return false; }

private:
    Catalogue& m_catalogue;
    Settings m_settings;
    QStringList m_lstDirs;
    int m_intDir = -1;
};
