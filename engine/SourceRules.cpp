/*
 * Holds the checks on sources and backup folders used by drops, browsing and typed paths. Most
 * checks turn on the platform's drive type for the path and show their own message through the
 * prompter when they refuse. The device checks return -1 to accept and 0 to refuse, while
 * InvalidDirChar and CheckSamePath return -1 for a refusal. Directory probes and kind reads run
 * under the error guard, so the user may retry; giving up counts as a refusal. Links are judged by
 * their target: SourceTarget resolves a link on the host file system, and CheckLinkedSource
 * applies the source rules to the result.
 */
#include "engine/SourceRules.h"

#include "config/AppValues.h"
#include "config/ErrorGuard.h"
#include "engine/EngineContext.h"
#include "engine/EngineMessages.h"
#include "engine/MainView.h"
#include "engine/PathFunctions.h"
#include "platform/FileError.h"
#include "platform/Platform.h"
#include "platform/Prompter.h"

#include <QDir>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// BrowseForPath applies the backup-folder rules only for exactly this flag value; every other
// value gets the source rules.
constexpr int BrowseBackupFolder = 32;
// Characters refused in the part of a typed path after the root; the backslash is absent because
// it separates parts.
const QString ForbiddenChars = QStringLiteral("/:*?\"<>|");

// Judged by length alone: any text of three characters or fewer, such as "C:\", counts as a root.
bool IsRoot(const QString& strPath)
{
    return strPath.size() <= 3;
}

} // namespace

SourceRules::SourceRules(EngineContext& context) : m_ctx(context) {}

int SourceRules::DriverExists(const QString& DriveName) const
{
    // The drive list is read whole: a machine with many drives still finds each of them.
    if (DriveName.isEmpty())
        return 0;
    // Asking for the drive's type first gives a stick plugged in since the start its letter.
    m_ctx.platform.GetDriveType(DriveName.left(2) + QLatin1Char('\\'));
    // All drive strings are joined and searched without regard to case, so "c:" finds a listed
    // "C:\".
    const QString strDrives = m_ctx.platform.Drives().LogicalDriveStrings().join(QChar());
    return strDrives.contains(DriveName, Qt::CaseInsensitive) ? -1 : 0;
}

// The Desktop is exempt, and an unset Windows path makes nothing a Windows folder. Only the first
// level below the drive is compared: the first backslash from index 4 cuts C:\Windows\System32 to
// C:\Windows, while C:\Windows itself has none and is compared whole.
int SourceRules::WindowsDir(const QString& strFolder) const
{
    const AppValues& app = App();
    if (!app.DesktopPath.isEmpty() && SamePath(strFolder, app.DesktopPath))
        return 0;
    if (app.WindowsPath.isEmpty())
        return 0;
    QString strTop = strFolder;
    // Searching from index 4 skips the backslash after the drive letter.
    const int intAt = strFolder.indexOf(QLatin1Char('\\'), 4);
    if (intAt >= 0)
        strTop = TrimSpaces(strFolder.left(intAt));
    return SamePath(strTop, app.WindowsPath) ? -1 : 0;
}

int SourceRules::InvalidDirChar(const QString& strFileName)
{
    if (strFileName.isEmpty()) {
        SayRes(m_ctx.prompter, 276, Msg::Critical);
        return -1;
    }
    // Stops at the first forbidden character and lists every forbidden character, separated by
    // spaces, under message 277.
    for (QChar ch : strFileName) {
        if (ForbiddenChars.contains(ch)) {
            SayRes(
                m_ctx.prompter,
                [] {
                    QStringList lstChars;
                    for (QChar chForbidden : ForbiddenChars)
                        lstChars << QString(chForbidden);
                    return Res(277) + QStringLiteral("\r\n") + lstChars.join(QLatin1Char(' '));
                },
                Msg::Critical);
            return -1;
        }
    }
    return 0;
}

