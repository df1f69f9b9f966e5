/*
 * Manages the list of backup folders and makes folders on disk for it. Two paths add a backup
 * folder. cmdBackupDir_Click browses for an existing folder. cmdKeyinPath_Click checks a typed
 * path, then uses BackupDirExists and CreateBackupDir, which checks the drive type and creates the
 * folder through MakeBackupDir. Both paths end in AddBackupDirToList, which remembers the volume
 * and saves the list at once. MakeFinalBackupDir and MakeLevels build each entry's destination one
 * level at a time. Every method works on the shared EngineContext: its platform, prompter, clock,
 * view and config.
 */
#include "engine/BackupFolders.h"

#include "config/Catalogue.h"
#include "config/ConfigFile.h"
#include "config/ErrorGuard.h"
#include "engine/EngineContext.h"
#include "engine/EngineMessages.h"
#include "engine/MainView.h"
#include "engine/PathFunctions.h"
#include "engine/SourceRules.h"
#include "platform/Clock.h"
#include "platform/Platform.h"
#include "platform/Prompter.h"

namespace {

// Seconds to wait after each folder MakeLevels really creates; no wait when the level was already
// there.
constexpr double FolderMadePause = 0.2;

// The levels below the drive root: "D:\a\b" gives D:\, then a, then b.
struct Levels
{
    QString root;
    QStringList parts;
};

// bTrim: blanks at either end of each part go, as for a path the user typed. A path
// made from a source's own folders keeps them: a folder named " lead" is copied to
// " lead", never to a stray "lead" beside it.
Levels SplitLevels(const QString& strPath, bool bTrim)
{
    Levels levels;
    // The search starts at position 1, so the backslash after the drive letter is found: "D:\a\b"
    // gives intFirst 2, root "D:\" and parts a, b. With no backslash, root stays empty and
    // MakeLevels returns false.
    const int intFirst = strPath.indexOf(QLatin1Char('\\'), 1);
    if (intFirst < 0)
        return levels;
    levels.root = strPath.left(intFirst + 1);
    for (const QString& strPart : strPath.mid(intFirst + 1).split(QLatin1Char('\\'))) {
        const QString strTrimmed = bTrim ? TrimSpaces(strPart) : strPart;
        // Empty parts are dropped, so doubled or trailing backslashes add no level: "D:\a\\b\"
        // still gives a, b.
        if (!strTrimmed.isEmpty())
            levels.parts << strTrimmed;
    }
    return levels;
}

} // namespace

BackupFolders::BackupFolders(EngineContext& context, SourceRules& rules)
    : m_ctx(context), m_rules(rules)
{
}

QString BackupFolders::GetFinalBackupDir(const QString& strSourcePath,
                                         const QString& strBackupDir) const
{
    const QString strParent = ParentFolder(strSourcePath);
    // With no usable parent folder or no backup folder, the result is "".
    if (strParent.size() < 3 || strBackupDir.isEmpty())
        return QString();
    // Drops the three-character drive part. A parent "C:\Data\Docs" with backup folder "E:\Bk"
    // gives "E:\Bk\Data\Docs". A parent that is only the drive root gives the backup folder
    // itself.
    const QString strRest = strParent.mid(3);
    if (strRest.isEmpty())
        return strBackupDir;
    return WithBackslash(strBackupDir) + strRest;
}

