#include "engine/RestoreInto.h"

#include "config/Catalogue.h"
#include "config/ErrorGuard.h"
#include "engine/CopyPlace.h"
#include "engine/EngineContext.h"
#include "engine/EngineMessages.h"
#include "engine/PathFunctions.h"
#include "platform/Clock.h"
#include "platform/FolderPlace.h"
#include "platform/HostAttributes.h"
#include "platform/Platform.h"
#include "platform/Prompter.h"
#include "platform/RestorePlace.h"

namespace {

// The most lines a list of the report shows; the rest are counted.
constexpr int ReportLines = 20;
// The most items of a source a partial copy's restore looks for beyond the shown ones.
constexpr int NotInCopyMost = 10000;


void AddLines(QString& strText, const QString& strHead, const QStringList& lstLines)
{
    if (lstLines.isEmpty())
        return;
    if (!strText.isEmpty())
        strText += QStringLiteral("\r\n\r\n");
    strText += strHead;
    for (int i = 0; i < lstLines.size() && i < ReportLines; ++i)
        strText += QStringLiteral("\r\n") + lstLines.at(i);
    if (lstLines.size() > ReportLines)
        strText += QStringLiteral("\r\n") +
                   VxText("restore.setAsideMore").arg(lstLines.size() - ReportLines);
}

} // namespace

