#include "engine/EntryBackup.h"

#include "config/Catalogue.h"
#include "config/ErrorGuard.h"
#include "config/VersionSettings.h"
#include "engine/BackupFolders.h"
#include "engine/CopyOwner.h"
#include "engine/EngineContext.h"
#include "engine/EngineMessages.h"
#include "engine/LongCommand.h"
#include "engine/MainView.h"
#include "engine/PathFunctions.h"
#include "engine/SourceRules.h"
#include "engine/Versions.h"
#include "platform/Clock.h"
#include "platform/CopiedLog.h"
#include "platform/CopyVerify.h"
#include "platform/HostAttributes.h"
#include "platform/NarrowDrive.h"
#include "platform/Platform.h"
#include "platform/Prompter.h"
#include "platform/VolumeStore.h"

#include <QDateTime>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>

namespace {

// A backup folder's versions value that was damaged by hand is read as far as it goes; the
// user hears of it once per value in a run of the program, not at every entry of a backup.
void SayDamagedVersionsValue(Prompter& prompter, const QString& strBackupDir,
                             const QString& strValue, const VersionSettings& settings)
{
    static QSet<QString> said;
    const QString strKey = strBackupDir.toCaseFolded() + QLatin1Char('\n') + strValue;
    if (said.contains(strKey))
        return;
    said.insert(strKey);
    Say(prompter, VxText("versions.damaged").arg(strBackupDir, strValue, settings.ToText()),
        Msg::Information);
}

// A volume whose state file cannot be read keeps its records in that file, untouched,
// until it can be read again: the user learns which file it is, or the owners and hashes
// in it would seem simply gone.
void ReportUnreadableStateFiles(Prompter& prompter)
{
    for (const QByteArray& file : VolumeStore::TakeUnreadableFiles())
        prompter.ShowMessage(VxText("state.unreadable").arg(DriveTable::DecodeHostPath(file)),
                             Msg::Exclamation, Msg::OKOnly);
}

constexpr double FailedCopyPause = 0.3;
// The summary of what a backup left out names this many items; the rest are counted.
constexpr int MissLinesShown = 30;

const char* MissCauseKey(CopyMissCause cause)
{
    switch (cause) {
    case CopyMissCause::NameRefused:
        return "exfat.cause.name";
    case CopyMissCause::TooLarge:
        return "exfat.cause.toolarge";
    case CopyMissCause::CaseClash:
        return "exfat.cause.case";
    case CopyMissCause::NotAFile:
        return "exfat.cause.special";
    case CopyMissCause::LinkRefused:
        return "exfat.cause.link";
    case CopyMissCause::ReadBackDiffers:
        return "verify.cause.readback";
    case CopyMissCause::StandInName:
        return "exfat.cause.standin";
    }
    return "exfat.cause.name";
}

// The record's date is in local time, whose first use reads the time zone's files: with
// cold caches a few reads from the disk, one after another. Made beside a walk, which keeps
// the disk busy anyway, that waiting is not added to the backup's own.
class ZoneWarmUp
{
public:
    ZoneWarmUp()
    {
        try {
            m_thread = std::thread([] { (void)QDateTime::currentDateTime(); });
        } catch (const std::system_error&) {
            // Only a head start: the record finds the zone itself.
        }
    }
    ~ZoneWarmUp()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    ZoneWarmUp(const ZoneWarmUp&) = delete;
    ZoneWarmUp& operator=(const ZoneWarmUp&) = delete;

private:
    std::thread m_thread;
};

} // namespace

EntryBackup::EntryBackup(EngineContext& context, SourceRules& rules, BackupFolders& folders)
    : m_ctx(context), m_rules(rules), m_folders(folders), m_walk(context.platform)
{
}