bool BackupFolders::MakeLevels(const QString& strPath, bool bGuarded, bool bTrim)
{
    const Levels levels = SplitLevels(strPath, bTrim);
    if (levels.root.isEmpty())
        return false;
    // strBuilt grows one level per pass and gets a backslash only between levels. Each test and
    // MakeDir sees a path with no trailing separator, and the last check tests the full path. With
    // no parts, only the root is tested.
    QString strBuilt = levels.root;
    for (int i = 0; i < levels.parts.size(); ++i) {
        strBuilt += levels.parts.at(i);
        auto makeOne = [&] {
            // Kind 1 counts as already there, so existing levels are skipped without a pause.
            if (m_ctx.platform.PathKind(strBuilt) == 1)
                return;
            try {
                m_ctx.platform.MakeDir(strBuilt);
            } catch (const FileError& error) {
                // 75 also stands for "it exists already": someone made it meanwhile.
                if (error.code != FileErrorCode::PathFileAccess ||
                    m_ctx.platform.PathKind(strBuilt) != 1)
                    throw;
                return;
            }
            m_ctx.clock.Pause(FolderMadePause);
        };
        if (bGuarded) {
            // Guarded shows the error box. Giving up stops the remaining levels. Unguarded, errors
            // propagate to the caller; MakeBackupDir catches them.
            if (Guarded(m_ctx.prompter, makeOne) == GuardResult::GaveUp)
                return false;
        } else {
            makeOne();
        }
        if (i + 1 < levels.parts.size())
            strBuilt += QLatin1Char('\\');
    }
    return m_ctx.platform.PathKind(strBuilt) == 1;
}

int BackupFolders::MakeBackupDir(const QString& strBackupDir)
{
    try {
        // An existing folder returns -1 without touching the disk. Otherwise the levels are made
        // with trimming, since this path was typed.
        if (m_ctx.platform.PathKind(strBackupDir) == 1)
            return -1;
        return MakeLevels(strBackupDir, false) ? -1 : 0;
    } catch (const FileError&) {
        // Any file error reads as "not made"; nothing is shown here.
        return 0;
    }
}

int BackupFolders::MakeFinalBackupDir(const QString& strFinalBackupDir)
{
    const QString& f = strFinalBackupDir;
    int intKind = 0;
    // Reading the kind is itself guarded, so a drive that is not ready offers Retry before
    // anything is decided.
    if (Guarded(m_ctx.prompter, [&] { intKind = m_ctx.platform.PathKind(f); }) ==
        GuardResult::GaveUp)
        return 0;
    if (intKind == 1)
        return -1;
    switch (m_ctx.platform.GetDriveType(f)) {
    case DRIVE_REMOVABLE:
        if (Guarded(m_ctx.prompter, [&] { m_ctx.platform.ProbeDir(f); }) == GuardResult::GaveUp)
            return 0;
        // After a successful probe, a removable drive's root counts as an existing destination. On
        // a fixed drive, a bare root is never accepted.
        if (f.size() <= 3)
            return -1;
        break;
    case DRIVE_FIXED:
        if (f.size() <= 3)
            return 0;
        break;
    default:
        return 0;
    }
    // No trimming: the levels come from the source's own folder names.
    if (!MakeLevels(f, true, false))
        return 0;
    if (Guarded(m_ctx.prompter, [&] { intKind = m_ctx.platform.PathKind(f); }) ==
        GuardResult::GaveUp)
        return 0;
    // The kind is read again, so the result reflects the disk after making, not MakeLevels'
    // answer.
    return intKind == 1 ? -1 : 0;
}

void BackupFolders::AddBackupDirToList(const QString& strBackupDir)
{
    MainView& view = m_ctx.view;
    const QStringList lstItems = view.backupDirs.BackupDirItems();
    for (int i = 0; i < lstItems.size(); ++i) {
        // A folder already in the list is only selected. It is not remembered, saved or added
        // twice.
        if (SamePath(lstItems.at(i), strBackupDir)) {
            view.backupDirs.SelectBackupDir(i);
            return;
        }
    }
    if (strBackupDir.size() < 3)
        return;
    view.backupDirs.AddBackupDirItem(strBackupDir);
    // A folder on a stick or an external disk belongs to that volume: a copy must never go
    // to another disk that is mounted at the same place later.
    m_ctx.platform.Drives().RememberBackupVolume(strBackupDir.at(0));
    // So does a folder on a stick mounted at a folder of its own, whatever drive reaches it.
    m_ctx.platform.Drives().RememberBackupFolder(strBackupDir);
    // The list is written at once, so a crash later does not forget the new folder.
    m_ctx.config.SaveBackupDirs(view.backupDirs.BackupDirItems());
    // The new item's index is looked up again rather than assumed to be the last one.
    const QStringList lstNow = view.backupDirs.BackupDirItems();
    for (int i = 0; i < lstNow.size(); ++i) {
        if (SamePath(lstNow.at(i), strBackupDir)) {
            view.backupDirs.SelectBackupDir(i);
            break;
        }
    }
}

