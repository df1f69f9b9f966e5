#include "platform/FolderPlace.h"

#include "platform/FileError.h"
#include "platform/Platform.h"

#include <QDir>

#include <cerrno>
#include <climits>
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
    // Worked on as bytes: a name that is not valid UTF-8 has a text of its own that no
    // text-based file call would find, and a link under such a name must be seen.
    QByteArray host = DriveTable::EncodeHostPath(QDir::cleanPath(platform.HostPathOf(strDosPath)));
    QByteArray tail;
    if (bKeepLastPart && host != "/") {
        const qsizetype intSlash = host.lastIndexOf('/');
        tail = host.mid(intSlash);
        host = intSlash > 0 ? host.left(intSlash) : QByteArray("/");
    }
    // The longest part that exists is resolved; what follows it cannot hold a link yet.
    QByteArray existing = host;
    QByteArray missing;
    struct stat stInfo;
    while (!existing.isEmpty() && existing != "/" && lstat(existing.constData(), &stInfo) != 0) {
        const qsizetype intSlash = existing.lastIndexOf('/');
        missing.prepend(existing.mid(intSlash));
        existing = intSlash > 0 ? existing.left(intSlash) : QByteArray("/");
    }
    QByteArray real;
    if (char* pszReal = realpath(existing.constData(), nullptr)) {
        real = pszReal;
        free(pszReal);
    } else {
        // A link that leads nowhere (or a loop) cannot be followed: its own place counts.
        real = existing;
    }
    if (real == "/" && (!missing.isEmpty() || !tail.isEmpty()))
        real.clear();
    return DriveTable::DecodeHostPath(real + missing + tail);
}

bool HostHolds(const QString& strOuter, const QString& strInner)
{
    if (strOuter.isEmpty() || strInner.isEmpty())
        return false;
    if (strInner == strOuter || strOuter == QLatin1String("/"))
        return true;
    return strInner.startsWith(strOuter + QLatin1Char('/'));
}