void EntryBackup::WriteRecord(int intIndex, const QString& strFileName,
                              const QString& strSourcePath, const QString& strBackupDir,
                              const QString& strFinalBackupDir, const QString& strBackupPath,
                              bool bStamped, bool bDated)
{
    Catalogue& catalogue = m_ctx.catalogue;
    // The copy now holds this source's content, whatever became of the entry meanwhile.
    if (bStamped && !strBackupPath.isEmpty())
        SetCopyOwner(m_ctx.platform, strBackupPath, strSourcePath);
    if (intIndex < 0 || intIndex >= catalogue.Count())
        return;
    // The window stays alive during a copy, so the entry may have been removed meanwhile:
    // another entry now at this index keeps its own record.
    const EntryFields current = ParseEntry(catalogue.Record(intIndex));
    if (!SamePath(current.SourcePath, strSourcePath) || !SamePath(current.BackupDir, strBackupDir))
        return;
    // The schedule tick belongs to the entry, not to this backup: every form keeps it.
    const bool bMark = catalogue.Record(intIndex).endsWith(QLatin1Char('@'));
    // So does its name, which the user may have typed into the row while the copy ran.
    const QString strName = current.FileName.isEmpty() ? strFileName : current.FileName;
    catalogue.SetRecord(
        intIndex,
        ComposeEntry(strName, strSourcePath, strBackupDir, strFinalBackupDir,
                     bStamped ? strBackupPath : QString(),
                     bStamped && bDated ? DateTimeText(m_ctx.clock.Now()) : QString(), bMark));
}

int EntryBackup::CopyWithRetry(const QString& strFrom, const QString& strTo, CopiedLog* pCopied,
                               std::vector<CopyMiss>* pMisses, VersionMoves* pVersions)
{
    Platform& platform = m_ctx.platform;
    for (;;) {
        if (pCopied)
            pCopied->Clear();
        if (pMisses)
            pMisses->clear();
        int intResult = 0;
        {
            // Armed for this copy alone, never for one a box's wait lets another command run.
            const CopyVerify::Armed verify(m_pVerify);
            intResult = platform.ShellFileOperation(FO_COPY, strFrom, strTo, pCopied, pMisses);
        }
        if (intResult == -1) {
            if (AfterCopy)
                AfterCopy(strTo);
            return -1;
        }
        if (pVersions)
            pVersions->PutBack();
        const int intCode = platform.LastShellError();
        // Aborted by the user: nothing to report.
        if (intCode == 0)
            return 0;
        if (ShowFileError(m_ctx.prompter, intCode, platform.LastShellErrorDetail()) != Msg::Retry)
            return 0;
        if (pVersions && !pVersions->KeepAgain())
            return 0;
    }
}

void EntryBackup::DeleteCopy(const QString& strCopyPath)
{
    m_ctx.clock.Pause(FailedCopyPause);
    if (m_ctx.platform.PathKind(strCopyPath) > 0)
        m_ctx.platform.ShellFileOperation(FO_DELETE, strCopyPath, QString());
}

