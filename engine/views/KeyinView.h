#pragma once

#include <QString>

// The key-in panel fraBackupDir, where a backup folder's path is typed.
class KeyinView
{
public:
    virtual ~KeyinView() = default;

    virtual QString KeyinText() const { return QString(); }
    virtual void SetKeyinText(const QString& strText) { (void)strText; }
    // Shows fraBackupDir in place of fraSettings, or the other way round.
    virtual void ShowKeyinPanel(bool bShow) { (void)bShow; }
    // Selects the whole key-in text and gives it the focus.
    virtual void TextBoxFocus() {}
    // chkTargetDir: a new backup folder is shown in the file manager.
    virtual bool TargetDirTicked() const = 0;
};