void BackupFolders::SelectTextForTyping()
{
    m_ctx.view.keyin.TextBoxFocus();
}

void BackupFolders::ShowIfTicked(const QString& strFolder)
{
    if (m_ctx.view.keyin.TargetDirTicked())
        m_ctx.platform.ShowInExplorer(strFolder);
}

int BackupFolders::BackupDirExists(const QString& strKeyinPath)
{
    // A folder missing on disk gives 0 even when it is listed, so the caller goes on to create it.
    if (m_ctx.platform.PathKind(strKeyinPath) != 1)
        return 0;
    const QStringList lstItems = m_ctx.view.backupDirs.BackupDirItems();
    for (int i = 0; i < lstItems.size(); ++i) {
        if (SamePath(lstItems.at(i), strKeyinPath)) {
            if (m_ctx.view.keyin.TargetDirTicked()) {
                m_ctx.platform.ShowInExplorer(lstItems.at(i));
                m_ctx.clock.Pause(0.3);
            }
            m_ctx.view.backupDirs.SelectBackupDir(i);
            return -1;
        }
    }
    return 0;
}

void BackupFolders::CreateBackupDir(const QString& strKeyinPath)
{
    // A mutable copy: dropTrailing shortens it, but never below the three characters of a drive
    // root.
    QString k = strKeyinPath;
    Prompter& prompter = m_ctx.prompter;
    Platform& platform = m_ctx.platform;
    auto refuse = [&](int intId, int intIcon) {
        SayRes(prompter, intId, intIcon);
        SelectTextForTyping();
    };
    auto cannotMake = [&] {
        SayRes(
            prompter,
            [] {
                return ResLines({194, 195});
            },
            Msg::Critical);
        SelectTextForTyping();
    };
    // Returns false when the user gave up, after putting focus back on the text box; callers then
    // just return.
    auto guarded = [&](const std::function<void()>& statement) {
        if (Guarded(prompter, statement) != GuardResult::GaveUp)
            return true;
        SelectTextForTyping();
        return false;
    };
    auto dropTrailing = [&] {
        if (k.size() > 3 && k.endsWith(QLatin1Char('\\')))
            k.chop(1);
    };
    int intKind = 0;
    auto readKind = [&] { return guarded([&] { intKind = platform.PathKind(k); }); };

    switch (platform.GetDriveType(k)) {
    case DRIVE_REMOVABLE:
        // Only OK goes on; any other answer leaves the folder unmade and unlisted.
        if (SayRes(
                prompter,
                [] {
                    return ResLines({192, 193});
                },
                Msg::Question, Msg::OKCancel) != Msg::OK)
            return;
        if (!guarded([&] { platform.ProbeDir(k); }))
            return;
        // After the probe succeeds, a removable drive's root is listed as it stands.
        if (k.size() <= 3) {
            AddBackupDirToList(k);
            return;
        }
        dropTrailing();
        if (!readKind())
            return;
        if (intKind != 1) {
            // MakeBackupDir's result is not used; the kind read afterwards decides between adding
            // the folder and the error box.
            MakeBackupDir(k);
            m_ctx.clock.Pause(0.2);
        }
        if (!readKind())
            return;
        if (intKind == 1) {
            AddBackupDirToList(k);
            ShowIfTicked(k);
        } else {
            cannotMake();
        }
        return;
    case DRIVE_FIXED:
        if (!guarded([&] { platform.ProbeDir(k); }))
            return;
        if (k.size() <= 3) {
            refuse(196, Msg::Exclamation);
            return;
        }
        dropTrailing();
        // Fixed drives refuse a bare root, the Windows folder and the recycle bin before anything
        // is created.
        if (m_rules.WindowsDir(k) == -1) {
            refuse(207, Msg::Critical);
            return;
        }
        if (m_rules.IsRecycleBin(k)) {
            refuse(241, Msg::Critical);
            return;
        }
        if (!readKind())
            return;
        if (intKind != 1) {
            MakeBackupDir(k);
            if (!readKind())
                return;
        }
        if (intKind == 1) {
            AddBackupDirToList(k);
            ShowIfTicked(k);
        } else {
            cannotMake();
        }
        return;
    case DRIVE_REMOTE:
    case DRIVE_RAMDISK:
        refuse(197, Msg::Critical);
        return;
    case DRIVE_CDROM:
        refuse(261, Msg::Critical);
        return;
    default:
        refuse(199, Msg::Exclamation);
        return;
    }
}