void EntryBackup::Backup(int intIndex, const QString& strFileName, const QString& strSourcePath,
                         const QString& strBackupDir, const QString& strFinalBackupDir,
                         const QString& /*strFinalBackupPath*/, const QString& strBackupdate)
{
    Platform& platform = m_ctx.platform;
    const auto report = qScopeGuard([this] {
        if (std::uncaught_exceptions() > 0)
            return;
        try {
            ReportUnreadableStateFiles(m_ctx.prompter);
        } catch (...) {
        }
    });
    auto writeRecord = [&](const QString& strCopyPath, bool bStamped) {
        WriteRecord(intIndex, strFileName, strSourcePath, strBackupDir, strFinalBackupDir,
                    strCopyPath, bStamped);
    };
    // A failed statement that the user does not retry leaves the entry without a copy path
    // and date.
    auto step = [&](const std::function<void()>& statement) {
        if (Guarded(m_ctx.prompter, statement,
                    {FileErrorCode::ResourceMissing, FileErrorCode::ControlMissing}) !=
            GuardResult::GaveUp)
            return true;
        writeRecord(QString(), false);
        return false;
    };

    QString strDamaged;
    const VersionSettings versionSettings =
        ReadVersionSettings(m_ctx.config, strBackupDir, &strDamaged);
    if (!strDamaged.isEmpty())
        SayDamagedVersionsValue(m_ctx.prompter, strBackupDir, strDamaged, versionSettings);
    // Copies into a backup folder that asks for it are read back; what read back right
    // goes into the index, whatever becomes of the rest of this backup.
    CopyVerify::Session verify;
    CopyVerify::Session* const pOuterVerify =
        std::exchange(m_pVerify, versionSettings.bVerify ? &verify : nullptr);
    const auto endVerify = qScopeGuard([&] {
        m_pVerify = pOuterVerify;
        verify.WriteIndex(m_ctx.clock.Now().toSecsSinceEpoch());
    });

    QString strDate = strBackupdate;
    TakeScheduleMark(strDate);
    const QString strName = LastPathPart(strSourcePath);
    if (strName.isEmpty()) {
        SayRes(m_ctx.prompter, 264, Msg::Critical);
        return;
    }
    const QString strCopyPath = WithBackslash(strFinalBackupDir) + strName;
    // The stamps this backup reads and writes are this copy's: the same source may have
    // other entries, each backed up into a backup folder of its own.
    m_walk.CopyKey = HostAttributes::CopyPlaceKey(strCopyPath);
    VersionMoves versions(m_ctx, strBackupDir, strCopyPath, strDate);
    const int intType = platform.GetDriveType(strSourcePath);
    int intKind = 0;
    // A source that is a link is backed up by what it points at.
    if (!step([&] { intKind = platform.TargetKind(strSourcePath); }))
        return;

    // Nothing is written where the user's own folders are, or over another source's copy.
    {
        EntryFields self;
        self.FileName = strFileName;
        self.SourcePath = strSourcePath;
        self.BackupDir = strBackupDir;
        self.FinalBackupDir = strFinalBackupDir;
        self.valid = true;
        bool bMay = false;
        if (!step([&] { bMay = MayWriteCopy(m_ctx, self, strCopyPath); }))
            return;
        if (!bMay)
            return;
    }

    bool bCopy = false;
    if (intType == DRIVE_CDROM) {
        bCopy = true;
    } else if (intType == DRIVE_FIXED) {
        if (intKind == 0) {
            m_ctx.view.rows.SetRowNoSource(intIndex);
            return;
        }
        if (intKind == 1) {
            BackupFolder(intIndex, strFileName, strSourcePath, strBackupDir, strFinalBackupDir,
                         strCopyPath, strBackupdate);
            return;
        }
        int intCopyKind = 0;
        if (!step([&] { intCopyKind = platform.PathKind(strCopyPath); }))
            return;
        bCopy = intCopyKind == 0;
        if (!bCopy) {
            bool bStamped = false;
            if (!step([&] { bStamped = platform.IsStampedFor(strSourcePath, strCopyPath); }))
                return;
            bCopy = !bStamped || !ParseDateTimeText(strDate).isValid();
        }
    }
    if (!bCopy) {
        writeRecord(strCopyPath, true);
        return;
    }

    const bool bClearsArchive = intType == DRIVE_FIXED && intKind == 2;
    // A source that is a link is copied as the file it leads to: that file is stamped.
    QString strStampPath = strSourcePath;
    FileStamp before;
    int intKindBefore = 0;
    if (!step([&] {
            if (bClearsArchive) {
                strStampPath = platform.AttributePathOf(strSourcePath);
                before = FileStamp::OfHostFile(platform.HostPathOf(strStampPath));
            }
            intKindBefore = platform.PathKind(strCopyPath);
        }))
        return;

    // A copy that cannot be kept as a version is not replaced.
    if (intKindBefore == 2 && !versions.Keep(strCopyPath, strSourcePath))
        return;
    std::vector<CopyMiss> lstMisses;
    const int intCopied =
        CopyWithRetry(strSourcePath, strFinalBackupDir, nullptr, &lstMisses, &versions);
    if (intCopied == -1 && !lstMisses.empty()) {
        // The drive cannot hold the file (too large for it, a name it refuses even under
        // its substitute): said with its real cause; nothing was written, the record stays.
        ReportMisses(strSourcePath, lstMisses);
        return;
    }
    if (intCopied != -1) {
        // The shell copies to a temporary name and renames only a complete file, so what
        // stands at the copy path now is the previous copy, whole: it stays, and so does
        // the record that describes it. Only a first copy leaves debris to remove.
        if (intKindBefore != 0)
            return;
        step([&] { DeleteCopy(strCopyPath); });
        writeRecord(QString(), false);
        return;
    }

    int intCopyKind = 0;
    if (!step([&] { intCopyKind = platform.PathKind(strCopyPath); }))
        return;
    if (intCopyKind > 0) {
        writeRecord(strCopyPath, true);
        // Cleared only when the file is still what was copied; a write during the copy
        // leaves the attribute set, so the next backup copies the file again.
        if (bClearsArchive)
            step([&] { m_walk.ClearArchiveBitIfUnchanged(strStampPath, before); });
    } else {
        writeRecord(QString(), false);
    }
}

