#include "engine/ProtectedFolder.h"

#include "config/AppValues.h"
#include "config/Catalogue.h"
#include "engine/PathFunctions.h"
#include "platform/FileError.h"
#include "platform/FolderPlace.h"
#include "platform/Platform.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <vector>

namespace {

const char* const SystemFolders[] = {"/bin",   "/boot",   "/dev", "/etc",  "/lib",  "/lib32",
                                     "/lib64", "/libx32", "/opt", "/proc", "/root", "/run",
                                     "/sbin",  "/srv",    "/sys", "/usr",  "/var"};

// On the bytes of the name, as every check of a place is made: a text-based lookup would not
// find a folder whose name is not valid UTF-8.
QString RealFolder(const QString& strHost)
{
    const QString strClean = QDir::cleanPath(strHost);
    char* pszReal = realpath(DriveTable::EncodeHostPath(strClean).constData(), nullptr);
    if (!pszReal)
        return strClean;
    const QString strReal = DriveTable::DecodeHostPath(QByteArray(pszReal));
    free(pszReal);
    return strReal;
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

// The desktop's own folders of the user (desktop, documents, pictures, music, videos,
// downloads), on the host, whether they exist yet or not.
QStringList UserFolders()
{
    QStringList lstFolders;
    for (const auto location :
         {QStandardPaths::DesktopLocation, QStandardPaths::DocumentsLocation,
          QStandardPaths::PicturesLocation, QStandardPaths::MusicLocation,
          QStandardPaths::MoviesLocation, QStandardPaths::DownloadLocation}) {
        for (const QString& strFolder : QStandardPaths::standardLocations(location)) {
            // A desktop without the folder names them the home folder itself, which the
            // home folder's own protection covers.
            if (!strFolder.isEmpty() && QDir::cleanPath(strFolder) != QDir::cleanPath(QDir::homePath()))
                lstFolders << RealFolder(strFolder);
        }
    }
    return lstFolders;
}

// The folders whose holder is protected: the home folder, the program's folders, the shell
// and user folders, every drive's root and the system folders (lstSystem).
QStringList HeldFolders(const Platform& platform, const QStringList& lstSystem)
{
    const AppValues& app = App();
    QStringList lstHeld;
    lstHeld << RealFolder(QDir::homePath()) << ProgramHostFolders(platform) << UserFolders();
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
    lstHeld << lstSystem;
    return lstHeld;
}

bool IsShellFolder(const QString& strFolder)
{
    const AppValues& app = App();
    for (const QString& strShell :
         {app.DesktopPath, app.PersonalPath, app.ProgramFilesPath, app.MyPicturesPath}) {
        if (!strShell.isEmpty() && SamePath(WithBackslash(strShell), WithBackslash(strFolder)))
            return true;
    }
    return false;
}

// The system folders where they really are. The root's listing tells which of them are
// plain folders, and so already where they are: looking at each one would cost a read from
// the disk for each when caches are cold, as the top folders lie spread over it. Only the
// links among them, and what the listing does not tell, are resolved.
QStringList SystemFolderReals()
{
    std::vector<std::string> lstPlain;
    if (DIR* pRoot = opendir("/")) {
        while (const dirent* entry = readdir(pRoot)) {
            if (entry->d_type == DT_DIR)
                lstPlain.emplace_back(entry->d_name);
        }
        closedir(pRoot);
    }
    QStringList lstReals;
    for (const char* pszSystem : SystemFolders) {
        const bool bPlain =
            std::find(lstPlain.cbegin(), lstPlain.cend(), pszSystem + 1) != lstPlain.cend();
        lstReals << (bPlain ? QString::fromLatin1(pszSystem)
                            : RealFolder(QString::fromLatin1(pszSystem)));
    }
    return lstReals;
}

bool InSystemFolder(const QStringList& lstSystem, const QString& strReal)
{
    for (const QString& strSystem : lstSystem) {
        if (HostHolds(strSystem, strReal))
            return true;
    }
    return false;
}

} // namespace

bool IsProtectedFolder(const Platform& platform, const Catalogue& catalogue,
                       const QStringList& lstBackupDirs, const QString& strFolder)
{
    try {
        if (IsShellFolder(strFolder))
            return true;
        const QString strReal = RealHostPath(platform, strFolder);
        if (strReal.isEmpty())
            return true;

        // Held folders: removing the folder would remove them too.
        const QStringList lstSystem = SystemFolderReals();
        for (const QString& strHeld : HeldFolders(platform, lstSystem)) {
            if (HostHolds(strReal, strHeld))
                return true;
        }
        // A system folder protects what lies inside it as well.
        if (InSystemFolder(lstSystem, strReal))
            return true;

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

bool IsProtectedCopyPlace(const Platform& platform, const Catalogue& catalogue,
                          const QStringList& lstBackupDirs, const QString& strOwnBackupDir,
                          const QString& strCopy)
{
    try {
        if (IsShellFolder(strCopy))
            return true;
        const QStringList lstSystem = SystemFolderReals();
        const QStringList lstHeld = HeldFolders(platform, lstSystem);
        // Where the copy is and, for a copy that is a link, where writing into it would go.
        for (const bool bKeepLast : {true, false}) {
            const QString strReal = RealHostPath(platform, strCopy, bKeepLast);
            if (strReal.isEmpty() || InSystemFolder(lstSystem, strReal))
                return true;
            for (const QString& strHeld : lstHeld) {
                if (HostHolds(strReal, strHeld))
                    return true;
            }
            // Sources are the user's own files, wherever the copy lies relative to them.
            for (const QString& strRecord : catalogue.Records()) {
                const QString strSource = ParseEntry(strRecord).SourcePath;
                if (strSource.size() < 3)
                    continue;
                QString strSourceReal;
                try {
                    strSourceReal = RealHostPath(platform, strSource);
                } catch (const FileError&) {
                    continue;
                }
                if (HostHolds(strReal, strSourceReal) || HostHolds(strSourceReal, strReal))
                    return true;
            }
            // Another backup folder may lie inside this one's (nested folders): a copy
            // that is or holds it would take all its copies with it.
            QStringList lstDirs = lstBackupDirs;
            for (const QString& strRecord : catalogue.Records())
                lstDirs << ParseEntry(strRecord).BackupDir;
            for (const QString& strDir : lstDirs) {
                if (strDir.size() < 3 || SamePath(WithBackslash(strDir), WithBackslash(strOwnBackupDir)))
                    continue;
                QString strDirReal;
                try {
                    strDirReal = RealHostPath(platform, strDir);
                } catch (const FileError&) {
                    continue;
                }
                if (HostHolds(strReal, strDirReal))
                    return true;
            }
        }
        return false;
    } catch (const FileError&) {
        return true;
    }
}
