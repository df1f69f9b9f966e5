#include "app/Start.h"

#include "app/HelpFile.h"
#include "config/AppValues.h"
#include "platform/Platform.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString MakeAppVersion(int intMajor, int intMinor, int intRevision)
{
    return QStringLiteral("%1.%2.%3").arg(intMajor).arg(intMinor).arg(intRevision);
}

QString MakeVersionDigits(int intMajor, int intMinor, int intRevision)
{
    return QStringLiteral("%1%2%3").arg(intMajor).arg(intMinor).arg(intRevision);
}

QString MakeProgramFolder(const QString& strFolder)
{
    if (strFolder.endsWith(QLatin1Char('\\')))
        return strFolder;
    return strFolder + QLatin1Char('\\');
}

QString ConfigHostPathFor(const QString& strExeHostFolder)
{
    // The variable's bytes are the file's name, whatever the locale makes of them.
    const QString strOutright = DriveTable::DecodeHostPath(qgetenv("VAULTRIX_CONFIG"));
    if (!strOutright.isEmpty())
        return strOutright;
    // An installed program keeps its configuration in the user's folder even where it could
    // write beside itself (run by root, or installed into a prefix of the user's own): a bin
    // folder shared by many programs and users is no place for one user's catalogue.
    const QFileInfo folder(strExeHostFolder);
    if (!strExeHostFolder.isEmpty() && folder.isDir() && folder.isWritable() &&
        InstalledDataFolder(strExeHostFolder).isEmpty())
        return QDir(strExeHostFolder).filePath(QStringLiteral("VxConfig.ini"));
    const QString strBase = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QDir().mkpath(strBase + QStringLiteral("/Vaultrix"));
    return strBase + QStringLiteral("/Vaultrix/VxConfig.ini");
}

void FillAppValues(AppValues& values, const Platform& platform, const QString& strExeHostFolder)
{
    values.AppVersion = MakeAppVersion(VX_VERSION_MAJOR, VX_VERSION_MINOR, VX_VERSION_PATCH);
    values.VersionDigits = MakeVersionDigits(VX_VERSION_MAJOR, VX_VERSION_MINOR, VX_VERSION_PATCH);
    values.ProgramFileName = QStringLiteral("vx") + values.VersionDigits + QStringLiteral(".exe");

    // A folder outside every drive has no drive-letter form; the program folder then stays
    // "" and only the host configuration path is known.
    const QString strDosFolder = platform.Drives().ToDos(strExeHostFolder);
    values.ProgramFolder = strDosFolder.isEmpty() ? QString() : MakeProgramFolder(strDosFolder);
    values.ProgramHostFolder = strExeHostFolder;
    values.ConfigPath = values.ProgramFolder + QStringLiteral("VxConfig.ini");
    values.ConfigHostPath = ConfigHostPathFor(strExeHostFolder);

    values.WindowsPath = platform.WindowsFolder();
    values.ProgramFilesPath = platform.ProgramFilesFolder();
    values.MyPicturesPath = platform.ShellFolder(QStringLiteral("My Pictures"));
    values.PersonalPath = platform.ShellFolder(QStringLiteral("Personal"));
    values.DesktopPath = platform.ShellFolder(QStringLiteral("DeskTop"));
}
