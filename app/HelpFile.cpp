/*
 * Finds the user guide by trying candidate folders in a fixed order and taking the first that
 * holds a readable help.html.
 */
#include "app/HelpFile.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

namespace {

const QString HelpFileName = QStringLiteral("help.html");
const QString DataFolderName = QStringLiteral("vaultrix");

} // namespace

QString InstalledDataFolder(const QString& strExeHostFolder)
{
    if (strExeHostFolder.isEmpty())
        return {};
    const QString strFolder =
        QDir::cleanPath(strExeHostFolder + QStringLiteral("/../share/") + DataFolderName);
    // The folder counts only if it exists, so a portable copy or the build gets "".
    return QFileInfo(strFolder).isDir() ? strFolder : QString();
}

QString HelpFilePath(const QString& strExeHostFolder)
{
    QStringList folders;
    // An empty program folder skips both the program's own folder and its installed data folder,
    // leaving only the desktop's data folders.
    if (!strExeHostFolder.isEmpty())
        folders << strExeHostFolder;
    const QString strData = InstalledDataFolder(strExeHostFolder);
    if (!strData.isEmpty())
        folders << strData;
    // An install whose bin folder is elsewhere (a link into /usr/local/bin, say) still has
    // its data where the desktop looks for every program's data.
    const QStringList bases =
        QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    for (const QString& strBase : bases)
        folders << strBase + QLatin1Char('/') + DataFolderName;
    for (const QString& strFolder : folders) {
        const QFileInfo help(QDir(strFolder).filePath(HelpFileName));
        // The first folder in order wins; a folder or an unreadable file of that name is passed
        // over.
        if (help.isFile() && help.isReadable())
            return help.absoluteFilePath();
    }
    return {};
}
