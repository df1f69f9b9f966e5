#pragma once

#include "platform/Platform.h"

#include <QHash>

#include <functional>

class QSoundEffect;

// The Platform of the desktop program: file manager, choosers, icons, sounds and the
// progress dialog of long shell operations.
class DesktopPlatform : public Platform
{
public:
    explicit DesktopPlatform(DriveTable drives = DriveTable::FromEnvironment());
    ~DesktopPlatform() override;

    void ShowInExplorer(const QString& strPath) override;
    void ShowProperties(const QString& strPath) override;
    bool OpenDocument(const QString& strPath) override;
    QIcon SmallIcon(const QString& strPath) const override;
    QString BrowseForFolder(const QString& strTitle, int intFlags,
                            QString* pstrDisplayName = nullptr) override;
    void PlayWaveSound(const QString& strName) override;
    std::unique_ptr<OperationProgress> CreateProgress(int intOp) override;

    // How long an operation runs before its progress shows: long enough that a quick copy
    // never flashes a dialog. A test that must see the dialog on a fast machine sets 0.
    int ProgressDelayMs = 500;

    // Tells the user that no program of the desktop took the work handed to it; without
    // it the failure goes unsaid.
    std::function<void(const QString&)> TellUser;
    // Whether a program is set to open files of the type (xdg-mime); false without xdg-open.
    bool LauncherAnswers(const QString& strMimeType) const;

private:
    // Asks the file manager to show the item; false when none answers.
    bool CallFileManager(const QString& strMethod, const QString& strHostPath);
    void ShowFileManager(const QString& strMethod, const QString& strPath);

    QHash<QString, QSoundEffect*> m_sounds;
};