void BackupFolders::cmdBackupDir_Click()
{
    // An empty result after cutting at the first NUL means nothing was chosen, so nothing happens.
    const QString strFolder = TrimAtNul(m_rules.BrowseForPath(32, ResString(206)));
    if (strFolder.isEmpty())
        return;
    if (m_rules.WindowsDir(strFolder) == -1) {
        SayRes(m_ctx.prompter, 207, Msg::Critical);
        m_ctx.view.backupDirs.FocusBackupDirButton();
        return;
    }
    AddBackupDirToList(strFolder);
}

void BackupFolders::cmdKeyinBackupDir_Click()
{
    m_ctx.view.keyin.ShowKeyinPanel(true);
    m_ctx.view.keyin.SetKeyinText(QString());
    m_ctx.view.keyin.TextBoxFocus();
}

void BackupFolders::cmdKeyinPath_Click(int Index)
{
    MainView& view = m_ctx.view;
    switch (Index) {
    // Only index 0 falls through to applying the typed path.
    case 0:
        break;
    case 1:
        view.keyin.SetKeyinText(QString());
        SelectTextForTyping();
        return;
    case 2:
        view.keyin.ShowKeyinPanel(false);
        return;
    default:
        return;
    }

    // Every return from here on clears the busy state first. The message box for an already listed
    // folder comes after the busy state is cleared.
    view.busy.SetBusy(true);
    QString strTyped = view.keyin.KeyinText();
    if (strTyped.size() > 3 && strTyped.endsWith(QLatin1Char('\\')))
        strTyped.chop(1);
    strTyped = TrimSpaces(strTyped);
    const QString strPath = m_rules.ValidKeyinPath(strTyped);
    // A result shorter than a drive root means the path was rejected; the typed text stays for
    // correcting.
    if (strPath.size() < 3) {
        SelectTextForTyping();
        view.busy.SetBusy(false);
        return;
    }
    // The checked form of the path replaces what was typed.
    view.keyin.SetKeyinText(strPath);
    try {
        if (BackupDirExists(strPath) == -1) {
            SelectTextForTyping();
            view.busy.SetBusy(false);
            SayRes(m_ctx.prompter, 215, Msg::Exclamation);
            return;
        }
        CreateBackupDir(strPath);
    } catch (const FileError&) {
        // The procedures called report their own failures; this one only ends.
    }
    view.busy.SetBusy(false);
}

void BackupFolders::cmdTargetBackup_Click()
{
    // The full copy path of the current entry: the panel may show it shortened.
    const int intIndex = m_ctx.catalogue.CurrentIndex();
    // No current entry, or an index out of range, does nothing.
    if (intIndex < 0 || intIndex >= m_ctx.catalogue.Count())
        return;
    const QString strPath = ParseEntry(m_ctx.catalogue.Record(intIndex)).BackupPath;
    try {
        // Any kind above 0 is shown. Mapping errors are ignored, since this only opens a view.
        if (strPath.size() > 2 && m_ctx.platform.PathKind(strPath) > 0)
            m_ctx.platform.ShowInExplorer(strPath);
    } catch (const FileError&) {
    }
}

void BackupFolders::cboBackupDirList_Click()
{
    const QString strCurrent = m_ctx.view.backupDirs.CurrentBackupDir();
    // With an empty list, the tooltip shows a fixed text instead of the current folder.
    m_ctx.view.backupDirs.SetBackupDirTip(
        m_ctx.view.backupDirs.BackupDirItems().isEmpty() ? ResString(174) : strCurrent);
}