namespace RestoreSteps {

QByteArray ParentOf(const QByteArray& path)
{
    const qsizetype intSlash = path.lastIndexOf('/');
    return intSlash <= 0 ? QByteArray("/") : path.left(intSlash);
}

QByteArray NameOf(const QByteArray& path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

// The drive-letter form of a host path, the host text where no drive holds it.
QString Shown(const Platform& platform, const QByteArray& path)
{
    const QString strHost = DriveTable::DecodeHostPath(path);
    const QString strDos = platform.DosPathOf(strHost);
    return strDos.isEmpty() ? QString::fromUtf8(path) : DriveTable::ShownText(strDos);
}

// A platform step that gives a file error code: the error box, Retry runs it again.
bool Reported(Prompter& prompter, const std::function<int()>& step)
{
    for (;;) {
        const int intCode = step();
        if (intCode == 0)
            return true;
        if (ShowFileError(prompter, intCode) != Msg::Retry)
            return false;
    }
}

} // namespace RestoreSteps

using namespace RestoreSteps;

RestoreInto::RestoreInto(EngineContext& context, RestoreReport& report)
    : m_ctx(context), m_report(report)
{
}

int RestoreInto::Copy(const EntryFields& f, int intIcon)
{
    Platform& platform = m_ctx.platform;
    Prompter& prompter = m_ctx.prompter;
    m_strTarget = f.SourcePath;
    auto refuse = [&](int intId) {
        SayRes(
            prompter, [&f, intId] { return f.FileName + QLatin1Char(' ') + Res(intId); }, intIcon);
        return 0;
    };

    QByteArray source, copy, target;
    bool bMapped = false;
    if (Guarded(prompter,
                [&] {
                    source = DriveTable::EncodeHostPath(platform.HostPathOf(f.SourcePath));
                    copy = DriveTable::EncodeHostPath(platform.HostPathOf(f.BackupPath));
                    bMapped = true;
                }) == GuardResult::GaveUp ||
        !bMapped)
        return 0;
    int intTargetError = 0;
    bool bLink = false;
    if (!Reported(prompter, [&] {
            intTargetError = RestorePlace::FinalTarget(source, &target, &bLink);
            return intTargetError == FileErrorCode::PathNotFound ? 0 : intTargetError;
        }))
        return 0;
    // A link whose target's folder is gone has nowhere to restore to.
    if (intTargetError == FileErrorCode::PathNotFound)
        return refuse(233);
    QString strTargetFolder = ParentFolder(f.SourcePath);
    if (bLink) {
        // What the link points at is what the rules for a restore's target apply to: it
        // must be on a fixed drive, and neither in the backup folder nor in the copy.
        const QString strTarget = DriveTable::DecodeHostPath(target);
        m_strTarget = platform.DosPathOf(strTarget);
        strTargetFolder = ParentFolder(m_strTarget);
        bool bOutside = false;
        if (Guarded(prompter, [&] {
                const QString strBackupDir = RealHostPath(platform, f.BackupDir);
                const QString strCopy = RealHostPath(platform, f.BackupPath);
                bOutside = !HostHolds(strBackupDir, strTarget) && !HostHolds(strTarget, strCopy);
            }) == GuardResult::GaveUp)
            return 0;
        if (m_strTarget.isEmpty() || platform.GetDriveType(m_strTarget) != DRIVE_FIXED ||
            !bOutside) {
            m_strTarget = f.SourcePath;
            return refuse(236);
        }
    } else {
        // The copy lands under its own name, which may differ from the source's in case.
        const QByteArray folder = ParentOf(target);
        target = (folder.endsWith('/') ? folder : folder + '/') +
                 RestorePlace::RestoredName(copy, folder);
    }

    // The user's newer work that the copy would replace goes where it can be had back.
    const QString strTag =
        VxText("restore.keptTag")
            .arg(m_ctx.clock.Now().toString(QStringLiteral("yyyy-MM-dd HHmmss")));
    std::vector<RestorePlace::SetAsideFile> lstSetAside;
    const bool bSetAside = Reported(prompter, [&] {
        return RestorePlace::SetAsideDiffering(copy, target, strTag, &lstSetAside);
    });
    for (const RestorePlace::SetAsideFile& done : lstSetAside) {
        if (done.keptPath.isEmpty())
            m_report.lstTrashed << Shown(platform, done.path);
        else
            m_report.lstKept << VxText("restore.keptAs")
                                    .arg(Shown(platform, done.path),
                                         Shown(platform, done.keptPath));
    }
    if (!bSetAside)
        return 0;

    // After the copy: what came back is settled; what a copy the stick could not take whole
    // does not hold is named.
    const auto settleRestored = [&](int intResult) {
        bool bPartial = false;
        try {
            bPartial = intResult == -1 && platform.IsPartialCopy(f.BackupPath);
        } catch (const FileError&) {
        }
        if (intResult == -1 && platform.GetDriveType(m_strTarget) == DRIVE_FIXED)
            RestorePlace::SettleRestored(copy, target,
                                         HostAttributes::CopyPlaceKey(f.BackupPath));
        if (!bPartial)
            return intResult;
        std::vector<QByteArray> lstItems;
        RestorePlace::NotInCopy(copy, target, NotInCopyMost, &lstItems);
        for (const QByteArray& item : lstItems)
            m_report.lstNotInCopy << Shown(platform, item);
        return intResult;
    };
    if (!bLink || NameOf(target) == NameOf(copy))
        return settleRestored(
            ShellFileOperationReported(m_ctx, FO_COPY, f.BackupPath, strTargetFolder));
    // Another name: a link of that name to the copy is copied as what it points at. It is
    // made beside the source's own link, whose folder surely takes links, else beside the
    // target.
    RestorePlace::NamedLink named;
    if (!Reported(prompter, [&] {
            const int intCode = named.Make(ParentOf(source), NameOf(target), copy);
            return intCode == 0 ? 0 : named.Make(ParentOf(target), NameOf(target), copy);
        }))
        return 0;
    const QString strNamed = platform.DosPathOf(DriveTable::DecodeHostPath(named.LinkPath()));
    if (strNamed.isEmpty())
        return refuse(236);
    return settleRestored(ShellFileOperationReported(m_ctx, FO_COPY, strNamed, strTargetFolder));
}

void SayWhatWasSetAside(Prompter& prompter, const RestoreReport& report)
{
    QString strText;
    AddLines(strText, VxText("restore.setAsideTrash"), report.lstTrashed);
    AddLines(strText, VxText("restore.setAsideKept"), report.lstKept);
    if (!strText.isEmpty())
        Say(prompter, strText, Msg::Information);
    // Not all came back: a warning of its own, so that nobody takes the restore as whole.
    QString strNotHeld;
    AddLines(strNotHeld, VxText("restore.notInCopy"), report.lstNotInCopy);
    if (!strNotHeld.isEmpty())
        Say(prompter, strNotHeld, Msg::Exclamation);
}
