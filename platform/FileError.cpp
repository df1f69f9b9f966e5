/*
 * Translates a host errno into the program's file error code, the number a thrown FileError
 * carries.
 */
#include "platform/FileError.h"

#include <cerrno>

int FileErrorFromErrno(int intErrno, bool bMissingFolder)
{
    switch (intErrno) {
    case 0:
        return 0;
    // The caller decides whether a missing entry was the folder (76) or the file (53).
    case ENOENT:
        return bMissingFolder ? FileErrorCode::PathNotFound : FileErrorCode::FileNotFound;
    case ENOTDIR:
        return FileErrorCode::PathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
        return FileErrorCode::PermissionDenied;
    case ENOSPC:
    case EDQUOT:
        return FileErrorCode::DiskFull;
    case EIO:
        return FileErrorCode::DeviceIO;
    case EEXIST:
    case ENOTEMPTY:
        return FileErrorCode::FileAlreadyExists;
    case ENAMETOOLONG:
    case EINVAL:
        return FileErrorCode::BadFileName;
    case ENODEV:
    case ENXIO:
    case ENOMEDIUM:
        return FileErrorCode::DiskNotReady;
    case EBUSY:
    case ETXTBSY:
        return FileErrorCode::FileAlreadyOpen;
    // Any errno not listed above becomes 75, the general path/file access error.
    default:
        return FileErrorCode::PathFileAccess;
    }
}
