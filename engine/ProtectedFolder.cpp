#include "engine/ProtectedFolder.h"

#include "config/AppValues.h"
#include "config/Catalogue.h"
#include "engine/PathFunctions.h"
#include "platform/FileError.h"
#include "platform/FolderPlace.h"
#include "platform/Platform.h"

#include <QDir>
#include <QFileInfo>

namespace {

const char* const SystemFolders[] = {"/bin",   "/boot",   "/dev", "/etc",  "/lib",  "/lib32",
                                     "/lib64", "/libx32", "/opt", "/proc", "/root", "/run",
                                     "/sbin",  "/srv",    "/sys", "/usr",  "/var"};

QString RealFolder(const QString& strHost)
{
    const QString strReal = QFileInfo(strHost).canonicalFilePath();
    return strReal.isEmpty() ? QDir::cleanPath(strHost) : strReal;
}

// Both ways of the folders the program itself lives and keeps its state in.
QStringList ProgramHostFolders(const Platform& platform)
{
    QStringList lstFolders;
    const AppValues& app = App();
    for (const QString& strDos : {app.ProgramFolder, platform.ExecutableFolder()}) {
        if (strDos.size() < 3)
            continue;
        try {
            lstFolders << RealHostPath(platform, strDos);
        } catch (const FileError&) {
        }
    }
    if (!app.ConfigHostPath.isEmpty())
        lstFolders << RealFolder(QFileInfo(app.ConfigHostPath).absolutePath());
    return lstFolders;
}

} // namespace

bool IsProtectedFolder(const Platform& platform, const Catalogue& catalogue,
                       const QStringList& lstBackupDirs, const QString& strFolder)
{
    try {
        const AppValues& app = App();
        for (const QString& strShell :
             {app.DesktopPath, app.PersonalPath, app.ProgramFilesPath, app.MyPicturesPath}) {
            if (!strShell.isEmpty() && SamePath(WithBackslash(strShell), WithBackslash(strFolder)))
                return true;
        }
        const QString strReal = RealHostPath(platform, strFolder);
        if (strReal.isEmpty())
            return true;

        // Held folders: removing the folder would remove them too.
        QStringList lstHeld;
        lstHeld << RealFolder(QDir::homePath()) << ProgramHostFolders(platform);
        for (const QString& strShell :
             {app.DesktopPath, app.PersonalPath, app.ProgramFilesPath, app.MyPicturesPath}) {
            try {
                if (strShell.size() >= 3)
                    lstHeld << RealHostPath(platform, strShell);
            } catch (const FileError&) {
            }
        }
        // Every drive's root, its own included: "D:\Backup\.." is D:\ itself.
        for (const DriveTable::Drive& drive : platform.Drives().Drives()) {
            if (!drive.root.isEmpty())
                lstHeld << RealFolder(drive.root);
        }
        for (const char* pszSystem : SystemFolders)
            lstHeld << RealFolder(QString::fromLatin1(pszSystem));
        for (const QString& strHeld : lstHeld) {
            if (HostHolds(strReal, strHeld))
                return true;
        }
        // A system folder protects what lies inside it as well.
        for (const char* pszSystem : SystemFolders) {
            if (HostHolds(RealFolder(QString::fromLatin1(pszSystem)), strReal))
                return true;
        }

        // The user's sources, and the other backup folders with the copies they record.
        QStringList lstBoth;
        for (const QString& strRecord : catalogue.Records()) {
            const QString strSource = ParseEntry(strRecord).SourcePath;
            if (strSource.size() >= 3)
                lstBoth << strSource;
        }
        for (const QString& strDir : lstBackupDirs) {
            if (strDir.size() >= 3 && !SamePath(WithBackslash(strDir), WithBackslash(strFolder)))
                lstBoth << strDir;
        }
        for (const QString& strOther : lstBoth) {
            QString strOtherReal;
            try {
                strOtherReal = RealHostPath(platform, strOther);
            } catch (const FileError&) {
                continue; // on a drive that is not there: not inside this folder either
            }
            if (HostHolds(strReal, strOtherReal) || HostHolds(strOtherReal, strReal))
                return true;
        }
        return false;
    } catch (const FileError&) {
        return true;
    }
}
