#pragma once

#include <QString>

// A failed file or device statement, carried to the error guard as its file error code.
// Platform calls that stand for one guarded statement throw it; nothing else is thrown.
struct FileError
{
    int code;
    // Said after the code's own text when set: which disk a "not ready" drive waits for.
    QString detail = {};
};

namespace FileErrorCode {
constexpr int BadFileName = 52;
constexpr int FileNotFound = 53;
constexpr int BadFileMode = 54;
constexpr int FileAlreadyOpen = 55;
constexpr int DeviceIO = 57;
constexpr int FileAlreadyExists = 58;
constexpr int DiskFull = 61;
constexpr int InputPastEnd = 62;
constexpr int BadFileName2 = 64;
constexpr int DeviceUnavailable = 68;
constexpr int PermissionDenied = 70;
constexpr int DiskNotReady = 71;
constexpr int PathFileAccess = 75;
constexpr int PathNotFound = 76;
constexpr int ResourceMissing = 326;
constexpr int ControlMissing = 340;
constexpr int DeleteFailed = 1026;
} // namespace FileErrorCode

// errno -> file error code (ENOENT 53, or 76 when bMissingFolder; EACCES/EPERM/EROFS 70; ...).
int FileErrorFromErrno(int intErrno, bool bMissingFolder = false);