void EntryBackup::ReportMisses(const QString& strSourcePath, const std::vector<CopyMiss>& lstMisses)
{
    if (lstMisses.empty())
        return;
    QStringList lstLines;
    for (const CopyMiss& miss : lstMisses) {
        if (lstLines.size() == MissLinesShown) {
            lstLines << VxText("exfat.more").arg(qsizetype(lstMisses.size()) - MissLinesShown);
            break;
        }
        const QString strHost = DriveTable::DecodeHostPath(miss.hostPath);
        const QString strDos = m_ctx.platform.DosPathOf(strHost);
        lstLines << VxText("exfat.line")
                        .arg(strDos.isEmpty() ? QString::fromUtf8(miss.hostPath)
                                              : DriveTable::ShownText(strDos),
                             VxText(MissCauseKey(miss.cause)));
    }
    m_ctx.prompter.ShowMessage(VxText("exfat.summary").arg(DriveTable::ShownText(strSourcePath)) +
                                   QLatin1String("\n\n") + lstLines.join(QLatin1Char('\n')),
                               Msg::Exclamation, Msg::OKOnly);
}

bool EntryBackup::CopyChangedFiles(const QString& strSourcePath, const QString& strCopyPath,
                                   std::vector<CopyMiss>& lstMisses, VersionMoves& versions,
                                   FedFiles* pFed)
{
    Platform& platform = m_ctx.platform;
    // A feed that was given nothing has started no copy: the rest goes the usual way.
    if (pFed && pFed->pairs.isEmpty())
        pFed->feed.reset();
    const QStringList lstFiles = m_walk.ChangedFiles();
    if (lstFiles.isEmpty() && !(pFed && pFed->feed))
        return true;
    // Every file goes to the folder of the copy that matches its own, all in one shell
    // operation: one worker, one progress display and one flush for the whole update.
    QList<QPair<QString, QString>> lstPairs;
    lstPairs.reserve(lstFiles.size());
    QString strFolder, strTarget;
    bool bFolderReady = false;
    bool bAllFolders = true;
    // Folders of the copy that could not be made: what belongs in them is left out
    // without a box for each.
    QStringList lstBlocked;
    auto isBlocked = [&](const QString& strPath) {
        return std::any_of(lstBlocked.cbegin(), lstBlocked.cend(), [&](const QString& strBlocked) {
            return SamePath(strPath, strBlocked) ||
                   strPath.startsWith(WithBackslash(strBlocked), Qt::CaseInsensitive);
        });
    };
    // A folder name holding the characters the drive's substitutes are made of would come
    // back as another name: such a folder is not made, and its files are reported.
    int intNamesChange = -1;
    auto namesChange = [&] {
        if (intNamesChange < 0) {
            intNamesChange = 0;
            try {
                const auto refuses = [&](const QString& strPath) {
                    return NarrowDrive::LimitsOfPath(
                               DriveTable::EncodeHostPath(platform.HostPathOf(strPath)))
                        .refusedNames;
                };
                intNamesChange = refuses(strCopyPath) && !refuses(strSourcePath) ? 1 : 0;
            } catch (const FileError&) {
            }
        }
        return intNamesChange == 1;
    };
    bool bStandIn = false;
    for (const QString& strFile : lstFiles) {
        const QString strParent = ParentFolder(strFile);
        if (strFolder.isEmpty() || strParent != strFolder) {
            // The walk lists the files of one folder together.
            strFolder = strParent;
            strTarget = strCopyPath;
            bFolderReady = true;
            bStandIn = false;
            const QString strRelative = strFolder.mid(strSourcePath.size());
            for (const QString& strPart :
                 strRelative.split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
                strTarget += QLatin1Char('\\') + strPart;
                if (isBlocked(strTarget)) {
                    bFolderReady = false;
                    break;
                }
                if (platform.PathKind(strTarget) == 1)
                    continue;
                const QByteArray partName =
                    DriveTable::EncodeHostPath(DriveTable::DosNameToHost(strPart));
                if (NarrowDrive::Original(partName) != partName && namesChange()) {
                    bFolderReady = false;
                    bStandIn = true;
                    break;
                }
                // A name the backup drive may refuse: the copy makes this folder and those
                // below it, under a substitute where the drive wants one.
                if (NarrowDrive::NeedsSubstitute(
                        DriveTable::EncodeHostPath(DriveTable::DosNameToHost(strPart)))) {
                    strTarget = strCopyPath + strRelative;
                    break;
                }
                if (Guarded(m_ctx.prompter, [&] { platform.MakeDir(strTarget); }, {}) !=
                    GuardResult::Done) {
                    lstBlocked << strTarget;
                    bFolderReady = false;
                    break;
                }
            }
            if (!bFolderReady && !bStandIn)
                bAllFolders = false;
        }
        if (bFolderReady)
            lstPairs.append({strFile, strTarget});
        else if (bStandIn)
            lstMisses.push_back({DriveTable::EncodeHostPath(platform.HostPathOf(strFile)),
                                 CopyMissCause::StandInName});
    }
    if (!versions.KeepFor(lstPairs))
        bAllFolders = false;
    if (lstPairs.isEmpty() && !(pFed && pFed->feed))
        return bAllFolders;
    // The walk has just read the copy's folders; a second attempt may follow a failure
    // that left something behind.
    int intFlags = SCF_VANISHEDISDONE | (m_walk.CopyFoldersClean() ? SCF_NOLEFTOVERS : 0);
    for (;;) {
        QList<qsizetype> lstNotCopied;
        std::vector<CopyMiss> lstNewMisses;
        int intResult = 0;
        if (pFed && pFed->feed) {
            // What the walk fed is copied by now or nearly; the rest joins it, with one
            // flush for all. A retry copies what is not in place the usual way.
            intResult =
                platform.FinishCopyFeed(std::move(pFed->feed), lstPairs, &lstNotCopied, intFlags);
            lstNewMisses = std::move(pFed->misses);
            lstPairs = pFed->pairs + lstPairs;
        } else {
            const CopyVerify::Armed verify(m_pVerify);
            // A file removed since the walk listed it leaves nothing to copy: no box for it,
            // which an unattended run would wait on for ever.
            intResult =
                platform.ShellCopyFiles(lstPairs, &lstNotCopied, intFlags, &lstNewMisses);
        }
        intFlags &= ~SCF_NOLEFTOVERS;
        lstMisses.insert(lstMisses.end(), lstNewMisses.begin(), lstNewMisses.end());
        if (intResult == -1) {
            if (AfterCopy)
                AfterCopy(strCopyPath);
            return bAllFolders;
        }
        // The copies moved aside for files not copied are back before anybody is asked.
        versions.PutBack();
        // Aborted by the user: nothing to report, and the backup stops.
        const int intCode = platform.LastShellError();
        if (intCode == 0)
            return false;
        if (ShowFileError(m_ctx.prompter, intCode, platform.LastShellErrorDetail()) != Msg::Retry)
            return false;
        // Retry copies again what is not in place yet; what the drive cannot hold is
        // already in the summary and would only be refused again.
        QList<QPair<QString, QString>> lstRest;
        for (const qsizetype i : lstNotCopied) {
            const QByteArray source =
                DriveTable::EncodeHostPath(platform.HostPathOf(lstPairs.at(i).first));
            if (std::none_of(lstNewMisses.cbegin(), lstNewMisses.cend(),
                             [&](const CopyMiss& miss) { return miss.hostPath == source; }))
                lstRest.append(lstPairs.at(i));
        }
        if (!versions.KeepFor(lstRest))
            bAllFolders = false;
        lstPairs = lstRest;
        if (lstPairs.isEmpty())
            return false;
    }
}

