/*
 * Checks a backup folder's copies against the index of verified copies and reports the result. The
 * folder argument is turned into an encoded host path, either as a host path directly or through
 * the platform's drive-letter mapping. CopyVerify::CheckFolder then runs, drawing progress on
 * standard error when that is a terminal. Changed and missing copies go to standard error and
 * unrecorded copies to standard output, followed by a summary line.
 */
#include "app/cli/CliVerify.h"

#include "app/cli/CliOutput.h"
#include "app/cli/TerminalProgress.h"
#include "platform/CopyVerify.h"
#include "platform/FileError.h"
#include "platform/HostPathInput.h"
#include "platform/Platform.h"

#include <QDir>

#include <memory>
#include <unistd.h>

int RunVerify(const QString& strFolder, CliOutput& output)
{
    const Platform platform;
    QString strShown = strFolder;
    QByteArray hostFolder;
    const HostPathInput input = ReadHostPathInput(platform, strFolder, QDir::homePath());
    if (input.isHostPath) {
        hostFolder = DriveTable::EncodeHostPath(input.hostPath);
        // A host folder that has a drive-letter form is shown by that form in every message.
        if (!input.dosPath.isEmpty())
            strShown = input.dosPath;
    } else {
        // A drive-letter path that cannot be mapped throws FileError; it is reported with the name
        // as typed.
        try {
            hostFolder = DriveTable::EncodeHostPath(platform.HostPathOf(strFolder));
        } catch (const FileError&) {
            output.Err(VxText("verify.unreadable").arg(strFolder));
            return CliExit::Failed;
        }
    }
    // Progress as the other commands show it, on a terminal only.
    std::unique_ptr<TerminalProgress> progress;
    // isatty returns 1 only for a terminal, so a redirected standard error gets no progress line.
    if (isatty(STDERR_FILENO) == 1)
        progress = std::make_unique<TerminalProgress>(STDERR_FILENO);
    const CopyVerify::FolderReport report = CopyVerify::CheckFolder(
        hostFolder,
        [&](qint64 lngFilesDone, qint64 lngFilesTotal, qint64 lngBytesDone, qint64 lngBytesTotal,
            const QByteArray& current) {
            // Only the last path component is passed on, for example "c.txt" from "a/b/c.txt".
            if (progress)
                progress->Update(
                    lngFilesDone, lngFilesTotal, lngBytesDone, lngBytesTotal,
                    DriveTable::DecodeHostPath(current.mid(current.lastIndexOf('/') + 1)));
        },
        nullptr);
    // Resetting here runs the destructor, which wipes the progress line before any report line is
    // written.
    progress.reset();
    if (report.unreadableFolder) {
        output.Err(VxText("verify.unreadable").arg(strShown));
        return CliExit::Failed;
    }
    // A host folder with no drive-letter form is named by its decoded full host path. Any other
    // folder is named as a drive-letter path below the shown folder.
    auto name = [&](const QByteArray& relative) {
        return input.isHostPath && input.dosPath.isEmpty()
                   ? DriveTable::DecodeHostPath(hostFolder + relative)
                   : CopyVerify::DosPathBelow(strShown, relative);
    };
    for (const QByteArray& relative : report.changed)
        output.Err(VxText("verify.cli.line").arg(name(relative), VxText("verify.changed")));
    for (const QByteArray& relative : report.missing)
        output.Err(VxText("verify.cli.line").arg(name(relative), VxText("verify.missing")));
    for (const QByteArray& relative : report.unrecorded)
        output.Out(VxText("verify.cli.line").arg(name(relative), VxText("verify.unrecorded")));
    output.Out(VxText("verify.cli.summary")
                   .arg(strShown)
                   .arg(report.matched)
                   .arg(report.changed.size())
                   .arg(report.missing.size())
                   .arg(report.unrecorded.size()));
    // Unrecorded copies are only reported; they never make the status Failed.
    return report.changed.isEmpty() && report.missing.isEmpty() ? CliExit::Done : CliExit::Failed;
}
