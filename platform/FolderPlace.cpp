#include "platform/FolderPlace.h"

#include "platform/FileError.h"
#include "platform/Platform.h"

#include <QDir>

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

bool RemoveEmptyDir(const Platform& platform, const QString& strDosPath)
{
    QString strPath = strDosPath;
    if (strPath.size() > 3 && strPath.endsWith(QLatin1Char('\\')))
        strPath.chop(1);
    if (strPath.size() <= 3)
        return false; // a drive root is never removed
    const QByteArray path = DriveTable::EncodeHostPath(platform.HostPathOf(strPath));
    if (rmdir(path.constData()) == 0)
        return true;
    switch (errno) {
    case ENOTEMPTY:
    case EEXIST:
    case ENOENT:
    case ENOTDIR:
        return false;
    default:
        throw FileError{FileErrorFromErrno(errno)};
    }
}

QString RealHostPath(const Platform& platform, const QString& strDosPath, bool bKeepLastPart)
{
    QString strHost = QDir::cleanPath(platform.HostPathOf(strDosPath));
    QString strTail;
    if (bKeepLastPart && strHost != QLatin1String("/")) {
        const int intSlash = strHost.lastIndexOf(QLatin1Char('/'));
        strTail = strHost.mid(intSlash);
        strHost = intSlash > 0 ? strHost.left(intSlash) : QStringLiteral("/");
    }
    // The longest part that exists is resolved; what follows it cannot hold a link yet.
    // Names stay bytes: a lossy text of them would test and resolve another path.
    auto exists = [](const QString& strPath) {
        struct stat stInfo;
        return ::stat(DriveTable::EncodeHostPath(strPath).constData(), &stInfo) == 0;
    };
    QString strExisting = strHost;
    QString strMissing;
    while (!exists(strExisting) && strExisting != QLatin1String("/") && !strExisting.isEmpty()) {
        const int intSlash = strExisting.lastIndexOf(QLatin1Char('/'));
        strMissing.prepend(strExisting.mid(intSlash));
        strExisting = intSlash > 0 ? strExisting.left(intSlash) : QStringLiteral("/");
    }
    QString strReal;
    if (char* pszReal = ::realpath(DriveTable::EncodeHostPath(strExisting).constData(), nullptr)) {
        strReal = DriveTable::DecodeHostPath(QByteArray(pszReal));
        ::free(pszReal);
    }
    if (strReal.isEmpty())
        strReal = strExisting;
    if (strReal == QLatin1String("/") && (!strMissing.isEmpty() || !strTail.isEmpty()))
        strReal.clear();
    return strReal + strMissing + strTail;
}

bool HostHolds(const QString& strOuter, const QString& strInner)
{
    if (strOuter.isEmpty() || strInner.isEmpty())
        return false;
    if (strInner == strOuter || strOuter == QLatin1String("/"))
        return true;
    return strInner.startsWith(strOuter + QLatin1Char('/'));
}
