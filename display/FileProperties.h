#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <atomic>

class Platform;

// A size as the properties panel shows it: "1023 Bytes", "1.13 KB", "1 MB", "3 GB". Each
// step divides the value the step before rounded to two decimals, halves away from zero.
QString FormatSize(double dblBytes);

// A file's creation, last-access and last-write times in local time, by the time zone's
// real rules (daylight saving included). Creation is the birth time where the file system
// keeps one, else the last-write time.
struct FileTimes
{
    QDateTime Creation;
    QDateTime LastAccess;
    QDateTime LastWrite;
};
// Reads the times without opening the file, so a file that cannot be read still shows its
// own. Links are followed. All three invalid when the file is not there.
FileTimes GetFileTimes(const Platform& platform, const QString& strPath);
FileTimes GetHostFileTimes(const QByteArray& hostPath);

// What the panel shows of a source before any folder is walked.
struct SourceProperties
{
    bool Found = false;
    bool IsFolder = false;
    QString Name;          // as the folder listing has it
    double Size = 0;       // a file's full 64-bit size
    FileTimes Times;       // a folder's date is its LastWrite
    QByteArray HostPath;   // where a folder's walk starts
};
// Looks the source up. A source that is a link is described by what it points to; a link
// that points nowhere is described as itself.
SourceProperties ReadSourceProperties(const Platform& platform, const QString& strPath);

// The measure of a folder tree: every file in every subfolder, every subfolder at any depth,
// the folder itself not counted. Links count as files and are never followed; a subfolder
// that cannot be read counts as a folder whose contents are unknown. Our own temporary
// copies (".vx-*.part") are not counted.
struct FolderMeasure
{
    double TotalSize = 0;
    qint32 FileCount = 0;
    qint32 FolderCount = 0;
};
// Walks hostFolder on a few threads of its own. False, with a partial measure, when
// *pCancel was set before the walk ended.
bool MeasureFolder(const QByteArray& hostFolder, FolderMeasure& measure,
                   const std::atomic_bool* pCancel = nullptr);