// Checks run in order, and the first failure ends the call: drive letter and colon, a backslash
// after them, a drive present in the table, no forbidden character after the root, and no doubled
// backslash. InvalidDirChar shows its own message, so that failure returns "" without a second
// one.
QString SourceRules::ValidKeyinPath(const QString& strKeyinPath)
{
    const QString& k = strKeyinPath;
    auto refuse = [this] {
        SayRes(m_ctx.prompter, 191, Msg::Critical);
        return QString();
    };
    if (k.size() < 2 || k.at(1) != QLatin1Char(':'))
        return refuse();
    if (k.size() < 3 || k.at(2) != QLatin1Char('\\'))
        return refuse();
    if (DriverExists(k.left(2)) == 0)
        return refuse();
    if (k.size() > 3 && InvalidDirChar(k.mid(3)) == -1)
        return QString();
    if (k.contains(QStringLiteral("\\\\")))
        return refuse();

    // Each part after the root is passed through TrimSpaces and then rejoined onto the first three
    // characters.
    QString strRebuilt = k.left(3);
    if (k.size() > 3) {
        QStringList lstParts = k.mid(3).split(QLatin1Char('\\'));
        // A trailing backslash is refused below, as the path is not a drive root.
        const bool bTrailing = k.endsWith(QLatin1Char('\\'));
        if (bTrailing)
            lstParts.removeLast();
        for (QString& strPart : lstParts) {
            strPart = TrimSpaces(strPart);
            // A part of blanks alone would leave a drive root behind a longer text.
            if (strPart.isEmpty())
                return refuse();
        }
        strRebuilt += lstParts.join(QLatin1Char('\\'));
    }

    // A bare root is accepted only on a removable drive and returned as typed; a fixed drive's
    // root gets its own exclamation message, and any other drive type is refused.
    if (k.size() == 3) {
        switch (m_ctx.platform.GetDriveType(k)) {
        case DRIVE_REMOVABLE:
            return k;
        case DRIVE_FIXED:
            SayRes(m_ctx.prompter, 196, Msg::Exclamation);
            return QString();
        default:
            return refuse();
        }
    }
    if (k.endsWith(QLatin1Char('\\')))
        return refuse();
    return strRebuilt;
}

// Refuses with 271 when both paths are the same. It refuses with 272 when both give the same text
// from firstLevel: the path has ExtractFirstDirPath applied when it holds a backslash from index 4
// onward, and is otherwise taken whole.
int SourceRules::CheckSamePath(const QString& strSourcePath, const QString& strBackupdirPath)
{
    if (SamePath(strSourcePath, strBackupdirPath)) {
        SayRes(m_ctx.prompter, 271, Msg::Critical);
        return -1;
    }
    auto firstLevel = [](const QString& strPath) {
        return strPath.indexOf(QLatin1Char('\\'), 4) >= 0 ? ExtractFirstDirPath(strPath) : strPath;
    };
    if (SamePath(firstLevel(strSourcePath), firstLevel(strBackupdirPath))) {
        SayRes(m_ctx.prompter, 272, Msg::Critical);
        return -1;
    }
    return 0;
}

// Any guard result other than GaveUp counts as success.
bool SourceRules::ProbeGuarded(const QString& strPath)
{
    return Guarded(m_ctx.prompter, [&] { m_ctx.platform.ProbeDir(strPath); }) !=
           GuardResult::GaveUp;
}

// A path the platform cannot map to the host counts as no link and comes back unchanged.
QString SourceRules::SourceTarget(const QString& strSourcePath) const
{
    QByteArray host;
    try {
        host = DriveTable::EncodeHostPath(m_ctx.platform.HostPathOf(strSourcePath));
    } catch (const FileError&) {
        return strSourcePath;
    }
    struct stat stInfo;
    // lstat is used so that a link itself is seen, not what it points at; anything that is not a
    // link comes back unchanged.
    if (lstat(host.constData(), &stInfo) != 0 || !S_ISLNK(stInfo.st_mode))
        return strSourcePath;
    // realpath follows the whole chain of links; when it fails the result is "". Its buffer is
    // freed after decoding.
    char* pszReal = realpath(host.constData(), nullptr);
    if (!pszReal)
        return QString();
    const QString strReal = DriveTable::DecodeHostPath(QByteArray(pszReal));
    free(pszReal);
    return m_ctx.platform.DosPathOf(strReal);
}