void EntryBackup::BackupFolder(int intIndex, const QString& strFileName,
                               const QString& strSourcePath, const QString& strBackupDir,
                               const QString& strFinalBackupDir, const QString& strFinalBackupPath,
                               const QString& strBackupdate)
{
    Platform& platform = m_ctx.platform;
    const QString& strCopyPath = strFinalBackupPath;
    VersionMoves versions(m_ctx, strBackupDir, strCopyPath, strBackupdate);
    auto writeRecord = [&](bool bStamped) {
        WriteRecord(intIndex, strFileName, strSourcePath, strBackupDir, strFinalBackupDir,
                    strCopyPath, bStamped);
    };
    // A copy that holds all but what the drive cannot is this source's to restore from,
    // though never a completed backup: its place is recorded, its date is not. A record
    // that names a copy already keeps what it says.
    auto writePartialPlace = [&] {
        if (intIndex < 0 || intIndex >= m_ctx.catalogue.Count() ||
            !ParseEntry(m_ctx.catalogue.Record(intIndex)).BackupPath.isEmpty())
            return;
        WriteRecord(intIndex, strFileName, strSourcePath, strBackupDir, strFinalBackupDir,
                    strCopyPath, true, false);
    };
    try {
        FolderScan s;
        s.DriveType = short(platform.GetDriveType(strSourcePath));
        s.ScanMode = 2;
        s.FolderPath = strSourcePath;
        s.CopyPath = strCopyPath;
        m_walk.ClearChangedFileList();

        // The copy's path is mapped once for all that only reads it; what writes (the
        // partial mark, the copy itself) maps it again, checking its disk at that moment.
        // A copy path that cannot be mapped is no copy, as PathKind has it.
        HostPath copy;
        try {
            copy = platform.Resolve(strCopyPath);
        } catch (const FileError&) {
        }
        const int intCopyKind = platform.PathKind(copy);
        if (intCopyKind == 2) {
            writeRecord(false);
            return;
        }
        if (intCopyKind == 0) {
            // The copy notes the state of every file as it reads it, so that only what was
            // really copied loses its archive attribute afterwards.
            CopiedLog lstCopied;
            std::vector<CopyMiss> lstMisses;
            if (CopyWithRetry(strSourcePath, strFinalBackupDir, &lstCopied, &lstMisses) == -1) {
                m_walk.ClearCopiedFiles(s.DriveType, lstCopied);
                if (!lstMisses.empty()) {
                    // What was copied stays, stamped; the entry is not, and the next backup
                    // tries the rest again as an update.
                    platform.MarkPartialCopy(strCopyPath, true);
                    // The copy is this source's, though not whole: the next backup
                    // completes it.
                    SetCopyOwner(platform, strCopyPath, strSourcePath);
                    writeRecord(false);
                    writePartialPlace();
                    ReportMisses(strSourcePath, lstMisses);
                    return;
                }
            } else {
                DeleteCopy(strCopyPath);
                writeRecord(false);
                return;
            }
        } else {
            // Until the update is complete the copy is marked as partial, so that its row
            // shows the entry as changed after a failure, a cancel or a crash.
            platform.MarkPartialCopy(strCopyPath, true);
            // Gathering also notes the state of every listed file before it is copied.
            s.ClearPass = false;
            // The walk waits on the disk far more than on the processor: a changed file
            // whose folder of the copy is there is copied while it goes on. Copies kept as
            // versions and copies read back go the way of the others, after it.
            FedFiles fed;
            const auto stopFeeding = qScopeGuard([this] { m_walk.TakeChanged = nullptr; });
            if (!versions.On() && !m_pVerify)
                fed.feed = platform.StartCopyFeed(SCF_VANISHEDISDONE, &fed.misses);
            if (fed.feed) {
                m_walk.TakeChanged = [&fed](const QString& strFolder, const QByteArray& folder,
                                            const InTheFolder::ChangedFiles_t& lstFiles) {
                    std::lock_guard lock(fed.mutex);
                    for (const auto& [strFile, file] : lstFiles) {
                        fed.pairs.append({strFile, strFolder});
                        fed.feed->Add(file, folder);
                    }
                };
            }
            {
                const ZoneWarmUp zone;
                m_walk.ScanFolderTree(s, platform.Resolve(strSourcePath),
                                      copy.IsValid() ? copy : platform.Resolve(strCopyPath));
            }
            const bool bWalked = ReportWalkFailures(s);
            std::vector<CopyMiss> lstMisses;
            for (const QByteArray& special : m_walk.SpecialFiles)
                lstMisses.push_back({special, CopyMissCause::NotAFile});
            const size_t intWalkMisses = lstMisses.size();
            const bool bCopied =
                CopyChangedFiles(strSourcePath, strCopyPath, lstMisses, versions, &fed);
            if (bCopied) {
                // Every gathered file is in place but what the drive could not hold, even
                // when some folder was skipped; those left out keep counting as changed.
                m_walk.ForgetGathered(lstMisses);
                s.FolderPath = strSourcePath;
                s.CopyPath = strCopyPath;
                s.ClearPass = true;
                m_walk.ClearGatheredFiles(s.DriveType);
            }
            m_walk.ClearChangedFileList();
            // Reported once, after the copy of everything else.
            if (bCopied || lstMisses.size() > intWalkMisses)
                ReportMisses(strSourcePath, lstMisses);
            // A failed or cancelled update keeps the old record, as a failed file copy
            // does: its date must not claim a backup that did not happen.
            if (bWalked && bCopied && !lstMisses.empty())
                writePartialPlace();
            if (!bWalked || !bCopied || !lstMisses.empty())
                return;
            platform.MarkPartialCopy(strCopyPath, false);
        }
        m_walk.ClearChangedFileList();
        writeRecord(platform.PathKind(strCopyPath) > 0);
    } catch (const FileError& error) {
        // The record keeps whatever it held, and the user learns why.
        m_walk.ClearChangedFileList();
        versions.PutBack();
        if (ShowFileError(m_ctx.prompter, error.code, error.detail) == Msg::Retry)
            BackupFolder(intIndex, strFileName, strSourcePath, strBackupDir, strFinalBackupDir,
                         strFinalBackupPath, QString());
    }
}

