/*
 * Counts the files in a backup folder that no catalogue entry records as its copy, and words the
 * result as extra lines for the delete question. SurveyBackupDir first maps the folder to its real
 * host path. It then gathers every entry's copy path into a case-folded set and walks the
 * subfolders from a list used as a stack, skipping recorded copies. BackupDirDeleteNote runs it
 * with the default bound.
 */
#include "engine/BackupDirSurvey.h"

#include "config/Catalogue.h"
#include "engine/PathFunctions.h"
#include "platform/FileError.h"
#include "platform/FolderPlace.h"
#include "platform/Platform.h"

#include <QSet>
#include <QStringList>

namespace {

// Trailing backslashes are dropped and case folded, so "C:\Dir\" and "c:\dir" match; the size
// above 3 keeps a drive root like "C:\" whole.
QString Key(QString strPath)
{
    while (strPath.size() > 3 && strPath.endsWith(QLatin1Char('\\')))
        strPath.chop(1);
    return strPath.toCaseFolded();
}

} // namespace

BackupDirSurvey SurveyBackupDir(const Platform& platform, const Catalogue& catalogue,
                                const QString& strFolder, qint64 lngItemLimit)
{
    BackupDirSurvey survey;
    try {
        // A path that cannot be mapped leaves strHostPath empty, and the note then has no place
        // line.
        survey.strHostPath = RealHostPath(platform, strFolder);
    } catch (const FileError&) {
        survey.strHostPath.clear();
    }
    // Every entry's copy counts as recorded, whichever backup folder the entry names: a
    // backup folder may lie inside another.
    QSet<QString> setRecorded;
    for (const QString& strRecord : catalogue.Records()) {
        const EntryFields f = ParseEntry(strRecord);
        if (f.valid && !f.BackupPath.isEmpty())
            setRecorded.insert(Key(f.BackupPath));
    }
    QStringList lstFolders{WithBackslash(strFolder)};
    qint64 lngSeen = 0;
    while (!lstFolders.isEmpty()) {
        // takeLast makes the walk depth-first.
        const QString strDir = lstFolders.takeLast();
        QList<FindData> lstFound;
        try {
            lstFound = platform.FindFiles(strDir + QStringLiteral("*"));
        } catch (const FileError&) {
            survey.bComplete = false;
            // A folder that cannot be listed ends the whole walk; counts so far stay, marked
            // incomplete.
            break;
        }
        for (const FindData& data : lstFound) {
            // Every item counts toward the bound, folders and skipped copies included: with the
            // default 50000, the 50001st item stops the walk.
            if (++lngSeen > lngItemLimit) {
                survey.bComplete = false;
                return survey;
            }
            const QString strPath = strDir + data.name;
            // A recorded copy, a whole folder copy included, is what the folder is for.
            if (setRecorded.contains(Key(strPath)))
                continue;
            // Links are listed as what they are and never followed.
            if (data.attributes & Attr::Directory)
                lstFolders << WithBackslash(strPath);
            else
                ++survey.lngUnrecorded;
        }
    }
    return survey;
}

QString BackupDirDeleteNote(const Platform& platform, const Catalogue& catalogue,
                            const QString& strFolder)
{
    const BackupDirSurvey survey = SurveyBackupDir(platform, catalogue, strFolder);
    QString strNote;
    if (!survey.strHostPath.isEmpty())
        strNote += QStringLiteral("\r\n") + VxText("delete.folderPlace").arg(survey.strHostPath);
    // Three unrecorded files with the walk cut short give the "at least" wording; none found but
    // incomplete says nothing was counted.
    if (survey.lngUnrecorded > 0)
        strNote +=
            QStringLiteral("\r\n") + (survey.bComplete ? VxText("delete.folderUnrecorded")
                                                       : VxText("delete.folderUnrecordedAtLeast"))
                                         .arg(survey.lngUnrecorded);
    else if (!survey.bComplete)
        strNote += QStringLiteral("\r\n") + VxText("delete.folderNotCounted");
    return strNote;
}
