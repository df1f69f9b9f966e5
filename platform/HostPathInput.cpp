/*
 * Turns text the user typed into a host folder and, when a drive holds it, its drive-letter form,
 * and lists the drives in letter order for messages.
 */
#include "platform/HostPathInput.h"

#include "platform/DriveTable.h"
#include "platform/Platform.h"

#include <QDir>
#include <QStringList>

#include <algorithm>

HostPathInput ReadHostPathInput(const Platform& platform, const QString& strTyped,
                                const QString& strHome)
{
    HostPathInput input;
    const QString strText = strTyped.trimmed();
    QString strHost;
    // Only "~" alone or "~/..." is expanded; "~name" and relative text return with isHostPath
    // false and both paths empty.
    if (strText == QLatin1String("~") || strText.startsWith(QLatin1String("~/")))
        strHost = strHome + strText.mid(1);
    else if (strText.startsWith(QLatin1Char('/')))
        strHost = strText;
    else
        return input;
    input.isHostPath = true;
    input.hostPath = QDir::cleanPath(strHost);
    // An empty or relative home can leave "~" without a leading slash; then no drive lookup is
    // made and dosPath stays empty.
    if (input.hostPath.startsWith(QLatin1Char('/')))
        input.dosPath = platform.DosPathOf(input.hostPath);
    return input;
}

QString DriveListText(const DriveTable& drives)
{
    QList<DriveTable::Drive> lstDrives = drives.Drives();
    std::sort(
        lstDrives.begin(), lstDrives.end(),
        [](const DriveTable::Drive& a, const DriveTable::Drive& b) { return a.letter < b.letter; });
    QStringList lstText;
    for (const DriveTable::Drive& drive : lstDrives)
        lstText << QString(drive.letter) + QStringLiteral(": = ") + drive.root;
    return lstText.join(QStringLiteral("\n"));
}