bool EntryBackup::ReportWalkFailures(FolderScan& s)
{
    std::vector<WalkFailure>& failures = m_walk.Failures;
    auto takeCode = [&](int intCode) {
        std::vector<WalkFailure> lstTaken;
        auto it = std::stable_partition(failures.begin(), failures.end(),
                                        [&](const WalkFailure& f) { return f.Code != intCode; });
        lstTaken.assign(it, failures.end());
        failures.erase(it, failures.end());
        return lstTaken;
    };
    bool bAllWalked = true;
    while (!failures.empty()) {
        const int intCode = failures.front().Code;
        std::vector<WalkFailure> lstFailed = takeCode(intCode);
        bool bShown = false;
        const GuardResult result = Guarded(
            m_ctx.prompter,
            [&] {
                if (bShown) {
                    for (const WalkFailure& failure : lstFailed)
                        m_walk.ScanAgain(s, failure);
                    lstFailed = takeCode(intCode);
                }
                bShown = true;
                if (!lstFailed.empty())
                    throw FileError{intCode};
            },
            {});
        if (result != GuardResult::Done)
            bAllWalked = false;
    }
    return bAllWalked;
}

void EntryBackup::CheckandBackup(int intIndex, const QString& strFileName,
                                 const QString& strSourcePath, const QString& strBackupDir,
                                 const QString& strFinalBackupDir, const QString& strBackupPath,
                                 const QString& strBackupdate)
{
    if (!SamePath(m_ctx.view.rows.RowNameText(intIndex), strFileName))
        return;
    if (m_rules.CheckBackupDir(strBackupDir) != -1)
        return;
    if (m_rules.CheckSoruceDeviceB(strSourcePath) != -1)
        return;
    int intKind = 0;
    if (Guarded(m_ctx.prompter, [&] { intKind = m_ctx.platform.TargetKind(strSourcePath); }, {}) ==
        GuardResult::GaveUp)
        return;
    if (intKind < 1)
        return;
    if (m_folders.MakeFinalBackupDir(strFinalBackupDir) != -1)
        return;
    Backup(intIndex, strFileName, strSourcePath, strBackupDir, strFinalBackupDir, strBackupPath,
           strBackupdate);
}