// Returns -1 both when the path is no link and when its target passes, so a caller cannot tell the
// two apart.
int SourceRules::CheckLinkedSource(const QString& strSourcePath)
{
    const QString strTarget = SourceTarget(strSourcePath);
    if (strTarget == strSourcePath)
        return -1;
    auto refuse = [this](int intId) {
        SayRes(m_ctx.prompter, intId, Msg::Critical);
        return 0;
    };
    // A link that resolves to nothing is refused with 211 or 197, according to TargetKind for the
    // link.
    if (strTarget.isEmpty())
        return m_ctx.platform.TargetKind(strSourcePath) == 0 ? refuse(211) : refuse(197);
    // A target on a fixed or CD drive passes unless it is a root; removable and every other drive
    // type are refused.
    switch (m_ctx.platform.GetDriveType(strTarget)) {
    case DRIVE_REMOVABLE:
        return refuse(259);
    case DRIVE_FIXED:
        return IsRoot(strTarget) ? refuse(260) : -1;
    case DRIVE_CDROM:
        return IsRoot(strTarget) ? refuse(262) : -1;
    default:
        return refuse(197);
    }
}

// The same drive rules as for a drop, but a fixed or CD source must also answer a guarded
// directory probe. An unknown drive type gets an exclamation icon instead of a critical one.
int SourceRules::CheckSoruceDeviceB(const QString& strSourcePath)
{
    const QString& s = strSourcePath;
    if (CheckLinkedSource(s) != -1)
        return 0;
    switch (m_ctx.platform.GetDriveType(s)) {
    case DRIVE_REMOVABLE:
        SayRes(m_ctx.prompter, 259, Msg::Critical);
        return 0;
    case DRIVE_FIXED:
        if (s.size() < 4) {
            SayRes(m_ctx.prompter, 260, Msg::Critical);
            return 0;
        }
        // A fixed or CD source passes only when the probe succeeds or the user retries until it
        // does.
        return ProbeGuarded(s) ? -1 : 0;
    case DRIVE_REMOTE:
    case DRIVE_RAMDISK:
        SayRes(m_ctx.prompter, 197, Msg::Critical);
        return 0;
    case DRIVE_CDROM:
        if (s.size() < 4) {
            SayRes(m_ctx.prompter, 262, Msg::Critical);
            return 0;
        }
        return ProbeGuarded(s) ? -1 : 0;
    default:
        SayRes(m_ctx.prompter, 197, Msg::Exclamation);
        return 0;
    }
}

void SourceRules::FocusBackupDirButton()
{
    m_ctx.view.backupDirs.FocusBackupDirButton();
}

// Every refusal, including giving up in a guard, also puts the focus on the backup-folder button.
int SourceRules::CheckBackupDir(const QString& strFolder)
{
    const QString& f = strFolder;
    auto refuse = [this](auto fnText) {
        SayRes(m_ctx.prompter, fnText, Msg::Exclamation);
        FocusBackupDirButton();
        return 0;
    };
    // Built only when it is shown: message 273, a space, the folder, then message 274.
    auto missing = [&f] { return Res(273) + QLatin1Char(' ') + f + Res(274); };
    if (f.size() < 2 || f.at(1) != QLatin1Char(':'))
        return refuse([] { return Res(206); });
    if (f.size() < 3 || f.at(2) != QLatin1Char('\\'))
        return refuse([] { return Res(206); });

    // Set inside the guard; it is read only when the guard did not end in GaveUp.
    int intKind = 0;
    auto readKind = [&] {
        return Guarded(m_ctx.prompter, [&] { intKind = m_ctx.platform.PathKind(f); }) !=
               GuardResult::GaveUp;
    };
    // A removable drive's root is accepted once the probe passes. Below a root, on a removable or
    // fixed drive, PathKind must return 1. A fixed root and any other drive type are refused.
    switch (m_ctx.platform.GetDriveType(f)) {
    case DRIVE_REMOVABLE:
        // The probe comes first: without a medium the user gets the chance to insert one
        // and retry, rather than hearing that the folder does not exist.
        if (!ProbeGuarded(f)) {
            FocusBackupDirButton();
            return 0;
        }
        if (f.size() > 3) {
            if (!readKind()) {
                FocusBackupDirButton();
                return 0;
            }
            if (intKind != 1)
                return refuse(missing);
        }
        return -1;
    case DRIVE_FIXED:
        // A fixed drive's root cannot hold copies, even though a removable drive's root can.
        if (IsRoot(f))
            return refuse([] { return Res(196); });
        if (!readKind()) {
            FocusBackupDirButton();
            return 0;
        }
        if (intKind != 1)
            return refuse(missing);
        return -1;
    default:
        return refuse([] { return Res(275); });
    }
}

