#pragma once

#include "engine/MainView.h"

#include <QString>
#include <QStringList>

class Catalogue;

// What the engine benchmarks share: a window-less view, a tree of 10,000 files of
// 4-64 KiB in nested folders, a flush of the disk between rounds and a timed command.

// The engine needs a window; a benchmark has none.
class QuietView : public WholeView
{
public:
    explicit QuietView(Catalogue& catalogue) : m_catalogue(catalogue) {}
    void SetBackup(int) override {}
    void SetIndex(int) override {}
    void MoveScrollBar(int) override {}
    void RefreshControls() override {}
    void RefreshAllList() override {}
    QString RowNameText(int intIndex) const override;
    void SetRowNameText(int, const QString&) override {}
    void SetBusy(bool) override {}
    QStringList BackupDirItems() const override { return {}; }
    QString CurrentBackupDir() const override { return {}; }
    void SelectBackupDir(int) override {}
    int AddBackupDirItem(const QString&) override { return 0; }
    void RemoveBackupDirItem(int) override {}
    bool ImmediateSave() const override { return false; }
    bool PlaySoundTicked() const override { return false; }
    bool TargetDirTicked() const override { return false; }

private:
    Catalogue& m_catalogue;
};

constexpr int TreeFiles = 10000;

// File i of the tree below strRoot.
QString TreeFile(const QString& strRoot, int i);
// Writes the tree; the seed fixes its sizes and contents.
void MakeTree(const QString& strRoot, quint32 intSeed);
// Writes a file of lngBytes random bytes (the same each time), making its folder.
void MakeLargeFile(const QString& strPath, qint64 lngBytes);
// Flushes the file system holding strPath, so that one round's writes do not slow the next.
void SyncDisk(const QString& strPath);
// Flushes the disk, then empties the page cache, so that the next command reads from the
// disk; false without the right to (not root), when both sides read from memory alike.
bool DropCaches(const QString& strPath);
// Runs a command to its end and returns the seconds it took.
double Run(const QString& strProgram, const QStringList& lstArgs);