void EntryBackup::BackupAll()
{
    Catalogue& catalogue = m_ctx.catalogue;
    MainView& view = m_ctx.view;
    if (catalogue.Count() == 0)
        return;
    const LongCommand running;
    view.rows.MoveScrollBar(-1);
    // The count is read each turn: pauses inside a backup let the user change the list.
    for (int i = 0; i < catalogue.Count(); ++i) {
        try {
            const EntryFields f = ParseEntry(catalogue.Record(i));
            CheckandBackup(i, f.FileName, f.SourcePath, f.BackupDir, f.FinalBackupDir, f.BackupPath,
                           f.BackupDate);
        } catch (const FileError&) {
        }
        view.rows.MoveScrollBar(i);
        view.rows.SetBackup(i);
    }
    if (view.settings.PlaySoundTicked())
        m_ctx.platform.PlayWaveSound(QStringLiteral("BACKUP"));
    view.fileList.SetIndex(catalogue.Count() - 1);
}

void EntryBackup::cmdBackup_Click(int Index)
{
    MainView& view = m_ctx.view;
    Catalogue& catalogue = m_ctx.catalogue;
    view.busy.SetBusy(true);
    try {
        if (Index < 0 || Index >= catalogue.Count()) {
            view.busy.SetBusy(false);
            return;
        }
        view.fileList.SetIndex(Index);
        m_ctx.clock.Pause(0.2);
        if (Index >= catalogue.Count()) {
            view.busy.SetBusy(false);
            return;
        }
        const EntryFields f = ParseEntry(catalogue.Record(Index));
        if (m_folders.MakeFinalBackupDir(f.FinalBackupDir) == 0) {
            view.busy.SetBusy(false);
            return;
        }
        if (m_ctx.platform.TargetKind(f.SourcePath) == 0) {
            view.busy.SetBusy(false);
            view.rows.SetRowNoSource(Index);
            SayRes(
                m_ctx.prompter, [&f] { return f.FileName + QLatin1Char(' ') + Res(211); },
                Msg::Critical);
            return;
        }
        if (m_rules.CheckSoruceDeviceB(f.SourcePath) == 0) {
            view.busy.SetBusy(false);
            return;
        }
        Backup(Index, f.FileName, f.SourcePath, f.BackupDir, f.FinalBackupDir, f.BackupPath,
               f.BackupDate);
        view.rows.SetBackup(Index);
    } catch (const FileError&) {
        if (Index > 0)
            view.rows.FocusRowBackupButton(Index);
    }
    view.busy.SetBusy(false);
}