// Rebuilt on every call from the drive table and the environment.
QStringList SourceRules::RecycleBinFolders() const
{
    QStringList lstBins{QStringLiteral("C:\\Recycled")};
    const DriveTable& drives = m_ctx.platform.Drives();
    // When XDG_DATA_HOME is unset, ~/.local/share is used; the home trash is listed only when the
    // drive table maps it to a drive-letter path.
    QString strDataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (strDataHome.isEmpty())
        strDataHome = QDir::homePath() + QStringLiteral("/.local/share");
    const QString strHomeTrash =
        drives.ToDos(QDir::cleanPath(strDataHome + QStringLiteral("/Trash")));
    if (!strHomeTrash.isEmpty())
        lstBins << strHomeTrash;
    const QString strUid = QString::number(::getuid());
    // Each drive adds two root folders; for uid 1000 on drive D these are D:\.Trash-1000 and
    // D:\.Trash.
    for (const DriveTable::Drive& drive : drives.Drives()) {
        const QString strRoot = QString(drive.letter) + QStringLiteral(":\\");
        lstBins << strRoot + QStringLiteral(".Trash-") + strUid
                << strRoot + QStringLiteral(".Trash");
    }
    return lstBins;
}

// Matches a bin itself or anything under it, with no regard to case. The added backslash keeps
// D:\.Trash from matching D:\.Trashcan.
bool SourceRules::IsRecycleBin(const QString& strPath) const
{
    for (const QString& strBin : RecycleBinFolders()) {
        if (SamePath(strPath, strBin) ||
            strPath.startsWith(strBin + QLatin1Char('\\'), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// Refusals come in this order: nothing chosen, "." or "..", a recycle bin, the drive-type rules,
// the link target (sources only), then a .swp display name.
QString SourceRules::BrowseForPath(int intFlags, const QString& strTitle)
{
    const bool bBackupFolder = intFlags == BrowseBackupFolder;
    // Cleared first, so a refused or cancelled browse leaves no earlier name behind.
    m_displayName.clear();
    QString strDisplay;
    const QString strPath =
        TrimAtNul(m_ctx.platform.BrowseForFolder(strTitle, intFlags, &strDisplay));
    if (strPath.isEmpty())
        return QString();
    // Either special name is treated as a cancel, with no message.
    if (strPath == QLatin1String(".") || strPath == QLatin1String(".."))
        return QString();
    if (IsRecycleBin(strPath)) {
        SayRes(m_ctx.prompter, 241, Msg::Critical);
        return QString();
    }

    auto refuse = [this](int intId, int intIcon) {
        SayRes(m_ctx.prompter, intId, intIcon);
        return QString();
    };
    auto ask = [this](int intId) {
        return SayRes(
                   m_ctx.prompter,
                   [intId] {
                       return ResLines({intId, 193});
                   },
                   Msg::Question, Msg::OKCancel) == Msg::OK;
    };
    // A removable drive can hold a backup folder only after the user confirms message 192 and the
    // probe passes; sources there are refused. A CD can be only a source, below its root and after
    // confirming 263. A fixed drive needs a non-root path that answers the probe.
    switch (m_ctx.platform.GetDriveType(strPath)) {
    case DRIVE_REMOVABLE:
        if (!bBackupFolder)
            return refuse(259, Msg::Critical);
        if (!ask(192) || !ProbeGuarded(strPath))
            return QString();
        break;
    case DRIVE_FIXED:
        if (IsRoot(strPath))
            return bBackupFolder ? refuse(196, Msg::Exclamation) : refuse(260, Msg::Critical);
        if (!ProbeGuarded(strPath))
            return QString();
        break;
    case DRIVE_REMOTE:
    case DRIVE_RAMDISK:
        return refuse(197, Msg::Critical);
    case DRIVE_CDROM:
        if (bBackupFolder)
            return refuse(261, Msg::Critical);
        if (IsRoot(strPath))
            return refuse(262, Msg::Critical);
        if (!ask(263))
            return QString();
        break;
    default:
        return bBackupFolder ? refuse(206, Msg::Exclamation) : refuse(197, Msg::Exclamation);
    }

    // Links are judged only for sources; a backup folder is taken as chosen.
    if (!bBackupFolder && CheckLinkedSource(strPath) != -1)
        return QString();
    // The test is on the shell's display name, not on the path.
    if (strDisplay.endsWith(QLatin1String(".swp"), Qt::CaseInsensitive)) {
        SayRes(m_ctx.prompter, 200, Msg::Critical);
        return QString();
    }
    m_displayName = strDisplay;
    return strPath;
}
