#include "engine/InTheFolder.h"

#include "engine/PathFunctions.h"
#include "platform/FileError.h"
#include "platform/Platform.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

FileStamp FileStamp::OfHostFile(const QString& strHostPath)
{
    FileStamp stamp;
    struct stat st;
    if (::lstat(QFile::encodeName(strHostPath).constData(), &st) != 0)
        return stamp;
    stamp.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.size = st.st_size;
    stamp.inode = st.st_ino;
    return stamp;
}

struct InTheFolder::Listing
{
    QList<FindData> entries;
};

InTheFolder::InTheFolder(Platform& platform) : m_platform(platform) {}

QStringList InTheFolder::ChangedFiles() const
{
    return ChangedFileList.split(QChar(), Qt::SkipEmptyParts);
}

void InTheFolder::ClearChangedFileList()
{
    ChangedFileList.clear();
    m_gathered.clear();
}

void InTheFolder::ScanFolderTree(FolderScan& s)
{
    const QString strFolder = WithBackslash(s.FolderPath);
    const QString strCopy = WithBackslash(s.CopyPath);
    Listing listing{m_platform.FindFiles(strFolder + QStringLiteral("*.*"))};
    if (listing.entries.isEmpty())
        return;
    ScanFiles(s, listing);
    for (const FindData& entry : listing.entries) {
        if (!(entry.attributes & Attr::Directory))
            continue;
        // A link to a folder is not entered: a link loop must not make the walk endless.
        const QString strSub = strFolder + entry.name;
        if (QFileInfo(m_platform.Drives().ToHost(strSub)).isSymLink())
            continue;
        s.FolderPath = strSub;
        s.CopyPath = strCopy + entry.name;
        ScanFolderTree(s);
        ++s.FolderCount;
    }
}

void InTheFolder::ScanFolderFiles(FolderScan& s)
{
    Listing listing{m_platform.FindFiles(WithBackslash(s.FolderPath) + QStringLiteral("*.*"))};
    ScanFiles(s, listing);
}

void InTheFolder::ScanFiles(FolderScan& s, const Listing& listing)
{
    const QString strFolder = WithBackslash(s.FolderPath);
    const QString strCopy = WithBackslash(s.CopyPath);
    for (const FindData& entry : listing.entries) {
        const QString strName = TrimAtNul(entry.name);
        const QString strPath = strFolder + strName;
        if (entry.attributes & Attr::Directory) {
            // A link to a folder counts as a file: it is copied as a link.
            if (!QFileInfo(m_platform.Drives().ToHost(strPath)).isSymLink())
                continue;
        }
        if (s.ScanMode == 0) {
            s.TotalSize += double(quint64(entry.size));
            ++s.FileCount;
        } else if (!s.ClearPass) {
            const bool bChanged = (entry.attributes & Attr::Archive) ||
                                  m_platform.PathKind(strCopy + strName) != 2;
            if (bChanged) {
                ChangedFileList += strPath + QChar();
                // Taken before the copy: the archive stamp may only be written for the
                // content that was copied.
                m_gathered.insert(strPath,
                                  FileStamp::OfHostFile(m_platform.Drives().ToHost(strPath)));
            }
        } else if (s.DriveType == DRIVE_FIXED) {
            const auto it = m_gathered.constFind(strPath);
            if (it != m_gathered.constEnd())
                ClearArchiveBitIfUnchanged(strPath, it.value());
        }
    }
}

bool InTheFolder::ClearArchiveBitIfUnchanged(const QString& strDosPath, const FileStamp& before)
{
    if (!before.IsValid())
        return false;
    const QString strHost = m_platform.Drives().ToHost(strDosPath);
    if (!(FileStamp::OfHostFile(strHost) == before))
        return false;
    m_platform.ClearArchiveBit(strDosPath);
    // The file may have been written between the test and the stamp; the stamp would then
    // describe content that was never copied, so it is taken back.
    if (!(FileStamp::OfHostFile(strHost) == before)) {
        m_platform.SetArchiveBit(strDosPath);
        return false;
    }
    return true;
}

int InTheFolder::ClearGatheredFiles(int intDriveType)
{
    if (intDriveType != DRIVE_FIXED)
        return 0;
    int intCleared = 0;
    for (auto it = m_gathered.constBegin(); it != m_gathered.constEnd(); ++it) {
        if (ClearArchiveBitIfUnchanged(it.key(), it.value()))
            ++intCleared;
    }
    return intCleared;
}
