#pragma once

#include <QString>
#include <QStringList>

struct EngineContext;

// What may be backed up (a source) and what may receive copies (a backup folder). Each
// check shows its own message when it refuses, so callers only act on the verdict:
// -1 true, 0 false.
class SourceRules
{
public:
    explicit SourceRules(EngineContext& context);

    // -1 when the drive ("C:") is in the drive table.
    int DriverExists(const QString& DriveName) const;
    // -1 when the folder is the Windows folder or lies in it (the Desktop excepted).
    int WindowsDir(const QString& strFolder) const;
    // -1 (refused, with its message) when the text is empty or holds / : * ? " < > |.
    int InvalidDirChar(const QString& strFileName);

    // The normalised form of a typed backup folder, or "" when refused.
    QString ValidKeyinPath(const QString& strKeyinPath);
    // -1 when the source and the backup folder collide.
    int CheckSamePath(const QString& strSourcePath, const QString& strBackupdirPath);
    // -1 when the source's device allows a backup (for a link: also the device of what it
    // points at).
    int CheckSoruceDeviceB(const QString& strSourcePath);

    // A source that is a symbolic link is backed up by its content, so the rules for
    // sources apply to what it points at. SourceTarget: the drive-letter path at the end
    // of the link (the path itself when it is no link, "" when the link leads nowhere or
    // off every drive). CheckLinkedSource: -1 when the source is no link or its target may
    // be backed up as a source; otherwise 0, with the message.
    QString SourceTarget(const QString& strSourcePath) const;
    int CheckLinkedSource(const QString& strSourcePath);
    // -1 when the folder can hold copies.
    int CheckBackupDir(const QString& strFolder);

    // The shell browser: flags 32 pick a backup folder, anything else (16384) a source.
    // "" when cancelled or refused; on success DisplayName() holds the item's name.
    QString BrowseForPath(int intFlags, const QString& strTitle);
    const QString& DisplayName() const { return m_displayName; }

    // The recycle bin: "C:\Recycled" and the trash folders of the desktop (the home
    // trash and the per-drive .Trash folders), with everything inside them.
    bool IsRecycleBin(const QString& strPath) const;
    QStringList RecycleBinFolders() const;

private:
    // Runs a directory probe under the error guard; false when the user gave up.
    bool ProbeGuarded(const QString& strPath);
    void FocusBackupDirButton();

    EngineContext& m_ctx;
    QString m_displayName;
};
